// The file jobs of the "Format converter" and "Filtering Time/Electrodes"
// pages on files of real sizes, each next to a plain copy of the same text
// in the same run, with the peak growth of the resident memory of each job:
// source images of STOMIRA_BENCH_FRAMES frames (default 12,000: a 300 MB
// ".stmx", 1.2 GB of text) to text and back, and a 30-minute 64-channel EEG
// text at 250 Hz (STOMIRA_BENCH_EEG_FRAMES frames, default 450,000: 227 MB)
// filtered 1-30 Hz, with the parts of the filter job timed apart. The engines
// as they were (bench/reference) run beside the engines now. The longest
// stretch without events of the source images to text (in both layouts) and
// back closes the report, then of the exports of a cold image (its cached
// pages dropped before and every 20 ms during the job), the frame layout
// also as it was before its reading and writing went to workers beside the
// job's events, with its bytes compared, and of the filter job on the cold
// EEG text (with and without the filter), and of the filter and the
// resampling on one worker. The files go to the temporary folder (TMPDIR).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchMemory.h"
#include "BenchRatios.h"
#include "BinaryInput.h"
#include "CacheDropper.h"
#include "EventGaps.h"
#include "OldEngines.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "TextNum.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Convert.h"
#include "ufilter1.h"
#include "uTmxParallel.h"

namespace {

int64_t EnvCount(const char* name, int64_t fallback) {
    const char* v = std::getenv(name);
    return v && std::atoll(v) > 0 ? std::atoll(v) : fallback;
}

const int64_t kFrames = EnvCount("STOMIRA_BENCH_FRAMES", 12000);
const int64_t kEegFrames = EnvCount("STOMIRA_BENCH_EEG_FRAMES", 450000);
constexpr int kChannels = 64;
constexpr float kRate = 250, kLow = 1, kHigh = 30;

struct TFiles {
    TBenchFolder folder{"stomira-bench-fileconvert"};
    std::string stmx = folder.path + "img.stmx", text = folder.path + "img-stmx.txt", eeg = folder.path + "eeg.txt";
    std::string out = folder.path + "out";
    // The files are made in a child process: the engines start worker
    // threads, which the children that measure each job would not inherit.
    TFiles() {
        if (!RunMeasured([this] { Make(); }).Ok) throw std::runtime_error("can't make the benchmark's files");
    }
    void Make() {
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> u(0, 1);
        {
            TBinaryWriter w(stmx);
            std::vector<float> frame(6239);
            for (int64_t f = 0; f < kFrames; ++f) {
                for (float& x : frame) x = u(gen) * u(gen) * 1e3f;
                w.WriteFloats(frame.data(), frame.size());
            }
            w.Commit();
        }
        THeadlessProgress p;
        ExportStmxText(p, stmx, text);
        // EEG text as recorders write it: a few decimals, blank-separated.
        std::normal_distribution<float> n(0, 20);
        TTextWriter w(eeg);
        char buf[32];
        for (int64_t t = 0; t < kEegFrames; ++t) {
            for (int c = 0; c < kChannels; ++c) {
                const int len = std::snprintf(buf, sizeof buf, " %.3f", n(gen) + 30 * std::sin(0.1f * t * (c + 1)));
                w.Put(std::string_view(buf, static_cast<size_t>(len)));
            }
            w.EndLine();
        }
        w.Commit();
    }
};

TFiles& Files() {
    static TFiles f;
    return f;
}

// Whether two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
    std::unique_ptr<FILE, int (*)(FILE*)> fa(std::fopen(a.c_str(), "rb"), &std::fclose),
        fb(std::fopen(b.c_str(), "rb"), &std::fclose);
    if (!fa || !fb) return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    for (;;) {
        const size_t n = std::fread(x.data(), 1, x.size(), fa.get()), m = std::fread(y.data(), 1, y.size(), fb.get());
        if (n != m || std::memcmp(x.data(), y.data(), n) != 0) return false;
        if (n == 0) return true;
    }
}

// Reports a measured run (its time as the iteration's, its memory as a counter).
void Report(benchmark::State& state, const TMeasuredRun& r, const char* label) {
    if (!r.Ok) state.SkipWithError("the job failed");
    state.SetIterationTime(r.Seconds);
    state.counters["peak_growth_MB"] = r.PeakGrowthMB;
    state.SetLabel(label);
}

void BM_CopyStmxText(benchmark::State& state) {
    TFiles& f = Files();
    for (auto _ : state) Report(state, RunMeasured([&] { CopyFile(f.text, f.out); }), "copy of the text");
}

// Argument 0: the engine as it was; 1: now.
void BM_StmxToText(benchmark::State& state) {
    TFiles& f = Files();
    const bool now = state.range(0) == 1;
    for (auto _ : state)
        Report(state, RunMeasured([&] {
                   THeadlessProgress p;
                   now ? ExportStmxText(p, f.stmx, f.out) : OldEngine::ExportStmxText(f.stmx, f.out);
               }),
               now ? "now" : "old");
}

void BM_StmxToTextTransposed(benchmark::State& state) {
    TFiles& f = Files();
    const bool now = state.range(0) == 1;
    for (auto _ : state)
        Report(state, RunMeasured([&] {
                   THeadlessProgress p;
                   now ? ExportStmxTextTransposed(p, f.stmx, f.out)
                       : OldEngine::ExportStmxTextTransposed(f.stmx, f.out);
               }),
               now ? "now" : "old");
}

void BM_TextToStmx(benchmark::State& state) {
    TFiles& f = Files();
    const bool now = state.range(0) == 1;
    for (auto _ : state)
        Report(state, RunMeasured([&] {
                   THeadlessProgress p;
                   now ? ImportStmxText(p, f.text, f.out) : OldEngine::ImportStmxText(f.text, f.out);
               }),
               now ? "now" : "old");
}

void BM_CopyEegText(benchmark::State& state) {
    TFiles& f = Files();
    for (auto _ : state) Report(state, RunMeasured([&] { CopyFile(f.eeg, f.out); }), "copy of the EEG text");
}

void BM_FilterEeg(benchmark::State& state) {
    TFiles& f = Files();
    const bool now = state.range(0) == 1;
    const std::vector<bool> keep(kChannels, false);
    for (auto _ : state)
        Report(state, RunMeasured([&] {
                   THeadlessProgress p;
                   if (now)
                       FilterResampleEeg(p, f.eeg, f.out, kChannels, kRate, kLow, kHigh, keep, true, 0, 0, false);
                   else
                       OldEngine::FilterResampleEeg(f.eeg, f.out, kChannels, kRate, kLow, kHigh, keep, true, 0, 0,
                                                    false);
               }),
               now ? "now" : "old");
}

// The EEG as the filter job holds it: frames x channels.
void ReadEeg(const std::string& file, TMatrix& m) {
    const int64_t frames = CountEegValues(file, kChannels) / kChannels;
    AllocMatrix(static_cast<int32_t>(frames), kChannels, m);
    TEegValueReader in(file);
    for (int32_t t = 0; t < m.Rows; ++t) in.ReadValues(m.Items[t], kChannels);
}

// The parts of the filter job. 0: counting and reading the text; 1: the
// filter as it was (one column after the other); 2: the filter now (parts 1
// and 2 start from the matrix read, not counted in their time); 3: the job
// as it was without the filter (count, read, write the text); 4: the same
// job now.
void BM_FilterPart(benchmark::State& state) {
    TFiles& f = Files();
    const int part = static_cast<int>(state.range(0));
    static const char* const labels[] = {"count and read the text", "filter, old", "filter, now",
                                         "count, read and write, old", "count, read and write, now"};
    const std::vector<bool> keep(kChannels, false);
    for (auto _ : state)
        Report(state, RunMeasuredPart([&] {
                   if (part >= 3) {
                       THeadlessProgress p;
                       if (part == 3)
                           OldEngine::FilterResampleEeg(f.eeg, f.out, kChannels, kRate, kLow, kHigh, keep, false, 0,
                                                        0, false);
                       else
                           FilterResampleEeg(p, f.eeg, f.out, kChannels, kRate, kLow, kHigh, keep, false, 0, 0, false);
                       return -1.0;
                   }
                   TMatrix m;
                   const auto t0 = std::chrono::steady_clock::now();
                   ReadEeg(f.eeg, m);
                   const auto t1 = std::chrono::steady_clock::now();
                   if (part == 0) return std::chrono::duration<double>(t1 - t0).count();
                   float fs = kRate, lo = kLow, hi = kHigh;
                   if (part == 1) OldEngine::FilterEegMatrix(m, fs, lo, hi);
                   if (part == 2) FilterEegMatrix(m, fs, lo, hi);
                   return std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
               }),
               labels[part]);
}

BENCHMARK(BM_CopyStmxText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StmxToText)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StmxToTextTransposed)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToStmx)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyEegText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterEeg)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPart)->DenseRange(0, 4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("\nFile jobs (%s), ratios of one run:\n", LoadText().c_str());
    const double copy = rep.Find("BM_CopyStmxText"), eegCopy = rep.Find("BM_CopyEegText");
    PrintRatio("Source images to text, old / copy of the text", rep.Find("BM_StmxToText/0"), copy);
    PrintRatio("Source images to text, now / copy of the text", rep.Find("BM_StmxToText/1"), copy);
    PrintRatio("Transposed, old / copy of the text", rep.Find("BM_StmxToTextTransposed/0"), copy);
    PrintRatio("Transposed, now / copy of the text", rep.Find("BM_StmxToTextTransposed/1"), copy);
    PrintRatio("Text to source images, old / copy of the text", rep.Find("BM_TextToStmx/0"), copy);
    PrintRatio("Text to source images, now / copy of the text", rep.Find("BM_TextToStmx/1"), copy);
    PrintRatio("Filter 1-30 Hz, old / copy of the EEG text", rep.Find("BM_FilterEeg/0"), eegCopy);
    PrintRatio("Filter 1-30 Hz, now / copy of the EEG text", rep.Find("BM_FilterEeg/1"), eegCopy);
    const double read = rep.Find("BM_FilterPart/0");
    std::printf("\nThe filter job now: count and read the text %.3f s; filter %.3f s (old %.3f s); write the text"
                " %.3f s (the job without the filter %.3f s, old %.3f s); the whole job %.3f s\n",
                read, rep.Find("BM_FilterPart/2"), rep.Find("BM_FilterPart/1"), rep.Find("BM_FilterPart/4") - read,
                rep.Find("BM_FilterPart/4"), rep.Find("BM_FilterPart/3"), rep.Find("BM_FilterEeg/1"));
    // Each in a child of its own (the engines' threads), to a new output as
    // a first conversion makes it.
    TFiles& f = Files();
    std::printf("\nLongest stretch without events (source images of %lld frames, %.0f MB, and their text; EEG"
                " text of %lld frames x %d channels, %.0f MB):\n",
                static_cast<long long>(kFrames), static_cast<double>(kFrames) * 6239 * 4 / 1e6,
                static_cast<long long>(kEegFrames), kChannels, static_cast<double>(FileSizeOf(f.eeg)) / 1e6);
    std::fflush(stdout);  // not again from the children
    const std::string before = f.out + "-before", now = f.out + "-now";
    const std::vector<bool> keepAll(kChannels, false);
    struct TGapJob {
        const char* what;
        bool cold;
        std::string input, output;
        std::function<void(TProgress&)> job;
    };
    const std::vector<TGapJob> jobs = {
        {"to text, frame layout, before", false, f.stmx, f.out,
         [&](TProgress& p) { OldEngine::ExportStmxTextOnJobThread(p, f.stmx, f.out); }},
        {"to text, frame layout", false, f.stmx, f.out, [&](TProgress& p) { ExportStmxText(p, f.stmx, f.out); }},
        {"to text, transposed", false, f.stmx, f.out,
         [&](TProgress& p) { ExportStmxTextTransposed(p, f.stmx, f.out); }},
        {"text to source images", false, f.text, f.out, [&](TProgress& p) { ImportStmxText(p, f.text, f.out); }},
        // The image's cached pages dropped before the job and every 20 ms as
        // it runs (as for an image larger than the memory left for it):
        // the export as it was, reading and writing on the job's thread,
        // then now.
        {"to text, frame layout, cold, before", true, f.stmx, before,
         [&](TProgress& p) { OldEngine::ExportStmxTextOnJobThread(p, f.stmx, before); }},
        {"to text, frame layout, cold, now", true, f.stmx, now, [&](TProgress& p) { ExportStmxText(p, f.stmx, now); }},
        {"to text, transposed, cold", true, f.stmx, f.out,
         [&](TProgress& p) { ExportStmxTextTransposed(p, f.stmx, f.out); }},
        // The filter job on the EEG text: as it is (counted, read and
        // written, no filter), then filtered 1-30 Hz, the text cold.
        {"EEG text as it is, cold", true, f.eeg, f.out,
         [&](TProgress& p) {
             FilterResampleEeg(p, f.eeg, f.out, kChannels, kRate, kLow, kHigh, keepAll, false, 0, 0, false);
         }},
        {"EEG text filtered 1-30 Hz, cold", true, f.eeg, f.out,
         [&](TProgress& p) {
             FilterResampleEeg(p, f.eeg, f.out, kChannels, kRate, kLow, kHigh, keepAll, true, 0, 0, false);
         }},
        // On one worker (one core, or the memory allowing no more): every
        // channel in one piece of work, beside the job's events.
        {"EEG text filtered 1-30 Hz, one worker", false, f.eeg, f.out,
         [&](TProgress& p) {
             SetTmxThreadCount(1);
             FilterResampleEeg(p, f.eeg, f.out, kChannels, kRate, kLow, kHigh, keepAll, true, 0, 0, false);
         }},
        {"EEG text resampled to 125 Hz, one worker", false, f.eeg, f.out,
         [&](TProgress& p) {
             SetTmxThreadCount(1);
             FilterResampleEeg(p, f.eeg, f.out, kChannels, kRate, 0, 0, keepAll, false, kRate / 2,
                               static_cast<int32_t>(kEegFrames / 2), true);
         }},
    };
    for (const TGapJob& j : jobs) {
        std::remove(j.output.c_str());
        if (j.cold) TCacheDropper::Sync(j.input);
        const auto t0 = std::chrono::steady_clock::now();
        const TMeasuredRun r = RunMeasuredPart([&] {
            const TCacheDropper dropper(j.cold ? j.input : std::string());
            TEventGaps gaps;
            // The job's events scope, as the programs' job guard gives it:
            // the commit's waits run beside the events.
            return gaps.LongestMs([&](TProgress& p) {
                       const TEventsScope events(p);
                       j.job(p);
                   }) /
                   1000;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("  %-38s %8.1f ms  (job %6.1f s, peak growth %.0f MB)\n", j.what, r.Ok ? r.Seconds * 1000 : -1.0,
                    seconds, r.PeakGrowthMB);
        // The next job starts with none of this text in memory, written or
        // to be written: the system would have to make room for its own.
        TCacheDropper::Sync(j.output);
        TCacheDropper::Drop(j.output);
        std::fflush(stdout);
    }
    std::printf("  the cold frame-layout texts, before and now: %s\n",
                SameBytes(before, now) ? "the same bytes" : "DIFFERENT");
    std::remove(before.c_str());
    std::remove(now.c_str());
    return 0;
}
