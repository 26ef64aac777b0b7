/*
 * Holds the slice viewer's three 1 mm volumes (template, cortex mask and image) and draws pictures
 * from them. The template comes from a raw byte file chosen through ReadLastMRI. BuildCortexMask
 * and FillImageVolume stamp a 5 x 5 x 5 block around each voxel of VoxelCoords, so both need
 * ReadVoxelList and AllocSliceVolumes to run first; FillImageVolume ends by finding the image
 * extremes. The drawing functions colour each grid cell through CellPixel, which reads all three
 * volumes. They place pixels at fixed offsets from a pane or tile origin, so the ticks and markers
 * line up with the grid cells.
 */
#include "uSliceVolumes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uInitDir01.h"

// The row order gives the indices used by DefaultMriTemplate and ReadLastMRI, so reordering rows
// changes which template each index means.
const std::array<TMriTemplate, MriTemplateCount> MriTemplates = {{
    {"MNI152PD", "MNI152 PD", "MNI152PD.raw", "152PD"},
    {"MNI152T1", "MNI152 T1", "MNI152T1.raw", "152T1"},
    {"MNI152T2", "MNI152 T2", "MNI152T2.raw", "152T2"},
    {"Colin27PD", "Colin27 PD", "Colin27PD.raw", "27PD"},
    {"Colin27T1", "Colin27 T1", "Colin27T1.raw", "27T1"},
    {"Colin27T2", "Colin27 T2", "Colin27T2.raw", "27T2"},
    {"MNI305", "MNI305", "MNI305.raw", "305"},
}};

// ---------------------------------------------------------------- templates

void AllocSliceVolumes(TSliceViewerData& d) {
    const size_t n = static_cast<size_t>(GridCells);
    // A volume is reassigned only when its size differs, so later calls keep the contents already
    // loaded.
    if (d.MRIVolume.size() != n) d.MRIVolume.assign(n, 0);
    if (d.CortexMask.size() != n) d.CortexMask.assign(n, 0);
    if (d.ImageVolume.size() != n) d.ImageVolume.assign(n, 0.0f);
}

bool ReadMriTemplate(const std::string& path, std::vector<uint8_t>& volume) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(GridCells));
    // A file shorter than GridCells bytes fails the read and returns false; bytes beyond that
    // length are ignored.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(255 - b);
    // The caller's volume is replaced only after the whole read and the inversion have finished.
    volume = std::move(bytes);
    return true;
}

int ReadLastMRI() {
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(SysDir + LastMriName);
    } catch (const StmxError&) {
        return DefaultMriTemplate;
    }
    if (lines.empty()) return DefaultMriTemplate;
    const std::string name(TrimBlanks(lines.front()));
    // A name with a folder separator is refused, so the lookup stays inside SysDir.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return DefaultMriTemplate;
    if (!FileExistsNonEmpty(SysDir + name)) return DefaultMriTemplate;
    int chosen = -1;
    for (int i = 0; i < MriTemplateCount; ++i)
        if (name.find(MriTemplates[static_cast<size_t>(i)].NamePart) != std::string::npos) chosen = i;
    return chosen < 0 ? DefaultMriTemplate : chosen;
}

void WriteLastMRI(const std::string& name) {
    try {
        TTextWriter out(SysDir + LastMriName);
        out.Put(name).EndLine();
        out.Commit();
    } catch (const std::exception&) {
        // A read-only system folder (or a Stop read in the commit): the
        // template stays, nothing is said.
    }
}

// ---------------------------------------------------------------- volumes

void BuildCortexMask(TSliceViewerData& d, int32_t NumVoxels) {
    // Cleared first so that blocks from an earlier voxel list do not remain.
    std::fill(d.CortexMask.begin(), d.CortexMask.end(), uint8_t{0});
    for (int32_t v = 1; v <= NumVoxels; ++v) {
        // MNI mm plus the offsets give 1-based indices; for example, x 0, y -18, z 18 mm is cell
        // (91, 109, 91).
        const int32_t xi = d.VoxelCoords[v][1] + GridOffsetX, yi = d.VoxelCoords[v][2] + GridOffsetY,
                      zi = d.VoxelCoords[v][3] + GridOffsetZ;
        for (int32_t k = -2; k <= 2; ++k)
            for (int32_t j = -2; j <= 2; ++j)
                std::memset(&d.CortexMask[static_cast<size_t>(GridCell(xi - 2, yi + j, zi + k))], 255, 5);
    }
}

void FillImageVolume(TSliceViewerData& d, const float* values, int32_t NumVoxels) {
    for (int32_t v = 1; v <= NumVoxels; ++v) {
        const int32_t xi = d.VoxelCoords[v][1] + GridOffsetX, yi = d.VoxelCoords[v][2] + GridOffsetY,
                      zi = d.VoxelCoords[v][3] + GridOffsetZ;
        // values is indexed from 0, while voxels count from 1.
        const float a = values[v - 1];
        for (int32_t k = -2; k <= 2; ++k)
            for (int32_t j = -2; j <= 2; ++j) {
                float* row = &d.ImageVolume[static_cast<size_t>(GridCell(xi - 2, yi + j, zi + k))];
                // memcpy keeps NaN payloads and signed zeros bit for bit.
                for (int i = 0; i < 5; ++i) std::memcpy(row + i, &a, sizeof a);
            }
    }
    FindImageExtremes(d, NumVoxels);
}

void ZeroImageVolume(TSliceViewerData& d) { std::fill(d.ImageVolume.begin(), d.ImageVolume.end(), 0.0f); }

void FindImageExtremes(TSliceViewerData& d, int32_t NumVoxels) {
    // These start values are replaced by any image value between -1e20 and 1e20; MaxIdx and MinIdx
    // stay 0 when no voxel replaces them.
    d.ImageMax = -1e20f;
    d.ImageMin = 1e20f;
    for (int32_t& i : d.MaxIdx) i = 0;
    for (int32_t& i : d.MinIdx) i = 0;
    for (int32_t v = 1; v <= NumVoxels; ++v) {
        const int32_t xi = d.VoxelCoords[v][1] + GridOffsetX, yi = d.VoxelCoords[v][2] + GridOffsetY,
                      zi = d.VoxelCoords[v][3] + GridOffsetZ;
        // Reads only the centre cell of each block, which holds that voxel's value unless the
        // block of a later voxel within 2 mm overwrote it.
        const float a = d.ImageVolume[static_cast<size_t>(GridCell(xi, yi, zi))];
        if (a > d.ImageMax) {
            d.ImageMax = a;
            // Indices are stored in z, y, x order, the reverse of CursorIdx.
            d.MaxIdx[0] = zi, d.MaxIdx[1] = yi, d.MaxIdx[2] = xi;
        }
        if (a < d.ImageMin) {
            d.ImageMin = a;
            d.MinIdx[0] = zi, d.MinIdx[1] = yi, d.MinIdx[2] = xi;
        }
    }
}

// ---------------------------------------------------------------- number texts

namespace {

// Mantissa and decimal exponent of x with `digits` decimals; false for NaN
// and infinities (text then holds "NAN", "INF" or "-INF").
bool Scientific(long double x, int digits, std::string& mantissa, int& exponent, std::string& text) {
    if (std::isnan(x)) {
        text = "NAN";
        return false;
    }
    if (std::isinf(x)) {
        text = x < 0 ? "-INF" : "INF";
        return false;
    }
    char buf[64];
    // Example with digits 2: 1234.5 prints as "1.23e+03". The mantissa is the text before 'e', and
    // the exponent parses to 3.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x), std::chars_format::scientific, digits);
    std::string s(buf, r.ptr);
    const size_t e = s.find('e');
    mantissa = s.substr(0, e);
    exponent = std::stoi(s.substr(e + 1));
    return true;
}

}  // namespace

std::string ReadOutText(long double x) {
    std::string m, text;
    int e = 0;
    if (!Scientific(x, 2, m, e, text)) return text;
    // std::to_string drops the exponent's leading zeros, giving "E+3" where to_chars gave "e+03".
    return m + "E" + (e < 0 ? "-" : "+") + std::to_string(std::abs(e));
}

std::string TableValueText(long double x) {
    std::string m, text;
    int e = 0;
    // Non-finite values are right-aligned in the 14 columns; for example, "NAN" gets 11 leading
    // blanks.
    if (!Scientific(x, 5, m, e, text)) return std::string(14 - std::min<size_t>(14, text.size()), ' ') + text;
    // A blank takes the sign's column, so positive and negative texts have the same width.
    if (m[0] != '-') m = " " + m;
    std::string digits = std::to_string(std::abs(e));
    if (digits.size() < 4) digits = std::string(4 - digits.size(), '0') + digits;
    return m + "E" + (e < 0 ? "-" : "+") + digits;
}

// ---------------------------------------------------------------- pixels

void DrawAxialPixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t zi,
                     int32_t left, int32_t top) {
    for (int32_t yi = 1; yi <= GridNY; ++yi) {
        const int32_t base = GridCell(1, yi, zi);
        // Columns run from left + 10 to left + 190 for xi 1..181. Rows are flipped: yi 1 sits at
        // top + 226 and yi 217 at top + 10, so larger y is drawn higher.
        for (int32_t xi = 1; xi <= GridNX; ++xi) t.Set(left + 9 + xi, top + 227 - yi, CellPixel(d, c, base + xi - 1));
    }
}

void DrawSagittalPixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t xi,
                        int32_t left, int32_t top) {
    for (int32_t zi = 1; zi <= GridNZ; ++zi)
        for (int32_t yi = 1; yi <= GridNY; ++yi)
            t.Set(left + 227 - yi, top + 191 - zi, CellPixel(d, c, GridCell(xi, yi, zi)));
}

void DrawCoronalPixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t yi,
                       int32_t left, int32_t top) {
    for (int32_t zi = 1; zi <= GridNZ; ++zi) {
        const int32_t base = GridCell(1, yi, zi);
        // Uses the same columns as the axial pane and the same upward z rows as the sagittal pane.
        for (int32_t xi = 1; xi <= GridNX; ++xi) t.Set(left + 9 + xi, top + 191 - zi, CellPixel(d, c, base + xi - 1));
    }
}

void DrawDownMarker(const TPixelTarget& t, int32_t c, int32_t r, uint32_t pixel) {
    // Draws a filled triangle pointing down, with its apex at (c, r) and rows r - 1 to r - 6 above
    // it of widths 3 to 13.
    t.Set(c, r, pixel);
    for (int32_t i = 1; i <= 6; ++i)
        for (int32_t k = c - i; k <= c + i; ++k) t.Set(k, r - i, pixel);
}

void DrawRightMarker(const TPixelTarget& t, int32_t c, int32_t r, uint32_t pixel) {
    // Draws the same triangle turned to point right, with columns c - 1 to c - 6 to the left of
    // the apex.
    t.Set(c, r, pixel);
    for (int32_t i = 1; i <= 6; ++i)
        for (int32_t k = r - i; k <= r + i; ++k) t.Set(c - i, k, pixel);
}

namespace {

// Ticks every 10 mm from lo to hi: along columns (ticks on rows r1, r2, r1+1,
// r2+1) or along rows (on columns); wide (three pixels) at the listed mm.
void ColumnTicks(const TPixelTarget& t, int32_t origin, int32_t sign, int32_t lo, int32_t hi, int32_t r1, int32_t r2,
                 std::initializer_list<int32_t> wide, uint32_t p) {
    for (int32_t mm = lo; mm <= hi; mm += 10) {
        // Example, axial pane: x 0 mm has xi 91, drawn at column left + 9 + 91 = left + 100, which
        // is this origin, so ticks match the pixels.
        const int32_t col = origin + sign * mm;
        const bool w = std::find(wide.begin(), wide.end(), mm) != wide.end();
        for (int32_t dc = w ? -1 : 0; dc <= (w ? 1 : 0); ++dc)
            for (int32_t r : {r1, r1 + 1, r2, r2 + 1}) t.Set(col + dc, r, p);
    }
}

void RowTicks(const TPixelTarget& t, int32_t origin, int32_t lo, int32_t hi, int32_t c1, int32_t c2,
              std::initializer_list<int32_t> wide, uint32_t p) {
    for (int32_t mm = lo; mm <= hi; mm += 10) {
        // Rows grow downward, so larger mm values sit higher.
        const int32_t row = origin - mm;
        const bool w = std::find(wide.begin(), wide.end(), mm) != wide.end();
        for (int32_t dr = w ? -1 : 0; dr <= (w ? 1 : 0); ++dr)
            for (int32_t c : {c1, c1 + 1, c2, c2 + 1}) t.Set(c, row + dr, p);
    }
}

}  // namespace

void DrawSliceTicksAndMarkers(const TPixelTarget& t, const TSliceViewerData& d) {
    // ForeColor keeps red in the low byte, while the picture wants red in the third byte.
    const uint32_t p = PixelOfColor(d.ForeColor);
    // These are 1-based grid indices, matching the pixel formulas of the Draw*Pixels functions.
    const int32_t xi = d.CursorIdx[0], yi = d.CursorIdx[1], zi = d.CursorIdx[2];
    // Axial at (1, 1).
    {
        const int32_t l = 1, tp = 1;
        ColumnTicks(t, l + 100, 1, -70, 70, tp + 7, tp + 228, {-50, 0, 50}, p);
        DrawDownMarker(t, l + 9 + xi, tp + 7, p);
        RowTicks(t, tp + 100, -100, 70, l + 7, l + 192, {-100, -50, 0, 50}, p);
        DrawRightMarker(t, l + 7, tp + 227 - yi, p);
    }
    // Sagittal at (231, 32): y to the left, z up.
    {
        const int32_t l = 231, tp = 32;
        // Sign -1 because y runs leftwards: y 0 mm, yi 127, lies at column l + 227 - 127 = l +
        // 100.
        ColumnTicks(t, l + 100, -1, -100, 70, tp + 7, tp + 192, {-100, -50, 0, 50}, p);
        DrawDownMarker(t, l + 227 - yi, tp + 7, p);
        // Origin tp + 118, because z 0 mm has zi 73 and is drawn at row tp + 191 - 73.
        RowTicks(t, tp + 118, -50, 80, l + 7, l + 228, {-50, 0, 50}, p);
        DrawRightMarker(t, l + 7, tp + 191 - zi, p);
    }
    // Coronal at (498, 32).
    {
        const int32_t l = 498, tp = 32;
        ColumnTicks(t, l + 100, 1, -70, 70, tp + 7, tp + 192, {-50, 0, 50}, p);
        DrawDownMarker(t, l + 9 + xi, tp + 7, p);
        RowTicks(t, tp + 118, -50, 80, l + 7, l + 192, {-50, 0, 50}, p);
        DrawRightMarker(t, l + 7, tp + 191 - zi, p);
    }
}

void DrawTilePixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t zi,
                    int32_t x0, int32_t y0, uint32_t forePixel) {
    if (zi >= 1 && zi <= GridNZ)
        for (int32_t j = 0; j < GridNY; ++j) {
            // j counts rows from the top, so the slice row is yi = 217 - j; for example, j 0 draws
            // yi 217.
            const int32_t base = (zi - 1) * GridSliceCells + (GridNY - 1 - j) * GridNX;
            for (int32_t i = 0; i < GridNX; ++i) t.Set(x0 + 10 + i, y0 + 10 + j, CellPixel(d, c, base + i));
        }
    // Ticks are drawn even when zi is out of range and no slice was drawn.
    ColumnTicks(t, x0 + 100, 1, -70, 70, y0 + 7, y0 + 228, {-50, 0, 50}, forePixel);
    RowTicks(t, y0 + 100, -100, 70, x0 + 7, x0 + 192, {-100, -50, 0, 50}, forePixel);
}
