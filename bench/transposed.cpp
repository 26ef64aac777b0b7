// The transposed text export ("Rows=6239 voxels; Cols=TFs") of the source
// images of long recordings: images of STOMIRA_TRANSPOSE_FRAMES frames
// (default "30000,120000": 749 MB and 3 GB, 3 and 12 GB of text) in a folder
// under STOMIRA_BIG_DIR (else the temporary folder). Every job runs in a
// child process under three conditions:
//   - cached: the page cache as it is;
//   - input dropped: the input's cached pages dropped every 20 ms as the job
//     runs (posix_fadvise DONTNEED), as when the image is larger than the
//     memory left for it;
//   - all dropped: the cached pages of every file of the folder dropped so
//     (the input, the work file beside the output, the output), as under a
//     memory limit far smaller than the file.
// Beside the export now run the export as it was (the input read once per
// block of voxels), a copy of the image and a copy of the text (the output
// of the export now), under the same condition. Each reports its time, the
// bytes it read from storage (/proc/self/io read_bytes) as reads of its
// input, the peak growth of its resident memory and, for the exports, the
// longest stretch without events; the ratios of the run close the report.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BenchFolder.h"
#include "BenchMemory.h"
#include "BenchRatios.h"
#include "BinaryInput.h"
#include "CacheDropper.h"
#include "EventGaps.h"
#include "OldEngines.h"
#include "SafeOutput.h"
#include "VoxelGrid.h"
#include "uCrsStuff17Convert.h"

namespace {

std::vector<int64_t> FrameCounts() {
    const char* v = std::getenv("STOMIRA_TRANSPOSE_FRAMES");
    std::stringstream list(v && *v ? v : "30000,120000");
    std::vector<int64_t> counts;
    for (std::string item; std::getline(list, item, ',');)
        if (std::atoll(item.c_str()) > 0) counts.push_back(std::atoll(item.c_str()));
    return counts;
}

enum TCondition { Cached, InputDropped, AllDropped };
const char* const kConditions[] = {"cached", "input dropped", "all dropped"};
enum TJob { CopyImage, Old, Now, CopyText };
const char* const kJobs[] = {"copy of the image", "export as it was", "export now", "copy of the text"};

TBenchFolder& Folder() {
    const char* big = std::getenv("STOMIRA_BIG_DIR");
    static TBenchFolder folder("stomira-bench-transposed", big ? big : "");
    return folder;
}

const std::string kImage = "img.stmx", kText = "img-stmxTransposed.txt", kCopy = "copy";
std::string PathOf(const std::string& name) { return Folder().path + name; }

// The image of `frames` frames, made when another size (or none) is there:
// positive values of several magnitudes.
void MakeImage(int64_t frames) {
    static int64_t made = 0;
    if (made == frames) return;
    std::remove(PathOf(kText).c_str());
    FILE* out = std::fopen(PathOf(kImage).c_str(), "wb");
    std::vector<float> frame(VoxelCount);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int64_t f = 0; f < frames; ++f) {
        for (float& v : frame) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = static_cast<float>(x % 100000) * 1e-3f * static_cast<float>(1 + x % 7);
        }
        std::fwrite(frame.data(), 4, frame.size(), out);
    }
    std::fclose(out);
    made = frames;
}

// What one job measured, kept for the closing ratios.
struct TResult {
    double Seconds = 0, Reads = 0, PeakMB = 0, GapMs = 0;
};
std::map<std::tuple<int64_t, int, int>, TResult> gResults;

// The longest stretch without events of an export, written by the child.
double* SharedGap() {
    static double* gap = static_cast<double*>(
        ::mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    return gap;
}

// Arguments: the frame count, the condition, the job.
void BM_Transposed(benchmark::State& state) {
    const int64_t frames = state.range(0);
    const auto condition = static_cast<TCondition>(state.range(1));
    const auto job = static_cast<TJob>(state.range(2));
    MakeImage(frames);
    const std::string image = PathOf(kImage), text = PathOf(kText), copy = PathOf(kCopy);
    if (job == CopyText && FileSizeOf(text) <= 0) {
        state.SkipWithError("no text: the export now did not run before");
        return;
    }
    const std::string input = job == CopyText ? text : image;
    const double inputBytes = static_cast<double>(FileSizeOf(input));
    // On the disk first: the pages a job finds dirty in the cache cannot be
    // dropped.
    TCacheDropper::Sync(input);
    for (auto _ : state) {
        *SharedGap() = -1;
        // A new output, as a first conversion makes it (replacing a text
        // costs the file system the old one's removal at the rename).
        if (job == Old || job == Now) std::remove(text.c_str());
        const TMeasuredRun r = RunMeasured([&] {
            const TCacheDropper dropper(condition == Cached        ? std::string()
                                        : condition == AllDropped ? Folder().path
                                                                  : input);
            switch (job) {
                case CopyImage:
                case CopyText:
                    CopyFile(input, copy);
                    break;
                case Old:
                case Now: {
                    TEventGaps gaps;
                    *SharedGap() = gaps.LongestMs([&](TProgress& p) {
                        job == Now ? ExportStmxTextTransposed(p, image, text)
                                   : OldEngine::ExportStmxTextTransposedByBlocks(p, image, text);
                    });
                    break;
                }
            }
        });
        std::remove(copy.c_str());
        if (!r.Ok) state.SkipWithError("the job failed");
        state.SetIterationTime(r.Seconds);
        TResult& res = gResults[{frames, condition, job}];
        res = {r.Seconds, r.StorageReadBytes / inputBytes, r.PeakGrowthMB, *SharedGap()};
        state.counters["reads_of_input"] = res.Reads;
        state.counters["peak_growth_MB"] = res.PeakMB;
        if (res.GapMs >= 0) state.counters["longest_gap_ms"] = res.GapMs;
    }
    state.SetLabel(std::string(kJobs[job]) + ", " + kConditions[condition]);
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int64_t frames : FrameCounts())
        for (int condition : {Cached, InputDropped, AllDropped})
            for (int job : {CopyImage, Old, Now, CopyText}) b->Args({frames, condition, job});
}

BENCHMARK(BM_Transposed)->Apply(Arguments)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("\nTransposed text export (%s), one run:\n", LoadText().c_str());
    for (int64_t frames : FrameCounts()) {
        std::printf("\n%lld frames (%.0f MB image):\n", static_cast<long long>(frames),
                    static_cast<double>(frames) * VoxelCount * 4 / 1e6);
        for (int condition : {Cached, InputDropped, AllDropped}) {
            auto at = [&](int job) {
                const auto it = gResults.find({frames, condition, job});
                return it == gResults.end() ? TResult{} : it->second;
            };
            const TResult copy = at(CopyImage), old = at(Old), now = at(Now), copyText = at(CopyText);
            std::printf("  %s:\n", kConditions[condition]);
            std::printf("    %-22s %9.1f s  reads of the image %5.2f\n", kJobs[CopyImage], copy.Seconds, copy.Reads);
            std::printf("    %-22s %9.1f s  reads of the text  %5.2f\n", kJobs[CopyText], copyText.Seconds,
                        copyText.Reads);
            for (const auto& [job, r] : {std::pair{Old, old}, std::pair{Now, now}}) {
                if (r.Seconds <= 0) {
                    std::printf("    %-22s (not run)\n", kJobs[job]);
                    continue;
                }
                std::printf("    %-22s %9.1f s  reads of the image %5.2f  %6.2f x the copy of the image,"
                            " %5.2f x the copy of the text; peak growth %.0f MB, longest gap %.0f ms\n",
                            kJobs[job], r.Seconds, r.Reads, copy.Seconds > 0 ? r.Seconds / copy.Seconds : 0.0,
                            copyText.Seconds > 0 ? r.Seconds / copyText.Seconds : 0.0, r.PeakMB, r.GapMs);
            }
        }
    }
    return 0;
}
