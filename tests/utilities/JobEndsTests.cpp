// How the utilities' jobs end: a job whose result set a Stop removed says
// so and never "Finished"; every end message carries its kind (a failure,
// a refusal of what the user gave, a finished job).
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <functional>

#include "ElectrodeTemplates.h"
#include "StopInCommit.h"
#include "SynthSysDir.h"
#include "UtilsFixture.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uAveragerPage.h"
#include "uElectrodePages.h"
#include "uPageKit.h"
#include "uROI01.h"
#include "uRoiPages.h"

namespace {

struct JobEndsFixture : UtilsWindowFixture {
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        WriteSynthVoxelTable(SysDir);
        LoadVoxelTable();
        WriteSixElectrodePair(SysDir);
        // Two seeds on two synthetic voxels; two ERPs of 16 frames x 2
        // electrodes; an electrode of an old coordinates file.
        WriteTextFile(Data("seeds.txt"), "2\n0 0 10 Front\n21 -29 15\n");
        for (const char* f : {"a.txt", "b.txt"}) {
            std::string text;
            for (int t = 0; t < 16; ++t) text += std::to_string(t) + " " + std::to_string(f[0] - 'a') + "\r\n";
            WriteTextFile(Data(f), text);
        }
        WriteTextFile(Data("old.xyz"), "1\n0 -10 95 Cz\n");
        inputs = FolderNames(install->Data());
    }
    // The ROI maker of page 11 on the seeds, results named "rois".
    void MakeRois() {
        w->RoiMaker1Page->FnRoiSeedsTxt->setText(QString::fromStdString(Data("seeds.txt")));
        w->RoiMaker1Page->FnRoiOut1Txt->setText(QString::fromStdString(Data("rois.")));
        w->RoiMaker1Page->GoButt10->click();
    }
    // The ERP average of both texts with each text minus the average.
    void AverageWithDifferences() {
        TAveragerPage* page = w->AveragerPage;
        page->NeTxt6->NumEdit->setText("2");
        page->NTtxt6->NumEdit->setText("16");
        SetList(page->FileLst6Box->Memo, {Data("a.txt"), Data("b.txt")});
        page->MinusAve1->setChecked(true);
        page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.txt")));
        page->GoButt6->click();
    }
    // The registration of the old coordinates file.
    void RegisterOld() {
        TRegistrationPage* reg = w->RegistrationPage;
        reg->OldTmxEcButt->click();
        reg->OldTmxEcFn->setText(QString::fromStdString(Data("old.xyz")));
        reg->GoRealEC->click();
    }
    std::vector<std::string> inputs;  // the data folder before the job
};

struct TSetJob {
    const char* what;
    std::function<void(JobEndsFixture&)> run;
    std::string finished;  // its message when it is not stopped ("" for none)
};

const std::vector<TSetJob>& SetJobs() {
    static const std::vector<TSetJob> jobs = {
        {"ROI maker", [](JobEndsFixture& f) { f.MakeRois(); }, "Finished"},
        {"average with each file minus it", [](JobEndsFixture& f) { f.AverageWithDifferences(); }, "Finished"},
        {"electrode registration", [](JobEndsFixture& f) { f.RegisterOld(); }, ""},
    };
    return jobs;
}

}  // namespace

// Each job's files are one result: run to its end, it writes them; a Stop
// confirmed as they are committed removes them all, and the job ends with
// the Stop's message (a warning), never "Finished".
TEST_F(JobEndsFixture, ASetJobStoppedInItsCommitSaysSoAndWritesNothing) {
    for (const TSetJob& job : SetJobs()) {
        SCOPED_TRACE(job.what);
        ui.messages.clear();
        ui.kinds.clear();
        {
            const TStopInCommit stop(install->Data(), ui, &progress);
            job.run(*this);
            EXPECT_EQ(stop.Stops(), 1) << "the job commits its files as one result";
        }
        EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedInCommitMessage});
        EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
        EXPECT_EQ(FolderNames(install->Data()), inputs) << "a file of the job was left";
        EXPECT_TRUE(w->isEnabled());

        // Not stopped, the same job writes its files and ends as it does.
        ui.messages.clear();
        ui.kinds.clear();
        job.run(*this);
        EXPECT_EQ(ui.messages, job.finished.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{job.finished});
        EXPECT_GT(FolderNames(install->Data()).size(), inputs.size());
        for (const std::string& name : FolderNames(install->Data()))
            if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) std::filesystem::remove(Data(name));
    }
}

// The kind of each end: a finished job informs, a job that fails is an
// error, a refusal of what the user gave is a warning.
TEST_F(JobEndsFixture, EndMessagesCarryTheKindOfWhatHappened) {
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string message;  // its start
        TMessageKind kind;
    };
    const std::vector<Case> cases = {
        {"ROIs made", [&] { MakeRois(); }, "Finished", TMessageKind::Information},
        {"two seeds on one voxel",
         [&] {
             WriteTextFile(Data("seeds.txt"), "2\n0 0 10 A\n0.5 0 10 B\n");
             MakeRois();
         },
         "Aborting! Voxel# ", TMessageKind::Error},
        {"no output name for the ROIs",
         [&] {
             w->RoiMaker1Page->FnRoiOut1Txt->setText("");
             w->RoiMaker1Page->GoButt10Click();
         },
         "Can't create file for ROIs: no output file name", TMessageKind::Warning},
        {"no output name for the electrode coordinates",
         [&] {
             WriteTextFile(Data("names.txt"), "Cz\n");
             w->ElectrNamesPage->FNElctrdLst->setText(QString::fromStdString(Data("names.txt")));
             w->ElectrNamesPage->FNElctrdCoord1->setText("");
             w->ElectrNamesPage->GoElctrdLst->click();
         },
         "Can't create electrode coordinates: no output file name", TMessageKind::Warning},
        {"an average of no listed file",
         [&] {
             std::filesystem::remove(Data("a.txt"));
             std::filesystem::remove(Data("b.txt"));
             AverageWithDifferences();
         },
         "No files were processed. No output!", TMessageKind::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        ui.kinds.clear();
        c.run();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].starts_with(c.message)) << ui.messages[0];
        EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{c.kind});
    }
}
