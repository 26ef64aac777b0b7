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
// the outputs were checked and freed on every way out.
TGroupBatch CrssBatch(TCrsJob& job, TGroupMode mode, const std::shared_ptr<TCrssWork>& work) {
    work->Bands = std::move(job.Bands.Bands);
    TGroupBatch b;
    b.Lines = job.Lines;
    b.Mode = mode;
    b.OutputName = job.OutputName;
    b.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".crss"); };
    b.FolderExt = ".crss";
    b.FolderMask = job.FolderMask;
    b.ProgressKind = TBatchProgressKind::PerLine;
    const TRecording r = job.Rec;
    b.Prepare = [work, r] { AllocCrssWork(*work, r.NE, r.NTF2); };
    b.BeginGroup = [work](const std::string&) { ZeroCrssAccumulators(*work); };
    const bool aveRef = job.AveRef;
    b.AddFile = [work, r, aveRef](const std::string& in, TProgress&) {
        AddEegFileToCrss(*work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes);
        return 1;
    };
    const int32_t bandType = job.Bands.BandType();
    const float f1 = job.Bands.F1, f2 = job.Bands.F2;
    b.WriteGroup = [work, r, bandType, f1, f2](const std::string& out, int count, const std::vector<std::string>&,
                                               TProgress&) {
        WriteCrssFile(*work, out, count, r.NE, r.NT, r.NTF2, bandType, r.SampRate, f1, f2, r.FreqRes);
    };
    b.Cleanup = [work] { FreeCrssWork(*work); };
    return b;
}
}  // namespace

TCrsFr1::TCrsFr1(TShellBrowser* browser, QWidget* parent) : TCrsFrameBase(browser, Page5Spec(), parent) {
    ExtraColumn->addStretch(1);
    for (QRadioButton* r : {EachFileTo1Crs, EachBigFileTo1Crs, EachBigFileToManyCrs})
        connect(r, &QRadioButton::clicked, this, &TCrsFr1::EachFileTo1CrsClick);
}

bool TCrsFr1::ReadSettings(TCrsJob& job) {
    if (AllFilesTo1Crs->isChecked()) {
        if (!CheckSaveName(".crss")) return false;
        job.OutputName = StdStr(SaveF4->SaveFileName);
    }
    job.Lines = EEGlst4Box->LinesStd();
    if (job.Lines.empty()) {
        UI().ShowMessage("Can't read EEG file");
        return false;
    }
    if (!ReadRecording(job.Rec)) return false;
    if (!ReadBandChoice(job.Rec, job.Bands)) return false;
    BuildBandTable(job.Rec, job.Bands);
    job.AveRef = ForceAveRef->isChecked();
    job.FolderMask = StdStr(EEGlst4Box->MaskText());
    return true;
}

void TCrsFr1::GoButt4Click() {
    if (JobRunning()) return;
    TCrsJob job;
    if (!ReadSettings(job)) return;
    TJobGuard guard(browser_->JobWindow());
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

namespace {
bool Run(TGroupBatch& b, TCrsFrameBase* frame, TShellBrowser* browser, TBatchReport& report) {
    b.Highlight = [frame](int i) { frame->EEGlst4Box->Highlight(i); };
    b.Refresh = [browser] { browser->RefreshButtClick(); };
    report = RunGroupBatch(b, browser->JobProgress());
    return report.Outcome == TBatchOutcome::Finished;
}
}  // namespace

bool TCrsFr1::RunAllFilesTo1Crs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = CrssBatch(job, TGroupMode::AllFilesToOne, work);
    return Run(b, this, browser_, lastReport_);
}

bool TCrsFr1::RunEachFileTo1Crs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = CrssBatch(job, TGroupMode::EachFileToOwn, work);
    return Run(b, this, browser_, lastReport_);
}

bool TCrsFr1::RunEachBigFileTo1Crs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = CrssBatch(job, TGroupMode::EachFileToOwn, work);
    const TRecording r = job.Rec;
    const bool aveRef = job.AveRef;
    // A long recording counts for its epochs; one shorter than an epoch adds nothing.
    b.AddFile = [work, r, aveRef](const std::string& in, TProgress&) {
        int32_t epochs = 0;
        AddBigEegFileToCrss(*work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes, epochs);
        return static_cast<int>(epochs);
    };
    return Run(b, this, browser_, lastReport_);
}

bool TCrsFr1::RunEachBigFileToManyCrs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = CrssBatch(job, TGroupMode::EachFileToOwn, work);
    const TRecording r = job.Rec;
    const bool aveRef = job.AveRef;
    const int32_t bandType = job.Bands.BandType();
    const float f1 = job.Bands.F1, f2 = job.Bands.F2;
    // The engine writes one file per epoch itself; the group writes nothing more.
    b.OwnOutputsOf = [r](const std::string& in) {
        std::vector<std::string> names;
        int64_t epochs = 0;
        try {
            epochs = CountEegValues(in) / r.NE / r.NT;
        } catch (const std::exception&) {
            return names;  // the engine names what it cannot read
        }
        for (int64_t n = 1; n <= epochs && n <= INT32_MAX; ++n)
            names.push_back(EpochCrssFileName(in, static_cast<int32_t>(n)));
        return names;
    };
    b.GroupOutputsOf = [](const std::string&) { return std::vector<std::string>(); };
    b.AddFile = [work, r, aveRef, bandType, f1, f2](const std::string& in, TProgress&) {
        return static_cast<int>(BigEegFileToCrssPerEpoch(*work, in, r.NT, r.NTF2, r.NE, aveRef, r.FreqRes, bandType,
                                                         r.SampRate, f1, f2));
    };
    b.WriteGroup = [](const std::string&, int, const std::vector<std::string>&, TProgress&) {};
    return Run(b, this, browser_, lastReport_);
}

bool TCrsFr1::RunEachFolderTo1Crs(TCrsJob& job) {
    auto work = std::make_shared<TCrssWork>();
    TGroupBatch b = CrssBatch(job, TGroupMode::EachFolderToOne, work);
    return Run(b, this, browser_, lastReport_);
}
