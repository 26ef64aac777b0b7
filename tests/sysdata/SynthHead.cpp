/*
 * Builds the synthetic head once and hands the same object to every caller. Build walks every grid
 * cell, tests its position against the skin ellipsoid, the nose ball and the brain ellipsoid, and
 * writes the T1 intensity, brain mask and left/right label together. It then lists cortical shell
 * voxels on a 5 mm lattice, places electrodes just outside the skin, and fits the sphere centre to
 * those electrodes.
 */
#include "SynthHead.h"

#include <cmath>
#include <numbers>

namespace {

TSynthHead Build() {
    TSynthHead s;
    TSurfaceInputs& in = s.Inputs;
    in.Grid = {96, 120, 104, -48, -60, -50};
    const TGrid& g = in.Grid;
    const double a = 42, b = 52, c = 46;  // skin
    s.SkinAxes[0] = a;
    s.SkinAxes[1] = b;
    s.SkinAxes[2] = c;
    const TVec3 brainCentre{0, 0, 4};
    const double ba = 20, bb = 27, bc = 22;  // brain
    s.NoseTip = {0, b + 6, -5};
    in.T1.assign(g.Cells(), 0);
    in.Bet.assign(g.Cells(), 0);
    in.Aal.assign(g.Cells(), 0);
    // Ellipsoidal radius: 1 on the surface, below 1 inside; (42, 0, 0) against axes (42, 52, 46)
    // gives 1.
    auto rho = [](const TVec3& p, double x, double y, double z) {
        return std::sqrt(p.x * p.x / (x * x) + p.y * p.y / (y * y) + p.z * p.z / (z * z));
    };
    for (size_t cell = 0; cell < g.Cells(); ++cell) {
        const TVec3 p = g.Mni(cell);
        const double head = rho(p, a, b, c);
        const TVec3 nose = Sub(p, TVec3{0, b, -5});
        // A ball of radius 6 (36 = 6²) at the front of the skin; NoseTip, at y = b + 6, is its
        // front point.
        const bool inNose = Dot(nose, nose) <= 36;
        if (head > 1 && !inNose) continue;
        // The outer band (5 mm thick along z) and the nose get 90, the rest of the inside 15;
        // brain cells are overwritten below.
        in.T1[cell] = head > 1 - 5 / c || inNose ? 90 : 15;  // skin, skull
        const TVec3 q = Sub(p, brainCentre);
        const double brain = rho(q, ba, bb, bc);
        if (brain > 1) continue;
        in.Bet[cell] = 1;
        in.Aal[cell] = p.x < 0 ? 1 : 2;
        // CSF is a 3 mm slab at the midline plus two 2.4 mm slabs at y = 6 and y = −10, the latter
        // only where brain > 0.6.
        const bool csf = std::fabs(p.x) < 1.5 || (brain > 0.6 && (std::fabs(p.y - 6) < 1.2 || std::fabs(p.y + 10) < 1.2));
        in.T1[cell] = csf ? 40 : brain > 0.85 ? 70 : 105;
    }
    // Match the intensities written above: 40 for CSF and 70 for grey.
    in.CsfLevel = 40;
    in.GreyLevel = 70;
    for (int z = -50; z <= 50; z += 5)
        for (int y = -60; y <= 60; y += 5)
            for (int x = -45; x <= 45; x += 5) {
                const double r = rho(Sub(TVec3{double(x), double(y), double(z)}, brainCentre), ba, bb, bc);
                // Only lattice points in the shell 0.6 ≤ rho ≤ 1 of the brain become voxels.
                if (r >= 0.6 && r <= 1) in.Voxels.push_back({double(x), double(y), double(z)});
            }
    // A spiral of directions down to 105 degrees from +z.
    const int n = 80;
    for (int i = 0; i < n; ++i) {
        // The square root spreads the 80 directions evenly by area down to 105 degrees from +z;
        // successive points turn 2.39996 radians in azimuth.
        const double theta = 105.0 * std::numbers::pi / 180 * std::sqrt((i + 0.5) / n), phi = 2.39996 * i;
        const TVec3 d{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
        // rho grows linearly with length, so the skin along unit d lies at 1/rho(d); adding 0.5
        // puts the electrode 0.5 mm outside.
        const double r = 1 / rho(d, a, b, c);
        in.Electrodes.push_back(Scale(d, r + 0.5));
    }
    in.SphereCentre = FitSphere(in.Electrodes).Centre;
    return s;
}

}  // namespace

const TSynthHead& SynthHead() {
    static const TSynthHead head = Build();
    return head;
}
