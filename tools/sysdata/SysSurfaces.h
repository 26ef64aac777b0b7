#pragma once
// The surface files of the system folder: Colin and average cortex (each
// hemisphere normal, inflated, very inflated) with sulcal depths and
// voxel-to-vertex links, the 3D scalp, its flat map and its curvature.
//
// Hemispheres and scalp are made in parallel; no byte of the files depends
// on the number of threads.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SysCortex.h"
#include "SysLinks.h"
#include "SysScalp.h"

struct TSurfaceInputs {
    TGrid Grid;
    std::vector<uint8_t> T1, Bet, Aal;  // the head's T1, its brain, AAL labels, on Grid
    double CsfLevel = 0, GreyLevel = 0;
    std::vector<TVec3> Voxels;          // the solution-space voxels in their order (MNI mm)
    std::vector<TVec3> Electrodes;      // the template electrodes (MNI mm)
    TVec3 SphereCentre;                 // of the sphere fitted to the electrodes
};

struct TSurfaceSettings {
    TBrainStyle Colin{1.5, 20000, 33, 40, 400};
    TBrainStyle Average{3.0, 10000, 30, 35, 350};
    int LoopSteps = 5;
};

struct TBrainSurfaces {
    THemisphereSurfaces Hemisphere[2];  // left, right
    std::vector<TVoxelLink> Links;      // left vertices, then right
    int Unlinked = 0;                   // voxels no vertex links
};

struct TSurfaceSet {
    TBrainSurfaces Colin, Average;
    TScalpResult Scalp;
    std::vector<std::pair<std::string, double>> StageSeconds;  // in a fixed order
};

TSurfaceSet MakeSurfaces(const TSurfaceInputs& in, const TSurfaceSettings& settings, int threads);
void WriteSurfaceFiles(const std::string& sysDir, const TSurfaceSet& s);
void PrintSurfaceSummary(std::FILE* out, const TSurfaceSet& s);

// The files WriteSurfaceFiles makes, by name.
const std::vector<std::string>& SurfaceFileNames();

// ---- palettes and the band example (SysPalettes.cpp)

// One palette file: 15 anchors of 5 bytes, anchor -7 first: the colour as a
// little-endian int32 (byte 0 red, 1 green, 2 blue, 3 zero), then 1 when the
// anchor is enabled. Unnamed anchors are colour 0 and disabled.
struct TPaletteAnchor {
    int Anchor;       // -7..7
    uint32_t Colour;  // red in the low byte
};
std::vector<uint8_t> PaletteBytes(const std::vector<TPaletteAnchor>& anchors);
// The five palettes, their list and, when it is missing, "AnatPalette.Info".
void WritePalettes(const std::string& sysDir);
const std::vector<std::string>& PaletteFileNames();
// The example band file "!MyBands.txt".
void WriteBandExample(const std::string& dir);
