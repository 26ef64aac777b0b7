// The progress window and the boxes of the user-interface layer above the
// program's stay-on-top windows (the explorer's supra-threshold window, its
// pop-ups) while one is shown, plain windows otherwise; and a click queued
// on the progress window as a phase of a job ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <string>
#include <vector>

#include "AppUserInterface.h"
#include "BoxUser.h"
#include "JobGuard.h"
#include "QueuedClick.h"
#include "ScriptedUI.h"
#include "WaitFor.h"
#include "uProgressForm1.h"

namespace {

bool OnTop(const QWidget* w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// Whether a window was raised since it was last shown (a raise sends a
// z-order change; a dialog's show sends one too, before its show event).
struct TRaisedAfterShow : QObject {
    bool raised = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) raised = false;
        if (e->type() == QEvent::ZOrderChange) raised = true;
        return false;
    }
};

struct TQtUiInstalled {
    TQtUserInterface ui;
    TQtUiInstalled() { SetUI(&ui); }
    ~TQtUiInstalled() { SetUI(nullptr); }
};

TEST(AboveOwnWindows, TheProgressWindowAndTheJobsBoxesStayOnTopExactlyWhileAWindowOfTheProgramDoes) {
    enum TState { Shown, Hidden, Minimised };
    const Qt::WindowFlags supra = Qt::Window | Qt::WindowStaysOnTopHint;
    const struct {
        const char* name;
        Qt::WindowFlags flags;
        TState state;
        bool onTop;
    } cases[] = {
        {"a plain window of the program shown", Qt::Window, Shown, false},
        {"the supra-threshold window shown", supra, Shown, true},
        {"a stay-on-top pop-up shown", Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, Shown, true},
        {"the supra-threshold window closed", supra, Hidden, false},
        {"the supra-threshold window minimised", supra, Minimised, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TQtUiInstalled qtUi;
        auto* main = new QMainWindow;
        main->menuBar()->addMenu("DataType");
        QToolBar* tools = main->addToolBar("Tools");
        tools->addAction("Slices");
        main->resize(600, 400);
        main->show();
        TPrgForm* form = CreateProgressWindow(main);
        auto* other = new QWidget(main, c.flags);  // as the explorer's: a window of the main window's
        other->resize(300, 200);
        if (c.state == Shown) other->show();
        if (c.state == Minimised) other->showMinimized();
        TRaisedAfterShow raises;
        form->installEventFilter(&raises);
        TBoxUser user;
        user.answers = {false};  // "Are you sure you want STOP?"
        {
            TJobGuard guard(main);
            form->StartProgress(nullptr, 1, 3, true, true, false);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(OnTop(form), c.onTop);
            EXPECT_TRUE(raises.raised) << "raised as it is shown";
            ASSERT_TRUE(form->windowHandle());
            // Above every window of the program while one stays on top, else
            // above its owner.
            EXPECT_EQ(form->windowHandle()->transientParent(), c.onTop ? nullptr : main->windowHandle());
            QTest::mouseClick(form->StopButt, Qt::LeftButton, Qt::NoModifier, form->StopButt->rect().center());
            form->StepProgress();
            UI().ShowMessage("A failure shown during the job");
            ShowJobEndMessage("Finished");
        }
        ASSERT_EQ(user.Texts(), (std::vector<std::string>{"Are you sure you want STOP?",
                                                          "A failure shown during the job", "Finished"}));
        for (const auto& seen : user.seen) {
            EXPECT_EQ(seen.onTop, c.onTop) << seen.text;
            EXPECT_TRUE(seen.shown) << seen.text;
            EXPECT_TRUE(seen.raised) << seen.text;
            EXPECT_EQ(seen.transientForNone, c.onTop) << seen.text;
        }
        EXPECT_FALSE(form->Stopped());
        // The boxes over the main window leave its bars part of it: bars made
        // native windows of their own are no longer drawn with it (after the
        // job they kept their disabled look and the image of closed menus).
        for (const QWidget* bar : {static_cast<QWidget*>(main->menuBar()), static_cast<QWidget*>(tools)}) {
            EXPECT_FALSE(bar->testAttribute(Qt::WA_NativeWindow)) << bar->metaObject()->className();
            EXPECT_FALSE(bar->internalWinId()) << bar->metaObject()->className();
        }
        delete main;
    }
}

// The stay-on-top windows shown and closed while a job runs: the progress
// window follows them as the job's events run, and stays shown above its
// owner.
TEST(AboveOwnWindows, TheProgressWindowFollowsStayOnTopWindowsShownAndClosedDuringAJob) {
    const TQtUiInstalled qtUi;
    QWidget main;
    main.resize(600, 400);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    QWidget popUp(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    popUp.resize(200, 100);
    {
        TJobGuard guard(&main);
        form->StartProgress(nullptr, 1, 10, true, true, false);
        EXPECT_FALSE(OnTop(form)) << "no window of the program stays on top";
        popUp.show();
        form->StepProgress();
        EXPECT_TRUE(OnTop(form));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowHandle()->transientParent(), nullptr) << "above every window of the program";
        EXPECT_FALSE(main.isEnabled());
        // Raised again as the job's events run: a click on the pop-up (the
        // window manager raises it) does not leave it above for long.
        TRaisedAfterShow raises;
        form->installEventFilter(&raises);
        EXPECT_TRUE(WaitUntil([&] {
            form->LetEventsRun();
            return raises.raised;
        }));
        form->removeEventFilter(&raises);
        // Kept above every window of the program, it has no owner to come
        // back with: minimised by the window manager, it comes back as the
        // job's events run, Stop and Abort within reach.
        form->setWindowState(form->windowState() | Qt::WindowMinimized);
        EXPECT_TRUE(WaitUntil([&] {
            form->LetEventsRun();
            return !form->isMinimized();
        }));
        EXPECT_TRUE(form->isVisible());
        popUp.hide();
        form->StepProgress();
        EXPECT_FALSE(OnTop(form)) << "on top of other programs with no window of its own to stay above";
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowHandle()->transientParent(), main.windowHandle()) << "above its owner again";
    }
    EXPECT_TRUE(main.isEnabled());
    popUp.show();
    {
        TJobGuard guard(&main);  // the next job, the pop-up shown from its start
        form->StartProgress(nullptr, 1, 10, true, true, false);
        EXPECT_TRUE(OnTop(form));
    }
    EXPECT_FALSE(form->isVisible());
}

// ave(A)-ave(B) ends List A's average (its window closes, its message opens
// modal), then starts List B's. A click on Stop given as List A's last work
// was done, still queued when the window closes, is asked before the window
// goes, and the confirmed Stop holds for List B's part.
TEST(AboveOwnWindows, AStopClickQueuedAsAPhaseEndsIsAskedAndHoldsForTheRestOfTheJob) {
    const TQtUiInstalled qtUi;
    QWidget main;
    main.resize(600, 400);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    TBoxUser user;
    user.answers = {true};
    bool stoppedInTheNextPhase = false;
    {
        const TProgressJob job(*form);
        {
            TJobGuard guard(&main);
            form->StartProgress(nullptr, 1, 2, true, true, false);
            form->StepProgress();  // the last step: its events have run
            ASSERT_TRUE(form->isVisible());
            PostClick(form->StopButt);
        }  // the window closes
        UI().ShowJobMessage("Average saved to: ave.stmx");
        {
            TJobGuard guard(&main);
            form->StartProgress(nullptr, 1, 2, true, true, false);
            stoppedInTheNextPhase = form->Stopped();
        }
    }
    EXPECT_EQ(user.Texts(), (std::vector<std::string>{"Are you sure you want STOP?", "Average saved to: ave.stmx"}));
    EXPECT_TRUE(stoppedInTheNextPhase);
    EXPECT_EQ(form->StopButt->text(), "Stopping...");
}

// Every modal window of the program (not only the boxes of the
// user-interface layer: "Current information" is a dialog of the explorer's
// own, opened with exec) opens above the program's stay-on-top windows while
// one is shown, and is raised again while it is the window to answer (a
// click on the stay-on-top window raises that one); with none shown it is a
// plain window over its parent, and a hint it has by design stays.
TEST(AboveOwnWindows, EveryModalWindowOpensAboveTheStayOnTopWindowsOfTheProgram) {
    const TModalsAboveOwnWindows modalsAbove;
    QWidget main;
    main.resize(600, 400);
    main.show();
    QWidget supra(&main, Qt::Window | Qt::WindowStaysOnTopHint);
    supra.resize(300, 200);
    const struct {
        const char* what;
        bool supraShown;
        bool ownHint;
        bool onTop, transientForNone;
    } cases[] = {
        {"the supra-threshold window shown", true, false, true, true},
        {"the same dialog again, none shown", false, false, false, false},
        {"a dialog that stays on top by design, the supra-threshold window shown", true, true, true, true},
        {"a dialog that stays on top by design, none shown", false, true, true, false},
    };
    QDialog plain(&main), onTopByDesign(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        supra.setVisible(c.supraShown);
        QDialog& dialog = c.ownHint ? onTopByDesign : plain;
        dialog.resize(250, 150);
        TRaisedAfterShow raises;
        dialog.installEventFilter(&raises);
        bool onTop = false, transientForNone = false, raisedAfterShow = false, raisedAfterAClick = false;
        TAnswerModal answer(&dialog, [&] {
            onTop = OnTop(&dialog);
            transientForNone = dialog.windowHandle() && !dialog.windowHandle()->transientParent();
            raisedAfterShow = WaitUntil([&] { return raises.raised; });
            if (c.onTop) {
                raises.raised = false;
                supra.raise();  // the window manager's answer to a click on it
                raisedAfterAClick = WaitUntil([&] { return raises.raised; });
            }
            dialog.accept();
        });
        dialog.exec();
        dialog.removeEventFilter(&raises);
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(onTop, c.onTop);
        EXPECT_EQ(transientForNone, c.transientForNone);
        EXPECT_TRUE(raisedAfterShow);
        if (c.onTop) {
            EXPECT_TRUE(raisedAfterAClick);
        }
    }
}

// Stacking by the stay-on-top hint, raises and windows transient for none
// is an X window manager's: on Wayland a box kept above its parent only by
// being transient for it must stay so.
TEST(AboveOwnWindows, OnlyAnXWindowManagerStacksByHintsAndRaises) {
    const struct {
        const char* platform;
        bool stacks;
    } cases[] = {
        {"xcb", true},
        {"wayland", false},
        {"wayland-egl", false},
        {"offscreen", true},  // the tests' stand-in for the X desktop
        {"eglfs", false},
    };
    for (const auto& c : cases) EXPECT_EQ(StacksAboveOwnWindows(c.platform), c.stacks) << c.platform;
}

}  // namespace
