// A job's commit that waits (here for another program's folder lock) with the
// progress window answering: a Stop or an Abort clicked meanwhile ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FolderLocks.h"
#include "JobGuard.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "ScriptedUI.h"
#include "SetCommit.h"
#include "TestFiles.h"
#include "WaitFor.h"
#include "uProgressForm1.h"

namespace {

void WriteOutput(const std::string& target, const std::string& text) {
    TTextWriter w(target);
    w.Put(text);
    w.Commit();
}

// Another program that keeps `folder` locked (as one stopped inside its
// commit would) until it is killed; -1 when it could not lock it.
pid_t KeepFolderLocked(const std::string& folder) {
    int locked[2];
    if (::pipe(locked) != 0) return -1;
    const pid_t other = ::fork();
    if (other == 0) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        (void)!::write(locked[1], "l", 1);
        ::alarm(static_cast<unsigned>(kWaitLimit.count() / 1000));  // a commit that never gives up waits no longer
        for (;;) ::pause();
    }
    ::close(locked[1]);
    char c;
    const bool isLocked = other > 0 && ::read(locked[0], &c, 1) == 1;
    ::close(locked[0]);
    if (other > 0 && !isLocked) ::waitpid(other, nullptr, 0);
    return isLocked ? other : -1;
}

TEST(JobCommit, AStopOrAbortClickedWhileTheCommitWaitsEndsTheJobWithNoneOfItsFiles) {
    // A job that read a Stop before and commits its result all the same (a
    // statistics run stopped in its randomisations) is stopped in the wait
    // by a second one. The window's title says it waits.
    struct TCase {
        const char* what;
        QPushButton* TPrgForm::*button;
        bool stoppedBefore;
        std::vector<std::string> questions;
        std::string ending;
    };
    const std::string stop = "Are you sure you want STOP?";
    const std::vector<TCase> cases = {
        {"Stop", &TPrgForm::StopButt, false, {stop},
         "You forced a Stop!\r\nNothing was written: the files this job had written were removed, and the earlier "
         "file of <a> is left as it was."},
        {"Stop after a Stop read before the commit", &TPrgForm::StopButt, true, {stop, stop},
         "You forced a Stop!\r\nNothing was written: the files this job had written were removed, and the earlier "
         "file of <a> is left as it was."},
        {"Abort", &TPrgForm::AbortButt, false, {"Are you sure you want ABORT?"}, "program ended 1"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TScriptedUI ui;
        QWidget main;
        main.resize(600, 400);
        main.show();
        TPrgForm* form = CreateProgressWindow(&main);
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier");
        const pid_t other = KeepFolderLocked(dir.Path());
        ASSERT_GT(other, 0);
        std::atomic<bool> waiting{false};
        bool clickedWhileWaiting = false;
        std::string waitTitle;
        SetFolderLockRetryHook([&] { waiting = true; });
        std::string ending;
        try {
            TJobGuard guard(&main);
            form->SetCaption("Randomizing and processing...");
            form->StartProgress(nullptr, 1, 3, true, true, false);
            ui.answers = {true, true};
            if (k.stoppedBefore) {
                QTest::mouseClick(form->StopButt, Qt::LeftButton, Qt::NoModifier, form->StopButt->rect().center());
                ASSERT_TRUE(form->Stopped());
                form->EndProgress();  // the phase ends; the job goes on to write its result
            }
            // Clicked at the first events that run once the commit waits for
            // the lock (those of its write-out come first).
            std::function<void()> clickWhenWaiting = [&] {
                if (!waiting) {
                    QTimer::singleShot(0, form, clickWhenWaiting);
                    return;
                }
                clickedWhileWaiting = true;
                waitTitle = form->windowTitle().toStdString();
                QPushButton* button = form->*k.button;
                QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            };
            QTimer::singleShot(0, form, clickWhenWaiting);
            AsOneResult([&] {
                WriteOutput(dir.File("a.txt"), "new a");
                WriteOutput(dir.File("b.txt"), "new b");
            });
            ending = "committed";
        } catch (const StmxStopped& e) {
            ending = e.what();
        } catch (const ProgramEnded& e) {
            ending = "program ended " + std::to_string(e.exitCode);
        } catch (const StmxError& e) {
            ending = e.what();
        }
        SetFolderLockRetryHook(nullptr);
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        std::string expected = k.ending;
        if (const size_t at = expected.find("<a>"); at != std::string::npos) expected.replace(at, 3, dir.File("a.txt"));
        EXPECT_EQ(ending, expected);
        EXPECT_TRUE(clickedWhileWaiting);
        EXPECT_EQ(waitTitle, TPrgForm::WaitCaption);
        EXPECT_EQ(ui.questions, k.questions);
        std::map<std::string, std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            left[e.path().filename().string()] = ReadWholeFile(e.path().string());
        EXPECT_EQ(left, (std::map<std::string, std::string>{{"a.txt", "earlier"}}));
    }
}

// A job that ends without a message of its own whose result replaced an
// earlier file it could not then remove: at the job's end a warning names
// the earlier version kept under its hidden name.
TEST(JobCommit, ASilentJobSaysWhichEarlierVersionsItsResultCouldNotRemove) {
    TScriptedUI ui;
    QWidget main;
    main.show();
    CreateProgressWindow(&main);
    TTempDir dir;
    WriteTextFile(dir.File("a.txt"), "earlier");
    SetCommitStepHook([](TCommitStep step, const std::string&) { return step == TCommitStep::Remove ? EIO : 0; });
    {
        TJobGuard guard(&main);
        AsOneResult([&] { WriteOutput(dir.File("a.txt"), "new a"); });
        EXPECT_TRUE(ui.messages.empty()) << "the note waits for the job's end";
    }
    SetCommitStepHook({});
    EXPECT_EQ(ReadWholeFile(dir.File("a.txt")), "new a");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
    std::string kept;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename().string().find(".earlier-") != std::string::npos) kept = e.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(ReadWholeFile(kept), "earlier");
    EXPECT_NE(ui.messages[0].find(kept), std::string::npos) << ui.messages[0];
    EXPECT_EQ(TakeEarlierFilesLeftNote(), "") << "told once";
}

}  // namespace
