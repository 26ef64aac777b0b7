// The system-data generator's surfaces on the packaged Colin27 templates:
// one Colin hemisphere (solids, hull, surface, decimation, inflation, depth)
// and the scalp, each on one thread. The new system files have a budget of
// 3 minutes on 2 cores, under 3 GB and 40 MB on disk: beside each time its
// share of the budget's 360 core-seconds, and the largest resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "SysData.h"
#include "SysGrid.h"
#include "SysSurfaces.h"

namespace {

const std::string Templates = "/usr/share/mricron/templates/";
const std::string Elc = std::string(STOMIRA_SOURCE_DIR) + "/.cache/sysdata/standard_1005.elc";
// The budget is 3 minutes on 2 cores, so 360 core-seconds; a 36 s run reports of_budget 0.1.
constexpr double BudgetCoreSeconds = 3 * 60 * 2;

struct TRealHead {
    TSurfaceInputs In;
    std::string Missing;
};

const TRealHead& RealHead() {
    // Built once, on the first call, and shared by both benchmarks. Both call it before their
    // timed loop, so reading and resampling the templates never count in their times.
    static const TRealHead head = [] {
        TRealHead h;
        for (const std::string& f : {Templates + "ch2.nii.gz", Templates + "ch2bet.nii.gz", Templates + "aal.nii.gz", Elc})
            if (!std::filesystem::exists(f)) {
                // Stops at the first absent file and leaves In empty; each benchmark checks
                // Missing first and skips with this text.
                h.Missing = f + " is missing (run scripts/make-sysdata.sh first)";
                return h;
            }
        TSurfaceInputs& in = h.In;
        in.Grid = SystemGrid();
        // The T1 and brain-extracted volumes are kept so they can be put on the grid twice: as
        // bytes for the surface inputs and as floats for the tissue classification.
        const TByteVolume t1 = ReadTemplateVolume(Templates + "ch2.nii.gz"),
                          bet = ReadTemplateVolume(Templates + "ch2bet.nii.gz");
        in.T1 = BytesOnGrid(t1, in.Grid);
        in.Bet = BytesOnGrid(bet, in.Grid);
        in.Aal = BytesOnGrid(ReadTemplateVolume(Templates + "aal.nii.gz"), in.Grid);
        const TTissueClasses classes = ClassifyTissues(FloatsOnGrid(t1, in.Grid), FloatsOnGrid(bet, in.Grid));
        in.CsfLevel = classes.Csf;
        in.GreyLevel = classes.Grey;
        // Only the 316-electrode set is taken, and the scalp's sphere centre is fitted to those
        // positions.
        for (const TSysElectrode& e : SelectElectrodes(ReadElcFile(Elc)).Set316) in.Electrodes.push_back(e.Pos);
        in.SphereCentre = FitSphere(in.Electrodes).Centre;
        return h;
    }();
    return head;
}

// Seconds are wall time from the caller's start, set inside the loop. ru_maxrss is the process's
// peak in kilobytes on Linux, so it includes the shared templates.
void Report(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["of_budget"] = seconds / BudgetCoreSeconds;
    state.counters["max_rss_MB"] = ru.ru_maxrss / 1024.0;
}

void BM_ColinLeftHemisphere(benchmark::State& state) {
    const TRealHead& head = RealHead();
    if (!head.Missing.empty()) {
        state.SkipWithError(head.Missing.c_str());
        return;
    }
    const TSurfaceInputs& in = head.In;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TCortexInputs cortex{in.Grid, &in.T1, &in.Bet, &in.Aal, in.CsfLevel, in.GreyLevel};
        const auto solids = HemisphereSolids(cortex, 1);
        const THemisphereSolid prepared = PrepareHemisphere(solids[0], in.Grid);
        const THemisphereSurfaces s = MakeHemisphereSurfaces(prepared, TSurfaceSettings{}.Colin, true);
        // Keeps the depth result from being optimized away, so the whole surface chain must run.
        benchmark::DoNotOptimize(s.Depth.data());
        state.counters["isosurface_vertices"] = s.SurfaceVertices;
        Report(state, start);
    }
}

void BM_Scalp(benchmark::State& state) {
    const TRealHead& head = RealHead();
    if (!head.Missing.empty()) {
        state.SkipWithError(head.Missing.c_str());
        return;
    }
    const TSurfaceInputs& in = head.In;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TScalpResult s = MakeScalp({in.Grid, &in.T1, in.Electrodes, in.SphereCentre, 5});
        benchmark::DoNotOptimize(s.Curvature.data());
        state.counters["threshold"] = s.Threshold;
        Report(state, start);
    }
}

}  // namespace

// One iteration of each, timed in real time, since a single run is already long.
BENCHMARK(BM_ColinLeftHemisphere)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Scalp)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
