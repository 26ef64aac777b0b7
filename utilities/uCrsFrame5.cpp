/*
 * Builds the time-varying cross-spectrum frame: the base frame with the each-file choice and a
 * taper window box, writing ".tvcrss" files. Go reads and checks the settings into a TTvCrsJob and
 * picks all files, each file or each folder; all three go through Run, which fills one TGroupBatch
 * whose hooks share a work set. Prepare allocates the work set, BeginGroup zeroes it per group,
 * AddFile adds each EEG with the chosen window, WriteGroup writes the group's file and Cleanup
 * frees it.
 */
#include "uCrsFrame5.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "UserInterface.h"
#include "fSaveFile.h"
#include "uGroupBatch.h"
#include "uPageKit.h"
#include "uTvCrsStuff31.h"

namespace {
TCrsFrameSpec Page16Spec() {
    TCrsFrameSpec s;
    s.Name = "CrsFr51";
    s.GroupCaption = "Time-varying cross-spectra";
    // At most 1024 frames, fewer than the other cross-spectrum frames allow.
    s.MaxFrames = 1024;
    s.EachFile = true;
    s.WindowBox = true;
    s.SaveCaption = "Save time-varying cross-spectrum file";
    s.SaveTitle = "Save time-varying cross-spectrum";
    s.SaveFilter = "Time-varying cross spectrum (*.tvcrss)|*.tvcrss|All files|*.*";
    s.SaveExt = "tvcrss";
    s.HelpName = "HelpImage1";
    s.HelpTopic = "0009/0009.htm";
    s.HelpGrows = false;  // this page's help image keeps its size when pressed
    return s;
}
}  // namespace

TCrsFr5::TCrsFr5(TShellBrowser* browser, QWidget* parent) : TCrsFrameBase(browser, Page16Spec(), parent) {
    connect(EachFileTo1Crs, &QRadioButton::clicked, this, &TCrsFr5::EachFileTo1CrsClick);
    connect(GoButt4, &QPushButton::clicked, this, &TCrsFr5::GoButt4Click);
}

// The window width is checked after the bands; the window type is the combo box's index, taken
// without a check.
bool TCrsFr5::ReadSettings(TTvCrsJob& job) {
    if (!ReadOutputName(".tvcrss", job)) return false;
    if (!ReadListLines("Can't read EEG file", job)) return false;
    if (!ReadRecording(job.Rec)) return false;
    if (!ReadBandChoice(job.Rec, job.Bands)) return false;
    if (!ReadWindowWidth(job.WindowWidth)) return false;
    BuildBandTable(job.Rec, job.Bands);
    job.WindowType = ComboBox1->currentIndex();
    ReadListOptions(job);
    return true;
}

void TCrsFr5::GoButt4Click() {
    if (JobRunning()) return;
    TTvCrsJob job;
    if (!ReadSettings(job)) return;
    TJobGuard guard(browser_->JobWindow());
    // Neither of the first two choices checked means the per-folder mode.
    if (AllFilesTo1Crs->isChecked())
        RunAllFilesTo1Crs(job);
    else if (EachFileTo1Crs->isChecked())
        RunEachFileTo1Crs(job);
    else
        RunEachFolderTo1Crs(job);
}

bool TCrsFr5::RunAllFilesTo1Crs(TTvCrsJob& job) { return Run(job, static_cast<int>(TGroupMode::AllFilesToOne)); }
bool TCrsFr5::RunEachFileTo1Crs(TTvCrsJob& job) { return Run(job, static_cast<int>(TGroupMode::EachFileToOwn)); }
bool TCrsFr5::RunEachFolderTo1Crs(TTvCrsJob& job) {
    return Run(job, static_cast<int>(TGroupMode::EachFolderToOne));
}

bool TCrsFr5::Run(TTvCrsJob& job, int mode) {
    // The work set belongs to this job alone.
    auto work = std::make_shared<TTvCrssWork>();
    // The band list is moved out of the job; only its type and limits are read afterwards.
    work->Bands = std::move(job.Bands.Bands);
    TGroupBatch b = JobBatch(job, static_cast<TGroupMode>(mode), ".tvcrss");
    const TRecording r = job.Rec;
    const bool aveRef = job.AveRef;
    const int32_t winType = job.WindowType, winWidth = job.WindowWidth, bandType = job.Bands.BandType();
    const float f1 = job.Bands.F1, f2 = job.Bands.F2;
    // The grid (up to gigabytes) made, zeroed and freed with the job's events running.
    TProgress* progress = &browser_->JobProgress();
    b.Prepare = [work, r, progress] { AllocTvCrssWork(*work, r.NT, r.NE, r.NTF2, progress); };
    b.BeginGroup = [work, progress](const std::string&) { ZeroTvCrssAccumulators(*work, progress); };
    // Each file counts as 1, so the group's count is its number of files.
    b.AddFile = [work, r, aveRef, winType, winWidth](const std::string& in, TProgress& progress) {
        AddEegFileToTvCrss(progress, *work, in, winType, winWidth, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes);
        return 1;
    };
    b.WriteGroup = [work, r, bandType, winType, winWidth, f1, f2](
                       const std::string& out, int count, const std::vector<std::string>&, TProgress& progress) {
        WriteTvCrssFile(progress, *work, out, count, r.NE, r.NT, r.NTF2, bandType, winType, winWidth, r.SampRate, f1,
                        f2, r.FreqRes);
    };
    // Freeing needs NT as well, which is why the recording is captured here too.
    b.Cleanup = [work, r, progress] { FreeTvCrssWork(*work, r.NT, progress); };
    return RunJobBatch(b);
}
