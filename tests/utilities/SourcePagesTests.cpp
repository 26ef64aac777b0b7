// Page "Cross spectra to sTOMIRA", the frames "sTOMIRA to ROIs" and
// "Time-varying cross-spectra to sTOMIRA" with their real engines, and
// screenshots of the pages of this part of the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "JobNotices.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "SynthSysDir.h"
#include "TextInput.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "fStmx2Roi1.h"
#include "fTVcrss2Stmx1.h"
#include "uAveragerPage.h"
#include "uBaselinePage.h"
#include "uConverterPage.h"
#include "uCrssToStmxPage.h"
#include "uFilterPage.h"
#include "uPageControl.h"
#include "uPageKit.h"
#include "uROI01.h"
#include "UtilsFixture.h"

namespace {
// The n-th item gauge started stops at its k-th step (Stop pressed while
// the n-th file is converted).
class TStopInRun : public THeadlessProgress {
public:
    TStopInRun(int run, int step) : run_(run), step_(step) {}
    void StartItemGauge(int Min, int Max) override {
        THeadlessProgress::StartItemGauge(Min, Max);
        // Each item gauge the base class starts is checked here: only the run-th one gets
        // StopAtStep(step_), and every other gets StopAtStep(0). With TStopInRun(2, 1), the second
        // file's gauge is the one given step 1.
        StopAtStep(ItemGauges == run_ ? step_ : 0);
    }

private:
    // run_ is compared with ItemGauges, which counts from the first gauge of the job. step_ is the
    // step handed to StopAtStep for that gauge.
    int run_, step_;
};

// A matrix of `voxels` voxels for ne electrodes whose three rows per voxel
// are (1, 0, ...), 0, 0: the voxel power of a cross-spectrum is its S11.
void WriteFirstElectrodeMatrix(const std::string& file, int voxels, int ne) {
    // The header is two floats, voxels and ne. Then come voxels * 3 rows of ne floats each: for 3
    // voxels of 32 electrodes that is 2 + 3 * 3 * 32 = 290 floats.
    std::vector<float> v = {static_cast<float>(voxels), static_cast<float>(ne)};
    for (int i = 0; i < voxels; ++i)
        for (int r = 0; r < 3; ++r)
            for (int e = 0; e < ne; ++e) v.push_back(r == 0 && e == 0 ? 1.0f : 0.0f);
    WriteFloatFile(file, v);
}

// A ".crss" of ne electrodes holding the matrices d_k * identity.
void WriteIdentityCrss(const std::string& file, int ne, const std::vector<float>& d) {
    // The header is ten floats. Its second is the electrode count and its fifth is the number of
    // matrices; the rest are left as the tests need them. Then d.size() blocks of ne * ne floats
    // follow, so {2, 5} at 32 electrodes gives 10 + 2 * 1024 floats.
    std::vector<float> v = {1, static_cast<float>(ne), 64, 64, static_cast<float>(d.size()), 3, 128, 8, 8, 1};
    for (float x : d)
        for (int i = 0; i < ne; ++i)
            for (int j = 0; j < ne; ++j) v.push_back(i == j ? x : 0.0f);
    WriteFloatFile(file, v);
}
}  // namespace

// ---------------------------------------------------------------- cross spectra

struct CrssPageFixture : UtilsWindowFixture {
    TCrssToStmxPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->CrssPage;
        // Three voxels of 32 electrodes means each matrix of a 32-electrode file gives three
        // values, all equal to its S11.
        WriteFirstElectrodeMatrix(Data("m32.spinv"), 3, 32);
        page->FNtm5->setText(QString::fromStdString(Data("m32.spinv")));
    }
};

// a19 has 19 electrodes against a 32-electrode matrix, and e1 is text under the ".crss" extension.
// Both are named in one "Finished" message, one line each in list order, and only b32 is written.
TEST_F(CrssPageFixture, AFileOfOtherElectrodesOrOfAnotherKindIsNamedAndTheOthersAreConverted) {
    WriteIdentityCrss(Data("a19.crss"), 19, {2});
    WriteTextFile(Data("e1.crss"), "1 2 3\r\n4 5 6\r\n");  // an EEG text given the extension
    WriteIdentityCrss(Data("b32.crss"), 32, {2, 5});
    SetList(page->CrsLst5Box->Memo, {Data("a19.crss"), Data("e1.crss"), Data("b32.crss")});
    // The counter follows the memo's lines, three entries here.
    EXPECT_EQ(page->CrsLst5Box->Counter->text(), "3");
    page->GoButt5->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\nFile: " + Data("a19.crss") +
                                                    " has #Elctrd <> TM\nWrong header in cross-spectra file " +
                                                    Data("e1.crss")});
    EXPECT_FALSE(FileExists(Data("a19.stmx")));
    EXPECT_FALSE(FileExists(Data("e1.stmx")));
    EXPECT_EQ(ReadFloatFile(Data("b32.stmx")), (std::vector<float>{2, 2, 2, 5, 5, 5}));
    // The window is enabled again once the list is done, even though files were refused.
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(CrssPageFixture, EveryFileTheReaderRefusesIsANoticeInListOrderAndTheListGoesOn) {
    // x1 and x5 convert; an empty file, one cut short of its second matrix,
    // a text given the extension are named in their places, and the list
    // goes on to x5.
    WriteIdentityCrss(Data("x1.crss"), 32, {2});
    WriteTextFile(Data("empty.crss"), "");
    WriteIdentityCrss(Data("trunc.crss"), 32, {1, 2});
    // The 40 bytes are the ten header floats, and one matrix is 32 * 32 * 4 = 4096 bytes. Keeping
    // 6144 bytes leaves the first matrix whole and the second cut in half.
    std::filesystem::resize_file(Data("trunc.crss"), 40 + 32 * 32 * 4 * 3 / 2);
    WriteTextFile(Data("textlike.crss"), "1 2 3\r\n4 5 6\r\n");
    WriteIdentityCrss(Data("x5.crss"), 32, {5});
    SetList(page->CrsLst5Box->Memo,
            {Data("x1.crss"), Data("empty.crss"), Data("trunc.crss"), Data("textlike.crss"), Data("x5.crss")});
    page->GoButt5->click();
    // The three refused files are reported in the order they were listed, and x5, listed after
    // them, still converts.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\nWrong header in cross-spectra file " + Data("empty.crss") +
                                                    "\nCross-spectra file " + Data("trunc.crss") +
                                                    " is shorter than its header announces\nWrong header in "
                                                    "cross-spectra file " +
                                                    Data("textlike.crss")});
    EXPECT_EQ(ReadFloatFile(Data("x1.stmx")), (std::vector<float>{2, 2, 2}));
    EXPECT_EQ(ReadFloatFile(Data("x5.stmx")), (std::vector<float>{5, 5, 5}));
    // A refused file leaves no output behind, not even a partial one.
    for (const char* f : {"empty.stmx", "trunc.stmx", "textlike.stmx"}) EXPECT_FALSE(FileExists(Data(f))) << f;
}

TEST_F(CrssPageFixture, StopInTheSecondFile) {
    for (const char* f : {"a.crss", "b.crss", "c.crss"}) WriteIdentityCrss(Data(f), 32, {1, 2, 3});
    // This stops at step 1 of the second file's gauge. a.stmx is finished by then, b.stmx is
    // abandoned and c.crss is never reached.
    TStopInRun stop(2, 1);
    w->SetJobProgress(&stop);
    SetList(page->CrsLst5Box->Memo, {Data("a.crss"), Data("b.crss"), Data("c.crss")});
    page->GoButt5->click();
    // The stop message lists a.stmx as the only output written before the stop.
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {Data("a.stmx")})});
    EXPECT_TRUE(FileExists(Data("a.stmx")));
    EXPECT_FALSE(FileExists(Data("b.stmx")));
    EXPECT_FALSE(FileExists(Data("c.stmx")));
    // Starts counts progress windows: the whole list shares one window, while each file opens its
    // own item gauge.
    EXPECT_EQ(stop.Starts, 1) << "one window for the list";
    EXPECT_EQ(stop.ItemGauges, 2);
    // This restores the fixture's progress, so nothing keeps pointing at the local stop object
    // once the test returns.
    w->SetJobProgress(&progress);
}

TEST_F(CrssPageFixture, ChecksBeforeTheJob) {
    page->GoButt5->click();
    // With no files in the list, the list check comes first.
    EXPECT_EQ(ui.LastMessage(), "Can't read Crss file");
    page->FNtm5->setText(QString::fromStdString(Data("none.spinv")));
    page->GoButt5->click();
    // A missing matrix file is reported with the system's error text, and the job does not start.
    EXPECT_EQ(ui.LastMessage(), "Can't read transformation matrix " + Data("none.spinv") + ": No such file or directory");
    // Exactly two messages: the two refusals, with no "Finished".
    EXPECT_EQ(ui.messages.size(), 2u);
}

// ---------------------------------------------------------------- ROI activity

TEST_F(UtilsWindowFixture, RoiActivityOfTwoRoisOverTwoFrames) {
    // This writes the synthetic voxel table into SysDir before the units are initialised.
    WriteSynthVoxelTable(SysDir);
    InitUtilitiesUnits();
    TfStmx2Roi3* frame = w->fStmx2Roi31;
    std::string csv = "6239 = number of voxels\r\n2 = number of ROIs\r\nheader\r\n";
    // The ROI file lists 6239 voxels: voxels 1 to 3100 are in ROI 1 and the rest are in ROI 2.
    for (int v = 1; v <= 6239; ++v) csv += SynthVoxelLine(v) + (v <= 3100 ? ",1" : ",2") + "\r\n";
    WriteTextFile(Data("two-ROI.csv"), csv);
    std::vector<float> image;
    for (int f = 1; f <= 2; ++f)
        for (int v = 1; v <= 6239; ++v) image.push_back(v <= 3100 ? f : 10.0f * f);
    WriteFloatFile(Data("s.stmx"), image);

    // The ROI file is checked before the list: first its absence, then the empty list.
    frame->GoButt3->click();
    EXPECT_EQ(ui.LastMessage(), "Can't read ROI-definitions file (*-ROI.csv)");
    frame->UserRoiFn->setText(QString::fromStdString(Data("two-ROI.csv")));
    frame->GoButt3->click();
    EXPECT_EQ(ui.LastMessage(), "Can't read sTOMIRA files");
    // A missing path and a folder are skipped with one notice each, while s.stmx is still
    // processed.
    SetList(frame->EEGlstBox->Memo, {Data("s.stmx"), Data("gone.stmx"), install->Data()});
    // Clearing the earlier refusals leaves only the job's own message to compare.
    ui.messages.clear();
    frame->GoButt3->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + Data("gone.stmx") + ": not found, skipped\n" +
                                                    install->Data() + ": a folder, not a file, skipped"});
    // Each frame gives one line with one value per ROI, in ROI order.
    EXPECT_EQ(ReadAllNumbers(Data("s-sTmxRoi.txt")), (std::vector<double>{1, 10, 2, 20}));
    EXPECT_EQ(ReadTextLines(Data("s-sTmxRoi.txt")).size(), 2u);
    // The ROI matrix is left empty after the job.
    EXPECT_EQ(RoiMatrix.Rows, 0);  // freed after the job
    // The list box filters by the ".stmx" extension.
    EXPECT_EQ(frame->EEGlstBox->MaskText(), "*.stmx");
}

// ---------------------------------------------------------------- time-varying

struct TvFrameFixture : UtilsWindowFixture {
    TTVcrss2Stmx3* frame = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        frame = w->TVcrss2Stmx31;
        // One voxel of two electrodes, so each image is a single value equal to the matrix's S11.
        WriteFirstElectrodeMatrix(Data("m.spinv"), 1, 2);
        frame->FNtm5->setText(QString::fromStdString(Data("m.spinv")));
        // 20 time frames by 8 bands; matrix (t, k) is (10 t + k) * identity.
        std::vector<float> tv = {1, 2, 20, 32, 8, 3, 2, 3, 128, 8, 9.5f, 0.5f};
        // The matrices follow frame by frame, with the bands inside each frame. Frame 2, band 3
        // holds 23 on its diagonal.
        for (int t = 1; t <= 20; ++t)
            for (int k = 1; k <= 8; ++k) {
                const float x = static_cast<float>(10 * t + k);
                tv.insert(tv.end(), {x, 0, 0, x});
            }
        WriteFloatFile(Data("a.tvcrss"), tv);
        SetList(frame->CrsLst5Box->Memo, {Data("a.tvcrss")});
    }
};

TEST_F(TvFrameFixture, OneFrequencyGivesAnImagePerTimeFrame) {
    // The number field stays hidden until the frequency or time-frame mode is chosen.
    EXPECT_FALSE(frame->TFtxt->isVisibleTo(frame));
    frame->FreqChk->click();
    EXPECT_TRUE(frame->TFtxt->isVisibleTo(frame));
    EXPECT_EQ(frame->TFtxt->EditLabel->text(), "Frequency number [1...]");
    frame->TFtxt->setText("3");
    frame->GoButt5->click();  // through the main window's forwarder
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<float> out = ReadFloatFile(Data("a.stmx"));
    ASSERT_EQ(out.size(), 20u);
    // With frequency 3, frame t gives 10 t + 3: 13, 23, …, 203.
    for (int t = 1; t <= 20; ++t) EXPECT_EQ(out[static_cast<size_t>(t - 1)], 10 * t + 3);
    // The counter shows the single file the fixture listed.
    EXPECT_EQ(frame->CrsLst5Box->Counter->text(), "1");
}

TEST_F(TvFrameFixture, AFileOfAnotherKindIsNamedAndTheOthersAreConverted) {
    // A text file named ".tvcrss" is refused by its header, while a and b each give twenty values.
    WriteTextFile(Data("e1.tvcrss"), "1 2 3\r\n");
    std::filesystem::copy_file(Data("a.tvcrss"), Data("b.tvcrss"));
    SetList(frame->CrsLst5Box->Memo, {Data("e1.tvcrss"), Data("a.tvcrss"), Data("b.tvcrss")});
    frame->FreqChk->click();
    frame->TFtxt->setText("3");
    frame->GoButt5->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\nWrong header in time-varying cross-spectra file " +
                                                    Data("e1.tvcrss")});
    EXPECT_FALSE(FileExists(Data("e1.stmx")));
    EXPECT_EQ(ReadFloatFile(Data("a.stmx")).size(), 20u);
    EXPECT_EQ(ReadFloatFile(Data("b.stmx")).size(), 20u);
}

TEST_F(TvFrameFixture, EveryFileTheReaderRefusesIsANoticeInListOrderAndTheListGoesOn) {
    // An empty file, one cut short, a text and a cross-spectra file given the
    // extension are named in their places; the files around them convert.
    WriteTextFile(Data("empty.tvcrss"), "");
    std::filesystem::copy_file(Data("a.tvcrss"), Data("trunc.tvcrss"));
    // This drops the last float, so the final matrix of frame 20, band 8 is incomplete.
    std::filesystem::resize_file(Data("trunc.tvcrss"), std::filesystem::file_size(Data("a.tvcrss")) - 4);
    WriteTextFile(Data("textlike.tvcrss"), "1 2 3\r\n");
    // A plain cross-spectra file of two electrodes and eight matrices, read with this reader, is
    // reported as shorter than its header announces.
    WriteIdentityCrss(Data("crss.tvcrss"), 2, {1, 2, 3, 4, 5, 6, 7, 8});
    std::filesystem::copy_file(Data("a.tvcrss"), Data("b.tvcrss"));
    SetList(frame->CrsLst5Box->Memo, {Data("a.tvcrss"), Data("empty.tvcrss"), Data("trunc.tvcrss"),
                                      Data("textlike.tvcrss"), Data("crss.tvcrss"), Data("b.tvcrss")});
    frame->FreqChk->click();
    frame->TFtxt->setText("3");
    frame->GoButt5->click();
    const std::string shorter = " is shorter than its header announces";
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Finished\nWrong header in time-varying cross-spectra file " +
                                       Data("empty.tvcrss") + "\nTime-varying cross-spectra file " +
                                       Data("trunc.tvcrss") + shorter +
                                       "\nWrong header in time-varying cross-spectra file " + Data("textlike.tvcrss") +
                                       "\nTime-varying cross-spectra file " + Data("crss.tvcrss") + shorter});
    EXPECT_EQ(ReadFloatFile(Data("a.stmx")).size(), 20u);
    EXPECT_EQ(ReadFloatFile(Data("b.stmx")).size(), 20u);
    for (const char* f : {"empty.stmx", "trunc.stmx", "textlike.stmx", "crss.stmx"})
        EXPECT_FALSE(FileExists(Data(f))) << f;
}

TEST_F(TvFrameFixture, ATimeFrameBeyondTheFileIsANotice) {
    frame->TFchk->click();
    EXPECT_EQ(frame->TFtxt->EditLabel->text(), "Time frame number [1...]");
    // Frame 20 is the last one in the file; its eight bands give 201 to 208.
    frame->TFtxt->setText("20");
    frame->GoButt5->click();
    EXPECT_EQ(ReadFloatFile(Data("a.stmx")), (std::vector<float>{201, 202, 203, 204, 205, 206, 207, 208}));
    // Frame 21 is past the end. The notice comes without "Finished", and the a.stmx from frame 20
    // is left as it was.
    frame->TFtxt->setText("21");
    ui.messages.clear();
    frame->GoButt5->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Time frame 21 is outside the 20 time frames of " +
                                                    Data("a.tvcrss")});
    EXPECT_EQ(ReadFloatFile(Data("a.stmx")).size(), 8u);  // the earlier output stays
}

TEST_F(TvFrameFixture, TheNumberMustBeAWholeNumberFromOne) {
    frame->TFchk->click();
    // An empty field, zero, a fraction and a non-number are each refused before any file is read,
    // so a.stmx is never written.
    for (const char* text : {"", "0", "2.5", "x"}) {
        SCOPED_TRACE(text);
        ui.messages.clear();
        frame->TFtxt->setText(text);
        frame->GoButt5->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Incorrect TimeFrame/Frequency number"});
    }
    EXPECT_FALSE(FileExists(Data("a.stmx")));
    // With an empty list, the last message is the list refusal.
    frame->CrsLst5Box->ClearClick();
    frame->GoButt5->click();
    EXPECT_EQ(ui.LastMessage(), "Can't read TV-Crss file");
}

TEST_F(TvFrameFixture, StopDuringAFileLeavesNoOutputAndNoNotice) {
    std::filesystem::copy_file(Data("a.tvcrss"), Data("b.tvcrss"));
    SetList(frame->CrsLst5Box->Memo, {Data("a.tvcrss"), Data("b.tvcrss")});
    frame->FreqChk->click();
    frame->TFtxt->setText("1");
    // This stops at step 5 of b.tvcrss's gauge. No notice about b is given, and b.stmx is not left
    // behind.
    TStopInRun stop(2, 5);
    w->SetJobProgress(&stop);
    frame->GoButt5->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {Data("a.stmx")})});
    EXPECT_TRUE(FileExists(Data("a.stmx")));
    EXPECT_FALSE(FileExists(Data("b.stmx")));
    // This restores the fixture's progress, as the stop object is local to the test.
    w->SetJobProgress(&progress);
}

// ---------------------------------------------------------------- screenshots

TEST_F(UtilsWindowFixture, ScreenshotsOfTheDataAndSourcePages) {
    // These files only need to exist so that the lists and name fields show real paths.
    for (const char* f : {"rest1.txt", "rest2.txt", "subj.spinv", "subj-ROI.csv"}) WriteTextFile(Data(f), "1\n");
    // A normal window state and a fixed size make every screenshot the same size.
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 860);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    Browse(install->Data(), 4);
    SetList(w->CrssPage->CrsLst5Box->Memo, {Data("s1.crss"), Data("s2.crss")});
    w->CrssPage->FNtm5->setText(QString::fromStdString(Data("subj.spinv")));
    SetList(w->AveragerPage->FileLst6Box->Memo, {Data("rest1.txt"), Data("rest2.txt")});
    w->AveragerPage->MinusAve1->setChecked(true);
    w->AveragerPage->SaveAve6->SetSaveFileName(QString::fromStdString(Data("grand.txt")));
    SetList(w->BaselinePage->FileLst7Box->Memo, {Data("rest1.txt")});
    w->FilterPage->NeTxt8->NumEdit->setText("32");
    w->FilterPage->ElLst8->SetChecked(2, true);
    w->FilterPage->UseFilterChk->click();
    w->ConverterPage->TvCrssInputBinary->click();
    w->ConverterPage->TvCrssChkLst->SetChecked(1, true);
    SetList(w->fStmx2Roi31->EEGlstBox->Memo, {Data("s1.stmx")});
    w->fStmx2Roi31->UserRoiFn->setText(QString::fromStdString(Data("subj-ROI.csv")));
    w->TVcrss2Stmx31->FreqChk->click();
    w->TVcrss2Stmx31->TFtxt->setText("3");
    for (int page : {6, 7, 8, 9, 10, 14, 18}) {
        w->PageControl1->SetCurrentIndex(page);
        // Posted events are run so the new page is laid out before it is grabbed.
        RunPostedEvents();
        const std::string file = ScreenshotFolder() + "utilities-page" + std::to_string(page) + ".png";
        ASSERT_TRUE(w->grab().save(QString::fromStdString(file)));
        // A saved image of more than 1000 bytes shows that something was drawn.
        EXPECT_GT(FileSizeOf(file), 1000);
        CheckPageLayout(page);
    }
}
