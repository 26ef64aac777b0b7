#pragma once
// Source-image files of several hundred MB for the benchmarks of the jobs
// that read them block by block (the explorer's list operations, the
// averager, the baseline correction), beside the plain copy of the same
// files and the peak resident growth of a job.
//
// The files are made once per run in a folder under STOMIRA_BIG_DIR (else
// the temporary folder), STOMIRA_STREAM_MB each (300 by default), and
// removed at the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <algorithm>
#include <chrono>

#include "BenchFolder.h"
#include "EventGaps.h"
#include "OldStreams.h"
#include "Progress.h"
#include "uCrsStuff17Average.h"
#include "VoxelGrid.h"

namespace big_stmx {

inline int64_t FileMegabytes() {
    const char* mb = std::getenv("STOMIRA_STREAM_MB");
    return mb && std::atoll(mb) > 0 ? std::atoll(mb) : 300;
}

inline int64_t FramesPerFile() { return FileMegabytes() * 1000000 / (static_cast<int64_t>(VoxelCount) * 4); }

inline TBenchFolder& Folder() {
    const char* big = std::getenv("STOMIRA_BIG_DIR");
    static TBenchFolder folder("stomira-bench-stmxstreams", big ? big : "");
    return folder;
}

// File i (0-based) of the run, made at its first use: positive values of
// several magnitudes, different in each file.
inline std::string File(int i) {
    const std::string name = Folder().path + "s" + std::to_string(i) + ".stmx";
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        std::fclose(f);
        return name;
    }
    FILE* out = std::fopen(name.c_str(), "wb");
    std::vector<float> frame(VoxelCount);
    uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
    for (int64_t f = 0; f < FramesPerFile(); ++f) {
        for (float& v : frame) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = 0.5f + static_cast<float>(x % 100000) * 1e-3f;
        }
        std::fwrite(frame.data(), 4, frame.size(), out);
    }
    std::fclose(out);
    return name;
}

inline std::string Output(const std::string& name) { return Folder().path + name; }

// The plain copy: each file read in blocks of 1 MB and written to a file of
// its own.
inline void CopyFiles(const std::vector<std::string>& files) {
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < files.size(); ++i) {
        FILE* in = std::fopen(files[i].c_str(), "rb");
        FILE* out = std::fopen(Output("copy" + std::to_string(i) + ".stmx").c_str(), "wb");
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, got, out);
        std::fclose(in);
        std::fclose(out);
    }
}

inline int64_t StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    int64_t kb = 0;
    while (status >> key) {
        if (key == field) {
            status >> kb;
            return kb;
        }
        std::getline(status, key);
    }
    return 0;
}

// The growth of the resident memory over what it was before the job, at the
// job's peak, in MB (the kernel's peak is set back to the present first).
inline double PeakGrowthMB(const std::function<void()>& job) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const int64_t before = StatusKb("VmRSS:");
    job();
    return static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
}

// The average of files by the engine as it was (old) or as it is now.
inline void AverageFiles(bool old, const std::vector<std::string>& files, const std::string& out,
                         TProgress* progress = nullptr) {
    if (old) {
        OldEngine::TStmxAverage a;
        OldEngine::BeginStmxAverage(a);
        for (const auto& f : files) OldEngine::AddStmxToAverage(a, f);
        OldEngine::WriteStmxAverage(a, out);
    } else {
        TStmxAverage a;
        BeginStmxAverage(a);
        for (const auto& f : files) AddStmxToAverage(a, f);
        TStreamSteps steps;
        steps.Progress = progress;
        WriteStmxAverage(a, out, steps);
    }
}

}  // namespace big_stmx
