// The symmetric eigen-decomposition and the regularised pseudo-inverse of
// uMatToolsDyn33Eigen as they were before their multi-threaded rewrite (rows
// and columns on one core, the plane rotations applied on all cores).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "OldEigen.h"
#include "uTmxParallel.h"

namespace OldEngine {
namespace {

using LD = long double;

void Require(bool ok, const char* what) {
    if (!ok) throw DimensionError(std::string("Matrix dimensions do not agree: ") + what);
}

constexpr int MaxSweeps = 50000;

// Householder reduction of the symmetric Z (lower triangle used) to
// tridiagonal form: d the diagonal, e[1..n-1] the sub-diagonal (e[0] = 0);
// Z becomes the accumulated orthogonal transformation. 0-based indices.
void HouseholderTridiag(int32_t n, LD tol, LD** z, LD* d, LD* e) {
    std::vector<LD> acc(static_cast<size_t>(n));
    std::vector<LD> q(static_cast<size_t>(n));
    for (int32_t i = n - 1; i >= 1; --i) {
        LD* zi = z[i];
        int32_t l = i - 1;  // count of elements before the sub-diagonal one
        LD f = zi[i - 1];
        LD g = 0;
        for (int32_t k = 0; k < l; ++k) g += zi[k] * zi[k];
        LD h = g + f * f;
        if (g <= tol) {
            e[i] = f;
            h = 0;
        } else {
            l = l + 1;  // now the length of the Householder vector zi[0..l-1]
            g = std::sqrt(h);
            if (f >= 0) g = -g;
            e[i] = g;
            h = h - f * g;
            zi[i - 1] = f - g;
            f = 0;
            // g_j = sum_{k<=j} Z[j][k]*u[k] + sum_{j<k<l} Z[k][j]*u[k], with
            // the second part added row by row in ascending k.
            for (int32_t j = 0; j < l; ++j) {
                q[static_cast<size_t>(j)] = zi[j] / h;
                z[j][i] = q[static_cast<size_t>(j)];
                const LD* zj = z[j];
                LD s = 0;
                for (int32_t k = 0; k <= j; ++k) s += zj[k] * zi[k];
                acc[static_cast<size_t>(j)] = s;
            }
            // The column parts, four neighbouring columns at a time (they
            // share cache lines); column j + c starts at row j + c + 1.
            {
                int32_t j = 0;
                for (; j + 4 <= l; j += 4) {
                    LD s0 = acc[static_cast<size_t>(j)], s1 = acc[static_cast<size_t>(j + 1)];
                    LD s2 = acc[static_cast<size_t>(j + 2)], s3 = acc[static_cast<size_t>(j + 3)];
                    s0 += z[j + 1][j] * zi[j + 1];
                    s0 += z[j + 2][j] * zi[j + 2];
                    s1 += z[j + 2][j + 1] * zi[j + 2];
                    s0 += z[j + 3][j] * zi[j + 3];
                    s1 += z[j + 3][j + 1] * zi[j + 3];
                    s2 += z[j + 3][j + 2] * zi[j + 3];
                    for (int32_t k = j + 4; k < l; ++k) {
                        const LD* zk = z[k] + j;
                        const LD u = zi[k];
                        s0 += zk[0] * u;
                        s1 += zk[1] * u;
                        s2 += zk[2] * u;
                        s3 += zk[3] * u;
                    }
                    acc[static_cast<size_t>(j)] = s0;
                    acc[static_cast<size_t>(j + 1)] = s1;
                    acc[static_cast<size_t>(j + 2)] = s2;
                    acc[static_cast<size_t>(j + 3)] = s3;
                }
                for (; j < l; ++j) {
                    LD s = acc[static_cast<size_t>(j)];
                    for (int32_t k = j + 1; k < l; ++k) s += z[k][j] * zi[k];
                    acc[static_cast<size_t>(j)] = s;
                }
            }
            for (int32_t j = 0; j < l; ++j) {
                g = acc[static_cast<size_t>(j)];
                e[j] = g / h;
                f = f + g * q[static_cast<size_t>(j)];
            }
            const LD hh = f / (h + h);
            for (int32_t j = 0; j < l; ++j) {
                f = zi[j];
                g = e[j] - hh * f;
                e[j] = g;
                LD* zj = z[j];
                for (int32_t k = 0; k <= j; ++k) zj[k] = zj[k] - f * e[k] - g * zi[k];
            }
        }
        d[i] = h;
    }
    d[0] = 0;
    e[0] = 0;
    // Accumulation of the transformations.
    for (int32_t i = 0; i < n; ++i) {
        LD* zi = z[i];
        const int32_t l = i;
        if (d[i] != 0) {
            // g_j = sum_k Z[i][k]*Z[k][j] for all j at once, then
            // Z[k][j] -= g_j*Z[k][i]; the columns are independent.
            int32_t j = 0;
            for (; j + 4 <= l; j += 4) {
                LD s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (int32_t k = 0; k < l; ++k) {
                    const LD x = zi[k];
                    const LD* zk = z[k] + j;
                    s0 += x * zk[0];
                    s1 += x * zk[1];
                    s2 += x * zk[2];
                    s3 += x * zk[3];
                }
                acc[static_cast<size_t>(j)] = s0;
                acc[static_cast<size_t>(j + 1)] = s1;
                acc[static_cast<size_t>(j + 2)] = s2;
                acc[static_cast<size_t>(j + 3)] = s3;
            }
            for (; j < l; ++j) {
                LD s = 0;
                for (int32_t k = 0; k < l; ++k) s += zi[k] * z[k][j];
                acc[static_cast<size_t>(j)] = s;
            }
            for (int32_t k = 0; k < l; ++k) {
                LD* zk = z[k];
                const LD x = zk[i];
                for (int32_t j = 0; j < l; ++j) zk[j] = zk[j] - acc[static_cast<size_t>(j)] * x;
            }
        }
        d[i] = zi[i];
        zi[i] = 1;
        for (int32_t j = 0; j < l; ++j) {
            zi[j] = 0;
            z[j][i] = 0;
        }
    }
}

// QL with implicit shifts on the tridiagonal (d, e from HouseholderTridiag),
// rotating the columns of the eigenvector matrix z. Eigenvalues end
// descending with their vectors. False when an eigenvalue needs more than
// MaxSweeps sweeps.
//
// The rotations of one sweep do not depend on z, so they are computed first
// and then applied row by row: along a row, rotation i takes the element
// that rotation i+1 has just produced, which stays in a register. Each
// element receives the same operations in the same order as when every
// rotation is applied to the whole matrix in turn.
// The plane rotations of the QL sweeps applied to the rows [k0, k1) of z,
// sweep after sweep. The rotations never depend on z, so each row gets the
// very operations it would get sweep by sweep; rows are independent.
struct TQLSweep {
    int32_t l, m;
    size_t first;  // its (c, s) pairs in the list, i = m-1 down to l
};

void ApplyQLRotations(const std::vector<TQLSweep>& sweeps, const std::vector<LD>& rots, LD** z, int32_t k0,
                      int32_t k1) {
    for (const TQLSweep& sw : sweeps) {
        const int32_t l = sw.l, m = sw.m;
        const LD* r = rots.data() + sw.first;
        // Four rows at a time: their chains are independent.
        int32_t k = k0;
        for (; k + 4 <= k1; k += 4) {
            LD* z0 = z[k];
            LD* z1 = z[k + 1];
            LD* z2 = z[k + 2];
            LD* z3 = z[k + 3];
            LD t0 = z0[m], t1 = z1[m], t2 = z2[m], t3 = z3[m];
            for (int32_t i = m - 1, q = 0; i >= l; --i, q += 2) {
                const LD ci = r[q], si = r[q + 1];
                LD a = z0[i];
                z0[i + 1] = si * a + ci * t0;
                t0 = ci * a - si * t0;
                a = z1[i];
                z1[i + 1] = si * a + ci * t1;
                t1 = ci * a - si * t1;
                a = z2[i];
                z2[i + 1] = si * a + ci * t2;
                t2 = ci * a - si * t2;
                a = z3[i];
                z3[i + 1] = si * a + ci * t3;
                t3 = ci * a - si * t3;
            }
            z0[l] = t0;
            z1[l] = t1;
            z2[l] = t2;
            z3[l] = t3;
        }
        for (; k < k1; ++k) {
            LD* zk = z[k];
            LD t = zk[m];
            for (int32_t i = m - 1, q = 0; i >= l; --i, q += 2) {
                const LD ci = r[q], si = r[q + 1];
                const LD a = zk[i];
                zk[i + 1] = si * a + ci * t;
                t = ci * a - si * t;
            }
            zk[l] = t;
        }
    }
}

// Large matrices share their rows out over the cores (chunks of four rows).
void ApplyQLRotations(int32_t n, const std::vector<TQLSweep>& sweeps, const std::vector<LD>& rots, LD** z) {
    if (n < 64) {
        ApplyQLRotations(sweeps, rots, z, 0, n);
        return;
    }
    ParallelRanges((n + 3) / 4, 2, [&](int64_t q0, int64_t q1) {
        ApplyQLRotations(sweeps, rots, z, static_cast<int32_t>(4 * q0),
                         static_cast<int32_t>(std::min<int64_t>(n, 4 * q1)));
    });
}

bool TridiagQL(int32_t n, LD macheps, LD* d, LD* e, LD** z) {
    std::vector<LD> cs(static_cast<size_t>(n)), sn(static_cast<size_t>(n));
    std::vector<TQLSweep> sweeps;
    std::vector<LD> rots;
    for (int32_t i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0;
    LD f = 0, b = 0;
    for (int32_t l = 0; l < n; ++l) {
        int j = 0;
        LD h = macheps * (std::fabs(d[l]) + std::fabs(e[l]));
        if (h > b) b = h;
        int32_t m = l;
        while (m < n - 1 && !(std::fabs(e[m]) <= b)) ++m;
        if (m > l) {
            do {
                if (j == MaxSweeps) {
                    ApplyQLRotations(n, sweeps, rots, z);
                    return false;
                }
                ++j;
                LD p = (d[l + 1] - d[l]) / (2 * e[l]);
                LD r = std::sqrt(p * p + 1);
                h = p >= 0 ? d[l] - e[l] / (p + r) : d[l] - e[l] / (p - r);
                for (int32_t i = l; i < n; ++i) d[i] = d[i] - h;
                f = f + h;
                p = d[m];
                LD c = 1, s = 0;
                for (int32_t i = m - 1; i >= l; --i) {
                    const LD g = c * e[i];
                    h = c * p;
                    if (std::fabs(e[i]) > std::fabs(p)) {
                        c = p / e[i];
                        r = std::sqrt(c * c + 1);
                        e[i + 1] = s * e[i] * r;
                        s = 1 / r;
                        c = c / r;
                    } else {
                        c = e[i] / p;
                        r = std::sqrt(c * c + 1);
                        e[i + 1] = s * p * r;
                        s = c / r;
                        c = 1 / r;
                    }
                    p = c * d[i] - s * g;
                    d[i + 1] = h + s * (c * g + s * d[i]);
                    cs[static_cast<size_t>(i)] = c;
                    sn[static_cast<size_t>(i)] = s;
                }
                // The rotations of this sweep, applied to z later.
                sweeps.push_back({l, m, rots.size()});
                for (int32_t i = m - 1; i >= l; --i) {
                    rots.push_back(cs[static_cast<size_t>(i)]);
                    rots.push_back(sn[static_cast<size_t>(i)]);
                }
                if (rots.size() >= (size_t{1} << 16)) {  // a bounded list, however many sweeps
                    ApplyQLRotations(n, sweeps, rots, z);
                    sweeps.clear();
                    rots.clear();
                }
                e[l] = s * p;
                d[l] = c * p;
            } while (!(std::fabs(e[l]) <= b));
        }
        d[l] = d[l] + f;
    }
    ApplyQLRotations(n, sweeps, rots, z);
    // Selection sort, descending; among equal values the later one moves
    // forward.
    for (int32_t i = 0; i < n - 1; ++i) {
        int32_t k = i;
        LD p = d[i];
        for (int32_t jj = i + 1; jj < n; ++jj)
            if (d[jj] >= p) {
                k = jj;
                p = d[jj];
            }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int32_t r = 0; r < n; ++r) std::swap(z[r][i], z[r][k]);
        }
    }
    return true;
}

// Sum over the kept pairs of V[.][k]*V[.][k]' / (D[k] + Alpha) into P (upper
// triangle summed, then mirrored). A pair is kept when D[k] / D[1] exceeds
// Threshold; nothing is kept when D[1] is negligible, and a pair whose
// denominator is not positive is never used.
void PseudoInverseSum(const TMatrixE& V, TMatrixE& P, const TVectorE& D, LD Alpha, LD Threshold) {
    const int32_t n = V.Rows;
    FillMatrixE(P, 0);
    if (n == 0 || !(D.Items[0] > NegligibleEigenE)) return;
    std::vector<int32_t> kept;
    std::vector<LD> den;
    for (int32_t k = 0; k < n; ++k) {
        const LD dk = D.Items[k];
        if (dk / D.Items[0] <= Threshold || !(dk + Alpha > 0)) continue;
        kept.push_back(k);
        den.push_back(dk + Alpha);
    }
    const size_t nk = kept.size();
    for (int32_t i = 0; i < n; ++i) {
        const LD* vi = V.Items[i];
        LD* pi = P.Items[i];
        for (int32_t j = i; j < n; ++j) {
            const LD* vj = V.Items[j];
            LD s = 0;
            for (size_t t = 0; t < nk; ++t) {
                const int32_t k = kept[t];
                s += vi[k] * vj[k] / den[t];
            }
            pi[j] = s;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) P.Items[j][i] = P.Items[i][j];
}

// The pseudo-inverse with Alpha = Factor times the largest eigenvalue.
bool RegularisedPseudoInverse(TMatrixE& A, LD& Alpha, LD Factor, LD Threshold) {
    Require(A.Rows == A.Cols, "pseudo-inverse of a non-square matrix");
    const int32_t n = A.Rows;
    if (n == 0) return true;
    TMatrixE V;
    TVectorE D, E;
    AllocMatrixE(n, n, V);
    CopyMatrixE(V, A);
    AllocVectorE(n, D);
    AllocVectorE(n, E);
    HouseholderTridiag(n, TinyE / MachEpsE, V.Items, D.Items, E.Items);
    if (!TridiagQL(n, MachEpsE, D.Items, E.Items, V.Items)) return false;
    Alpha = Factor * D.Items[0];
    PseudoInverseSum(V, A, D, Alpha, Threshold);
    return true;
}

}  // namespace

bool SymEigenE(TMatrixE& A, TVectorE& D) {
    Require(A.Rows == A.Cols, "SymEigenE of a non-square matrix");
    const int32_t n = A.Rows;
    if (D.Count == 0) AllocVectorE(n, D);
    if (n == 0) return true;
    TVectorE E;
    AllocVectorE(n, E);
    HouseholderTridiag(n, TinyE / MachEpsE, A.Items, D.Items, E.Items);
    return TridiagQL(n, MachEpsE, D.Items, E.Items, A.Items);
}

bool PseudoInverseRelLargestE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold) {
    return RegularisedPseudoInverse(A, Alpha, Factor, Threshold);
}

}  // namespace OldEngine
