// The explorer's page pipeline and list operations without windows:
// - one page of 128 electrodes and 2048 frames through the band-pass
//   filter, the eigenvector option (means, covariance, decomposition, the
//   two files, removal) and the average reference with the summaries (ms per
//   page, no source images), next to each step alone;
// - "ave(A)" over 20 source-image files of 512 frames and "(Ai-Bi)" over the
//   same 20 files as 10 pairs, next to reading the 20 files in blocks.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "SafeOutput.h"
#include "VoxelGrid.h"
#include "uCrsStuff17Average.h"
#include "uListOperands.h"
#include "uPageEigen.h"
#include "uSignalsPage.h"

namespace {

constexpr int kElectrodes = 128;
constexpr int kFrames = 2048;
constexpr int kCols = kElectrodes + 54;
constexpr int kFiles = 20;
constexpr int kStmxFrames = 512;

struct TFixture {
    TBenchFolder folder{"stomira-bench-explorerlists"};
    TMatrix raw;
    std::vector<std::string> stmx;
    TFixture() {
        std::mt19937 gen(7);
        std::normal_distribution<double> n(0.0, 20.0);
        AllocMatrix(kFrames, kCols, raw);
        FillMatrix(raw, 0);
        // Rhythms shared by the electrodes plus noise: a covariance of full rank.
        for (int f = 1; f <= kFrames; ++f)
            for (int e = 1; e <= kElectrodes; ++e)
                raw[f][e] = static_cast<float>(30 * std::sin(0.05 * f + e) + 10 * std::cos(0.013 * f * (1 + e % 5)) +
                                               n(gen));
        std::vector<float> frame(VoxelCount);
        for (int i = 0; i < kFiles; ++i) {
            stmx.push_back(folder.path + "s" + std::to_string(i + 1) + ".stmx");
            TBinaryWriter w(stmx.back());
            for (int f = 0; f < kStmxFrames; ++f) {
                for (float& x : frame) x = static_cast<float>(n(gen) * n(gen));
                w.WriteFloats(frame.data(), frame.size());
            }
            w.Commit();
        }
    }
    void Copy(TMatrix& page) const {
        if (page.Rows != raw.Rows) {
            FreeMatrix(page);
            AllocMatrix(raw.Rows, raw.Cols, page);
        }
        for (int r = 1; r <= raw.Rows; ++r) std::copy(raw.Row(r), raw.Row(r) + raw.Cols, page.Row(r));
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

// Argument: 0 the whole pipeline, 1 the filter alone, 2 the eigen analysis
// alone (with its means), 3 the reference and summaries alone, 4 the copy.
void BM_Page(benchmark::State& state) {
    TFixture& fx = Fixture();
    const std::string eeg = fx.folder.path + "page.txt";
    TMatrix page;
    for (auto _ : state) {
        fx.Copy(page);
        float rate = 256, low = 1.5f, high = 30, signalMax, gfpMax;
        const int step = static_cast<int>(state.range(0));
        if (step == 0 || step == 1) BandPassPage(kElectrodes, page, rate, low, high);
        if (step == 0 || step == 2) {
            SubtractRowMeans(page.Rows, kElectrodes, page);
            SubtractColumnMeans(page.Rows, kElectrodes, page);
            TPageEigenResult r;
            PageEigenAnalysis(page, kElectrodes, eeg, r);
            benchmark::DoNotOptimize(r.Omega);
        }
        if (step == 0 || step == 3) EEGFrameSummaries(page, kElectrodes, true, false, signalMax, gfpMax);
        benchmark::DoNotOptimize(page.Row(1)[0]);
    }
}

void BM_ListAverage(benchmark::State& state) {
    TFixture& fx = Fixture();
    TStmxAverage a;
    for (auto _ : state) {
        BeginStmxAverage(a);
        for (const std::string& f : fx.stmx) AddStmxToAverage(a, f);
        WriteStmxAverage(a, fx.folder.path + "ave.stmx");
    }
}

void BM_PairDifferences(benchmark::State& state) {
    TFixture& fx = Fixture();
    TStmxOperands a;
    for (auto _ : state) {
        BeginStmxOperands(a);
        for (int i = 0; i < kFiles / 2; ++i) {
            const std::string& ai = fx.stmx[static_cast<size_t>(i)];
            const std::string& bi = fx.stmx[static_cast<size_t>(i + kFiles / 2)];
            LoadStmxOperand(a, ai);
            SubtractStmxOperand(a, bi);
            WriteStmxOperand(a, PairOutputName(ai, bi, "-Minus-"));
        }
    }
}

void BM_ReadFiles(benchmark::State& state) {
    TFixture& fx = Fixture();
    std::vector<char> block(1 << 20);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& f : fx.stmx) total += ReadInBlocks(f, block);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_Page)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListAverage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PairDifferences)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double page = reporter.Find("BM_Page/0/"), filter = reporter.Find("BM_Page/1/"),
                 eigen = reporter.Find("BM_Page/2/"), summaries = reporter.Find("BM_Page/3/"),
                 copy = reporter.Find("BM_Page/4/");
    if (page > 0)
        std::printf("Page of %d electrodes x %d frames: %.1f ms (filter %.1f ms, eigen analysis %.1f ms, reference "
                    "and summaries %.2f ms, copy %.2f ms)\n",
                    kElectrodes, kFrames, 1e3 * page, 1e3 * filter, 1e3 * eigen, 1e3 * summaries, 1e3 * copy);
    const double ave = reporter.Find("BM_ListAverage"), pairs = reporter.Find("BM_PairDifferences"),
                 read = reporter.Find("BM_ReadFiles");
    if (ave > 0 && pairs > 0 && read > 0)
        std::printf("%d source-image files of %d frames: ave(A) %.0f ms (%.1f x reading them), (Ai-Bi) %.0f ms "
                    "(%.1f x reading them), reading %.0f ms\n",
                    kFiles, kStmxFrames, 1e3 * ave, ave / read, 1e3 * pairs, pairs / read, 1e3 * read);
    benchmark::Shutdown();
    return 0;
}
