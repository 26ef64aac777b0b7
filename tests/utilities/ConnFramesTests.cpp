// The connectivity frames of pages 15 and 19: the output list and its
// preferences, the checks in order, and runs with the real engine on small
// synthetic EEG and ROI matrices.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "JobNotices.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uCrsFrame1.h"
#include "uCrsFrame3.h"
#include "uCrsFrame7.h"
#include "uCrsStuff19.h"
#include "uPageKit.h"
#include "UtilsFixture.h"

namespace {
// Writes frames text lines of ne values each. The same seed always gives the same file. Every
// value lies in [-0.5, 0.5), so the tests have no fixtures on disk and still get repeatable input.
void WriteEeg(const std::string& file, int frames, int ne, unsigned seed) {
    TTextWriter w(file);
    // Mixes the seed into the starting state. The added offset keeps seed 0 from starting at state
    // 0.
    unsigned s = seed * 2654435761u + 977u;
    for (int t = 0; t < frames; ++t) {
        for (int e = 0; e < ne; ++e) {
            // Linear congruential step in unsigned arithmetic, which wraps rather than
            // overflowing.
            s = s * 1664525u + 1013904223u;
            // The shift keeps the top 24 bits of a 32-bit state, and dividing by 2^24 maps them
            // into [0, 1). For example, a state of 0x80000000 gives 0x800000 / 2^24 = 0.5, which
            // writes 0.0.
            w.PutSci(static_cast<double>(s >> 8) / (1 << 24) - 0.5);
        }
        w.EndLine();
    }
    // Commit comes only after every frame's line is written.
    w.Commit();
}

// A ROI matrix: nr ROIs (3 rows each) by ne electrodes, well conditioned.
void WriteRoiMatrix(const std::string& file, int nr, int ne) {
    // The float file starts with the ROI count and the electrode count, followed by 3*nr rows of
    // ne values. For 2 ROIs by 7 electrodes that is 2 + 6*7 = 44 floats.
    std::vector<float> v = {static_cast<float>(nr), static_cast<float>(ne)};
    // Row r holds 1.0 at electrode r % ne and 0.1*((r + 2e) % 5) elsewhere. For example, r = 0, e
    // = 1 gives 0.2. With ne = 7 the six rows put their 1.0 in six different columns. With ne = 1
    // every value is 1.0.
    for (int r = 0; r < 3 * nr; ++r)
        for (int e = 0; e < ne; ++e) v.push_back(r % ne == e ? 1.0f : 0.1f * static_cast<float>((r + 2 * e) % 5));
    WriteFloatFile(file, v);
}

// Returns the indices of the checked items in ascending order, or an empty vector when none is
// checked.
std::vector<int> CheckedItems(const TCheckListBox* list) {
    std::vector<int> items;
    for (int k = 0; k < list->Count(); ++k)
        if (list->Checked(k)) items.push_back(k);
    return items;
}

// Collects the names of regular files directly inside folder. directory_iterator doesn't descend,
// and subfolders such as s01 are left out, so the expected sets list files only.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) names.insert(e.path().filename().string());
    return names;
}

// Gives each test page 15's frame in f and page 19's in f7. TCrsFr7* converts implicitly to
// TCrsFr3*, so one helper serves both pages.
struct ConnFixture : UtilsWindowFixture {
    TCrsFr3* f = nullptr;
    TCrsFr7* f7 = nullptr;
    void SetUp() override {
        // The base SetUp builds the window w first; only after that do the two frame pointers
        // exist.
        UtilsWindowFixture::SetUp();
        f = w->CrsFr31;
        f7 = w->CrsFr71;
    }
    // Types the electrode count, time frame count and sampling rate as text, the way a user would.
    // Nothing is validated until ReadSettings runs.
    void Settings(TCrsFr3* frame, const char* ne, const char* nt, const char* rate) {
        frame->NEtxt4->NumEdit->setText(ne);
        frame->NTFsTxt->NumEdit->setText(nt);
        frame->SampRateTxt->NumEdit->setText(rate);
    }
    // Clearing the messages first makes LastMessage reflect this call alone. The EXPECT ties a
    // true result to an empty message list, so a check that passes and still shows a message fails
    // here. On success the tests compare the return value with "".
    std::string Check(TCrsFr3* frame, TConnJob& job) {
        ui.messages.clear();
        const bool ok = frame->ReadSettings(job);
        EXPECT_EQ(ok, ui.messages.empty());
        return ui.LastMessage();
    }
};
}  // namespace

// ---------------------------------------------------------------- output list and preferences

TEST_F(ConnFixture, TheWindowLeavesOnlyActivityAndDependenceItemsToTheUser) {
    // Pages 15 and 19 must offer the same list. Each assertion runs once per frame.
    for (TCrsFr3* frame : {f, static_cast<TCrsFr3*>(f7)}) {
        // ASSERT rather than EXPECT, so item(14) and the loop never index past a shorter list.
        ASSERT_EQ(frame->ConnLst->Count(), 20);
        EXPECT_EQ(frame->ConnLst->item(14)->text(), "Total linear dependence");
        EXPECT_FALSE(frame->EEGout->isEnabled());
        // Only items 0, 1 and 14 to 19 are enabled, which is 8 of the 20. Items 2 to 13 stay
        // disabled.
        for (int k = 0; k < 20; ++k) EXPECT_EQ(frame->ConnLst->ItemEnabled(k), k < 2 || k > 13) << k;
        // Pages 15 and 19 use Greek band labels. Page 5's frame, checked below, shows the same
        // button with Latin letters.
        EXPECT_EQ(frame->ClassicalB1->text().toStdString(), "\u03b4,\u03b8,\u03b11,\u03b12,\u03b21,\u03b22,\u03b23,\u03a9");
        // The user band file and discrete frequency boxes stay hidden until their radio button is
        // picked.
        EXPECT_FALSE(frame->UserDefBands->isVisibleTo(frame));
        EXPECT_FALSE(frame->DiscrtFreqBox->isVisibleTo(frame));
    }
    EXPECT_EQ(w->CrsFr11->ClassicalB1->text(), "d,q,a1,a2,b1,b2,b3,W");
}

TEST_F(ConnFixture, SelectAllSaveAndLoadPreferences) {
    f->SelAllButt->click();  // through the window's forwarder
    // Select all checks only the eight enabled items, never the disabled 2 to 13.
    EXPECT_EQ(CheckedItems(f->ConnLst), (std::vector<int>{0, 1, 14, 15, 16, 17, 18, 19}));

    // Saving asks first; No keeps the file as it was.
    f->SavePreflButt->click();
    // ui.answers is empty here, so the question gets no Yes and the file is not created.
    EXPECT_EQ(ui.questions.back(), "This will overwrite previous preferences. Continue?");
    EXPECT_FALSE(FileExists(ExeDir + "ConnPrefs1.txt"));
    ui.answers = {true};
    f->SavePreflButt->click();
    EXPECT_EQ(ui.LastMessage(), "Preferences saved.");
    // One line per item, in item order, with "1" for checked and "0" for unchecked, each ended by
    // CRLF.
    EXPECT_EQ(ReadWholeFile(ExeDir + "ConnPrefs1.txt"),
              "1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n");

    // Twenty "1" check the disabled items too; page 19 keeps its own file.
    std::string ones;
    // Text after the integer on a line is ignored: the load at 126 still checks all 20 items.
    for (int k = 0; k < 20; ++k) ones += "1 extra\n";
    WriteTextFile(ExeDir + "ConnPrefs1.txt", ones);
    f->RemAllButt->click();
    EXPECT_TRUE(CheckedItems(f->ConnLst).empty());
    // Two Yes answers are queued: one for page 15's load and one for page 19's load at 131.
    ui.answers = {true, true};
    f->LoadPreflButt->click();
    EXPECT_EQ(ui.questions.back(), "This will load previously saved preferences. Continue?");
    EXPECT_EQ(ui.LastMessage(), "Preferences loaded.");
    // All 20 items are checked, the disabled ones included.
    EXPECT_EQ(CheckedItems(f->ConnLst).size(), 20u);
    f7->SelAllButt->click();
    // Page 19 reads its own ConnPrefs3.txt, which doesn't exist. The load fails and leaves no item
    // checked, even the eight just selected.
    f7->LoadPreflButt->click();
    EXPECT_EQ(ui.LastMessage(), "Problem encountered. Preferences not loaded.");
    EXPECT_TRUE(CheckedItems(f7->ConnLst).empty());
    EXPECT_FALSE(FileExists(ExeDir + "ConnPrefs3.txt"));

    // A short file, or a line without an integer, loads nothing.
    for (const std::string& bad : {std::string("1\n1\n"), std::string(ones).replace(0, 1, "x")}) {
        WriteTextFile(ExeDir + "ConnPrefs1.txt", bad);
        // Answers are consumed by each question, so every load needs its own Yes.
        ui.answers = {true};
        f->LoadPreflButt->click();
        EXPECT_EQ(ui.LastMessage(), "Problem encountered. Preferences not loaded.");
        // The list held 20 checks from the load at 126; each failed load clears them all.
        EXPECT_TRUE(CheckedItems(f->ConnLst).empty());
    }
}

// ---------------------------------------------------------------- checks

TEST_F(ConnFixture, Page15ChecksInItsOrder) {
    TConnJob job;
    // A resolution of 256 / 512 = 0.5 Hz passes the classical-band checks below.
    Settings(f, "7", "512", "256");  // resolution 0.5 Hz
    // The ROI matrix is checked first. An empty name gives "no file named" instead of an OS error.
    EXPECT_EQ(Check(f, job), "Can't read file for sTOMIRA ROIs transformation matrix (-ROIs.ROIspinv): no file named");
    f->RoiTmFn1->setText(QString::fromStdString(Data("gone.ROIspinv")));
    // For a missing file, the message carries the path and the system's error text.
    EXPECT_EQ(Check(f, job), "Can't read file for sTOMIRA ROIs transformation matrix (-ROIs.ROIspinv) " +
                                 Data("gone.ROIspinv") + ": No such file or directory");
    // The matrix has 2 ROIs by 7 electrodes, matching the "7" typed at 150.
    WriteRoiMatrix(Data("r.ROIspinv"), 2, 7);
    f->RoiTmFn1->setText(QString::fromStdString(Data("r.ROIspinv")));
    EXPECT_EQ(Check(f, job), "Define output filename (cross-spectrum)");
    f->SaveF4->SetSaveFileName(QString::fromStdString(Data("study")));
    // The bands are checked before the list.
    Settings(f, "7", "512", "50");
    // A rate of 50 Hz gives a maximum of 25 Hz, below the 30 Hz these bands need. This message
    // comes before the empty list is reported.
    EXPECT_EQ(Check(f, job), "Max frequency >= 30Hz needed for these bands.");
    Settings(f, "7", "512", "256");
    EXPECT_EQ(Check(f, job), "Select files/folders");
    EXPECT_EQ(f->SaveF4->SaveFileName.toStdString(), Data("study.crss"));

    // a.txt is never written: page 15's checks pass at 174 without opening it.
    SetList(f->EEGlst4Box->Memo, {Data("a.txt")});
    f->SmoothDiscrFreq->click();
    EXPECT_TRUE(f->DiscrtFreqBox->isVisibleTo(f));
    f->F1x->NumEdit->setText("8");
    f->F2x->NumEdit->setText("10");
    // At 0.5 Hz resolution, 8 to 10 Hz is refused and 8 to 11 Hz at 174 passes.
    EXPECT_EQ(Check(f, job), "Frequency range is too narrow, or resolution is too low, or both");
    f->F2x->NumEdit->setText("11");
    TConnJob smooth;
    EXPECT_EQ(Check(f, smooth), "");
    EXPECT_EQ(smooth.Bands.BandType(), 0);
    EXPECT_EQ(smooth.Bands.Bands.NumBands, 7);
    // 512 is already a power of two, so NTF2 keeps it.
    EXPECT_EQ(smooth.Rec.NTF2, 512);

    // 300 frames are padded to NTF2 512, the next power of two at or above 300.
    Settings(f, "7", "300", "256");
    f->ClassicalB1->click();
    TConnJob padded;
    EXPECT_EQ(Check(f, padded), "");
    EXPECT_EQ(padded.Rec.NTF2, 512);
    EXPECT_EQ(padded.Bands.BandType(), 1);
    // Page 15 builds no analysis window; page 19 does, below.
    EXPECT_EQ(padded.ConnWindow, nullptr);
}

TEST_F(ConnFixture, Page19ReadsItsTimeFrameAndWindowAfterTheOthers) {
    WriteRoiMatrix(Data("r.ROIspinv"), 2, 7);
    f7->RoiTmFn1->setText(QString::fromStdString(Data("r.ROIspinv")));
    f7->SaveF4->SetSaveFileName(QString::fromStdString(Data("study.crss")));
    Settings(f7, "7", "300", "256");
    TConnJob job;
    // The list is checked before page 19's own fields, so their bad initial values aren't reported
    // yet.
    EXPECT_EQ(Check(f7, job), "Select files/folders");
    SetList(f7->EEGlst4Box->Memo, {Data("a.txt")});
    // The field starts as "?", which is not a frame number.
    EXPECT_EQ(f7->TAnal->text(), "?");
    EXPECT_EQ(Check(f7, job), "Incorrect \"time frame number for analysis\"");
    // 301 is past the 300 frames typed, while 300 itself is accepted at 208.
    f7->TAnal->setText("301");
    EXPECT_EQ(Check(f7, job), "Incorrect \"time frame number for analysis\"");
    f7->TAnal->setText("300");
    // An empty width, a zero width and a fractional width are all refused.
    for (const char* width : {"", "0", "2.5"}) {
        f7->TWidth->setText(width);
        EXPECT_EQ(Check(f7, job), "Incorrect window width") << width;
    }
    f7->TWidth->setText("64");
    // The window type comes from the combo text: "02-Hann" gives WindowType 2 at 210.
    f7->ComboBox1->setCurrentText("02-Hann");
    TConnJob ok;
    EXPECT_EQ(Check(f7, ok), "");
    EXPECT_EQ(ok.AnalysisFrame, 300);
    EXPECT_EQ(ok.WindowType, 2);
    ASSERT_NE(ok.ConnWindow, nullptr);
    // The window spans NTF2 = 512 frames, padded from the 300 typed.
    ASSERT_EQ(ok.ConnWindow->Count, 512);
    // A Hann window of 64 frames centred at frame 300.
    EXPECT_NEAR((*ok.ConnWindow)[300], 1.0, 1e-6);
    // Frame 200 is 100 frames from the centre, beyond the 32 on either side of a 64-wide window,
    // so its weight is 0.
    EXPECT_NEAR((*ok.ConnWindow)[200], 0.0, 1e-6);

    // "Each file to 1 CRS" warns word for word.
    ui.messages.clear();
    // Choosing the mode shows the warning at once. It also hides the output name, since outputs
    // are named per file, and empties the list.
    f7->EachFileTo1Crs->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "Connectivities for single EEG/ERP files can only be computed for broad frequency "
                               "bands. Otherwise, it's like fitting a straight line to 1 point. In such a case, the "
                               "program will abort."});
    EXPECT_FALSE(f7->SaveF4->isVisibleTo(f7));
    EXPECT_EQ(f7->EEGlst4Box->Counter->text(), "0");
}

// ---------------------------------------------------------------- runs

struct ConnRunFixture : ConnFixture {
    // Every run test starts from a valid 2 ROI by 7 electrode setup on both pages, with only item
    // 14 checked.
    void SetUp() override {
        ConnFixture::SetUp();
        WriteRoiMatrix(Data("r.ROIspinv"), 2, 7);
        // The bands file holds a band count followed by one line per band in Hz.
        WriteTextFile(Data("bands.txt"), "2\r\n2 10\r\n11 20\r\n");
        for (TCrsFr3* frame : {f, static_cast<TCrsFr3*>(f7)}) {
            frame->RoiTmFn1->setText(QString::fromStdString(Data("r.ROIspinv")));
            // With 64 frames at 64 Hz, the maximum is 32 Hz, which covers both bands up to 20 Hz.
            Settings(frame, "7", "64", "64");  // resolution 1 Hz
            frame->ForceAveRef->setChecked(false);
            frame->HomeMadeBands->click();
            frame->UserDefBands->setText(QString::fromStdString(Data("bands.txt")));
            // Item 14 alone means a run writes only the linear dependence text unless a test
            // checks more.
            frame->ConnLst->SetChecked(14, true);
        }
    }
};

TEST_F(ConnRunFixture, AllFilesWithOnlyTheLinearDependenceLeaveOneTextOfThirteenHeaderLines) {
    std::vector<std::string> files;
    for (int i = 1; i <= 3; ++i) {
        files.push_back(Data("e" + std::to_string(i) + ".txt"));
        // Seeds 1 to 3 give three different 64 by 7 recordings.
        WriteEeg(files.back(), 64, 7, i);
    }
    SetList(f->EEGlst4Box->Memo, files);
    f->SaveF4->SetSaveFileName(QString::fromStdString(Data("study.crss")));
    f->GoButt4->click();
    // ASSERT stops the file checks after a failed job.
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    // The .crss name only supplies the base "study"; no .crss file is written.
    EXPECT_EQ(FilesIn(install->Data()), (std::set<std::string>{"e1.txt", "e2.txt", "e3.txt", "r.ROIspinv",
                                                               "bands.txt", "study-ROIlinDep.txt"}));
    std::vector<std::string> lines = ReadTextLines(Data("study-ROIlinDep.txt"));
    // There are 13 header lines, then for each of the 2 bands a blank line and one row per ROI: 13
    // + 2*3 = 19.
    ASSERT_EQ(lines.size(), 13u + 2 * 3);
    const std::vector<std::string> header = {
        "6661999 = Ignore first line (new format code)",
        "File name: " + Data("study-ROIlinDep.txt"),
        "1 = Number of time frames in Time X Frequency decomposition",
        "3 = Number of EEG files",
        "2 = Number Electrodes",
        "64 = Number of time frames in EEG files",
        "64 = Number of time frames in EEG files power of 2",
        "2 = Number of matrices",
        "5 = Band type (1=Classical1; 2=Classical2; 3=DiscreteFreqs; 4=AllDiscreteFreqs; 5=UserDefinedBands)",
        " 6.400000E+0001 = Sampling rate Hz",
        "-1.000000E+0002 = Freq1 Hz",
        "-1.000000E+0002 = Freq2 Hz",
        " 1.000000E+0000 = Frequency resolution Hz",
    };
    // "Number Electrodes" is 2 here, the ROI count, not the 7 EEG electrodes. There is one matrix
    // per band.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 13), header);
    // Each band's 2 by 2 matrix has a zero diagonal and equal, positive off-diagonal values.
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(lines[13 + 3 * b], "");
        std::vector<std::string_view> r1 = SplitBlanks(lines[14 + 3 * b]), r2 = SplitBlanks(lines[15 + 3 * b]);
        ASSERT_EQ(r1.size(), 2u);
        EXPECT_EQ(r1[0], "0.000000E+0000");
        EXPECT_EQ(r1[1], r2[0]);  // symmetric
        EXPECT_GT(std::stod(std::string(r1[1])), 0);
    }
    // The window is enabled again once the job ends.
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ConnRunFixture, EveryPreferenceLoadedGivesAllEighteenRoiResultsAndTheActivityTexts) {
    std::filesystem::create_directories(Data("s01"));
    // Seeds 11 to 13 make the folder's recordings differ from the other tests' files.
    for (int i = 1; i <= 3; ++i) WriteEeg(Data("s01/e" + std::to_string(i) + ".txt"), 64, 7, 10 + i);
    std::string ones;
    // Twenty "1" lines check every item, the disabled ones included, as at 129.
    for (int k = 0; k < 20; ++k) ones += "1\r\n";
    WriteTextFile(ExeDir + "ConnPrefs1.txt", ones);
    ui.answers = {true};
    f->LoadPreflButt->click();
    // "Each folder" names the outputs after the folder, hence the s01- prefix.
    f->EachFolderTo1Crs->click();
    SetList(f->EEGlst4Box->Memo, {Data("s01/")});
    ui.messages.clear();
    f->GoButt4->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    int results = 0;
    // rfind at position 0 is a prefix test that counts names starting with s01-ROI.
    for (const auto& name : FilesIn(install->Data())) results += name.rfind("s01-ROI", 0) == 0;
    EXPECT_EQ(results, 18);
    EXPECT_TRUE(FileExists(Data("s01-ROIlaggedPhaseProb.txt")));
    EXPECT_FALSE(FileExists(Data("s01-EEGlinDep.txt")));  // "Include EEG" is off
    // The activity texts lie beside each EEG file: one line of two ROIs per frame.
    std::vector<std::string> sqr = ReadTextLines(Data("s01/e2-SqrAct@Rois.txt"));
    ASSERT_EQ(sqr.size(), 64u);
    EXPECT_EQ(SplitBlanks(sqr[0]).size(), 2u);
    // The XYZ text has 3 lines per frame: 3 * 64 = 192.
    EXPECT_EQ(ReadTextLines(Data("s01/e2-XyzAct@Rois.txt")).size(), 3u * 64);
}

TEST_F(ConnRunFixture, Page19EachFileSkipsAMissingLine) {
    WriteEeg(Data("a.txt"), 64, 7, 1);
    WriteEeg(Data("b.txt"), 64, 7, 2);
    // A 30 Hz upper edge stays within the 32 Hz maximum.
    WriteTextFile(Data("bands.txt"), "1\r\n2 30\r\n");  // one broad band: one epoch suffices
    f7->EachFileTo1Crs->click();
    SetList(f7->EEGlst4Box->Memo, {Data("a.txt"), Data("missing.txt"), Data("b.txt")});
    // Frame 32 with a width of 32 lies inside the 64 frames.
    f7->TAnal->setText("32");
    f7->TWidth->setText("32");
    ui.messages.clear();
    f7->GoButt4->click();
    // The missing file is named in the single closing message. The files on either side of it are
    // still processed.
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + Data("missing.txt") + ": not found, skipped"});
    for (const char* name : {"a-ROIlinDep.txt", "b-ROIlinDep.txt"}) {
        std::vector<std::string> lines = ReadTextLines(Data(name));
        ASSERT_GE(lines.size(), 4u) << name;
        // Each per-file output counts a single EEG file.
        EXPECT_EQ(lines[3], "1 = Number of EEG files");
    }
    EXPECT_FALSE(FileExists(Data("missing-ROIlinDep.txt")));
}

TEST_F(ConnRunFixture, AnRoiMatrixOfOtherElectrodesIsRefusedBeforeAnyFileIsRead) {
    // A 5-electrode matrix against the 7 electrodes typed in the setup.
    WriteRoiMatrix(Data("r5.ROIspinv"), 2, 5);
    WriteEeg(Data("a.txt"), 64, 7, 1);
    f->RoiTmFn1->setText(QString::fromStdString(Data("r5.ROIspinv")));
    // With item 0 checked, an activity text would appear at 342 if any recording had been read.
    f->ConnLst->SetChecked(0, true);
    f->SaveF4->SetSaveFileName(QString::fromStdString(Data("study.crss")));
    SetList(f->EEGlst4Box->Memo, {Data("a.txt")});
    f->GoButt4->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    // Only the matrix path is required in the message, not its exact wording.
    EXPECT_NE(ui.LastMessage().find(Data("r5.ROIspinv")), std::string::npos) << ui.LastMessage();
    EXPECT_NE(ui.LastMessage(), "Finished");
    EXPECT_FALSE(FileExists(Data("a-SqrAct@Rois.txt")));
    EXPECT_FALSE(FileExists(Data("study-ROIlinDep.txt")));
    EXPECT_TRUE(w->isEnabled());
    // The progress window is never shown, so the refusal comes before the run starts.
    EXPECT_FALSE(progress.Shown);
}

TEST_F(ConnRunFixture, OneElectrodeEndsTheJobWithAMessageNamingTheRoiMatrix) {
    // With one electrode every matrix value is 1.0, so the file itself is readable; the refusal
    // comes from the electrode count.
    WriteRoiMatrix(Data("r1.ROIspinv"), 2, 1);
    WriteEeg(Data("a.txt"), 64, 1, 1);
    Settings(f, "1", "64", "64");
    f->RoiTmFn1->setText(QString::fromStdString(Data("r1.ROIspinv")));
    f->SaveF4->SetSaveFileName(QString::fromStdString(Data("study.crss")));
    SetList(f->EEGlst4Box->Memo, {Data("a.txt")});
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Connectivity needs at least 2 electrodes; the ROI transformation "
                                                    "matrix " + Data("r1.ROIspinv") + " has 1"});
    EXPECT_FALSE(FileExists(Data("study-ROIlinDep.txt")));
    EXPECT_TRUE(w->isEnabled());
}

// One long recording, "Each BIG file", its activity texts and the six
// measures: a Stop inside the recording ends it there (it is not read on),
// the output in work is not written and the job says so. Activity texts
// complete before the Stop stay.
TEST_F(ConnRunFixture, AStopInsideTheOnlyLongRecordingEndsItThere) {
    // 200 epochs of 64 frames, which is 12800 frames in one recording.
    constexpr int frames = 64 * 200;
    WriteEeg(Data("long.txt"), frames, 7, 5);
    f->EachBigFileTo1Crs->click();
    f->ConnLst->SetChecked(0, true);  // current density power time series
    f->ConnLst->SetChecked(1, true);  // current density XYZ time series
    // Items 14 to 19 are the six measures.
    for (int k = 14; k <= 19; ++k) f->ConnLst->SetChecked(k, true);
    SetList(f->EEGlst4Box->Memo, {Data("long.txt")});
    // These are the files expected when a Stop leaves nothing behind.
    const std::set<std::string> inputs = {"long.txt", "r.ROIspinv", "bands.txt"};
    // Both activity text names are derived the way the job derives them. textNames[0] and [1] are
    // used below.
    const std::vector<std::string> textNames = RoiActivityTextNames(Data("long.txt"), true, true);
    std::set<std::string> texts = inputs;
    for (const std::string& t : textNames) texts.insert(ExtractFileName(t));
    // pressNow picks the moment of the Stop press. left is the folder's expected contents
    // afterwards, and message is the only message shown.
    struct Case {
        const char* name;
        std::function<bool()> pressNow;
        std::set<std::string> left;
        std::string message;
    } cases[] = {
        {"while the activity texts are written", [&] { return progress.EventRuns == 100; }, inputs,
         "You forced a Stop!\r\nNothing was written."},
        {"once the activity texts are complete",
         [&] { return FileExists(textNames[0]) && FileExists(textNames[1]); }, texts, "You forced a Stop!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the activity texts from the previous case, so each case starts with the inputs
        // alone.
        for (const std::string& t : texts)
            if (!inputs.count(t)) std::filesystem::remove(Data(t));
        ui.messages.clear();
        // Zero means not yet pressed: only the first event run whose predicate holds presses Stop.
        int runsAtPress = 0;
        progress.OnEventsRun = [&] {
            if (runsAtPress == 0 && c.pressNow()) {
                runsAtPress = progress.EventRuns;
                // The Stop takes effect at the next event run, as a press is seen by the next pass
                // through the event loop.
                progress.StopAtEventRun(progress.EventRuns + 1);
            }
        };
        f->GoButt4->click();
        // The hook and the scheduled Stop are cleared right after the run, before any expectation
        // can fail, so the next case starts clean.
        progress.OnEventsRun = nullptr;
        progress.StopAtEventRun(0);
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(FilesIn(install->Data()), c.left) << "no measure, no partial file";
        // The predicate must have fired, or the case proved nothing.
        EXPECT_GT(runsAtPress, 0);
        // The recording (a run per frame, 12800 frames) is not read on.
        EXPECT_LT(progress.EventRuns - runsAtPress, 64);
    }
}

TEST_F(ConnRunFixture, StopKeepsTheResultsOfTheFilesFinishedBefore) {
    // Each file has 3 epochs of 64 frames and is seeded with its first letter's character code.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteEeg(Data(name), 64 * 3, 7, name[0]);
    f->EachBigFileTo1Crs->click();
    SetList(f->EEGlst4Box->Memo, {Data("a.txt"), Data("b.txt"), Data("c.txt")});
    progress.StopAtStep(2);  // pressed during the second file: its group is left open
    f->GoButt4->click();
    // Only a's output is listed as written.
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {Data("a-ROIlinDep.txt")})});
    EXPECT_TRUE(FileExists(Data("a-ROIlinDep.txt")));
    EXPECT_FALSE(FileExists(Data("b-ROIlinDep.txt")));
    EXPECT_FALSE(FileExists(Data("c-ROIlinDep.txt")));
    // 192 frames / 64 = 3 epochs, counted as 3 EEG files.
    EXPECT_EQ(ReadTextLines(Data("a-ROIlinDep.txt"))[3], "3 = Number of EEG files");  // its epochs
    // Clears the scheduled Stop so later tests run to the end.
    progress.StopAtStep(0);
}
