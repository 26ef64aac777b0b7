#include "EndingSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "PendingFiles.h"

void RemovePendingOutputs() noexcept {
    TPendingFiles& p = Pending();
    // Kept locked: the program is ending, and no thread of it creates,
    // renames or removes a file of ours any more.
    p.Mutex.lock();
    const pid_t self = ::getpid();
    for (TPendingFile& f : p.Files) {
        if (f.Owner != self) continue;
        if (!f.Copy.empty()) RemoveName(p, f, f.Copy);  // a copy of an earlier file, not whole yet
        if (f.TakingBack) {
            // A set being taken back: its earlier files go back (a copy as
            // it is), its files on free names go.
            const int folder = FolderFd(p, *f.Folder);
            switch (f.State) {
                case TPendingState::Exchanged:
                case TPendingState::KeptAside:
                    if (folder >= 0) ::renameat(folder, ReplacedName(f).c_str(), folder, f.Name.c_str());
                    continue;
                case TPendingState::Placed:
                    RemoveName(p, f, f.Name);
                    continue;
                default:
                    break;
            }
        }
        switch (f.State) {
            case TPendingState::Writing:
            case TPendingState::Complete:  // a set not in place: none of it stays
                RemoveName(p, f, f.Temp);
                if (!f.Kept.empty()) RemoveName(p, f, f.Kept);  // a second name or copy of the earlier file, still in place
                break;
            case TPendingState::Exchanged:  // a set in place: the file it replaced goes
            case TPendingState::KeptAside:
                RemoveName(p, f, ReplacedName(f));
                break;
            case TPendingState::Placed:
                break;
        }
    }
}

namespace {
// The process that watches the signals (a forked child is not it), and the
// pipe through which the handler tells its waiting thread.
std::atomic<pid_t> watchingProcess{0};
// Set by the handler before it passes the signal on.
std::atomic<bool> endingSignalReceived{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int signalPipe[2] = {-1, -1};

// Whatever thread takes the signal (perhaps one that holds the files' lock)
// only passes it on and goes on; the waiting thread does the cleanup.
extern "C" void PassEndingSignalOn(int signal) {
    const int savedErrno = errno;
    if (::getpid() != watchingProcess.load(std::memory_order_relaxed)) {
        // A child between fork and exec, or a program whose waiting thread
        // is gone: the signal ends it as it would have (once this handler
        // returns).
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(signal, &dfl, nullptr);
        ::raise(signal);
    } else {
        endingSignalReceived.store(true);
        const unsigned char s = static_cast<unsigned char>(signal);
        (void)!::write(signalPipe[1], &s, 1);
    }
    errno = savedErrno;
}

// The thread that waits for an ending signal: the pending outputs are
// removed, then the signal ends the program as it would have.
void WaitForEndingSignal(int pipeEnd) {
    unsigned char s = 0;
    for (;;) {
        const ssize_t n = ::read(pipeEnd, &s, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        // The pipe is gone (an end of it closed elsewhere by mistake): the
        // signals end the program as they would have, without the cleanup.
        watchingProcess.store(0);
        if (n == 0) ::close(pipeEnd);  // nobody writes to it any more
        return;
    }
    const int signal = s;
    RemovePendingOutputs();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}
}  // namespace

void RemovePendingOutputsOnSignals() {
    if (watchingProcess.load() == ::getpid()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);  // a handler never waits: one byte is enough
    try {
        std::thread(WaitForEndingSignal, fds[0]).detach();
    } catch (const std::system_error&) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;  // no thread to wait: the signals end the program as before
    }
    signalPipe[0] = fds[0];
    signalPipe[1] = fds[1];
    watchingProcess.store(::getpid());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // as nohup asked
        struct sigaction act {};
        act.sa_handler = PassEndingSignalOn;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        ::sigaction(signal, &act, nullptr);
    }
}

bool EndingSignalReceived() noexcept {
    return endingSignalReceived.load() && watchingProcess.load() == ::getpid();
}

void AwaitProgramEnd() noexcept {
    for (;;) ::pause();
}
