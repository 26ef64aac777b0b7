// Stop and Abort as a user gives them in the explorer: the file tree's pair
// differences run under the program's own progress window, whose shown
// buttons are clicked while the job runs. And a close of the main window
// during such a job.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "ExplorerFixture.h"
#include "JobNotices.h"
#include "MemoLines.h"
#include "AppUserInterface.h"
#include "BoxUser.h"
#include "QueuedClick.h"
#include "ProgressPress.h"
#include "StopInCommit.h"
#include "StmxBlocks.h"
#include "TextInput.h"
#include "WaitFor.h"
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
            if (i <= n && FileExists(Difference(i))) {
                EXPECT_EQ(ReadTextLines(Difference(i)).size(), 3u) << "a whole difference " << i;
            }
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
        int writtenAtPress = 0;
        press.NoteAtPress([&] { writtenAtPress = Written(); });
        tree->AminusBi->click();
        ASSERT_TRUE(press.Pressed());
        EXPECT_TRUE(press.ButtonEnabled()) << "Stop must be clickable while the main window is disabled";
        EXPECT_TRUE(press.ButtonUnderMouse());
        EXPECT_EQ(press.LayoutFaultsAtPress(), std::vector<std::string>{});
        EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
        // The pair under way at the click is left unwritten (or finished,
        // when the click came as its file was written), no further one is
        // begun; a stop that leaves no pair out ends the job as a finished
        // one.
        // A click that lands as the pair's file is written out to the disk
        // (a wait of its commit) ends the wait: that pair is not written.
        const int written = Written();
        EXPECT_TRUE(written == writtenAtPress || written == writtenAtPress + 1) << written << " " << writtenAtPress;
        EXPECT_LE(written, press.PressedAtStep());
        ExpectFirstDifferencesOnly(written);
        std::vector<std::string> kept;
        for (int i = 1; i <= written; ++i) kept.push_back(Difference(i));
        ASSERT_EQ(ui.messages.size(), 1u);
        if (ui.messages.front().find(OutputInWorkWords) != std::string::npos)
            EXPECT_EQ(ui.messages.front(), StoppedInItsCommitMessage(kept, Difference(written + 1)));
        else
            EXPECT_EQ(ui.messages.front(), written < kPairs ? StoppedJobMessage(StmxStopped(), {}, kept)
                                                            : "Last (Ai-Bi) saved to: " + Difference(kPairs));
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

// The end message of a list job opens over the main window, whatever window
// the user left active during the job: a view of the program, a message box.
TEST_F(ExplorerStopAbort, TheEndMessageOpensOverTheMainWindowWhateverWindowIsActive) {
    TQtUserInterface qtUi;
    SetUI(&qtUi);
    QWidget view;  // as the supra-threshold window left open during the job
    view.resize(300, 200);
    view.show();
    QMessageBox notice(QMessageBox::Information, "sTOMIRA", "An earlier notice", QMessageBox::Ok);
    notice.setModal(false);
    // Each message box the job opens, noted and answered as the user does.
    std::vector<QWidget*> parents;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            parents.push_back(box->parentWidget());
            box->buttons().front()->click();
        }
    });
    answer.start(5);
    for (QWidget* other : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&notice)}) {
        SCOPED_TRACE(other == &view ? "a view active" : "a message box active");
        for (int i = 1; i <= kPairs; ++i) std::filesystem::remove(Difference(i));
        if (other == &notice) notice.show();
        // The other window is the active one as the job ends (the progress
        // window closes): the user brought it to the front meanwhile.
        bool activeAtEnd = false;
        struct TAtEnd : QObject {
            std::function<void()> act;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Hide) act();
                return false;
            }
        } atEnd;
        atEnd.act = [&] {
            QApplication::setActiveWindow(other);
            activeAtEnd = QApplication::activeWindow() == other;
        };
        PrgForm()->installEventFilter(&atEnd);
        parents.clear();
        tree->AminusBi->click();
        PrgForm()->removeEventFilter(&atEnd);
        ASSERT_TRUE(activeAtEnd);
        EXPECT_EQ(Written(), kPairs);
        EXPECT_EQ(parents, std::vector<QWidget*>{w}) << "over the main window";
    }
    answer.stop();
    SetUI(&ui);
}

// ave(A)-ave(B) of source images: List A's average, List B's, then their
// difference are one job. A Stop confirmed in any part ends the job there:
// nothing is written after the press, and the job ends with "You forced a
// Stop!", naming the averages written before it (complete, they stay).
struct ExplorerAveragesStop : ExplorerFixture {
    TTreeForm* tree = nullptr;
    std::string folder;
    void SetUp() override {
        ExplorerFixture::SetUp();
        Start();
        w->resize(1000, 700);
        w->show();
        tree = w->TreeForm;  // the program's progress window
        folder = sys.File("I/");
        std::filesystem::create_directories(folder);
        for (const char* n : {"a1", "a2", "b1", "b2"}) WriteStmx(folder + n + ".stmx", 9);
        AppendMemoLines(tree->MemoA, {folder + "a1.stmx", folder + "a2.stmx"});
        AppendMemoLines(tree->MemoB, {folder + "b1.stmx", folder + "b2.stmx"});
    }
    // Every file of the folder but the four images.
    std::set<std::string> Outputs() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
        for (const char* n : {"a1.stmx", "a2.stmx", "b1.stmx", "b2.stmx"}) out.erase(n);
        return out;
    }
};

// Images read and written in blocks of two frames.
struct TSmallBlocks {
    TSmallBlocks() { SetStmxBlockFrames(2); }
    ~TSmallBlocks() { SetStmxBlockFrames(0); }
};

TEST_F(ExplorerAveragesStop, AStopInAnyPartOfAveAMinusAveBWritesNothingAfterThePress) {
    const TSmallBlocks blocks;  // every image read and written in several blocks
    const std::string aveA = folder + "ave.stmx", aveB = folder + "ave-1.stmx";
    struct Part {
        const char* name;
        std::function<bool()> when;  // the part under way
        std::vector<std::string> kept;
    } parts[] = {
        {"List A's average", [] { return true; }, {}},
        {"List B's average", [&] { return FileExists(aveA); }, {aveA}},
        {"the difference", [&] { return FileExists(aveB); }, {aveA, aveB}},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        for (const char* f : {"ave.stmx", "ave-1.stmx", "ave-Minus-ave-1.stmx"}) std::filesystem::remove(folder + f);
        tree->MemoA->clear();
        tree->MemoB->clear();
        AppendMemoLines(tree->MemoA, {folder + "a1.stmx", folder + "a2.stmx"});
        AppendMemoLines(tree->MemoB, {folder + "b1.stmx", folder + "b2.stmx"});
        ui.messages.clear();
        ui.answers = {true};  // "Are you sure you want STOP?"
        TProgressPress press(TProgressPress::TButton::Stop, part.when);
        std::set<std::string> atPress;
        press.NoteAtPress([&] { atPress = Outputs(); });
        tree->aveAminusB->click();
        ASSERT_TRUE(press.Pressed());
        EXPECT_TRUE(press.ButtonEnabled());
        EXPECT_EQ(Outputs(), atPress) << "an output written after the press, or a partial file";
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back(), StoppedJobMessage(StmxStopped(), {}, part.kept));
        EXPECT_EQ(ui.kinds.back(), TMessageKind::Warning);
        EXPECT_EQ(std::count_if(ui.messages.begin(), ui.messages.end(),
                                [](const std::string& m) { return m.starts_with("You forced a Stop!"); }),
                  1);
        EXPECT_FALSE(FileExists(folder + "ave-Minus-ave-1.stmx"));
        for (const std::string& f : atPress) EXPECT_EQ(FileSizeOf(folder + f), 9 * 6239 * 4) << "whole: " << f;
        EXPECT_TRUE(w->isEnabled());
    }
}

// A Stop click given as List A's average ends, still queued when the
// window closes, reaches the window: its question is asked over the real
// boxes, and the confirmed Stop ends the job there: neither List B's
// average nor the difference is written. The click is given as the write
// takes the list's last step (its last line highlighted, the gauge full):
// the events of that step have run, the commit and the window's close come
// next. The click lands wherever the job's events run next: in a wait of
// the average's commit (written out to the disk before it takes its name),
// which takes the average back, or once it is in place, which keeps it.
TEST_F(ExplorerAveragesStop, AStopClickGivenAsListAsAverageEndsIsAskedAndEndsTheJob) {
    TQtUserInterface qtUi;
    SetUI(&qtUi);
    TBoxUser user;
    user.answers = {true};  // "Are you sure you want STOP?"
    bool clicked = false;
    const QMetaObject::Connection atLastStep =
        QObject::connect(tree->MemoA, &QPlainTextEdit::cursorPositionChanged, [&] {
            TPrgForm* form = PrgForm();
            if (clicked || !form || !form->isVisible()) return;
            if (tree->MemoA->textCursor().blockNumber() != 1 || form->Position() < form->Gauge1->maximum()) return;
            clicked = true;
            PostClick(form->StopButt);
        });
    tree->aveAminusB->click();
    QObject::disconnect(atLastStep);
    SetUI(&ui);
    ASSERT_TRUE(clicked);
    // List A's average is complete and stays: the message says so (its
    // name in the message's details).
    std::vector<std::string> texts = user.Texts();
    for (std::string& t : texts) std::erase(t, '\r');
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Are you sure you want STOP?");
    if (texts[1].starts_with("You forced a Stop!\nNothing was written")) {
        EXPECT_EQ(Outputs(), std::set<std::string>{}) << "taken back in its commit";
    } else {
        EXPECT_TRUE(texts[1].starts_with("You forced a Stop!\n1 output written before the Stop is complete and kept:"))
            << texts[1];
        EXPECT_EQ(Outputs(), std::set<std::string>{"ave.stmx"}) << "List A's average only";
        EXPECT_EQ(FileSizeOf(folder + "ave.stmx"), 9 * 6239 * 4);
    }
    EXPECT_TRUE(w->isEnabled());
}

}  // namespace
