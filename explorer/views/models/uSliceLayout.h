#pragma once
// The layout of the axial montage: lowest and highest slice, distance,
// rows and columns, the checks of its settings panel and "SliceInfo.txt".
#include <cstdint>
#include <string>

struct TSliceLayout {
    int32_t LowZ = -50, HighZ = 75, SliceStep = 5, NumRows = 5, NumCols = 6, NumSlices = 26;
    int32_t MontageWidth() const { return NumCols * 233; }
    int32_t MontageHeight() const { return NumRows * 255; }
};

// The texts of the settings panel's edits.
struct TSliceLayoutTexts {
    std::string LowZ, HiZ, Delta, NSlices, NRows, NCols;
};

TSliceLayoutTexts TextsOf(const TSliceLayout& l);

// Round((HighZ - LowZ) / SliceStep + 1), halves to even.
int32_t SliceCountOf(int32_t LowZ, int32_t HighZ, int32_t SliceStep);

// A side of n pixels of the montage shown at a zoom in percent (rounded,
// halves to even).
int32_t ZoomedLength(int32_t n, int zoomPercent);
// Bytes a redraw of a montage of rows x cols tiles shown at a zoom in
// percent holds at its peak: the montage drawn at 100 % (32 bits per pixel),
// and at any other zoom also the zoomed picture made from it (32 bits per
// pixel) and the resampler's work space.
long double MontagePictureBytes(int32_t rows, int32_t cols, int zoomPercent);
// "" when that redraw fits PictureBudgetBytes, else the message refusing it.
std::string CheckMontagePicture(int32_t rows, int32_t cols, int zoomPercent);

// The panel's checks in order; the z checks (withGrid false: AutoArrange)
// or all of them. Fields of `l` are set as each check passes; the highest z
// text is lowered when the last slice would lie above 75 mm, and NSlices
// shows the count. Rows and columns are set together and only when their
// picture at the zoom fits the budget. Returns "" or the message of the
// first failing check.
std::string CheckSliceLayout(TSliceLayoutTexts& t, TSliceLayout& l, bool withGrid, int zoomPercent = 100);
// Columns c and rows c - 1, from c = trunc(sqrt(NumSlices)) up to the first
// with (c - 1) c > NumSlices.
void AutoArrange(TSliceLayout& l);

inline const std::string SliceInfoName = "SliceInfo.txt";
// The layout of SysDir + "SliceInfo.txt"; the defaults when it is missing,
// damaged or fails a check (NumSlices is recomputed, never read).
TSliceLayout LoadSliceInfo();
// Writes the six lines; failures are not reported.
void SaveSliceInfo(const TSliceLayout& l);
