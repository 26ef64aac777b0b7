// A whole connectivity job: 64 channels, 100 epochs of 256 frames at
// 256 Hz, the eight classical bands, 84 or 500 ROIs, every output selected
// (ROI and electrode results, activity texts of one file), with the engine
// as it was (bench/reference: one core) and as it is (all cores); and the
// count of independent observations per band under a taper and padding.
// Prints the ratios old / now of one run and the load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchRatios.h"
#include "OldEngines.h"
#include "uCrsStuff17.h"
#include "uCrsStuff19.h"
#include "uTvCrsStuff31.h"

namespace {

constexpr int NE = 64, NTF = 256, Epochs = 100;
constexpr float SampRate = 256;

void WriteFloats(const std::string& file, const std::vector<float>& v) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return;
    std::fwrite(v.data(), 4, v.size(), f);
    std::fclose(f);
}

struct TBenchFiles {
    TBenchFolder folder{"stomira-bench-conn"};
    explicit TBenchFiles(int nr) {
        std::mt19937 rng(17);
        std::normal_distribution<float> g(0, 1);
        std::vector<float> eeg(static_cast<size_t>(Epochs) * NTF * NE);
        for (float& x : eeg) x = g(rng);
        WriteFloats(File("epochs.eegb"), eeg);
        eeg.resize(static_cast<size_t>(10) * NTF * NE);
        WriteFloats(File("ten.eegb"), eeg);
        eeg.resize(static_cast<size_t>(NTF) * NE);
        WriteFloats(File("one.eegb"), eeg);
        std::vector<float> roi = {static_cast<float>(nr), static_cast<float>(NE)};
        for (int i = 0; i < 3 * nr * NE; ++i) roi.push_back(g(rng));
        WriteFloats(File("rois.ROIspinv"), roi);
    }
    std::string File(const std::string& name) const { return folder.path + name; }
};

// Args: ROIs; 0 the old engine, 1 now.
void BM_ConnectivityJob(benchmark::State& state) {
    const int nr = static_cast<int>(state.range(0));
    const bool now = state.range(1) == 1;
    TBenchFiles files(nr);
    const float freqRes = SampRate / NTF;
    for (auto _ : state) {
        TConnectivityWork W;
        MakeClassicalBands1(W.Bands, freqRes);
        AllocConnectivityWork(W, NE, NTF, files.File("rois.ROIspinv"));
        int32_t epochs = 0;
        if (now)
            AddBigEegFileToConnectivity(BenchProgress(), W, files.File("epochs.eegb"), NTF, NTF, NE, true, freqRes,
                                        epochs);
        else
            OldEngine::AddBigEegFileToConnectivity(W, files.File("epochs.eegb"), NTF, NTF, NE, true, freqRes, epochs);
        TIntVector bins, flags;
        CountBandBins(W, bins, freqRes);
        AllocIntVector(ConnOutputItems, flags);
        FillIntVector(flags, 1);
        if (now) {
            WriteRoiActivityTexts(BenchProgress(), W, files.File("one.eegb"), NTF, NE, true, true);
            WriteConnectivityResults(BenchProgress(), W, files.File("out.crss"), epochs, NE, NTF, NTF, Classical1,
                                     SampRate, -100, -100, freqRes, flags, bins, true);
        } else {
            OldEngine::WriteRoiActivityTexts(W, files.File("one.eegb"), NTF, NE, true, true);
            OldEngine::WriteConnectivityResults(W, files.File("out.crss"), epochs, NE, NTF, NTF, Classical1, SampRate,
                                                -100, -100, freqRes, flags, bins, true);
        }
        FreeConnectivityWork(W);
    }
    state.SetLabel(now ? "now" : "old");
}

// The writers alone (dependences, coherences, probabilities, text output),
// on cross-spectra of 10 epochs accumulated outside the timed region.
void BM_ConnectivityWrite(benchmark::State& state) {
    const int nr = static_cast<int>(state.range(0));
    const bool now = state.range(1) == 1;
    TBenchFiles files(nr);
    const float freqRes = SampRate / NTF;
    TConnectivityWork W;
    MakeClassicalBands1(W.Bands, freqRes);
    AllocConnectivityWork(W, NE, NTF, files.File("rois.ROIspinv"));
    int32_t epochs = 0;
    AddBigEegFileToConnectivity(BenchProgress(), W, files.File("ten.eegb"), NTF, NTF, NE, true, freqRes, epochs);
    TIntVector bins, flags;
    CountBandBins(W, bins, freqRes);
    AllocIntVector(ConnOutputItems, flags);
    FillIntVector(flags, 1);
    for (auto _ : state) {
        if (now)
            WriteConnectivityResults(BenchProgress(), W, files.File("out.crss"), 10, NE, NTF, NTF, Classical1, SampRate,
                                     -100, -100, freqRes, flags, bins, true);
        else
            OldEngine::WriteConnectivityResults(W, files.File("out.crss"), 10, NE, NTF, NTF, Classical1, SampRate, -100,
                                                -100, freqRes, flags, bins, true);
    }
    FreeConnectivityWork(W);
    state.SetLabel(now ? "now" : "old");
}

// The independent observations of one epoch setting (counted once per job):
// a Hann taper over 3000 frames padded to 4096, the classical bands at
// 1 Hz and one band of all 2048 bins below Nyquist.
void BM_ConnectivityObservations(benchmark::State& state) {
    const int ntf = 3000, ntf2 = 4096;
    const float freqRes = 1.0f;
    TBandTable bands;
    if (state.range(0) == 0) {
        MakeClassicalBands1(bands, freqRes);
    } else {
        AllocMatrix(1, 2, bands.BandTable);
        bands.NumBands = 1;
        bands.BandTable[1][1] = 1;
        bands.BandTable[1][2] = 2048;
    }
    TVector window;
    AllocVector(ntf2, window);
    TaperWindow(HannWindow, ntf2 / 2, ntf2, ntf2, window);
    std::vector<TEpochObservations> obs;
    for (auto _ : state) EpochObservations(bands, freqRes, ntf, ntf2, &window, obs);
    FreeBandTable(bands);
}

}  // namespace

BENCHMARK(BM_ConnectivityObservations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConnectivityJob)->Args({84, 0})->Args({84, 1})->Args({500, 0})->Args({500, 1})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ConnectivityWrite)->Args({84, 0})->Args({84, 1})->Args({500, 0})->Args({500, 1})
    ->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    TRatioReporter rep;
    if (!RunBenchmarks(argc, argv, rep)) return 1;
    std::printf("\nConnectivity, 64 channels x 100 epochs of 256 frames, 8 bands (%s):\n", LoadText().c_str());
    for (const char* nr : {"84", "500"}) {
        const std::string n = nr;
        PrintRatio(("whole job, " + n + " ROIs: old / now").c_str(), rep.Find("BM_ConnectivityJob/" + n + "/0/"),
                   rep.Find("BM_ConnectivityJob/" + n + "/1/"));
        PrintRatio(("writers, " + n + " ROIs: old / now").c_str(), rep.Find("BM_ConnectivityWrite/" + n + "/0/"),
                   rep.Find("BM_ConnectivityWrite/" + n + "/1/"));
    }
    benchmark::Shutdown();
    return 0;
}
