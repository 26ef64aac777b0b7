#include "CommitWaits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "PendingFiles.h"
#include "Progress.h"

void RunLettingEventsRun(const std::function<void()>& work) {
    if (!InEventsScope()) {
        work();
        return;
    }
    // Shared with the worker: a confirmed Abort ends the program from the
    // events, while the worker may still be waiting on the disk.
    struct TDone {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Done = false;
    };
    const auto done = std::make_shared<TDone>();
    std::thread worker;
    try {
        worker = std::thread([done, &work] {
            work();
            std::lock_guard<std::mutex> lock(done->Mutex);
            done->Done = true;
            done->Changed.notify_all();
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    std::exception_ptr eventsError;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(done->Mutex);
            if (done->Changed.wait_for(lock, WaitEventsInterval, [&] { return done->Done; })) break;
        }
        // After a Stop thrown by the events, the work is still waited for:
        // it uses the caller's files.
        if (!eventsError) try {
                LetScopeEventsRun();
            } catch (...) {
                eventsError = std::current_exception();
            }
    }
    worker.join();
    if (eventsError) std::rethrow_exception(eventsError);
}

namespace {
// Writes out the file's data: 0, or the system's reason (none where the
// file system has nothing to write out).
int WriteOut(int fd) {
    if (::fdatasync(fd) == 0) return 0;
    const int error = errno;
    return error == EINVAL || error == EROFS ? 0 : error;
}

// Whether `name` of the folder exists (the output will replace it).
bool Exists(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}
}  // namespace

int WriteOutBeforeReplacing(const TPendingFile& f, int fd, long long bytes) {
    if (bytes < WrittenOutBeforeReplacingFromBytes || !InEventsScope()) return 0;
    {
        TPendingFiles& p = Pending();
        std::lock_guard<std::mutex> lock(p.Mutex);
        const int folder = FolderFd(p, *f.Folder);
        if (f.Set) return 0;  // the set's commit writes out its files
        if (folder < 0 || !Exists(folder, f.Name)) return 0;  // the rename says why, or has nothing to write out
    }
    int error = 0;
    RunLettingEventsRun([&] { error = WriteOut(fd); });
    return error;
}

int WriteOutSetBeforeReplacing(const std::vector<TPendingFile*>& files, std::string& failedTarget) {
    if (!InEventsScope()) return 0;
    int error = 0;
    RunLettingEventsRun([&] {
        TPendingFiles& p = Pending();
        for (const TPendingFile* f : files) {
            int fd = -1;
            std::string target;
            {
                std::lock_guard<std::mutex> lock(p.Mutex);
                const int folder = FolderFd(p, *f->Folder);
                struct stat st {};
                if (folder >= 0 && ::fstatat(folder, f->Temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    st.st_size >= WrittenOutBeforeReplacingFromBytes && Exists(folder, f->Name)) {
                    fd = ::openat(folder, f->Temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                    target = f->Target;
                }
            }
            if (fd < 0) continue;  // the commit meets what keeps it from being opened
            error = WriteOut(fd);
            ::close(fd);
            if (error) {
                failedTarget = target;
                return;
            }
        }
    });
    return error;
}
