// The Averager's "Subtract average ERP" over a folder of epochs (each folder
// to one average, its epochs minus the average beside them, as one result):
// 1,000 and 5,000 epochs of 32 frames by 32 electrodes, the whole job through
// the group batch, its time per epoch; and the checks of every output against
// every input alone, each input resolved for each output (as the engine did)
// against the inputs resolved once (as it does now). The time of the job
// should grow in proportion to the epochs. The files go to the system's
// temporary folder or STOMIRA_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "uCrsStuff17Average.h"
#include "uGroupBatch.h"

namespace {

constexpr int kFrames = 32, kElectrodes = 32;

std::string BenchBase() {
    const char* dir = std::getenv("STOMIRA_BENCH_DIR");
    return dir ? dir : "";
}

// A folder of `epochs` ERP texts; their names.
std::vector<std::string> WriteEpochs(const std::string& folder, int epochs) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> names;
    for (int e = 0; e < epochs; ++e) {
        char name[32];
        std::snprintf(name, sizeof name, "epoch-%05d.txt", e);
        names.push_back(folder + name);
        TTextWriter out(names.back());
        for (int t = 0; t < kFrames; ++t) {
            for (int c = 0; c < kElectrodes; ++c) out.PutSci(0.001L * (e % 97) + t - c);
            out.EndLine();
        }
        out.Commit();
    }
    return names;
}

// The page's job: the folder's epochs averaged, each minus the average
// written beside it, and the average, as one result.
void BM_SubtractAverageJob(benchmark::State& state) {
    const int epochs = static_cast<int>(state.range(0));
    const TBenchFolder folder("stomira-minusave", BenchBase());
    const std::string epochsFolder = folder.path + "epochs";
    WriteEpochs(epochsFolder + "/", epochs);
    double seconds = 0;
    for (auto _ : state) {
        TTextAverage average;
        TGroupBatch batch;
        batch.Lines = {epochsFolder};
        batch.Mode = TGroupMode::EachFolderToOne;
        batch.FolderExt = ".txt";
        batch.FolderMask = "*.txt";
        batch.OwnOutputsOf = [](const std::string& in) {
            return std::vector<std::string>{ChangeFileExt(in, "-MinusAve.txt")};
        };
        batch.BeginGroup = [&](const std::string&) { BeginTextAverage(average, kFrames, kElectrodes); };
        batch.AddFile = [&](const std::string& in, TProgress& progress) {
            AddTextToAverage(average, in, &progress);
            return 1;
        };
        batch.WriteGroup = [&](const std::string& out, int, const std::vector<std::string>& inputs,
                               TProgress& progress) { WriteTextAverageSet(average, out, true, inputs, progress); };
        const auto start = std::chrono::steady_clock::now();
        const TBatchReport report = RunGroupBatch(batch, BenchProgress());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (report.Outcome != TBatchOutcome::Finished) state.SkipWithError(report.Message.c_str());
        state.PauseTiming();
        for (const auto& e : std::filesystem::directory_iterator(epochsFolder))
            if (e.path().string().find("-MinusAve") != std::string::npos) std::filesystem::remove(e.path());
        std::filesystem::remove(epochsFolder + ".txt");
        state.ResumeTiming();
    }
    state.counters["epochs"] = epochs;
    state.counters["job_s"] = seconds;
    state.counters["ms_per_epoch"] = 1000 * seconds / epochs;
}
BENCHMARK(BM_SubtractAverageJob)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

// Every output's check against every input: Arg 0 each input resolved for
// each output, 1 the inputs resolved once.
void BM_ChecksOfTheOutputs(benchmark::State& state) {
    const bool once = state.range(0) == 1;
    const int epochs = static_cast<int>(state.range(1));
    const TBenchFolder folder("stomira-minusave", BenchBase());
    const std::vector<std::string> inputs = WriteEpochs(folder.path + "epochs/", epochs);
    for (auto _ : state) {
        if (once) {
            TInputFiles resolved(inputs);
            for (const std::string& in : inputs) resolved.RefuseOutputOver(ChangeFileExt(in, "-MinusAve.txt"));
        } else {
            for (const std::string& in : inputs) RefuseOutputOverInputs(ChangeFileExt(in, "-MinusAve.txt"), inputs);
        }
    }
    state.counters["epochs"] = epochs;
}
// Each input resolved for each output only for 1,000 epochs: for 5,000 it
// takes a quarter of an hour.
BENCHMARK(BM_ChecksOfTheOutputs)
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Args({1, 5000})
    ->ArgNames({"once", "epochs"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
