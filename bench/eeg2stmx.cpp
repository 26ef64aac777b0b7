// Source images from a 64-channel x 10,000-frame EEG text with a 64-electrode
// matrix: the engine as it was (bench/reference), the engine now, and the
// least such a job does: parsing the text once and writing the same number
// of bytes. Prints frames per second and the ratios of one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "OldEngines.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uEEG2Tmx15.h"

namespace {

constexpr int kElectrodes = 64;
constexpr int kFrames = 10000;

struct TFixture {
    TBenchFolder folder{"stomira-bench-eeg2stmx"};
    std::string dir = folder.path, eeg, matrix, out;
    TFixture() {
        eeg = dir + "eeg.txt";
        matrix = dir + "m.spinv";
        out = dir + "eeg.stmx";
        std::mt19937 gen(1);
        std::normal_distribution<double> n(0.0, 20.0);
        {
            TTextWriter w(eeg);
            for (int f = 0; f < kFrames; ++f) {
                for (int e = 0; e < kElectrodes; ++e) w.PutSci(n(gen));
                w.EndLine();
            }
            w.Commit();
        }
        TBinaryWriter m(matrix);
        m.WriteFloat(6239.0f);
        m.WriteFloat(kElectrodes);
        std::vector<float> row(kElectrodes);
        for (int r = 0; r < 3 * 6239; ++r) {
            for (float& x : row) x = static_cast<float>(n(gen) * 1e-3);
            m.WriteFloats(row.data(), row.size());
        }
        m.Commit();
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

// Argument 1: ".stmx"; 3: ".stmx3"; second argument 0: the old engine, 1: now.
void BM_Eeg2Stmx(benchmark::State& state) {
    TFixture& f = Fixture();
    THeadlessProgress progress;
    bool stopped = false;
    const bool three = state.range(0) == 3;
    const bool now = state.range(1) == 1;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoadEegTransfMatrix(f.matrix);
        state.ResumeTiming();
        const double c0 = ProcessCpuSeconds();
        TEegConversion r;
        if (now)
            r = three ? Eeg2Stmx3(progress, f.eeg, f.out, 0, 0, stopped) : Eeg2Stmx(progress, f.eeg, f.out, 0, 0, stopped);
        else
            r = three ? OldEngine::Eeg2Stmx3(progress, f.eeg, f.out, 0, 0, stopped)
                      : OldEngine::Eeg2Stmx(progress, f.eeg, f.out, 0, 0, stopped);
        if (r.FramesWritten != kFrames) state.SkipWithError("wrong frame count");
        cpu += ProcessCpuSeconds() - c0;
        state.PauseTiming();
        FreeEegTransfMatrix();
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
    state.counters["cpu_s_all_threads"] = cpu / static_cast<double>(state.iterations());
    state.SetLabel(now ? "now" : "old");
}

// Parsing the text once (every number to single precision) and writing as
// many bytes as the images (argument: values per voxel and frame).
void BM_ParseTextWriteBytes(benchmark::State& state) {
    TFixture& f = Fixture();
    std::vector<float> frame(6239 * static_cast<size_t>(state.range(0)), 1.0f);
    for (auto _ : state) {
        TNumberTextReader r(f.eeg);
        float x, sum = 0;
        while (r.Next(x)) sum += x;
        benchmark::DoNotOptimize(sum);
        TBinaryWriter w(f.out);
        for (int k = 0; k < kFrames; ++k) w.WriteFloats(frame.data(), frame.size());
        w.Commit();
    }
}

// Reading the text in blocks (no parsing) and writing the same bytes.
void BM_ReadTextWriteBytes(benchmark::State& state) {
    TFixture& f = Fixture();
    std::vector<char> block(1 << 20);
    std::vector<float> frame(6239 * static_cast<size_t>(state.range(0)), 1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadInBlocks(f.eeg, block));
        TBinaryWriter w(f.out);
        for (int k = 0; k < kFrames; ++k) w.WriteFloats(frame.data(), frame.size());
        w.Commit();
    }
}

// Parsing the numbers alone.
void BM_ParseText(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        TNumberTextReader r(f.eeg);
        float x, sum = 0;
        while (r.Next(x)) sum += x;
        benchmark::DoNotOptimize(sum);
    }
}

// Each conversion next to its baselines, so that all meet the same state of
// the page cache.
BENCHMARK(BM_Eeg2Stmx)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ParseTextWriteBytes)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadTextWriteBytes)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Eeg2Stmx)->Args({3, 0})->Args({3, 1})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ParseTextWriteBytes)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadTextWriteBytes)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nEEG text (64 x 10,000) to source images (%s); parsing alone %.3f s:\n", LoadText().c_str(),
                rep.Find("BM_ParseText"));
    for (const char* arg : {"1", "3"}) {
        const std::string a = arg, kind = a == "1" ? "Eeg2Stmx" : "Eeg2Stmx3";
        const double old = rep.Find("BM_Eeg2Stmx/" + a + "/0/"), now = rep.Find("BM_Eeg2Stmx/" + a + "/1/");
        const double parseWrite = rep.Find("BM_ParseTextWriteBytes/" + a + "/");
        const double copy = rep.Find("BM_ReadTextWriteBytes/" + a + "/");
        PrintRatio((kind + ": old / now").c_str(), old, now);
        PrintRatio((kind + ": now / (parse once + write the bytes)").c_str(), now, parseWrite);
        PrintRatio((kind + ": old / (parse once + write the bytes)").c_str(), old, parseWrite);
        PrintRatio((kind + ": now / (read the text + write the bytes)").c_str(), now, copy);
    }
    benchmark::Shutdown();
    return 0;
}
