// Stop and Abort as a user gives them in the statistics program: a paired
// test of ten subjects runs under the program's own progress window, whose
// shown buttons are clicked while the subjects are read.
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>

#include "ProgressPress.h"
#include "SnpmFixture.h"

namespace {

constexpr int kSubjects = 10;

struct SnpmStopAbort : SnpmWindowFixture {
    void SetUp() override {
        SnpmWindowFixture::SetUp();
        w->SetJobProgress(nullptr);  // the program's progress window
        w->show();
        ErpPairedSetUp(kSubjects);
        ASSERT_TRUE(ToLastPage()) << ui.LastMessage();
        before = DataFolder();
    }
    // The data files and these new ones, nothing else.
    std::vector<std::string> BeforeAnd(std::vector<std::string> added) const {
        added.insert(added.end(), before.begin(), before.end());
        std::sort(added.begin(), added.end());
        return added;
    }
    std::vector<std::string> before;
};

TEST_F(SnpmStopAbort, StopWhileReadingEndsTheTestWithoutResults) {
    ui.answers = {true};
    TProgressPress press(TProgressPress::TButton::Stop, 3);
    press.SaveScreenshotAs("ProgressWindowStatistics");
    w->PerformTests1->click();
    ASSERT_TRUE(press.Pressed()) << ::testing::PrintToString(ui.messages);
    EXPECT_TRUE(press.ButtonEnabled()) << "Stop must be clickable while the wizard is disabled";
    EXPECT_TRUE(press.ButtonUnderMouse());
    EXPECT_EQ(press.LayoutFaultsAtPress(), std::vector<std::string>{});
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
    EXPECT_TRUE(ui.messages.empty()) << "a stop while reading ends the test without a message";
    EXPECT_EQ(DataFolder(), BeforeAnd({"res-TestSetup.txt", "res.TestSetup"}));
    EXPECT_EQ(w->Work.MatA.Rows, 0) << "the subjects read are freed";
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(PrgForm()->isVisible());
}

TEST_F(SnpmStopAbort, AbortAnsweredNoRunsTheTestToItsEnd) {
    ui.answers = {false};
    TProgressPress press(TProgressPress::TButton::Abort, 3);
    w->PerformTests1->click();
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want ABORT?"});
    EXPECT_EQ(DataFolder(), BeforeAnd({"res-MaxStatistics.txt", "res-TestSetup.txt", "res.TestSetup", "res.txt"}));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(SnpmStopAbort, AbortAnsweredYesEndsTheProgramWithoutResults) {
    ui.answers = {true};
    TProgressPress press(TProgressPress::TButton::Abort, 3);
    // The handler itself: the end of the program (an exception here) must not
    // unwind through Qt's own frames.
    try {
        w->PerformTests1Click();
    } catch (const ProgramEnded&) {
    }
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_EQ(ui.programEnds, 1) << "the program must be ended through the user-interface layer";
    EXPECT_EQ(ui.endExitCode, 1);
    EXPECT_TRUE(ui.messagesBeforeEnd.empty()) << "no message before the end";
    // The set-up is not written either: the program ends where the stop is seen.
    for (const std::string& name : DataFolder())
        EXPECT_NE(std::find(before.begin(), before.end(), name), before.end()) << "left behind: " << name;
}

}  // namespace
