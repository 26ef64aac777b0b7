// Transformation matrices on the generated system folder: the lead field,
// the standardized matrix and one exact iteration at NE = 19, 64, 128, 256.
// Beside each time: the multiply-adds per second of the dominant products
// and that rate per thread against this machine's long double multiply-add
// rate on one core (calibration loop; the practical limit).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Progress.h"
#include "eTmxFrame037Engine.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uMakeLeadField1.h"
#include "uTMs05.h"
#include "uTmxParallel.h"

namespace {

const std::string SysData = STOMIRA_SYSDATA_DIR;

bool HaveSysData() {
    return std::filesystem::exists(SysData + "AllExesIn1.res") &&
           std::filesystem::exists(SysData + "QuibMNI-316-electrodes.sxyz");
}

// Long double multiply-adds per second on one core: independent sums over
// short arrays in the first-level cache, as the product kernels use them.
double CalibratedRate() {
    static double rate = 0;
    if (rate > 0) return rate;
    std::vector<long double> a(512), b(512);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = 1.0L + i * 1e-6L;
        b[i] = 1.0L - i * 1e-6L;
    }
    const int reps = 20000;
    double best = 0;
    for (int trial = 0; trial < 3; ++trial) {
        const auto t0 = std::chrono::steady_clock::now();
        long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int r = 0; r < reps; ++r) {
            for (size_t k = 0; k < a.size(); k += 2) {
                const long double x0 = a[k], x1 = a[k + 1], y0 = b[k], y1 = b[k + 1];
                s0 += x0 * y0;
                s1 += x0 * y1;
                s2 += x1 * y0;
                s3 += x1 * y1;
            }
            benchmark::DoNotOptimize(a.data());
        }
        benchmark::DoNotOptimize(s0 + s1 + s2 + s3);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, 2.0 * reps * a.size() / t);
    }
    rate = best;
    return rate;
}

// An electrode file of NE template electrodes spread over the template.
std::string ElectrodeFile(int NE) {
    const std::string name = std::filesystem::temp_directory_path().string() + "/bench-tmx-" + std::to_string(NE) +
                             ".sxyz";
    const auto lines = ReadElectrodeLines(SysData + "QuibMNI-316-electrodes.sxyz");
    std::string text = std::to_string(NE) + "\r\n";
    for (int i = 0; i < NE; ++i) text += lines[static_cast<size_t>(i) * lines.size() / NE].Line + "\r\n";
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return name;
}

void Report(benchmark::State& state, double madds, double seconds) {
    const double rate = madds / seconds;
    state.counters["dominant_madd_per_s"] = rate;
    state.counters["threads"] = TmxThreadCount();
    state.counters["per_core_vs_limit"] = rate / TmxThreadCount() / CalibratedRate();
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Calibration(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CalibratedRate());
    state.counters["madd_per_s_one_core"] = CalibratedRate();
}
BENCHMARK(BM_Calibration)->Iterations(1);

void BM_MakeLeadField(benchmark::State& state) {
    if (!HaveSysData()) return state.SkipWithError("generated system folder not made");
    SysDir = SysData;
    const int NE = static_cast<int>(state.range(0));
    const std::string file = ElectrodeFile(NE);
    THeadlessProgress progress;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TMatrixE K;
        MakeLeadField(progress, file, K);
        total += Seconds(t0);
        ++runs;
    }
    // The interpolation product W·L: NE x 316 x 18717.
    Report(state, static_cast<double>(NE) * 316 * 18717, total / runs);
}

void BM_StandardizedInverse(benchmark::State& state) {
    if (!HaveSysData()) return state.SkipWithError("generated system folder not made");
    SysDir = SysData;
    const int NE = static_cast<int>(state.range(0));
    const std::string file = ElectrodeFile(NE);
    const std::string out = std::filesystem::temp_directory_path().string() + "/bench-tmx.spinv";
    THeadlessProgress progress;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ComputeStandardizedInverse(file, out, progress, 0, 1, true, false, false, false, false);
        total += Seconds(t0);
        ++runs;
    }
    std::filesystem::remove(out);
    // Whole job against its two large products: K·Kᵀ (half) and Kᵀ·P, plus
    // the interpolation product of the lead field.
    const double madds = 0.5 * NE * NE * 18717.0 + 18717.0 * NE * NE + NE * 316.0 * 18717;
    Report(state, madds, total / runs);
}

void BM_ExactIteration(benchmark::State& state) {
    if (!HaveSysData()) return state.SkipWithError("generated system folder not made");
    SysDir = SysData;
    const int NE = static_cast<int>(state.range(0));
    THeadlessProgress progress;
    TExactState S;
    MakeLeadField(progress, ElectrodeFile(NE), S.K);
    StartExactIteration(S);
    TExactInputs in;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ExactIterationStep(in, S));
        total += Seconds(t0);
        ++runs;
    }
    // K·Kw and Kᵀ·M⁺: NE x NE x 18717 each.
    Report(state, 2.0 * NE * NE * 18717, total / runs);
}

// The dominant product alone (M = K·Kw as a row-by-row product).
void BM_DominantProduct(benchmark::State& state) {
    if (!HaveSysData()) return state.SkipWithError("generated system folder not made");
    SysDir = SysData;
    const int NE = static_cast<int>(state.range(0));
    THeadlessProgress progress;
    TMatrixE K, M;
    MakeLeadField(progress, ElectrodeFile(NE), K);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ParMatMatTMultE(M, K, K);
        total += Seconds(t0);
        ++runs;
    }
    Report(state, static_cast<double>(NE) * NE * 18717, total / runs);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int ne : {19, 64, 128, 256}) b->Arg(ne);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_MakeLeadField)->Apply(Sizes);
BENCHMARK(BM_StandardizedInverse)->Apply(Sizes)->Iterations(2);
BENCHMARK(BM_ExactIteration)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_DominantProduct)->Apply(Sizes);

}  // namespace

// STOMIRA_TMX_THREADS=n runs the products on n threads (default: all cores).
int main(int argc, char** argv) {
    if (const char* t = std::getenv("STOMIRA_TMX_THREADS")) SetTmxThreadCount(std::atoi(t));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
