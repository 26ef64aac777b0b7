// The output check that runs before the first output of a batch, at the size
// of "Each BIG file to many CRS" over long recordings: 10 recordings (files
// on disk) of E epochs each, one planned output per epoch (not on disk yet),
// 10 x E names. The check as it was (bench/reference: every pair of names,
// each comparison on the file system) at 1,760 and 3,520 names, the check as
// it is at those sizes and at 17,600 names (ten one-hour recordings), and the
// file batch's check, which shares it, at 17,600. Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "FileNames.h"
#include "OldBatchChecks.h"
#include "SafeOutput.h"
#include "uCrsStuff17.h"
#include "uFileBatch.h"
#include "uGroupBatch.h"

namespace {

constexpr int kRecordings = 10;

struct TFixture {
    TBenchFolder folder{"stomira-bench-batchchecks"};
    std::vector<std::string> recordings;
    TFixture() {
        for (int i = 1; i <= kRecordings; ++i) {
            recordings.push_back(folder.path + "rec" + std::to_string(i) + ".txt");
            TTextWriter w(recordings.back());
            w.Line("1 2 3");
            w.Commit();
        }
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

// The page's batch after its naming pass: the outputs are the epochs' names.
TGroupBatch EpochBatch(int epochs) {
    TGroupBatch b;
    b.Lines = Fixture().recordings;
    b.Mode = TGroupMode::EachFileToOwn;
    b.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".crss"); };
    b.GroupOutputsOf = [](const std::string&) { return std::vector<std::string>(); };
    b.OwnOutputsOf = [epochs](const std::string& in) {
        std::vector<std::string> names;
        for (int n = 1; n <= epochs; ++n) names.push_back(EpochCrssFileName(in, n));
        return names;
    };
    return b;
}

void BM_OldGroupCheck(benchmark::State& state) {
    const TGroupBatch b = EpochBatch(static_cast<int>(state.range(0)));
    const std::vector<TGroupPlan> plan = PlanGroups(b);
    for (auto _ : state)
        if (!OldEngine::CheckGroupOutputs(b, plan).empty()) state.SkipWithError("refused");
    state.counters["names"] = static_cast<double>(kRecordings * state.range(0));
}
BENCHMARK(BM_OldGroupCheck)->Arg(176)->Arg(352)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GroupCheck(benchmark::State& state) {
    const TGroupBatch b = EpochBatch(static_cast<int>(state.range(0)));
    const std::vector<TGroupPlan> plan = PlanGroups(b);
    for (auto _ : state)
        if (!CheckGroupOutputs(b, plan).empty()) state.SkipWithError("refused");
    state.counters["names"] = static_cast<double>(kRecordings * state.range(0));
}
BENCHMARK(BM_GroupCheck)->Arg(176)->Arg(352)->Arg(1760)->Unit(benchmark::kMillisecond);

void BM_FileBatchCheck(benchmark::State& state) {
    const int epochs = static_cast<int>(state.range(0));
    TFileBatch b;
    b.Lines = Fixture().recordings;
    b.OutputsOf = [epochs](const std::string& in) {
        std::vector<std::string> names;
        for (int n = 1; n <= epochs; ++n) names.push_back(EpochCrssFileName(in, n));
        return names;
    };
    for (auto _ : state)
        if (!CheckBatchOutputs(b).empty()) state.SkipWithError("refused");
    state.counters["names"] = static_cast<double>(kRecordings * epochs);
}
BENCHMARK(BM_FileBatchCheck)->Arg(1760)->Unit(benchmark::kMillisecond);

// Seconds of the benchmark of that name and number of epochs; 0 when it did not run.
double Seconds(const TRatioReporter& rep, const std::string& name, int epochs) {
    for (const auto& [run, seconds] : rep.seconds)
        if (run == name + "/" + std::to_string(epochs) || run.rfind(name + "/" + std::to_string(epochs) + "/", 0) == 0)
            return seconds;
    return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("\nOutput checks (%s):\n", LoadText().c_str());
    for (int epochs : {176, 352}) {
        const std::string label = "before / now at " + std::to_string(kRecordings * epochs) + " names";
        PrintRatio(label.c_str(), Seconds(rep, "BM_OldGroupCheck", epochs), Seconds(rep, "BM_GroupCheck", epochs));
    }
    PrintRatio("before: 3520 names / 1760 names", Seconds(rep, "BM_OldGroupCheck", 352),
               Seconds(rep, "BM_OldGroupCheck", 176));
    PrintRatio("now: 17600 names / 1760 names", Seconds(rep, "BM_GroupCheck", 1760), Seconds(rep, "BM_GroupCheck", 176));
    const double now = Seconds(rep, "BM_GroupCheck", 1760);
    if (now > 0) std::printf("  now at 17600 names: %.3f s\n", now);
    benchmark::Shutdown();
    return 0;
}
