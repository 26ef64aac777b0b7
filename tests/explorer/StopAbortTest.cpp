// Stop and Abort as a user gives them in the explorer: the file tree's pair
// differences run under the program's own progress window, whose shown
// buttons are clicked while the job runs. And a close of the main window
// during such a job.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <set>

#include "ExplorerFixture.h"
#include "MemoLines.h"
#include "ProgressPress.h"
#include "TextInput.h"
#include "uProgressForm1.h"
#include "uTree3.h"

namespace {

constexpr int kPairs = 10;

struct ExplorerStopAbort : ExplorerFixture {
    TTreeForm* tree = nullptr;
    std::string a, b;
    void SetUp() override {
        ExplorerFixture::SetUp();
        Start();
        w->resize(1000, 700);
        w->show();
        tree = w->TreeForm;  // the program's progress window: no stand-in set
        a = sys.File("A/");
        b = sys.File("B/");
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
        std::vector<std::string> listA, listB;
        for (int i = 1; i <= kPairs; ++i) {
            WriteEegText(a + "s" + std::to_string(i) + ".txt", 3, 2);
            WriteEegText(b + "t" + std::to_string(i) + ".txt", 3, 2);
            listA.push_back(a + "s" + std::to_string(i) + ".txt");
            listB.push_back(b + "t" + std::to_string(i) + ".txt");
        }
        AppendMemoLines(tree->MemoA, listA);
        AppendMemoLines(tree->MemoB, listB);
        tree->ListNE = 2;
        tree->ListNT = 3;
    }
    std::string Difference(int i) const {
        return b + "s" + std::to_string(i) + "-Minus-t" + std::to_string(i) + ".txt";
    }
    int Written() const {
        int n = 0;
        for (int i = 1; i <= kPairs; ++i) n += FileExists(Difference(i));
        return n;
    }
    // The first `n` differences, whole (a line per frame), and the inputs,
    // nothing else.
    void ExpectFirstDifferencesOnly(int n) {
        for (int i = 1; i <= kPairs; ++i) {
            EXPECT_EQ(FileExists(Difference(i)), i <= n) << i;
            if (i <= n && FileExists(Difference(i)))
                EXPECT_EQ(ReadTextLines(Difference(i)).size(), 3u) << "a whole difference " << i;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(b), std::filesystem::directory_iterator()),
                  kPairs + n)
            << "no temporary or partial file";
    }
};

TEST_F(ExplorerStopAbort, StopAbortNoAndAbortYesClickedOnTheShownWindow) {
    {
        SCOPED_TRACE("Stop");
        ui.answers = {true};
        TProgressPress press(TProgressPress::TButton::Stop, 3);
        press.SaveScreenshotAs("ProgressWindowExplorer");
        tree->AminusBi->click();
        ASSERT_TRUE(press.Pressed());
        EXPECT_TRUE(press.ButtonEnabled()) << "Stop must be clickable while the main window is disabled";
        EXPECT_TRUE(press.ButtonUnderMouse());
        EXPECT_EQ(press.LayoutFaultsAtPress(), std::vector<std::string>{});
        EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
        // The pair under way at the click (at its start or inside it) is
        // finished, no further one; a stop that leaves no pair out ends the
        // job as a finished one.
        ExpectFirstDifferencesOnly(press.PressedAtStep());
        EXPECT_EQ(ui.messages, std::vector<std::string>{press.PressedAtStep() < kPairs
                                                            ? "You forced a Stop!"
                                                            : "Last (Ai-Bi) saved to: " + Difference(kPairs)});
        EXPECT_TRUE(w->isEnabled());
    }
    for (int i = 1; i <= kPairs; ++i) std::filesystem::remove(Difference(i));
    ui.questions.clear();
    ui.messages.clear();
    {
        SCOPED_TRACE("Abort answered No");
        ui.answers = {false};
        TProgressPress press(TProgressPress::TButton::Abort, 3);
        tree->AminusBi->click();
        ASSERT_TRUE(press.Pressed());
        EXPECT_TRUE(press.ButtonEnabled());
        EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want ABORT?"});
        ExpectFirstDifferencesOnly(kPairs);
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Last (Ai-Bi) saved to: " + Difference(kPairs)});
        EXPECT_TRUE(w->isEnabled());
    }
    for (int i = 1; i <= kPairs; ++i) std::filesystem::remove(Difference(i));
    ui.messages.clear();
    {
        SCOPED_TRACE("Abort answered Yes");
        ui.answers = {true};
        TProgressPress press(TProgressPress::TButton::Abort, 3);
        int writtenAtPress = -1;
        press.NoteAtPress([&] { writtenAtPress = Written(); });
        // The handler itself: the end of the program (an exception here) must
        // not unwind through Qt's own frames.
        try {
            tree->AminusBiClick();
        } catch (const ProgramEnded&) {
        }
        ASSERT_TRUE(press.Pressed());
        EXPECT_EQ(ui.programEnds, 1) << "the program must be ended through the user-interface layer";
        EXPECT_TRUE(ui.messagesBeforeEnd.empty()) << "no message before the end";
        // Pressed inside a pair, the program ends there (its output removed);
        // pressed at a pair's start, that pair may be finished before the job
        // sees the abort. Either way the pairs finished before the press stay
        // and no pair after the pressed one is begun.
        const int written = Written();
        EXPECT_GE(written, writtenAtPress) << "a difference written before the press was removed";
        EXPECT_LE(written, press.PressedAtStep()) << "a pair after the pressed one";
        ExpectFirstDifferencesOnly(written);
    }
}

// A window manager's close reaches a window that is disabled for a job; it
// arrives as a close of the window's handle.
TEST_F(ExplorerStopAbort, TheMainWindowStaysWhenClosedDuringAJob) {
    const std::string closeQuestion =
        "Saving all results is your responsibility.\r\nAre you sure you want to close the sTOMIRA/eTOMIRA session?";
    ui.answers = {true, true};  // a close question, were one asked, answered Yes
    bool closed = false, shownAfterClose = false;
    QTimer atThirdPair;
    atThirdPair.setInterval(0);
    QObject::connect(&atThirdPair, &QTimer::timeout, [&] {
        TPrgForm* form = PrgForm();
        if (closed || !form || !form->isVisible() || form->Position() < 3) return;
        closed = true;
        w->windowHandle()->close();  // the window manager's close (title bar, Alt+F4)
        w->close();                  // the program's own (File > Exit)
        shownAfterClose = w->isVisible();
    });
    atThirdPair.start();
    tree->AminusBi->click();
    atThirdPair.stop();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(shownAfterClose);
    EXPECT_TRUE(ui.questions.empty()) << ::testing::PrintToString(ui.questions);
    EXPECT_EQ(Written(), kPairs);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Last (Ai-Bi) saved to: " + Difference(kPairs)});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    // After the job a close asks as before.
    ui.questions.clear();
    ui.answers = {false};
    ASSERT_TRUE(w->windowHandle());
    w->windowHandle()->close();
    EXPECT_EQ(ui.questions, std::vector<std::string>{closeQuestion});
    EXPECT_TRUE(w->isVisible());
}

}  // namespace
