#pragma once
// The scalp: the head's skin wrapped radially onto a subdivided icosahedron
// around the electrodes' sphere centre, cut below the ears, and its flat map.
#include <cstdint>
#include <vector>

#include "SysCgal.h"
#include "SysGrid.h"
#include "SysMesh.h"

struct TScalpInputs {
    TGrid Grid;
    const std::vector<uint8_t>* T1 = nullptr;  // the head's T1
    std::vector<TVec3> Electrodes;             // MNI mm
    TVec3 Centre;                              // of the sphere fitted to the electrodes
    int LoopSteps = 5;                         // subdivisions of the icosahedron
};

struct TScalpResult {
    int Threshold = 0;           // T1 level of the head
    double ThetaMax = 0;         // degrees from +z
    TMesh Scalp, Flat;           // one vertex order, one face list
    std::vector<double> Curvature;
    std::vector<double> ElectrodeDistance;  // of each electrode to the scalp (mm)
    TMeshTopology Topology;      // of the scalp
};

// The head as a smooth field: T1 > threshold, the largest 6-connected part,
// enclosed cavities filled, Gaussian of 1.5 mm.
TFloatVolume HeadField(const std::vector<uint8_t>& t1, const TGrid& grid, int threshold);
// Distance from `centre` along the unit direction `dir` to the outermost
// crossing of 0.5: samples inward from 150 mm in 0.25 mm steps, then linear
// interpolation; NaN when the field never exceeds 0.5.
double SurfaceRadius(const TFloatVolume& field, const TGrid& grid, const TVec3& centre, const TVec3& dir);

// The scalp. The threshold is the smallest whole number in 10..100 at which
// the median of (electrode radius - surface radius along its direction) is
// at least 0 (found by bisection). The cap keeps the faces whose three
// directions lie within ThetaMax of +z, ThetaMax being the electrodes'
// largest polar angle + 8 degrees rounded up; it must be a disk. The flat
// map puts each vertex at 100 mm x theta / ThetaMax from the origin along its
// direction's azimuth (x right, y anterior), z = 0.
TScalpResult MakeScalp(const TScalpInputs& in);
