// "Perform tests": the driver table, the check of the lists, the first number
// of a "Measures of dependence" file, and what a run leaves behind.
#include <QPushButton>
#include <QRadioButton>
#include <set>

#include "SnpmFixture.h"
#include "StmxErrors.h"
#include "JobGuard.h"
#include "uFDR01.h"
#include "uSnpmRun.h"

namespace {
using K = TWizardDataKind;
using D = TDesign;

// Each case gives a selection (data kind, design, log-ratio choice, connectivity flag) and what
// ChooseDriver must return: the driver name, or "" when there is none, and whether the choice is
// quiet. Only the two zero-mean Measures of dependence rows are quiet. Stmx3 Regression also has
// no driver but is not quiet, and its run says "Under construction".
TEST(DriverTable, EverySelectionFindsItsDriverOrNone) {
    struct Case {
        K kind;
        D design;
        // Only Stmx and Crss Paired1 change driver with this flag, to their LogRatio driver. For
        // Stmx Independent1, Crss Independent1 and ERP Paired1 it changes nothing.
        bool logRatio;
        // Used by Measures of dependence: true picks the Conn driver and false the TvCrss one, for
        // every design except ZeroMean.
        bool conn;
        const char* driver;  // "" for none
        // True only where the selection has no driver and the run must also give no message.
        bool quiet;
    };
    const Case cases[] = {
        {K::ERP, D::Paired1, false, false, "ErpPaired1Test", false},
        {K::ERP, D::Paired1, true, false, "ErpPaired1Test", false},
        {K::ERP, D::Independent1, false, false, "ErpIndependent1Test", false},
        {K::ERP, D::Paired2, false, false, "ErpPaired2Test", false},
        {K::ERP, D::Independent2, false, false, "ErpIndependent2Test", false},
        {K::ERP, D::ZeroMean, false, false, "ErpZeroMeanTest", false},
        {K::ERP, D::Regression, false, false, "ErpRegressionTest", false},
        {K::ERP, D::Regression2, false, false, "ErpRegression2Test", false},
        {K::Stmx3, D::Paired1, true, false, "Stmx3Paired1Test", false},
        {K::Stmx3, D::Independent1, false, false, "Stmx3Independent1Test", false},
        {K::Stmx3, D::Paired2, false, false, "Stmx3Paired2Test", false},
        {K::Stmx3, D::Independent2, false, false, "Stmx3Independent2Test", false},
        {K::Stmx3, D::ZeroMean, false, false, "Stmx3ZeroMeanTest", false},
        {K::Stmx3, D::Regression, false, false, "", false},
        {K::Stmx3, D::Regression2, false, false, "", false},
        {K::Stmx, D::Paired1, true, false, "StmxPaired1LogRatioTest", false},
        {K::Stmx, D::Paired1, false, false, "StmxPaired1Test", false},
        {K::Stmx, D::Independent1, true, false, "StmxIndependent1Test", false},
        {K::Stmx, D::Independent1, false, false, "StmxIndependent1Test", false},
        {K::Stmx, D::Paired2, false, false, "StmxPaired2Test", false},
        {K::Stmx, D::Independent2, false, false, "StmxIndependent2Test", false},
        {K::Stmx, D::Regression, false, false, "StmxRegressionTest", false},
        {K::Stmx, D::Regression2, false, false, "StmxRegression2Test", false},
        {K::Stmx, D::ZeroMean, false, false, "", false},
        {K::Crss, D::Paired1, true, false, "CrssPaired1LogRatioTest", false},
        {K::Crss, D::Paired1, false, false, "CrssPaired1Test", false},
        {K::Crss, D::Independent1, true, false, "CrssIndependent1Test", false},
        {K::Crss, D::Paired2, false, false, "CrssPaired2Test", false},
        {K::Crss, D::Independent2, false, false, "CrssIndependent2Test", false},
        {K::Crss, D::Regression, false, false, "CrssRegressionTest", false},
        {K::Crss, D::Regression2, false, false, "CrssRegression2Test", false},
        {K::Crss, D::ZeroMean, false, false, "", false},
        {K::MeasuresOfDependence, D::Paired1, false, true, "ConnPaired1Test", false},
        {K::MeasuresOfDependence, D::Independent1, false, true, "ConnIndependent1Test", false},
        {K::MeasuresOfDependence, D::Paired2, false, true, "ConnPaired2Test", false},
        {K::MeasuresOfDependence, D::Independent2, false, true, "ConnIndependent2Test", false},
        {K::MeasuresOfDependence, D::Regression, false, true, "ConnRegressionTest", false},
        {K::MeasuresOfDependence, D::Regression2, false, true, "ConnRegression2Test", false},
        {K::MeasuresOfDependence, D::Paired1, false, false, "TvCrssPaired1Test", false},
        {K::MeasuresOfDependence, D::Independent1, false, false, "TvCrssIndependent1Test", false},
        {K::MeasuresOfDependence, D::Paired2, false, false, "TvCrssPaired2Test", false},
        {K::MeasuresOfDependence, D::Independent2, false, false, "TvCrssIndependent2Test", false},
        {K::MeasuresOfDependence, D::Regression, false, false, "TvCrssRegressionTest", false},
        {K::MeasuresOfDependence, D::Regression2, false, false, "TvCrssRegression2Test", false},
        {K::MeasuresOfDependence, D::ZeroMean, false, true, "", true},
        {K::MeasuresOfDependence, D::ZeroMean, false, false, "", true},
        {K::None, D::Paired1, false, false, "", false},
        {K::ERP, D::None, false, false, "", false},
    };
    // Each case is checked on its own, with no form involved, so this test needs no window.
    for (const auto& c : cases) {
        // A driver name alone can't tell cases apart: "" occurs many times, and
        // StmxIndependent1Test occurs twice. So the kind and design are added as their integer
        // values.
        SCOPED_TRACE(std::string(c.driver) + " kind " + std::to_string(int(c.kind)) + " design " +
                     std::to_string(int(c.design)));
        TDriverChoice choice = ChooseDriver(c.kind, c.design, c.logRatio, c.conn);
        EXPECT_EQ(choice.Driver, c.driver);
        EXPECT_EQ(choice.Quiet, c.quiet);
    }
    // 38 named drivers, each once.
    const auto& names = DriverNames();
    // The table's distinct non-empty names add up to 38: ERP 7, Stmx3 5, Stmx 7, Crss 7, Conn 6,
    // TvCrss 6. The size of the set fails the test if any name is listed twice.
    EXPECT_EQ(names.size(), 38u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 38u);
}

// Each test starts with three existing .stmx files in good. Every driver faked through Fake is put
// back in TearDown.
struct RunFixture : SnpmWindowFixture {
    std::vector<std::string> good;
    // Pairs of driver name and the entry that SetDriverEntry returned for it, in the order the
    // fakes were made.
    std::vector<std::pair<std::string, TDriverEntry>> saved;

    void SetUp() override {
        SnpmWindowFixture::SetUp();
        good = MakeFiles({"s1.stmx", "s2.stmx", "s3.stmx"});
    }
    void TearDown() override {
        // Latest first, so that a driver faked twice gets its own entry back.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) SetDriverEntry(it->first, it->second);
        SnpmWindowFixture::TearDown();
    }
    // SetDriverEntry hands back the entry it replaces. Keeping it lets TearDown restore the table,
    // so a fake never carries into another test.
    void Fake(const std::string& name, TDriverEntry entry) { saved.emplace_back(name, SetDriverEntry(name, entry)); }
    // A set-up that has passed the wizard: the selection and the base.
    void Choose(QRadioButton* kind, QRadioButton* design, const std::string& base = "") {
        // Select is used for both radio buttons, so kind and design are set the way a user sets
        // them.
        TStmxSnpmForm::Select(kind);
        TStmxSnpmForm::Select(design);
        // An empty base falls back to Data("res"), the result base used by most tests below.
        w->SaveFN2->setText(QString::fromStdString(base.empty() ? Data("res") : base));
        // The regression page's base is always Data("reg"). Regression designs name their set-up
        // from it rather than from SaveFN2.
        w->SaveFN1->setText(QString::fromStdString(Data("reg")));
    }
};

// Lists are checked in the order A, B, A2, B2, and the first bad list stops the check with its one
// message. Each design checks only some lists. ZeroMean checks A alone. Regression checks A and B.
// Regression2 checks A, B and A2 but not B2. Paired1 ignores A2 and B2. Paired2 and Independent2
// check all four. An empty line counts as a bad file.
TEST_F(RunFixture, ListsAreCheckedInOrderWithTheirMessages) {
    const std::string missing = Data("missing.stmx");
    struct Case {
        const char* what;
        QRadioButton* design;
        std::vector<std::string> a, b, a2, b2;
        // Each failure expects exactly one message.
        std::string message;  // "" when the check passes
    };
    // Example: "independent contrasts check A2 before B2" makes both A2 and B2 bad, yet expects
    // only the List A2 message, because the check stops at A2.
    std::vector<Case> cases = {
        {"all good, paired", w->Paired1, good, good, {}, {}, ""},
        {"bad A first", w->Paired1, {good[0], missing}, {missing}, {}, {}, "Encountered bad file in List A"},
        {"an empty line is bad", w->Paired1, {good[0], "", good[1]}, good, {}, {}, "Encountered bad file in List A"},
        {"bad B", w->Independent1, good, {good[0], missing}, {}, {}, "Encountered bad file in List B"},
        {"zero mean ignores B", w->ZeroMean, good, {"junk", missing}, {"junk"}, {"junk"}, ""},
        {"regression checks B", w->Regression, good, {missing}, {}, {}, "Encountered bad file in List B"},
        {"Regression2 checks A2", w->Regression2, good, {good[0]}, {missing}, {}, "Encountered bad file in List A2"},
        {"Regression2 does not check B2", w->Regression2, good, {good[0]}, good, {missing}, ""},
        {"contrasts check B2", w->Paired2, good, good, good, {missing}, "Encountered bad file in List B2"},
        {"independent contrasts check A2 before B2", w->Independent2, good, good, {missing}, {missing},
         "Encountered bad file in List A2"},
        {"paired A=B ignores A2 and B2", w->Paired1, good, good, {missing}, {missing}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        TStmxSnpmForm::Select(c.design);
        SetLines(w->MemoA, c.a);
        SetLines(w->MemoB, c.b);
        SetLines(w->MemoA2, c.a2);
        SetLines(w->MemoB2, c.b2);
        // The return value and the messages must agree: true exactly when nothing was reported.
        EXPECT_EQ(CheckInputLists(*w), c.message.empty());
        EXPECT_EQ(ui.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    // An empty memo passes; a line is taken exactly as typed.
    SetLines(w->MemoA, {});
    // An empty memo has no file to fail, so it passes.
    EXPECT_TRUE(AllFilesExist(w->MemoA));
    // The trailing space is not trimmed, so the path with the space names no existing file.
    SetLines(w->MemoA, {good[0] + " "});
    EXPECT_FALSE(AllFilesExist(w->MemoA));
}

// Refusals of the run, from its button on the wizard's last page.
TEST_F(RunFixture, RefusalsAreShownOverTheEnabledWizard) {
    // The progress window is hidden before each message is shown; see enabledAtMessage below.
    w->SetJobProgress(nullptr);  // the program's progress window
    w->resize(1000, 700);
    // The window must be shown so that isVisible works and the click goes through Qt as a real
    // mouse click.
    w->show();
    ErpPairedSetUp(3);
    // On failure, the last message the wizard gave is printed.
    ASSERT_TRUE(ToLastPage()) << ui.LastMessage();
    // a and b are the valid lists of the ERP set-up. missing is a single file that does not exist.
    const std::vector<std::string> a = Lines(w->MemoA), b = Lines(w->MemoB), missing = {Data("missing.txt")};
    struct Case {
        QRadioButton *kind, *design;
        std::vector<std::string> a, b, a2, b2;
        std::string message;
    };
    // The last case has no driver (see the table above), so it passes the list checks and ends
    // with "Under construction".
    const Case cases[] = {
        {w->ERP, w->Paired1, missing, b, {}, {}, "Encountered bad file in List A"},
        {w->ERP, w->Paired1, a, missing, {}, {}, "Encountered bad file in List B"},
        {w->ERP, w->Paired2, a, b, missing, b, "Encountered bad file in List A2"},
        {w->ERP, w->Paired2, a, b, a, missing, "Encountered bad file in List B2"},
        {w->Stmx3, w->Regression, a, b, {}, {}, "Under construction"},
    };
    // Records one value per message: whether the window was enabled and the progress window hidden
    // at that moment.
    std::vector<bool> enabledAtMessage;
    ui.onMessage = [&](const std::string&) {
        enabledAtMessage.push_back(w->isEnabled() && !PrgForm()->isVisible());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TStmxSnpmForm::Select(c.kind);
        TStmxSnpmForm::Select(c.design);
        SetLines(w->MemoA, c.a);
        SetLines(w->MemoB, c.b);
        SetLines(w->MemoA2, c.a2);
        SetLines(w->MemoB2, c.b2);
        ui.messages.clear();
        enabledAtMessage.clear();
        // mouseClick needs a visible button; without this, a click on a hidden page could pass or
        // fail silently.
        ASSERT_TRUE(w->PerformTests1->isVisible());
        QTest::mouseClick(w->PerformTests1, Qt::LeftButton);
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        // Exactly one message, shown while the wizard was enabled and no progress window covered
        // it.
        EXPECT_EQ(enabledAtMessage, std::vector<bool>{true});
    }
}

// IsConnFile reads the first number of the first file in MemoA. 6661999 means true, any other
// whole number false. A non-whole number, text or an empty file throws a StmxError naming that
// file.
TEST_F(RunFixture, FirstNumberTellsConnectivityFromTimeVaryingFiles) {
    struct Case {
        const char* text;
        int expected;  // 1 true, 0 false, -1 error
    };
    const Case cases[] = {
        {"6661999 = Ignore first line (new format code)\r\n", 1},
        {"  \r\n\t6661999\r\n", 1},
        {"2 : Log-spectra\r\n", 0},
        {"4\n", 0},
        {"6661999.5 = no whole number\n", -1},
        {"abc\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteTextFile(Data("first.txt"), c.text);
        SetLines(w->MemoA, {Data("first.txt"), Data("second.txt")});
        // Error cases must throw. Reaching the line after the call records a failure.
        if (c.expected < 0) {
            try {
                IsConnFile(*w);
                ADD_FAILURE() << "no error";
            } catch (const StmxError& e) {
                // The message names the first file in full and ends with "Aborting".
                EXPECT_EQ(std::string(e.what()), "Can't read " + Data("first.txt") + "\r\nAborting");
            }
        } else {
            EXPECT_EQ(IsConnFile(*w), c.expected == 1);
        }
    }
    // A first file that does not exist throws too.
    SetLines(w->MemoA, {Data("none.txt")});
    EXPECT_THROW(IsConnFile(*w), StmxError);
}

// Stmx3 Regression has no driver, so each run says "Under construction". It still writes the
// set-up and shows "Finished!". Three runs with base "reg" write reg, reg1 and reg2, each with its
// .TestSetup and -TestSetup.txt file.
TEST_F(RunFixture, UnderConstructionStillWritesTheSetUpNumberedPerRun) {
    Choose(w->Stmx3, w->Regression, Data("res"));
    w->SaveFN1->setText(QString::fromStdString(Data("reg")));
    SetLines(w->MemoA, good);
    SetLines(w->MemoB, {good[0]});
    for (int run = 0; run < 3; ++run) {
        w->PerformTests1Click();
        EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));
    }
    EXPECT_EQ(ui.messages, std::vector<std::string>(3, "Under construction"));
    // Regressions take their base from the regression page.
    for (const char* name : {"reg.TestSetup", "reg-TestSetup.txt", "reg1.TestSetup", "reg1-TestSetup.txt",
                             "reg2.TestSetup", "reg2-TestSetup.txt"})
        EXPECT_TRUE(FileExists(Data(name))) << name;
    // SaveFN2 is ignored for a regression, so no set-up carries the res base.
    EXPECT_FALSE(FileExists(Data("res.TestSetup")));
    // A click on "Finished!" hides it.
    w->FinishP1->click();
    // After the click, "Finished!" is no longer shown.
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->FinishP1));
}

// While the driver runs, the form is disabled, the job guard is running and the FDR settings are
// reset. The number the driver returns names the set-up files.
TEST_F(RunFixture, DriverRunsUnderTheJobGuardAndItsNumberNamesTheSetUp) {
    Choose(w->Stmx, w->Paired1);
    SetLines(w->MemoA, good);
    SetLines(w->MemoB, good);
    int calls = 0;
    Fake("StmxPaired1Test", [&](TStmxSnpmForm& f) {
        ++calls;
        EXPECT_FALSE(f.isEnabled());
        EXPECT_TRUE(JobRunning());
        EXPECT_FALSE(FdrOn);
        EXPECT_TRUE(FdrIndependent);
        TDriverOutcome out;
        out.Written = true;
        // Number "2" with the form's own base gives res2 for both set-up files, as checked below.
        out.Names = TRunNames{f.OutputBase(), "2"};
        return out;
    });
    w->PerformTests1Click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(w->isEnabled());
    // res2 is used as returned, even though res is still free.
    EXPECT_TRUE(FileExists(Data("res2.TestSetup")));
    EXPECT_TRUE(FileExists(Data("res2-TestSetup.txt")));
    EXPECT_FALSE(FileExists(Data("res.TestSetup")));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));

    // LogRatioAve picks the log-ratio driver.
    TStmxSnpmForm::Select(w->LogRatioAve);
    // The faked log-ratio driver returns an empty outcome, so Written is false.
    Fake("StmxPaired1LogRatioTest", [&](TStmxSnpmForm&) { return TDriverOutcome{}; });
    w->PerformTests1Click();
    // calls is still 1: the plain Paired1 driver was not run for the log-ratio selection.
    EXPECT_EQ(calls, 1);
    // A driver that wrote nothing leaves the set-up the first free number.
    EXPECT_TRUE(FileExists(Data("res.TestSetup")));
}

// Each failing job gives one message, hides "Finished!", re-enables the form and leaves no set-up
// file. A null entry means "not available". A StmxError passes its text through, bad_alloc becomes
// "Not enough memory", and another exception gives its what().
TEST_F(RunFixture, JobErrorsEndTheRunWithoutSetUpOrFinished) {
    Choose(w->ERP, w->Paired1);
    SetLines(w->MemoA, good);
    SetLines(w->MemoB, good);
    struct Case {
        const char* what;
        TDriverEntry entry;  // null: not built
        std::string message;
    };
    const std::vector<Case> cases = {
        {"not built", nullptr, "The test ErpPaired1Test is not available in this version of the program"},
        {"read failure", [](TStmxSnpmForm&) -> TDriverOutcome { throw StmxError("Can't read x\r\nAborting"); },
         "Can't read x\r\nAborting"},
        {"memory", [](TStmxSnpmForm&) -> TDriverOutcome { throw std::bad_alloc(); }, "Not enough memory"},
        {"other failure", [](TStmxSnpmForm&) -> TDriverOutcome { throw std::runtime_error("bad thing"); },
         "bad thing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        Fake("ErpPaired1Test", c.entry);
        // "Finished!" is shown first, so the test sees that a failure hides it.
        TStmxSnpmForm::SetShown(w->FinishP1, true);
        w->PerformTests1Click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(TStmxSnpmForm::Shown(w->FinishP1));
        EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(FileExists(Data("res.TestSetup")));
        EXPECT_FALSE(FileExists(Data("res-TestSetup.txt")));
    }
    // A bad list: its message, nothing run or written, "Finished!" shown.
    ui.messages.clear();
    int calls = 0;
    // The comma expression counts the call, then returns an empty outcome.
    Fake("ErpPaired1Test", [&](TStmxSnpmForm&) { return ++calls, TDriverOutcome{}; });
    // The third line of B does not exist, so the check of B fails before any driver runs.
    SetLines(w->MemoB, {good[0], good[1], Data("gone.txt")});
    w->PerformTests1Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Encountered bad file in List B"});
    EXPECT_EQ(calls, 0);
    // A refused list leaves "Finished!" shown; the loop above had hidden it, so the refusal shows
    // it.
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));
    EXPECT_FALSE(FileExists(Data("res.TestSetup")));
}

// The first number of the first file in A picks the driver: 6661999 picks Conn, 2 picks TvCrss.
// Each faked driver returns an empty outcome, so the set-ups take free numbers. The conn run
// writes res, the tv run res1 and the zero-mean run res2.
TEST_F(RunFixture, MeasuresOfDependenceChooseByTheFirstNumber) {
    auto conn = MakeFiles({"c1.txt", "c2.txt", "c3.txt"}, "6661999 = Ignore first line (new format code)\r\n");
    auto tv = MakeFiles({"t1.txt", "t2.txt", "t3.txt"}, "2 : Log-spectra\r\n");
    Choose(w->MeasuresOfDependence, w->Paired1);
    std::vector<std::string> ran;
    // Records which driver ran, then returns an empty outcome.
    Fake("ConnPaired1Test", [&](TStmxSnpmForm&) { return ran.push_back("conn"), TDriverOutcome{}; });
    Fake("TvCrssPaired1Test", [&](TStmxSnpmForm&) { return ran.push_back("tv"), TDriverOutcome{}; });
    SetLines(w->MemoA, conn);
    SetLines(w->MemoB, conn);
    w->PerformTests1Click();
    SetLines(w->MemoA, tv);
    SetLines(w->MemoB, tv);
    w->PerformTests1Click();
    EXPECT_EQ(ran, (std::vector<std::string>{"conn", "tv"}));
    // The zero-mean test of this kind runs nothing and says nothing.
    TStmxSnpmForm::Select(w->ZeroMean);
    w->PerformTests1Click();
    EXPECT_TRUE(ui.messages.empty());
    // The quiet zero-mean run still writes its set-up, as the third run: res2.
    EXPECT_TRUE(FileExists(Data("res2.TestSetup")));
    // A first file that starts with no whole number ends the run.
    WriteTextFile(tv[0], "x\r\n");
    TStmxSnpmForm::Select(w->Paired1);
    w->PerformTests1Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't read " + tv[0] + "\r\nAborting"});
    // The failed read writes no set-up, so the next number, res3, stays free.
    EXPECT_FALSE(FileExists(Data("res3.TestSetup")));
}

}  // namespace
