#pragma once
// This process's memory as the system counts it, for the tests that hold a
// job's memory against what it may take or gives back.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// kB of a "Vm...:" line of /proc/self/status ("VmRSS:", "VmHWM:"); 0 when
// it is not there.
inline double StatusKilobytes(const char* key) {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key));
    return 0;
}
