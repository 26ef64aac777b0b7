// A page change of the explorer's signals window to the last page: a
// 64-channel EEG text of 200,000 frames and a source-image file of 4,000
// frames, 512 frames a page; each next to reading its first page and to
// reading the whole file in blocks. Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "SafeOutput.h"
#include "uSignalsPage.h"

namespace {

// Each benchmark reaches the two input files through Fixture(), which writes them on first use and
// keeps them for the whole run. The page benchmarks turn a page number into a first frame and a
// frame count with PageOf, then read only those frames. ReadWholeFile reads every byte in 1 MB
// blocks as the baseline. main runs everything through a TRatioReporter and then looks up each
// result by the name Google Benchmark gives it.
constexpr int kElectrodes = 64;
constexpr int kEegFrames = 200000;
constexpr int kStmxFrames = 4000;
constexpr int kVoxels = 6239;
constexpr int kPerPage = 512;
// 118 columns, 54 more than the 64 values each line is given; it is passed to ReadEEGTextPage as
// the column count.
constexpr int kCols = kElectrodes + 54;

struct TFixture {
    TBenchFolder folder{"stomira-bench-signalspage"};
    std::string eeg = folder.path + "long.txt", stmx = folder.path + "long.stmx";
    TFixture() {
        // A fixed seed makes both files the same on every run, so timings compare across runs.
        std::mt19937 gen(1);
        std::normal_distribution<double> n(0.0, 20.0);
        TTextWriter t(eeg);
        for (int f = 0; f < kEegFrames; ++f) {
            for (int e = 0; e < kElectrodes; ++e) t.PutSci(n(gen));
            t.EndLine();
        }
        t.Commit();
        // Each frame is kVoxels raw floats, so the file holds 4,000 × 6,239 floats; each value is
        // the product of two normal draws.
        TBinaryWriter b(stmx);
        std::vector<float> frame(kVoxels);
        for (int f = 0; f < kStmxFrames; ++f) {
            for (float& x : frame) x = static_cast<float>(n(gen) * n(gen));
            b.WriteFloats(frame.data(), frame.size());
        }
        b.Commit();
    }
};

TFixture& Fixture() {
    // A function-local static, built on the first call, so the slow file generation happens once
    // and outside every timed loop.
    static TFixture f;
    return f;
}

// Page 1 (argument 0) or the last page (argument 1).
void PageOf(int total, bool last, int64_t& first, int32_t& frames) {
    int32_t pages, lastFrames;
    ComputePageCount(total, kPerPage, pages, lastFrames);
    // Pages are numbered from 1; for the last page `pages` itself is used as the number.
    const int32_t p = last ? pages : 1;
    first = FirstFrameOfPage(p, kPerPage);
    // The last page may hold fewer than kPerPage frames; FramesOfPage is given lastFrames for that
    // case.
    frames = FramesOfPage(p, kPerPage, pages, lastFrames);
}

void BM_EegPage(benchmark::State& state) {
    TFixture& f = Fixture();
    int64_t first;
    int32_t frames;
    PageOf(kEegFrames, state.range(0) == 1, first, frames);
    TMatrix page;
    THeadlessProgress progress;
    for (auto _ : state) {
        // The page is re-read on every iteration into the same matrix; LargestAbsValue keeps the
        // read from being optimised away.
        ReadEEGTextPage(f.eeg, kElectrodes, first, frames, kCols, page, progress);
        benchmark::DoNotOptimize(LargestAbsValue(page, kElectrodes));
    }
}

void BM_StmxPage(benchmark::State& state) {
    TFixture& f = Fixture();
    int64_t first;
    int32_t frames;
    PageOf(kStmxFrames, state.range(0) == 1, first, frames);
    TMatrix series;
    THeadlessProgress progress;
    for (auto _ : state) {
        ReadStmxFramesPage(f.stmx, kVoxels, first, frames, series, progress);
        benchmark::DoNotOptimize(series.Rows);
    }
}

// Reading a whole file in blocks (argument 0: the text, 1: the images).
void BM_ReadWholeFile(benchmark::State& state) {
    TFixture& f = Fixture();
    const std::string& name = state.range(0) == 0 ? f.eeg : f.stmx;
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadInBlocks(name, block));
    }
}

BENCHMARK(BM_EegPage)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EegPage)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadWholeFile)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StmxPage)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StmxPage)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadWholeFile)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names passed to Find end in "/" so that BM_EegPage/0 cannot also match a longer name.
    const double eegFirst = reporter.Find("BM_EegPage/0/"), eegLast = reporter.Find("BM_EegPage/1/"),
                 eegWhole = reporter.Find("BM_ReadWholeFile/0/");
    const double stmxFirst = reporter.Find("BM_StmxPage/0/"), stmxLast = reporter.Find("BM_StmxPage/1/"),
                 stmxWhole = reporter.Find("BM_ReadWholeFile/1/");
    // A line is printed only when all three of its times are positive.
    if (eegFirst > 0 && eegLast > 0 && eegWhole > 0)
        std::printf("EEG text, %d frames: last page %.3f s, first page %.3f s (ratio %.1f), whole file read in "
                    "blocks %.3f s (last page / whole file %.1f)\n",
                    kEegFrames, eegLast, eegFirst, eegLast / eegFirst, eegWhole, eegLast / eegWhole);
    if (stmxFirst > 0 && stmxLast > 0 && stmxWhole > 0)
        std::printf("Source images, %d frames: last page %.4f s, first page %.4f s (ratio %.2f), whole file read "
                    "in blocks %.3f s\n",
                    kStmxFrames, stmxLast, stmxFirst, stmxLast / stmxFirst, stmxWhole);
    benchmark::Shutdown();
    return 0;
}
