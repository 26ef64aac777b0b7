/*
 * Builds the scalp mesh from a T1 volume and the electrode positions. HeadField turns a threshold
 * into a smooth head field, and SurfaceRadius finds the skin along a ray. MakeScalp bisects the
 * threshold until the electrodes lie, by median, on or outside the skin. It then places each
 * vertex of a geodesic cap on the skin along its direction and derives the flat map. Finally it
 * checks that the cap is a disk and that the flat map does not fold.
 */
#include "SysScalp.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "SysMorphology.h"

TFloatVolume HeadField(const std::vector<uint8_t>& t1, const TGrid& grid, int threshold) {
    TMask head(t1.size());
    for (size_t c = 0; c < t1.size(); ++c) head[c] = t1[c] > threshold;
    head = LargestComponent(head, grid);
    FillCavities(head, grid);
    return Smooth(MaskToFloats(head), grid, 1.5);
}

double SurfaceRadius(const TFloatVolume& field, const TGrid& grid, const TVec3& centre, const TVec3& dir) {
    constexpr double Start = 150, Step = 0.25;
    double prevR = Start, prev = SampleTrilinear(field, grid, Add(centre, Scale(dir, Start)));
    // If the field is already above 0.5 at 150 mm, 150 is returned unchanged.
    if (prev > 0.5) return Start;
    for (int k = 1; k <= static_cast<int>(Start / Step); ++k) {
        const double r = Start - k * Step, h = SampleTrilinear(field, grid, Add(centre, Scale(dir, r)));
        // Linear interpolation between the last sample at or below 0.5 and this one. For example,
        // prev = 0.2 at 100.25 mm and h = 0.8 at 100 mm give 100.25 - 0.25 · 0.3 / 0.6 = 100.125
        // mm.
        if (h > 0.5) return prevR - Step * (0.5 - prev) / (h - prev);
        prevR = r;
        prev = h;
    }
    return std::nan("");
}

namespace {

TVec3 Unit(const TVec3& v) { return Scale(v, 1 / Norm(v)); }

// The clamp keeps rounding just beyond ±1 from making acos return NaN.
double PolarDegrees(const TVec3& unit) { return std::acos(std::clamp(unit.z, -1.0, 1.0)) * 180 / std::numbers::pi; }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // For an even count, the two middle values are averaged.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Median over the electrodes of (electrode radius - surface radius); the
// surface radius of a direction without a crossing counts as 0.
double MedianOffset(const TScalpInputs& in, int threshold) {
    // The field is rebuilt on each call, so every bisection step repeats the whole of HeadField.
    const TFloatVolume field = HeadField(*in.T1, in.Grid, threshold);
    std::vector<double> d;
    for (const TVec3& e : in.Electrodes) {
        const TVec3 r = Sub(e, in.Centre);
        const double s = SurfaceRadius(field, in.Grid, in.Centre, Unit(r));
        d.push_back(Norm(r) - (std::isnan(s) ? 0 : s));
    }
    return Median(d);
}

}  // namespace

TScalpResult MakeScalp(const TScalpInputs& in) {
    if (in.Electrodes.empty()) throw std::runtime_error("scalp: no electrodes");
    TScalpResult r;
    // Bisection for the smallest threshold whose median offset is >= 0.
    int lo = 10, hi = 100;
    // The bisection keeps MedianOffset(lo) < 0 and MedianOffset(hi) >= 0. If the lowest threshold,
    // 10, already passes, the search ends at once.
    if (MedianOffset(in, lo) >= 0) hi = lo;
    else {
        if (MedianOffset(in, hi) < 0) throw std::runtime_error("scalp: no T1 threshold in 10..100 fits the electrodes");
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (MedianOffset(in, mid) >= 0) hi = mid;
            else lo = mid;
        }
    }
    r.Threshold = hi;
    const TFloatVolume field = HeadField(*in.T1, in.Grid, r.Threshold);

    double widest = 0;
    for (const TVec3& e : in.Electrodes) widest = std::max(widest, PolarDegrees(Unit(Sub(e, in.Centre))));
    // For example, a widest electrode at 97.3 degrees gives ceil(105.3) = 106.
    r.ThetaMax = std::ceil(widest + 8);

    TMesh cap = GeodesicSphere(in.LoopSteps);
    std::vector<std::array<int, 3>> kept;
    for (const auto& t : cap.F)
        if (PolarDegrees(cap.V[t[0]]) <= r.ThetaMax && PolarDegrees(cap.V[t[1]]) <= r.ThetaMax &&
            PolarDegrees(cap.V[t[2]]) <= r.ThetaMax)
            kept.push_back(t);
    cap.F.swap(kept);
    DropUnusedVertices(cap);  // cap.V: unit directions

    r.Scalp.F = r.Flat.F = cap.F;
    for (const TVec3& d : cap.V) {
        const double radius = SurfaceRadius(field, in.Grid, in.Centre, d);
        if (std::isnan(radius)) throw std::runtime_error("scalp: a direction of the cap misses the head");
        r.Scalp.V.push_back(Add(in.Centre, Scale(d, radius)));
        // rho scales theta so that the cap's edge lands no more than 100 mm from the origin. phi
        // keeps the direction's azimuth.
        const double rho = 100 * PolarDegrees(d) / r.ThetaMax, phi = std::atan2(d.y, d.x);
        r.Flat.V.push_back({rho * std::cos(phi), rho * std::sin(phi), 0});
    }
    r.Topology = InspectMesh(r.Scalp);
    if (!r.Topology.Valid || r.Topology.Components != 1 || r.Topology.BorderLoops != 1 || r.Topology.Euler != 1)
        throw std::runtime_error("scalp: the cap is not a disk");
    for (size_t f = 0; f < r.Flat.F.size(); ++f) {
        const auto& t = r.Flat.F[f];
        const TVec3 n = Cross(Sub(r.Flat.V[t[1]], r.Flat.V[t[0]]), Sub(r.Flat.V[t[2]], r.Flat.V[t[0]]));
        // The flat faces share the scalp's corner order, so a positive z normal means
        // counter-clockwise as seen from +z. The negated test also rejects NaN.
        if (!(n.z > 0)) throw std::runtime_error("scalp: the flat map folds at face " + std::to_string(f));
    }
    r.Curvature = MeanCurvature(r.Scalp);
    for (const TVec3& e : in.Electrodes) r.ElectrodeDistance.push_back(DistanceToMesh(r.Scalp, e));
    return r;
}
