#pragma once
// What the surface frames draw, without any window: the mesh, shading, link
// and electrode readers of the system folder, the mapping of a source image
// onto the cortex, the vertex colours and the two settings files.
//
// Readers check what they read and throw StmxError naming the file; the
// target is then left empty (meshes, shading, links) or unchanged
// (electrodes).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "uMatToolsDynSingle33.h"

// A colour as red, green and blue fractions 0..1.
struct TRgb {
    float R = 0, G = 0, B = 0;
};

// The colour scale a colouring uses: the colour of a value, the value that
// reaches the scale's end (> 0) and the exponent.
class TValueScale {
public:
    virtual ~TValueScale() = default;
    virtual TRgb Rgb(long double value) const = 0;
    virtual long double Max() const = 0;
    virtual long double Gamma() const = 0;
};

// The largest electrode count of an electrode file (the label table holds
// four summary labels behind the electrodes).
inline constexpr int32_t MaxSurfaceElectrodes = 1020;
// Voxels of the solution space, the range of the link file's voxel numbers.
inline constexpr int32_t LinkVoxelCount = 6239;

// Mesh file: line 1 any text; then N and M; N vertex records x, y, z (the
// rest of each record's line skipped); M face records of three 0-based
// vertex numbers (rest of line skipped). V := N x 3 with xShift added to x,
// F := M x 3 vertex numbers + 1. A face number outside 1..N is an error.
void LoadMeshFile(const std::string& FileName, TMatrix& V, TIntMatrix& F, float XShift);
// Shading file: a count n, then n reals.
void LoadShadingFile(const std::string& FileName, TVector& S);
// Link file: `vertices` records of four little-endian int32 (Count, Voxel1,
// Voxel2, Voxel3); Links := vertices x 4. Fewer bytes than 16 * vertices, a
// Count outside 0..3 or a used voxel outside 1..6239 is an error.
void LoadCortexLinksFile(const std::string& FileName, int32_t Vertices, TIntMatrix& Links);

// An electrode file as the 3D windows read it.
struct TSurfaceElectrodes {
    TMatrix Pos;                      // N x 3, MNI mm
    std::vector<std::string> Labels;  // N labels, trimmed, at most 16 characters
};
// Reads the whole file first; more than MaxSurfaceElectrodes electrodes is
// an error naming the file.
TSurfaceElectrodes ReadSurfaceElectrodes(const std::string& FileName);

// Each cortex vertex takes the value of largest magnitude among its linked
// voxels (the first of equal magnitudes, sign kept); a vertex without links
// repeats the value of the vertex before it (0 for the first of each
// hemisphere). Link rows 1..Left.Count belong to the left hemisphere, the
// next Right.Count rows to the right one; rows or voxels the image or the
// link table does not have count as no link.
void MapImageToCortex(const TVector& Image, const TIntMatrix& Links, TVector& Left, TVector& Right);

// The colour of a value over a base colour: 0 shows the base colour,
// |value| at or beyond the scale's maximum the scale's colour, in between
// the mix with weight |value / max|^gamma. No scale: the base colour.
TRgb BlendValueColor(const TValueScale* Scale, long double Value, const TRgb& Base);
// Cortex vertex: the blend darkened by sulcal depth d:
// c (2e + 1) / 3 with e = exp(-contrast d) clamped to 0..1.
TRgb CortexVertexColor(const TValueScale* Scale, const TRgb& Base, float Contrast, float Value, float Depth);
// Scalp vertex: the same with e = exp(-contrast |k|^0.7) of curvature k.
TRgb ScalpVertexColor(const TValueScale* Scale, const TRgb& Base, float Contrast, float Value, float Curvature);

// The settings a surface frame keeps in its settings file.
struct TSurfaceSettings {
    float CortexContrast = 0.1f;
    float ScalpContrast = 5;
    TRgb ScalpColor{1, 1, 1};
    TRgb CortexColor{1, 1, 1};
    TRgb ElectrodeColor{1, 1, 1};
    TRgb BackgroundColor{0.75f, 0.75f, 0.75f};
};
// The contrast ranges of the scroll bars (positions 1..100).
inline constexpr float MinCortexContrast = 0.01f, MaxCortexContrast = 1;
inline constexpr float MinScalpContrast = 0.5f, MaxScalpContrast = 50;

// "3Dsurf.Info": 14 lines (cortex contrast, scalp contrast, scalp, cortex,
// electrode and background colours). "2Dsurf.Info": 7 lines (scalp
// contrast, scalp and background colours). Reading starts from the
// defaults; a missing file keeps them all, a line that holds no number
// keeps its default, colours are clamped to 0..1 and contrasts to the
// scroll-bar ranges. Returns false when the file did not open.
bool LoadSettings3D(const std::string& FileName, TSurfaceSettings& S);
bool LoadSettings2D(const std::string& FileName, TSurfaceSettings& S);
// One value a line in the 23-character real form, CR LF; false (and no
// file) when the file cannot be written.
bool SaveSettings3D(const std::string& FileName, const TSurfaceSettings& S);
bool SaveSettings2D(const std::string& FileName, const TSurfaceSettings& S);

// A colour of the programs (red in the low byte) as fractions.
TRgb ColorRefToRgb(uint32_t Color);
