// The paired randomisation test of 20 subjects x 6239 variables with 5000
// relabellings (the observed one included), against the same max-statistic
// sign-flip test as a matrix product: OpenBLAS sgemm of the ±1 sign matrix by
// the data in blocks of relabellings, then t and its extremes. Both draw
// their signs from the program's generator, and both run with 1 thread and
// with all cores. Prints the ratios engine / matrix product.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatios.h"
#include "Progress.h"
#include "RandEngines.h"
#include "uMatToolsDynSingle33Stats.h"
#include "uRandom05.h"
#include "uTmxParallel.h"

extern "C" void openblas_set_num_threads(int);

namespace {

constexpr int kSubjects = 20;
constexpr int kVars = 6239;
constexpr int kNrand = 5000;
constexpr int kBlock = 256;  // relabellings per sgemm

struct TData {
    TMatrix d;      // subjects x variables
    std::vector<float> flat;  // the same, row-major for sgemm
    TData() {
        std::mt19937 gen(7);
        std::normal_distribution<float> z(0.0f, 1.0f);
        AllocMatrix(kSubjects, kVars, d);
        flat.resize(static_cast<size_t>(kSubjects) * kVars);
        for (int i = 1; i <= kSubjects; ++i)
            for (int j = 1; j <= kVars; ++j) {
                const float x = z(gen) + (j % 50 == 0 ? 0.8f : 0.0f);
                d[i][j] = x;
                flat[static_cast<size_t>(i - 1) * kVars + j - 1] = x;
            }
    }
};

TData& Data() {
    static TData data;
    return data;
}

int Threads(const benchmark::State& state) {
    return state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : static_cast<int>(state.range(0));
}

// Argument 0: threads (0 = all cores); argument 1: 1 with exceedence counting.
void BM_Engine(benchmark::State& state) {
    TData& data = Data();
    SetTmxThreadCount(Threads(state));
    SetTickSource([] { return 123456u; });
    THeadlessProgress progress;
    TMatrix thr, probs;
    AllocMatrix(3, 10, thr);
    AllocMatrix(3, 10, probs);
    TRandResult r;
    for (auto _ : state) {
        TVector stat;
        const bool ok = state.range(1) ? RandPairedTest(progress, kNrand, 10, 0, data.d, stat, r, thr, probs)
                                       : RandPairedTestCrss(progress, kNrand, data.d, 0, stat, r);
        if (!ok) state.SkipWithError("engine did not complete");
    }
    state.counters["ThrAbs05"] = r.ThrAbs05;
    SetTickSource({});
    SetTmxThreadCount(0);
}

// The matrix-product form: S = signs x data per block, then t in single
// precision and the three extremes per relabelling, then the thresholds.
void BM_Sgemm(benchmark::State& state) {
    TData& data = Data();
    const int threads = Threads(state);
    openblas_set_num_threads(threads);
    SetTmxThreadCount(threads);
    SetTickSource([] { return 123456u; });
    const int n = kSubjects, J = kVars;
    std::vector<float> Q(J, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < J; ++j) Q[j] += data.flat[static_cast<size_t>(i) * J + j] * data.flat[static_cast<size_t>(i) * J + j];
    std::vector<float> signs(static_cast<size_t>(kBlock) * n), C(static_cast<size_t>(kBlock) * J);
    std::vector<uint8_t> keep(n);
    TRandResult r;
    for (auto _ : state) {
        TVector mx, mn, ab;
        AllocVector(kNrand, mx);
        AllocVector(kNrand, mn);
        AllocVector(kNrand, ab);
        TMrgLabelSource labels;
        labels.Start();
        for (int r0 = 0; r0 < kNrand; r0 += kBlock) {
            const int B = std::min(kBlock, kNrand - r0);
            for (int b = 0; b < B; ++b) {
                if (r0 + b == 0) {
                    std::fill(keep.begin(), keep.end(), 1);  // the observed labelling
                } else {
                    labels.NextSigns(n, keep.data());
                }
                for (int i = 0; i < n; ++i) signs[static_cast<size_t>(b) * n + i] = keep[i] ? 1.0f : -1.0f;
            }
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, B, J, n, 1.0f, signs.data(), n, data.flat.data(), J,
                        0.0f, C.data(), J);
            ParallelRanges(B, 8, [&](int64_t b0, int64_t b1) {
                const float c = std::sqrt(static_cast<float>(n - 1)), invn = 1.0f / n;
                for (int64_t b = b0; b < b1; ++b) {
                    const float* S = C.data() + b * J;
                    float hi = -1e20f, lo = 1e20f, a = -1e20f;
                    for (int j = 0; j < J; ++j) {
                        const float m = S[j] * invn;
                        float v = Q[j] * invn - m * m;
                        if (v <= 0) v = 1;
                        const float t = c * m / std::sqrt(v);
                        hi = std::max(hi, t);
                        lo = std::min(lo, t);
                        a = std::max(a, std::fabs(t));
                    }
                    mx[static_cast<int>(r0 + b + 1)] = hi;
                    mn[static_cast<int>(r0 + b + 1)] = lo;
                    ab[static_cast<int>(r0 + b + 1)] = a;
                }
            });
        }
        const float omx = mx[1], omn = mn[1], oab = ab[1];
        SortDescending(mx);
        SortDescending(mn);
        SortDescending(ab);
        ExtremePValues(mx, mn, ab, omx, omn, oab, r);
        RandThresholdStep(mx, mn, ab, r);
    }
    state.counters["ThrAbs05"] = r.ThrAbs05;
    SetTickSource({});
    SetTmxThreadCount(0);
}

BENCHMARK(BM_Engine)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Sgemm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    openblas_set_num_threads(1);  // OpenBLAS's workers idle until the matrix-product runs
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto find = [&](const std::string& prefix) { return 1000 * reporter.Find(prefix); };  // ms
    for (const char* th : {"1", "0"}) {
        const double crss = find(std::string("BM_Engine/") + th + "/0"), full = find(std::string("BM_Engine/") + th + "/1");
        const double gemm = find(std::string("BM_Sgemm/") + th);
        if (crss > 0 && gemm > 0)
            std::printf("%s: engine without exceedence counting %.1f ms, full engine %.1f ms, sgemm form %.1f ms; "
                        "ratios engine/sgemm %.2f (target <= 1), full/sgemm %.2f\n",
                        th[0] == '1' ? "1 thread" : "all cores", crss, full, gemm, crss / gemm, full / gemm);
    }
    benchmark::Shutdown();
    return 0;
}
