// The time-varying cross-spectra of all files as the utilities page runs them:
// STOMIRA_BENCH_TV_EPOCHS epoch texts (default 200) of 128 electrodes and 256
// frames at 256 Hz, 8 classical bands, into one ".tvcrss" (a grid of 256 x 8
// matrices of 128 x 128, 134 MB). Reported: the longest stretch without
// events, the time beside a plain copy of the epoch texts and the peak growth
// of the resident memory; the job once with the page's hooks letting the
// job's events run (made, zeroed and freed grid) and once without (as the
// page ran them before). The files go to the temporary folder (TMPDIR).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchMemory.h"
#include "BenchRatios.h"
#include "EventGaps.h"
#include "SafeOutput.h"
#include "uCrsStuff17.h"
#include "uTvCrsStuff31.h"

namespace {

constexpr int kNe = 128, kNtf = 256;
constexpr float kRate = 256, kRes = kRate / kNtf;

int EpochCount() {
    const char* v = std::getenv("STOMIRA_BENCH_TV_EPOCHS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 200;
}

std::vector<std::string> MakeEpochs(const std::string& folder, int count) {
    std::vector<std::string> files;
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0, 5);
    for (int e = 0; e < count; ++e) {
        files.push_back(folder + "epoch" + std::to_string(e) + ".txt");
        TTextWriter w(files.back());
        for (int t = 0; t < kNtf; ++t) {
            for (int c = 0; c < kNe; ++c) w.PutSci(20 * std::sin(0.07 * t + c) + 8 * std::sin(0.31 * t) + noise(gen));
            w.EndLine();
        }
        w.Commit();
    }
    return files;
}

// The page's job: the grid made before the first file, zeroed for the group,
// each file added, the group written, the grid freed; Hooks: the progress
// the page's hooks pass (none before they let the job's events run).
void RunJob(TProgress& progress, TProgress* hooks, const std::vector<std::string>& files, const std::string& out) {
    TTvCrssWork w;
    MakeClassicalBands1(w.Bands, kRes);
    AllocTvCrssWork(w, kNtf, kNe, kNtf, hooks);
    ZeroTvCrssAccumulators(w, hooks);
    for (const std::string& f : files) AddEegFileToTvCrss(progress, w, f, HannWindow, 64, kNtf, kNtf, kNe, true, kRes);
    WriteTvCrssFile(progress, w, out, static_cast<int32_t>(files.size()), kNe, kNtf, kNtf, Classical1, HannWindow, 64,
                    kRate, -100, -100, kRes);
    FreeTvCrssWork(w, kNtf, hooks);
}

void CopyFiles(const std::vector<std::string>& files, const std::string& to) {
    std::vector<char> block(1 << 20);
    for (const std::string& f : files) {
        FILE* in = std::fopen(f.c_str(), "rb");
        FILE* out = std::fopen(to.c_str(), "wb");
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, got, out);
        std::fclose(in);
        std::fclose(out);
    }
}

}  // namespace

int main() {
    TBenchFolder folder("stomira-bench-tvcrssjob");
    const int epochs = EpochCount();
    std::vector<std::string> files;
    // Made in a child: the engines' threads are not inherited by the
    // children that measure.
    if (!RunMeasured([&] { MakeEpochs(folder.path, epochs); }).Ok) return 1;
    for (int e = 0; e < epochs; ++e) files.push_back(folder.path + "epoch" + std::to_string(e) + ".txt");
    const std::string out = folder.path + "all.tvcrss";

    std::printf("Time-varying cross-spectra of %d epochs x %d electrodes x %d frames, 8 bands (%s):\n", epochs, kNe,
                kNtf, LoadText().c_str());
    std::fflush(stdout);  // not again from the children
    const TMeasuredRun copy = RunMeasured([&] { CopyFiles(files, folder.path + "copy.txt"); });
    for (const bool hookEvents : {false, true}) {
        std::remove(out.c_str());  // a new output, as a first run makes it
        const TMeasuredRun r = RunMeasuredPart([&] {
            TEventGaps gaps;
            const auto t0 = std::chrono::steady_clock::now();
            const double longest =
                gaps.LongestMs([&](TProgress& p) { RunJob(p, hookEvents ? &p : nullptr, files, out); });
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::printf("  grid %s events: the job %.2f s, %.2f times the copy of the epochs (%.3f s)\n",
                        hookEvents ? "made and freed with" : "made and freed without", seconds,
                        copy.Ok && copy.Seconds > 0 ? seconds / copy.Seconds : 0.0, copy.Seconds);
            std::fflush(stdout);
            return longest / 1000;
        });
        std::printf("    longest stretch without events %.1f ms, peak growth %.0f MB\n", r.Ok ? r.Seconds * 1000 : -1.0,
                    r.PeakGrowthMB);
        std::fflush(stdout);
    }
    return 0;
}
