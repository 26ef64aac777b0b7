// Cross-spectra to source images on the 6239-voxel grid: 64 and 128
// electrodes, 8 bands and 257 frequencies, with the quadratic-form table
// and with on-the-fly coefficients. Counters: the table's size and the
// resident memory the job adds (measured at the end of the conversion).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "Progress.h"
#include "uEEG2Tmx15.h"

namespace {

constexpr int kVoxels = 6239;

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

std::string CrssFile(int ne, int nm) {
    const std::string file = Folder().path + "c" + std::to_string(ne) + "_" + std::to_string(nm) + ".crss";
    std::mt19937 gen(nm);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> v = {1, static_cast<float>(ne), 512, 512, static_cast<float>(nm), 4, 256, 0, 128, 0.5f};
    for (int m = 0; m < nm; ++m)
        for (int i = 0; i < ne; ++i)
            for (int j = 0; j < ne; ++j) v.push_back(i == j ? 10 + u(gen) : u(gen));
    WriteFloats(file, v);
    return file;
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGE_SIZE)) / (1024.0 * 1024.0);
}

// Args: electrodes, matrices, 1 = table / 0 = on the fly.
void BM_Crss2Stmx(benchmark::State& state) {
    const int ne = static_cast<int>(state.range(0)), nm = static_cast<int>(state.range(1));
    const bool table = state.range(2) != 0;
    const std::string t = TransfFile(ne), c = CrssFile(ne, nm), out = Folder().path + "out.stmx";
    const int64_t saved = QuadFormBudgetBytes;
    QuadFormBudgetBytes = table ? (int64_t(1) << 40) : 0;
    double rss = 0, tableMb = 0;
    ::malloc_trim(0);  // what earlier cases freed goes back to the system
    const double base = ResidentMegabytes();
    for (auto _ : state) {
        LoadCrssTransfMatrix(t);
        tableMb = static_cast<double>(QuadFormMatrix.Rows) * QuadFormMatrix.Cols * 4 / (1024.0 * 1024.0);
        THeadlessProgress progress;
        bool stopped;
        if (!Crss2Stmx(progress, c, out, stopped)) state.SkipWithError("not converted");
        rss = ResidentMegabytes();
        FreeCrssTransfMatrix();
    }
    QuadFormBudgetBytes = saved;
    state.counters["table_MB"] = tableMb;
    state.counters["job_MB"] = rss - base;
    state.SetLabel(std::string(table ? "table" : "on the fly"));
}
BENCHMARK(BM_Crss2Stmx)
    ->Args({64, 8, 1})
    ->Args({64, 8, 0})
    ->Args({64, 257, 1})
    ->Args({64, 257, 0})
    ->Args({128, 8, 1})
    ->Args({128, 8, 0})
    ->Args({128, 257, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
