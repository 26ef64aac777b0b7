#pragma once
// The source images of a page of the signals window, computed at once so
// that a cursor move only shows a stored frame, with the eight source
// options and the two summary traces per frame (mean and largest voxel
// value) scaled to the page's trace scale.
#include <cstdint>
#include <string>

#include "Progress.h"
#include "uMatToolsDynSingle33.h"
#include "uSliceViewerData.h"

// What a page computation reads and writes besides the slice viewer's data.
struct TSeriesPage {
    TMatrix* Page = nullptr;      // frames x columns; NE electrode columns first
    int32_t NumElectrodes = 0;    // NE: the summaries go to columns NE+1.. NE+4
    int32_t NumVoxels = 0;
    float SignalMax = 0;          // the page's trace scale
};

// The option of a caption "sTMXextra:0" .. "sTMXextra:7"; -1 for another.
int SourceOptionOfCaption(const std::string& caption);

// Voxel power of current components: J[v] := c(3v-2)^2 + c(3v-1)^2 + c(3v)^2
// summed in extended precision, rounded once; in place, v = 1..n.
void SquareComponents(TVector& J, int32_t n);

// With TMMatrix (3 NumVoxels rows), CurrentImage (at least 3 NumVoxels),
// ElectrodeValues (at least TMMatrix.Cols) and a page of at least NE + 4
// columns: ImageSeries := one power image per page row (from the first
// TMMatrix.Cols values of the row), the option applied, summaries into
// columns NE+3, NE+4, MeanMax and PageMax. ElectrodeValues then holds the
// last row, CurrentImage its current components. False, nothing changed,
// when an input is missing or too small.
bool ComputeSeriesFromEEG(TSliceViewerData& d, const TSeriesPage& pg, int option, TVector& ElectrodeValues,
                          TProgress& progress);
// Frame f of the page from matrix FirstMatrix + f of Crss (rows beyond the
// matrices are left out of the series' computation and stay 0); summaries
// as above, no option.
bool ComputeSeriesFromCrss(TSliceViewerData& d, const TSeriesPage& pg, const TMatrixArray& Crss,
                           int32_t FirstMatrix, TProgress& progress);
// Summaries of a series read from a source-image file: columns NE+1, NE+2;
// the job's events run at every frame.
bool ComputeSeriesSummaries(TSliceViewerData& d, const TSeriesPage& pg, TProgress& progress);
