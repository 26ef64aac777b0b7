#include "LateClose.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

// A handle on the large regular file `name` of the folder, or -1.
int HoldLargeFile(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        static_cast<long long>(st.st_blocks) * 512 < FreedLaterFromBytes)
        return -1;
    return ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

namespace {
// The handles go to the closing thread through a pipe: handing one over
// takes no lock (a forked child, which has none of its parent's threads,
// starts its own thread and pipe).
struct THeldFiles {
    std::atomic<pid_t> Process{0};  // where the thread runs
    int Pipe[2] = {-1, -1};
    std::atomic<int> Held{0};  // handed to the thread and not closed yet
};

THeldFiles heldFiles;
std::mutex heldFilesStart;
std::atomic<bool> closingPaused{false};

void CloseHeldFiles(int from) {
    for (;;) {
        int fd = -1;
        const ssize_t n = ::read(from, &fd, sizeof fd);
        if (n == sizeof fd) {
            while (closingPaused.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::close(fd);
            heldFiles.Held.fetch_sub(1);
        } else if (n == 0 || (n < 0 && errno != EINTR)) {
            // The pipe is gone (an end of it closed elsewhere by mistake):
            // the thread ends, and the next handle starts another.
            heldFiles.Process.store(0);
            if (n == 0) ::close(from);  // nobody writes to it any more
            return;
        }
    }
}
}  // namespace

// Hands a held handle (or -1) to the closing thread; where none can be
// started or the pipe is full, it is closed here.
void FreeLater(int fd) noexcept {
    if (fd < 0) return;
    const pid_t self = ::getpid();
    if (heldFiles.Process.load() != self) {
        try {
            std::lock_guard<std::mutex> lock(heldFilesStart);
            if (heldFiles.Process.load() != self) {
                int pipe[2];
                if (::pipe2(pipe, O_CLOEXEC) != 0) {
                    ::close(fd);
                    return;
                }
                // Writes never wait: a full pipe has the handle closed here.
                ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
                std::thread(CloseHeldFiles, pipe[0]).detach();
                heldFiles.Pipe[0] = pipe[0];
                heldFiles.Pipe[1] = pipe[1];
                heldFiles.Held.store(0);  // none of this process's handles is held yet
                heldFiles.Process.store(self);
            }
        } catch (...) {
            ::close(fd);
            return;
        }
    }
    if (heldFiles.Held.fetch_add(1) >= MostFilesHeld ||
        ::write(heldFiles.Pipe[1], &fd, sizeof fd) != static_cast<ssize_t>(sizeof fd)) {
        heldFiles.Held.fetch_sub(1);
        ::close(fd);
    }
}

void PauseLateClosing(bool pause) { closingPaused.store(pause); }
