// Source images from a 64-channel x 10,000-frame EEG text with a 64-electrode
// matrix, against merely reading the same text and writing the same number
// of bytes. Prints frames per second and the ratio of the two.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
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

// Argument 1: ".stmx"; 3: ".stmx3".
void BM_Eeg2Stmx(benchmark::State& state) {
    TFixture& f = Fixture();
    THeadlessProgress progress;
    bool stopped = false;
    const bool three = state.range(0) == 3;
    for (auto _ : state) {
        LoadEegTransfMatrix(f.matrix);
        TEegConversion r = three ? Eeg2Stmx3(progress, f.eeg, f.out, 0, 0, stopped)
                                 : Eeg2Stmx(progress, f.eeg, f.out, 0, 0, stopped);
        if (r.FramesWritten != kFrames) state.SkipWithError("wrong frame count");
        FreeEegTransfMatrix();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}

// Reading the text in blocks and writing as many bytes as the images
// (argument: values per voxel and frame).
void BM_ReadTextWriteBytes(benchmark::State& state) {
    TFixture& f = Fixture();
    std::vector<char> block(1 << 20);
    std::vector<float> frame(6239 * static_cast<size_t>(state.range(0)), 1.0f);
    for (auto _ : state) {
        FILE* in = std::fopen(f.eeg.c_str(), "rb");
        size_t total = 0, got;
        while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) total += got;
        std::fclose(in);
        benchmark::DoNotOptimize(total);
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

// Each conversion next to its reading-and-writing run, so that both meet the
// same state of the page cache.
BENCHMARK(BM_Eeg2Stmx)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadTextWriteBytes)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Eeg2Stmx)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadTextWriteBytes)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond)->Iterations(3);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto find = [&](const std::string& prefix) {
        for (auto& [name, s] : reporter.seconds)
            if (name.rfind(prefix, 0) == 0) return s;
        return 0.0;
    };
    const double parse = find("BM_ParseText");
    for (const char* arg : {"1", "3"}) {
        const double conv = find(std::string("BM_Eeg2Stmx/") + arg + "/");
        const double io = find(std::string("BM_ReadTextWriteBytes/") + arg + "/");
        if (conv > 0 && io > 0)
            std::printf("%s: %.0f frames/s; %.2f s per file against %.3f s reading the text and writing the "
                        "bytes (ratio %.1f); parsing alone %.3f s\n",
                        arg[0] == '1' ? "Eeg2Stmx" : "Eeg2Stmx3", kFrames / conv, conv, io, conv / io, parse);
    }
    benchmark::Shutdown();
    return 0;
}
