// Page 17: loading a 256 MB ".tvcrss" (64 electrodes, 512 time frames, 32
// bands) and drawing its picture, against a plain sequential read of the
// same file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGroupBox>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "uPageKit.h"
#include "uViewTvCrssFrame01.h"

namespace {
// NE electrodes, NTF time frames and NM bands give 48 header bytes plus NTF x NM matrices of NE x
// NE floats: 512 * 32 * 64 * 64 * 4 = 268,435,456 bytes, the 256 MB of the file.
constexpr int NE = 64, NTF = 512, NM = 32;

TBenchFolder& Folder() {
    static TBenchFolder f("stomira-bench-tvview");
    return f;
}

const std::string& TvFile() {
    // The file is written once per process, on the first call, and both benchmarks read the same
    // one.
    static const std::string file = [] {
        const std::string name = Folder().path + "big.tvcrss";
        FILE* f = std::fopen(name.c_str(), "wb");
        // Twelve floats make the 48 header bytes counted in SetBytesProcessed.
        const float header[12] = {10, NE, NTF, NTF, NM, 4, 0, 32, 256, 0, 15.5f, 0.5f};
        std::fwrite(header, 4, 12, f);
        std::vector<float> m(static_cast<size_t>(NE) * NE);
        // Matrices go out time frame by time frame, each with its NM bands; the diagonal is 1 + (k
        // * t) % 97 and every other entry is 0.01, so for t = 3, k = 40 the diagonal is 1 + 120 %
        // 97 = 24.
        for (int t = 1; t <= NTF; ++t)
            for (int k = 1; k <= NM; ++k) {
                for (int i = 0; i < NE; ++i)
                    for (int j = 0; j < NE; ++j)
                        m[static_cast<size_t>(i * NE + j)] = i == j ? static_cast<float>(1 + k * t % 97) : 0.01f;
                std::fwrite(m.data(), 4, m.size(), f);
            }
        std::fclose(f);
        return name;
    }();
    return file;
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& file = TvFile();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadInBlocks(file, buf));
    }
    // The bytes per iteration equal the file size, so both benchmarks report comparable
    // throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (48 + 4LL * NE * NE * NTF * NM));
}

void BM_ViewerLoadAndPicture(benchmark::State& state) {
    const std::string& file = TvFile();
    // The view is built and initialised once, outside the timed loop; each iteration only sets the
    // file name and loads again.
    TViewTvCrss view(nullptr);
    view.GroupBox1->resize(699, 551);
    view.InitTvCrssView();
    for (auto _ : state) {
        view.InFnTvCr->setText(QString::fromStdString(file));
        if (!view.LoadTvCrssView()) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (48 + 4LL * NE * NE * NTF * NM));
    // The label gives the picture size left by the last load.
    state.SetLabel(std::to_string(view.PictureSize().width()) + " x " + std::to_string(view.PictureSize().height()) +
                   " picture");
}
}  // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLoadAndPicture)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since the platform is chosen then; the widgets then
    // need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
