#pragma once
// This process's memory as the system counts it, for the tests that hold a
// job's memory against what it may take or gives back.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

// kB of a "Vm...:" line of /proc/self/status ("VmRSS:", "VmHWM:"); 0 when
// it is not there.
inline double StatusKilobytes(const char* key) {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key));
    return 0;
}

// What a job in a child process came to (PeakInChild).
struct TChildPeak {
    double GrownMB = -1;  // the growth of its resident memory at its peak; -1 when the job failed
    double Before = -1;   // what `before` returned in the child
};

// Runs `before` (when given), then `job` in a child process, whose resident
// memory's peak starts again from its size once the memory the parent freed
// is given back to the system: the job's own takes its room anew. A job that
// throws or returns false failed.
inline TChildPeak PeakInChild(const std::function<double()>& before, const std::function<bool()>& job) {
    int fd[2];
    if (::pipe(fd) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fd[0]);
        ::malloc_trim(0);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";  // the peak starts again from the current size
        }
        TChildPeak peak;
        if (before) peak.Before = before();
        const double base = StatusKilobytes("VmRSS:");
        try {
            if (job()) peak.GrownMB = (StatusKilobytes("VmHWM:") - base) / 1024.0;
        } catch (...) {
        }
        (void)!::write(fd[1], &peak, sizeof peak);
        ::_exit(0);
    }
    ::close(fd[1]);
    TChildPeak peak;
    if (pid < 0 || ::read(fd[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = {};
    ::close(fd[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return peak;
}
