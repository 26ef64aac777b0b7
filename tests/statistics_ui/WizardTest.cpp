// The wizard: which pages Next and Back pass, the checks of the number edits,
// what the page checks show, hide and select, and the output base.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QToolButton>

#include "SmallMounts.h"
#include "SnpmFixture.h"

namespace {
// Adds three data files for filling lists; FillValid makes every page's check pass, and the walk
// helpers record which pages Next and Back visit.
struct WizardFixture : SnpmWindowFixture {
    std::vector<std::string> three;
    void SetUp() override {
        SnpmWindowFixture::SetUp();
        // These paths fill lists A, B, A2 and B2, and their first one serves as the single List B
        // file of the regressions.
        three = MakeFiles({"a1.txt", "a2.txt", "a3.txt"});
    }
    // Fills every edit and list so that each page's check passes for the
    // selection made afterwards.
    void FillValid() {
        w->NeTxt->setText("32");
        w->NtTxt->setText("100");
        TStmxSnpmForm::Select(w->AveRef);
        TStmxSnpmForm::Select(w->NoNorm);
        w->A1TFstartBL->setText("1");
        w->A1TFendBL->setText("10");
        w->B1TFstartBL->setText("1");
        w->B1TFendBL->setText("10");
        SetLines(w->MemoA, three);
        SetLines(w->MemoB, three);
        SetLines(w->MemoA2, three);
        SetLines(w->MemoB2, three);
        // Both intervals span 10 frames (20-30 and 40-50), because the check for "each TimeFrame
        // in an interval" needs equal sizes.
        w->A1TFstart->setText("20");
        w->A1TFend->setText("30");
        w->B1TFstart->setText("40");
        w->B1TFend->setText("50");
        TStmxSnpmForm::Select(w->NoTrans);
        TStmxSnpmForm::Select(w->NoRand1);
        TStmxSnpmForm::Select(w->NoTransIndVar);
        TStmxSnpmForm::Select(w->UseAllIndVar);
        // Two independent variables, so a WhatIndVar of 1 or 2 passes page 11.
        w->NumIndVar->setText("2");
        w->SaveFN1->setText(QString::fromStdString(Data("reg")));
        TStmxSnpmForm::Select(w->TTest);
        // Runs TTest's handler after the selection, as a click would.
        w->TTestClick();
        w->SmoothVarTxt->setText("0");
        TStmxSnpmForm::Select(w->NoRand2);
        w->SaveFN2->setText(QString::fromStdString(Data("res")));
    }
    // Presses Next until page 13 (or a check stops it) and lists the pages shown.
    std::vector<int> WalkForward() {
        // The start page is listed first; a press that leaves the page unchanged ends the walk, so
        // a refused check shows as a shorter list.
        std::vector<int> pages{w->CurrentPage()};
        while (w->CurrentPage() < 13) {
            int before = w->CurrentPage();
            w->NextButtClick();
            if (w->CurrentPage() == before) break;
            pages.push_back(w->CurrentPage());
        }
        return pages;
    }
    std::vector<int> WalkBack() {
        // Presses Back until page 1 and lists every page reached, the first one included.
        std::vector<int> pages{w->CurrentPage()};
        while (w->CurrentPage() > 1) {
            w->BackButtClick();
            pages.push_back(w->CurrentPage());
        }
        return pages;
    }
    std::vector<int> VisibleTabs() const {
        std::vector<int> v;
        // Tab index i is page i+1; only the pages whose tabs are visible are returned.
        for (int i = 0; i < 13; ++i)
            if (w->PageControl1->isTabVisible(i)) v.push_back(i + 1);
        return v;
    }
};

TEST_F(WizardFixture, NextSkipsDisabledPagesAndBackMirrorsIt) {
    struct Case {
        const char* what;
        QRadioButton *kind, *design, *baseline, *frames;
        std::vector<int> pages;
    };
    // Each list holds the pages Next stops at; pages disabled by the kind, the design, the
    // baseline or the frame choice are passed over. The cases run in order on the same window, so
    // the last two show pages disabled by one kind being enabled again by another.
    const std::vector<Case> cases = {
        {"ERP paired", w->ERP, w->Paired1, w->NoBaseLC, w->AllTFs, {1, 2, 3, 4, 5, 7, 9, 12, 13}},
        {"Stmx skips page 2", w->Stmx, w->Paired1, w->NoBaseLC, w->AllTFs, {1, 3, 4, 5, 7, 9, 12, 13}},
        {"measures of dependence", w->MeasuresOfDependence, w->Independent1, w->UseBaseLC, w->SingleTest,
         {1, 4, 7, 12, 13}},
        {"zero mean skips page 8", w->ERP, w->ZeroMean, w->UseBaseLC, w->SingleTest,
         {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13}},
        {"paired contrast", w->Crss, w->Paired2, w->NoBaseLC, w->AllTFsInWindow, {1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13}},
        {"regression of a contrast", w->Stmx, w->Regression2, w->UseBaseLC, w->AllTFs,
         {1, 3, 4, 5, 6, 7, 8, 9, 11, 13}},
        {"measures of dependence after Stmx", w->MeasuresOfDependence, w->Paired1, w->NoBaseLC, w->AllTFs,
         {1, 4, 7, 12, 13}},
        {"Stmx after measures of dependence enables 3, 5 and 9 again", w->Stmx, w->Paired1, w->UseBaseLC,
         w->SingleTest, {1, 3, 4, 5, 6, 7, 9, 10, 12, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        // FillValid runs again for each case, so values changed by the previous case are
        // overwritten before the selections.
        FillValid();
        TStmxSnpmForm::Select(c.kind);
        TStmxSnpmForm::Select(c.design);
        TStmxSnpmForm::Select(c.baseline);
        TStmxSnpmForm::Select(c.frames);
        // The regressions take one file of independent variables as List B.
        if (c.design == w->Regression || c.design == w->Regression2) SetLines(w->MemoB, {three[0]});
        ASSERT_EQ(w->CurrentPage(), 1);
        std::vector<int> forward = WalkForward();
        EXPECT_EQ(forward, c.pages) << (ui.messages.empty() ? "" : ui.messages.back());
        // Only the current page's tab is visible: page 13 at the end of the forward walk and page
        // 1 after the walk back.
        EXPECT_EQ(VisibleTabs(), std::vector<int>{13});
        EXPECT_FALSE(w->NextButt->isEnabled());
        EXPECT_TRUE(w->BackButt->isEnabled());
        std::vector<int> back = WalkBack();
        // Back visits the same pages in reverse order.
        EXPECT_EQ(back, std::vector<int>(c.pages.rbegin(), c.pages.rend()));
        EXPECT_FALSE(w->BackButt->isEnabled());
        EXPECT_TRUE(w->NextButt->isEnabled());
        EXPECT_EQ(VisibleTabs(), std::vector<int>{1});
        EXPECT_TRUE(ui.messages.empty());
    }
}

// Measures of dependence take the classical t: a click on the selected
// "t-statistic" leaves the smoothing edit hidden, and whatever it holds the
// tests get 0.
TEST_F(WizardFixture, MeasuresOfDependenceKeepSmoothingZeroAfterAClickOnTTest) {
    FillValid();
    w->SmoothVarTxt->setText("0.4");
    TStmxSnpmForm::Select(w->Stmx);
    TStmxSnpmForm::Select(w->Paired1);
    TStmxSnpmForm::Select(w->NoBaseLC);
    TStmxSnpmForm::Select(w->AllTFs);
    // An ASSERT inside the lambda returns only from the lambda, so the caller checks
    // HasFatalFailure after each use.
    auto forwardTo = [&](int last) {
        for (int page = w->CurrentPage(); page < last; page = w->CurrentPage()) {
            w->NextButtClick();
            ASSERT_GT(w->CurrentPage(), page) << (ui.messages.empty() ? "" : ui.messages.back());
        }
        ASSERT_EQ(w->CurrentPage(), last);
    };
    forwardTo(13);
    if (HasFatalFailure()) return;
    // Under Stmx the statistic page stores the edit's 0.4 in Work.SmoothVar.
    ASSERT_EQ(w->Work.SmoothVar, 0.4f);  // other kinds read the edit
    while (w->CurrentPage() > 1) w->BackButtClick();

    TStmxSnpmForm::Select(w->MeasuresOfDependence);
    // Stops on page 12, the statistic page, where the kind has forced TTest.
    forwardTo(12);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(w->TTest->isChecked());
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->SmoothVarTxt));
    // The click goes to the centre of the radio indicator, so it hits the button as a user's click
    // would; the spy shows exactly one clicked signal from it.
    QStyleOptionButton option;
    option.initFrom(w->TTest);
    const QPoint indicator =
        w->TTest->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, w->TTest).center();
    QSignalSpy clicks(w->TTest, &QRadioButton::clicked);
    QTest::mouseClick(w->TTest, Qt::LeftButton, {}, indicator);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(w->TTest->isChecked());
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->SmoothVarTxt));
    // A value in the edit (typed before, or from a set-up file) is not read.
    w->SmoothVarTxt->setText("0.7");
    w->NextButtClick();
    ASSERT_EQ(w->CurrentPage(), 13);
    EXPECT_EQ(w->Work.SmoothVar, 0.0f);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.back();
}

TEST_F(WizardFixture, PageOneNeedsADataKindAndTabsDoNotChangePages) {
    // No kind is selected yet, so page 1's check refuses with a message and the page stays.
    w->NextButtClick();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Select an item"});
    EXPECT_EQ(w->CurrentPage(), 1);
    EXPECT_FALSE(w->BackButt->isEnabled());
    // Only Next and Back change the page.
    w->PageControl1->setCurrentIndex(5);
    EXPECT_EQ(w->CurrentPage(), 1);
    w->AllowPageChange = true;
    w->PageControl1->setCurrentIndex(5);
    w->AllowPageChange = false;
    EXPECT_EQ(w->CurrentPage(), 6);
    w->ShowOnlyPage(1);
}

TEST_F(WizardFixture, NumberEditsKeepTheirBoundsWithMessageAndFocus) {
    w->show();
    // The window must be shown and exposed so that the focus can be checked after a refusal.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    FillValid();
    struct Case {
        const char* what;
        QRadioButton* kind;
        int page;
        TLabeledEdit* edit;
        const char* text;
        std::string message;  // "" passes
        int32_t* value;       // the working field, 0 after a failure
    };
    // k refers to the working fields that the page checks fill.
    TTestWork& k = w->Work;
    // Limits traced: electrodes 1 to 512; frames up to 8192; baseline and interval ends within Nt
    // (100 here) and not before their start; randomisations at least 1000 and within int32, where
    // 2147483648 is one past 2147483647; the chosen variable at most NumIndVar (2). Crss has no
    // counts to check, and Stmx baselines are not bound by the 100 frames.
    const std::vector<Case> cases = {
        {"512 electrodes", w->ERP, 2, w->NeTxt, "512", "", &k.Ne},
        {"513 electrodes", w->ERP, 2, w->NeTxt, "513", "Number of electrodes incorrect", &k.Ne},
        {"no electrodes", w->ERP, 2, w->NeTxt, "0", "Number of electrodes incorrect", &k.Ne},
        {"not a number", w->ERP, 2, w->NeTxt, "3x", "Number of electrodes incorrect", &k.Ne},
        {"not a whole number", w->ERP, 2, w->NeTxt, "3.0", "Number of electrodes incorrect", &k.Ne},
        {"8192 frames", w->ERP, 2, w->NtTxt, "8192", "", &k.Nt},
        {"8193 frames", w->ERP, 2, w->NtTxt, "8193", "Number of time frames incorrect", &k.Nt},
        {"Crss has no counts", w->Crss, 2, w->NtTxt, "junk", "", nullptr},
        {"baseline start 0", w->ERP, 6, w->A1TFstartBL, "0", "List A Start value incorrect", &k.BaseAStart},
        {"baseline end 100 of 100", w->ERP, 6, w->A1TFendBL, "100", "", &k.BaseAEnd},
        {"baseline end 101 of 100", w->ERP, 6, w->A1TFendBL, "101", "List A End value incorrect", nullptr},
        {"baseline end before start", w->ERP, 6, w->A1TFendBL, "0", "List A End value incorrect", &k.BaseAEnd},
        {"Stmx baseline beyond 100 frames", w->Stmx, 6, w->A1TFendBL, "101", "", &k.BaseAEnd},
        {"B baseline", w->ERP, 6, w->B1TFstartBL, "-1", "List B Start value incorrect", &k.BaseBStart},
        {"interval end beyond frames", w->ERP, 10, w->A1TFend, "101", "List A End value incorrect", nullptr},
        {"B interval", w->ERP, 10, w->B1TFend, "39", "List B End value incorrect", &k.WinBEnd},
        {"999 randomisations", w->ERP, 12, w->Nrand2, "999", "Number of randomizations incorrect (Min=1000)",
         &k.Nrand},
        {"1000 randomisations", w->ERP, 12, w->Nrand2, "1000", "", &k.Nrand},
        {"too many randomisations", w->ERP, 12, w->Nrand2, "2147483648",
         "Number of randomizations incorrect (Min=1000)", &k.Nrand},
        {"no independent variables", w->ERP, 11, w->NumIndVar, "0", "Number of independent variables incorrect",
         &k.NumIndVars},
        {"variable 3 of 2", w->ERP, 11, w->WhatIndVar, "3", "Specified independent variable incorrect",
         &k.IndVarIndex},
        {"variable 2 of 2", w->ERP, 11, w->WhatIndVar, "2", "", &k.IndVarIndex},
        {"999 regression randomisations", w->ERP, 11, w->Nrand1, "999",
         "Number of randomizations incorrect (Min=1000)", &k.Nrand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillValid();
        ui.messages.clear();
        TStmxSnpmForm::Select(c.kind);
        ASSERT_TRUE(w->CheckDataTypePage());
        ASSERT_TRUE(w->CheckDataInfoPage());
        // Nt is set by hand, so the frame checks of pages 6 and 10 have a fixed count of 100.
        w->Work.Nt = 100;
        // Enables the pages whose checks the cases call.
        w->SetPageEnabled(6, true);
        w->SetPageEnabled(10, true);
        w->SetPageEnabled(11, true);
        w->SetPageEnabled(12, true);
        TStmxSnpmForm::Select(w->Paired1);
        TStmxSnpmForm::Select(w->SingleTest);
        TStmxSnpmForm::Select(w->YesRand1);
        w->NoRand1Click();
        TStmxSnpmForm::Select(w->YesRand2);
        w->NoRand2Click();
        w->Nrand1->setText("5000");
        w->Nrand2->setText("5000");
        TStmxSnpmForm::Select(w->Use1IndVar);
        w->Use1IndVarClick();
        w->WhatIndVar->setText("1");
        c.edit->setText(c.text);
        // 77 is stored before the check, so a failure shows as a reset to 0 and a pass as the
        // parsed text, for example 512.
        if (c.value) *c.value = 77;
        w->ShowOnlyPage(c.page);
        const bool ok = w->CheckPage(c.page);
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(ui.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        if (c.value && !c.message.empty()) {
            EXPECT_EQ(*c.value, 0);
            // Focus moves to the edit inside the labelled edit that failed.
            EXPECT_EQ(w->focusWidget(), c.edit->Edit);
        } else if (c.value) {
            EXPECT_EQ(*c.value, std::stoi(c.text));
        }
    }
}

TEST_F(WizardFixture, SmoothingIntervalAndFileCountRules) {
    FillValid();
    TStmxSnpmForm::Select(w->Stmx);
    ASSERT_TRUE(w->CheckDataTypePage());
    // Smoothing must parse as a number from 0 to 1; both ends pass, while 1.5, -0.1 and "x" fail.
    for (const auto& [text, ok] : std::vector<std::pair<const char*, bool>>{
             {"1.5", false}, {"-0.1", false}, {"x", false}, {"0", true}, {"1", true}, {"0.25", true}}) {
        SCOPED_TRACE(text);
        ui.messages.clear();
        w->SmoothVarTxt->setText(text);
        EXPECT_EQ(w->CheckStatisticPage(), ok);
        EXPECT_EQ(ui.LastMessage(), ok ? "" : "Variance smoothing parameter incorrect");
    }
    // The last value that passed, 0.25, is the one stored.
    EXPECT_FLOAT_EQ(w->Work.SmoothVar, 0.25f);
    // No randomisation hides the count and skips its rule.
    TStmxSnpmForm::Select(w->NoRand2);
    w->NoRand2Click();
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->Nrand2));
    w->Nrand2->setText("5");
    EXPECT_TRUE(w->CheckStatisticPage());
    // An empty output base is refused even without randomisation.
    w->SaveFN2->setText("");
    ui.messages.clear();
    EXPECT_FALSE(w->CheckStatisticPage());
    EXPECT_EQ(ui.LastMessage(), "Specify output for statistics results");

    // Equal interval lengths for "each TimeFrame in an interval".
    TStmxSnpmForm::Select(w->Paired1);
    ASSERT_TRUE(w->CheckTestTypePage());
    TStmxSnpmForm::Select(w->AllTFsInWindow);
    ASSERT_TRUE(w->CheckTestDetails2Page());
    // A runs from 10 to 20 and B from 30 to 41, 10 frames against 11, so the check refuses; ending
    // B at 40 makes both 10.
    w->A1TFstart->setText("10");
    w->A1TFend->setText("20");
    w->B1TFstart->setText("30");
    w->B1TFend->setText("41");
    ui.messages.clear();
    EXPECT_FALSE(w->CheckDataDetails2Page());
    EXPECT_EQ(ui.LastMessage(), "Interval sizes for A and B must be equal");
    w->B1TFend->setText("40");
    EXPECT_TRUE(w->CheckDataDetails2Page());

    // File counts of page 7.
    struct Case {
        QRadioButton* design;
        int a, b;
        std::string message;
    };
    // Traced: paired needs 3 files in A (2 fail) and as many in B; independent needs 4 in all
    // before the B rule applies, so 3+0 fails on the total and 4+0 on B; a regression takes
    // exactly one B file; the zero-mean test needs none in B.
    const std::vector<Case> cases = {
        {w->Paired1, 2, 2, "More than 3 files in list A are needed"},
        {w->Paired1, 3, 3, ""},
        {w->Paired1, 3, 4, "Equal number of files in Lists A and B is needed"},
        {w->Independent1, 3, 0, "More than 3 files total are needed"},
        {w->Independent1, 3, 1, ""},
        {w->Independent1, 4, 0, "At least one file in List B is needed"},
        {w->Independent2, 5, 0, "At least one file in List B is needed"},
        {w->Regression, 3, 2, "Only one file with Indep.Vars. is needed"},
        {w->Regression2, 3, 1, ""},
        {w->ZeroMean, 3, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design->objectName().toStdString() + " " + std::to_string(c.a) + "+" + std::to_string(c.b));
        ui.messages.clear();
        TStmxSnpmForm::Select(c.design);
        // The lists repeat one path c.a and c.b times; duplicates count like different files.
        SetLines(w->MemoA, std::vector<std::string>(c.a, three[0]));
        SetLines(w->MemoB, std::vector<std::string>(c.b, three[0]));
        EXPECT_EQ(w->CheckFiles1Page(), c.message.empty());
        EXPECT_EQ(ui.LastMessage(), c.message);
    }
    // Page 8: A2 as long as A; B2 as long as B for the contrasts.
    TStmxSnpmForm::Select(w->Paired2);
    ASSERT_TRUE(w->CheckTestTypePage());
    SetLines(w->MemoA, three);
    SetLines(w->MemoB, three);
    SetLines(w->MemoA2, {three[0]});
    ui.messages.clear();
    EXPECT_FALSE(w->CheckFiles2Page());
    EXPECT_EQ(ui.LastMessage(), "Equal number of files in Lists A and A2 is needed");
    SetLines(w->MemoA2, three);
    SetLines(w->MemoB2, {three[0]});
    EXPECT_FALSE(w->CheckFiles2Page());
    EXPECT_EQ(ui.LastMessage(), "Equal number of files in Lists B and B2 is needed");
    // With Regression2, A2 still matches A, and the one-line MemoB2 is not held to B's count.
    TStmxSnpmForm::Select(w->Regression2);
    ASSERT_TRUE(w->CheckTestTypePage());
    EXPECT_TRUE(w->CheckFiles2Page());
}

TEST_F(WizardFixture, PageChecksShowHideAndSelect) {
    // Not shown yet: the controls' own flags count, not the window's.
    ASSERT_FALSE(w->isVisible());
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->Nrand1));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->SmoothVarTxt));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->FDRbox));
    EXPECT_TRUE(w->FDRoff->isChecked());
    EXPECT_TRUE(w->FDRindep->isChecked());
    EXPECT_TRUE(w->OutPutResNone->isChecked());

    // Stmx: no zero-mean test; the log choices are offered. A selected
    // button that a check hides is unselected.
    TStmxSnpmForm::Select(w->ZeroMean);
    TStmxSnpmForm::Select(w->Stmx);
    ASSERT_TRUE(w->CheckDataTypePage());
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->ZeroMean));
    EXPECT_FALSE(w->ZeroMean->isChecked());
    for (QRadioButton* b : {w->LogTrans, w->TTestOnLogs, w->LogRatioAve, w->Regression, w->Regression2})
        EXPECT_TRUE(TStmxSnpmForm::Shown(b)) << b->objectName().toStdString();
    // Page 2, where the counts are entered, is disabled for Stmx.
    EXPECT_FALSE(w->PageEnabled(2));

    // Stmx3: no regressions, no page 11; the zero-mean test is offered.
    TStmxSnpmForm::Select(w->Regression);
    TStmxSnpmForm::Select(w->Stmx3);
    ASSERT_TRUE(w->CheckDataTypePage());
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->Regression));
    EXPECT_FALSE(w->Regression->isChecked());
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->Regression2));
    EXPECT_FALSE(w->PageEnabled(11));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->ZeroMean));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->LogRatioAve));

    // Measures of dependence force their choices.
    TStmxSnpmForm::Select(w->TTestOnLogs);
    TStmxSnpmForm::Select(w->SqrTrans);
    w->SmoothVarTxt->setText("0.7");
    // The field is set as well, so the check must reset both the edit and Work.SmoothVar.
    w->Work.SmoothVar = 0.7f;
    TStmxSnpmForm::Select(w->MeasuresOfDependence);
    ASSERT_TRUE(w->CheckDataTypePage());
    // Pages 2, 3, 5 and 9 are disabled, as in the measures-of-dependence walk.
    for (int page : {2, 3, 5, 9}) EXPECT_FALSE(w->PageEnabled(page)) << page;
    for (QRadioButton* b : {w->ZeroMean, w->TTestOnLogs, w->LogRatioAve}) {
        EXPECT_FALSE(TStmxSnpmForm::Shown(b));
        EXPECT_FALSE(b->isChecked());
    }
    for (QRadioButton* b : {w->NoNorm, w->NoBaseLC, w->TTest, w->AllTFs, w->NoTrans})
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->SmoothVarTxt));
    EXPECT_EQ(w->SmoothVarTxt->text(), "0");
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->TransfDependVarBox));
    EXPECT_EQ(w->Work.SmoothVar, 0.0f);

    // Another kind undoes it.
    TStmxSnpmForm::Select(w->Crss);
    ASSERT_TRUE(w->CheckDataTypePage());
    for (int page : {2, 3, 5, 9}) EXPECT_TRUE(w->PageEnabled(page)) << page;
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->TransfDependVarBox));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->SmoothVarTxt));  // TTest is selected
    // NeTxt is hidden for Crss, which asks for no counts.
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->NeTxt));

    // Designs.
    TStmxSnpmForm::Select(w->ZeroMean);
    // The zero-mean test hides every List B group and disables pages 8 and 11 but keeps statistic
    // page 12.
    ASSERT_TRUE(w->CheckTestTypePage());
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->GroupBoxB1));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->GroupBoxB1TFs));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->GroupBoxB1TFsBL));
    EXPECT_FALSE(w->PageEnabled(8));
    EXPECT_FALSE(w->PageEnabled(11));
    EXPECT_TRUE(w->PageEnabled(12));
    TStmxSnpmForm::Select(w->Regression2);
    ASSERT_TRUE(w->CheckTestTypePage());
    // For Regression2, List B's box is retitled for the file of independent variables, B2 is
    // hidden, and page 11 is used in place of page 12.
    EXPECT_EQ(w->GroupBoxB1->title(), "File for Indep.Vars.");
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->GroupBoxB1));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->GroupBoxB2));
    EXPECT_TRUE(w->PageEnabled(8));
    EXPECT_TRUE(w->PageEnabled(11));
    EXPECT_FALSE(w->PageEnabled(12));
    TStmxSnpmForm::Select(w->Paired1);
    ASSERT_TRUE(w->CheckTestTypePage());
    EXPECT_EQ(w->GroupBoxB1->title(), "List B");
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->GroupBoxB1TFs));
    // A baseline takes the log of the ratio of averages away.
    TStmxSnpmForm::Select(w->LogRatioAve);
    TStmxSnpmForm::Select(w->UseBaseLC);
    ASSERT_TRUE(w->CheckTestDetails1Page());
    EXPECT_TRUE(w->PageEnabled(6));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->LogRatioAve));
    EXPECT_FALSE(w->LogRatioAve->isChecked());
    TStmxSnpmForm::Select(w->AllTFs);
    ASSERT_TRUE(w->CheckTestDetails2Page());
    // AllTFs needs no interval, so page 10 is disabled.
    EXPECT_FALSE(w->PageEnabled(10));

    // The small handlers follow their buttons.
    w->SetPageEnabled(11, true);
    w->YesRand2->click();
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->Nrand2));
    w->NoRand2->click();
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->Nrand2));
    w->YesRand1->click();
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->Nrand1));
    w->Use1IndVar->click();
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->WhatIndVar));
    w->BLANotNeeded->click();
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->A1TFstartBL));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->A1TFendBL));
    // The baseline check hid LogRatioAve, so it is shown again before the click.
    w->LogRatioAve->show();
    w->LogRatioAve->click();
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->SmoothVarTxt));
    // The default buttons reselect their page's defaults, here AveRef and NoBaseLC.
    w->DefaultButt1->click();
    EXPECT_TRUE(w->AveRef->isChecked());
    w->DefaultButt3->click();
    EXPECT_TRUE(w->NoBaseLC->isChecked());
    // The splitters of pages 4 and 12 do not move.
    for (QSplitter* s : {w->TestTypeSplitter, w->StatisticSplitter})
        for (int i = 1; i < s->count(); ++i) EXPECT_FALSE(s->handle(i)->isEnabled());
    EXPECT_EQ(w->TestTypeSplitter->handle(1)->objectName(), "Splitter7");
    EXPECT_EQ(w->StatisticSplitter->handle(2)->objectName(), "Splitter14");
}

TEST_F(WizardFixture, OutputBaseIsTheChosenNameWithoutItsExtension) {
    ui.saveFileAnswers.push_back({true, Data("res.txt")});
    // The chosen "res.txt" loses its extension; the dialog uses filter index 2 and no default
    // extension.
    w->SaveFN2DblClick();
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    EXPECT_EQ(ui.fileChoices[0].Title, "Statistics results will be saved to...");
    EXPECT_EQ(ui.fileChoices[0].FilterIndex, 2);
    EXPECT_EQ(ui.fileChoices[0].DefaultExt, "");
    EXPECT_EQ(w->SaveFN2->text().toStdString(), Data("res"));
    EXPECT_TRUE(ui.messages.empty());
    // A file named exactly like the base is refused.
    WriteTextFile(Data("res"), "x");
    ui.saveFileAnswers.push_back({true, Data("res.stmx")});
    // The base "res" from "res.stmx" names an existing file, so it is refused with the system's
    // reason and SaveFN1 is left empty.
    w->SaveFN1DblClick();
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Filename: " + Data("res") + ": File exists\r\n incorrect. Try again."});
    EXPECT_EQ(w->SaveFN1->text(), "");
    // Cancelled: the edit keeps its text.
    w->SaveFN2DblClick();
    EXPECT_EQ(w->SaveFN2->text().toStdString(), Data("res"));
    // The regressions take SaveFN1, every other design SaveFN2.
    w->SaveFN1->setText("r1");
    TStmxSnpmForm::Select(w->Regression);
    // OutputBase returns the edit's text as it stands, here the relative "r1".
    EXPECT_EQ(w->OutputBase(), "r1");
    TStmxSnpmForm::Select(w->Independent2);
    EXPECT_EQ(w->OutputBase(), Data("res"));
}

TEST_F(WizardFixture, AnOutputBaseIsRefusedWhenARunCouldNotWriteUnderIt) {
    // A double click on the statistic page's edit, as a user chooses a base.
    auto choose = [&](const std::string& name) {
        ui.messages.clear();
        ui.saveFileAnswers.push_back({true, name});
        // A real double click on the inner edit opens the dialog, as it does for a user.
        QTest::mouseDClick(w->SaveFN2->Edit, Qt::LeftButton);
        return w->SaveFN2->text().toStdString();
    };
    auto refusal = [](const std::string& name, const std::string& reason) {
        return std::vector<std::string>{"Filename: " + name + ": " + reason + "\r\n incorrect. Try again."};
    };
    TStmxSnpmForm::Select(w->Stmx);
    TStmxSnpmForm::Select(w->Paired1);
    EXPECT_EQ(choose(Data("res.txt")), Data("res"));
    EXPECT_TRUE(ui.messages.empty());

    // The base fits in a folder entry, the names of the results under it do
    // not: the first of them is named.
    const std::string longBase = Data(std::string(240, 'r'));
    EXPECT_EQ(choose(longBase + ".txt"), "");
    EXPECT_EQ(ui.messages, refusal(longBase + "-MaxStatistics.txt", "File name too long"));
    // Without a design the base alone is checked.
    TStmxSnpmForm::Unselect(w->Paired1);
    EXPECT_EQ(choose(longBase + ".txt"), longBase);
    EXPECT_TRUE(ui.messages.empty());

    // A read-only folder refuses the base itself.
    TReadOnlyView readOnly(install->Data());
    // Skips when a read-only view of the data folder cannot be set up here.
    if (!readOnly.Ready()) GTEST_SKIP() << readOnly.Why();
    EXPECT_EQ(choose(readOnly.File("res.txt")), "");
    EXPECT_EQ(ui.messages, refusal(readOnly.File("res"), "Read-only file system"));
}

TEST_F(WizardFixture, ExitAsksAndHelpReportsAMissingViewer) {
    // The test installation has no help viewer, so Help reports that.
    w->Help1Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't help"});
    // The first question is answered no and the window stays; the second gets yes and closes it.
    ui.answers.push_back(false);
    w->show();
    w->Exit1Click();
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want to close this session?"});
    EXPECT_TRUE(w->isVisible());
    ui.answers.push_back(true);
    w->Exit1Click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WizardFixture, WindowComponentsCarryTheirNamesAndCaptions) {
    EXPECT_EQ(w->windowTitle(), "sTOMIRA/eTOMIRA SnPM");
    EXPECT_EQ(w->PageControl1->count(), 13);
    // "&&" is how Qt text shows a single "&".
    EXPECT_EQ(w->PageControl1->tabText(6), "Select files (Groups A && B) [7/13]");
    EXPECT_EQ(w->PageControl1->tabText(12), "Perform tests [13/13]");
    EXPECT_EQ(w->Page(7)->statusTip(), "Select files for analysis");
    EXPECT_EQ(w->ClearAllRestart1->text(), "ClearAll&&Restart");
    // findChild looks these object names up among the window's descendants.
    for (const char* name : {"ERP", "MeasuresOfDependence", "NeTxt", "DefaultButt2", "Independent2", "BLBNotNeeded",
                             "ShellTreeView1", "FilterComboBox2", "MemoB2", "NumLinesA2", "AllTFsInWindow",
                             "B1TFend", "TransfDependVarBox", "OutPutResStand", "SmoothVarTxt", "Nrand2",
                             "PerformTests1", "FinishP1", "FDRcorrl", "TabSheet5", "TabFiles2", "Help1"})
        EXPECT_NE(w->findChild<QObject*>(name), nullptr) << name;
    // NumExcLevels is 10 and ExcProbs has as many columns; ExcThresholds has 3 rows.
    EXPECT_EQ(w->Work.NumExcLevels, 10);
    EXPECT_EQ(w->Work.ExcThresholds.Rows, 3);
    EXPECT_EQ(w->Work.ExcProbs.Cols, 10);
}
}  // namespace
