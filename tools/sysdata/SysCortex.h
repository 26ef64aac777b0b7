#pragma once
// Cortex surfaces of one head, per hemisphere: the solid brain, its surface
// at two smoothings (the Colin brain and the average brain), the inflated
// and very inflated twins of each, and the sulcal depth of every vertex.
#include <array>
#include <cstdint>
#include <vector>

#include "SysCgal.h"
#include "SysGrid.h"
#include "SysMesh.h"

struct TCortexInputs {
    TGrid Grid;
    const std::vector<uint8_t>* T1 = nullptr;   // the head's T1
    const std::vector<uint8_t>* Bet = nullptr;  // its brain (non-zero inside)
    const std::vector<uint8_t>* Aal = nullptr;  // AAL labels
    double CsfLevel = 0, GreyLevel = 0;         // T1 class centres
};

// The solids of the left and right hemisphere on the inputs' grid:
// brain cells whose T1 reaches the midpoint of the CSF and grey levels, plus
// brain cells farther than 4 mm from every cortical label (AAL 1-70, 79-90),
// which fills ventricles and deep nuclei; a cell belongs to the hemisphere
// of its nearest AAL label (1-116) when that is one of 1-90 (odd left, even
// right) at most 6 mm away.
std::array<TMask, 2> HemisphereSolids(const TCortexInputs& in, int threads);

// One hemisphere's solid on a grid of its own: its largest 6-connected
// part with enclosed cavities filled, and the signed distance (mm, positive
// inside) to its hull, the solid closed by a 12 mm ball, cavities filled,
// smoothed by a Gaussian of 1.5 mm and cut at 0.5.
struct THemisphereSolid {
    TGrid Grid;
    TMask Solid;
    TFloatVolume HullDistance;
};
THemisphereSolid PrepareHemisphere(const TMask& solid, const TGrid& grid);

// How a brain's surfaces are made and where the viewer shows them.
struct TBrainStyle {
    double Sigma = 1.5;              // Gaussian of the solid (mm)
    int Vertices = 20000;            // after decimation
    double InflatedShift = 33;       // the viewer moves the left inflated surface by -shift, the right by +shift
    double VeryInflatedShift = 40;
    double EyeDistance = 400;        // the viewer's eye distance for this brain
};

struct THemisphereSurfaces {
    TMesh Normal, Inflated, VeryInflated;  // one vertex order, one face list
    std::vector<double> Depth;             // sulcal depth per vertex (mm, positive inside the hull)
    TMeshTopology Topology;                // of the normal surface
    int SurfaceVertices = 0;               // of the isosurface before decimation
    double InflatedScale = 1, VeryInflatedScale = 1;  // of the RMS-radius scale actually used
};
// The hemisphere's surfaces: the solid smoothed by the brain's Gaussian,
// marching tetrahedra at 0.5, the largest component pointing outwards,
// decimated to the brain's vertex count; inflated by 20 and 150 rounds of
// uniform Laplacian smoothing, moved to the normal surface's vertex centroid
// and scaled to its RMS radius, or smaller where the viewer would otherwise
// not show the whole surface or put it on the other side of x = 0.
THemisphereSurfaces MakeHemisphereSurfaces(const THemisphereSolid& solid, const TBrainStyle& style, bool left);

// Every vertex of `m` moved by xShift lies within 0.34 of the eye distance
// of the origin (what the viewer's frustum shows).
constexpr double ViewFraction = 0.34;
