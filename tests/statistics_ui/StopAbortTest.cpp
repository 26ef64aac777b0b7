// Stop and Abort as a user gives them in the statistics program: a paired
// test of ten subjects runs under the program's own progress window, whose
// shown buttons are clicked while the subjects are read.
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>

#include "ProgressPress.h"
#include "SnpmFixture.h"
#include "TextNum.h"

namespace {

constexpr int kSubjects = 10;

struct SnpmStopAbort : SnpmWindowFixture {
    void SetUp() override {
        SnpmWindowFixture::SetUp();
        w->SetJobProgress(nullptr);  // the program's progress window
        w->show();
        TStmxSnpmForm::Select(w->ERP);
        TStmxSnpmForm::Select(w->NoAveRef);
        w->NeTxt->setText("2");
        w->NtTxt->setText("3");
        TStmxSnpmForm::Select(w->NoNorm);
        TStmxSnpmForm::Select(w->Paired1);
        TStmxSnpmForm::Select(w->NoBaseLC);
        SetLines(w->MemoA, ErpFiles("a", 2));
        SetLines(w->MemoB, ErpFiles("b", 1));
        TStmxSnpmForm::Select(w->AllTFs);
        TStmxSnpmForm::Select(w->TTest);
        w->TTestClick();
        w->SmoothVarTxt->setText("0");
        TStmxSnpmForm::Select(w->NoRand2);
        w->SaveFN2->setText(QString::fromStdString(Data("res")));
        for (int guard = 0; guard < 20 && w->CurrentPage() < 13; ++guard) w->NextButtClick();
        ASSERT_EQ(w->CurrentPage(), 13) << ui.LastMessage();
        before = Folder();
    }
    std::vector<std::string> ErpFiles(const std::string& prefix, double shift) {
        std::vector<std::string> files;
        for (int i = 1; i <= kSubjects; ++i) {
            std::string text;
            for (int f = 1; f <= 3; ++f)
                text += GeneralText(shift * f + i * 0.25 + (i % 2) * f, 9) + " " + GeneralText(i - f * 0.5, 9) + "\r\n";
            files.push_back(MakeFiles({prefix + std::to_string(i) + ".txt"}, text).front());
        }
        return files;
    }
    std::vector<std::string> Folder() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(install->Data()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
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
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled()) << "Stop must be clickable while the wizard is disabled";
    EXPECT_TRUE(press.ButtonUnderMouse());
    EXPECT_EQ(press.LayoutFaultsAtPress(), std::vector<std::string>{});
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
    EXPECT_TRUE(ui.messages.empty()) << "a stop while reading ends the test without a message";
    EXPECT_EQ(Folder(), BeforeAnd({"res-TestSetup.txt", "res.TestSetup"}));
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
    EXPECT_EQ(Folder(), BeforeAnd({"res-MaxStatistics.txt", "res-TestSetup.txt", "res.TestSetup", "res.txt"}));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->FinishP1));
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(SnpmStopAbort, AbortAnsweredYesEndsTheProgramWithoutResults) {
    ui.answers = {true};
    TProgressPress press(TProgressPress::TButton::Abort, 3);
    try {
        w->PerformTests1->click();
    } catch (const ProgramEnded&) {
        // ended in the middle of the handler: nothing after it runs
    }
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_EQ(ui.programEnds, 1) << "the program must be ended through the user-interface layer";
    EXPECT_EQ(ui.endExitCode, 1);
    EXPECT_TRUE(ui.messagesBeforeEnd.empty()) << "no message before the end";
    // The set-up is not written either: the program ends where the stop is seen.
    for (const std::string& name : Folder())
        EXPECT_NE(std::find(before.begin(), before.end(), name), before.end()) << "left behind: " << name;
}

}  // namespace
