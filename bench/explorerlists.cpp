// The explorer's page pipeline and list operations without windows:
// - one page of 128 electrodes and 2048 frames through the band-pass
//   filter, the eigenvector option (means, covariance, decomposition, the
//   two files, removal) and the average reference with the summaries (ms per
//   page, no source images), next to each step alone;
// - "ave(A)" over 20 source-image files of 512 frames and "(Ai-Bi)" over the
//   same 20 files as 10 pairs, next to reading the 20 files in blocks;
// - on 4 files of several hundred MB (bench/StmxBigFiles.h): "(Ai-Bi)" of 2
//   pairs and "ave(A)-ave(B)" of 2 + 2 files (the two averages and their
//   difference), each with the engines as they were (bench/reference: whole
//   files in memory) and now (block by block), beside the plain copy of the
//   4 files; with the peak resident growth of each.
// Prints the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "OldStreams.h"
#include "StmxBigFiles.h"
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

// ---------------------------------------------------------------- big files

std::map<std::string, double> peakMB;

std::vector<std::string> BigFiles() {
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) files.push_back(big_stmx::File(i));
    return files;
}

// (Ai-Bi) of files 0, 1 with files 2, 3.
void Pairs(bool old, const std::vector<std::string>& f, TProgress* progress = nullptr) {
    OldEngine::TStmxAverage oldRecord;
    TStmxOperands record;
    BeginStmxOperands(record);
    for (int i = 0; i < 2; ++i) {
        const std::string out = PairOutputName(f[static_cast<size_t>(i)], f[static_cast<size_t>(i + 2)], "-Minus-");
        if (old) {
            OldEngine::LoadStmxOperand(oldRecord, f[static_cast<size_t>(i)]);
            OldEngine::SubtractStmxOperand(oldRecord, f[static_cast<size_t>(i + 2)]);
            OldEngine::WriteStmxOperand(oldRecord, out);
        } else {
            LoadStmxOperand(record, f[static_cast<size_t>(i)]);
            SubtractStmxOperand(record, f[static_cast<size_t>(i + 2)]);
            WriteStmxOperand(record, out, progress);
        }
    }
    OldEngine::WriteStmxAverage(oldRecord, "");
}


// ave(A)-ave(B): the averages of files 0, 1 and 2, 3, then their difference.
void AverageDifference(bool old, const std::vector<std::string>& f) {
    const std::string aveA = big_stmx::Output("aveA.stmx"), aveB = big_stmx::Output("aveB.stmx");
    big_stmx::AverageFiles(old, {f[0], f[1]}, aveA);
    big_stmx::AverageFiles(old, {f[2], f[3]}, aveB);
    const std::string out = PairOutputName(aveA, aveB, "-Minus-");
    if (old) {
        OldEngine::TStmxAverage r;
        OldEngine::LoadStmxOperand(r, aveA);
        OldEngine::SubtractStmxOperand(r, aveB);
        OldEngine::WriteStmxOperand(r, out);
        OldEngine::WriteStmxAverage(r, "");
    } else {
        TStmxOperands r;
        LoadStmxOperand(r, aveA);
        SubtractStmxOperand(r, aveB);
        WriteStmxOperand(r, out);
    }
}

// Arguments: the job (0 pairs, 1 averages and difference), then 0 the
// engines as they were, 1 now.
void BM_BigFiles(benchmark::State& state) {
    const std::vector<std::string> files = BigFiles();
    const bool pairs = state.range(0) == 0, old = state.range(1) == 0;
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, big_stmx::PeakGrowthMB([&] {
            if (pairs)
                Pairs(old, files);
            else
                AverageDifference(old, files);
        }));
    peakMB["BM_BigFiles/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1)) + "/"] = peak;
}

void BM_BigCopy(benchmark::State& state) {
    const std::vector<std::string> files = BigFiles();
    for (auto _ : state) big_stmx::CopyFiles(files);
}

BENCHMARK(BM_Page)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListAverage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PairDifferences)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BigFiles)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
// The copy last: the files made at their first use are then written back.
BENCHMARK(BM_BigCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
    const double bigCopy = reporter.Find("BM_BigCopy");
    if (bigCopy > 0) {
        std::printf("\n4 source-image files of %lld MB (%s):\n", static_cast<long long>(big_stmx::FileMegabytes()),
                    LoadText().c_str());
        const char* const jobs[] = {"(Ai-Bi) of 2 pairs", "ave(A)-ave(B) of 2 + 2"};
        for (int job = 0; job < 2; ++job) {
            const std::string oldName = "BM_BigFiles/" + std::to_string(job) + "/0",
                              nowName = "BM_BigFiles/" + std::to_string(job) + "/1";
            const double old = reporter.Find(oldName + "/"), now = reporter.Find(nowName + "/");
            PrintRatio((std::string(jobs[job]) + ": old engines / plain copy of the 4 files").c_str(), old, bigCopy);
            PrintRatio((std::string(jobs[job]) + ": engines now / plain copy of the 4 files").c_str(), now, bigCopy);
            std::printf("  %s: peak resident growth old %.0f MB, now %.0f MB\n", jobs[job], peakMB[oldName + "/"],
                        peakMB[nowName + "/"]);
        }
        TEventGaps gaps;
        // The outputs exist from the runs above: each is replaced at its
        // commit, in the file system's time.
        const double gap = gaps.LongestMs([](TProgress& p) { Pairs(false, BigFiles(), &p); });
        std::printf("  (Ai-Bi): longest stretch without events %.1f ms (outputs replaced)\n", gap);
    }
    benchmark::Shutdown();
    return 0;
}
