#pragma once
// Runs a piece of work in a child process and measures it there: its real
// time, the growth of the resident memory at its peak over the memory the
// child started with, as the job would grow a program's, and the bytes it
// had read from storage (not from the page cache). Benchmarks report them
// beside each other.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

struct TMeasuredRun {
    double Seconds = 0;  // of the whole work, or of the part it timed itself
    double PeakGrowthMB = 0;
    double StorageReadBytes = 0;  // "read_bytes" of /proc/self/io, all the child's threads
    bool Ok = false;  // the work returned without an exception
};

// kB of a "Vm...:" line of /proc/self/status.
inline double StatusKilobytes(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key));
    return 0;
}

// The bytes this process had read from storage so far.
inline double StorageReadBytesSoFar() {
    std::ifstream f("/proc/self/io");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("read_bytes:", 0) == 0) return std::atof(line.c_str() + 11);
    return 0;
}

// Work that times a part of itself returns that part's seconds (a negative
// value: the whole work counts).
inline TMeasuredRun RunMeasuredPart(const std::function<double()>& work) {
    int fd[2];
    TMeasuredRun r;
    if (::pipe(fd) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fd[0]);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";  // the peak starts again from the current size
        }
        const double base = StatusKilobytes("VmRSS:");
        const double readBefore = StorageReadBytesSoFar();
        TMeasuredRun c;
        const auto t0 = std::chrono::steady_clock::now();
        double part = -1;
        try {
            part = work();
            c.Ok = true;
        } catch (...) {
        }
        c.Seconds = part >= 0 ? part : std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        c.PeakGrowthMB = (StatusKilobytes("VmHWM:") - base) / 1024.0;
        c.StorageReadBytes = StorageReadBytesSoFar() - readBefore;
        if (::write(fd[1], &c, sizeof c) != static_cast<ssize_t>(sizeof c)) ::_exit(2);
        ::_exit(0);
    }
    ::close(fd[1]);
    if (pid > 0 && ::read(fd[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = TMeasuredRun{};
    ::close(fd[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return r;
}

inline TMeasuredRun RunMeasured(const std::function<void()>& work) {
    return RunMeasuredPart([&] {
        work();
        return -1.0;
    });
}
