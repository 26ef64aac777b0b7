/*
 * Tests the spherical-spline routines. Point matrices hold a value in column 1 and the polar and
 * azimuth angles in columns 2 and 3. SphSplineMatrix fills an allocated n x n kernel matrix.
 * FitSphSpline returns coefficients summing to zero plus a constant C0, which EvalSphSpline
 * evaluates at any direction. Several tests demand bit equality between the matrix, row,
 * prepared-row and recursion routes, and between the serial and parallel inverses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ExtNumHelpers.h"
#include "ThreadScope.h"
#include "usphint.h"

namespace {

constexpr LD Pi = std::numbers::pi_v<long double>;

TEST(SphSpline, LegendreSequenceAndKernelValues) {
    // The first direction lies on the pole, so the cosine between the directions is 0.5 whatever
    // the azimuths. That gives P0 = 1, P1 = 0.5, P2 = (3*0.25-1)/2 = -0.125 and P3 =
    // (5*0.125-1.5)/2 = -0.4375.
    StartLegendre(0, 0, Pi / 3, 0.7L);  // x = cos(pi/3) = 0.5
    const double expected[] = {1, 0.5, -0.125, -0.4375};
    for (double e : expected) EXPECT_NEAR(static_cast<double>(NextLegendre()), e, 1e-18);

    TMatrixE pts, G;
    SetMatrix(pts, {{1, 0, 0}, {1, Pi, 0}});  // opposite directions
    AllocMatrixE(2, 2, G);
    SphSplineMatrix(2, pts, G);
    EXPECT_NEAR(static_cast<double>(G[1][1]), 0.0794946646, 1e-10);
    EXPECT_NEAR(static_cast<double>(G[2][2]), 0.0794946646, 1e-10);
    EXPECT_NEAR(static_cast<double>(G[1][2]), -0.0513195539, 1e-10);
    EXPECT_EQ(G[2][1], G[1][2]);
    // On the diagonal every P_n is 1, and the sum of (2n+1)/(n(n+1))^2 for n = 1 to 30 telescopes
    // to 1 - 1/31^2 = 960/961.
    EXPECT_NEAR(static_cast<double>(G[1][1]), 960.0 / 961 / (4 * std::numbers::pi), 1e-15);

    // The kernel at a zero angle equals the diagonal.
    TVectorE row;
    AllocVectorE(2, row);
    // Theta 0 is the pole whatever the azimuth, so 1.3 has no effect and the row must equal the
    // first row of G exactly.
    SphSplineRow(2, pts, 0, 1.3L, row);
    EXPECT_EQ(row[1], G[1][1]);
    EXPECT_EQ(row[2], G[1][2]);
}

TEST(SphSpline, CoordinateConversions) {
    struct Case { LD x, y, z, r, theta, phi; };
    const LD s2 = std::sqrt(2.0L);
    // Theta is measured from +z and phi lies in [0, 2 pi); the origin gives all zeros, and a point
    // on the negative z axis gets phi 0.
    const Case cases[] = {
        {0, 0, 1, 1, 0, 0},          {0, 1, 0, 1, Pi / 2, Pi / 2},
        {-1, 0, 0, 1, Pi / 2, Pi},   {0, -1, 0, 1, Pi / 2, 3 * Pi / 2},
        {1, -1, 0, s2, Pi / 2, 7 * Pi / 4}, {0, 0, 0, 0, 0, 0},
        {0, 0, -2, 2, Pi, 0},        {-1, -1, 0, s2, Pi / 2, 5 * Pi / 4},
        {1, 1, s2, 2, Pi / 4, Pi / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << double(c.x) << "," << double(c.y) << "," << double(c.z));
        LD r, t, p;
        CartToSph(c.x, c.y, c.z, r, t, p);
        EXPECT_NEAR(static_cast<double>(r), static_cast<double>(c.r), 1e-18);
        EXPECT_NEAR(static_cast<double>(t), static_cast<double>(c.theta), 1e-18);
        EXPECT_NEAR(static_cast<double>(p), static_cast<double>(c.phi), 1e-18);
    }
    EXPECT_EQ(AzimuthAngle(1e-8L, 1), Pi / 2);  // the tiny x counts as zero
    // A tiny y likewise counts as zero, giving pi for a negative x.
    EXPECT_EQ(AzimuthAngle(-3, 1e-8L), Pi);
    // Arguments just outside [-1, 1] are clamped before the arccosine is taken.
    EXPECT_EQ(ArcCosClamped(1.0000001L), 0);
    EXPECT_EQ(ArcCosClamped(-2), Pi);
    EXPECT_NEAR(static_cast<double>(ArcCosClamped(0.5L)), std::acos(0.5), 1e-15);

    std::mt19937 gen(4);
    std::uniform_real_distribution<double> u(-100, 100);
    // In random round trips phi stays in [0, 2 pi), and coordinates up to 100 in size come back
    // within 1e-13.
    for (int k = 0; k < 200; ++k) {
        const LD x = u(gen), y = u(gen), z = u(gen);
        LD r, t, p, x2, y2, z2;
        CartToSph(x, y, z, r, t, p);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, 2 * Pi);
        SphToCart(r, t, p, x2, y2, z2);
        EXPECT_NEAR(static_cast<double>(x2), static_cast<double>(x), 1e-13);
        EXPECT_NEAR(static_cast<double>(y2), static_cast<double>(y), 1e-13);
        EXPECT_NEAR(static_cast<double>(z2), static_cast<double>(z), 1e-13);
    }
}

// N directions spread over the upper hemisphere, as electrodes are.
void ScalpPoints(TMatrixE& pts, int32_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> ut(0.05, 1.9), up(0, 2 * std::numbers::pi);
    AllocMatrixE(n, 3, pts);
    for (int32_t i = 1; i <= n; ++i) {
        pts[i][2] = ut(gen);
        pts[i][3] = up(gen);
        // Values are 80 + 10 cos(theta) + 3 sin(3 phi), which lie between 67 and 93.
        pts[i][1] = 80 + 10 * std::cos(static_cast<double>(pts[i][2])) + 3 * std::sin(3 * static_cast<double>(pts[i][3]));
    }
}

TEST(SphSpline, FitPassesThroughTheValues) {
    TMatrixE pts;
    ScalpPoints(pts, 40, 8);
    TVectorE C;
    LD C0 = 0;
    FitSphSpline(40, pts, C, C0);
    ASSERT_EQ(C.Count, 40);
    LD sum = 0;
    for (int32_t i = 1; i <= 40; ++i) sum += C[i];
    // The coefficients sum to zero, and the constant part of the data goes to C0.
    EXPECT_NEAR(static_cast<double>(sum), 0, 1e-9);
    for (int32_t i = 1; i <= 40; ++i) {
        LD v;
        EvalSphSpline(40, pts, C, v, pts[i][2], pts[i][3], C0);
        EXPECT_NEAR(static_cast<double>(v), static_cast<double>(pts[i][1]), 1e-9) << i;
    }
    // Between the points the surface stays within the range of the data.
    LD v;
    // The data span 67 to 93, so the bounds 60 to 100 leave room for some overshoot between the
    // points.
    EvalSphSpline(40, pts, C, v, 1.0L, 2.0L, C0);
    EXPECT_GT(v, 60);
    EXPECT_LT(v, 100);
}

TEST(SphSpline, ConstantFieldIsReproducedEverywhere) {
    TMatrixE pts;
    ScalpPoints(pts, 25, 9);
    for (int32_t i = 1; i <= 25; ++i) pts[i][1] = 5;
    TVectorE C;
    LD C0 = 0;
    FitSphSpline(25, pts, C, C0);
    // Equal values go wholly into C0 and leave every coefficient near zero, so the surface is
    // constant even at theta pi, far from all points.
    EXPECT_NEAR(static_cast<double>(C0), 5, 1e-12);
    for (int32_t i = 1; i <= 25; ++i) EXPECT_NEAR(static_cast<double>(C[i]), 0, 1e-10);
    for (LD t : {0.0L, 0.7L, 2.5L, Pi})
        for (LD p : {0.0L, 1.0L, 4.0L}) {
            LD v;
            EvalSphSpline(25, pts, C, v, t, p, C0);
            EXPECT_NEAR(static_cast<double>(v), 5, 1e-10);
        }
}

TEST(SphSpline, RadiusOfAPointHasNoInfluence) {
    TMatrixE a, b, Ga, Gb;
    ScalpPoints(a, 15, 10);
    Copy(b, a);
    // Only column 1 changes; the kernel reads only the angles, so the matrices and the rows must
    // match bit for bit.
    for (int32_t i = 1; i <= 15; ++i) b[i][1] = 1000 * i;
    AllocMatrixE(15, 15, Ga);
    AllocMatrixE(15, 15, Gb);
    SphSplineMatrix(15, a, Ga);
    SphSplineMatrix(15, b, Gb);
    EXPECT_TRUE(BitEqual(Ga, Gb));
    TVectorE ra, rb;
    AllocVectorE(15, ra);
    AllocVectorE(15, rb);
    SphSplineRow(15, a, 0.4L, 0.2L, ra);
    SphSplineRow(15, b, 0.4L, 0.2L, rb);
    for (int32_t i = 1; i <= 15; ++i) EXPECT_EQ(ra[i], rb[i]);
}

TEST(SphSpline, TwoPointsInOneDirectionCannotBeFitted) {
    TMatrixE pts;
    // Points 1 and 3 share their angles, so G has two equal rows and cannot be inverted.
    SetMatrix(pts, {{1, 0.5L, 0.25L}, {2, 1.0L, 3.0L}, {3, 0.5L, 0.25L}});
    TVectorE C;
    LD C0 = 0;
    try {
        FitSphSpline(3, pts, C, C0);
        FAIL() << "no error";
    } catch (const StmxError& e) {
        EXPECT_STREQ(e.what(), "Can't invert SphHarm interpolation matrix");
    }
    // A fit over zero points is an error too.
    EXPECT_THROW(FitSphSpline(0, pts, C, C0), StmxError);
}

// The kernel as the Legendre recursion of StartLegendre / NextLegendre
// gives it.
LD RecursionKernel(LD ta, LD pa, LD tb, LD pb) {
    StartLegendre(ta, pa, tb, pb);
    (void)NextLegendre();
    LD s = 0;
    // P0, the first value of the sequence, has been discarded; the sum runs over n = 1 to 30 with
    // weight (2n+1)/(n(n+1))^2.
    for (int n = 1; n <= 30; ++n) {
        const LD nn = static_cast<LD>(n) * (n + 1);
        s = s + (2 * n + 1) * NextLegendre() / (nn * nn);
    }
    return s / 12.566370614359172954L;
}

// Compares the first 10 bytes, as BitEqual does.
bool SameBits(LD a, LD b) { return std::memcmp(&a, &b, 10) == 0; }

TEST(SphSpline, KernelMatrixAndRowsAreTheRecursionsValuesBitForBit) {
    // Scattered directions plus the poles, a repeated and an opposite one.
    TMatrixE pts;
    ScalpPoints(pts, 40, 11);
    pts[1][2] = 0;
    pts[2][2] = Pi;
    pts[3][2] = pts[4][2];
    pts[3][3] = pts[4][3];
    // pi - theta together with phi + pi makes point 5 the antipode of point 6.
    pts[5][2] = Pi - pts[6][2];
    pts[5][3] = pts[6][3] + Pi;
    TMatrixE G;
    AllocMatrixE(40, 40, G);
    SphSplineMatrix(40, pts, G);
    TSphDirections d;
    PrepareSphDirections(40, pts, d);
    std::vector<LD> prepared(40);
    TVectorE row;
    AllocVectorE(40, row);
    // Mismatches are counted over all the checks, so one expectation reports them.
    int differing = 0;
    for (int i = 1; i <= 40; ++i) {
        for (int j = 1; j <= 40; ++j)
            if (j != i) differing += !SameBits(G[i][j], RecursionKernel(pts[i][2], pts[i][3], pts[j][2], pts[j][3]));
        SphSplineRow(40, pts, pts[i][2], pts[i][3] + 0.5L, row);
        // The prepared directions produce the same row, written into a 0-based plain array.
        SphSplineRowPrepared(d, pts[i][2], pts[i][3] + 0.5L, prepared.data());
        for (int j = 1; j <= 40; ++j) {
            const LD expect = RecursionKernel(pts[i][2], pts[i][3] + 0.5L, pts[j][2], pts[j][3]);
            differing += !SameBits(row[j], expect) + !SameBits(prepared[static_cast<size_t>(j - 1)], expect);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(SphSpline, ParallelInverseIsTheSerialInverseBitForBit) {
    // Spline matrices of scattered directions (as the lead field inverts)
    // and other positive definite matrices, from one row to several panels
    // of the factorisation, with one thread and with all.
    for (int n : {1, 2, 3, 15, 16, 17, 33, 64, 150}) {
        TMatrixE pts, spline, spd;
        ScalpPoints(pts, n, static_cast<unsigned>(n));
        AllocMatrixE(n, n, spline);
        SphSplineMatrix(n, pts, spline);
        std::vector<LD> lambda;
        // The eigenvalues 1e-3 + k^2 run from 1e-3 up to (n-1)^2 + 1e-3, for example 22201.001
        // when n = 150.
        for (int k = 0; k < n; ++k) lambda.push_back(1e-3L + k * k);
        SymmetricWithSpectrum(spd, lambda, static_cast<unsigned>(n + 7));
        for (const TMatrixE* m : {&spline, &spd}) {
            TMatrixE serial;
            Copy(serial, *m);
            // The serial inverse, computed once per matrix, is the reference for both thread
            // settings.
            ASSERT_TRUE(InvertSymPosDefE(serial)) << n;
            for (int threads : {1, 0}) {
                TThreadScope scope(threads);
                TMatrixE parallel;
                Copy(parallel, *m);
                ASSERT_TRUE(InvertSymPosDefParE(parallel)) << n;
                EXPECT_TRUE(BitEqual(serial, parallel)) << n << " threads " << threads;
            }
        }
    }
}

TEST(SphSpline, ParallelInverseRefusesWhatTheSerialOneRefuses) {
    // A vanishing or negative pivot in the first, a middle and the last
    // panel, a NaN on the diagonal, and a matrix that is only semi-definite.
    struct Case {
        int row;
        LD value;
    };
    for (const Case& c : {Case{1, 0}, Case{20, -1}, Case{40, 0}, Case{33, std::nanl("")}}) {
        TMatrixE a;
        // With all eigenvalues equal to 2 the matrix is positive definite. The case then zeroes
        // one row and column and puts its own value on that diagonal entry.
        SymmetricWithSpectrum(a, std::vector<LD>(40, 2.0L), 5);
        for (int j = 1; j <= 40; ++j) a[c.row][j] = a[j][c.row] = 0;
        a[c.row][c.row] = c.value;
        TMatrixE serial, parallel;
        Copy(serial, a);
        Copy(parallel, a);
        EXPECT_FALSE(InvertSymPosDefE(serial)) << c.row;
        EXPECT_FALSE(InvertSymPosDefParE(parallel)) << c.row;
    }
    TMatrixE pts, G;
    SetMatrix(pts, {{1, 0.5L, 0.25L}, {2, 1.0L, 3.0L}, {3, 0.5L, 0.25L}});  // two points in one direction
    AllocMatrixE(3, 3, G);
    SphSplineMatrix(3, pts, G);
    EXPECT_FALSE(InvertSymPosDefParE(G));
    TMatrixE rect;
    AllocMatrixE(2, 3, rect);
    // A non-square matrix throws rather than returning false.
    EXPECT_THROW(InvertSymPosDefParE(rect), DimensionError);
}

}  // namespace
