// Cross-spectra engines: EEG to ".crss" (100 epochs x 64 channels x 512
// frames, all discrete frequencies) and EEG to ".tvcrss" (20 epochs x 32
// channels x 256 frames), from text and from float32 input; the FFT alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "uCrsStuff17.h"
#include "uDFT.h"
#include "uTvCrsStuff31.h"

namespace {

// Writes synthetic EEG files into one shared temporary folder and times the cross-spectra engines
// on them, plus the FFT alone at three sizes. Folder() is a function-local static, so every
// benchmark writes into the same folder, which is created on first use. The inputs are generated
// before each timed loop. Each timed iteration builds its bands, allocates the work struct, adds
// the EEG, writes the result file and frees the work struct, so allocation and output are counted
// together with the computation.
TBenchFolder& Folder() {
    static TBenchFolder f("stomira-bench-spectral");
    return f;
}

// An EEG file of frames x channels: a few sines and noise.
std::string MakeEeg(const std::string& name, int frames, int channels, bool binary) {
    const std::string file = Folder().path + name;
    // Seed 42 gives every call identical noise, so the input is the same for each run and each
    // file.
    std::mt19937 gen(42);
    std::normal_distribution<float> noise(0, 5);
    FILE* f = std::fopen(file.c_str(), "wb");
    for (int t = 0; t < frames; ++t)
        for (int c = 0; c < channels; ++c) {
            const float v = static_cast<float>(20 * std::sin(0.07 * t + c) + 10 * std::sin(0.31 * t)) + noise(gen);
            // Binary output is raw 4-byte floats, frame by frame with channels in order; text
            // output separates values with spaces and ends each frame with CRLF.
            if (binary)
                std::fwrite(&v, 4, 1, f);
            else
                std::fprintf(f, c + 1 < channels ? "%.6g " : "%.6g\r\n", static_cast<double>(v));
        }
    std::fclose(f);
    return file;
}

void BM_EegToCrss(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    const int ne = 64, ntf = 512, epochs = 100;
    const std::string in = MakeEeg(binary ? "big.eegb" : "big.txt", ntf * epochs, ne, binary);
    // res is 256 / 512 = 0.5 Hz; from 0 to fs/2 = 128 Hz in 0.5 Hz steps gives 128 / 0.5 + 1 = 257
    // bands, as the label says.
    const float fs = 256, res = fs / ntf;
    for (auto _ : state) {
        TCrssWork w;
        float f1 = 0, f2 = fs / 2, r = res;
        MakeDiscreteFreqBands(w.Bands, f1, f2, r);
        AllocCrssWork(w, ne, ntf);
        int32_t n = 0;
        AddBigEegFileToCrss(BenchProgress(), w, in, ntf, ntf, ne, true, res, n);
        WriteCrssFile(BenchProgress(), w, Folder().path + "big.crss", n, ne, ntf, ntf, AllDiscreteFreqs, fs, f1, f2,
                      res);
        FreeCrssWork(w);
    }
    state.SetLabel(binary ? "float32 input, 257 bands" : "text input, 257 bands");
}
BENCHMARK(BM_EegToCrss)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EegToTvCrss(benchmark::State& state) {
    const int ne = 32, ntf = 256, epochs = 20;
    // res is 128 / 256 = 0.5 Hz, and 0 to 64 Hz gives 129 discrete frequencies; each of the 20
    // files is one epoch of 256 frames.
    const float fs = 128, res = fs / ntf;
    std::vector<std::string> files;
    for (int e = 0; e < epochs; ++e) files.push_back(MakeEeg("tv" + std::to_string(e) + ".txt", ntf, ne, false));
    const bool classical = state.range(0) != 0;
    for (auto _ : state) {
        TTvCrssWork w;
        float f1 = 0, f2 = fs / 2, r = res;
        if (classical)
            MakeClassicalBands1(w.Bands, res);
        else
            MakeDiscreteFreqBands(w.Bands, f1, f2, r);
        AllocTvCrssWork(w, ntf, ne, ntf);
        for (const auto& f : files) AddEegFileToTvCrss(BenchProgress(), w, f, HannWindow, 64, ntf, ntf, ne, true, res);
        WriteTvCrssFile(BenchProgress(), w, Folder().path + "tv.tvcrss", epochs, ne, ntf, ntf,
                        classical ? Classical1 : AllDiscreteFreqs, HannWindow, 64, fs, f1, f2, res);
        FreeTvCrssWork(w, ntf);
    }
    state.SetLabel(classical ? "8 classical bands" : "129 discrete frequencies");
}
// Arg 1, the classical bands, is registered first so it runs first.
BENCHMARK(BM_EegToTvCrss)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Fft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            // The input is refilled inside the timed loop, so every Fft call starts from the same
            // data and the refill time is counted as well.
            re[static_cast<size_t>(i)] = static_cast<float>(i % 17);
            im[static_cast<size_t>(i)] = 0;
        }
        Fft(n, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
}
BENCHMARK(BM_Fft)->Arg(256)->Arg(1024)->Arg(8192);

}  // namespace

BENCHMARK_MAIN();
