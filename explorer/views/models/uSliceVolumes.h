#pragma once
// The slice viewer's volumes without windows: MRI templates and the
// remembered template name, the cortex mask, filling a source image into
// the 1 mm grid with its extremes, the number texts of the read-outs, and
// the pixels of the slice panes and montage tiles.
#include <array>
#include <cstdint>
#include <string>

#include "uColScaleMapping.h"
#include "uSliceViewerData.h"

// ---------------------------------------------------------------- templates

struct TMriTemplate {
    const char* Item;      // menu item name
    const char* Caption;   // menu caption
    const char* FileName;  // in the system folder
    const char* NamePart;  // what selects it in "LastMRI.txt"
};
inline constexpr int MriTemplateCount = 7;
extern const std::array<TMriTemplate, MriTemplateCount> MriTemplates;
inline constexpr int DefaultMriTemplate = 2;  // "MNI152T2.raw"
inline const std::string LastMriName = "LastMRI.txt";

// Allocates the three volumes (zeros) when they are not yet.
void AllocSliceVolumes(TSliceViewerData& d);

// Reads a template into MRIVolume, each byte b stored as 255 - b. False,
// MRIVolume unchanged, when the file does not give GridCells bytes.
bool ReadMriTemplate(const std::string& path, std::vector<uint8_t>& volume);

// The template to show at start-up: the one whose name part occurs in the
// bare first line of SysDir + "LastMRI.txt" (blanks and CR trimmed) when
// that names an existing file of the system folder; the last matching row
// of the table wins. "MNI152T2.raw" when the file is missing or its line
// holds a folder separator, names no file or matches no template.
int ReadLastMRI();
// Writes the one line; failures are not reported.
void WriteLastMRI(const std::string& name);

// ---------------------------------------------------------------- volumes

// CortexMask := 255 in the 5 x 5 x 5 block of every voxel, 0 elsewhere.
void BuildCortexMask(TSliceViewerData& d, int32_t NumVoxels);
// Copies values[v - 1] bit for bit into the block of voxel v, v = 1..NumVoxels
// (later voxels win), then FindImageExtremes. Cells outside the blocks are
// not touched: they stay 0 as long as only fills and ZeroImageVolume write.
void FillImageVolume(TSliceViewerData& d, const float* values, int32_t NumVoxels);
void ZeroImageVolume(TSliceViewerData& d);
// ImageMax, ImageMin and their grid indices from the voxel centres, first
// voxel on ties; NaN never compares, so an all-NaN image leaves 0 indices.
void FindImageExtremes(TSliceViewerData& d, int32_t NumVoxels);

// ---------------------------------------------------------------- number texts

// Three significant digits, exponent as short as it goes: 1234.5 ->
// "1.23E+3", 0 -> "0.00E+0", -0.00123 -> "-1.23E-3".
std::string ReadOutText(long double x);
// 14 characters: sign column, d.ddddd, "E", sign, four digits:
// 123.456 -> " 1.23456E+0002".
std::string TableValueText(long double x);

// ---------------------------------------------------------------- pixels

// A 32-bit picture: rows of Width pixels, Stride pixels apart.
struct TPixelTarget {
    uint32_t* Bits = nullptr;
    int32_t Width = 0, Height = 0, Stride = 0;
    void Set(int32_t col, int32_t row, uint32_t pixel) const {
        if (col >= 0 && col < Width && row >= 0 && row < Height)
            Bits[static_cast<size_t>(row) * static_cast<size_t>(Stride) + static_cast<size_t>(col)] =
                pixel | 0xFF000000u;
    }
};

// The colours a drawing uses: the current-density scale and the MRI tables.
struct TSliceColoring {
    TScaleState Tmx;
    TAnatTables Anat;
};

// The colour of one cell (CortexMask, ImageVolume, MRIVolume).
inline uint32_t CellPixel(const TSliceViewerData& d, const TSliceColoring& c, int32_t cell) {
    const uint8_t m = d.MRIVolume[static_cast<size_t>(cell)];
    if (d.CortexMask[static_cast<size_t>(cell)] == 255)
        return BlendPixelT(c.Tmx, c.Anat, d.ImageVolume[static_cast<size_t>(cell)], m);
    return c.Anat.Outside[m];
}

// ScanLinePixel of a colour (red in the low byte).
inline uint32_t PixelOfColor(TColorRef c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// The image areas of the three panes at their origins (axial (1, 1),
// sagittal (231, 32), coronal (498, 32)) for the slices through CursorIdx.
void DrawAxialPixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t zi,
                     int32_t left, int32_t top);
void DrawSagittalPixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t xi,
                        int32_t left, int32_t top);
void DrawCoronalPixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t yi,
                       int32_t left, int32_t top);
// Rulers and cursor markers of the three panes in ForeColor.
void DrawSliceTicksAndMarkers(const TPixelTarget& t, const TSliceViewerData& d);
void DrawDownMarker(const TPixelTarget& t, int32_t c, int32_t r, uint32_t pixel);
void DrawRightMarker(const TPixelTarget& t, int32_t c, int32_t r, uint32_t pixel);

// One montage tile: the axial slice zi at tile origin (x0, y0) (pixel (i, j)
// at (x0 + 10 + i, y0 + 10 + j) shows x = i - 90, y = 90 - j), then its
// ticks. A zi outside 1..181 draws no slice.
void DrawTilePixels(const TPixelTarget& t, const TSliceViewerData& d, const TSliceColoring& c, int32_t zi,
                    int32_t x0, int32_t y0, uint32_t forePixel);
