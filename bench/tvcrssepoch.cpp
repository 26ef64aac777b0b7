// Seconds per epoch of the time-varying cross-spectra, on every core against
// one thread: STOMIRA_BENCH_TV_EPOCH_COUNT epoch texts (default 6) of 128
// electrodes and 512 frames at 256 Hz, classical bands 1, a continuous
// Gaussian window of width 100 (a grid of 512 x 8 matrices of 128 x 128,
// 268 MB). Reported: the seconds per epoch of the engine as it was (one
// thread, bench/reference), of today's on one thread and on every core, and
// their ratios; on every core the longest stretch without events; and the
// resident memory before the job, at its peak and after it, with a block
// made after the grid that the program keeps (as a program keeps its
// windows'), for a finished job and for one stopped after its first epoch.
// The files go to the temporary folder (TMPDIR).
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
#include "OldEngines.h"
#include "SafeOutput.h"
#include "uCrsStuff17.h"
#include "uTmxParallel.h"
#include "uTvCrsStuff31.h"

namespace {

constexpr int kNe = 128, kNtf = 512, kWidth = 100;
constexpr float kRate = 256, kRes = kRate / kNtf;

int EpochCount() {
    const char* v = std::getenv("STOMIRA_BENCH_TV_EPOCH_COUNT");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 6;
}

void MakeEpochs(const std::vector<std::string>& files) {
    std::mt19937 gen(5);
    std::normal_distribution<float> noise(0, 5);
    for (const std::string& f : files) {
        TTextWriter w(f);
        for (int t = 0; t < kNtf; ++t) {
            for (int c = 0; c < kNe; ++c) w.PutSci(20 * std::sin(0.07 * t + c) + 8 * std::sin(0.31 * t) + noise(gen));
            w.EndLine();
        }
        w.Commit();
    }
}

enum class TEngine { AsItWas, Today };

// Seconds per epoch of the epochs added to a made grid (its making, zeroing,
// writing and freeing not counted); longestMs: the longest stretch without
// events while they were added.
double SecondsPerEpoch(TEngine engine, const std::vector<std::string>& files, double& longestMs) {
    TTvCrssWork w;
    MakeClassicalBands1(w.Bands, kRes);
    AllocTvCrssWork(w, kNtf, kNe, kNtf);
    TEventGaps gaps;
    const auto t0 = std::chrono::steady_clock::now();
    longestMs = gaps.LongestMs([&](TProgress& p) {
        for (const std::string& f : files) {
            if (engine == TEngine::AsItWas)
                OldEngine::AddEegFileToTvCrss(w, f, GaussianContinuousWindow, kWidth, kNtf, kNtf, kNe, true, kRes);
            else
                AddEegFileToTvCrss(p, w, f, GaussianContinuousWindow, kWidth, kNtf, kNtf, kNe, true, kRes);
        }
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    FreeTvCrssWork(w, kNtf);
    return seconds / static_cast<double>(files.size());
}

// The page's job on every core, ended after all epochs (written) or after the
// first (stopped: nothing written); the resident MB after it, over the
// child's start, is returned as the run's seconds.
double ResidentAfterJob(const std::vector<std::string>& files, const std::string& out, bool stopped) {
    const double base = StatusKilobytes("VmRSS:");
    TEventGaps progress;
    std::vector<char> kept;
    {
        TTvCrssWork w;
        MakeClassicalBands1(w.Bands, kRes);
        AllocTvCrssWork(w, kNtf, kNe, kNtf, &progress);
        kept.assign(100 << 10, 1);  // made after the grid, kept by the program
        ZeroTvCrssAccumulators(w, &progress);
        for (const std::string& f : files) {
            AddEegFileToTvCrss(progress, w, f, GaussianContinuousWindow, kWidth, kNtf, kNtf, kNe, true, kRes);
            if (stopped) break;
        }
        if (!stopped)
            WriteTvCrssFile(progress, w, out, static_cast<int32_t>(files.size()), kNe, kNtf, kNtf, Classical1,
                            GaussianContinuousWindow, kWidth, kRate, -100, -100, kRes);
        FreeTvCrssWork(w, kNtf, &progress);
    }
    return (StatusKilobytes("VmRSS:") - base) / 1024.0;
}

}  // namespace

int main() {
    TBenchFolder folder("stomira-bench-tvcrssepoch");
    const int epochs = EpochCount();
    std::vector<std::string> files;
    for (int e = 0; e < epochs; ++e) files.push_back(folder.path + "epoch" + std::to_string(e) + ".txt");
    // Everything runs in children: the engines' threads are not inherited by
    // the children that measure.
    if (!RunMeasured([&] { MakeEpochs(files); }).Ok) return 1;

    std::printf("Time-varying cross-spectra, %d epochs x %d electrodes x %d frames, 8 bands, Gaussian %d (%s):\n",
                epochs, kNe, kNtf, kWidth, LoadText().c_str());
    std::fflush(stdout);
    struct TRun {
        const char* what;
        TEngine engine;
        int threads;
        TMeasuredRun r;
        double longestMs = 0;
    };
    std::vector<TRun> runs = {{"as it was, one thread", TEngine::AsItWas, 1, {}},
                              {"today, one thread", TEngine::Today, 1, {}},
                              {"today, every core", TEngine::Today, 0, {}}};
    for (TRun& run : runs) {
        SetTmxThreadCount(run.threads);
        run.r = RunMeasuredPart([&] {
            double longest = 0;
            const double s = SecondsPerEpoch(run.engine, files, longest);
            // The reference takes no progress: no events to measure.
            if (run.engine == TEngine::AsItWas)
                std::printf("  %-22s %.3f s per epoch\n", run.what, s);
            else
                std::printf("  %-22s %.3f s per epoch, longest stretch without events %.0f ms\n", run.what, s, longest);
            std::fflush(stdout);
            return s;
        });
    }
    SetTmxThreadCount(0);
    std::printf("  every core (%d threads) against one thread: %.2f times as fast as today's, %.2f as the engine as "
                "it was\n",
                TmxThreadCount(), runs[2].r.Seconds > 0 ? runs[1].r.Seconds / runs[2].r.Seconds : 0.0,
                runs[2].r.Seconds > 0 ? runs[0].r.Seconds / runs[2].r.Seconds : 0.0);
    for (const bool stopped : {false, true}) {
        const TMeasuredRun m = RunMeasuredPart([&] { return ResidentAfterJob(files, folder.path + "all.tvcrss", stopped); });
        std::printf("  %s job: resident memory at the peak %.0f MB over the start, after the job %.1f MB\n",
                    stopped ? "stopped" : "finished", m.PeakGrowthMB, m.Ok ? m.Seconds : -1.0);
        std::fflush(stdout);
    }
    return 0;
}
