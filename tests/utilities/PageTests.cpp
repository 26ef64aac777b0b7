// Pages "EEG/ERPs to sTOMIRA" and "Electrode coordinates to transformation
// matrix" with stand-in engines: entries, checks, batch, derived names.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "JobNotices.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "StmxErrors.h"
#include "SafeOutput.h"
#include "eTmxFrame037.h"
#include "eTmxFrame037Engine.h"
#include "fReadNum.h"
#include "uPageControl.h"
#include <QTableView>
#include <QToolButton>
#include "uEegToStmxPage.h"
#include "uTmxPage.h"
#include "LayoutCheck.h"
#include "UtilsFixture.h"

namespace {
// Stand-ins for the EEG engines: they record their calls, write a small
// output and honour a Stop the way the per-frame engines do.
struct TEegCalls {
    // Matrix path the page passed to Load. It stays empty whenever a check refuses the job before
    // loading.
    std::string loaded;
    int frees = 0;
    std::vector<std::string> converted;
    // First and last frame passed with each file. The all-frames mode is expected to pass (0, 0).
    std::vector<std::pair<int, int>> frames;
    // Only the conversion of this input has a stop armed; every other input runs through.
    std::string stopIn;
    THeadlessProgress* job = nullptr;  // the job's progress, stopped inside stopIn
    // Starts true and is ANDed with the window's enabled state on each conversion, so it ends
    // false if the window was disabled during any of them.
    bool windowEnabledDuringJob = true;
};

// The lambdas capture calls by reference; the fixture holds it as a member for the whole test.
TEegEngines FakeEegEngines(TEegCalls& calls, QWidget* window) {
    TEegEngines e;
    e.Load = [&calls](const std::string& m) { calls.loaded = m; };
    e.Free = [&calls] { ++calls.frees; };
    // Writes three floats to out, one per progress step, and commits only after all three are
    // written.
    e.ToStmx = [&calls, window](TProgress& p, const std::string& in, const std::string& out, int first, int last,
                               bool& stopped) -> TLineResult {
        calls.converted.push_back(in);
        calls.frames.push_back({first, last});
        calls.windowEnabledDuringJob = calls.windowEnabledDuringJob && window->isEnabled();
        TBinaryWriter w(out);
        p.StartProgress(1, 3, true, true, true);
        // Arms the headless progress to report Stopped at step 2 for the chosen input and passes 0
        // for every other input. This needs the fixture's progress, set in SetUp.
        if (calls.job) calls.job->StopAtStep(in == calls.stopIn ? 2 : 0);
        for (int f = 0; f < 3; ++f) {
            p.StepProgress();
            // On a stop the partial output is discarded rather than committed, so a stopped file
            // leaves no output; the stop test checks this for b.stmx.
            if (p.Stopped()) {
                w.Discard();
                calls.frees++;
                p.EndProgress();
                stopped = true;
                return {};
            }
            w.WriteFloat(static_cast<float>(f));
        }
        w.Commit();
        return {};
    };
    // The XYZ path shares the same recorder, so calls made for .stmx3 outputs land in the same
    // lists.
    e.ToStmx3 = e.ToStmx;
    return e;
}
}  // namespace

struct EegPageFixture : UtilsWindowFixture {
    TEegCalls calls;
    TEegToStmxPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->EegPage;
        page->Engines = FakeEegEngines(calls, w);
        calls.job = &progress;
        WriteTextFile(Data("m.spinv"), "matrix");
        page->FNtm3->setText(QString::fromStdString(Data("m.spinv")));
        // Frames 1 to 3 form a valid range, so each test starts from entries that pass the checks.
        // ThreeFilesWithTheMiddleOneMissing expects exactly (1, 3) at the engine.
        page->TF1stuff->NumEdit->setText("1");
        page->TF2stuff->NumEdit->setText("3");
    }
    // Writes one data path per line into the list box's memo; the counter is expected to follow
    // the line count.
    void List(const std::vector<std::string>& names) {
        std::string text;
        for (const auto& n : names) text += Data(n) + "\n";
        page->EEGlstBox->Memo->setPlainText(QString::fromStdString(text));
    }
};

TEST_F(EegPageFixture, ThreeFilesWithTheMiddleOneMissing) {
    WriteTextFile(Data("a.txt"), "1 2\n");
    WriteTextFile(Data("c.txt"), "1 2\n");
    List({"a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(page->EEGlstBox->Counter->text(), "3");
    page->GoButt3->click();
    // A missing file does not end the batch. It is skipped, the others are converted, and the
    // single message is Finished followed by one line per skipped file.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + Data("b.txt") + ": not found, skipped"});
    EXPECT_EQ(calls.loaded, Data("m.spinv"));
    EXPECT_EQ(calls.converted, (std::vector<std::string>{Data("a.txt"), Data("c.txt")}));
    EXPECT_EQ(calls.frames.front(), std::make_pair(1, 3));
    EXPECT_TRUE(FileExists(Data("a.stmx")));
    EXPECT_FALSE(FileExists(Data("b.stmx")));
    EXPECT_TRUE(FileExists(Data("c.stmx")));
    EXPECT_EQ(calls.frees, 1);
    EXPECT_FALSE(calls.windowEnabledDuringJob);
    EXPECT_TRUE(w->isEnabled());
    // Exactly one refresh after the whole batch, not one per file.
    EXPECT_EQ(w->RefreshCount(), 1);
    // The last line is highlighted at the end.
    EXPECT_EQ(page->EEGlstBox->Memo->textCursor().selectedText().toStdString(), Data("c.txt"));
}

TEST_F(EegPageFixture, StopInTheSecondFile) {
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) WriteTextFile(Data(f), "1 2\n");
    List({"a.txt", "b.txt", "c.txt"});
    // The stop armed for b.txt ends the whole batch. a.stmx stays and is named in the stop
    // message, b.stmx is discarded, and c.txt is never converted, so two conversions are recorded.
    calls.stopIn = Data("b.txt");
    page->GoButt3->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {Data("a.stmx")})});
    EXPECT_TRUE(FileExists(Data("a.stmx")));
    EXPECT_FALSE(FileExists(Data("b.stmx")));
    EXPECT_FALSE(FileExists(Data("c.stmx")));
    EXPECT_EQ(calls.converted.size(), 2u);
    EXPECT_TRUE(w->isEnabled());
}

// Every case first restores valid entries and a one-file list, then breaks a single entry, so each
// message belongs to that one fault.
TEST_F(EegPageFixture, EntryAndInputChecksStartNothing) {
    WriteTextFile(Data("a.txt"), "1 2\n");
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<std::string> messages;
    };
    std::vector<Case> cases = {
        {"last frame before the first",
         [&] {
             // With the first frame at 5, the last frame is read with 5 as its minimum, so 3 gives
             // Number less than 5.
             page->TF1stuff->NumEdit->setText("5");
             page->TF2stuff->NumEdit->setText("3");
         },
         {"Number less than 5"}},
        {"first frame not a number", [&] { page->TF1stuff->NumEdit->setText("x"); }, {"Invalid number"}},
        {"first frame 0", [&] { page->TF1stuff->NumEdit->setText("0"); }, {"Number less than 1"}},
        {"no matrix", [&] { page->FNtm3->setText(""); }, {"Can't read transformation matrix: no file named"}},
        {"matrix file missing", [&] { page->FNtm3->setText(QString::fromStdString(Data("none.spinv"))); },
         {"Can't read transformation matrix " + Data("none.spinv") + ": No such file or directory"}},
        {"a folder for the matrix", [&] { page->FNtm3->setText(QString::fromStdString(Data(""))); },
         {"Can't read transformation matrix " + Data("") + ": Is a directory"}},
        {"empty list", [&] { page->EEGlstBox->ClearClick(); }, {"Can't read EEG/ERP file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->TF1stuff->NumEdit->setText("1");
        page->TF2stuff->NumEdit->setText("3");
        page->FNtm3->setText(QString::fromStdString(Data("m.spinv")));
        List({"a.txt"});
        ui.messages.clear();
        c.set();
        // Calls the click handler directly. The expectations below require that no refused case
        // reaches Load or a conversion.
        page->GoButt3Click();
        EXPECT_EQ(ui.messages, c.messages);
        EXPECT_TRUE(calls.converted.empty());
        EXPECT_TRUE(calls.loaded.empty());
    }
}

// In all-frames mode the frame entries are hidden and may be empty, and the engine is expected to
// receive (0, 0). Choosing XYZ makes the output a .stmx3 file.
TEST_F(EegPageFixture, AllFramesIgnoresTheEntriesAndXyzWritesStmx3) {
    WriteTextFile(Data("a.txt"), "1 2\n");
    List({"a.txt"});
    page->ConvertAllTFs->click();
    EXPECT_FALSE(page->TF1stuff->isVisibleTo(page));
    page->TF1stuff->NumEdit->setText("");
    page->TF2stuff->NumEdit->setText("");
    page->CompStmxXYZ->click();
    page->GoButt3Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(calls.frames.front(), std::make_pair(0, 0));
    EXPECT_TRUE(FileExists(Data("a.stmx3")));
    // Switching back to specified frames shows the entries again.
    page->SpecifyTFs->click();
    EXPECT_TRUE(page->TF1stuff->isVisibleTo(page));
}

// a.txt and a.asc map to the same a.stmx, so the batch is expected to be refused before the matrix
// is loaded or anything is written.
TEST_F(EegPageFixture, CollidingOutputsAreRefused) {
    WriteTextFile(Data("a.txt"), "1 2\n");
    WriteTextFile(Data("a.asc"), "1 2\n");
    List({"a.txt", "a.asc"});
    page->GoButt3Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("would both be written to " + Data("a.stmx")), std::string::npos);
    EXPECT_TRUE(calls.loaded.empty());
    EXPECT_FALSE(FileExists(Data("a.stmx")));
}

// ---------------------------------------------------------------- page 3

namespace {
struct TTmxCalls {
    std::vector<std::string> standardized;  // "elec|out|rel|snr|flags"
    std::vector<TExactInputs> exact;
    // Whether the exact engine's frame sat in a panel visible within the page while the engine
    // ran.
    bool panelVisible = false;
};
}  // namespace

struct TmxPageFixture : UtilsWindowFixture {
    TTmxCalls calls;
    TTmxPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->TmxPage;
        // Records each call as elec|out|rel|snr followed by five 0/1 digits in the order none,
        // relative, toMean, snrMode, automatic. std::to_string gives 0 or 1 for a bool and six
        // decimals for a double.
        page->Engines.Standardized = [this](const std::string& e, const std::string& o, TProgress&, long double rel,
                                            long double snr, bool none, bool relative, bool toMean, bool snrMode,
                                            bool automatic) {
            calls.standardized.push_back(e + "|" + o + "|" + std::to_string(static_cast<double>(rel)) + "|" +
                                         std::to_string(static_cast<double>(snr)) + "|" + std::to_string(none) +
                                         std::to_string(relative) + std::to_string(toMean) +
                                         std::to_string(snrMode) + std::to_string(automatic));
            // In automatic mode only the automatic names are written, not o itself. The
            // standardized test expects four SNR names and no subj.spinv.
            std::vector<std::string> names = automatic ? AutomaticOutputNames(o) : std::vector<std::string>{o};
            for (const auto& n : names) WriteTextFile(n, "m");
        };
        page->Engines.Exact = [this](TeTmx037* frame, const TExactInputs& s, TProgress&) {
            calls.exact.push_back(s);
            calls.panelVisible = frame->parentWidget()->isVisibleTo(page);
            // Writes under the name derived from the output; for subj.spinv the tests expect
            // subj-eTOMIRA.spinv.
            WriteTextFile(ExactOutputName(s.OutputFileName), "m");
        };
        WriteTextFile(Data("subj.sxyz"), "19\n");
    }
    void DropElectrodes() {
        // Browse receives the number of entries now in the data folder before the electrode file
        // is selected and dropped.
        Browse(install->Data(), static_cast<int>(std::distance(std::filesystem::directory_iterator(install->Data()),
                                                               std::filesystem::directory_iterator())));
        Select({"subj.sxyz"});
        page->FNElctrdCoord2->DropFrom(w->ShellListView1);
    }
};

// subj.spinv and subj-1.spinv already exist, so the proposal skips both and lands on subj-2.spinv.
TEST_F(TmxPageFixture, DroppedElectrodesProposeTheFirstFreeMatrixName) {
    WriteTextFile(Data("subj.spinv"), "");
    WriteTextFile(Data("subj-1.spinv"), "");
    DropElectrodes();
    EXPECT_EQ(page->FNElctrdCoord2->text().toStdString(), Data("subj.sxyz"));
    EXPECT_EQ(page->FNtm2->text().toStdString(), Data("subj-2.spinv"));
    page->ClrNamesButt2->click();
    EXPECT_EQ(page->FNElctrdCoord2->text(), "");
    EXPECT_EQ(page->FNtm2->text(), "");
}

TEST_F(TmxPageFixture, OutputNameIsChosenInTheFirstSaveDialog) {
    DropElectrodes();
    // Only one dialog answer is queued, so the second click further down finds none.
    ui.saveFileAnswers.push_back({true, Data("other.txt")});
    page->ChngSaveButt2->click();
    // The chosen other.txt comes back with its extension replaced by spinv.
    EXPECT_EQ(page->FNtm2->text().toStdString(), Data("other.spinv"));
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    const TFileChoice& c = ui.fileChoices[0];
    EXPECT_EQ(c.Title, "Output file with transformation matrix");
    EXPECT_EQ(c.FilterIndex, 3);
    EXPECT_EQ(c.DefaultExt, "spinv");
    EXPECT_EQ(c.FileName, Data("subj.spinv"));
    EXPECT_TRUE(c.OverwritePrompt);
    page->ChngSaveButt2->click();  // cancelled: the name stays
    EXPECT_EQ(page->FNtm2->text().toStdString(), Data("other.spinv"));
}

// Relative shows only its panel, SNR only its entry, and automatic neither. Exact resets the
// choice to None and hides Automatic until standardized is chosen again.
TEST_F(TmxPageFixture, ChoicesShowTheirEntriesAndAutomaticIsForStandardizedOnly) {
    EXPECT_FALSE(page->RelRegPanel->isVisibleTo(page));
    EXPECT_FALSE(page->SNRtxt->isVisibleTo(page));
    page->RelRegChk->click();
    EXPECT_TRUE(page->RelRegPanel->isVisibleTo(page));
    page->SNRRegChk->click();
    EXPECT_FALSE(page->RelRegPanel->isVisibleTo(page));
    EXPECT_TRUE(page->SNRtxt->isVisibleTo(page));
    page->AutoRegChk->click();
    EXPECT_FALSE(page->SNRtxt->isVisibleTo(page));
    page->eTmxButt->click();
    EXPECT_TRUE(page->NoRegChk->isChecked());
    EXPECT_FALSE(page->AutoRegChk->isVisibleTo(page));
    page->sTmxButt->click();
    EXPECT_TRUE(page->AutoRegChk->isVisibleTo(page));
}

// A bad value gives the number reader's message, where there is one, followed by the page's own.
// The SNR must be positive even when None is chosen, and no case reaches the engine.
TEST_F(TmxPageFixture, EntryChecksComeFirst) {
    DropElectrodes();
    struct Case {
        const char* what;
        const char* rel;
        const char* snr;
        std::vector<std::string> messages;
    };
    std::vector<Case> cases = {
        {"negative relative value", "-1", "1.0e30",
         {"Number less than 0", "Invalid relative regularization (>=0)"}},
        {"SNR of zero, even with None chosen", "0", "0", {"Invalid SNR [(SignalVariance/NoiseVaraince)>0]"}},
        {"SNR not a number", "0", "abc", {"Invalid number", "Invalid SNR [(SignalVariance/NoiseVaraince)>0]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        page->RegTxt->NumEdit->setText(c.rel);
        page->SNRtxt->NumEdit->setText(c.snr);
        page->Button1Click();
        EXPECT_EQ(ui.messages, c.messages);
    }
    EXPECT_TRUE(calls.standardized.empty());
}

TEST_F(TmxPageFixture, NamesActuallyWrittenMustBeNew) {
    DropElectrodes();
    const std::string out = page->FNtm2->text().toStdString();
    struct Case {
        const char* what;
        QRadioButton* tomography;
        QRadioButton* regularisation;
        std::string existing;
    };
    std::vector<Case> cases = {
        {"standardized: the output name", page->sTmxButt, page->NoRegChk, out},
        {"exact: the -eTOMIRA name", page->eTmxButt, page->NoRegChk, Data("subj-eTOMIRA.spinv")},
        {"automatic: one of the four names", page->sTmxButt, page->AutoRegChk, Data("subj-SNR100.spinv")},
    };
    // Each case plants a file under a name its route would write and expects a refusal with the
    // old content untouched. It then removes the file so the next case starts clean.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        c.tomography->click();
        c.regularisation->click();
        WriteTextFile(c.existing, "old");
        page->Button1Click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Incorrect output filename or file exists: File exists"});
        EXPECT_EQ(ReadWholeFile(c.existing), "old");
        std::filesystem::remove(c.existing);
    }
    EXPECT_TRUE(calls.standardized.empty());
    EXPECT_TRUE(calls.exact.empty());

    // With every output name free again, a missing electrode file is what gets reported.
    page->FNElctrdCoord2->setText(QString::fromStdString(Data("none.sxyz")));
    page->Button1Click();
    EXPECT_EQ(ui.LastMessage(), "Can't read electrodes");
}

TEST_F(TmxPageFixture, StandardizedRoutesPassTheirChoicesAndNameTheFilesWritten) {
    DropElectrodes();
    page->AutoRegChk->click();
    page->Button1Click();
    ASSERT_EQ(calls.standardized.size(), 1u);
    // AutoRegChk gives the flags 00101: toMean and automatic are set, while none, relative and
    // snrMode are clear. rel is 0 and the SNR is 1e30.
    EXPECT_EQ(calls.standardized[0], Data("subj.sxyz") + "|" + Data("subj.spinv") + "|0.000000|" +
                                         std::to_string(1.0e30) + "|00101");
    std::string expected = "Finished";
    for (const char* s : {"1", "10", "100", "1000"}) expected += "\n" + Data(std::string("subj-SNR") + s + ".spinv");
    EXPECT_EQ(ui.LastMessage(), expected);
    EXPECT_FALSE(FileExists(Data("subj.spinv")));
    EXPECT_EQ(w->RefreshCount(), 1);

    page->RelRegChk->click();
    page->RegEig->click();
    page->RegTxt->NumEdit->setText("0.5");
    page->Button1Click();
    ASSERT_EQ(calls.standardized.size(), 2u);
    // Relative with RegEig gives 01000: only relative is set, and toMean is clear.
    EXPECT_EQ(calls.standardized[1].substr(calls.standardized[1].rfind('|') + 1), "01000");
    EXPECT_EQ(ui.LastMessage(), "Finished\n" + Data("subj.spinv"));
}

// Each case sets the multiplier before the choice and removes subj-eTOMIRA.spinv so the new-name
// check passes. RegValue is expected to be 0 for None, the RegTxt value for relative and the
// SNRtxt value for SNR, with toMean set only under RegTr.
TEST_F(TmxPageFixture, ExactFrameReceivesTheSettingsOfEachChoice) {
    DropElectrodes();
    page->eTmxButt->click();
    page->RegTxt->NumEdit->setText("0.05");
    page->SNRtxt->NumEdit->setText("10");
    struct Case {
        const char* what;
        QRadioButton* choice;
        QRadioButton* multiplier;
        bool none, toMean, snr;
        long double value;
    };
    std::vector<Case> cases = {
        {"None", page->NoRegChk, page->RegTr, true, false, false, 0},
        {"relative, Tr/Ne", page->RelRegChk, page->RegTr, false, true, false, 0.05L},
        {"relative, largest eigenvalue", page->RelRegChk, page->RegEig, false, false, false, 0.05L},
        {"SNR", page->SNRRegChk, page->RegTr, false, false, true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.multiplier->click();
        c.choice->click();
        std::filesystem::remove(Data("subj-eTOMIRA.spinv"));
        calls.panelVisible = false;
        page->Button1Click();
        ASSERT_FALSE(calls.exact.empty());
        const TExactInputs& s = calls.exact.back();
        EXPECT_EQ(s.NoRegularization, c.none);
        EXPECT_EQ(s.RelativeToMean, c.toMean);
        EXPECT_EQ(s.SnrMode, c.snr);
        EXPECT_EQ(s.RegValue, c.value);
        EXPECT_EQ(s.OutputFileName, Data("subj.spinv"));
        EXPECT_EQ(s.ElectrodeFileName, Data("subj.sxyz"));
        // The frame's panel was visible while the engine ran and is hidden again afterwards.
        EXPECT_TRUE(calls.panelVisible);
        EXPECT_FALSE(page->Panel8->isVisibleTo(page));
        EXPECT_EQ(ui.LastMessage(), "Finished\n" + Data("subj-eTOMIRA.spinv"));
    }
    EXPECT_FALSE(FileExists(Data("subj.spinv")));
}

TEST_F(TmxPageFixture, EngineFailureIsReportedWithoutFinished) {
    DropElectrodes();
    page->eTmxButt->click();
    page->Engines.Exact = [](TeTmx037*, const TExactInputs&, TProgress&) {
        throw StmxError("Can't invert LF*LF'. Aborting!");
    };
    page->Button1Click();
    // The engine's StmxError text is the only message, with no Finished, and the window is enabled
    // again after the failure.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't invert LF*LF'. Aborting!"});
    EXPECT_FALSE(page->Panel8->isVisibleTo(page));
    EXPECT_TRUE(w->isEnabled());
}

// ---------------------------------------------------------------- screenshots

TEST_F(UtilsWindowFixture, ScreenshotsOfTheTwoPages) {
    for (const char* f : {"subj.sxyz", "rest1.txt", "rest2.txt", "subj.spinv"}) WriteTextFile(Data(f), "1\n");
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 860);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Four files were written into the data folder just above, matching the count passed to
    // Browse.
    Browse(install->Data(), 4);
    w->EegPage->EEGlstBox->Memo->setPlainText(QString::fromStdString(Data("rest1.txt") + "\n" + Data("rest2.txt")));
    w->EegPage->FNtm3->setText(QString::fromStdString(Data("subj.spinv")));
    w->TmxPage->FNElctrdCoord2->setText(QString::fromStdString(Data("subj.sxyz")));
    w->TmxPage->FNtm2->setText(QString::fromStdString(Data("subj-1.spinv")));
    w->TmxPage->RelRegChk->click();
    for (int page : {3, 4}) {
        w->PageControl1->SetCurrentIndex(page);
        RunPostedEvents();
        QPixmap shot = w->grab();
        const std::string file = ScreenshotFolder() + "utilities-page" + std::to_string(page) + ".png";
        ASSERT_TRUE(shot.save(QString::fromStdString(file)));
        // The size check guards against saving an empty grab.
        EXPECT_GT(FileSizeOf(file), 1000);
        CheckPageLayout(page);
    }
    // Page 3 as it looks while an exact matrix is computed (its frame shown).
    w->PageControl1->SetCurrentIndex(3);
    w->TmxPage->eTmxButt->click();
    // No engine runs here, so the exact-matrix panel is shown by hand for the shot and hidden
    // again after its layout check.
    w->TmxPage->Panel8->show();
    RunPostedEvents();
    ASSERT_TRUE(w->grab().save(QString::fromStdString(ScreenshotFolder() + "utilities-page3-exact.png")));
    EXPECT_EQ(LayoutFaults(w->TmxPage->Panel8, "exact-matrix frame"), std::vector<std::string>());
    w->TmxPage->Panel8->hide();
    w->PageControl1->SetCurrentIndex(4);
    // The other looks of the page selector: flat buttons, then tabs in one row.
    w->ToolButton12->click();
    ASSERT_TRUE(w->grab().save(QString::fromStdString(ScreenshotFolder() + "utilities-flat.png")));
    w->ToolButton12->click();
    w->ToolButton6->click();
    ASSERT_TRUE(w->grab().save(QString::fromStdString(ScreenshotFolder() + "utilities-tabs-one-row.png")));
}
