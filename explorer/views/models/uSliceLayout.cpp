/*
 * Checks, sizes and stores the axial montage layout. CheckSliceLayout validates the panel's texts
 * in a fixed order. It writes each value that passes into the layout, and writes the slice count
 * from SliceCountOf back into the texts. It refuses any grid whose redraw, as estimated by
 * MontagePictureBytes, is larger than PictureBudgetBytes. AutoArrange picks a near-square grid
 * from the slice count alone. LoadSliceInfo sends the saved file through the same checks, so a
 * hand-edited file can only yield a layout the panel would accept, and SaveSliceInfo writes the
 * layout back.
 */
#include "uSliceLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "MemoryBudget.h"
#include "NumRound.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uInitDir01.h"

namespace {

// Parses through a 64-bit value so that text beyond the int32 range fails instead of wrapping;
// blanks around the number are trimmed.
bool IntOf(const std::string& text, int32_t& n) {
    int64_t v;
    if (!ParseInteger(TrimBlanks(text), v) || v < INT32_MIN || v > INT32_MAX) return false;
    n = static_cast<int32_t>(v);
    return true;
}

// Example: a side of 233 pixels at 150 % is 349.5, which rounds to the even 350.
long double ZoomedSide(long double n, int zoomPercent) { return RoundHalfEvenE(n * zoomPercent / 100); }

}  // namespace

TSliceLayoutTexts TextsOf(const TSliceLayout& l) {
    return {std::to_string(l.LowZ),      std::to_string(l.HighZ),   std::to_string(l.SliceStep),
            std::to_string(l.NumSlices), std::to_string(l.NumRows), std::to_string(l.NumCols)};
}

int32_t SliceCountOf(int32_t LowZ, int32_t HighZ, int32_t SliceStep) {
    return static_cast<int32_t>(
        RoundHalfEvenE(static_cast<long double>(HighZ - LowZ) / static_cast<long double>(SliceStep) + 1));
}

int32_t ZoomedLength(int32_t n, int zoomPercent) { return static_cast<int32_t>(ZoomedSide(n, zoomPercent)); }

long double MontagePictureBytes(int32_t rows, int32_t cols, int zoomPercent) {
    // Each tile is 233 x 255 pixels of 4 bytes, so 5 rows x 6 columns at 100 % give 4 x 1398 x
    // 1275 = 7,129,800 bytes.
    const long double width = 233.0L * cols, height = 255.0L * rows;
    const long double drawn = 4 * width * height;
    if (zoomPercent == 100) return drawn;
    // The resampler's weights and its band of first-pass rows: about 9 MB at
    // the most, for one row of 132 tiles at 300 %.
    const long double zoomWork = 16.0L * 1024 * 1024;
    // At 200 % the same grid adds 4 x 2796 x 2550 = 28,519,200 bytes plus the 16 MiB work space,
    // for 52,426,216 bytes in all.
    return drawn + 4 * ZoomedSide(width, zoomPercent) * ZoomedSide(height, zoomPercent) + zoomWork;
}

std::string CheckMontagePicture(int32_t rows, int32_t cols, int zoomPercent) {
    const long double bytes = MontagePictureBytes(rows, cols, zoomPercent);
    if (bytes <= static_cast<long double>(PictureBudgetBytes)) return "";
    return "The montage picture would be too large: " + std::to_string(rows) + " rows x " + std::to_string(cols) +
           " columns at " + std::to_string(zoomPercent) + "% need " + MegabytesText(bytes) + ", more than " +
           MegabytesText(PictureBudgetBytes);
}

std::string CheckSliceLayout(TSliceLayoutTexts& t, TSliceLayout& l, bool withGrid, int zoomPercent) {
    int32_t n;
    if (!IntOf(t.LowZ, n) || n < -55 || n > 70) return "Lowest Z value incorrect";
    l.LowZ = n;
    // Repeats until the last slice, LowZ + (NumSlices - 1) x SliceStep, is at most 75. With LowZ
    // 0, HighZ 75 and step 6, the count 13.5 rounds to 14 and the last slice would be 78. HiZ then
    // becomes 72, and the second pass gives 13 slices ending at 72.
    for (;;) {
        if (!IntOf(t.HiZ, n) || n < -55 || n > 75 || n <= l.LowZ) return "Highest Z value incorrect";
        l.HighZ = n;
        if (!IntOf(t.Delta, n) || n <= 0) return "Slice interdistance value incorrect";
        l.SliceStep = n;
        l.NumSlices = SliceCountOf(l.LowZ, l.HighZ, l.SliceStep);
        t.NSlices = std::to_string(l.NumSlices);
        if (l.LowZ + static_cast<int64_t>(l.NumSlices - 1) * l.SliceStep <= 75) break;
        t.HiZ = std::to_string(l.LowZ + static_cast<int64_t>(l.NumSlices - 2) * l.SliceStep);
    }
    if (!withGrid) return "";
    // More than one spare row or column only makes the picture larger.
    int32_t rows, cols;
    if (!IntOf(t.NRows, rows) || rows <= 0 || rows > l.NumSlices + 1) return "Number of rows value incorrect";
    if (!IntOf(t.NCols, cols) || cols <= 0 || cols > l.NumSlices + 1) return "Number of columns value incorrect";
    // Every redraw makes the whole picture: the layout in force never holds
    // one larger than the budget.
    const std::string tooLarge = CheckMontagePicture(rows, cols, zoomPercent);
    if (!tooLarge.empty()) return tooLarge;
    l.NumRows = rows;
    l.NumCols = cols;
    // Rows and columns are already stored when this check fails. Only strictly more cells than
    // slices pass, so 26 slices need at least 27 cells.
    if (static_cast<int64_t>(l.NumRows) * l.NumCols <= l.NumSlices) return "(#Rows X #Cols) must be larger than #Slices";
    return "";
}

void AutoArrange(TSliceLayout& l) {
    // With 26 slices c starts at trunc(5.1) = 5. Since 4 x 5 = 20 is not above 26, c becomes 6,
    // and 5 x 6 = 30 ends the loop: 6 columns and 5 rows, the defaults.
    int32_t c = static_cast<int32_t>(std::trunc(std::sqrt(static_cast<double>(l.NumSlices))));
    while (static_cast<int64_t>(c - 1) * c <= l.NumSlices) ++c;
    l.NumCols = c;
    l.NumRows = c - 1;
}

TSliceLayout LoadSliceInfo() {
    const TSliceLayout defaults;
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(SysDir + SliceInfoName);
    } catch (const StmxError&) {
        return defaults;
    }
    if (lines.size() < 5) return defaults;
    // Returns the first non-blank token of line i, or empty when the line has none; text after
    // that token is ignored.
    auto first = [&](size_t i) {
        std::vector<std::string_view> tokens = SplitBlanks(lines[i]);
        for (std::string_view tk : tokens)
            if (!TrimBlanks(tk).empty()) return std::string(TrimBlanks(tk));
        return std::string();
    };
    TSliceLayoutTexts t{first(0), first(1), first(2), "", first(3), first(4)};
    TSliceLayout l;
    // Runs the check at the default 100 % zoom.
    if (!CheckSliceLayout(t, l, true).empty()) return defaults;
    return l;
}

void SaveSliceInfo(const TSliceLayout& l) {
    try {
        TTextWriter out(SysDir + SliceInfoName);
        // The order matters: LoadSliceInfo maps the first five lines in this order, and the slice
        // count goes last, where it is not read back.
        for (int32_t n : {l.LowZ, l.HighZ, l.SliceStep, l.NumRows, l.NumCols, l.NumSlices})
            out.Line(std::to_string(n));
        out.Commit();
    } catch (const std::exception&) {  // a failure, or a Stop read in its commit: not said
    }
}
