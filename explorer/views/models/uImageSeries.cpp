/*
 * Fills the slice viewer's ImageSeries with one source-power image per page row, and writes a mean
 * and a maximum per frame into two page columns. From EEG, each row's electrode values go through
 * TMMatrix in parallel blocks and are squared into voxel powers, then one of eight options
 * rewrites the frames. From cross-spectra, each frame's power comes from a quadratic form, through
 * a precomputed matrix when it fits a budget. TStats writes the summaries and raises MeanMax and
 * PageMax in the viewer data. ScaleColumns reads those maxima, so it must run after every frame is
 * summarised.
 */
#include "uImageSeries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "TextNum.h"
#include "uEEG2Tmx15.h"
#include "uTmxParallel.h"

int SourceOptionOfCaption(const std::string& caption) {
    const std::string prefix = "sTMXextra:";
    // Exactly the prefix plus one character: "sTMXextra:8" and "sTMXextra:12" both give -1.
    if (caption.size() != prefix.size() + 1 || caption.compare(0, prefix.size(), prefix) != 0) return -1;
    const char c = caption.back();
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

void SquareComponents(TVector& J, int32_t n) {
    for (int32_t v = 1; v <= n; ++v) {
        // The in-place pass works because J[v] lies at or before 3v-2, so every cell it overwrites
        // has already been read.
        const long double a = J[3 * v - 2], b = J[3 * v - 1], c = J[3 * v];
        J[v] = static_cast<float>(a * a + b * b + c * c);
    }
}

namespace {

// Mean and maximum of a frame into two page columns, the page maxima kept.
struct TStats {
    TMatrix& page;
    int32_t meanCol, maxCol, n;
    float& meanMax;
    float& pageMax;
    // Returns the frame's mean.
    template <class F>
    long double Frame(int32_t f, F value) {
        // mx starts at 0, so a frame whose values are all negative reports a maximum of 0.
        long double sum = 0, mx = 0;
        for (int32_t v = 1; v <= n; ++v) {
            const long double a = value(v);
            sum += a;
            if (a > mx) mx = a;
        }
        const float mean = static_cast<float>(sum / n), maxv = static_cast<float>(mx);
        // A frame beyond the page's rows still raises the maxima but writes no cells.
        if (f <= page.Rows) {
            page[f][meanCol] = mean;
            page[f][maxCol] = maxv;
        }
        if (mean > meanMax) meanMax = mean;
        if (maxv > pageMax) pageMax = maxv;
        // Returns the unrounded mean, which options 3 and 4 divide by or subtract.
        return sum / n;
    }
};

// Both summary columns scaled so that their page maxima equal SignalMax; a
// page maximum of 0 or not finite leaves its column 0.
void ScaleColumns(TMatrix& page, int32_t meanCol, int32_t maxCol, float signalMax, float meanMax, float pageMax) {
    const bool meanOk = meanMax != 0 && std::isfinite(meanMax), maxOk = pageMax != 0 && std::isfinite(pageMax);
    for (int32_t f = 1; f <= page.Rows; ++f) {
        // E.g. meanMax 4 and signalMax 100: a mean of 2 becomes 50.
        page[f][meanCol] = meanOk ? page[f][meanCol] * signalMax / meanMax : 0.0f;
        page[f][maxCol] = maxOk ? page[f][maxCol] * signalMax / pageMax : 0.0f;
    }
}

bool PageFits(const TSeriesPage& pg, int32_t lastCol) {
    // Columns are 1-based, so Cols >= lastCol means column lastCol exists.
    return pg.Page && pg.Page->Rows > 0 && pg.NumVoxels > 0 && pg.Page->Cols >= lastCol;
}

void NewSeries(TSliceViewerData& d, int32_t rows, int32_t n) {
    FreeMatrix(d.ImageSeries);
    AllocMatrix(rows, n, d.ImageSeries);
    FillMatrix(d.ImageSeries, 0);
}

}  // namespace

bool ComputeSeriesFromEEG(TSliceViewerData& d, const TSeriesPage& pg, int option, TVector& ElectrodeValues,
                          TProgress& progress) {
    const int32_t N = pg.NumVoxels, NE = pg.NumElectrodes, ne = d.TMMatrix.Cols;
    // The last column is max(NE + 4, ne), so both summary columns and the ne values read from each
    // row exist.
    if (!PageFits(pg, std::max(NE + 4, ne)) || d.TMMatrix.Rows != 3 * N || ne < 1 || ElectrodeValues.Count < ne ||
        d.CurrentImage.Count < 3 * N)
        return false;
    TMatrix& page = *pg.Page;
    const int32_t R = page.Rows;
    NewSeries(d, R, N);
    TProgressPhases phases(progress);

    // Part 1: powers, frames shared out among threads in blocks; the progress
    // steps on this thread after each block.
    phases.Start("Computing sTOMIRA part 1", R);
    // Row sums are computed once and shared, read-only, by every block.
    std::vector<double> rowAbs;
    RowAbsSums(d.TMMatrix, rowAbs);
    constexpr int32_t kBlock = 32;
    // Each block of 32 frames is split among threads; progress steps only after the block returns,
    // on this thread.
    for (int32_t f0 = 1; f0 <= R; f0 += kBlock) {
        const int32_t f1 = std::min(R, f0 + kBlock - 1);
        ParallelRanges(f1 - f0 + 1, 1, [&](int64_t first, int64_t last) {
            // Each range allocates its own x and J, so threads share only inputs and write
            // separate ImageSeries rows.
            TVector x, J;
            AllocVector(ne, x);
            AllocVector(3 * N, J);
            for (int64_t i = first; i < last; ++i) {
                const int32_t f = f0 + static_cast<int32_t>(i);
                std::copy_n(page.Items[f - 1], ne, x.Items);
                FrameProduct(J, d.TMMatrix, x, rowAbs);
                SquareComponents(J, N);
                std::copy_n(J.Items, N, d.ImageSeries.Items[f - 1]);
            }
        });
        for (int32_t f = f0; f <= f1; ++f) progress.StepProgress();
    }
    // The last row stays in ElectrodeValues, its components in CurrentImage.
    std::copy_n(page.Items[R - 1], ne, ElectrodeValues.Items);
    {
        TVector x, J;
        AllocVector(ne, x);
        AllocVector(3 * N, J);
        std::copy_n(page.Items[R - 1], ne, x.Items);
        FrameProduct(J, d.TMMatrix, x, rowAbs);
        std::copy_n(J.Items, 3 * N, d.CurrentImage.Items);
    }
    // The time average is taken over the raw powers, before any option changes S.
    std::vector<float> timeAverage(static_cast<size_t>(N), 0.0f);
    for (int32_t f = 1; f <= R; ++f)
        for (int32_t v = 1; v <= N; ++v) timeAverage[static_cast<size_t>(v - 1)] += d.ImageSeries[f][v];
    for (float& a : timeAverage) a /= static_cast<float>(R);

    // Part 2: the option and the summaries.
    phases.Start("Computing sTOMIRA part 2", R);
    d.MeanMax = 0;
    d.PageMax = 0;
    TStats stats{page, NE + 3, NE + 4, N, d.MeanMax, d.PageMax};
    TMatrix& S = d.ImageSeries;
    auto avg = [&](int32_t v) { return timeAverage[static_cast<size_t>(v - 1)]; };
    switch (option) {
    case 0:
        for (int32_t f = 1; f <= R; ++f) {
            progress.StepProgress();
            stats.Frame(f, [&](int32_t v) { return S[f][v]; });
        }
        break;
    case 1:
    case 2:
        for (int32_t f = 1; f <= R; ++f) {
            progress.StepProgress();
            for (int32_t v = 1; v <= N; ++v) S[f][v] = option == 1 ? S[f][v] / avg(v) : S[f][v] - avg(v);
            if (option == 1)
                stats.Frame(f, [&](int32_t v) { return S[f][v]; });
            else
                stats.Frame(f, [&](int32_t v) { return std::fabs(S[f][v]); });
        }
        break;
    case 3:
    case 4:
        for (int32_t f = 1; f <= R; ++f) {
            progress.StepProgress();
            // The summary is taken before the frame is rescaled, so for options 3 and 4 the
            // columns show the raw powers.
            const long double mean = stats.Frame(f, [&](int32_t v) { return S[f][v]; });
            for (int32_t v = 1; v <= N; ++v)
                S[f][v] = static_cast<float>(option == 3 ? S[f][v] / mean : S[f][v] - mean);
        }
        break;
    case 5:
    case 6:
    case 7: {
        auto change = [&](float now, float before) -> float {
            if (option == 5) return now - before;
            if (option == 6) return std::log(now / before);
            return now / before;
        };
        // The loop runs from the last frame down, so S[f - 1] still holds the unchanged previous
        // frame when frame f is computed.
        for (int32_t f = R; f >= 2; --f) {
            progress.StepProgress();
            for (int32_t v = 1; v <= N; ++v) S[f][v] = change(S[f][v], S[f - 1][v]);
            stats.Frame(f, [&](int32_t v) { return std::fabs(S[f][v]); });
        }
        progress.StepProgress();
        // Frame 1 repeats frame 2; alone on its page it is compared with
        // itself (0 for the differences, 1 for the ratio).
        for (int32_t v = 1; v <= N; ++v) S[1][v] = R >= 2 ? S[2][v] : (option == 7 ? 1.0f : 0.0f);
        stats.Frame(1, [&](int32_t v) { return std::fabs(S[1][v]); });
        break;
    }
    default:
        break;
    }
    // Scaling waits until every frame is done because it needs the page maxima.
    ScaleColumns(page, NE + 3, NE + 4, pg.SignalMax, d.MeanMax, d.PageMax);
    return true;
}

bool ComputeSeriesFromCrss(TSliceViewerData& d, const TSeriesPage& pg, const TMatrixArray& Crss, int32_t FirstMatrix,
                           TProgress& progress) {
    const int32_t N = pg.NumVoxels, NE = pg.NumElectrodes, ne = d.TMMatrix.Cols;
    if (!PageFits(pg, NE + 4) || d.TMMatrix.Rows != 3 * N || ne < 1 || d.CurrentImage.Count < 3 * N) return false;
    TMatrix& page = *pg.Page;
    const int32_t R = page.Rows;
    NewSeries(d, R, N);
    TProgressPhases phases(progress);
    phases.Start("Computing sTOMIRA", R);
    // A frame of many electrodes takes long: the parallel products let the
    // events run while they compute.
    const TEventsScope events(progress);
    d.MeanMax = 0;
    d.PageMax = 0;
    TStats stats{page, NE + 3, NE + 4, N, d.MeanMax, d.PageMax};
    TMatrix Q;
    // The budget decides between one precomputed quadratic-form matrix Q and forms computed per
    // frame from TMMatrix.
    const bool table = QuadFormFitsBudget(d.TMMatrix.Rows, ne);
    if (table) MakeQuadFormMatrix(d.TMMatrix, Q);
    for (int32_t f = 1; f <= R; ++f) {
        progress.StepProgress();
        const int32_t m = FirstMatrix + f;
        // A skipped frame keeps its zero row from NewSeries and is not passed to TStats, so it
        // adds nothing to the maxima.
        if (m < 1 || m > Crss.Count() || Crss[m].Rows != ne || Crss[m].Cols != ne) continue;
        // The packed matrix is taken as it is: the forms read its diagonal
        // and upper triangle, the real part of the cross-spectrum.
        if (table)
            CrssToVoxelPower(d.CurrentImage, Q, Crss[m]);
        else
            CrssToVoxelPowerOnTheFly(d.CurrentImage, d.TMMatrix, Crss[m]);
        // Only the first N entries of CurrentImage, the voxel powers, enter the series.
        std::copy_n(d.CurrentImage.Items, N, d.ImageSeries.Items[f - 1]);
        stats.Frame(f, [&](int32_t v) { return d.ImageSeries[f][v]; });
    }
    ScaleColumns(page, NE + 3, NE + 4, pg.SignalMax, d.MeanMax, d.PageMax);
    return true;
}

bool ComputeSeriesSummaries(TSliceViewerData& d, const TSeriesPage& pg, TProgress& progress) {
    const int32_t N = pg.NumVoxels, NE = pg.NumElectrodes;
    // This summary pair goes to columns NE+1 and NE+2, not to the NE+3 and NE+4 used by the
    // computed series.
    if (!PageFits(pg, NE + 2) || d.ImageSeries.Rows < 1 || d.ImageSeries.Cols < N) return false;
    TMatrix& page = *pg.Page;
    d.MeanMax = 0;
    d.PageMax = 0;
    TStats stats{page, NE + 1, NE + 2, N, d.MeanMax, d.PageMax};
    for (int32_t f = 1; f <= d.ImageSeries.Rows; ++f) {
        progress.LetEventsRun();
        // Absolute values are used, so negative source values count by their magnitude.
        stats.Frame(f, [&](int32_t v) { return std::fabs(d.ImageSeries[f][v]); });
    }
    ScaleColumns(page, NE + 1, NE + 2, pg.SignalMax, d.MeanMax, d.PageMax);
    return true;
}
