// The progress window as a user meets it at the edges of a job: a commit
// that waits (the note, Stop and Abort, the window come up again), a press
// on Stop or Abort as a phase ends, and a click on the main window queued
// as the job ends.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "JobGuard.h"
#include "QueuedClick.h"
#include "ScriptedUI.h"
#include "WaitFor.h"
#include "uProgressForm1.h"

namespace {

void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

const std::string kLockNote =
    "Waiting for another program writing into /data/lab/Recordings/2024-05-17 visual oddball "
    "session with a long name/ERP averages per subject and condition (Averager, process 4711).";

TEST(ProgressWait, TheWindowSaysSoWithStopAndAbortAndPutsBackWhatItShowed) {
    enum TPhase { WithButtons, WithoutButtons, Ended };
    enum TPress { Stop, Abort };
    const struct {
        const char* what;
        TPhase phase;
        bool stayOnTopShown;
        TPress press;
    } cases[] = {
        {"a phase with Stop and Abort", WithButtons, false, Stop},
        {"a phase without them (the Averager's write)", WithoutButtons, false, Stop},
        {"the phases ended, the window hidden", Ended, false, Stop},
        {"the phases ended, a stay-on-top window shown", Ended, true, Stop},
        {"the phases ended, Abort", Ended, false, Abort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedUI ui;
        QWidget main;
        main.resize(600, 400);
        main.show();
        QWidget supra(&main, Qt::Window | Qt::WindowStaysOnTopHint);
        supra.resize(200, 150);
        if (c.stayOnTopShown) supra.show();
        TPrgForm* form = CreateProgressWindow(&main);
        std::string ending = "ran on";
        try {
            TJobGuard guard(&main);
            const bool buttons = c.phase != WithoutButtons;
            form->StartProgress(nullptr, 1, 3, buttons, buttons, false);
            if (c.phase == Ended) form->EndProgress();
            const bool shown = form->isVisible();
            const QSize size = form->size();
            QElapsedTimer clock;
            clock.start();
            form->SetCaption("Randomizing and processing...");
            form->BeginWait(kLockNote);
            EXPECT_EQ(form->windowTitle().toStdString(), TPrgForm::WaitCaption) << "the phase is over";
            EXPECT_EQ(form->StopButt->text(), "Stop");
            if (shown) {
                // At once.
                EXPECT_TRUE(form->WaitNote->isVisible());
                EXPECT_TRUE(form->StopButt->isVisible());
                EXPECT_TRUE(form->AbortButt->isVisible());
            } else {
                EXPECT_FALSE(form->isVisible()) << "no flash for a wait of a moment";
            }
            ASSERT_TRUE(WaitUntil([&] {
                form->LetEventsRun();
                return form->isVisible();
            }));
            if (!shown) {
                EXPECT_GE(clock.elapsed(), TPrgForm::WaitShowDelay) << "came up before the wait lasted";
            }
            EXPECT_EQ(form->WaitNote->text().toStdString(), kLockNote);
            EXPECT_TRUE(form->WaitNote->isVisible());
            EXPECT_TRUE(form->StopButt->isVisible());
            EXPECT_TRUE(form->AbortButt->isVisible());
            EXPECT_GT(form->height(), size.height()) << "grown for the note";
            EXPECT_FALSE(main.isEnabled());
            ASSERT_TRUE(form->windowHandle());
            EXPECT_EQ(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.stayOnTopShown);
            EXPECT_EQ(form->windowHandle()->transientParent(), c.stayOnTopShown ? nullptr : main.windowHandle());
            ui.answers = {true};
            Click(c.press == Stop ? form->StopButt : form->AbortButt);
            EXPECT_TRUE(form->Stopped()) << "read by the waiting code";
            // The waiting code lets the events run on: an Abort ends the
            // program there.
            if (c.press == Abort) WaitUntil([&] {
                    form->LetEventsRun();
                    return false;
                }, std::chrono::seconds(5));
            form->EndWait();
            // The phase's buttons at once; the note and title until the job
            // has gone on a while without another wait where those buttons
            // are the wait's, else the phase's look at once.
            EXPECT_EQ(form->StopButt->text(), "Stopping...") << "the Stop confirmed in the wait holds";
            EXPECT_EQ(form->StopButt->isVisibleTo(form), buttons);
            EXPECT_EQ(form->AbortButt->isVisibleTo(form), buttons);
            EXPECT_EQ(form->WaitNote->isVisible(), buttons);
            ASSERT_TRUE(WaitUntil([&] {
                form->LetEventsRun();
                return form->windowTitle().toStdString() != TPrgForm::WaitCaption;
            }));
            EXPECT_EQ(form->isVisible(), shown);
            EXPECT_EQ(form->size(), size);
            EXPECT_FALSE(form->WaitNote->isVisibleTo(form));
            EXPECT_EQ(form->windowTitle().toStdString(), "Randomizing and processing...");
            EXPECT_EQ(form->StopButt->text(), "Stopping...");
            EXPECT_EQ(form->StopButt->isVisibleTo(form), buttons);
            EXPECT_EQ(form->AbortButt->isVisibleTo(form), buttons);
            EXPECT_FALSE(main.isEnabled()) << "the job holds it";
            EXPECT_TRUE(form->Stopped()) << "the Stop holds for the rest of the job";
        } catch (const ProgramEnded& e) {
            ending = "program ended " + std::to_string(e.exitCode);
        }
        EXPECT_EQ(ending, c.press == Stop ? "ran on" : "program ended 1");
        EXPECT_EQ(ui.questions.size(), 1u);
        EXPECT_TRUE(main.isEnabled());
        EXPECT_FALSE(form->isVisible());
    }
}

// Waits come and go while a list job runs (its outputs written out one after
// the other beside another program's write): the note shows, changes and
// goes, the window grows and shrinks below the buttons, and comes up for a
// wait after the phases in the place a phase's window takes. Stop and Abort
// stay where they are on the screen throughout, and a press on Stop
// released after the window changed is a click.
TEST(ProgressWait, StopAndAbortStayWhereTheyAreWhileNotesComeAndGo) {
    TScriptedUI ui;
    QWidget main;
    main.resize(900, 600);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    TJobGuard guard(&main);
    form->StartListProgress(300, true, true);
    form->StepProgress();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    RunPostedEvents();
    const auto buttons = [&] {
        RunPostedEvents();
        return std::vector<QRect>{QRect(form->StopButt->mapToGlobal(QPoint(0, 0)), form->StopButt->size()),
                                  QRect(form->AbortButt->mapToGlobal(QPoint(0, 0)), form->AbortButt->size())};
    };
    const std::vector<QRect> inPhase = buttons();
    const int phaseHeight = form->height();
    const std::string longNote = "Writing the 300 new files to the disk. " + kLockNote + " " + kLockNote;
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"a short note", [&] { form->BeginWait("Writing /data/s1.txt to the disk."); }},
        {"a note of several lines", [&] { form->BeginWait(longNote); }},
        {"the wait ended", [&] { form->EndWait(); }},
        {"a note again", [&] { form->BeginWait(kLockNote); }},
        {"ended again", [&] { form->EndWait(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(buttons(), inPhase);
        EXPECT_EQ(form->height() > phaseHeight, form->WaitNote->isVisibleTo(form));
    }
    // A press on Stop, the note shown before its release.
    const QPoint pressedAt = form->StopButt->mapToGlobal(form->StopButt->rect().center());
    QTest::mousePress(form->StopButt, Qt::LeftButton, Qt::NoModifier, form->StopButt->rect().center());
    form->BeginWait(longNote);
    RunPostedEvents();
    ui.answers = {true};
    QTest::mouseRelease(form->StopButt, Qt::LeftButton, Qt::NoModifier, form->StopButt->mapFromGlobal(pressedAt));
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
    EXPECT_TRUE(form->Stopped());
    form->EndWait();
    // The phases over, the window hidden: it comes up for a wait where a
    // phase's window stands.
    form->EndProgress();
    ASSERT_FALSE(form->isVisible());
    form->BeginWait(kLockNote);
    ASSERT_TRUE(WaitUntil([&] {
        form->LetEventsRun();
        return form->isVisible();
    }));
    EXPECT_EQ(buttons(), inPhase);
    form->EndWait();
}

// The heights a window takes, each change however short-lived.
class THeights : public QObject {
public:
    std::vector<int> taken;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Resize) return false;
        const int h = static_cast<QResizeEvent*>(e)->size().height();
        if (taken.empty() || taken.back() != h) taken.push_back(h);
        return false;
    }
};

// A list job of many small outputs on a slow disk: each output's commit
// waits, says so after a moment and ends, every 0.4 s of the window's clock.
// The note (changing from one output to the next), the title and the height
// stay up from one wait to the next, Stop and Abort where they are, and a
// Stop clicked between two waits is asked and holds. They go when the job
// has gone on a second without a wait (a window that came up for the waits
// hides), and at once when the phase ends.
TEST(ProgressWait, WaitsInQuickSuccessionKeepOneNoteAndTitleUntilTheJobGoesOnWithoutThem) {
    TScriptedUI ui;
    QWidget main;
    main.resize(900, 600);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    qint64 now = 0;
    form->SetClock([&] { return now; });
    // The job goes on for `ms`, letting the events run as it does.
    const auto goOn = [&](int ms) {
        for (int t = 0; t < ms; t += TPrgForm::EventsInterval) {
            now += TPrgForm::EventsInterval;
            form->LetEventsRun();
        }
    };
    const auto note = [](int output) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d", output);
        return "Writing /data/lab/oddball/converted/subject-" + std::string(name) + ".asc to the disk.";
    };
    TJobGuard guard(&main);
    form->SetCaption("Converting...");
    form->StartListProgress(300, true, true);
    form->StepProgress();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    RunPostedEvents();
    const int phaseHeight = form->height();
    const auto buttons = [&] {
        return std::vector<QRect>{QRect(form->StopButt->mapToGlobal(QPoint(0, 0)), form->StopButt->size()),
                                  QRect(form->AbortButt->mapToGlobal(QPoint(0, 0)), form->AbortButt->size())};
    };
    const std::vector<QRect> inPhase = buttons();
    std::vector<std::string> titles;
    THeights heights;
    form->installEventFilter(&heights);
    QObject::connect(form, &QWidget::windowTitleChanged, &heights,
                     [&](const QString& t) { titles.push_back(t.toStdString()); });

    const int outputs = 12, stopAt = 5;
    int waitHeight = 0;
    for (int i = 1; i <= outputs; ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        if (i > 1) form->StepProgress();  // the next output
        goOn(300);                        // its commit says it waits once it has lasted
        form->BeginWait(note(i));
        if (i == 1) waitHeight = form->height();
        EXPECT_EQ(form->WaitNote->text().toStdString(), note(i));
        EXPECT_EQ(form->StopButt->text(), "Stop");
        goOn(100);
        form->EndWait();
        if (i == stopAt) {
            ui.answers = {true};
            Click(form->StopButt);
            EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
            EXPECT_TRUE(form->Stopped());
            EXPECT_EQ(form->StopButt->text(), "Stopping...");
        }
        EXPECT_EQ(form->windowTitle().toStdString(), TPrgForm::WaitCaption);
        EXPECT_TRUE(form->WaitNote->isVisible());
        EXPECT_EQ(form->WaitNote->text().toStdString(), note(i)) << "the note as it was";
        EXPECT_EQ(buttons(), inPhase);
        EXPECT_TRUE(form->StopButt->isVisible());
        EXPECT_EQ(form->StopButt->text(), i < stopAt ? "Stop" : "Stopping...");
    }
    EXPECT_GT(waitHeight, phaseHeight);
    EXPECT_EQ(titles, std::vector<std::string>{TPrgForm::WaitCaption}) << "one title throughout";
    EXPECT_EQ(heights.taken, std::vector<int>{waitHeight}) << "one height throughout";

    // The job goes on without a wait: the note stays a second, then the
    // phase's caption and size come back.
    goOn(TPrgForm::WaitHold - TPrgForm::EventsInterval);
    EXPECT_EQ(form->windowTitle().toStdString(), TPrgForm::WaitCaption);
    goOn(2 * TPrgForm::EventsInterval);
    EXPECT_EQ(titles, (std::vector<std::string>{TPrgForm::WaitCaption, "Converting..."}));
    EXPECT_EQ(heights.taken, (std::vector<int>{waitHeight, phaseHeight}));
    EXPECT_FALSE(form->WaitNote->isVisibleTo(form));
    EXPECT_EQ(form->StopButt->text(), "Stopping...");
    EXPECT_EQ(buttons(), inPhase);

    // The phases over, waits bring the hidden window up: the second comes
    // within the first one's second and keeps it up, without a new delay.
    form->EndProgress();
    form->BeginWait(note(1));
    goOn(TPrgForm::WaitShowDelay);
    ASSERT_TRUE(form->isVisible());
    form->EndWait();
    goOn(300);
    EXPECT_TRUE(form->isVisible());
    form->BeginWait(note(2));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->WaitNote->isVisible());
    EXPECT_EQ(form->WaitNote->text().toStdString(), note(2));
    form->EndWait();
    goOn(TPrgForm::WaitHold + TPrgForm::EventsInterval);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(main.isEnabled()) << "the job holds it";

    // An end of the phase ends them at once.
    const struct {
        const char* what;
        bool autoClose;
        std::function<void()> end;
        bool shown;
        std::string title;
    } ends[] = {
        {"the phase ends", false, [&] { form->EndProgress(); }, false, "Converting..."},
        {"the next phase starts", false,
         [&] {
             form->SetCaption("Writing the results...");
             form->StartProgress(nullptr, 1, 3, true, true, false);
         },
         true, "Writing the results..."},
        {"an auto-closing phase's last step", true, [&] { form->StepProgress(); }, false, "Converting..."},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        form->SetCaption("Converting...");
        form->StartProgress(nullptr, 1, 2, true, true, e.autoClose);
        form->BeginWait(note(1));
        form->EndWait();
        ASSERT_TRUE(form->WaitNote->isVisible());
        e.end();
        EXPECT_EQ(form->isVisible(), e.shown);
        EXPECT_FALSE(form->WaitNote->isVisibleTo(form));
        EXPECT_EQ(form->height(), phaseHeight);
        EXPECT_EQ(form->windowTitle().toStdString(), e.title);
    }
    form->EndProgress();
}

// The Averager's folder groups on a slow disk: one list phase for the job,
// without Stop and Abort; each folder is read (the events run), then its
// files' commit waits for the disk, says so after a moment (the wait's note,
// title, Stop and Abort) and ends, and the next folder is read; after the
// folders the job's next phase starts. At every moment of the window's clock
// the window shows one state: the wait's look with the wait's buttons, or the
// phase's (its caption, no note, its height, its buttons). Where the phase
// shows Stop and Abort as the wait does, the waits keep one note and title
// between them; elsewhere the phase's look comes back as a wait ends. A Stop
// confirmed in a wait reaches the job whatever the phase shows.
TEST(ProgressWait, TheWindowShowsTheWaitsLookWithTheWaitsButtonsOrThePhasesNeverAMix) {
    const struct {
        const char* what;
        bool stop, abort;
        std::vector<std::string> states;  // the states the window goes through
    } phases[] = {
        {"no Stop, no Abort (the Averager's)", false, false,
         {"phase", "wait", "phase", "wait", "phase", "wait", "phase"}},
        {"Stop alone", true, false, {"phase", "wait", "phase", "wait", "phase", "wait", "phase"}},
        {"Abort alone", false, true, {"phase", "wait", "phase", "wait", "phase", "wait", "phase"}},
        {"Stop and Abort: one wait's look from the first wait to the next phase", true, true,
         {"phase", "wait", "phase"}},
    };
    const std::string caption = "Averaging...", note = "Writing the 61 new files to the disk.";
    for (const auto& c : phases) {
        SCOPED_TRACE(c.what);
        TScriptedUI ui;
        QWidget main;
        main.resize(900, 600);
        main.show();
        TPrgForm* form = CreateProgressWindow(&main);
        qint64 now = 0;
        form->SetClock([&] { return now; });
        TJobGuard guard(&main);
        const TProgressJob job(*form);  // the batch's: its phases keep a Stop
        form->SetCaption(caption);
        form->StartListProgress(3, c.abort, c.stop);
        const int phaseHeight = form->height();
        const auto state = [&]() -> std::string {
            const std::string title = form->windowTitle().toStdString();
            const bool shown = form->isVisible(), withNote = form->WaitNote->isVisibleTo(form);
            const bool stop = form->StopButt->isVisibleTo(form), abort = form->AbortButt->isVisibleTo(form);
            if (shown && title == TPrgForm::WaitCaption && withNote && form->height() > phaseHeight && stop && abort)
                return "wait";
            if (shown && title == caption && !withNote && form->height() == phaseHeight && stop == c.stop &&
                abort == c.abort)
                return "phase";
            return "neither: title " + title + (withNote ? ", the note" : ", no note") + ", height " +
                   std::to_string(form->height()) + (stop ? ", Stop" : "") + (abort ? ", Abort" : "");
        };
        std::vector<std::string> states;
        std::string firstMix;  // the first moment of neither state, what it showed
        const auto look = [&](const std::string& moment) {
            const std::string s = state();
            if (s != "wait" && s != "phase" && firstMix.empty()) firstMix = moment + ": " + s;
            if (states.empty() || states.back() != s) states.push_back(s);
        };
        // The job goes on for `ms`, letting the events run as it does.
        const auto goOn = [&](int ms, const std::string& doing) {
            for (int t = 0; t < ms; t += TPrgForm::EventsInterval) {
                now += TPrgForm::EventsInterval;
                form->LetEventsRun();
                look(doing + " at " + std::to_string(t) + " ms");
            }
        };
        look("the phase started");
        for (int folder = 1; folder <= 3; ++folder) {
            const std::string which = "folder " + std::to_string(folder);
            form->StepProgress();
            look(which + ": its step");
            goOn(400, which + ": reading");
            goOn(300, which + ": its commit waiting");  // says so once it has lasted
            form->BeginWait(note);
            look(which + ": the wait said");
            if (folder == 2) {
                ui.answers = {true};
                Click(form->StopButt);
                EXPECT_TRUE(form->Stopped()) << "read by the waiting code";
                look(which + ": Stop confirmed");
            }
            goOn(1500, which + ": waiting");
            form->EndWait();
            look(which + ": the wait ended");
            EXPECT_EQ(form->Stopped(), folder >= 2) << "the Stop holds for the rest of the job";
        }
        goOn(400, "after the folders");
        form->StartProgress(nullptr, 1, 2, c.abort, c.stop, false);
        look("the next phase started");
        EXPECT_EQ(firstMix, "");
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
        EXPECT_TRUE(form->Stopped());
        EXPECT_EQ(form->StopsConfirmed(), 1);
        form->EndProgress();
    }
}

// A wait outside a job (no guard holds the main window): the window it
// comes up over is disabled for the wait's length only.
TEST(ProgressWait, AWaitOutsideAJobDisablesTheWindowItComesUpOverForItsLength) {
    TScriptedUI ui;
    QWidget main;
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    form->BeginWait("Waiting for the disk.");
    ASSERT_TRUE(WaitUntil([&] {
        form->LetEventsRun();
        return form->isVisible();
    }));
    EXPECT_FALSE(main.isEnabled());
    form->EndWait();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(main.isEnabled());
}

// A press on Stop or Abort given while the window is shown counts when the
// phase ends (the window hides) before its release, and so does a click
// still queued then: its question comes, and its effect (a Stop holds for the
// job's next phase, an Abort ends the program). The release that comes
// later asks nothing more.
TEST(ProgressPress, APressOnStopOrAbortCountsWhenThePhaseEndsBeforeItsRelease) {
    enum TWay { Held, Queued };
    const struct {
        const char* what;
        QPushButton* TPrgForm::*button;
        TWay way;
        std::string question, ending;
    } cases[] = {
        {"Stop pressed, released after the phase", &TPrgForm::StopButt, Held, "Are you sure you want STOP?", "ran on"},
        {"Abort pressed, released after the phase", &TPrgForm::AbortButt, Held, "Are you sure you want ABORT?",
         "program ended"},
        {"Stop clicked, queued at the phase's end", &TPrgForm::StopButt, Queued, "Are you sure you want STOP?", "ran on"},
        {"Abort clicked, queued at the phase's end", &TPrgForm::AbortButt, Queued, "Are you sure you want ABORT?",
         "program ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedUI ui;
        ui.answers = {true};
        QWidget main;
        main.resize(600, 400);
        main.show();
        TPrgForm* form = CreateProgressWindow(&main);
        QPushButton* button = form->*c.button;
        const QPoint centre = button->rect().center();
        std::string ending;
        size_t questionsAtTheEnd = 0;
        bool stoppedInTheNextPhase = false;
        try {
            TJobGuard guard(&main);
            form->StartProgress(nullptr, 1, 2, true, true, false);
            form->StepProgress();
            if (c.way == Held) {
                QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
                ASSERT_TRUE(button->isDown());
            } else {
                PostClick(button);
            }
            form->EndProgress();  // the phase ends: the window hides
            questionsAtTheEnd = ui.questions.size();
            EXPECT_FALSE(form->isVisible());
            if (c.way == Held) QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, centre);
            form->StartProgress(nullptr, 1, 2, true, true, false);
            stoppedInTheNextPhase = form->Stopped();
            ending = "ran on";
        } catch (const ProgramEnded&) {
            ending = "program ended";
            questionsAtTheEnd = ui.questions.size();
        }
        EXPECT_EQ(questionsAtTheEnd, 1u) << "asked as the window went";
        EXPECT_EQ(ui.questions, std::vector<std::string>{c.question});
        EXPECT_EQ(ending, c.ending);
        if (c.ending == "ran on") {
            EXPECT_TRUE(stoppedInTheNextPhase);
        }
    }
}

// The events a job's end lets run (a click queued on its progress window, a
// timer) run while the job still holds the program: its window is released
// after them, and only then does the job no longer run.
TEST(JobGuard, TheJobRunsUntilItsLastEventsHaveRun) {
    TScriptedUI ui;
    QWidget main;
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    bool ran = false, inTheJob = false, mainHeld = false;
    {
        TJobGuard guard(&main);
        form->StartProgress(nullptr, 1, 3, true, true, false);
        QTimer::singleShot(0, form, [&] {
            ran = true;
            inTheJob = JobRunning();
            mainHeld = !main.isEnabled();
        });
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(inTheJob);
    EXPECT_TRUE(mainHeld);
    EXPECT_FALSE(JobRunning());
    EXPECT_TRUE(main.isEnabled());
}

// The main window's button starts a job. A click on it queued in the job's
// last moments (the user clicks again as the job ends) is not answered
// inside the job's end, where it would start a second job that takes over
// the first one's Stop; a click after the job starts one as usual.
TEST(JobGuard, AClickQueuedAsAJobEndsStartsNoSecondJobInsideIt) {
    TScriptedUI ui;
    QWidget main;
    main.resize(300, 200);
    auto* go = new QPushButton("Go", &main);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    int jobs = 0, nested = 0;
    std::vector<bool> stoppedAtStart;
    QObject::connect(go, &QPushButton::clicked, [&] {
        ++jobs;
        if (JobRunning()) ++nested;
        TJobGuard guard(&main);
        form->StartProgress(nullptr, 1, 3, true, true, false);
        stoppedAtStart.push_back(form->Stopped());
        if (jobs == 1) {
            ui.answers = {true};
            Click(form->StopButt);
        }
        form->StepProgress();
        if (jobs == 1) PostClick(go);
    });
    Click(go);
    RunPostedEvents();
    EXPECT_EQ(nested, 0);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(form->isVisible());
    const int before = jobs;
    Click(go);
    EXPECT_EQ(jobs, before + 1) << "a later click starts a job";
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(stoppedAtStart, std::vector<bool>(jobs, false)) << "no job starts stopped";
}

}  // namespace
