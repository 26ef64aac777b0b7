// The Baseline correction page's source-image engines on one file of several
// hundred MB (bench/StmxBigFiles.h), baseline frames 1..100: subtraction,
// division, and the special transformation with the logarithm and the time
// average (two passes over the file); each as it was (bench/reference: the
// whole file in memory) and now (block by block), beside the plain copy of
// the same file, in one run. Prints seconds, the ratios to the copy and the
// peak resident growth of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "BenchRatios.h"
#include "OldStreams.h"
#include "StmxBigFiles.h"
#include "uCrsStuff17Convert.h"

namespace {

std::map<int64_t, double> peakMB;
const char* const kJobs[] = {"subtraction", "division", "log and time average"};

// Argument: 2 * job + (0 the engine as it was, 1 the engine now).
void BM_Baseline(benchmark::State& state) {
    const std::string in = big_stmx::File(0), out = big_stmx::Output("s-BLC.stmx");
    const int64_t job = state.range(0) / 2;
    const bool old = state.range(0) % 2 == 0;
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, big_stmx::PeakGrowthMB([&] {
            if (job == 0 && old)
                OldEngine::BaselineSubtractStmx(in, out, VoxelCount, 0, 1, 100);
            else if (job == 0)
                BaselineSubtractStmx(in, out, VoxelCount, 0, 1, 100);
            else if (job == 1 && old)
                OldEngine::BaselineDivideStmx(in, out, VoxelCount, 0, 1, 100);
            else if (job == 1)
                BaselineDivideStmx(in, out, VoxelCount, 0, 1, 100);
            else if (old)
                OldEngine::TransformStmxSpecial(in, out, true, true, false, false);
            else
                TransformStmxSpecial(in, out, true, true, false, false);
        }));
    peakMB[state.range(0)] = peak;
}

void BM_Copy(benchmark::State& state) {
    const std::string in = big_stmx::File(0);
    for (auto _ : state) big_stmx::CopyFiles({in});
}

// The copy last: the file made at its first use is then written back.
BENCHMARK(BM_Baseline)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    const double copy = rep.Find("BM_Copy");
    std::printf("\nBaseline correction of a source-image file of %lld MB (%s):\n",
                static_cast<long long>(big_stmx::FileMegabytes()), LoadText().c_str());
    for (int job = 0; job < 3; ++job) {
        const double old = rep.Find("BM_Baseline/" + std::to_string(2 * job) + "/"),
                     now = rep.Find("BM_Baseline/" + std::to_string(2 * job + 1) + "/");
        const std::string name = kJobs[job];
        PrintRatio((name + ": old engine / plain copy").c_str(), old, copy);
        PrintRatio((name + ": engine now / plain copy").c_str(), now, copy);
        std::printf("  %s: peak resident growth old %.0f MB, now %.0f MB\n", name.c_str(), peakMB[2 * job],
                    peakMB[2 * job + 1]);
    }
    const std::string in = big_stmx::File(0), out = big_stmx::Output("s-BLC.stmx");
    TEventGaps gaps;
    const double subtract =
        gaps.LongestMs([&](TProgress& p) { BaselineSubtractStmx(in, out, VoxelCount, 0, 1, 100, &p); });
    const double special =
        gaps.LongestMs([&](TProgress& p) { TransformStmxSpecial(in, out, true, true, false, false, &p); });
    std::printf("  engines now: longest stretch without events %.1f ms (subtraction), %.1f ms (log and time average)\n",
                subtract, special);
    benchmark::Shutdown();
    return 0;
}
