#pragma once
// Drops the cached pages of a file, or of every regular file of a folder
// (hidden work files too), every 20 ms while it lives (posix_fadvise
// DONTNEED): a job then reads its input from storage, as when the file is
// larger than the memory left for it or the machine has just started.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class TCacheDropper {
public:
    // Nothing dropped for an empty path; a path ending in "/" is a folder.
    explicit TCacheDropper(std::string path) : path_(std::move(path)) {
        if (path_.empty()) return;
        DropPath(path_);
        thread_ = std::thread([this] {
            while (!done_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                DropPath(path_);
            }
        });
    }
    ~TCacheDropper() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    TCacheDropper(const TCacheDropper&) = delete;
    TCacheDropper& operator=(const TCacheDropper&) = delete;

    static void Drop(const std::string& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }

    // On the disk first: the pages a job finds dirty in the cache cannot be
    // dropped.
    static void Sync(const std::string& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ::fsync(fd);
        ::close(fd);
    }

private:
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;
    static void DropPath(const std::string& path) {
        if (path.back() != '/') {
            Drop(path);
            return;
        }
        DIR* d = ::opendir(path.c_str());
        if (!d) return;
        while (dirent* e = ::readdir(d))
            if (e->d_type == DT_REG) Drop(path + e->d_name);
        ::closedir(d);
    }
};
