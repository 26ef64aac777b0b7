// The program's start-up and page "EEG/ERPs to sTOMIRA" with the real
// engines, on a synthetic installation.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

#include "JobGuard.h"
#include "JobNotices.h"

#include "StmxErrors.h"
#include "SynthSysDir.h"
#include "fReadNum.h"
#include "uEEG2Tmx15.h"
#include "uEegToStmxPage.h"
#include "uROI01.h"
#include "UtilsFixture.h"

namespace {
// A progress whose n-th item gauge is stopped at its k-th step (Stop
// pressed while the n-th file is converted).
class TStopInRun : public THeadlessProgress {
public:
    // run is the 1-based count of item gauges at which Stop is pressed, and step is the step of
    // that gauge; for example (2, 2) stops the second file at its second step.
    TStopInRun(int run, int step) : run_(run), step_(step) {}
    void StartItemGauge(int Min, int Max) override {
        THeadlessProgress::StartItemGauge(Min, Max);
        // The base call runs first, so ItemGauges already counts this gauge and equals run_ only
        // for the chosen one. Every other gauge is given step 0, and the first file still finishes
        // under it.
        StopAtStep(ItemGauges == run_ ? step_ : 0);
    }

private:
    int run_, step_;
};

// A 6239-voxel matrix for two electrodes whose rows are, for every voxel,
// (1, 0), (0, 1), (1, 1): a frame (a, b) gives the currents (a, b, a + b).
void WriteTwoElectrodeMatrix(const std::string& file, int voxels = 6239) {
    // The header is the voxel count, then the electrode count. It is followed by three rows of two
    // values for each voxel.
    std::vector<float> v = {static_cast<float>(voxels), 2.0f};
    // With voxels = 10 the file keeps its shape but claims 10 voxels, which is how the refusal
    // test builds a mismatched matrix.
    for (int i = 0; i < voxels; ++i) v.insert(v.end(), {1, 0, 0, 1, 1, 1});
    WriteFloatFile(file, v);
}
}  // namespace

TEST_F(UtilsWindowFixture, StartUpNeedsTheVoxelTable) {
    const std::string table = SysDir + "MNI-BAs-6239-voxels.csv";
    // Without the voxel table the start-up must throw StmxFatalError, whose message names the full
    // path; FAIL is reached only if nothing is thrown.
    try {
        InitUtilitiesUnits();
        FAIL() << "no error without the voxel table";
    } catch (const StmxFatalError& e) {
        EXPECT_EQ(std::string(e.what()), "TOMIRA system file " + table + " not found. Aborting");
    }
    // After the synthetic table is written, the same start-up loads 6239 rows, indexed from 1: row
    // 6239, column 3 is the z of the last voxel.
    WriteSynthVoxelTable(SysDir);
    ASSERT_NO_THROW(InitUtilitiesUnits());
    ASSERT_EQ(VoxelXyz.Rows, 6239);
    EXPECT_EQ(VoxelXyz[6239][3], static_cast<float>(SynthVoxel(6239).z));
    EXPECT_EQ(VoxelBA[1], SynthVoxel(1).area);
}

// Each test starts with m.spinv chosen as the matrix and all time frames selected. A test may
// overwrite m.spinv before pressing Go.
struct EegEngineFixture : UtilsWindowFixture {
    TEegToStmxPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->EegPage;
        WriteTwoElectrodeMatrix(Data("m.spinv"));
        page->FNtm3->setText(QString::fromStdString(Data("m.spinv")));
        page->ConvertAllTFs->click();
    }
    void List(const std::vector<std::string>& names) {
        std::string text;
        for (const auto& n : names) text += Data(n) + "\n";
        page->EEGlstBox->Memo->setPlainText(QString::fromStdString(text));
    }
    // Every voxel has the same rows, so an output frame holds 6239 equal values.
    static std::vector<float> Frame(float value) { return std::vector<float>(6239, value); }
};

TEST_F(EegEngineFixture, ThreeFilesWithTheMiddleOneMissing) {
    WriteTextFile(Data("a.txt"), "1 2\r\n2 0\r\n");
    WriteTextFile(Data("c.asc"), "0 1\n");
    List({"a.txt", "b.txt", "c.asc"});
    page->EEGlstBox->MaskTxt->setText("*.*");
    page->GoButt3->click();
    // The missing b.txt does not end the job: it is reported after Finished, and a.txt and c.asc
    // are still converted.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + Data("b.txt") + ": not found, skipped"});
    // Frame (1, 2) gives currents 1, 2, 3, and the voxel value is their sum of squares, 14.
    std::vector<float> expectA = Frame(14);  // 1 + 4 + 9
    std::vector<float> second = Frame(8);    // 4 + 0 + 4
    expectA.insert(expectA.end(), second.begin(), second.end());
    EXPECT_EQ(ReadFloatFile(Data("a.stmx")), expectA);
    EXPECT_FALSE(FileExists(Data("b.stmx")));
    EXPECT_EQ(ReadFloatFile(Data("c.stmx")), Frame(2));  // 0 + 1 + 1
    EXPECT_EQ(TransfMatrix.Rows, 0);                     // freed after the job
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(EegEngineFixture, StopDuringTheSecondFile) {
    // Stop comes at step 2 of the second item gauge, while b.txt is converted.
    TStopInRun stopper(2, 2);
    w->SetJobProgress(&stopper);
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) WriteTextFile(Data(f), "1 2\n1 2\n1 2\n");
    List({"a.txt", "b.txt", "c.txt"});
    page->GoButt3->click();
    // Only a.stmx, finished before the Stop, is named as written; nothing of b.stmx is left
    // behind.
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {Data("a.stmx")})});
    EXPECT_EQ(ReadFloatFile(Data("a.stmx")).size(), 3u * 6239u);
    EXPECT_FALSE(FileExists(Data("b.stmx")));
    EXPECT_FALSE(FileExists(Data("c.stmx")));
    // Starts counts progress windows, one for the whole list, while ItemGauges counts one per file
    // reached.
    EXPECT_EQ(stopper.Starts, 1) << "one window for the list";
    EXPECT_EQ(stopper.ItemGauges, 2);
    EXPECT_EQ(TransfMatrix.Rows, 0);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(EegEngineFixture, ThreeComponentFramesOfAChosenRange) {
    WriteTextFile(Data("a.txt"), "1 2\n3 4\n5 6\n");
    List({"a.txt"});
    page->SpecifyTFs->click();
    page->TF1stuff->NumEdit->setText("2");
    page->TF2stuff->NumEdit->setText("2");
    page->CompStmxXYZ->click();
    page->GoButt3Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    // Frames 2 to 2 select (3, 4), so the currents are 3, 4 and 7. With three components each is
    // written as its own block of 6239 values rather than squared and summed.
    std::vector<float> expected = Frame(3);
    for (float c : {4.0f, 7.0f}) {
        std::vector<float> block = Frame(c);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(ReadFloatFile(Data("a.stmx3")), expected);
}

TEST_F(EegEngineFixture, FilesWithoutTheFramesAskedForAreReported) {
    WriteTextFile(Data("a.txt"), "1 2\n");
    WriteTextFile(Data("b.txt"), "1 2\n1 2\n1 2\n");
    List({"a.txt", "b.txt"});
    page->SpecifyTFs->click();
    page->TF1stuff->NumEdit->setText("3");
    page->TF2stuff->NumEdit->setText("3");
    // Frame 3 is asked for: a.txt has one frame, so it is named in the message and skipped.
    // b.txt's third frame (1, 2) gives 14.
    page->GoButt3Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Finished\n", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(Data("a.txt")), std::string::npos);
    EXPECT_FALSE(FileExists(Data("a.stmx")));
    EXPECT_EQ(ReadFloatFile(Data("b.stmx")), Frame(14));
}

TEST_F(EegEngineFixture, AMatrixOfAnotherVoxelCountIsRefused) {
    WriteTwoElectrodeMatrix(Data("m.spinv"), 10);
    WriteTextFile(Data("a.txt"), "1 2\n");
    List({"a.txt"});
    page->GoButt3Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    // The page reports the matrix's voxel count and writes no output.
    EXPECT_NE(ui.messages[0].find("is for 10 voxels"), std::string::npos) << ui.messages[0];
    EXPECT_FALSE(FileExists(Data("a.stmx")));
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(EegEngineFixture, AbortInTheSecondFileLeavesNoPartialOutput) {
    // The progress window itself: Abort is pressed (and confirmed) while the
    // second file is converted.
    w->SetJobProgress(nullptr);
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) WriteTextFile(Data(f), "1 2\n1 2\n1 2\n1 2\n");
    List({"a.txt", "b.txt", "c.txt"});
    // The real engine is kept and wrapped. Only the call for b.txt queues a Yes answer and
    // schedules Abort, which runs once the conversion lets events run.
    TEegEngines::TConvert real = page->Engines.ToStmx;
    page->Engines.ToStmx = [&](TProgress& p, const std::string& in, const std::string& out, int first, int last,
                               bool& stopped) {
        if (in == Data("b.txt")) {
            ui.answers.push_back(true);
            QTimer::singleShot(0, PrgForm(), [] { PrgForm()->AbortButtClick(); });
        }
        return real(p, in, out, first, last, stopped);
    };
    // The handler is called as the button's click would: the end of the
    // program (an exception here) must not unwind through Qt's own frames.
    try {
        page->GoButt3Click();
    } catch (const ProgramEnded&) {
    }
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want ABORT?"});
    // The program was told to end.
    EXPECT_EQ(ui.programEnds, 1);
    // a.stmx holds all 4 frames, because it was completed before b.txt started.
    EXPECT_EQ(ReadFloatFile(Data("a.stmx")).size(), 4u * 6239u);
    EXPECT_FALSE(FileExists(Data("b.stmx")));
    EXPECT_FALSE(FileExists(Data("c.stmx")));
    // Nothing else was left in the folder (no temporary output).
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(install->Data())) files += e.is_regular_file();
    // Any temporary output left by the aborted file would raise this count above 5.
    EXPECT_EQ(files, 5);  // m.spinv, a.txt, b.txt, c.txt, a.stmx
}

TEST_F(EegEngineFixture, GoDoesNothingWhileAJobRuns) {
    WriteTextFile(Data("a.txt"), "1 2\n");
    List({"a.txt"});
    {
        // While the guard is alive a job counts as running, so Go must return without a message or
        // output; the guard ends at the closing brace.
        TJobGuard guard(w);
        page->GoButt3Click();
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(FileExists(Data("a.stmx")));
}
