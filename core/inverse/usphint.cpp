/*
 * Evaluates the order-2 spherical-spline kernel g, a 30-term Legendre series in the cosine of the
 * angle between two directions. It builds the symmetric kernel matrix and single rows of it, and
 * fits and evaluates the spline with its constant term. FitSphSpline inverts the points' kernel
 * matrix and solves for the coefficients under a zero-sum constraint. EvalSphSpline builds one
 * kernel row per query point and dots it with them. The Legendre recursion exists both as a
 * per-thread stepwise state and inlined in the kernel, which touches no shared state and so runs
 * on all cores.
 */
#include "usphint.h"

#include <cmath>
#include <numbers>

#include "uTmxParallel.h"

namespace {

using LD = long double;

constexpr LD Pi = std::numbers::pi_v<long double>;
// 4π, the kernel's normalization.
constexpr LD FourPi = 12.566370614359172954L;
constexpr int Terms = 30;  // Legendre terms of the kernel, n = 1..30
// A radius or an x or y magnitude below this counts as zero in CartToSph and AzimuthAngle.
constexpr LD DeadZone = 1e-7L;

// Recursion state of the Legendre polynomials (see StartLegendre).
struct TLegendreState {
    // X is the cosine; Pm2 and Pm1 are the two polynomials before the next; N is the index
    // NextLegendre returns next; Last is the value it returned last.
    LD X = 0, Pm2 = 1, Pm1 = 0, N = 0, Last = 0;
};
// Each thread has its own state, so sequences on different threads don't disturb each other, but
// two interleaved sequences on one thread do.
thread_local TLegendreState Leg;

// Kernel value of the directions a and b: (1/4pi) sum (2n+1) P_n(x) / (n(n+1))^2,
// with x = cos(angle(a, b)) as StartLegendre forms it from the cosines and
// sines of the polar angles, and the polynomials of NextLegendre's recursion
// (the same operations, kept in registers instead of the shared state).
LD KernelValue(LD CosThetaA, LD SinThetaA, LD PhiA, LD CosThetaB, LD SinThetaB, LD PhiB) {
    const LD x = CosThetaA * CosThetaB + SinThetaA * SinThetaB * std::cos(PhiA - PhiB);
    LD pm2 = 1, pm1 = x;  // P_0, P_1
    LD s = 0;
    // n starts at 1 because the n = 0 term would divide by (0·1)².
    for (int n = 1; n <= Terms; ++n) {
        LD p;
        if (n == 1) {
            p = pm1;
        } else {
            const LD N = n;
            // Bonnet's recursion; for example, n = 2 gives (3x² − 1)/2.
            p = ((2 * N - 1) * x * pm1 - (N - 1) * pm2) / N;
            pm2 = pm1;
            pm1 = p;
        }
        const LD nn = static_cast<LD>(n) * (n + 1);
        // At n = 1 the term is 3x/4. The terms shrink about as 2/n³, so the series is cut at
        // Terms.
        s = s + (2 * n + 1) * p / (nn * nn);
    }
    return s / FourPi;
}

// g(1): every P_n(1) is 1.
LD KernelAtOne() {
    // Used for the diagonal because for identical directions the computed x may round off 1.
    LD s = 0;
    for (int n = 1; n <= Terms; ++n) {
        const LD nn = static_cast<LD>(n) * (n + 1);
        s = s + (2 * n + 1) * 1.0L / (nn * nn);
    }
    return s / FourPi;
}

void RequirePoints(int32_t N, const TMatrixE& Pts, const char* what) {
    // N = 0 passes with any matrix. Otherwise Pts needs at least N rows and the columns theta (2)
    // and phi (3).
    if (N < 0 || Pts.Rows < N || (N > 0 && Pts.Cols < 3))
        throw DimensionError(std::string("Point set too small: ") + what);
}

}  // namespace

void StartLegendre(long double ThetaA, long double PhiA, long double ThetaB, long double PhiB) {
    Leg.X = std::cos(ThetaA) * std::cos(ThetaB) + std::sin(ThetaA) * std::sin(ThetaB) * std::cos(PhiA - PhiB);
    Leg.Pm2 = 1;
    Leg.Pm1 = Leg.X;
    Leg.N = 0;
}

long double NextLegendre() {
    LD p;
    // N is a long double count. The 0.1 and 1.1 bounds pick the first call (P_0 = 1) and the
    // second (P_1 = x) without exact float comparisons.
    if (Leg.N < 0.1L) {
        p = Leg.Pm2;
    } else if (Leg.N <= 1.1L) {
        p = Leg.Pm1;
    } else {
        p = ((2 * Leg.N - 1) * Leg.X * Leg.Pm1 - (Leg.N - 1) * Leg.Pm2) / Leg.N;
        // The shift happens only from n = 2 on, so the third call still sees P_0 and P_1, as the
        // recursion needs.
        Leg.Pm2 = Leg.Pm1;
        Leg.Pm1 = p;
    }
    Leg.Last = p;
    Leg.N = Leg.N + 1;
    return p;
}

void PrepareSphDirections(int32_t N, const TMatrixE& Pts, TSphDirections& D) {
    RequirePoints(N, Pts, "PrepareSphDirections");
    D.CosTheta.resize(static_cast<size_t>(N));
    D.SinTheta.resize(static_cast<size_t>(N));
    D.Phi.resize(static_cast<size_t>(N));
    for (int32_t i = 1; i <= N; ++i) {
        // Column 2 is theta and column 3 is phi; point i goes to 0-based slot i−1.
        D.CosTheta[static_cast<size_t>(i - 1)] = std::cos(Pts[i][2]);
        D.SinTheta[static_cast<size_t>(i - 1)] = std::sin(Pts[i][2]);
        D.Phi[static_cast<size_t>(i - 1)] = Pts[i][3];
    }
}

void SphSplineMatrix(int32_t N, const TMatrixE& Pts, TMatrixE& G) {
    RequirePoints(N, Pts, "SphSplineMatrix");
    if (G.Rows != N || G.Cols != N) throw DimensionError("Matrix dimensions do not agree: SphSplineMatrix");
    TSphDirections d;
    PrepareSphDirections(N, Pts, d);
    const LD* c = d.CosTheta.data();
    const LD* sn = d.SinTheta.data();
    const LD* phi = d.Phi.data();
    // Rows of the upper triangle on all cores (each pair is computed once,
    // by one thread, and mirrored by it).
    ParallelRanges(N, 8, [&](int64_t i0, int64_t i1) {
        // Row i computes N − i kernels, so early rows carry the most work.
        for (int32_t i = static_cast<int32_t>(i0) + 1; i <= i1; ++i)
            for (int32_t j = i + 1; j <= N; ++j) {
                G[i][j] = KernelValue(c[i - 1], sn[i - 1], phi[i - 1], c[j - 1], sn[j - 1], phi[j - 1]);
                G[j][i] = G[i][j];
            }
    });
    // The diagonal is written after the parallel part, with the exact g(1).
    const LD diag = KernelAtOne();
    for (int32_t i = 1; i <= N; ++i) G[i][i] = diag;
}

void SphSplineRowPrepared(const TSphDirections& D, long double ThetaP, long double PhiP, long double* Row) {
    const LD cp = std::cos(ThetaP), sp = std::sin(ThetaP);
    const size_t n = D.Phi.size();
    // Row must hold D.Phi.size() values. The query point's cosine and sine are computed once for
    // all of them.
    for (size_t i = 0; i < n; ++i) Row[i] = KernelValue(cp, sp, PhiP, D.CosTheta[i], D.SinTheta[i], D.Phi[i]);
}

void SphSplineRow(int32_t N, const TMatrixE& Pts, long double ThetaP, long double PhiP, TVectorE& Row) {
    RequirePoints(N, Pts, "SphSplineRow");
    if (Row.Count < N) throw DimensionError("Matrix dimensions do not agree: SphSplineRow");
    TSphDirections d;
    // The directions are prepared afresh on each call. For many query points, PrepareSphDirections
    // once plus SphSplineRowPrepared per point avoids this.
    PrepareSphDirections(N, Pts, d);
    SphSplineRowPrepared(d, ThetaP, PhiP, Row.Items);
}

void FitSphSpline(uint16_t N, const TMatrixE& Pts, TVectorE& C, long double& C0) {
    const int32_t n = N;
    RequirePoints(n, Pts, "FitSphSpline");
    // With no points there is nothing to invert and the constant would be 0/0.
    if (n == 0) throw StmxError("Can't invert SphHarm interpolation matrix");
    TVectorE v, ones, g1;
    TMatrixE G;
    AllocVectorE(n, v);
    AllocVectorE(n, ones);
    for (int32_t i = 1; i <= n; ++i) {
        // Column 1 holds the values to fit.
        v[i] = Pts[i][1];
        ones[i] = 1;
    }
    AllocMatrixE(n, n, G);
    SphSplineMatrix(n, Pts, G);
    // G is replaced by its inverse.
    if (!InvertSymPosDefE(G)) throw StmxError("Can't invert SphHarm interpolation matrix");
    MatVecMultE(g1, G, ones);
    // G⁻¹ is symmetric, so C = G⁻¹(v − c0·1) with Σ C = 0 gives c0 = (g1·v)/(g1·1), where g1 =
    // G⁻¹·1. For example, if every value is 5, then G⁻¹v = 5·g1, so c0 = 5 and every C[i] = 0.
    const LD c0 = VectorDotE(g1, v) / VectorDotE(g1, ones);
    // C is freed so MatVecMultE allocates it with n elements, whatever its earlier size.
    FreeVectorE(C);
    MatVecMultE(C, G, v);
    for (int32_t i = 1; i <= n; ++i) C[i] = C[i] - c0 * g1[i];
    C0 = c0;
}

void EvalSphSpline(uint16_t N, const TMatrixE& Pts, const TVectorE& C, long double& Value, long double ThetaP,
                   long double PhiP, long double C0) {
    const int32_t n = N;
    TVectorE row;
    // Each call allocates a row and prepares all directions: O(N) trigonometry per evaluation.
    AllocVectorE(n, row);
    SphSplineRow(n, Pts, ThetaP, PhiP, row);
    Value = VectorDotE(row, C) + C0;
}

void CartToSph(long double x, long double y, long double z, long double& r, long double& Theta, long double& Phi) {
    r = std::sqrt(x * x + y * y + z * z);
    // At the origin the polar angle would be 0/0, so it is set to 0.
    Theta = r < DeadZone ? 0.0L : ArcCosClamped(z / r);
    Phi = AzimuthAngle(x, y);
}

void SphToCart(long double r, long double Theta, long double Phi, long double& x, long double& y, long double& z) {
    x = r * std::sin(Theta) * std::cos(Phi);
    y = r * std::sin(Theta) * std::sin(Phi);
    z = r * std::cos(Theta);
}

long double AzimuthAngle(long double x, long double y) {
    const bool xZero = std::fabs(x) < DeadZone;
    const bool yZero = std::fabs(y) < DeadZone;
    if (xZero && yZero) return 0;
    // On an axis atan(y/x) is skipped: +x gives 0, −x gives π, +y gives π/2 and −y gives 3π/2.
    if (yZero) return x > 0 ? 0.0L : Pi;
    if (xZero) return y > 0 ? Pi / 2 : 3 * Pi / 2;
    // atan gives values in (−π/2, π/2). For example, (−1, −1) gives π/4 + π = 5π/4, and (1, −1)
    // gives −π/4 + 2π = 7π/4.
    const LD a = std::atan(y / x);
    if (x < 0) return a + Pi;
    if (y > 0) return a;
    return a + 2 * Pi;
}

long double ArcCosClamped(long double t) {
    if (t <= -1) return Pi;
    if (t >= 1) return 0;
    // arccos t = π/2 − arcsin t, with arcsin computed as atan(t/√(1 − t²)). For example, t = 0.5
    // gives π/6, so the result is π/3. The clamps keep the root real and nonzero.
    return Pi / 2 - std::atan(t / std::sqrt(1 - t * t));
}
