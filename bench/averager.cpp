// The Averager's source-image average ("All files to 1 Average") of 4 files
// of several hundred MB each (bench/StmxBigFiles.h): the engine as it was
// (bench/reference: a sum of the whole file size in memory), the engine now
// (the files read together block by block), and the plain copy of the same 4
// files, in one run. Prints seconds, the ratios to the copy and the peak
// resident growth of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "OldStreams.h"
#include "StmxBigFiles.h"
#include "uCrsStuff17Average.h"

namespace {

constexpr int kFiles = 4;
std::map<std::string, double> peakMB;

std::vector<std::string> Inputs() {
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) files.push_back(big_stmx::File(i));
    return files;
}


// Argument: 0 the engine as it was, 1 the engine now.
void BM_Average(benchmark::State& state) {
    const std::vector<std::string> files = Inputs();
    const bool old = state.range(0) == 0;
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, big_stmx::PeakGrowthMB(
                                  [&] { big_stmx::AverageFiles(old, files, big_stmx::Output("ave.stmx")); }));
    peakMB[old ? "old" : "now"] = peak;
}

void BM_Copy(benchmark::State& state) {
    const std::vector<std::string> files = Inputs();
    for (auto _ : state) big_stmx::CopyFiles(files);
}

// The copy last: the files made at their first use are then written back.
BENCHMARK(BM_Average)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    const double copy = rep.Find("BM_Copy"), old = rep.Find("BM_Average/0/"), now = rep.Find("BM_Average/1/");
    std::printf("\nAverage of %d source-image files of %lld MB (%s):\n", kFiles,
                static_cast<long long>(big_stmx::FileMegabytes()), LoadText().c_str());
    PrintRatio("old engine / plain copy of the 4 files", old, copy);
    PrintRatio("engine now / plain copy of the 4 files", now, copy);
    PrintRatio("old engine / engine now", old, now);
    std::printf("  peak resident growth: old engine %.0f MB, engine now %.0f MB\n", peakMB["old"], peakMB["now"]);
    TEventGaps gaps;
    const double gap = gaps.LongestMs(
        [](TProgress& p) { big_stmx::AverageFiles(false, Inputs(), big_stmx::Output("ave.stmx"), &p); });
    std::printf("  engine now: longest stretch without events %.1f ms\n", gap);
    benchmark::Shutdown();
    return 0;
}
