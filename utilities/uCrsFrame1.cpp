/*
 * Builds the "EEGs to cross spectrum" frame on the shared cross-spectrum frame base and runs its
 * jobs as group batches. Go reads and checks the settings into a TCrsJob, holds the job window for
 * the whole run, and picks one of five modes from the radio buttons. Each mode makes a fresh work
 * set, gets a TGroupBatch from JobBatch with its group mode and ".crss", installs the hooks shared
 * by all modes and hands the batch to RunJobBatch. The two big-file modes overwrite some of those
 * hooks afterwards, so AddCrssHooks must come first in them.
 */
#include "uCrsFrame1.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QRadioButton>
#include <exception>
#include <memory>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "UserInterface.h"
#include "fSaveFile.h"
#include "uGroupBatch.h"
#include "uPageKit.h"

namespace {
// The spec turns on the each-file, each-big-file and each-big-file-to-many choices, allows up to
// 8192 frames, and gives the save dialog its ".crss" texts.
TCrsFrameSpec Page5Spec() {
    TCrsFrameSpec s;
    s.Name = "CrsFr11";
    s.GroupCaption = "EEGs to cross spectrum";
    s.MaxFrames = 8192;
    s.EachFile = s.EachBig = s.EachBigMany = true;
    s.SaveCaption = "Save cross spectrum file";
    s.SaveTitle = "Save cross-spectrum";
    s.SaveFilter = "Cross spectrum (*.crss)|*.crss|All files|*.*";
    s.SaveExt = "crss";
    return s;
}

// The hooks every mode shares: a work set of the job alone, allocated once
// the outputs were checked and freed on every way out, the job's events
// running meanwhile.
void AddCrssHooks(TGroupBatch& b, TCrsJob& job, const std::shared_ptr<TCrssWork>& work, TProgress* progress) {
    // The band list is moved out of the job, so this runs once per job; later hooks read only the
    // job's band type and limits.
    work->Bands = std::move(job.Bands.Bands);
    // The recording and options are captured by value, so every hook holds its own copy rather
    // than a reference into the job.
    const TRecording r = job.Rec;
    b.Prepare = [work, r, progress] { AllocCrssWork(*work, r.NE, r.NTF2, progress); };
    // Zeroing at each group start keeps one file's or folder's sums out of the next output in the
    // per-file and per-folder modes.
    b.BeginGroup = [work, progress](const std::string&) { ZeroCrssAccumulators(*work, progress); };
    const bool aveRef = job.AveRef;
    // Returning 1 makes the count given to WriteGroup the number of files added to the group.
    b.AddFile = [work, r, aveRef](const std::string& in, TProgress& progress) {
        AddEegFileToCrss(progress, *work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes);
        return 1;
    };
    const int32_t bandType = job.Bands.BandType();
    const float f1 = job.Bands.F1, f2 = job.Bands.F2;
    b.WriteGroup = [work, r, bandType, f1, f2](const std::string& out, int count, const std::vector<std::string>&,
                                               TProgress& progress) {
        WriteCrssFile(progress, *work, out, count, r.NE, r.NT, r.NTF2, bandType, r.SampRate, f1, f2, r.FreqRes);
    };
    b.Cleanup = [work, progress] { FreeCrssWork(*work, progress); };
}
}  // namespace

// All three per-file choices share one click handler.
TCrsFr1::TCrsFr1(TShellBrowser* browser, QWidget* parent) : TCrsFrameBase(browser, Page5Spec(), parent) {
    for (QRadioButton* r : {EachFileTo1Crs, EachBigFileTo1Crs, EachBigFileToManyCrs})
        connect(r, &QRadioButton::clicked, this, &TCrsFr1::EachFileTo1CrsClick);
}

// Stops at the first refused check, so a later check never runs on settings that failed an earlier
// one; the band table is built only after the band choice passed.
bool TCrsFr1::ReadSettings(TCrsJob& job) {
    if (!ReadOutputName(".crss", job)) return false;
    if (!ReadListLines("Can't read EEG file", job)) return false;
    if (!ReadRecording(job.Rec)) return false;
    if (!ReadBandChoice(job.Rec, job.Bands)) return false;
    BuildBandTable(job.Rec, job.Bands);
    ReadListOptions(job);
    return true;
}

void TCrsFr1::GoButt4Click() {
    if (JobRunning()) return;
    TCrsJob job;
    if (!ReadSettings(job)) return;
    // The guard lives until the end of this method, so it covers whichever mode runs.
    TJobGuard guard(browser_->JobWindow());
    // With none of the four other choices checked, the job runs per folder.
    if (AllFilesTo1Crs->isChecked())
        RunAllFilesTo1Crs(job);
    else if (EachFileTo1Crs->isChecked())
        RunEachFileTo1Crs(job);
    else if (EachBigFileTo1Crs->isChecked())
        RunEachBigFileTo1Crs(job);
    else if (EachBigFileToManyCrs->isChecked())
        RunEachBigFileToManyCrs(job);
    else
        RunEachFolderTo1Crs(job);
}

bool TCrsFr1::RunAllFilesTo1Crs(TCrsJob& job) {
    // One work set shared by all hooks through the pointer, so Prepare, AddFile, WriteGroup and
    // Cleanup see the same accumulators.
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = JobBatch(job, TGroupMode::AllFilesToOne, ".crss");
    AddCrssHooks(b, job, work, &browser_->JobProgress());
    return RunJobBatch(b);
}

bool TCrsFr1::RunEachFileTo1Crs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = JobBatch(job, TGroupMode::EachFileToOwn, ".crss");
    AddCrssHooks(b, job, work, &browser_->JobProgress());
    return RunJobBatch(b);
}

bool TCrsFr1::RunEachBigFileTo1Crs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = JobBatch(job, TGroupMode::EachFileToOwn, ".crss");
    AddCrssHooks(b, job, work, &browser_->JobProgress());
    const TRecording r = job.Rec;
    const bool aveRef = job.AveRef;
    // A long recording counts for its epochs; one shorter than an epoch adds nothing.
    b.AddFile = [work, r, aveRef](const std::string& in, TProgress& progress) {
        int32_t epochs = 0;
        AddBigEegFileToCrss(progress, *work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes, epochs);
        return static_cast<int>(epochs);
    };
    return RunJobBatch(b);
}

bool TCrsFr1::RunEachBigFileToManyCrs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = JobBatch(job, TGroupMode::EachFileToOwn, ".crss");
    TProgress* progress = &browser_->JobProgress();
    AddCrssHooks(b, job, work, progress);
    const TRecording r = job.Rec;
    const bool aveRef = job.AveRef;
    const int32_t bandType = job.Bands.BandType();
    const float f1 = job.Bands.F1, f2 = job.Bands.F2;
    // The engine writes one file per epoch itself; the group writes nothing more.
    // Naming them reads each input: the job's events run meanwhile.
    b.OwnOutputsOf = [r, progress](const std::string& in) {
        std::vector<std::string> names;
        int64_t epochs = 0;
        try {
            epochs = CountEegValues(in, 0, progress) / r.NE / r.NT;
        } catch (const std::exception&) {
            return names;  // the engine names what it cannot read
        }
        // Capped at INT32_MAX because the name function takes a 32-bit epoch number.
        for (int64_t n = 1; n <= epochs && n <= INT32_MAX; ++n)
            names.push_back(EpochCrssFileName(in, static_cast<int32_t>(n)));
        return names;
    };
    b.OwnOutputsReadInputs = true;
    b.OwnOutputsByAdd = true;
    // No group output is named, so only the per-epoch files from OwnOutputsOf stand as this mode's
    // outputs.
    b.GroupOutputsOf = [](const std::string&) { return std::vector<std::string>(); };
    // The engine's return value becomes the count, cast down to int.
    b.AddFile = [work, r, aveRef, bandType, f1, f2](const std::string& in, TProgress& progress) {
        return static_cast<int>(BigEegFileToCrssPerEpoch(progress, *work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes,
                                                         bandType, r.SampRate, f1, f2));
    };
    b.WriteGroup = [](const std::string&, int, const std::vector<std::string>&, TProgress&) {};
    return RunJobBatch(b);
}

bool TCrsFr1::RunEachFolderTo1Crs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = JobBatch(job, TGroupMode::EachFolderToOne, ".crss");
    AddCrssHooks(b, job, work, &browser_->JobProgress());
    return RunJobBatch(b);
}
