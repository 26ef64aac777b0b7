#pragma once
// A user who clicks Stop while a job's commit waits: the job's folder is
// locked on a handle of its own, as another program writing into it would
// lock it, and once the progress window says that the commit waits, its
// Stop button is clicked and the question answered Yes. The commit then
// removes the job's files (the earlier ones stay) and the job ends as a
// stopped one. The folder stays locked while this lives (one commit meets
// it); were the wait never shown, the lock is let go after a generous limit
// and no Stop is counted.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "JobNotices.h"
#include "OutputSet.h"
#include "Progress.h"
#include "ScriptedUI.h"
#include "WaitFor.h"
#include "uProgressForm1.h"

//
// A job whose events are a test's headless progress's is stopped the same
// way through it: its Stop is confirmed at the first turn of the events once
// the commit says that it waits.
class TStopInCommit {
public:
    TStopInCommit(const std::string& folder, TScriptedUI& ui, THeadlessProgress* headless = nullptr)
        : ui_(ui), headless_(headless) {
        lockFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
        if (headless_)
            headless_->OnWait = [this](const std::string&) {
                if (stops_++ == 0) headless_->StopAtEventRun(headless_->EventRuns + 1);
            };
        started_ = std::chrono::steady_clock::now();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }
    ~TStopInCommit() {
        if (headless_) {
            headless_->OnWait = nullptr;
            headless_->StopAtEventRun(0);  // the next job is not stopped
        }
        Unlock();
    }
    TStopInCommit(const TStopInCommit&) = delete;
    TStopInCommit& operator=(const TStopInCommit&) = delete;
    // The Stop clicks given.
    int Stops() const { return stops_; }

private:
    TScriptedUI& ui_;
    THeadlessProgress* headless_;
    int lockFd_ = -1;
    int stops_ = 0;
    QTimer timer_;
    std::chrono::steady_clock::time_point started_;

    void Unlock() {
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
    }
    // Runs as the job's wait lets the events run.
    void Look() {
        TPrgForm* progress = PrgForm();
        if (stops_ == 0 && progress && progress->isVisible() && progress->WaitNote->isVisible()) {
            ++stops_;
            ui_.answers.push_front(true);  // "Are you sure you want STOP?"
            QTest::mouseClick(progress->StopButt, Qt::LeftButton);
        } else if (stops_ == 0 && std::chrono::steady_clock::now() - started_ > kWaitLimit) {
            Unlock();
        }
    }
};

// What a job stopped in its commit says: the words of every stopped job,
// then what became of the job's files.
inline const std::string StoppedInCommitMessage =
    "You forced a Stop!\r\nNothing was written: the files this job had written were removed.";

// The end message of a list job that a Stop ended as its output in work
// (`inWork`, a new file) was being written out to the disk (a wait of that
// output's commit): that output removed, the earlier ones (`kept`) complete.
inline constexpr const char* OutputInWorkWords = "The output in work";
inline std::string StoppedInItsCommitMessage(const std::vector<std::string>& kept, const std::string& inWork) {
    TSetRemoval removal;
    removal.Removed = 1;
    removal.Outputs.push_back({inWork, false});
    return StoppedJobMessage(StoppedResult(removal, "job"), {}, kept);
}
