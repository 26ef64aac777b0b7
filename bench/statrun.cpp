// One paired source-image test at a real size, as "Perform tests" runs it:
// 20 subjects x 2 files of 300 frames x 6239 voxels (7.5 MB each), 1000
// randomisations, through the statistics program's driver. The progress
// records when the program's events could last run (every start, step, end
// and LetEventsRun) and reports the longest stretch without them, per kind
// of stretch, the time of each phase, and the peak memory growth of the run.
// The 300 MB of inputs go to the temporary folder (TMPDIR).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "TestDrivers.h"
#include "VoxelGrid.h"

namespace {

constexpr int kSubjects = 20;
constexpr int kFrames = 300;
constexpr int kNrand = 1000;

using TClock = std::chrono::steady_clock;

// A progress that measures the stretches between chances to run events.
class TGapProgress : public THeadlessProgress {
public:
    void Reset() {
        last_ = TClock::now();
        Longest = 0;
        LongestAfter.clear();
        starts_.clear();
        ByKind.clear();
    }
    void StartProgress(int Min, int Max, bool ShowAbort, bool ShowStop, bool AutoClose) override {
        Mark("start " + (captions.empty() ? std::string() : captions.back()));
        starts_.push_back(TClock::now());
        THeadlessProgress::StartProgress(Min, Max, ShowAbort, ShowStop, AutoClose);
    }
    void StepProgress() override {
        lastStep_ = TClock::now();
        Mark("step " + std::to_string(Steps + 1) + " of " + (captions.empty() ? std::string() : captions.back()));
        THeadlessProgress::StepProgress();
    }
    void EndProgress() override {
        Mark("end");
        THeadlessProgress::EndProgress();
    }
    void LetEventsRun() override {
        Mark("events");
        THeadlessProgress::LetEventsRun();
    }
    void Finish() {
        Mark("return");
        end_ = TClock::now();
    }
    // Seconds of the reading and the engine's set-up (to the start of the
    // randomisation), of the randomisation (to its last step) and of the
    // writing (to the return).
    std::vector<double> Phases() const {
        if (starts_.size() != 2) return {};
        auto seconds = [](TClock::time_point a, TClock::time_point b) {
            return std::chrono::duration<double>(b - a).count();
        };
        return {seconds(starts_[0], starts_[1]), seconds(starts_[1], lastStep_), seconds(lastStep_, end_)};
    }
    double Longest = 0;
    std::string LongestAfter;
    std::map<std::string, double> ByKind;  // the longest stretch per pair of calls

private:
    void Mark(const std::string& what) {
        const TClock::time_point now = TClock::now();
        const double gap = std::chrono::duration<double>(now - last_).count();
        const std::string caption = captions.empty() ? std::string() : captions.back();
        const std::string phase = lastWhat_.substr(0, lastWhat_.find(' ')) + " -> " + what.substr(0, what.find(' ')) +
                                  " [" + caption + "]";
        if (gap > ByKind[phase]) ByKind[phase] = gap;
        if (gap > Longest) {
            Longest = gap;
            LongestAfter = lastWhat_ + " -> " + what;
        }
        last_ = now;
        lastWhat_ = what;
    }
    TClock::time_point last_ = TClock::now();
    std::vector<TClock::time_point> starts_;
    TClock::time_point lastStep_, end_;
    std::string lastWhat_ = "run";
};

void WriteImage(const std::string& name, int seed) {
    std::vector<float> v(static_cast<size_t>(kFrames) * VoxelCount);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (float& f : v) {
        x = x * 1664525u + 1013904223u;
        f = 1.0f + static_cast<float>(x >> 8) / 16777216.0f;
    }
    TBinaryWriter out(name);
    out.WriteFloats(v.data(), v.size());
    out.Commit();
}

long PeakKb() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_StmxPairedRealSize(benchmark::State& state) {
    TBenchFolder dir("statrun");
    TTestWork w;
    PrepareTestWork(w);
    TTestChoices c;
    for (int s = 1; s <= kSubjects; ++s) {
        c.ListA.push_back(dir.path + "a" + std::to_string(s) + ".stmx");
        c.ListB.push_back(dir.path + "b" + std::to_string(s) + ".stmx");
        WriteImage(c.ListA.back(), s);
        WriteImage(c.ListB.back(), 100 + s);
    }
    c.Prep.TimeFrames = TTimeFrameOption::AllTFs;
    c.SaveFN2 = dir.path + "res";
    const long before = PeakKb();
    TGapProgress progress;
    for (auto _ : state) {
        w.Nrand = kNrand;
        progress.Reset();
        StmxPaired1Test(w, c, TRandEnv(progress));
        progress.Finish();
    }
    state.counters["longest_without_events_s"] = progress.Longest;
    state.counters["peak_growth_MB"] = static_cast<double>(PeakKb() - before) / 1024.0;
    state.SetLabel(progress.LongestAfter);
    const char* phases[] = {"reading and set-up", "randomisation", "writing"};
    const std::vector<double> seconds = progress.Phases();
    for (size_t i = 0; i < seconds.size(); ++i) std::printf("  %-20s %7.3f s\n", phases[i], seconds[i]);
    for (const auto& [kind, gap] : progress.ByKind)
        if (gap > 0.05) std::printf("  %-90s %7.3f s\n", kind.c_str(), gap);
}
BENCHMARK(BM_StmxPairedRealSize)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("%s\n", LoadText().c_str());
    return 0;
}
