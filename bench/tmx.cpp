// Transformation matrices on the generated system folder: the lead field,
// the standardized matrix and one exact iteration at NE = 19, 64, 128, 256.
// Beside each time: the multiply-adds per second of the dominant products
// and that rate per thread against this machine's long double multiply-add
// rate on one core (calibration loop; the practical limit).
//
// In the same run, the speed rewrite's measures: the lead field at 128
// electrodes as it was (bench/reference) and as it is; the dominant product with
// the product kernel as it was (bench/reference) and as it is, per core; the
// whole exact job at 128 electrodes, old and now, against the all-core x87
// multiply-add rate (four independent sums in registers on every core); the
// standardized job at 128 and 256 electrodes, and the allocation and first
// touch of its large matrices with rows allocated one by one (as they were)
// and in one block (as they are).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "OldEngines.h"
#include "OldLeadField.h"
#include "Progress.h"
#include "eTmxFrame037Engine.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uMakeLeadField1.h"
#include "uTMs05.h"
#include "uTmxParallel.h"
#include "ueTOMIRA037a.h"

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

// Arg 0: NE; arg 1: 0 the routine as it was (bench/reference), 1 as it is.
void BM_MakeLeadField(benchmark::State& state) {
    if (!HaveSysData()) return state.SkipWithError("generated system folder not made");
    SysDir = SysData;
    const int NE = static_cast<int>(state.range(0));
    const bool now = state.range(1) != 0;
    const std::string file = ElectrodeFile(NE);
    THeadlessProgress progress;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TMatrixE K;
        if (now)
            MakeLeadField(progress, file, K);
        else
            OldEngine::MakeLeadField(progress, file, K);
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

// Multiply-adds per second of x87 arithmetic with four independent sums held
// in registers (x*y added to each in turn), on `threads` threads at once.
double X87RegisterRate(int threads) {
    constexpr int64_t kLoops = 50'000'000;  // four multiply-adds each
    auto body = [] {
        long double x = 1.0L + 1e-12L, y = 1.0L - 1e-12L;
        long double out[4];
        int64_t n = kLoops;
        asm volatile(
            "fldz\n\tfldz\n\tfldz\n\tfldz\n\t"
            "fldt %[y]\n\t"
            "fldt %[x]\n\t"            // x y a0 a1 a2 a3
            "1:\n\t"
            "fld %%st(0)\n\t"
            "fmul %%st(2), %%st\n\t"
            "faddp %%st, %%st(3)\n\t"
            "fld %%st(0)\n\t"
            "fmul %%st(2), %%st\n\t"
            "faddp %%st, %%st(4)\n\t"
            "fld %%st(0)\n\t"
            "fmul %%st(2), %%st\n\t"
            "faddp %%st, %%st(5)\n\t"
            "fld %%st(0)\n\t"
            "fmul %%st(2), %%st\n\t"
            "faddp %%st, %%st(6)\n\t"
            "dec %[n]\n\t"
            "jnz 1b\n\t"
            "fstp %%st(0)\n\tfstp %%st(0)\n\t"
            "fstpt (%[out])\n\tfstpt 16(%[out])\n\tfstpt 32(%[out])\n\tfstpt 48(%[out])\n\t"
            : [n] "+r"(n)
            : [x] "m"(x), [y] "m"(y), [out] "r"(out)
            : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
        benchmark::DoNotOptimize(out[0] + out[1] + out[2] + out[3]);
    };
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(body);
    body();
    for (auto& t : pool) t.join();
    return 4.0 * kLoops * threads / Seconds(t0);
}

double AllCoreRate = 0, OneCoreRate = 0;

void BM_X87RegisterRate(benchmark::State& state) {
    const int threads = state.range(0) == 0 ? TmxThreadCount() : static_cast<int>(state.range(0));
    double rate = 0;
    for (auto _ : state) rate = X87RegisterRate(threads);
    (state.range(0) == 0 ? AllCoreRate : OneCoreRate) = rate;
    state.counters["madd_per_s"] = rate;
    state.counters["threads"] = threads;
}
BENCHMARK(BM_X87RegisterRate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The dominant product M = K·Kw of the exact iteration (NE x NE, inner
// 18717) with the kernel as it was (argument 1: 0) and as it is (1).
void BM_DominantProductKernels(benchmark::State& state) {
    if (!HaveSysData()) return state.SkipWithError("generated system folder not made");
    SysDir = SysData;
    const int NE = static_cast<int>(state.range(0));
    const bool now = state.range(1) == 1;
    THeadlessProgress progress;
    TMatrixE K, M;
    MakeLeadField(progress, ElectrodeFile(NE), K);
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (now)
            ParMatMatTMultE(M, K, K);
        else
            OldEngine::ParMatMatTMultE(M, K, K);
        total += Seconds(t0);
        ++runs;
    }
    const double rate = static_cast<double>(NE) * NE * 18717 / (total / runs);
    state.counters["madd_per_s_per_core"] = rate / TmxThreadCount();
    state.SetLabel(now ? "now" : "old");
}
BENCHMARK(BM_DominantProductKernels)->Args({128, 0})->Args({128, 1})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int ExactIterations = 0;

// The whole exact job at NE electrodes: the product's job (argument 1: 1),
// or the same steps with the iteration of the old products (0).
void BM_ExactJob(benchmark::State& state) {
    if (!HaveSysData()) return state.SkipWithError("generated system folder not made");
    SysDir = SysData;
    const int NE = static_cast<int>(state.range(0));
    const bool now = state.range(1) == 1;
    const std::string file = ElectrodeFile(NE);
    const std::string out = std::filesystem::temp_directory_path().string() + "/bench-tmx-exact.spinv";
    THeadlessProgress progress;
    TExactInputs in;
    in.OutputFileName = out;
    in.ElectrodeFileName = file;
    struct TNoView : TExactView {
        void ShowSettings(int, long double, int, int, long double) override {}
        void ShowIteration(int) override {}
        void ShowConvergence(long double) override {}
        void ProcessMessages() override {}
    } view;
    int iterations = 0;
    for (auto _ : state) {
        if (now) {
            iterations = ComputeExactTransfMatrixJob(in, progress, view).Iterations;
            continue;
        }
        TExactState S;
        MakeLeadField(progress, file, S.K);
        StartExactIteration(S);
        long double m0 = 0;
        for (int iter = 1; iter <= ExactMaxIterations; ++iter) {
            const long double m = OldEngine::ExactIterationStep(in, S);
            const long double c = std::fabs(m0 / m - 1);
            iterations = iter;
            m0 = m;
            if (c <= ExactEps) break;
        }
        ApplyWeightBlocks(S.B, S.T, S.Work1, S.Work2);
        WriteTransfMatrix(ExactOutputName(out), S.T);
    }
    std::filesystem::remove(ExactOutputName(out));
    ExactIterations = iterations;
    state.counters["iterations"] = iterations;
    state.SetLabel(now ? "now" : "old");
}
BENCHMARK(BM_ExactJob)->Args({128, 0})->Args({128, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Allocating, touching once and releasing the standardized job's three large
// matrices (Kᵀ, T, Kᵀ·P's transposed operand: 18717 x NE long doubles each),
// with rows allocated one by one as they were (argument 1: 0) and in one
// block (1).
void BM_LargeMatrixStorage(benchmark::State& state) {
    const int NE = static_cast<int>(state.range(0));
    const bool now = state.range(1) == 1;
    constexpr int kRows = 18717;
    for (auto _ : state) {
        if (now) {
            TMatrixE m[3];
            for (TMatrixE& x : m) {
                AllocMatrixE(kRows, NE, x);
                FillMatrixE(x, 1);
            }
            benchmark::DoNotOptimize(m[2].Items[kRows - 1][NE - 1]);
        } else {
            std::vector<std::unique_ptr<long double[]>> rows;
            for (int k = 0; k < 3; ++k)
                for (int r = 0; r < kRows; ++r) {
                    rows.emplace_back(new long double[static_cast<size_t>(NE)]);
                    std::fill(rows.back().get(), rows.back().get() + NE, 1.0L);
                }
            benchmark::DoNotOptimize(rows.back()[0]);
        }
    }
    state.SetLabel(now ? "now" : "old");
}
BENCHMARK(BM_LargeMatrixStorage)->Args({128, 0})->Args({128, 1})->Args({256, 0})->Args({256, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Sizes(benchmark::internal::Benchmark* b) {
    for (int ne : {19, 64, 128, 256}) b->Arg(ne);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
// The lead field old and now side by side at 128 (several runs each, the
// best kept: the machine is shared), and now at the other sizes.
BENCHMARK(BM_MakeLeadField)->Args({128, 0})->Args({128, 1})->Args({19, 1})->Args({64, 1})->Args({256, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(false)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
BENCHMARK(BM_StandardizedInverse)->Apply(Sizes)->Iterations(2);
BENCHMARK(BM_ExactIteration)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_DominantProduct)->Apply(Sizes);

}  // namespace

// STOMIRA_TMX_THREADS=n runs the products on n threads (default: all cores).
int main(int argc, char** argv) {
    if (const char* t = std::getenv("STOMIRA_TMX_THREADS")) SetTmxThreadCount(std::atoi(t));
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("\nTransformation matrices (%s, %d threads):\n", LoadText().c_str(), TmxThreadCount());
    const double oldProduct = rep.Find("BM_DominantProductKernels/128/0/"), newProduct = rep.Find("BM_DominantProductKernels/128/1/");
    PrintRatio("dominant product at 128: old / now (= per-core rate now / old)", oldProduct, newProduct);
    if (newProduct > 0 && OneCoreRate > 0)
        std::printf("  %-58s %8.3f G/s per core now, %8.3f G/s per core old; x87 register rate %.3f G/s on one core\n",
                    "dominant product multiply-adds", 128.0 * 128 * 18717 / newProduct / TmxThreadCount() / 1e9,
                    oldProduct > 0 ? 128.0 * 128 * 18717 / oldProduct / TmxThreadCount() / 1e9 : 0.0, OneCoreRate / 1e9);
    PrintRatio("lead field at 128: old / now (best of 5 each)", rep.Find("BM_MakeLeadField/128/0/repeats:5/real_time_min"),
               rep.Find("BM_MakeLeadField/128/1/repeats:5/real_time_min"));
    const double oldJob = rep.Find("BM_ExactJob/128/0/"), newJob = rep.Find("BM_ExactJob/128/1/");
    PrintRatio("exact job at 128: old / now", oldJob, newJob);
    if (AllCoreRate > 0 && ExactIterations > 0) {
        // The job's multiply-adds: per iteration K·Kw and Kᵀ·M⁺, and the
        // interpolation product of the lead field once.
        const double madds = ExactIterations * 2.0 * 128 * 128 * 18717 + 128.0 * 316 * 18717;
        const double ideal = madds / AllCoreRate;
        std::printf("  %d iterations: %.3g multiply-adds, %.3f s at the all-core x87 register rate (%.3f G/s)\n",
                    ExactIterations, madds, ideal, AllCoreRate / 1e9);
        PrintRatio("exact job at 128 now / all-core x87 register time", newJob, ideal);
        PrintRatio("exact job at 128 old / all-core x87 register time", oldJob, ideal);
    }
    PrintRatio("standardized job: 256 / 128 electrodes", rep.Find("BM_StandardizedInverse/256/"),
               rep.Find("BM_StandardizedInverse/128/"));
    PrintRatio("large matrices, 128 electrodes: rows apart / one block", rep.Find("BM_LargeMatrixStorage/128/0/"),
               rep.Find("BM_LargeMatrixStorage/128/1/"));
    PrintRatio("large matrices, 256 electrodes: rows apart / one block", rep.Find("BM_LargeMatrixStorage/256/0/"),
               rep.Find("BM_LargeMatrixStorage/256/1/"));
    benchmark::Shutdown();
    return 0;
}
