#pragma once
// A console reporter that also keeps every benchmark's real time (seconds per
// iteration, by name), so that a benchmark program can print the ratios of
// its runs (old engine / new engine / reference) measured in one run, with
// the machine's load beside them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred)
                seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds of the first benchmark whose name starts with prefix; 0 when none ran.
    double Find(const std::string& prefix) const {
        for (auto& [name, s] : seconds)
            if (name.rfind(prefix, 0) == 0) return s;
        return 0.0;
    }
};

// Reads the benchmark options of the command line and runs the chosen
// benchmarks into rep; false when an argument is not understood.
inline bool RunBenchmarks(int& argc, char** argv, TRatioReporter& rep) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&rep);
    return true;
}

// "load average 3.21 over 8 cores" from /proc/loadavg.
inline std::string LoadText() {
    std::ifstream f("/proc/loadavg");
    double l1 = 0;
    f >> l1;
    char buf[96];
    std::snprintf(buf, sizeof buf, "load average %.2f over %u cores", l1, std::thread::hardware_concurrency());
    return buf;
}

// "a / b = 3.2" with both times, or a note that one of them did not run.
inline void PrintRatio(const char* label, double a, double b) {
    if (a > 0 && b > 0)
        std::printf("  %-58s %8.3f s / %8.3f s = %6.2f\n", label, a, b, a / b);
    else
        std::printf("  %-58s (not run)\n", label);
}

// CPU seconds of the whole process so far (every thread, user and system).
inline double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
