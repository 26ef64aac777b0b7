/*
 * Google Test cases for a Qt program's UI layer: the progress window TPrgForm with its Stop and
 * Abort buttons, the TJobGuard that holds a main window disabled for a job, the window each job
 * message opens over, number reading and value prompts, the save-file frame, dialog filter
 * conversion and BMP writing. Most tests install a TScriptedUI, which records messages, questions,
 * prompts and file choices and answers from queues instead of opening dialogs; one test uses the
 * real TQtUserInterface and a timer that clicks each message box. Tests register their form
 * through SetPrgForm or CreateProgressWindow and clear it afterwards. A job runs as guard, then
 * StartProgress, StepProgress and EndProgress per phase, then ShowJobEndMessage.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AppUserInterface.h"
#include "JobGuard.h"
#include "PictureFile.h"
#include "ProgressPress.h"
#include "ScriptedUI.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "WaitFor.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uGetValModal.h"
#include "uProgressForm1.h"

namespace {

// Members are built in declaration order and destroyed in reverse, so the scripted UI is in place
// before the form exists and outlives it; the destructor body unregisters the form before the form
// itself is destroyed.
struct ProgressFixture : ::testing::Test {
    TScriptedUI ui;
    QWidget owner;
    TPrgForm form;
    ProgressFixture() {
        // Shown so the tests can minimise and restore it as a real top-level window.
        owner.show();
        // From here PrgForm() returns this form until the destructor clears it.
        SetPrgForm(&form);
    }
    ~ProgressFixture() override { SetPrgForm(nullptr); }
};

TEST_F(ProgressFixture, OwnerStaysDisabledUntilTheJobEnds) {
    // Range 1 to 3: the test expects the window to hide on the second step, when the gauge reaches
    // 3, while the owner stays disabled.
    form.StartProgress(&owner, 1, 3, true, true, true);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(owner.isEnabled());
    form.StepProgress();  // item 1
    EXPECT_TRUE(form.isVisible());
    form.StepProgress();  // item 2: the gauge reaches its maximum and the window closes
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(owner.isEnabled()) << "an early close must not let a second job start";
    form.StepProgress();  // item 3
    EXPECT_EQ(form.Position(), 3);
    // Only EndProgress gives the owner back; hiding the window at the gauge's end does not, and a
    // repeated EndProgress is expected to be harmless.
    form.EndProgress();
    EXPECT_TRUE(owner.isEnabled());
    form.EndProgress();  // a second end changes nothing
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgramProgressWindow, StaysClickableWhileItsMainWindowIsDisabledAndGoesWithIt) {
    TScriptedUI ui;
    // Allocated on the heap so its deletion at the end can be seen to take the progress window
    // with it.
    auto* main = new QWidget;
    std::vector<bool> enabledAtMessage;
    // Records, for each message the scripted UI receives, whether the main window was enabled at
    // that moment.
    ui.onMessage = [&](const std::string&) { enabledAtMessage.push_back(main->isEnabled()); };
    main->resize(600, 400);
    main->show();
    QPointer<TPrgForm> form = CreateProgressWindow(main);
    ASSERT_EQ(PrgForm(), form.data());
    {
        TJobGuard guard(main);
        // A null owner: the guard has already disabled the main window, and the test expects the
        // form's buttons to stay enabled regardless.
        form->StartProgress(nullptr, 1, 5, true, true, true);
        EXPECT_FALSE(main->isEnabled());
        ASSERT_TRUE(form->isVisible());
        EXPECT_TRUE(form->StopButt->isEnabled());
        EXPECT_TRUE(form->AbortButt->isEnabled());
        // The single queued answer confirms the "Are you sure you want STOP?" question the click
        // raises.
        ui.answers = {true};
        QTest::mouseClick(form->StopButt, Qt::LeftButton, Qt::NoModifier, form->StopButt->rect().center());
        EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
        EXPECT_TRUE(form->Stopped());
        // Kept above the window it disables.
        ASSERT_TRUE(form->windowHandle());
        EXPECT_EQ(form->windowHandle()->transientParent(), main->windowHandle());
        // The job's end message: over the enabled window, the progress closed.
        ShowJobEndMessage("You forced a Stop!");
        EXPECT_EQ(enabledAtMessage, std::vector<bool>{true});
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_TRUE(main->isEnabled());
    // Outside a job the message is simply shown.
    ShowJobEndMessage("Finished");
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"You forced a Stop!", "Finished"}));
    delete main;
    // The QPointer turns null because the form was destroyed together with its main window, and
    // the global registration is expected to be gone too.
    EXPECT_TRUE(form.isNull()) << "the progress window goes with its main window";
    EXPECT_EQ(PrgForm(), nullptr);
}

// A confirmed Stop belongs to the job: the later phases of the job keep it
// (and its button says so), an item's gauge in the shown window keeps it;
// the next job starts without it. The headless progress of the tests keeps
// the same protocol.
TEST(ProgramProgressWindow, AConfirmedStopHoldsForTheWholeJobAndTheNextJobClearsIt) {
    TScriptedUI ui;
    QWidget main;
    main.resize(600, 400);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    {
        TJobGuard guard(&main);
        // The confirmed Stop below comes during the first phase; the later StartProgress calls
        // show whether it survives.
        form->StartProgress(nullptr, 1, 3, true, true, false);
        ui.answers = {true};
        QTest::mouseClick(form->StopButt, Qt::LeftButton, Qt::NoModifier, form->StopButt->rect().center());
        ASSERT_TRUE(form->Stopped());
        form->EndProgress();
        // Ending one phase and starting another inside the same guard counts as the same job, so
        // Stopped() stays true.
        form->StartProgress(nullptr, 1, 5, true, true, false);  // the job's next phase
        EXPECT_TRUE(form->Stopped());
        EXPECT_EQ(form->StopButt->text(), "Stopping...");
        // Resets the gauge to the range 1 to 20 at position 1 for one item, without clearing the
        // Stop or hiding the window.
        form->StartItemGauge(1, 20);  // an item's own gauge
        EXPECT_TRUE(form->Stopped());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->Gauge1->maximum(), 20);
        EXPECT_EQ(form->Position(), 1);
    }
    {
        // A new guard alone clears the Stop, before any StartProgress of the new job.
        TJobGuard guard(&main);  // the next job
        EXPECT_FALSE(form->Stopped());
        form->StartProgress(nullptr, 1, 3, true, true, false);
        EXPECT_FALSE(form->Stopped());
        EXPECT_EQ(form->StopButt->text(), "Stop");
    }
    // The headless progress, scoped by TProgressJob instead of a guard, is expected to follow the
    // same rule.
    THeadlessProgress headless;
    {
        const TProgressJob job(headless);
        headless.StartProgress(1, 2, true, true, false);
        // The scripted stop fires at the first step; the next phase of the same TProgressJob must
        // still report it.
        headless.StopAtStep(1);
        headless.StepProgress();
        headless.StopAtStep(0);
        headless.StartProgress(1, 2, true, true, false);
        EXPECT_TRUE(headless.Stopped());
    }
    // A fresh TProgressJob starts the next job with the Stop cleared.
    const TProgressJob next(headless);
    EXPECT_FALSE(headless.Stopped());
}

// The window each message box of the program's UI layer opened over, noted
// as a user answers it (its first button).
struct TBoxesAnswered {
    // The parent of every message box answered, in the order they opened.
    std::vector<QWidget*> parents;
    QTimer timer;
    TBoxesAnswered() {
        // Every 5 ms the timer looks for an active modal QMessageBox, records its parent and
        // clicks its first button, so the box's modal loop returns and the test goes on.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                parents.push_back(box->parentWidget());
                box->buttons().front()->click();
            }
        });
        timer.start(5);
    }
};

// Uses the real Qt UI so the parent of each real QMessageBox can be checked.
TEST(JobMessages, OpenOverTheMainWindowWhateverWindowWasActive) {
    TQtUserInterface qtUi;
    SetUI(&qtUi);
    auto* main = new QWidget;
    main->resize(600, 400);
    main->show();
    QWidget other;
    other.resize(200, 100);
    other.show();
    TPrgForm* form = CreateProgressWindow(main);
    // Returns whether the window became the application's active window, waiting because
    // activation goes through the window system.
    auto activate = [](QWidget* w) {
        w->activateWindow();
        return WaitUntil([w] { return QApplication::activeWindow() == w; });
    };
    TBoxesAnswered boxes;
    {
        // The user clicked the progress window: its Stop question opens over
        // it, so does a message while the job holds the main window; the end
        // message opens over the main window.
        TJobGuard guard(main);
        form->StartProgress(nullptr, 1, 3, true, true, false);
        // With the progress window active, the Stop question, a job message and the end message
        // are expected to open over form, form and main in that order.
        ASSERT_TRUE(activate(form));
        QTest::mouseClick(form->StopButt, Qt::LeftButton, Qt::NoModifier, form->StopButt->rect().center());
        UI().ShowMessage("A notice of the job");
        ShowJobEndMessage("Finished");
        EXPECT_EQ(boxes.parents, (std::vector<QWidget*>{form, form, main}));
    }
    {
        // Another window of the program active at the end.
        TJobGuard guard(main);
        form->StartProgress(nullptr, 1, 3, true, true, false);
        ASSERT_TRUE(activate(&other));
        // Cleared after activation so only the end message's box is counted.
        boxes.parents.clear();
        ShowJobEndMessage("Finished");
        EXPECT_EQ(boxes.parents, std::vector<QWidget*>{main});
    }
    // A job's end message shown once the job is over (a list job's success
    // path) opens over the main window too.
    boxes.parents.clear();
    // The guard is gone here, yet the test expects the end message to open over the main window
    // rather than the active one.
    ASSERT_TRUE(activate(&other));
    ShowJobEndMessage("Average saved to: ave.stmx");
    EXPECT_EQ(boxes.parents, std::vector<QWidget*>{main});
    // Outside a job any other message opens over the active window.
    boxes.parents.clear();
    ASSERT_TRUE(activate(&other));
    // An ordinary message outside a job is expected to use the active window as its parent.
    UI().ShowMessage("Not a job's");
    EXPECT_EQ(boxes.parents, std::vector<QWidget*>{&other});
    // The UI is unset before the main window, and the progress window with it, is deleted.
    SetUI(nullptr);
    delete main;
}

TEST(ProgramProgressWindow, MinimisedDuringAJobItComesBackNormalAtTheNext) {
    TScriptedUI ui;
    QWidget main;
    main.resize(600, 400);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    // The window offers no minimise, maximise or close buttons; minimising is still possible from
    // the window system, as the next block simulates.
    EXPECT_FALSE(form->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint))
        << "a title bar without buttons";
    {
        TJobGuard guard(&main);
        form->StartProgress(nullptr, 1, 5, true, true, true);
        form->showMinimized();  // as the window system minimises it from its title bar
        ASSERT_TRUE(form->isMinimized());
        // Five steps on the range 1 to 5 take the gauge to its end.
        for (int i = 0; i < 5; ++i) form->StepProgress();
        ShowJobEndMessage("Finished");
    }
    ui.answers = {true};  // "Are you sure you want STOP?"
    // Presses Stop once after the first step and notes whether the window was in its normal state
    // at that moment.
    TProgressPress press(TProgressPress::TButton::Stop, 1);
    {
        TJobGuard guard(&main);
        // Steps enough for the press to land in whichever event run first
        // comes after the first step.
        const int steps = 1000;
        // After the previous job left the window minimised, this start is expected to show it
        // normal again, with its transient parent set to the main window.
        form->StartProgress(nullptr, 1, steps, true, true, true);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
        ASSERT_TRUE(form->windowHandle());
        EXPECT_EQ(form->windowHandle()->transientParent(), main.windowHandle()) << "above the window it disables";
        // Steps until the press has been seen as a confirmed Stop; the 1000 steps only bound the
        // loop.
        for (int i = 0; i < steps && !form->Stopped(); ++i) form->StepProgress();
        ShowJobEndMessage("You forced a Stop!");
    }
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.WindowNormal()) << "Stop within reach";
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Finished", "You forced a Stop!"}));
    EXPECT_TRUE(main.isEnabled());
}

// A job without a guard: its owner, minimised with the progress window,
// comes back normal at EndProgress; one minimised before the job stays so.
TEST_F(ProgressFixture, AnOwnerMinimisedDuringTheJobComesBackAtItsEnd) {
    form.StartProgress(&owner, 1, 3, true, true, true);
    form.showMinimized();
    // Owner minimised after the job started, so EndProgress is expected to restore it.
    owner.showMinimized();
    form.StepProgress();
    form.EndProgress();
    EXPECT_FALSE(owner.isMinimized());
    EXPECT_TRUE(owner.isEnabled());

    // Minimised before the job starts, so EndProgress is expected to leave it minimised.
    owner.showMinimized();
    form.StartProgress(&owner, 1, 3, true, true, true);
    form.EndProgress();
    EXPECT_TRUE(owner.isMinimized());
    owner.showNormal();
}

// The window is disabled for the job: the control that had the keyboard gets
// it back at the end.
TEST(JobGuard, GivesTheKeyboardBackToItsControl) {
    TScriptedUI ui;
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus goes to the second edit, not the first, so the test can tell the exact control being
    // restored from a default focus choice.
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second);
    {
        TJobGuard guard(&window);
        EXPECT_FALSE(window.isEnabled());
        // Disabling the window takes the keyboard away from the edit.
        EXPECT_NE(QApplication::focusWidget(), second);
    }
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), second);
    (void)first;
}

TEST_F(ProgressFixture, AListJobsGaugeShowsTheItemsDoneAndAJobWithoutCaptionHasTheWindowsOwn) {
    // Two files: empty during the first, half during the second.
    form.StartListProgress(2, true, true);
    form.StepProgress();
    EXPECT_EQ(form.Gauge1->value() - form.Gauge1->minimum(), 0);
    form.StepProgress();
    EXPECT_EQ(form.Gauge1->value() - form.Gauge1->minimum(), 1);
    EXPECT_EQ(form.Gauge1->maximum() - form.Gauge1->minimum(), 2);
    // Both steps count even though the gauge shows one less.
    EXPECT_EQ(form.StepsTaken(), 2);
    EXPECT_TRUE(form.isVisible()) << "up until the job ends it";
    form.EndProgress();
    // A job's phases set their captions and clear them at its end.
    form.SetCaption("Computing the lead field");
    EXPECT_EQ(form.windowTitle().toStdString(), "Computing the lead field");
    // An empty caption is expected to fall back to the title "Progress".
    form.SetCaption("");
    EXPECT_EQ(form.windowTitle().toStdString(), "Progress");
}

TEST_F(ProgressFixture, SingleItemClosesAtTheFirstStep) {
    // A range of 5 to 5 is one item, so the first step reaches the maximum and hides the window.
    form.StartProgress(&owner, 5, 5, false, false, true);
    form.StepProgress();
    EXPECT_FALSE(form.isVisible());
    form.EndProgress();
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ProgressFixture, StopAsksAndIsClearedByTheNextStart) {
    form.StartProgress(&owner, 1, 10, true, true, true);
    // Declining the question leaves the job running and the button's text unchanged.
    ui.answers = {false};
    form.StopButt->click();
    EXPECT_EQ(ui.questions.back(), "Are you sure you want STOP?");
    EXPECT_FALSE(form.Stopped());
    EXPECT_EQ(form.StopButt->text(), "Stop");
    ui.answers = {true};
    form.StopButt->click();
    EXPECT_TRUE(form.Stopped());
    EXPECT_EQ(form.StopButt->text(), "Stopping...");
    // close() returns false because the window refuses a close request from the user.
    EXPECT_FALSE(form.close()) << "the user cannot close the window";
    form.EndProgress();
    // Compared with the earlier start, the fourth argument is now false, and the test expects the
    // Abort button to be hidden.
    form.StartProgress(&owner, 1, 2, false, true, true);
    EXPECT_FALSE(form.Stopped());
    EXPECT_EQ(form.StopButt->text(), "Stop");
    EXPECT_FALSE(form.AbortButt->isVisibleTo(&form));
    form.EndProgress();
}

TEST_F(ProgressFixture, AbortLetsTheJobCleanUpThenEndsTheProgram) {
    bool cleaned = false;
    auto job = [&] {
        // The guard scopes the job; ProgramEnded is expected to escape the lambda.
        TJobGuard guard(&owner);
        form.StartProgress(&owner, 1, 10, true, true, true);
        ui.answers = {true};
        form.AbortButt->click();
        EXPECT_EQ(ui.questions.back(), "Are you sure you want ABORT?");
        // After a confirmed Abort the step still returns, and Stopped() reports true so the job
        // can remove its partial output.
        form.StepProgress();
        if (form.Stopped()) cleaned = true;  // the job removes its partial output here
    };
    // Since cleaned is set by the lambda's last statement, the throw can only come from the
    // guard's destruction at the lambda's end.
    EXPECT_THROW(job(), ProgramEnded);
    EXPECT_TRUE(cleaned);
}

// A job inside one long item: the events run when the engine lets them (no
// more often than the interval), and only while the job holds the program.
TEST_F(ProgressFixture, InsideAnItemEventsRunOnlyWhileAJobHoldsTheProgram) {
    // Sleeps 10 ms past the interval so each following LetEventsRun is due to process events.
    auto due = [] { std::this_thread::sleep_for(std::chrono::milliseconds(TPrgForm::EventsInterval + 10)); };
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    due();
    // No StartProgress yet, so the form holds no job and the pending timer must not run.
    form.LetEventsRun();
    EXPECT_FALSE(ran) << "outside a job a click could start a second job inside this one";

    form.StartProgress(&owner, 1, 3, true, true, true);
    ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    due();
    form.LetEventsRun();
    EXPECT_TRUE(ran);

    // Stop pressed inside the item: asked at once, seen by the job.
    ui.answers = {true};
    // The click is queued with the button as context, so it runs only inside LetEventsRun.
    QTimer::singleShot(0, form.StopButt, &QPushButton::click);
    due();
    form.LetEventsRun();
    ASSERT_FALSE(ui.questions.empty());
    EXPECT_EQ(ui.questions.back(), "Are you sure you want STOP?");
    EXPECT_TRUE(form.Stopped());
    form.EndProgress();

    ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    due();
    form.LetEventsRun();
    EXPECT_FALSE(ran);
    // Drains the still-pending timer so its lambda, which captures ran by reference, runs before
    // ran goes out of scope.
    QCoreApplication::processEvents();
}

TEST_F(ProgressFixture, AbortPressedInsideAnItemEndsTheProgramThere) {
    int eventRunsAfterAbort = 0;
    auto job = [&] {
        TJobGuard guard(&owner);
        form.StartProgress(&owner, 1, 10, true, true, true);
        ui.answers = {true};
        QTimer::singleShot(0, form.AbortButt, &QPushButton::click);
        // 100 sleeps of 5 ms each give LetEventsRun several due runs inside one item.
        for (int i = 0; i < 100; ++i) {  // one long item
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            form.LetEventsRun();
            // Counts runs that return after the Abort question was asked; the expected zero means
            // the confirming run itself throws ProgramEnded.
            if (!ui.questions.empty()) ++eventRunsAfterAbort;
        }
    };
    EXPECT_THROW(job(), ProgramEnded);
    EXPECT_EQ(ui.questions.back(), "Are you sure you want ABORT?");
    EXPECT_EQ(eventRunsAfterAbort, 0) << "the job went on after a confirmed Abort";
    // The program end is requested once.
    EXPECT_EQ(ui.programEnds, 1);
}

TEST_F(ProgressFixture, JobGuardKeepsTheWindowDisabledForTheWholeJob) {
    {
        TJobGuard guard(&owner);
        EXPECT_TRUE(JobRunning());
        // A single-item range of 1 to 1: the step below ends the gauge, yet the guard keeps the
        // owner disabled.
        form.StartProgressSimple(&owner, 1, 1);
        form.StepProgress();
        EXPECT_FALSE(owner.isEnabled());
    }
    EXPECT_FALSE(JobRunning());
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ReadNum, RangeMessagesAndParsing) {
    TScriptedUI ui;
    TReadNum frame;
    const struct {
        const char* text;
        bool ok;
        const char* message;
    } intCases[] = {
        {"0", false, "Number less than 1"},
        {"2.5", false, "Invalid number"},
        {"7", true, ""},
        {" 7 ", true, ""},
        {"", false, "Invalid number"},
        {"1e3", false, "Invalid number"},
    };
    for (const auto& c : intCases) {
        ui.messages.clear();
        frame.NumEdit->setText(c.text);
        int x = -1;
        // Maximum 1e30 and minimum 1: "0" is below the minimum, " 7 " is accepted after trimming,
        // and "2.5", "1e3" and the empty text are rejected as invalid integers.
        EXPECT_EQ(frame.ReadIntValue(x, 1e30L, 1), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(x, 7);
        else EXPECT_EQ(ui.LastMessage(), c.message) << c.text;
    }
    long double e = 0;
    frame.NumEdit->setText("10");
    // The bounds are inclusive: 10 passes against a maximum of 10, while 10.0001 is refused.
    EXPECT_TRUE(frame.ReadExtValue(e, 10, 0));
    EXPECT_EQ(e, 10);
    frame.NumEdit->setText("10.0001");
    EXPECT_FALSE(frame.ReadExtValue(e, 10, 0));
    EXPECT_EQ(ui.LastMessage(), "Number greater than 10");
    EXPECT_EQ(ui.kinds.back(), TMessageKind::Warning);  // a refusal of what the user typed
    frame.NumEdit->setText("5");
    int n = 0;
    // A maximum of 4 rejects 5 whatever the minimum.
    EXPECT_FALSE(frame.ReadIntValue(n, 4, 1e-7L));
    EXPECT_EQ(ui.LastMessage(), "Number greater than 4");
    float f = 0;
    frame.NumEdit->setText("0.1");
    // The text is read as a float, so the result equals 0.1f exactly.
    EXPECT_TRUE(frame.ReadSingleValue(f, 1e30L, 0));
    EXPECT_EQ(f, 0.1f);
}

TEST(ValuePrompts, ClampAndFallBackToTheDefault) {
    TScriptedUI ui;
    // Each pair is an OK flag and the box's text, consumed one per prompt.
    ui.promptAnswers = {{true, "100"}, {true, "abc"}, {false, ""}};
    // Default 0, minimum 1, maximum 84: "100" is clamped down to 84, and the box shows the default
    // clamped up to 1.
    EXPECT_EQ(GetIntValueModal("ROI", "Number of ROIs", 0, 1, 84), 84);
    EXPECT_NE(ui.prompts[0].find("|1"), std::string::npos) << "the box shows the clamped default";
    // "abc" does not parse, so the clamped default 1 is returned.
    EXPECT_EQ(GetIntValueModal("ROI", "Number of ROIs", 0, 1, 84), 1);
    // A cancelled box returns the default 50, already inside 1 to 84.
    EXPECT_EQ(GetIntValueModal("ROI", "Number of ROIs", 50, 1, 84), 50);

    ui.promptAnswers = {{true, "200"}, {true, "x"}, {false, "1.5"}};
    // "200" is clamped to the maximum 125.
    EXPECT_EQ(GetRealValueModal("Filter settings", "Start frequency (Hz)", 1.5L, 0, 125), 125);
    EXPECT_EQ(GetRealValueModal("Filter settings", "Start frequency (Hz)", 1.5L, 0, 125), 1.5L);
    // Cancelled with the text "1.5", the result is 1.5, not the default -3 clamped to 0; the
    // prompt string is caption, prompt and clamped default joined by '|'.
    EXPECT_EQ(GetRealValueModal("Filter settings", "Start frequency (Hz)", -3, 0, 125), 1.5L)
        << "a cancelled box still uses its text";
    EXPECT_EQ(ui.prompts.back(), "Filter settings|Start frequency (Hz)|0");
}

TEST(SaveFileFrame, CheckCanCreateKeepsFilesAndReportsBadNames) {
    TScriptedUI ui;
    TTempDir dir;
    TSaveF frame;
    std::string existing = dir.File("x.crss");
    WriteTextFile(existing, "data");
    frame.SetSaveFileName(QString::fromStdString(existing));
    // An existing file counts as creatable and keeps its content.
    EXPECT_TRUE(frame.CheckCanCreate("Incorrect output filename or file exists"));
    EXPECT_EQ(ReadWholeFile(existing), "data");
    frame.SetSaveFileName(QString::fromStdString(dir.File("missing/x.crss")));
    EXPECT_FALSE(frame.CheckCanCreate("Incorrect output filename or file exists"));
    // A name in a missing directory is refused with the given text, ": " and the system's error
    // text.
    EXPECT_EQ(ui.LastMessage(), "Incorrect output filename or file exists: No such file or directory");
    ui.messages.clear();
    frame.SetSaveFileName("");
    // An empty name is refused without any message.
    EXPECT_FALSE(frame.CheckCanCreate(""));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(frame.FNedit->toolTip(), "Double-click to select");
    EXPECT_EQ(frame.FNedit->statusTip(), "Double-click to select");
    EXPECT_TRUE(frame.FNedit->isReadOnly());
}

TEST(SaveFileFrame, DoubleClickAsksForANameAndCancelKeepsIt) {
    TScriptedUI ui;
    TSaveF frame;
    frame.SD.Title = "Output file";
    frame.SD.Filter = "Cross spectrum (*.crss)|*.crss";
    frame.SetSaveFileName("/d/old.crss");
    ui.saveFileAnswers.push_back({false, ""});
    ui.saveFileAnswers.push_back({true, "/d/new.crss"});
    // The first answer is a cancel, so the name stays; the second sets both the field and the
    // edit.
    frame.FNeditDblClick();
    EXPECT_EQ(frame.SaveFileName, "/d/old.crss");
    frame.FNeditDblClick();
    EXPECT_EQ(frame.SaveFileName, "/d/new.crss");
    EXPECT_EQ(frame.FNedit->text(), "/d/new.crss");
    ASSERT_EQ(ui.fileChoices.size(), 2u);
    EXPECT_EQ(ui.fileChoices[0].Title, "Output file");
    EXPECT_EQ(ui.fileChoices[0].FileName, "/d/old.crss");
    // The dialog is opened with the frame's title and the current name as its starting point, and
    // with the overwrite prompt on.
    EXPECT_TRUE(ui.fileChoices[0].OverwritePrompt);
}

}  // namespace

TEST(DialogFilters, ProgramFiltersBecomeQtNameFilters) {
    // Description and pattern pairs separated by '|' become one Qt filter each, the pattern part
    // omitted here.
    EXPECT_EQ(QtNameFilters("Text files (*.txt)|*.txt|All files (*.*)|*.*"),
              (QStringList{"Text files (*.txt)", "All files (*.*)"}));
    // When the description lacks the patterns, they are appended in parentheses with ';' turned
    // into spaces.
    EXPECT_EQ(QtNameFilters("Pictures|*.bmp;*.jpg"), (QStringList{"Pictures (*.bmp *.jpg)"}));
    EXPECT_TRUE(QtNameFilters("").isEmpty());
    EXPECT_EQ(RefOfColor(ColorOfRef(0x00336699u)), 0x00336699u);
    // The lowest byte of the reference is the red component.
    EXPECT_EQ(ColorOfRef(0x000000FFu), QColor(255, 0, 0));
}

TEST(ScriptedChoices, AnswersComeFromTheQueuesAndCancelKeepsTheResult) {
    TScriptedUI ui;
    ui.saveFileAnswers.push_back({true, "/tmp/out.txt"});
    ui.colorAnswers.push_back({false, 0});
    std::string path = "old";
    TFileChoice choice;
    choice.Title = "Save";
    // The queued answer sets the path and returns true.
    EXPECT_TRUE(UI().ChooseSaveFile(choice, path));
    EXPECT_EQ(path, "/tmp/out.txt");
    // No queued answer remains, so the call reports false and leaves the path as it was.
    EXPECT_FALSE(UI().ChooseOpenFile(choice, path));
    EXPECT_EQ(path, "/tmp/out.txt");
    TColorRef c = 7;
    // A cancelled colour answer keeps the value 7.
    EXPECT_FALSE(UI().ChooseColor(c));
    EXPECT_EQ(c, 7u);
    ASSERT_EQ(ui.fileChoices.size(), 2u);
    EXPECT_EQ(ui.fileChoices[0].Title, "Save");
}

// Written a block of rows at a time: the bytes of the image writer's 24-bit
// BMP of the picture, whatever its format, size (rows padded to four bytes,
// several blocks) and resolution.
TEST(PictureFile, BmpHasTheImageWritersBytes) {
    TTempDir dir;
    // The expected bytes: the picture converted to 24-bit RGB and written by Qt's own BMP writer.
    auto writers = [](const QImage& picture) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    };
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied};
    // Row widths of 3, 21 and 393 bytes pad to 4, 24 and 396; 200 rows give several blocks.
    const QSize sizes[] = {{1, 1}, {7, 5}, {131, 200}};
    for (QImage::Format format : formats)
        for (QSize size : sizes) {
            QImage picture(size, format);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    picture.setPixelColor(x, y, QColor((x * 37) % 256, (y * 11) % 256, (x + y) % 256, (x * y) % 200 + 55));
            // Only the 7-wide pictures get a non-default resolution, which the header must carry.
            if (size.width() == 7) picture.setDotsPerMeterX(3780), picture.setDotsPerMeterY(2000);
            const std::string name = dir.File("pic.bmp");
            SavePictureBmp(picture, name);
            EXPECT_TRUE(ReadWholeFile(name) == writers(picture))
                << "format " << int(format) << ", " << size.width() << " x " << size.height();
        }
}

// Inside a job the events run while a picture is written.
TEST(PictureFile, AJobsEventsRunWhileAPictureIsWritten) {
    TScriptedUI ui;
    TTempDir dir;
    QWidget main;
    TPrgForm form;
    SetPrgForm(&form);
    QImage picture(600, 2000, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // Waits past the interval so the first event run inside the write is due.
    QTest::qWait(TPrgForm::EventsInterval + 10);
    bool ranInside = false;
    // Records whether a job was running when the timer fired; true means it fired inside the guard
    // during the write.
    QTimer::singleShot(0, [&] { ranInside = JobRunning(); });
    {
        TJobGuard guard(&main);
        // No StartProgress: the guard alone is expected to let LetEventsRun process events during
        // the write.
        SavePictureBmp(picture, dir.File("pic.bmp"));
    }
    EXPECT_TRUE(ranInside);
    SetPrgForm(nullptr);
}

TEST(PictureFile, BmpHoldsTheShownPixelsAndAFailureLeavesNoFile) {
    TTempDir dir;
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    picture.setPixel(4, 2, qRgb(250, 0, 7));
    const std::string name = dir.Path() + "pic.bmp";
    SavePictureBmp(picture, name);
    QImage back(QString::fromStdString(name));
    ASSERT_EQ(back.size(), picture.size());
    std::string bytes = ReadWholeFile(name);
    ASSERT_GT(bytes.size(), 30u);
    // Offset 28 is the bits-per-pixel field: the 14-byte file header plus 14 bytes into the info
    // header.
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24u);  // bits per pixel in the header
    EXPECT_EQ(back.pixel(4, 2), qRgb(250, 0, 7));
    EXPECT_EQ(back.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_THROW(SavePictureBmp(picture, dir.Path() + "missing/pic.bmp"), StmxError);
    // The failed write must not create the missing directory.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "missing"));
}
