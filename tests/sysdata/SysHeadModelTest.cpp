// The three-shell Legendre series of the template lead field.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "SysHeadModel.h"

namespace {

constexpr double Sigma = 0.33;

TShellHead Homogeneous() { return {{0.087, 0.092, 0.1}, {Sigma, Sigma, Sigma}}; }
TShellHead ThreeShell() { return {{0.087, 0.092, 0.1}, {0.33, 0.0042, 0.33}}; }

TVec3 Unit(double x, double y, double z) {
    const TVec3 v{x, y, z};
    return Scale(v, 1.0 / Norm(v));
}

// Directions spread over the sphere (golden-angle spiral), deterministic.
std::vector<TVec3> SpreadDirections(int n) {
    std::vector<TVec3> d;
    const double golden = std::numbers::pi * (3 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1 - 2 * (i + 0.5) / n, r = std::sqrt(1 - z * z);
        d.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
    }
    return d;
}

// Homogeneous sphere, dipole q at r0, surface point r (|r| = R), closed form:
// the gradient in r0 of the monopole solution
//   4 pi s V = 2/d - 2/R + (1/R) ln(2 R^2 / (R^2 - r.r0 + R d)),
// i.e. V = q . [2 (r - r0)/d^3 + (r + R (r - r0)/d) / (R (R^2 - r.r0 + R d))] / (4 pi s).
void ClosedForm(double R, const TVec3& r0, const TVec3& e, double out[3]) {
    const TVec3 r = Scale(e, R);
    const TVec3 dv = Sub(r, r0);
    const double d = Norm(dv), den = R * (R * R - Dot(r, r0) + R * d);
    const TVec3 g = {2 * dv.x / (d * d * d) + (r.x + R * dv.x / d) / den,
                     2 * dv.y / (d * d * d) + (r.y + R * dv.y / d) / den,
                     2 * dv.z / (d * d * d) + (r.z + R * dv.z / d) / den};
    const double k = 1 / (4 * std::numbers::pi * Sigma);
    out[0] = k * g.x;
    out[1] = k * g.y;
    out[2] = k * g.z;
}

}  // namespace

TEST(SysHeadModel, EqualConductivitiesMatchTheHomogeneousSphere) {
    const TShellSeries series(Homogeneous());
    const auto electrodes = SpreadDirections(200);
    // From the centre to the deepest allowed position (0.98 of the brain radius).
    const double depths[] = {0.0, 0.02, 0.05, 0.07, 0.98 * 0.087};
    const TVec3 dirs[] = {Unit(1, 0, 0), Unit(0.3, -0.5, 0.8), Unit(-0.2, 0.9, -0.4)};
    for (double b : depths)
        for (const TVec3& u : dirs) {
            const TVec3 r0 = Scale(u, b);
            const auto terms = series.Prepare(r0);
            double worst = 0, largest = 0;
            for (const TVec3& e : electrodes) {
                double v[3], c[3];
                TShellSeries::Evaluate(terms, e, v);
                ClosedForm(0.1, r0, e, c);
                for (int k = 0; k < 3; ++k) {
                    worst = std::max(worst, std::fabs(v[k] - c[k]));
                    largest = std::max(largest, std::fabs(c[k]));
                }
            }
            EXPECT_LT(worst / largest, 1e-6) << "depth " << b;
        }
}

TEST(SysHeadModel, HomogeneousTransferFactorsAreTheKnownOnes) {
    const TShellSeries series(Homogeneous());
    for (int n : {1, 2, 10, 100, 1000}) EXPECT_NEAR(series.Transfer(n), (2.0 * n + 1) / n, 1e-9 * n) << n;
}

// c_n of three shells from the five interface conditions solved at once (an
// independent route to the factors the series carries inwards shell by shell).
long double TransferByDirectSolve(const TShellHead& h, int n) {
    const long double r1 = h.Radius[0] / h.Radius[2], r2 = h.Radius[1] / h.Radius[2];
    const long double s1 = h.Sigma[0], s2 = h.Sigma[1], s3 = h.Sigma[2], nn = n;
    auto pw = [](long double r, long double e) { return std::pow(r, e); };
    // Unknowns A1, A2, B2, A3, B3; the source term in the brain is r^-(n+1).
    long double m[5][6] = {
        {pw(r1, nn), -pw(r1, nn), -pw(r1, -nn - 1), 0, 0, -pw(r1, -nn - 1)},
        {s1 * nn * pw(r1, nn - 1), -s2 * nn * pw(r1, nn - 1), s2 * (nn + 1) * pw(r1, -nn - 2), 0, 0,
         s1 * (nn + 1) * pw(r1, -nn - 2)},
        {0, pw(r2, nn), pw(r2, -nn - 1), -pw(r2, nn), -pw(r2, -nn - 1), 0},
        {0, s2 * nn * pw(r2, nn - 1), -s2 * (nn + 1) * pw(r2, -nn - 2), -s3 * nn * pw(r2, nn - 1),
         s3 * (nn + 1) * pw(r2, -nn - 2), 0},
        {0, 0, 0, nn, -(nn + 1), 0}};
    for (int c = 0; c < 5; ++c) {
        int piv = c;
        for (int i = c + 1; i < 5; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[piv][c])) piv = i;
        for (int j = 0; j < 6; ++j) std::swap(m[c][j], m[piv][j]);
        for (int i = 0; i < 5; ++i) {
            if (i == c) continue;
            const long double f = m[i][c] / m[c][c];
            for (int j = c; j < 6; ++j) m[i][j] -= f * m[c][j];
        }
    }
    return m[3][5] / m[3][3] + m[4][5] / m[4][4];  // A3 + B3: the potential at r = 1
}

TEST(SysHeadModel, ThreeShellTransferFactorsSolveTheInterfaceConditions) {
    const TShellSeries series(ThreeShell());
    for (int n : {1, 2, 3, 5, 10, 20, 40}) {
        const long double direct = TransferByDirectSolve(ThreeShell(), n);
        EXPECT_NEAR(series.Transfer(n), static_cast<double>(direct), 1e-9 * std::fabs(static_cast<double>(direct)))
            << n;
    }
    // The skull passes the finer patterns (higher orders) far less than a
    // homogeneous head would.
    EXPECT_LT(series.Transfer(10), 0.2 * 2.1);
}

TEST(SysHeadModel, MirroringTheDipoleLeftRightMirrorsThePotentials) {
    const TShellSeries series(ThreeShell());
    const auto electrodes = SpreadDirections(64);
    const TVec3 r0{0.031, -0.012, 0.044}, mirrored{-0.031, -0.012, 0.044};
    const auto a = series.Prepare(r0), b = series.Prepare(mirrored);
    for (const TVec3& e : electrodes) {
        const TVec3 em{-e.x, e.y, e.z};
        double v[3], m[3];
        TShellSeries::Evaluate(a, e, v);
        TShellSeries::Evaluate(b, em, m);
        const double scale = std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]);
        EXPECT_NEAR(m[0], -v[0], 1e-10 * scale);
        EXPECT_NEAR(m[1], v[1], 1e-10 * scale);
        EXPECT_NEAR(m[2], v[2], 1e-10 * scale);
    }
}

TEST(SysHeadModel, RadialDipoleUnderAnElectrodeIsLargestThere) {
    const TShellHead head = ThreeShell();
    const auto electrodes = SpreadDirections(128);
    for (size_t k : {size_t(0), size_t(17), size_t(64), size_t(101)}) {
        const TVec3 pos = Scale(electrodes[k], 0.9 * head.Radius[0]);
        const auto lf = ShellLeadField(head, electrodes, {pos}, 2);
        // Radial unit dipole: the x, y, z columns weighted by its direction.
        size_t best = 0;
        std::vector<double> v(electrodes.size());
        for (size_t e = 0; e < electrodes.size(); ++e) {
            v[e] = lf[3 * e] * electrodes[k].x + lf[3 * e + 1] * electrodes[k].y + lf[3 * e + 2] * electrodes[k].z;
            if (v[e] > v[best]) best = e;
        }
        EXPECT_EQ(best, k);
        EXPECT_GT(v[k], 0);
    }
}

TEST(SysHeadModel, SkullAttenuatesAndLeadFieldMatchesTheSeries) {
    // The poorly conducting skull lowers and smooths the scalp potential.
    const TVec3 pos{0.0, 0.02, 0.06};
    const auto electrodes = SpreadDirections(40);
    const auto shells = ShellLeadField(ThreeShell(), electrodes, {pos}, 3);
    const auto plain = ShellLeadField(Homogeneous(), electrodes, {pos}, 1);
    double maxShell = 0, maxPlain = 0;
    for (size_t i = 0; i < shells.size(); ++i) {
        maxShell = std::max(maxShell, std::fabs(double(shells[i])));
        maxPlain = std::max(maxPlain, std::fabs(double(plain[i])));
    }
    EXPECT_LT(maxShell, 0.5 * maxPlain);
    // The threaded routine gives the single-pair values, row by row.
    const TShellSeries series(ThreeShell());
    const auto terms = series.Prepare(pos);
    for (size_t e = 0; e < electrodes.size(); ++e) {
        double v[3];
        TShellSeries::Evaluate(terms, electrodes[e], v);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(shells[3 * e + k], static_cast<float>(v[k]));
    }
}

TEST(SysHeadModel, RefusesDipolesOutsideTheBrainShell) {
    const TShellSeries series(ThreeShell());
    EXPECT_THROW(series.Prepare({0.0, 0.0, 0.0875}), std::invalid_argument);
    EXPECT_NO_THROW(series.Prepare({0.0, 0.0, 0.0}));
}

TEST(SysHeadModel, FitSphereRecoversCentreAndRadius) {
    std::vector<TVec3> points;
    const TVec3 c{3.0, -17.0, 5.0};
    for (const TVec3& d : SpreadDirections(100))
        if (d.z > -0.3) points.push_back({c.x + 95 * d.x, c.y + 95 * d.y, c.z + 95 * d.z});
    const TSphereFit fit = FitSphere(points);
    EXPECT_NEAR(fit.Centre.x, c.x, 1e-6);
    EXPECT_NEAR(fit.Centre.y, c.y, 1e-6);
    EXPECT_NEAR(fit.Centre.z, c.z, 1e-6);
    EXPECT_NEAR(fit.Radius, 95.0, 1e-6);
    EXPECT_LT(fit.RmsResidual, 1e-6);
}
