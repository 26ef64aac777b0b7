// Extended-precision eigen-decomposition and products at the sizes of the
// transformation-matrix routes: NE electrodes, lead fields of NE x 18717.
// A calibration loop measures this machine's long double multiply-add rate
// on one core; the products report their rate as a fraction of it.
//
// In the same run, the regularised pseudo-inverse of the exact matrix job
// (a positive semi-definite Gram matrix; 26 calls per job at 128
// electrodes) as it was (bench/reference) and as it is, with the ratio.
// STOMIRA_TMX_THREADS=n runs it on n threads (default: all cores).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "BenchRatios.h"
#include "OldEigen.h"
#include "uMatToolsDyn33.h"
#include "uTmxParallel.h"

namespace {

constexpr int32_t Sources = 3 * 6239;

void Random(TMatrixE& M, int32_t rows, int32_t cols, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    AllocMatrixE(rows, cols, M);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) M.Items[i][j] = u(gen);
}

// Gram matrix of a random lead field: the decomposition's real input.
void Gram(TMatrixE& G, int32_t ne) {
    TMatrixE K;
    Random(K, ne, 4 * ne, 7);
    MatSelfTMultE(G, K);
}

// Four independent multiply-add chains sharing one factor, the form of the
// product kernels: the practical limit of one core.
void BM_CalibrationMulAdd(benchmark::State& state) {
    constexpr size_t N = 256;
    std::vector<long double> a(N), b(4 * N);
    for (size_t i = 0; i < a.size(); ++i) a[i] = 1 + 1e-6L * static_cast<long double>(i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = 1 - 1e-6L * static_cast<long double>(i);
    const long double *b0 = b.data(), *b1 = b0 + N, *b2 = b1 + N, *b3 = b2 + N;
    for (auto _ : state) {
        long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (size_t k = 0; k < N; ++k) {
            const long double x = a[k];
            s0 += x * b0[k];
            s1 += x * b1[k];
            s2 += x * b2[k];
            s3 += x * b3[k];
        }
        benchmark::DoNotOptimize(s0 + s1 + s2 + s3);
    }
    state.counters["madd/s"] = benchmark::Counter(4.0 * N * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalibrationMulAdd);

void BM_SymEigenE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    TMatrixE G, V;
    TVectorE D;
    Gram(G, ne);
    AllocMatrixE(ne, ne, V);
    for (auto _ : state) {
        CopyMatrixE(V, G);
        if (!SymEigenE(V, D)) state.SkipWithError("eigen failure");
        benchmark::DoNotOptimize(D.Items[0]);
    }
}
BENCHMARK(BM_SymEigenE)->Arg(64)->Arg(128)->Arg(256)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_InvertSymPosDefE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    TMatrixE G, A;
    Gram(G, ne);
    AllocMatrixE(ne, ne, A);
    for (auto _ : state) {
        CopyMatrixE(A, G);
        if (!InvertSymPosDefE(A)) state.SkipWithError("not positive definite");
    }
}
BENCHMARK(BM_InvertSymPosDefE)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_PseudoInverseFromEigenE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    TMatrixE V, P;
    TVectorE D;
    Gram(V, ne);
    SymEigenE(V, D);
    AllocMatrixE(ne, ne, P);
    for (auto _ : state) PseudoInverseFromEigenE(V, P, D, 0.01L * D.Items[0]);
}
// Args: size, 0 = the reference copy of the former code, 1 = the code now.
void BM_PseudoInverseRelLargestE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    const bool now = state.range(1) != 0;
    TMatrixE G, A;
    Gram(G, ne);
    AllocMatrixE(ne, ne, A);
    long double alpha = 0;
    for (auto _ : state) {
        CopyMatrixE(A, G);
        const bool ok = now ? PseudoInverseRelLargestE(A, alpha, 0.01L, PseudoInverseThreshold)
                            : OldEngine::PseudoInverseRelLargestE(A, alpha, 0.01L, PseudoInverseThreshold);
        if (!ok) state.SkipWithError("eigen failure");
        benchmark::DoNotOptimize(A.Items[0][0]);
    }
}
BENCHMARK(BM_PseudoInverseRelLargestE)
    ->ArgsProduct({{19, 64, 128, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PseudoInverseFromEigenE)->Arg(64)->Arg(128)->Arg(256)->Arg(316)->Unit(benchmark::kMillisecond);

// K*K' of an NE x 18717 lead field.
void BM_MatSelfTMultE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    TMatrixE K, C;
    Random(K, ne, Sources, 1);
    for (auto _ : state) MatSelfTMultE(C, K);
    state.counters["madd/s"] = benchmark::Counter(0.5 * ne * (ne + 1) * double(Sources) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatSelfTMultE)->Arg(64)->Arg(128)->Arg(256)->Arg(316)->Unit(benchmark::kMillisecond);

// K'*P: 18717 x NE from the lead field and an NE x NE matrix.
void BM_MatTMatMultE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    TMatrixE K, P, C;
    Random(K, ne, Sources, 1);
    Random(P, ne, ne, 2);
    for (auto _ : state) MatTMatMultE(C, K, P);
    state.counters["madd/s"] =
        benchmark::Counter(double(ne) * ne * double(Sources) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatTMatMultE)->Arg(64)->Arg(128)->Arg(256)->Arg(316)->Unit(benchmark::kMillisecond);

// T*P: 18717 x NE times NE x NE.
void BM_MatMatMultE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    TMatrixE T, P, C;
    Random(T, Sources, ne, 1);
    Random(P, ne, ne, 2);
    for (auto _ : state) MatMatMultE(C, T, P);
    state.counters["madd/s"] =
        benchmark::Counter(double(ne) * ne * double(Sources) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatMatMultE)->Arg(64)->Arg(128)->Arg(256)->Arg(316)->Unit(benchmark::kMillisecond);

// A*B' of two NE x 18717 matrices: products of two lead fields.
void BM_MatMatTMultE(benchmark::State& state) {
    const int32_t ne = static_cast<int32_t>(state.range(0));
    TMatrixE A, B, C;
    Random(A, ne, Sources, 1);
    Random(B, ne, Sources, 2);
    for (auto _ : state) MatMatTMultE(C, A, B);
    state.counters["madd/s"] =
        benchmark::Counter(double(ne) * ne * double(Sources) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatMatTMultE)->Arg(64)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (const char* t = std::getenv("STOMIRA_TMX_THREADS")) SetTmxThreadCount(std::atoi(t));
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("\nRegularised pseudo-inverse (%s, %d threads):\n", LoadText().c_str(), TmxThreadCount());
    for (int ne : {19, 64, 128, 256}) {
        const std::string name = "BM_PseudoInverseRelLargestE/" + std::to_string(ne) + "/";
        const double before = rep.Find(name + "0"), now = rep.Find(name + "1");
        if (before > 0 && now > 0)
            std::printf("  at %3d: before %8.3f ms, now %8.3f ms, before / now = %6.2f\n", ne, 1e3 * before,
                        1e3 * now, before / now);
    }
    benchmark::Shutdown();
    return 0;
}
