// Cross-spectra to source images on the 6239-voxel grid, 64 and 128
// electrodes x 257 matrices: the engine as it was (bench/reference: one
// matrix at a time on one core, from the quadratic-form table or with
// coefficients formed on the fly), the engine now, and the same algebra
// written as a user would script it with OpenBLAS in double precision on
// all cores (per matrix Y = T*Re(S), then the row sums of Y .* T, read and
// written like the engine). Prints the ratios of one run and the load.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "BinaryInput.h"
#include "OldEngines.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "uEEG2Tmx15.h"

namespace {

constexpr int kVoxels = 6239;
constexpr int kMatrices = 257;

TBenchFolder& Folder() {
    static TBenchFolder f("stomira-bench-crss2stmx");
    return f;
}

void WriteFloats(const std::string& file, const std::vector<float>& v) {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(v.data(), 4, v.size(), f);
    std::fclose(f);
}

std::string TransfFile(int ne) {
    const std::string file = Folder().path + "t" + std::to_string(ne) + ".spinv";
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        std::fclose(f);
        return file;
    }
    std::mt19937 gen(ne);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> v = {static_cast<float>(kVoxels), static_cast<float>(ne)};
    for (long i = 0; i < 3L * kVoxels * ne; ++i) v.push_back(u(gen));
    WriteFloats(file, v);
    return file;
}

// Cross-spectra of a few bins of correlated channels: real parts of sums of
// x x* (the imaginary parts below the diagonal).
std::string CrssFile(int ne, int nm) {
    const std::string file = Folder().path + "c" + std::to_string(ne) + "_" + std::to_string(nm) + ".crss";
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        std::fclose(f);
        return file;
    }
    std::mt19937 gen(nm);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<float> v = {1, static_cast<float>(ne), 512, 512, static_cast<float>(nm), 4, 256, 0, 128, 0.5f};
    std::vector<double> re(static_cast<size_t>(ne) * ne), im(re.size()), xr(static_cast<size_t>(ne)), xi(xr.size());
    for (int m = 0; m < nm; ++m) {
        std::fill(re.begin(), re.end(), 0.0);
        std::fill(im.begin(), im.end(), 0.0);
        for (int bin = 0; bin < 8; ++bin) {
            const double common = u(gen);
            for (int e = 0; e < ne; ++e) {
                xr[static_cast<size_t>(e)] = common + 0.7 * u(gen);
                xi[static_cast<size_t>(e)] = u(gen);
            }
            for (int i = 0; i < ne; ++i)
                for (int j = 0; j < ne; ++j) {
                    re[static_cast<size_t>(i) * ne + j] += xr[i] * xr[j] + xi[i] * xi[j];
                    im[static_cast<size_t>(i) * ne + j] += xi[i] * xr[j] - xr[i] * xi[j];
                }
        }
        for (int i = 0; i < ne; ++i)
            for (int j = 0; j < ne; ++j)
                v.push_back(static_cast<float>(j >= i ? re[static_cast<size_t>(i) * ne + j] : im[static_cast<size_t>(j) * ne + i]));
    }
    WriteFloats(file, v);
    return file;
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGE_SIZE)) / (1024.0 * 1024.0);
}

// Args: electrodes; engine 0 = old with the table (built within the timing,
// as the old load built it), 1 = old on the fly,
// 2 = now (default budget). The matrix load is outside the timing.
void BM_Crss2Stmx(benchmark::State& state) {
    const int ne = static_cast<int>(state.range(0));
    const int engine = static_cast<int>(state.range(1));
    const std::string t = TransfFile(ne), c = CrssFile(ne, kMatrices), out = Folder().path + "out.stmx";
    const int64_t saved = QuadFormBudgetBytes;
    if (engine == 0) QuadFormBudgetBytes = int64_t(1) << 40;
    if (engine == 1) QuadFormBudgetBytes = 0;
    ::malloc_trim(0);
    const double base = ResidentMegabytes();
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LoadCrssTransfMatrix(t);
        state.ResumeTiming();
        THeadlessProgress progress;
        bool stopped;
        const TCrssConversion r =
            engine == 2 ? Crss2Stmx(progress, c, out, stopped) : OldEngine::Crss2Stmx(progress, c, out, stopped);
        if (!r) state.SkipWithError("not converted");
        rss = ResidentMegabytes();
        state.PauseTiming();
        FreeCrssTransfMatrix();
        state.ResumeTiming();
    }
    QuadFormBudgetBytes = saved;
    state.counters["job_MB"] = rss - base;
    state.SetLabel(engine == 0 ? "old, table" : engine == 1 ? "old, on the fly" : "now");
}

// The OpenBLAS form: T in double (made once, outside the timing, like the
// engine's load); per group of 16 matrices their symmetric real parts side
// by side, Y = T*[S1 ... S16] (one dgemm on all cores), the row sums of
// Y_m .* T and the voxel sums; read and written.
void BM_OpenBlasForms(benchmark::State& state) {
    constexpr int kGroup = 16;
    const int ne = static_cast<int>(state.range(0));
    const std::string c = CrssFile(ne, kMatrices), out = Folder().path + "blas.stmx";
    TMatrix T;
    ReadTransfMatrix(TransfFile(ne), T);
    const int rows = T.Rows, wide = kGroup * ne;
    std::vector<double> td(static_cast<size_t>(rows) * ne), s(static_cast<size_t>(ne) * wide),
        y(static_cast<size_t>(rows) * wide);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < ne; ++k) td[static_cast<size_t>(r) * ne + k] = T.Items[r][k];
    std::vector<float> packed(static_cast<size_t>(ne) * ne), frame(kVoxels);
    std::vector<double> rowPower(static_cast<size_t>(rows));
    for (auto _ : state) {
        TBinaryInput in(c);
        in.Seek(40);
        TBinaryWriter w(out);
        for (int m0 = 0; m0 < kMatrices; m0 += kGroup) {
            const int g = std::min(kGroup, kMatrices - m0);
            for (int m = 0; m < g; ++m) {
                in.ReadFloats(packed.data(), packed.size());
                for (int i = 0; i < ne; ++i)
                    for (int j = 0; j < ne; ++j)
                        s[static_cast<size_t>(i) * wide + m * ne + j] =
                            packed[static_cast<size_t>(std::min(i, j)) * ne + std::max(i, j)];
            }
            cblas_dgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, g * ne, ne, 1.0, td.data(), ne, s.data(),
                        wide, 0.0, y.data(), wide);
            for (int m = 0; m < g; ++m) {
                for (int r = 0; r < rows; ++r) {
                    double p = 0;
                    const double* yr = y.data() + static_cast<size_t>(r) * wide + m * ne;
                    const double* tr = td.data() + static_cast<size_t>(r) * ne;
                    for (int k = 0; k < ne; ++k) p += yr[k] * tr[k];
                    rowPower[static_cast<size_t>(r)] = p;
                }
                for (int v = 0; v < kVoxels; ++v)
                    frame[static_cast<size_t>(v)] = static_cast<float>(rowPower[3 * static_cast<size_t>(v)] +
                                                                       rowPower[3 * static_cast<size_t>(v) + 1] +
                                                                       rowPower[3 * static_cast<size_t>(v) + 2]);
                w.WriteFloats(frame.data(), frame.size());
            }
        }
        w.Commit();
    }
}

BENCHMARK(BM_Crss2Stmx)->Args({64, 0})->Args({64, 1})->Args({64, 2})->Args({128, 1})->Args({128, 2})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenBlasForms)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("\nCross-spectra to source images, 6239 voxels x 257 matrices (%s):\n", LoadText().c_str());
    for (int ne : {64, 128}) {
        const std::string n = std::to_string(ne);
        const double now = rep.Find("BM_Crss2Stmx/" + n + "/2/"), blas = rep.Find("BM_OpenBlasForms/" + n + "/");
        if (ne == 64) PrintRatio(("old (table) / now, " + n + " electrodes").c_str(), rep.Find("BM_Crss2Stmx/64/0/"), now);
        PrintRatio(("old (on the fly) / now, " + n + " electrodes").c_str(), rep.Find("BM_Crss2Stmx/" + n + "/1/"), now);
        PrintRatio(("now / OpenBLAS, " + n + " electrodes").c_str(), now, blas);
        PrintRatio(("old (on the fly) / OpenBLAS, " + n + " electrodes").c_str(), rep.Find("BM_Crss2Stmx/" + n + "/1/"), blas);
    }
    benchmark::Shutdown();
    return 0;
}
