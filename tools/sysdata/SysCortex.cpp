#include "SysCortex.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "SysMorphology.h"

std::array<TMask, 2> HemisphereSolids(const TCortexInputs& in, int threads) {
    const TGrid& g = in.Grid;
    const auto& t1 = *in.T1;
    const auto& bet = *in.Bet;
    const auto& aal = *in.Aal;
    const double level = (in.CsfLevel + in.GreyLevel) / 2;
    TMask cortical(g.Cells()), labelled(g.Cells());
    for (size_t c = 0; c < g.Cells(); ++c) {
        const int l = aal[c];
        cortical[c] = (l >= 1 && l <= 70) || (l >= 79 && l <= 90);
        labelled[c] = l >= 1 && l <= 116;
    }
    const std::vector<int32_t> toCortex = SquaredDistance(cortical, g, threads);
    std::vector<int32_t> nearest;
    const std::vector<int32_t> toLabel = SquaredDistance(labelled, g, threads, &nearest);
    std::array<TMask, 2> solid = {TMask(g.Cells(), 0), TMask(g.Cells(), 0)};
    for (size_t c = 0; c < g.Cells(); ++c) {
        if (!bet[c]) continue;
        if (!(t1[c] >= level || toCortex[c] > 4 * 4)) continue;
        if (toLabel[c] > 6 * 6) continue;
        const int l = aal[nearest[c]];
        if (l < 1 || l > 90) continue;
        solid[l % 2 == 1 ? 0 : 1][c] = 1;
    }
    return solid;
}

THemisphereSolid PrepareHemisphere(const TMask& solid, const TGrid& grid) {
    THemisphereSolid h;
    // Room for the 12 mm closing and the widest Gaussian around the solid.
    h.Grid = BoundingGrid(solid, grid, 24);
    h.Solid = LargestComponent(Resample(solid, grid, h.Grid), h.Grid);
    FillCavities(h.Solid, h.Grid);
    TMask hull = CloseWithBall(h.Solid, h.Grid, 12, 1);
    FillCavities(hull, h.Grid);
    const TFloatVolume smooth = Smooth(MaskToFloats(hull), h.Grid, 1.5);
    for (size_t c = 0; c < hull.size(); ++c) hull[c] = smooth[c] > 0.5f;
    h.HullDistance = SignedDistance(hull, h.Grid, 1);
    return h;
}

namespace {

// The largest factor s <= 1 by which `u` (offsets from the centre) may be
// scaled so that centre + s u, moved by xShift, stays within `limit` of the
// origin and on the side of x = 0 it belongs to.
double LargestViewScale(const std::vector<TVec3>& u, TVec3 centre, double xShift, double limit, bool left) {
    centre.x += xShift;
    if (Norm(centre) >= limit || (left ? centre.x >= 0 : centre.x <= 0))
        throw std::runtime_error("the surface's centre lies outside the view");
    double s = 1e300;
    for (const TVec3& d : u) {
        const double a = Dot(d, d), b = Dot(centre, d), c = Dot(centre, centre) - limit * limit;
        if (a > 0) s = std::min(s, (-b + std::sqrt(b * b - a * c)) / a);
        if (left ? d.x > 0 : d.x < 0) s = std::min(s, -centre.x / d.x);
    }
    return s;
}

// Moves `m` to the centroid of `normal` and scales it to the RMS radius of
// `normal` (or less, see above); returns the fraction of the RMS scale used.
double FitToNormal(TMesh& m, const TMesh& normal, double xShift, double eyeDistance, bool left) {
    const TVec3 target = VertexCentroid(normal), own = VertexCentroid(m);
    const double scale = RmsRadius(normal, target) / RmsRadius(m, own);
    std::vector<TVec3> u;
    u.reserve(m.V.size());
    for (const TVec3& p : m.V) u.push_back(Scale(Sub(p, own), scale));
    // Half a millimetre and half a percent inside the limits.
    const double fit = 0.995 * LargestViewScale(u, target, left ? -xShift : xShift, ViewFraction * eyeDistance - 0.5, left);
    const double s = std::min(1.0, fit);
    for (size_t i = 0; i < m.V.size(); ++i) m.V[i] = Add(target, Scale(u[i], s));
    return s;
}

}  // namespace

THemisphereSurfaces MakeHemisphereSurfaces(const THemisphereSolid& solid, const TBrainStyle& style, bool left) {
    THemisphereSurfaces h;
    const TFloatVolume field = Smooth(MaskToFloats(solid.Solid), solid.Grid, style.Sigma);
    TMesh m = MarchingTetrahedra(field, solid.Grid, 0.5f);
    KeepLargestComponent(m);
    OrientOutward(m);
    h.SurfaceVertices = static_cast<int>(m.V.size());
    DecimateTo(m, style.Vertices);
    h.Topology = InspectMesh(m);
    if (!h.Topology.Valid || !h.Topology.Closed || !h.Topology.Outward)
        throw std::runtime_error("the decimated cortex is not a closed outward 2-manifold");
    h.Normal = m;
    h.Depth.reserve(m.V.size());
    for (const TVec3& p : m.V) h.Depth.push_back(SampleTrilinear(solid.HullDistance, solid.Grid, p));

    TMesh inflated = m;
    SmoothUniform(inflated, 20);
    TMesh veryInflated = inflated;
    SmoothUniform(veryInflated, 130);
    h.InflatedScale = FitToNormal(inflated, m, style.InflatedShift, style.EyeDistance, left);
    h.VeryInflatedScale = FitToNormal(veryInflated, m, style.VeryInflatedShift, style.EyeDistance, left);
    h.Inflated = std::move(inflated);
    h.VeryInflated = std::move(veryInflated);
    return h;
}
