// The memory of a redraw of the axial montage, and of saving its picture
// (BM_SaveMontagePicture, below). For the largest layout the
// picture budget accepts at each zoom, the peak growth of the resident set
// over the window without pictures: when the layout is drawn into it
// (first_MB) and when it is drawn again over itself (again_MB), and what the
// window holds afterwards (held_MB), beside what the budget counts for that
// layout (counted_MB) and the budget (budget_MB); MB of 1024 x 1024 bytes.
// The peak is the kernel's high-water mark of the resident set (VmHWM in
// /proc/self/status), reset to the resident set before each redraw through
// /proc/self/clear_refs. Needs the generated system folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "ExplorerBench.h"
#include "MemoryBudget.h"
#include "PictureFile.h"
#include "SafeOutput.h"
#include "uAllAxialSlices.h"
#include "uSliceLayout.h"

namespace {

constexpr double MB = 1024.0 * 1024.0;

// The resident set of this process now and its peak, in bytes (-1 when
// /proc can't tell).
struct TResident {
    int64_t now = -1, peak = -1;
};

TResident Resident() {
    TResident r;
    std::ifstream in("/proc/self/status");
    std::string line;
    long long kb;
    while (std::getline(in, line)) {
        if (std::sscanf(line.c_str(), "VmRSS: %lld", &kb) == 1) r.now = kb * 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %lld", &kb) == 1) r.peak = kb * 1024;
    }
    return r;
}

// Lowers the peak to the resident set now; false when the kernel does not.
bool ResetPeak() {
    {
        std::ofstream out("/proc/self/clear_refs");
        out << "5";
        if (!out.flush()) return false;
    }
    const TResident r = Resident();
    return r.now > 0 && r.peak - r.now < 4 * 1024 * 1024;
}

// The accepted grid of most tiles at a zoom (on a tie the squarer one), as
// the settings panel lets rows and columns go up to one more than the 131
// slices of -55 .. 75 mm.
std::pair<int, int> LargestAccepted(int zoom) {
    std::pair<int, int> best{1, 1};
    for (int rows = 1; rows <= 132; ++rows)
        for (int cols = rows; cols <= 132; ++cols) {
            if (!CheckMontagePicture(rows, cols, zoom).empty()) break;
            const int tiles = rows * cols, bestTiles = best.first * best.second;
            if (tiles > bestTiles || (tiles == bestTiles && cols - rows < best.second - best.first)) best = {rows, cols};
        }
    return best;
}

void BM_MontageRedrawPeakMemory(benchmark::State& state) {
    if (!Explorer().ok) return state.SkipWithError("no generated system folder");
    const int zoom = static_cast<int>(state.range(0));
    auto* all = static_cast<TAllAxialSlicesWindow*>(Explorer().w->AllAxialSlices);
    TSliceViewer* viewer = Explorer().w->SliceViewer;
    const TSliceLayout shown = all->Layout;
    const auto [rows, cols] = LargestAccepted(zoom);
    TSliceLayout large;
    large.LowZ = -55, large.HighZ = 75, large.SliceStep = 1, large.NumSlices = 131;
    large.NumRows = rows, large.NumCols = cols;
    all->N100mClick(zoom);
    auto redraw = [&] {
        viewer->RefreshAllSlices();
        QCoreApplication::processEvents();
    };
    int64_t first = 0, again = 0, held = 0;
    for (auto _ : state) {
        all->Layout = large;
        all->Picture = QImage();
        all->SliceBitmap = QImage();
        const int64_t base = Resident().now;
        if (!ResetPeak()) {
            state.SkipWithError("the peak of the resident set can't be reset");
            break;
        }
        redraw();
        first = std::max(first, Resident().peak - base);
        held = std::max(held, Resident().now - base);
        ResetPeak();
        redraw();
        again = std::max(again, Resident().peak - base);
    }
    all->Layout = shown;
    all->N100mClick(100);
    state.counters["rows"] = rows;
    state.counters["cols"] = cols;
    state.counters["budget_MB"] = static_cast<double>(PictureBudgetBytes) / MB;
    state.counters["counted_MB"] = static_cast<double>(MontagePictureBytes(rows, cols, zoom)) / MB;
    state.counters["first_MB"] = static_cast<double>(first) / MB;
    state.counters["again_MB"] = static_cast<double>(again) / MB;
    state.counters["held_MB"] = static_cast<double>(held) / MB;
}
BENCHMARK(BM_MontageRedrawPeakMemory)
    ->ArgName("zoom")
    ->Arg(25)
    ->Arg(75)
    ->Arg(100)
    ->Arg(200)
    ->Arg(300)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The picture save as it was: the picture converted and the whole BMP made
// in memory, then written.
void SaveBmpAtOnce(const QImage& picture, const std::string& fileName) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    TSafeOutputFile out(fileName);
    out.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    out.Commit();
}

// Saving a montage of 130 slices (10 x 13 tiles at 100 %), as the picture
// saves wrote it before (argument 0: the whole file made in memory) and now
// (1: a block of rows at a time, the events of a job let run): the peak
// growth of the resident set while it is written (peak_MB) beside the
// picture (picture_MB), and the time.
void BM_SaveMontagePicture(benchmark::State& state) {
    if (!Explorer().ok) return state.SkipWithError("no generated system folder");
    auto* all = static_cast<TAllAxialSlicesWindow*>(Explorer().w->AllAxialSlices);
    const TSliceLayout shown = all->Layout;
    TSliceLayout layout;
    layout.LowZ = -55, layout.HighZ = 74, layout.SliceStep = 1, layout.NumSlices = 130;
    layout.NumRows = 10, layout.NumCols = 13;
    all->Layout = layout;
    all->N100mClick(100);
    Explorer().w->SliceViewer->RefreshAllSlices();
    const QImage picture = all->Picture;
    TBenchFolder folder("stomira-bench-picturesave");
    const std::string file = folder.path + "montage.bmp";
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t base = Resident().now;
        if (!ResetPeak()) {
            state.SkipWithError("the peak of the resident set can't be reset");
            break;
        }
        if (state.range(0) == 0)
            SaveBmpAtOnce(picture, file);
        else
            SavePictureBmp(picture, file);
        peak = std::max(peak, Resident().peak - base);
    }
    all->Layout = shown;
    state.counters["picture_MB"] = static_cast<double>(picture.sizeInBytes()) / MB;
    state.counters["peak_MB"] = static_cast<double>(peak) / MB;
}
BENCHMARK(BM_SaveMontagePicture)->ArgName("byblocks")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
