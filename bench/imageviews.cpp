// The explorer's image views: filling a source image into the 1 mm volume
// against one plain write of the volume; the slice picture and the axial
// montage; one animation frame with both windows shown; and the image series
// of a page against the utilities' engines on the same data
// (ComputeSeriesFromEEG vs Eeg2Stmx, ComputeSeriesFromCrss vs Crss2Stmx).
// The window benchmarks need the generated system folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiSubWindow>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "ExplorerBench.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "TextNum.h"
#include "uAllAxialSlices.h"
#include "uEEG2Tmx15.h"
#include "uEEGsignals.h"
#include "uImageSeries.h"
#include "uInitDir01.h"
#include "uSliceViewer.h"
#include "uSliceVolumes.h"
#include "uStructPM06.h"
#include "uTOMIRAexplorer.h"
#include "uViewFactory.h"

namespace {

// Voxels on a 5 mm lattice inside the grid, as many as the solution space.
void LatticeVoxels(TIntMatrix& coords) {
    // Rows are counted from 1: v is raised before each store, so the first voxel lands in row 1
    // and the last in row VoxelCount. Each z plane holds 34 y values (-100 to 65) by 29 x values
    // (-70 to 70), so 986 voxels. The z loop has no upper bound and ends only when VoxelCount
    // voxels are placed.
    AllocIntMatrix(VoxelCount, 3, coords);
    int v = 0;
    for (int z = -5; v < VoxelCount; z += 5)
        for (int y = -100; y <= 65 && v < VoxelCount; y += 5)
            for (int x = -70; x <= 70 && v < VoxelCount; x += 5) {
                ++v;
                coords[v][1] = x, coords[v][2] = y, coords[v][3] = z;
            }
}

// The baseline for the fill below: one pass over every cell of the grid, with nothing else done.
void BM_VolumePlainWrite(benchmark::State& state) {
    std::vector<float> volume(static_cast<size_t>(GridCells));
    float x = 0;
    for (auto _ : state) {
        // The value changes on each iteration so that the writes of one pass can't be folded into
        // the last. DoNotOptimize keeps the stores from being dropped.
        std::fill(volume.begin(), volume.end(), x += 1);
        benchmark::DoNotOptimize(volume.data());
    }
}
BENCHMARK(BM_VolumePlainWrite)->Unit(benchmark::kMillisecond);

// The slice volumes are allocated once, outside the loop, so each iteration times only the fill of
// the same random image and what FillImageVolume derives from it.
void BM_FillImageAndExtremes(benchmark::State& state) {
    TSliceViewerData d;
    LatticeVoxels(d.VoxelCoords);
    AllocSliceVolumes(d);
    const std::vector<float> image = RandomImage(1);
    for (auto _ : state) {
        FillImageVolume(d, image.data(), VoxelCount);
        benchmark::DoNotOptimize(d.ImageMax);
    }
}
BENCHMARK(BM_FillImageAndExtremes)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- series against the engines

struct TSeriesData {
    TBenchFolder folder{"stomira-bench-imageviews"};
    int ne;
    std::string eeg, matrix, crss, out;
    TSliceViewerData d;
    TMatrix page;
    TMatrixArray crssMatrices;
    // The generator is seeded with 2, so two objects built with the same arguments hold the same
    // values. Each engine benchmark and its in-memory counterpart therefore work on identical
    // data.
    explicit TSeriesData(int electrodes, int frames, int matrices) : ne(electrodes) {
        eeg = folder.path + "eeg.txt";
        matrix = folder.path + "m.spinv";
        crss = folder.path + "c.crss";
        out = folder.path + "o.stmx";
        std::mt19937 gen(2);
        std::normal_distribution<double> n(0.0, 20.0);
        // The page keeps the same samples as the text, in columns 1 to ne. Every other column
        // stays zero.
        AllocMatrix(frames, ne + 54, page);
        FillMatrix(page, 0);
        {
            TTextWriter w(eeg);
            for (int f = 1; f <= frames; ++f) {
                for (int e = 1; e <= ne; ++e) {
                    const double x = n(gen);
                    w.PutSci(x);
                    page[f][e] = static_cast<float>(x);
                }
                w.EndLine();
            }
            w.Commit();
        }
        // The matrix lives both in d.TMMatrix, for the page's series, and in the file, for the
        // utility's engine. The file starts with two floats, VoxelCount and ne, followed by 3 *
        // VoxelCount rows of ne floats.
        AllocMatrix(3 * VoxelCount, ne, d.TMMatrix);
        TBinaryWriter m(matrix);
        m.WriteFloat(VoxelCount);
        m.WriteFloat(static_cast<float>(ne));
        for (int r = 1; r <= 3 * VoxelCount; ++r) {
            for (int e = 1; e <= ne; ++e) d.TMMatrix[r][e] = static_cast<float>(n(gen) * 1e-3);
            // Items is indexed from zero (ReadEeg walks it from 0), so Items[r - 1] is row r, the
            // row just filled.
            m.WriteFloats(d.TMMatrix.Items[r - 1], static_cast<size_t>(ne));
        }
        m.Commit();
        AllocVector(3 * VoxelCount, d.CurrentImage);
        // Only the cross-spectra benchmarks ask for matrices. The EEG ones pass 0 and get no crss
        // file.
        if (matrices > 0) {
            AllocMatrixArray(matrices, ne, ne, crssMatrices);
            TBinaryWriter c(crss);
            const float header[10] = {1, float(ne), 256, 256, float(matrices), 3, 128, 1, float(matrices), 1};
            c.WriteFloats(header, 10);
            for (int i = 1; i <= matrices; ++i) {
                for (int j = 1; j <= ne; ++j)
                    for (int k = 1; k <= ne; ++k) crssMatrices[i][j][k] = j == k ? 100.0f + i : float(n(gen));
                for (int j = 1; j <= ne; ++j) c.WriteFloats(crssMatrices[i].Items[j - 1], static_cast<size_t>(ne));
            }
            c.Commit();
        }
    }
};

void BM_ComputeSeriesFromEEG(benchmark::State& state) {
    const int ne = static_cast<int>(state.range(0));
    TSeriesData s(ne, 512, 0);
    TVector electrodes;
    AllocVector(ne, electrodes);
    THeadlessProgress p;
    for (auto _ : state) ComputeSeriesFromEEG(s.d, {&s.page, ne, VoxelCount, 100}, 0, electrodes, p);
    // The rate counter divides the 512 frames of each iteration by the elapsed time, giving frames
    // per second.
    state.counters["frames/s"] = benchmark::Counter(512.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComputeSeriesFromEEG)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Eeg2StmxSameData(benchmark::State& state) {
    const int ne = static_cast<int>(state.range(0));
    TSeriesData s(ne, 512, 0);
    // The matrix is loaded before the loop and freed after it, so the timed loop holds only the
    // conversion of the text to an image file.
    LoadEegTransfMatrix(s.matrix);
    THeadlessProgress p;
    for (auto _ : state) {
        // Reset on each pass, so every conversion starts unstopped.
        bool stopped = false;
        Eeg2Stmx(p, s.eeg, s.out, 0, 0, stopped);
    }
    FreeEegTransfMatrix();
    state.counters["frames/s"] = benchmark::Counter(512.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Eeg2StmxSameData)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComputeSeriesFromCrss(benchmark::State& state) {
    TSeriesData s(64, 100, 100);
    THeadlessProgress p;
    for (auto _ : state) ComputeSeriesFromCrss(s.d, {&s.page, 64, VoxelCount, 100}, s.crssMatrices, 0, p);
}
BENCHMARK(BM_ComputeSeriesFromCrss)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crss2StmxSameData(benchmark::State& state) {
    TSeriesData s(64, 100, 100);
    // As for the EEG engine, the load of the matrix stays outside the timed loop.
    LoadCrssTransfMatrix(s.matrix);
    THeadlessProgress p;
    for (auto _ : state) {
        bool stopped = false;
        Crss2Stmx(p, s.crss, s.out, stopped);
    }
    FreeCrssTransfMatrix();
}
BENCHMARK(BM_Crss2StmxSameData)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- windows

void BM_DrawSlices(benchmark::State& state) {
    // Without the explorer's windows the benchmark is skipped with an error instead of timed.
    if (!Explorer().ok) return state.SkipWithError("no generated system folder");
    TSliceViewer* v = Explorer().w->SliceViewer;
    // A frame is shown once first, so each timed redraw has an image to draw.
    v->ShowSeriesFrame(1);
    for (auto _ : state) v->DrawSlices();
}
BENCHMARK(BM_DrawSlices)->Unit(benchmark::kMillisecond);

void BM_DrawAllSlices(benchmark::State& state) {
    if (!Explorer().ok) return state.SkipWithError("no generated system folder");
    auto* all = static_cast<TAllAxialSlicesWindow*>(Explorer().w->AllAxialSlices);
    // The argument sets the montage before timing. The value 100 is put back afterwards, so the
    // benchmarks that follow see the montage as it was.
    all->N100mClick(static_cast<int>(state.range(0)));
    for (auto _ : state) Explorer().w->SliceViewer->RefreshAllSlices();
    all->N100mClick(100);
}
BENCHMARK(BM_DrawAllSlices)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_AnimationFrame(benchmark::State& state) {
    if (!Explorer().ok) return state.SkipWithError("no generated system folder");
    for (auto _ : state) Explorer().w->SliceViewer->ShowSeriesFrame(1);
}
BENCHMARK(BM_AnimationFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform the caller already set. Otherwise the windows draw
    // offscreen, with no display needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application is built before the benchmarks run, since the window benchmarks need it. It
    // also takes its own arguments out of argc and argv before the benchmark library reads them.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
