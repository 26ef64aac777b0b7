// Symmetric eigen-decomposition, inverses and pseudo-inverses of unit
// uMatToolsDyn33, all in long double.
//
// The decomposition is the classical pairing of Householder
// tridiagonalisation with accumulated transformations and the QL algorithm
// with implicit shifts (tred2/tql2 of the Handbook for Automatic
// Computation), with the input overwritten, eigenvalues sorted descending
// and a limit of 50000 sweeps per eigenvalue. Loops that walk down columns in
// the textbook form are reorganised to walk along rows; every element still
// receives the same operations in the same order.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "uMatToolsDyn33Eigen.h"
#include "uTmxParallel.h"

const long double NegligibleEigenE = 1e-4932L / 1e-19L;  // TinyE / MachEpsE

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

enum class TAlphaRule { RelLargest, RelTrace, Fixed, Snr };

bool RegularisedPseudoInverse(TMatrixE& A, LD& Alpha, LD Parameter, LD Threshold, TAlphaRule Rule) {
    Require(A.Rows == A.Cols, "pseudo-inverse of a non-square matrix");
    const int32_t n = A.Rows;
    TMatrixE V;
    TVectorE D, E;
    AllocMatrixE(n, n, V);
    CopyMatrixE(V, A);
    AllocVectorE(n, D);
    AllocVectorE(n, E);
    if (!SymEigenWorkE(V, D, E)) return false;
    if (n == 0) return true;
    LD trace = 0;
    for (int32_t i = 0; i < n; ++i) trace += A.Items[i][i];
    LD alpha = 0;
    switch (Rule) {
        case TAlphaRule::RelLargest: alpha = Parameter * D.Items[0]; break;
        case TAlphaRule::RelTrace: alpha = Parameter * trace / n; break;
        case TAlphaRule::Fixed: alpha = Alpha; break;
        case TAlphaRule::Snr: alpha = trace / n / Parameter; break;
    }
    Alpha = alpha;
    PseudoInverseSum(V, A, D, alpha, Threshold);
    return true;
}

}  // namespace

bool SymEigenWorkE(TMatrixE& A, TVectorE& D, TVectorE& E) {
    Require(A.Rows == A.Cols, "SymEigenE of a non-square matrix");
    const int32_t n = A.Rows;
    Require(D.Count == 0 || D.Count == n, "SymEigenE eigenvalue vector");
    Require(E.Count == 0 || E.Count == n, "SymEigenE work vector");
    if (&D == &E && n > 0) throw DimensionError("SymEigenE: eigenvalue and work vector are the same");
    if (D.Count == 0) AllocVectorE(n, D);
    if (n == 0) return true;
    TVectorE ownE;
    LD* e = E.Count > 0 ? E.Items : (AllocVectorE(n, ownE), ownE.Items);
    HouseholderTridiag(n, TinyE / MachEpsE, A.Items, D.Items, e);
    return TridiagQL(n, MachEpsE, D.Items, e, A.Items);
}

bool SymEigenE(TMatrixE& A, TVectorE& D) {
    TVectorE E;
    return SymEigenWorkE(A, D, E);
}

bool InvertSymPosDefE(TMatrixE& A) {
    Require(A.Rows == A.Cols, "InvertSymPosDefE of a non-square matrix");
    const int32_t n = A.Rows;
    LD** a = A.Items;
    // Cholesky A = R'R into the upper triangle. Once row i of R is known it
    // is subtracted from the rows below (right-looking), which gives each
    // element the subtractions k = 1, 2, ... in the order of the textbook
    // column sums while reading rows only.
    for (int32_t i = 0; i < n; ++i) {
        LD* ai = a[i];
        const LD s = ai[i];
        if (!(s >= TinyE)) return false;  // also refuses a NaN
        ai[i] = std::sqrt(s);
        const LD piv = ai[i];
        for (int32_t j = i + 1; j < n; ++j) ai[j] = ai[j] / piv;
        for (int32_t r = i + 1; r < n; ++r) {
            const LD x = ai[r];
            LD* ar = a[r];
            for (int32_t j = r; j < n; ++j) ar[j] = ar[j] - x * ai[j];
        }
    }
    // R^-1 row by row: row i is finished before row i+1 is touched. The sum
    // t_j = R[i][j]/R[i][i] + sum_{i<k<j} Rinv[i][k]*R[k][j] is built in
    // acc[j], the term of k added as soon as Rinv[i][k] is known.
    std::vector<LD> acc(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        LD* ai = a[i];
        if (!(ai[i] >= TinyE)) return false;
        ai[i] = 1 / ai[i];
        for (int32_t j = i + 1; j < n; ++j) acc[static_cast<size_t>(j)] = ai[j] * ai[i];
        for (int32_t j = i + 1; j < n; ++j) {
            const LD t = acc[static_cast<size_t>(j)];
            if (!(a[j][j] >= TinyE)) return false;
            ai[j] = -t / a[j][j];
            const LD x = ai[j];
            const LD* aj = a[j];
            for (int32_t jj = j + 1; jj < n; ++jj) acc[static_cast<size_t>(jj)] += x * aj[jj];
        }
    }
    // A^-1 = R^-1 R^-T, upper triangle, then mirrored.
    for (int32_t i = 0; i < n; ++i) {
        LD* ai = a[i];
        LD s = 0;
        for (int32_t k = i; k < n; ++k) s += ai[k] * ai[k];
        ai[i] = s;
        for (int32_t j = i + 1; j < n; ++j) {
            const LD* aj = a[j];
            LD t = 0;
            for (int32_t k = j; k < n; ++k) t += ai[k] * aj[k];
            ai[j] = t;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) a[j][i] = a[i][j];
    return true;
}

bool PseudoInverseRelLargestE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold) {
    return RegularisedPseudoInverse(A, Alpha, Factor, Threshold, TAlphaRule::RelLargest);
}

bool PseudoInverseRelTraceE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold) {
    return RegularisedPseudoInverse(A, Alpha, Factor, Threshold, TAlphaRule::RelTrace);
}

bool PseudoInverseFixedE(TMatrixE& A, long double Threshold, long double Alpha) {
    return RegularisedPseudoInverse(A, Alpha, 0, Threshold, TAlphaRule::Fixed);
}

bool PseudoInverseSnrE(TMatrixE& A, long double& Alpha, long double Snr, long double Threshold) {
    return RegularisedPseudoInverse(A, Alpha, Snr, Threshold, TAlphaRule::Snr);
}

void PseudoInverseFromEigenE(const TMatrixE& V, TMatrixE& P, const TVectorE& D, long double Alpha) {
    Require(V.Rows == V.Cols && D.Count == V.Rows && P.Rows == V.Rows && P.Cols == V.Rows,
            "PseudoInverseFromEigenE");
    if (&P == &V) throw DimensionError("PseudoInverseFromEigenE: result is also the eigenvector matrix");
    PseudoInverseSum(V, P, D, Alpha, PseudoInverseThreshold);
}

void InverseSqrtSymE(TMatrixE& A, TMatrixE& V, TVectorE& D, TVectorE& E, long double Floor) {
    Require(A.Rows == A.Cols, "InverseSqrtSymE of a non-square matrix");
    const int32_t n = A.Rows;
    if (V.Rows == 0) AllocMatrixE(n, n, V);
    if (&V == &A) throw DimensionError("InverseSqrtSymE: work matrix is the input");
    CopyMatrixE(V, A);
    if (!SymEigenWorkE(V, D, E)) throw StmxError("Eigen-stuff ERROR");
    if (n == 0) return;
    LD* d = D.Items;
    const LD lambda1 = d[0];
    // A negligible largest eigenvalue makes every ratio meaningless: the
    // result is then the zero matrix, never a division by zero.
    const bool negligible = !(lambda1 > NegligibleEigenE);
    for (int32_t k = 0; k < n; ++k) {
        if (negligible || d[k] / lambda1 < Floor || !(d[k] > 0))
            d[k] = 0;
        else
            d[k] = 1 / std::sqrt(d[k]);
    }
    for (int32_t i = 0; i < n; ++i) {
        const LD* vi = V.Items[i];
        LD* ai = A.Items[i];
        for (int32_t j = i; j < n; ++j) {
            const LD* vj = V.Items[j];
            LD s = 0;
            for (int32_t k = 0; k < n; ++k) s += vi[k] * vj[k] * d[k];
            ai[j] = s;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) A.Items[j][i] = A.Items[i][j];
}
