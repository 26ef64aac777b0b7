/*
 * Computes a three-column-per-dipole matrix for scalp electrodes from dipoles inside a three-shell
 * sphere, and fits spheres to point sets. The TShellSeries constructor turns radii and
 * conductivities into one factor per Legendre order. Prepare scales those factors by the dipole's
 * depth into a truncated weight list, and Evaluate sums the Legendre-derivative series for one
 * electrode direction. ShellLeadField runs Prepare once per dipole, then Evaluate for every pair
 * across threads. FitSphere starts from an algebraic fit and refines it by Gauss-Newton through
 * the 4 x 4 solver.
 */
#include "SysHeadModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

double Norm(const TVec3& a) { return std::sqrt(Dot(a, a)); }
TVec3 Sub(const TVec3& a, const TVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3 Scale(const TVec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Rejects zero, negative or NaN values, since the negated comparisons also fail on NaN, and radii
// that do not strictly increase from brain (0) to scalp (2). c_[0] stays 0; only orders
// 1..MaxOrder are filled.
TShellSeries::TShellSeries(const TShellHead& head) : head_(head), c_(MaxOrder + 1, 0.0L) {
    for (int k = 0; k < 3; ++k) {
        if (!(head.Sigma[k] > 0) || !(head.Radius[k] > 0) || (k > 0 && !(head.Radius[k] > head.Radius[k - 1])))
            throw std::invalid_argument("shell radii must increase and conductivities be positive");
    }
    // Radii relative to the outer one; the factors c_n do not depend on scale.
    const long double r[2] = {static_cast<long double>(head.Radius[0]) / head.Radius[2],
                              static_cast<long double>(head.Radius[1]) / head.Radius[2]};
    const long double s[3] = {head.Sigma[0], head.Sigma[1], head.Sigma[2]};
    for (int n = 1; n <= MaxOrder; ++n) {
        const long double nn = n;
        // Scalp shell, A r^n + B r^-(n+1): no normal current through r = 1.
        long double a = 1.0L, b = nn / (nn + 1.0L);
        const long double surface = a + b;
        // Carry the solution inwards through the scalp/skull and skull/brain
        // interfaces: potential and normal current continuous.
        for (int i = 1; i >= 0; --i) {
            const long double ri = r[i];
            const long double rn = std::pow(ri, nn), rm = std::pow(ri, -nn - 1.0L);
            const long double p = a * rn + b * rm;                                  // potential
            const long double q = s[i + 1] * (nn * a * rn - (nn + 1.0L) * b * rm) / ri;  // current density
            // Solves a rn + b rm = p and s[i] (n a rn - (n + 1) b rm) / ri = q for the inner
            // coefficients. Adding (n + 1) / ri times the first to the second divided by s[i]
            // leaves (2n + 1) a rn / ri, which gives this a; b then follows from the potential.
            const long double aIn = ((nn + 1.0L) * p / ri + q / s[i]) * ri / ((2.0L * nn + 1.0L) * rn);
            const long double bIn = (p - aIn * rn) / rm;
            a = aIn;
            b = bIn;
        }
        // In the brain the r^-(n+1) coefficient is the source's own term.
        c_[n] = surface / b;
    }
}

TShellSeries::TDipoleTerms TShellSeries::Prepare(const TVec3& pos) const {
    const double outer = head_.Radius[2];
    // Positions are measured from the sphere centre at the origin. The dipole must lie strictly
    // inside the innermost radius, and NaN fails this test too.
    const double b = Norm(pos);
    if (!(b < head_.Radius[0])) throw std::invalid_argument("dipole outside the brain shell");
    TDipoleTerms d;
    // At the centre, t = 0 makes every weight after the first zero, so s2 in Evaluate stays 0 and
    // Dir has no effect on the result.
    d.Dir = b > 0 ? Scale(pos, 1.0 / b) : TVec3{0, 0, 1};
    const long double t = static_cast<long double>(b) / outer;
    const long double k = 1.0L / (4.0L * 3.14159265358979323846264338327950288L * head_.Sigma[0] *
                                  static_cast<long double>(outer) * outer);
    long double tn = 1.0L;  // t^(n-1)
    long double first = 0;
    for (int n = 1; n <= MaxOrder; ++n) {
        // w_n = c_n t^(n-1) / (4 pi sigma_brain R^2), where t is the depth as a fraction of the
        // scalp radius. The term that meets the stopping test is still kept, so W has at least two
        // entries on return.
        const long double w = k * c_[n] * tn;
        if (n == 1) first = w;
        d.W.push_back(static_cast<double>(w));
        // |P_n'| <= n(n+1)/2 on [-1, 1]: stop when the bound of a term is
        // negligible; past its peak the bound falls geometrically.
        if (n >= 2 && w * (0.5L * n * (n + 1)) < RelTol * first) return d;
        tn *= t;
    }
    // Dipoles close to the brain radius have t near 1, so the weights decay slowly and can reach
    // MaxOrder without meeting the bound.
    throw std::runtime_error("Legendre series did not converge");
}

void TShellSeries::Evaluate(const TDipoleTerms& d, const TVec3& e, double out[3]) {
    double u = Dot(e, d.Dir);
    // Clamping keeps a rounded cosine just past ±1 inside the Legendre domain.
    u = std::clamp(u, -1.0, 1.0);
    const size_t count = d.W.size();
    const double* w = d.W.data();
    double pPrev = 1.0, p = u;     // P_(n-2), P_(n-1)
    double dp = 1.0;               // P_(n-1)'
    double s1 = w[0], s2 = 0.0;    // n = 1: P_1' = 1, P_0' = 0
    for (size_t n = 2; n <= count; ++n) {
        const double nd = static_cast<double>(n);
        // Uses Bonnet's recurrence for P_n. At n = 2 the derivative line gives P_2' = 2u + u = 3u
        // from P_1 = u and P_1' = 1.
        const double pn = ((2.0 * nd - 1.0) * u * p - (nd - 1.0) * pPrev) / nd;
        const double dpn = nd * p + u * dp;  // P_n' = n P_(n-1) + u P_(n-1)'
        s1 += w[n - 1] * dpn;
        // s2 collects w_n P_(n-1)' while s1 collects w_n P_n', so the result is s1 e - s2 Dir.
        // Reading w[0] requires W to be non-empty.
        s2 += w[n - 1] * dp;
        pPrev = p;
        p = pn;
        dp = dpn;
    }
    out[0] = s1 * e.x - s2 * d.Dir.x;
    out[1] = s1 * e.y - s2 * d.Dir.y;
    out[2] = s1 * e.z - s2 * d.Dir.z;
}

std::vector<float> ShellLeadField(const TShellHead& head, const std::vector<TVec3>& electrodeDirs,
                                  const std::vector<TVec3>& dipoles, int threads) {
    const TShellSeries series(head);
    std::vector<TShellSeries::TDipoleTerms> terms;
    terms.reserve(dipoles.size());
    // Every dipole is prepared before any thread starts, so an invalid or non-converging dipole
    // throws on the calling thread.
    for (const TVec3& p : dipoles) terms.push_back(series.Prepare(p));
    const size_t cols = 3 * dipoles.size();
    std::vector<float> result(electrodeDirs.size() * cols);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Threads take electrode rows from a shared atomic counter. Each row is written by exactly
        // one thread, and each value depends only on its electrode and dipole.
        for (size_t e = next++; e < electrodeDirs.size(); e = next++) {
            // Rows are stored row-major, one per electrode, with columns 3v, 3v + 1 and 3v + 2
            // holding dipole v's x, y and z components.
            float* row = result.data() + e * cols;
            for (size_t v = 0; v < terms.size(); ++v) {
                double out[3];
                TShellSeries::Evaluate(terms[v], electrodeDirs[e], out);
                for (int k = 0; k < 3; ++k) row[3 * v + k] = static_cast<float>(out[k]);
            }
        }
    };
    // The calling thread is one of the n workers; a thread count below 1 counts as 1.
    const int n = std::max(1, threads);
    std::vector<std::thread> pool;
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return result;
}

namespace {
// Solves the 4 x 4 system M x = r by Gaussian elimination with partial pivoting.
bool Solve4(double m[4][4], double r[4], double x[4]) {
    for (int c = 0; c < 4; ++c) {
        int piv = c;
        for (int i = c + 1; i < 4; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[piv][c])) piv = i;
        // Any pivot below 1e-300 in absolute value counts as singular. m and r are overwritten in
        // place either way.
        if (std::fabs(m[piv][c]) < 1e-300) return false;
        if (piv != c) {
            for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[piv][j]);
            std::swap(r[c], r[piv]);
        }
        for (int i = c + 1; i < 4; ++i) {
            const double f = m[i][c] / m[c][c];
            for (int j = c; j < 4; ++j) m[i][j] -= f * m[c][j];
            r[i] -= f * r[c];
        }
    }
    for (int i = 3; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < 4; ++j) s -= m[i][j] * x[j];
        x[i] = s / m[i][i];
    }
    return true;
}
}  // namespace

TSphereFit FitSphere(const std::vector<TVec3>& points) {
    if (points.size() < 4) throw std::invalid_argument("too few points for a sphere");
    // Algebraic fit: |p|^2 = 2 c.p + k, k = R^2 - |c|^2, linear in (c, k).
    double m[4][4] = {}, r[4] = {}, x[4] = {};
    // Accumulates the normal equations A^T A and A^T b, with one row (2x, 2y, 2z, 1) and right
    // side |p|^2 per point.
    for (const TVec3& p : points) {
        const double row[4] = {2 * p.x, 2 * p.y, 2 * p.z, 1.0};
        const double rhs = Dot(p, p);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) m[i][j] += row[i] * row[j];
            r[i] += row[i] * rhs;
        }
    }
    if (!Solve4(m, r, x)) throw std::runtime_error("points do not define a sphere");
    TSphereFit fit;
    fit.Centre = {x[0], x[1], x[2]};
    // x[3] is k, so R = sqrt(k + |c|^2). For example, c = (1, 0, 0) and R = 2 give k = 3.
    fit.Radius = std::sqrt(x[3] + Dot(fit.Centre, fit.Centre));
    // Geometric least squares: minimise sum (|p - c| - R)^2 by Gauss-Newton.
    for (int iter = 0; iter < 50; ++iter) {
        double n[4][4] = {}, g[4] = {}, step[4] = {};
        for (const TVec3& p : points) {
            const TVec3 d = Sub(p, fit.Centre);
            const double len = Norm(d);
            if (len == 0) continue;
            const double res = len - fit.Radius;
            // These are the derivatives of the residual |p - c| - R with respect to c and R.
            // Points at the current centre are skipped because their direction is undefined.
            const double j[4] = {-d.x / len, -d.y / len, -d.z / len, -1.0};
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) n[a][b] += j[a] * j[b];
                g[a] -= j[a] * res;
            }
        }
        // A singular normal matrix ends the refinement and keeps the last fit.
        if (!Solve4(n, g, step)) break;
        fit.Centre = {fit.Centre.x + step[0], fit.Centre.y + step[1], fit.Centre.z + step[2]};
        fit.Radius += step[3];
        // Stops once the summed step falls below 1e-12 of the radius, or after 50 rounds.
        if (std::fabs(step[0]) + std::fabs(step[1]) + std::fabs(step[2]) + std::fabs(step[3]) < 1e-12 * fit.Radius)
            break;
    }
    double ss = 0;
    for (const TVec3& p : points) {
        const double res = Norm(Sub(p, fit.Centre)) - fit.Radius;
        ss += res * res;
    }
    // The RMS is taken over all points, including any skipped during refinement.
    fit.RmsResidual = std::sqrt(ss / points.size());
    return fit;
}
