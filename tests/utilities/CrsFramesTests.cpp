// The cross-spectrum frames of pages 5 and 16: their checks in order (no
// engine run), and their modes on tiny synthetic EEG with the real engines.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <cmath>
#include <filesystem>

#include "JobNotices.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "LabeledEdit.h"
#include "SafeOutput.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uCrsFrame1.h"
#include "uCrsFrame3.h"
#include "uCrsFrame5.h"
#include "uPageKit.h"
#include "UtilsFixture.h"

namespace {
// A text EEG of frames x ne pseudo-random values.
void WriteEeg(const std::string& file, int frames, int ne, unsigned seed) {
    TTextWriter w(file);
    // Seeds the state the same way as the other helper, with a different offset.
    unsigned s = seed * 2654435761u + 12345u;
    for (int t = 0; t < frames; ++t) {
        for (int e = 0; e < ne; ++e) {
            s = s * 1664525u + 1013904223u;
            // Uniform noise in [-0.5, 0.5) plus a shared sine of amplitude 0.3, advancing 0.7 rad
            // per frame and shifted one radian per electrode, so the recordings aren't pure noise.
            w.PutSci(static_cast<double>(s >> 8) / (1 << 24) - 0.5 + 0.3 * std::sin(0.7 * t + e));
        }
        w.EndLine();
    }
    w.Commit();
}

// Takes the common base type so pages 5 and 16 can share it.
void SetNumbers(TCrsFrameBase* f, const char* ne, const char* nt, const char* rate) {
    f->NEtxt4->NumEdit->setText(ne);
    f->NTFsTxt->NumEdit->setText(nt);
    f->SampRateTxt->NumEdit->setText(rate);
}

// The ten header fields of a ".crss" file.
std::vector<float> CrssHeader(const std::string& file) {
    std::vector<float> v = ReadFloatFile(file);
    // resize keeps the first ten floats. A shorter file is padded with zeros instead of failing.
    v.resize(10);
    return v;
}
}  // namespace

// ---------------------------------------------------------------- page 5 checks

struct Page5Fixture : UtilsWindowFixture {
    TCrsFr1* f = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        f = w->CrsFr11;
        // The mode is chosen before the list is filled, since choosing a mode empties the list, as
        // at 584.
        f->EachFileTo1Crs->click();
        SetList(f->EEGlst4Box->Memo, {Data("a.txt")});
        // a.txt is never written; the checks below don't need it.
        SetNumbers(f, "2", "500", "1024");
    }
    // The checks alone; the message shown, or "" when they passed.
    std::string Check(TCrsJob& job) {
        ui.messages.clear();
        bool ok = f->ReadSettings(job);
        EXPECT_EQ(ok, ui.messages.empty());
        return ui.LastMessage();
    }
};

TEST_F(Page5Fixture, RecordingAndBandChecks) {
    struct Case {
        const char *ne, *nt, *rate;
        QRadioButton* band;
        bool aveRef;
        std::string message;
        int ntf2;
    };
    // NTF2 is the next power of two at or above the frames typed, between 16 and 8192. For
    // example, 500 becomes 512. Classical set 1 needs a resolution of 0.5 Hz or finer: 256/256 = 1
    // Hz fails it, while set 2 accepts it. Both sets need a 30 Hz maximum, which 50/2 = 25 Hz
    // lacks. One electrode works only without the average reference.
    const std::vector<Case> cases = {
        {"2", "500", "256", f->ClassicalB1, true, "", 512},
        {"2", "8192", "256", f->ClassicalB1, true, "", 8192},
        {"2", "16", "256", f->AllDiscrFreq, true, "", 16},
        {"2", "8193", "256", f->ClassicalB1, true, "Number greater than 8192", 0},
        {"2", "15", "256", f->ClassicalB1, true, "Number less than 16", 0},
        {"2", "256", "256", f->ClassicalB1, true, "Frequency resolution <= 0.5Hz needed for these bands.", 0},
        {"2", "256", "256", f->ClassicalB2, true, "", 256},
        {"2", "512", "50", f->ClassicalB1, true, "Max frequency >= 30Hz needed for these bands.", 0},
        {"2", "512", "50", f->ClassicalB2, true, "Max frequency >= 30Hz needed for these bands.", 0},
        {"1", "512", "256", f->ClassicalB1, true, "Can't make average reference with 1 electrode", 0},
        {"1", "512", "256", f->ClassicalB1, false, "", 512},
        {"513", "512", "256", f->ClassicalB1, true, "Number greater than 512", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ne) + " " + c.nt + " " + c.rate);
        SetNumbers(f, c.ne, c.nt, c.rate);
        // Radio state carries over between cases, so each case clicks its own band choice.
        c.band->click();
        f->ForceAveRef->setChecked(c.aveRef);
        TCrsJob job;
        EXPECT_EQ(Check(job), c.message);
        if (c.message.empty()) {
            EXPECT_EQ(job.Rec.NTF2, c.ntf2);
            // For example, 256 / 8192 = 0.03125 Hz.
            EXPECT_FLOAT_EQ(job.Rec.FreqRes, std::stof(c.rate) / static_cast<float>(c.ntf2));
            EXPECT_GT(job.Bands.Bands.NumBands, 0);
        }
    }
}

TEST_F(Page5Fixture, BandChoicesGiveTheirTypesAndLimits) {
    SetNumbers(f, "2", "512", "256");  // resolution 0.5, maximum 128 Hz
    TCrsJob job;
    f->ClassicalB1->click();
    EXPECT_EQ(Check(job), "");
    EXPECT_EQ(job.Bands.BandType(), 1);
    // Both classical and user bands store -100 in F1 and F2; only the discrete choices carry real
    // limits.
    EXPECT_EQ(job.Bands.F1, -100);
    EXPECT_EQ(job.Bands.F2, -100);

    f->DiscrFreq->click();
    EXPECT_TRUE(f->DiscrtFreqBox->isVisibleTo(f));
    EXPECT_FALSE(f->UserDefBands->isVisibleTo(f));
    f->F1x->NumEdit->setText("8.2");
    f->F2x->NumEdit->setText("7");
    // The lower limit is stored as a float, so 8.2 appears as 8.19999980926514 in the message.
    EXPECT_EQ(Check(job), "Number less than 8.19999980926514");
    f->F2x->NumEdit->setText("12");
    TCrsJob discrete;
    EXPECT_EQ(Check(discrete), "");
    EXPECT_EQ(discrete.Bands.BandType(), 3);
    EXPECT_FLOAT_EQ(discrete.Bands.F1, 8.0f);  // rounded to the resolution
    // 8.2 rounds to 8.0, and 8 to 12 Hz in 0.5 Hz steps gives 9 frequencies.
    EXPECT_EQ(discrete.Bands.Bands.NumBands, 9);

    f->AllDiscrFreq->click();
    EXPECT_FALSE(f->DiscrtFreqBox->isVisibleTo(f));
    TCrsJob all;
    EXPECT_EQ(Check(all), "");
    EXPECT_EQ(all.Bands.BandType(), 4);
    EXPECT_EQ(all.Bands.F1, 0);
    EXPECT_EQ(all.Bands.F2, 128);
    // 0 to 128 Hz in 0.5 Hz steps gives 257 frequencies.
    EXPECT_EQ(all.Bands.Bands.NumBands, 257);

    f->HomeMadeBands->click();
    EXPECT_TRUE(f->UserDefBands->isVisibleTo(f));
    TCrsJob user;
    EXPECT_EQ(Check(user), "Can't read user defined bands file");
    // 200 Hz lies beyond the 128 Hz maximum, so a readable file is still refused with the same
    // message.
    WriteTextFile(Data("bands.txt"), "2\r\n1 4\r\n8 200\r\n");  // beyond 128 Hz
    f->UserDefBands->setText(QString::fromStdString(Data("bands.txt")));
    EXPECT_EQ(Check(user), "Can't read user defined bands file");
    WriteTextFile(Data("bands.txt"), "2\r\n1 4\r\n8 12\r\n");
    EXPECT_EQ(Check(user), "");
    EXPECT_EQ(user.Bands.BandType(), 5);
    EXPECT_EQ(user.Bands.F1, -100);
}

TEST_F(Page5Fixture, TheListIsCheckedThirdAndTheOutputNameFirst) {
    f->AllFilesTo1Crs->click();  // also clears the list
    EXPECT_EQ(f->EEGlst4Box->Counter->text(), "0");
    // "x" is an invalid electrode count, reported only once the name and list pass.
    SetNumbers(f, "x", "500", "256");
    TCrsJob job;
    EXPECT_EQ(Check(job), "Define output filename (cross-spectrum)");
    f->SaveF4->SetSaveFileName(QString::fromStdString(Data("all.dat")));
    // With an empty list, "All files" mode reports an unreadable EEG before checking the numbers.
    EXPECT_EQ(Check(job), "Can't read EEG file");
    // The ".dat" extension is replaced by ".crss".
    EXPECT_EQ(f->SaveF4->SaveFileName.toStdString(), Data("all.crss"));
    SetList(f->EEGlst4Box->Memo, {Data("a.txt")});
    EXPECT_EQ(Check(job), "Invalid number");
}

// ---------------------------------------------------------------- page 5 modes

struct Page5RunFixture : Page5Fixture {
    void SetUp() override {
        Page5Fixture::SetUp();
        // Classical set 2 accepts the 1 Hz resolution.
        SetNumbers(f, "2", "64", "64");  // resolution 1 Hz, maximum 32 Hz
        f->ClassicalB2->click();
    }
};

TEST_F(Page5RunFixture, EachFolderSumsItsFilesBesideTheFolder) {
    std::filesystem::create_directories(Data("s01"));
    for (int i = 1; i <= 3; ++i) WriteEeg(Data("s01/e" + std::to_string(i) + ".txt"), 64, 2, i);
    // s01 holds three .txt recordings and other.dat. The header's file count of 3 at 622 shows
    // other.dat isn't summed.
    WriteEeg(Data("s01/other.dat"), 64, 2, 9);
    WriteEeg(Data("loose.txt"), 64, 2, 4);
    f->EachFolderTo1Crs->click();
    EXPECT_FALSE(f->SaveF4->isVisibleTo(f));
    // In folder mode, the output name and the subfolder option are hidden.
    EXPECT_FALSE(f->EEGlst4Box->SubfoldersChk->isVisibleTo(f));
    // A folder-mode drop adds the selected folders only.
    Browse(install->Data(), 2);
    Select({"s01", "loose.txt"});
    f->EEGlst4Box->DropFrom(w->ShellListView1);
    // loose.txt is dropped as well, but only the folder lands in the list.
    ASSERT_EQ(f->EEGlst4Box->LinesStd(), std::vector<std::string>{Data("s01")});
    f->GoButt4->click();  // through the window's forwarder
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<float> h = CrssHeader(Data("s01.crss"));
    EXPECT_EQ(h, (std::vector<float>{3, 2, 64, 64, 7, 2, 64, -100, -100, 1}));
    // 10 header floats take 40 bytes, plus 7 * 4 * 4 = 112, for a total of 152.
    EXPECT_EQ(FileSizeOf(Data("s01.crss")), 40 + 7 * 4 * 4);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(progress.Shown);

    // The same folder written with a trailing "/" gives the same name.
    std::filesystem::remove(Data("s01.crss"));
    // The trailing "/" must not yield an empty or different output name.
    SetList(f->EEGlst4Box->Memo, {Data("s01/")});
    f->GoButt4->click();
    EXPECT_TRUE(FileExists(Data("s01.crss")));
}

TEST_F(Page5RunFixture, BigFilesGiveOneOrManyOutputs) {
    // 138 frames are two 64-frame epochs plus 10 left over. The rest isn't counted: the header
    // says 2, and no -003 file appears.
    WriteEeg(Data("long.txt"), 64 * 2 + 10, 2, 7);  // two epochs and a rest
    // This list is emptied by the mode click at 637, so it is set again after it.
    SetList(f->EEGlst4Box->Memo, {Data("long.txt")});
    f->EachBigFileTo1Crs->click();
    SetList(f->EEGlst4Box->Memo, {Data("long.txt")});
    f->GoButt4->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    EXPECT_EQ(CrssHeader(Data("long.crss"))[0], 2);

    f->EachBigFileToManyCrs->click();
    SetList(f->EEGlst4Box->Memo, {Data("long.txt")});
    f->GoButt4->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    EXPECT_EQ(CrssHeader(Data("long-001.crss"))[0], 1);
    EXPECT_EQ(CrssHeader(Data("long-002.crss"))[0], 1);
    EXPECT_FALSE(FileExists(Data("long-003.crss")));

    // An epoch output that would replace a listed file refuses the job.
    WriteEeg(Data("long-002.crss"), 64, 2, 3);
    SetList(f->EEGlst4Box->Memo, {Data("long.txt"), Data("long-002.crss")});
    ui.messages.clear();
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The output file " + Data("long-002.crss") +
                                                    " would replace the input file " + Data("long-002.crss") +
                                                    ". Nothing was done."});
}

TEST_F(Page5RunFixture, ManyCrsNamesItsOutputsUnderTheProgressWindowWithStop) {
    // Naming the per-epoch outputs reads every recording: that pass has the
    // progress window and its Stop, one step per recording.
    for (int i = 1; i <= 3; ++i) WriteEeg(Data("long" + std::to_string(i) + ".txt"), 64 * 2, 2, i);
    f->EachBigFileToManyCrs->click();
    SetList(f->EEGlst4Box->Memo, {Data("long1.txt"), Data("long2.txt"), Data("long3.txt")});
    // The Stop lands during the naming pass, so no run starts and no epoch output exists.
    progress.StopAtStep(2);
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"You forced a Stop!"});
    EXPECT_EQ(progress.Starts, 1);
    EXPECT_TRUE(progress.ShowStop);
    EXPECT_TRUE(progress.ShowAbort);
    EXPECT_FALSE(progress.Shown);
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(FileExists(Data("long" + std::to_string(i) + "-001.crss"))) << i;
    EXPECT_TRUE(w->isEnabled());

    // Not stopped: the naming pass, then the run.
    progress.StopAtStep(0);
    ui.messages.clear();
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    // The count accumulates: 1 from the stopped job, then the naming pass and the run.
    EXPECT_EQ(progress.Starts, 3);
    for (int i = 1; i <= 3; ++i)
        for (const char* epoch : {"-001.crss", "-002.crss"})
            EXPECT_TRUE(FileExists(Data("long" + std::to_string(i) + epoch))) << i << epoch;
}

TEST_F(Page5RunFixture, StopAfterTheSecondOfFiveFilesAndGoAgain) {
    std::vector<std::string> files;
    for (int i = 1; i <= 5; ++i) {
        files.push_back(Data("f" + std::to_string(i) + ".txt"));
        WriteEeg(files.back(), 64, 2, i);
    }
    SetList(f->EEGlst4Box->Memo, files);
    // Stop pressed while the second file runs is seen at the next step.
    progress.StopAtStep(3);
    f->GoButt4->click();
    // The stop message lists the two finished outputs.
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {Data("f1.crss"), Data("f2.crss")})});
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(FileExists(Data("f" + std::to_string(i) + ".crss")), i <= 2) << i;
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(progress.Shown);
    EXPECT_TRUE(progress.ShowStop);

    progress.StopAtStep(0);
    ui.messages.clear();
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    // The second run writes all five files, overwriting f1 and f2.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(CrssHeader(Data("f" + std::to_string(i) + ".crss"))[0], 1);
}

// A user deleting a listed file at a given step of the job.
struct TDeletingProgress : THeadlessProgress {
    std::string file;
    int atStep = 0;
    void StepProgress() override {
        THeadlessProgress::StepProgress();
        if (Steps == atStep) std::filesystem::remove(file);
    }
};

TEST_F(Page5RunFixture, ARecordingDeletedWhileTheJobRunsIsNamedAndSkipped) {
    std::vector<std::string> files;
    for (int i = 1; i <= 3; ++i) {
        files.push_back(Data("f" + std::to_string(i) + ".txt"));
        WriteEeg(files.back(), 64, 2, i);
    }
    SetList(f->EEGlst4Box->Memo, files);
    TDeletingProgress deleting;
    // The third recording is deleted while the second is running.
    deleting.file = files[2];
    deleting.atStep = 2;  // while the second recording runs
    w->SetJobProgress(&deleting);
    f->GoButt4->click();
    // Restores the shared progress object for later checks and teardown.
    w->SetJobProgress(&progress);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + files[2] + ": not found, skipped"});
    EXPECT_TRUE(FileExists(Data("f1.crss")));
    EXPECT_TRUE(FileExists(Data("f2.crss")));
    EXPECT_FALSE(FileExists(Data("f3.crss")));
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(Page5RunFixture, NothingProcessedAndAnErrorInsideTheRun) {
    // One file that doesn't exist and one empty line leave nothing to process.
    SetList(f->EEGlst4Box->Memo, {Data("gone.txt"), ""});
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No files were processed. No output!"});

    // A short file ends the job with its message; the output before it stays,
    // named with the file not tried.
    WriteEeg(Data("good.txt"), 64, 2, 1);
    WriteEeg(Data("short.txt"), 20, 2, 2);
    WriteEeg(Data("later.txt"), 64, 2, 3);
    SetList(f->EEGlst4Box->Memo, {Data("good.txt"), Data("short.txt"), Data("later.txt")});
    ui.messages.clear();
    f->GoButt4->click();
    // The message gives the failure, counts what was kept and what was not tried, then names both.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Too few numbers in " + Data("short.txt") +
                                                    "\r\n1 output written before the failure is complete and kept."
                                                    "\r\n1 listed file was not tried.\r\n\r\nWritten before the "
                                                    "failure:\r\n" + Data("good.crss") + "\r\nNot tried:\r\n" +
                                                    Data("later.txt")});
    EXPECT_TRUE(FileExists(Data("good.crss")));
    EXPECT_FALSE(FileExists(Data("short.crss")));
    EXPECT_FALSE(FileExists(Data("later.crss")));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(progress.Shown);
}

// ---------------------------------------------------------------- page 16

struct Page16Fixture : UtilsWindowFixture {
    TCrsFr5* f = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        f = w->CrsFr51;
        SetList(f->EEGlst4Box->Memo, {Data("a.txt")});
        f->EachFileTo1Crs->click();
        // The mode click at 774 empties the list, so it is filled again.
        SetList(f->EEGlst4Box->Memo, {Data("a.txt")});
        SetNumbers(f, "2", "64", "64");
        f->ClassicalB2->click();
        // Width 5 is valid, so each case below changes only the fields it tests.
        f->TWidth->setText("5");
    }
};

TEST_F(Page16Fixture, FramesUpTo1024AndAWholeWindowWidth) {
    struct Case {
        const char *nt, *width;
        std::string message;
    };
    // Page 16 caps frames at 1024, while page 5 allows 8192. The width must be a positive whole
    // number.
    const std::vector<Case> cases = {
        {"1024", "5", ""},       {"1025", "5", "Number greater than 1024"}, {"64", "", "Incorrect window width"},
        {"64", "0", "Incorrect window width"}, {"64", "2.5", "Incorrect window width"},
        {"64", "x", "Incorrect window width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nt) + " / " + c.width);
        f->NTFsTxt->NumEdit->setText(c.nt);
        f->TWidth->setText(c.width);
        ui.messages.clear();
        TTvCrsJob job;
        EXPECT_EQ(f->ReadSettings(job), c.message.empty());
        EXPECT_EQ(ui.LastMessage(), c.message);
        if (c.message.empty()) {
            EXPECT_EQ(job.WindowWidth, 5);
        }
    }
    // The window width is checked after the bands.
    f->NTFsTxt->NumEdit->setText("64");
    f->TWidth->setText("");
    f->ClassicalB1->click();
    TTvCrsJob job;
    ui.messages.clear();
    EXPECT_FALSE(f->ReadSettings(job));
    // The empty width goes unreported because the classical set 1 resolution check fails first.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Frequency resolution <= 0.5Hz needed for these bands."});
    f->ClassicalB2->click();
    f->TWidth->setText("5");
    f->ComboBox1->setCurrentText("03-Blackman");
    EXPECT_TRUE(f->ReadSettings(job));
    // The type comes from the combo text: "03-Blackman" gives 3.
    EXPECT_EQ(job.WindowType, 3);
}

TEST_F(Page16Fixture, EachFolderWritesBesideTheFolder) {
    std::filesystem::create_directories(Data("s01"));
    for (int i = 1; i <= 2; ++i) WriteEeg(Data("s01/e" + std::to_string(i) + ".txt"), 64, 2, i);
    f->EachFolderTo1Crs->click();
    SetList(f->EEGlst4Box->Memo, {Data("s01/")});
    f->GoButt4->click();  // the frame's own binding
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<float> v = ReadFloatFile(Data("s01.tvcrss"));
    ASSERT_GE(v.size(), 12u);
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 12),
              (std::vector<float>{2, 2, 64, 64, 7, 2, 0, 5, 64, -100, -100, 1}));
    // 12 header floats take 48 bytes, plus 64 * 7 * 4 * 4 = 7168.
    EXPECT_EQ(FileSizeOf(Data("s01.tvcrss")), 48 + 64 * 7 * 4 * 4);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(Page16Fixture, TheHelpImageKeepsItsSize) {
    ASSERT_NE(f->HelpImage, nullptr);
    f->HelpImage->HelpImage1MouseDown();
    // Page 16's image keeps its 32 pixel width when pressed.
    EXPECT_EQ(f->HelpImage->width(), 32);
    THelpImage* grows = w->CrsFr31->HelpImage;
    grows->HelpImage1MouseDown();
    // Page 15's image grows to 42 when pressed. It is released afterwards.
    EXPECT_EQ(grows->width(), 42);
    grows->HelpImage1MouseUp();
}
