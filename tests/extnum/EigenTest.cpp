/*
 * Tests the extended-precision symmetric eigen solver, the Cholesky inverse, the pseudo-inverses
 * and the inverse square root. Each result is checked against its definition: V diag(D) V'
 * rebuilds A, V is orthonormal and D descends. It is also checked through TRef, a plain 1-based
 * Householder reduction and shifted QL iteration, whose elements must equal the library's byte for
 * byte. TThreadScope sets the thread count, and the sweep limit is lowered and then restored
 * around one failure case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ExtNumHelpers.h"
#include "ThreadScope.h"
#include "uMatToolsDyn33Eigen.h"

namespace {

// ---- Textbook transcription, 1-based, columns walked as written ------------
// The library reorganises these loops for the cache; each element must still
// see the same operations in the same order, so the results agree bit for bit.
struct TRef {
    int n;
    // z starts as a copy of A and holds the Householder vectors during Tred2. It ends as the
    // eigenvector columns, or as the inverse after Invert; index 0 is unused.
    std::vector<std::vector<LD>> z;
    // d and e receive the diagonal and sub-diagonal of the tridiagonal form; after Tql2, d holds
    // the eigenvalues in descending order.
    std::vector<LD> d, e;
    int64_t rotations = 0;  // made by Tql2
    // Every element is copied, but Tred2 reads only the diagonal and lower triangle of the input,
    // as SmallCasesOfTheDefinition checks for the library.
    explicit TRef(const TMatrixE& A) : n(A.Rows), z(n + 1, std::vector<LD>(n + 1)), d(n + 1), e(n + 1) {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) z[i][j] = A[i][j];
    }
    // Reduces z to tridiagonal form with one reflection per row, from n down to 2, then
    // accumulates the reflections into z. tol is compared with the squared length of the row left
    // of the sub-diagonal; at or below tol the step is skipped.
    void Tred2(LD tol) {
        for (int i = n; i >= 2; --i) {
            // l is the last column before the sub-diagonal. For i = 2 it is 0, so g stays 0 and,
            // with a non-negative tol, the step is skipped.
            int l = i - 2;
            LD f = z[i][i - 1], g = 0;
            for (int k = 1; k <= l; ++k) g += z[i][k] * z[i][k];
            LD h = g + f * f;
            // Skipped step: e keeps the sub-diagonal element as it is, and h = 0 lands in d[i],
            // marking that there is no reflection to accumulate.
            if (g <= tol) {
                e[i] = f;
                h = 0;
            } else {
                // l now counts columns 1..i-1, the sub-diagonal included, which the reflection
                // acts on.
                l = l + 1;
                g = std::sqrt(h);
                // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling.
                // With f = 3 and the rest summing to 16: h = 25, g = -5, z[i][i-1] = 8 and h
                // becomes 25 + 15 = 40.
                if (f >= 0) g = -g;
                e[i] = g;
                h = h - f * g;
                z[i][i - 1] = f - g;
                f = 0;
                for (int j = 1; j <= l; ++j) {
                    // z[j][i], in the upper triangle, keeps u_j / h for the accumulation pass.
                    // e[j] collects (A u)_j / h from lower-triangle elements only, and f sums u'
                    // p.
                    z[j][i] = z[i][j] / h;
                    g = 0;
                    for (int k = 1; k <= j; ++k) g += z[j][k] * z[i][k];
                    for (int k = j + 1; k <= l; ++k) g += z[k][j] * z[i][k];
                    e[j] = g / h;
                    f = f + g * z[j][i];
                }
                // hh = u'p / 2h turns p into q = p - hh u, and the rank-two update A - u q' - q u'
                // is applied to the lower triangle alone.
                LD hh = f / (h + h);
                for (int j = 1; j <= l; ++j) {
                    f = z[i][j];
                    g = e[j] - hh * f;
                    e[j] = g;
                    for (int k = 1; k <= j; ++k) z[j][k] = z[j][k] - f * e[k] - g * z[i][k];
                }
            }
            d[i] = h;
        }
        // Row 1 has no sub-diagonal element, so its entries are set to zero.
        d[1] = 0;
        e[1] = 0;
        // For each row that stored a reflection, the reflection is applied to the transform built
        // so far from rows 1..i-1. Then d[i] takes the reduced diagonal element, and row and
        // column i become those of the identity.
        for (int i = 1; i <= n; ++i) {
            int l = i - 1;
            if (d[i] != 0)
                for (int j = 1; j <= l; ++j) {
                    LD g = 0;
                    for (int k = 1; k <= l; ++k) g += z[i][k] * z[k][j];
                    for (int k = 1; k <= l; ++k) z[k][j] = z[k][j] - g * z[k][i];
                }
            d[i] = z[i][i];
            z[i][i] = 1;
            for (int j = 1; j <= l; ++j) z[i][j] = z[j][i] = 0;
        }
    }
    // Shifted implicit QL iteration on d and e, rotating the columns of z along. It returns false
    // once one eigenvalue needs EigenSweepLimit() sweeps, leaving d and z part-way transformed. b
    // is the largest tolerance macheps * (|d| + |e|) met so far.
    bool Tql2(LD macheps) {
        // After the shift, e[i] couples d[i] and d[i+1]; e[n] = 0 makes the search for a
        // negligible element end at n.
        for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
        e[n] = 0;
        LD f = 0, b = 0;
        for (int l = 1; l <= n; ++l) {
            int j = 0;
            LD h = macheps * (std::fabs(d[l]) + std::fabs(e[l]));
            if (h > b) b = h;
            int m = l;
            while (!(std::fabs(e[m]) <= b)) ++m;
            if (m > l) {
                do {
                    // j counts the sweeps for eigenvalue l, and the limit is checked before each
                    // further sweep.
                    if (j == EigenSweepLimit()) return false;
                    ++j;
                    // h is the eigenvalue of the leading 2x2 block nearer d[l]; picking p + r or p
                    // - r by the sign of p avoids cancellation. For d[l] = 1, d[l+1] = 3, e[l] =
                    // 1: p = 1, h = 1 - 1/(1 + sqrt 2) = 2 - sqrt 2.
                    LD p = (d[l + 1] - d[l]) / (2 * e[l]);
                    LD r = std::sqrt(p * p + 1);
                    h = p >= 0 ? d[l] - e[l] / (p + r) : d[l] - e[l] / (p - r);
                    for (int i = l; i <= n; ++i) d[i] = d[i] - h;
                    f = f + h;
                    p = d[m];
                    LD c = 1, s = 0;
                    // Each rotation divides by the larger of |e[i]| and |p|, keeping c and s
                    // bounded and the squares from overflowing.
                    for (int i = m - 1; i >= l; --i) {
                        LD g = c * e[i];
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
                        ++rotations;
                        // Each rotation mixes columns i and i+1 of z, so z ends holding the
                        // eigenvectors of the input.
                        for (int k = 1; k <= n; ++k) {
                            h = z[k][i + 1];
                            z[k][i + 1] = s * z[k][i] + c * h;
                            z[k][i] = c * z[k][i] - s * h;
                        }
                    }
                    e[l] = s * p;
                    d[l] = c * p;
                } while (!(std::fabs(e[l]) <= b));
            }
            // f is the sum of all shifts subtracted so far, added back here.
            d[l] = d[l] + f;
        }
        // Selection sort into descending order. Because the test is >=, a later equal value takes
        // the place, so for diag(2, 2) the two columns trade places.
        for (int i = 1; i <= n - 1; ++i) {
            int k = i;
            LD p = d[i];
            for (int j = i + 1; j <= n; ++j)
                if (d[j] >= p) {
                    k = j;
                    p = d[j];
                }
            if (k != i) {
                d[k] = d[i];
                d[i] = p;
                for (int r = 1; r <= n; ++r) std::swap(z[r][i], z[r][k]);
            }
        }
        return true;
    }
    // Cholesky-based inverse as written (column sums subtracted in order).
    bool Invert() {
        auto& a = z;
        // Cholesky factor R with A = R'R, built in the upper triangle; a pivot below TinyE returns
        // false with z partly overwritten.
        for (int i = 1; i <= n; ++i) {
            LD s = a[i][i];
            for (int k = 1; k < i; ++k) s -= a[k][i] * a[k][i];
            if (s < TinyE) return false;
            a[i][i] = std::sqrt(s);
            for (int j = i + 1; j <= n; ++j) {
                LD t = a[i][j];
                for (int k = 1; k < i; ++k) t -= a[k][i] * a[k][j];
                a[i][j] = t / a[i][i];
            }
        }
        // Overwrites R with its inverse row by row. Row i uses its own already inverted entries
        // and the still untouched rows below it.
        for (int i = 1; i <= n; ++i) {
            a[i][i] = 1 / a[i][i];
            for (int j = i + 1; j <= n; ++j) {
                LD t = a[i][j] * a[i][i];
                for (int k = i + 1; k <= j - 1; ++k) t += a[i][k] * a[k][j];
                a[i][j] = -t / a[j][j];
            }
        }
        // A^-1 = R^-1 R^-T. Element (i, j) is the dot product of rows i and j of R^-1 from column
        // j on, read before row i's entry is overwritten.
        for (int i = 1; i <= n; ++i) {
            LD s = 0;
            for (int k = i; k <= n; ++k) s += a[i][k] * a[i][k];
            a[i][i] = s;
            for (int j = i + 1; j <= n; ++j) {
                LD t = 0;
                for (int k = j; k <= n; ++k) t += a[i][k] * a[j][k];
                a[i][j] = t;
            }
        }
        // Until here the lower triangle still held A; it now receives the mirrored result.
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j) a[j][i] = a[i][j];
        return true;
    }
    // After Tred2 and Tql2: sum over the kept pairs of z[.][k] z[.][k]' /
    // (d[k] + alpha) with alpha = factor * d[1], upper triangle mirrored.
    std::vector<std::vector<LD>> PseudoInverse(LD factor, LD threshold, LD& alpha) const {
        // alpha scales d[1], which is the largest eigenvalue after the sort. If d[1] is not above
        // NegligibleEigenE, the zero matrix comes back with alpha already set.
        std::vector<std::vector<LD>> p(n + 1, std::vector<LD>(n + 1, 0));
        alpha = factor * d[1];
        if (!(d[1] > NegligibleEigenE)) return p;
        for (int i = 1; i <= n; ++i)
            for (int j = i; j <= n; ++j) {
                LD s = 0;
                for (int k = 1; k <= n; ++k)
                    if (d[k] / d[1] > threshold && d[k] + alpha > 0) s += z[i][k] * z[j][k] / (d[k] + alpha);
                p[i][j] = p[j][i] = s;
            }
        return p;
    }
    // Compares the first 10 bytes of each element rather than using ==, so NaN results can match
    // and zeros of opposite sign are told apart.
    bool SameAs(const TMatrixE& M) const {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                if (std::memcmp(&z[i][j], &M[i][j], 10) != 0) return false;
        return true;
    }
};

// V diag(D) V' against A, V'V against I, D descending.
void ExpectDecomposes(const TMatrixE& A, const TMatrixE& V, const TVectorE& D, LD relTol) {
    const int32_t n = A.Rows;
    TMatrixE R;
    AllocMatrixE(n, n, R);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) {
            LD s = 0;
            for (int32_t k = 1; k <= n; ++k) s += V[i][k] * D[k] * V[j][k];
            R[i][j] = s;
        }
    // The error is relative to A's Frobenius norm, floored at 1, so very small matrices get an
    // absolute tolerance.
    const LD scale = std::max(FrobeniusNorm(A), 1.0L);
    EXPECT_LE(MaxAbsDiff(R, A) / scale, relTol);
    LD worst = 0;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) {
            LD s = 0;
            for (int32_t k = 1; k <= n; ++k) s += V[k][i] * V[k][j];
            worst = std::max(worst, std::fabs(s - (i == j ? 1 : 0)));
        }
    EXPECT_LE(worst, relTol);
    // Non-increasing order, so ties pass.
    for (int32_t k = 1; k < n; ++k) EXPECT_GE(D[k], D[k + 1]);
}

void ExpectSameAsTextbook(const TMatrixE& A, const TMatrixE& V, const TVectorE& D) {
    // The reference runs on its own copy of A; V and D are compared bytewise, with D compared
    // through the first 10 bytes of each value.
    TRef ref(A);
    ref.Tred2(TinyE / MachEpsE);
    ASSERT_TRUE(ref.Tql2(MachEpsE));
    EXPECT_TRUE(ref.SameAs(V));
    for (int32_t k = 1; k <= A.Rows; ++k) EXPECT_EQ(std::memcmp(&ref.d[k], &D[k], 10), 0) << k;
}

TEST(ExtEigen, RandomSymmetricMatricesDecomposeAndMatchTheTextbookOrder) {
    // With n = 1 Tred2 has no rows to reduce, and with n = 2 its only step is skipped. Seeds
    // depend on n, so each size gets its own matrix.
    for (int32_t n : {1, 2, 3, 19, 128, 316}) {
        SCOPED_TRACE(n);
        TMatrixE A, V;
        TVectorE D;
        RandomSymmetric(A, n, 100 + static_cast<unsigned>(n));
        Copy(V, A);
        ASSERT_TRUE(SymEigenE(V, D));
        ASSERT_EQ(D.Count, n);
        ExpectDecomposes(A, V, D, 1e-15L);
        ExpectSameAsTextbook(A, V, D);
    }
}

// The reduction, the accumulation, the rotations and the pseudo-inverse
// share their elements out over threads from moderate sizes on: with one
// thread, three and eight, eigenvalues, eigenvectors and the pseudo-inverse of
// a positive semi-definite Gram matrix (rank-deficient: small eigenvalues
// are dropped) equal the textbook order bit for bit.
TEST(ExtEigen, ThreadedFormsMatchTheTextbookOrder) {
    for (int threads : {1, 3, 8}) {
        TThreadScope scope(threads);
        for (int32_t n : {1, 2, 5, 33, 64, 65, 128, 131, 200}) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", threads " << threads);
            TMatrixE X, G, V, P;
            TVectorE D;
            RandomMatrix(X, n, n / 2 + 1, 300 + static_cast<unsigned>(n));
            MatSelfTMultE(G, X);
            if (n > 100)  // rows without a Householder vector between long steps
                for (int32_t i = 1; i <= n; ++i)
                    for (int32_t j = 1; j <= n; ++j)
                        if (i != j && (i % 9 == 0 || j % 9 == 0)) G[i][j] = 0;
            TRef ref(G);
            ref.Tred2(TinyE / MachEpsE);
            ASSERT_TRUE(ref.Tql2(MachEpsE));
            Copy(V, G);
            ASSERT_TRUE(SymEigenE(V, D));
            EXPECT_TRUE(ref.SameAs(V));
            for (int32_t k = 1; k <= n; ++k) ASSERT_EQ(std::memcmp(&ref.d[k], &D[k], 10), 0) << k;

            // alpha starts at -1, so only a value set by the library can equal the reference's.
            LD refAlpha = 0, alpha = -1;
            const auto refP = ref.PseudoInverse(0.01L, PseudoInverseThreshold, refAlpha);
            Copy(P, G);
            ASSERT_TRUE(PseudoInverseRelLargestE(P, alpha, 0.01L, PseudoInverseThreshold));
            // The reference's alpha is 0.01 times its largest eigenvalue.
            EXPECT_EQ(std::memcmp(&alpha, &refAlpha, 10), 0);
            bool same = true;
            for (int32_t i = 1; i <= n; ++i)
                for (int32_t j = 1; j <= n; ++j) same = same && std::memcmp(&refP[i][j], &P[i][j], 10) == 0;
            EXPECT_TRUE(same);
        }
    }
}

// Matrices with zero rows and blocks make the reduction skip steps.
TEST(ExtEigen, SparseMatricesMatchTheTextbookOrder) {
    TMatrixE A, V;
    TVectorE D;
    const int32_t n = 23;
    RandomSymmetric(A, n, 5);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j)
            if ((i % 5 == 0 || j % 5 == 0 || (i + j) % 3 == 0) && i != j) A[i][j] = 0;
    A[7][7] = 0;
    Copy(V, A);
    ASSERT_TRUE(SymEigenE(V, D));
    ExpectDecomposes(A, V, D, 1e-16L);
    ExpectSameAsTextbook(A, V, D);
}

TEST(ExtEigen, RepeatedAndZeroEigenvalues) {
    TMatrixE A, V;
    TVectorE D, E;
    // The spectrum is given unsorted, with repeats, zeros and a negative value; expected holds the
    // same set in descending order.
    SymmetricWithSpectrum(A, {5, 0, 2, 5, 0, 0, -1}, 7);
    Copy(V, A);
    AllocVectorE(7, E);
    ASSERT_TRUE(SymEigenWorkE(V, D, E));
    const LD expected[] = {5, 5, 2, 0, 0, 0, -1};
    for (int32_t k = 1; k <= 7; ++k) EXPECT_NEAR(static_cast<double>(D[k]), static_cast<double>(expected[k - 1]), 1e-15);
    ExpectDecomposes(A, V, D, 1e-16L);
    ExpectSameAsTextbook(A, V, D);
    // The caller's work vector E, of length 7, is passed in.
    EXPECT_EQ(E.Count, 7);  // a given work vector is kept
}

TEST(ExtEigen, SmallCasesOfTheDefinition) {
    TMatrixE A;
    TVectorE D;
    SetMatrix(A, {{1, 0}, {0, 3}});
    ASSERT_TRUE(SymEigenE(A, D));
    EXPECT_EQ(D[1], 3);
    EXPECT_EQ(D[2], 1);
    // diag(1, 3): the sort exchanges the eigenvalues and their unit columns, so V becomes the
    // exchange matrix.
    EXPECT_EQ(A[1][1], 0);
    EXPECT_EQ(A[1][2], 1);
    EXPECT_EQ(A[2][1], 1);
    EXPECT_EQ(A[2][2], 0);

    // Equal eigenvalues are swapped by the ordering (the later one moves up).
    SetMatrix(A, {{2, 0}, {0, 2}});
    ASSERT_TRUE(SymEigenE(A, D));
    EXPECT_EQ(D[1], 2);
    EXPECT_EQ(D[2], 2);
    EXPECT_EQ(A[1][1], 0);
    EXPECT_EQ(A[1][2], 1);
    EXPECT_EQ(A[2][1], 1);
    EXPECT_EQ(A[2][2], 0);

    SetMatrix(A, {{2, 1}, {1, 2}});
    ASSERT_TRUE(SymEigenE(A, D));
    EXPECT_NEAR(static_cast<double>(D[1]), 3, 1e-18);
    EXPECT_NEAR(static_cast<double>(D[2]), 1, 1e-18);
    const double r = 1 / std::sqrt(2.0);
    // Eigenvector signs are not fixed, so only magnitudes and component products, which are
    // independent of sign, are compared.
    EXPECT_NEAR(std::fabs(static_cast<double>(A[1][1])), r, 1e-15);
    EXPECT_NEAR(static_cast<double>(A[1][1] * A[2][1]), 0.5, 1e-15);   // +-(1, 1)/sqrt 2
    EXPECT_NEAR(static_cast<double>(A[1][2] * A[2][2]), -0.5, 1e-15);  // +-(1, -1)/sqrt 2

    // The upper triangle is not read.
    TMatrixE L, U;
    TVectorE DL, DU;
    // Both matrices share the diagonal and lower triangle and differ only in the upper one (99,
    // -7, 42).
    SetMatrix(L, {{4, 99, -7}, {1, 3, 42}, {0.5, 2, 1}});
    SetMatrix(U, {{4, 1, 0.5}, {1, 3, 2}, {0.5, 2, 1}});
    ASSERT_TRUE(SymEigenE(L, DL));
    ASSERT_TRUE(SymEigenE(U, DU));
    EXPECT_TRUE(BitEqual(L, U));
}

TEST(ExtEigen, IterationLimitIsReportedAsFailure) {
    // A NaN on the diagonal keeps the off-diagonal element from ever
    // falling below the tolerance: the sweep limit is reached.
    TMatrixE A;
    TVectorE D;
    SetMatrix(A, {{std::nanl(""), 1}, {1, 1}});
    EXPECT_FALSE(SymEigenE(A, D));
    // D keeps its size 2 even though the solver failed.
    EXPECT_EQ(D.Count, 2);
}

// The same failure on a size that runs on all threads: the iteration goes on
// far beyond the rotations kept for the other threads, and the rotations made
// until it gives up are applied as in the textbook order. A lower sweep limit
// reaches the failure in a moment (arithmetic on NaN is slow on some
// processors).
TEST(ExtEigen, IterationLimitOnAllThreadsMatchesTheTextbookOrder) {
    struct TLowLimit {
        // The member initializer runs before the constructor body, so saved holds the previous
        // limit. The destructor restores it even when an ASSERT leaves the test early.
        const int saved = EigenSweepLimit();
        TLowLimit() { SetEigenSweepLimit(2000); }
        ~TLowLimit() { SetEigenSweepLimit(saved); }
    } lowLimit;
    const int32_t n = 40;
    TMatrixE A;
    RandomSymmetric(A, n, 17);
    A[n][n] = std::nanl("");
    TRef ref(A);
    ref.Tred2(TinyE / MachEpsE);
    ASSERT_FALSE(ref.Tql2(MachEpsE));
    // More than twice the rotations the other threads are given at once.
    EXPECT_GT(ref.rotations, 2 * 32768) << ref.rotations;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        TThreadScope scope(threads);
        TMatrixE V;
        TVectorE D;
        Copy(V, A);
        // Both thread counts must fail and leave V and D byte-equal to the reference's partial
        // state after its failed Tql2.
        EXPECT_FALSE(SymEigenE(V, D));
        EXPECT_TRUE(ref.SameAs(V));
        for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(std::memcmp(&ref.d[k], &D[k], 10), 0) << k;
    }
}

TEST(ExtEigen, SizeChecks) {
    TMatrixE A, R;
    TVectorE D, E;
    RandomSymmetric(A, 3, 1);
    AllocVectorE(2, D);
    // D of length 2 for a 3 by 3 A is refused, and so is a work vector E of length 4.
    EXPECT_THROW(SymEigenE(A, D), DimensionError);
    FreeVectorE(D);
    AllocVectorE(4, E);
    EXPECT_THROW(SymEigenWorkE(A, D, E), DimensionError);
    RandomMatrix(R, 2, 3, 1);
    // R is 2 by 3, not square.
    EXPECT_THROW(InvertSymPosDefE(R), DimensionError);
}

TEST(ExtInverse, CholeskyInverse) {
    TMatrixE A;
    SetMatrix(A, {{4, 2}, {2, 2}});
    ASSERT_TRUE(InvertSymPosDefE(A));
    // [[4, 2], [2, 2]] has determinant 4 and inverse [[2, -2], [-2, 4]] / 4. These values are
    // exact in binary, so EXPECT_EQ applies.
    EXPECT_EQ(A[1][1], 0.5L);
    EXPECT_EQ(A[1][2], -0.5L);
    EXPECT_EQ(A[2][1], -0.5L);
    EXPECT_EQ(A[2][2], 1);

    SetMatrix(A, {{4, 2}, {2, 1}});  // second pivot 0
    EXPECT_FALSE(InvertSymPosDefE(A));
    SetMatrix(A, {{std::nanl(""), 0}, {0, 1}});
    EXPECT_FALSE(InvertSymPosDefE(A));

    // A random positive definite matrix: the inverse equals the textbook
    // order bit for bit and A*inverse is the identity.
    const int32_t n = 60;
    TMatrixE X, S, Inv, P;
    RandomMatrix(X, n, n + 5, 3);
    MatSelfTMultE(S, X);
    Copy(Inv, S);
    ASSERT_TRUE(InvertSymPosDefE(Inv));
    TRef ref(S);
    ASSERT_TRUE(ref.Invert());
    EXPECT_TRUE(ref.SameAs(Inv));
    MatMatMultE(P, S, Inv);
    LD worst = 0;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) worst = std::max(worst, std::fabs(P[i][j] - (i == j ? 1 : 0)));
    EXPECT_LT(worst, 1e-14L);
    // Exact symmetry, not symmetry within a tolerance.
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) EXPECT_EQ(Inv[i][j], Inv[j][i]);
}

// ---- Pseudo-inverses ----------------------------------------------------------

void Diag(TMatrixE& M, std::initializer_list<LD> d) {
    // Builds a square matrix with d on the diagonal and zeros elsewhere.
    const int32_t n = static_cast<int32_t>(d.size());
    AllocMatrixE(n, n, M);
    FillMatrixE(M, 0);
    int32_t i = 1;
    for (LD x : d) {
        M[i][i] = x;
        ++i;
    }
}

// Checks as many rows as d has entries, each across all M.Cols columns; a tol of 0 demands exact
// values.
void ExpectDiag(const TMatrixE& M, std::initializer_list<LD> d, double tol = 1e-18) {
    int32_t i = 1;
    for (LD x : d) {
        for (int32_t j = 1; j <= M.Cols; ++j)
            EXPECT_NEAR(static_cast<double>(M[i][j]), j == i ? static_cast<double>(x) : 0.0, tol) << i << "," << j;
        ++i;
    }
}

TEST(ExtPseudoInverse, EachRegularisationGivesItsAlpha) {
    TMatrixE A;
    LD alpha = -1;

    Diag(A, {2, 1e-12L});
    ASSERT_TRUE(PseudoInverseFixedE(A, 1e-9L, 0));
    ExpectDiag(A, {0.5L, 0});  // ratio 5e-13 is dropped

    Diag(A, {4, 1});
    // alpha = 1 * 4, so the inverses are 1/(4 + 4) = 0.125 and 1/(1 + 4) = 0.2.
    ASSERT_TRUE(PseudoInverseRelLargestE(A, alpha, 1, 1e-9L));
    EXPECT_EQ(alpha, 4);
    ExpectDiag(A, {0.125L, 0.2L});

    Diag(A, {4, 2});
    // alpha = 1.5 is added to both eigenvalues, giving 1/(4 + 1.5) and 1/(2 + 1.5).
    ASSERT_TRUE(PseudoInverseRelTraceE(A, alpha, 0.5L, 1e-9L));
    EXPECT_EQ(alpha, 1.5L);
    ExpectDiag(A, {1 / 5.5L, 1 / 3.5L});

    Diag(A, {4, 2});
    // alpha = 1 gives 1/(4 + 1) = 0.2 and 1/(2 + 1).
    ASSERT_TRUE(PseudoInverseSnrE(A, alpha, 3, 1e-9L));
    EXPECT_EQ(alpha, 1);
    ExpectDiag(A, {0.2L, 1 / 3.0L});

    // A ratio exactly at the threshold is dropped.
    Diag(A, {1, 0.5L});
    ASSERT_TRUE(PseudoInverseFixedE(A, 0.5L, 0));
    ExpectDiag(A, {1, 0});
}

TEST(ExtPseudoInverse, MoorePenroseOnRankDeficientMatrices) {
    for (int rank : {1, 3, 5}) {
        SCOPED_TRACE(rank);
        std::vector<LD> spectrum(8, 0);
        // Non-zero eigenvalues 1..rank, the rest zero; rank 3 gives {1, 2, 3, 0, 0, 0, 0, 0}.
        for (int k = 0; k < rank; ++k) spectrum[static_cast<size_t>(k)] = 1 + k;
        TMatrixE A, P, AP, PA, APA, PAP;
        SymmetricWithSpectrum(A, spectrum, 11 + static_cast<unsigned>(rank));
        Copy(P, A);
        ASSERT_TRUE(PseudoInverseFixedE(P, PseudoInverseThreshold, 0));
        MatMatMultE(AP, A, P);
        MatMatMultE(PA, P, A);
        MatMatMultE(APA, AP, A);
        MatMatMultE(PAP, PA, P);
        // The four Moore-Penrose conditions: A P A = A, P A P = P, and A P and P A symmetric.
        EXPECT_LT(MaxAbsDiff(APA, A), 1e-16L);
        EXPECT_LT(MaxAbsDiff(PAP, P), 1e-16L);
        for (int32_t i = 1; i <= 8; ++i)
            for (int32_t j = 1; j <= 8; ++j) {
                EXPECT_NEAR(static_cast<double>(AP[i][j]), static_cast<double>(AP[j][i]), 1e-17);
                EXPECT_NEAR(static_cast<double>(PA[i][j]), static_cast<double>(PA[j][i]), 1e-17);
                EXPECT_EQ(P[i][j], P[j][i]);
            }
    }
}

TEST(ExtPseudoInverse, FromEigenEqualsTheDirectRoute) {
    TMatrixE A, V, P, Q;
    TVectorE D;
    TMatrixE X;
    RandomMatrix(X, 12, 30, 5);
    MatSelfTMultE(A, X);
    Copy(V, A);
    ASSERT_TRUE(SymEigenE(V, D));
    AllocMatrixE(12, 12, P);
    for (LD alpha : {0.0L, 0.3L, 12.5L}) {
        // Three alphas; reusing the decomposition must give the same bits as recomputing from A.
        PseudoInverseFromEigenE(V, P, D, alpha);
        Copy(Q, A);
        ASSERT_TRUE(PseudoInverseFixedE(Q, PseudoInverseThreshold, alpha));
        EXPECT_TRUE(BitEqual(P, Q));
    }
}

TEST(ExtPseudoInverse, ZeroOrNegligibleMatrixGivesZero) {
    // An exact zero and a tiny positive value; every route must return exact zeros for both.
    for (LD value : {0.0L, 1e-4940L}) {
        SCOPED_TRACE(static_cast<double>(value));
        TMatrixE A;
        LD alpha = -1;
        AllocMatrixE(3, 3, A);
        FillMatrixE(A, value);
        ASSERT_TRUE(PseudoInverseRelLargestE(A, alpha, 0.1L, PseudoInverseThreshold));
        ExpectDiag(A, {0, 0, 0}, 0);
        FillMatrixE(A, value);
        ASSERT_TRUE(PseudoInverseFixedE(A, PseudoInverseThreshold, 0));
        ExpectDiag(A, {0, 0, 0}, 0);

        TMatrixE V, P;
        TVectorE D;
        AllocMatrixE(3, 3, V);
        FillMatrixE(V, value);
        ASSERT_TRUE(SymEigenE(V, D));
        AllocMatrixE(3, 3, P);
        PseudoInverseFromEigenE(V, P, D, 0);
        ExpectDiag(P, {0, 0, 0}, 0);

        TMatrixE W;
        TVectorE E;
        FillMatrixE(A, value);
        InverseSqrtSymE(A, W, D, E, 1e-6L);
        ExpectDiag(A, {0, 0, 0}, 0);
    }
}

TEST(ExtPseudoInverse, FailureLeavesMatrixAndAlpha) {
    TMatrixE A;
    SetMatrix(A, {{std::nanl(""), 1}, {1, 1}});
    LD alpha = 42;
    // On failure both alpha and A are left as they were.
    EXPECT_FALSE(PseudoInverseRelLargestE(A, alpha, 1, 1e-9L));
    EXPECT_EQ(alpha, 42);
    EXPECT_TRUE(std::isnan(A[1][1]));
    EXPECT_EQ(A[1][2], 1);
}

TEST(ExtInverseSqrt, SquareTimesMatrixIsIdentityAboveTheFloor) {
    TMatrixE A, S, W, S2, I;
    TVectorE D, E;
    TMatrixE X;
    RandomMatrix(X, 3, 7, 9);
    MatSelfTMultE(A, X);
    Copy(S, A);
    // S becomes the inverse square root, so S S A is the identity.
    InverseSqrtSymE(S, W, D, E, 1e-6L);
    MatMatMultE(S2, S, S);
    MatMatMultE(I, S2, A);
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(static_cast<double>(I[i][j]), i == j ? 1.0 : 0.0, 1e-15);

    auto invSqrt = [](TMatrixE& M, LD floor) {
        TMatrixE work;  // fresh work storage of M's size
        TVectorE d, e;
        InverseSqrtSymE(M, work, d, e, floor);
    };
    Diag(A, {4, 1e-8L});
    invSqrt(A, 1e-6L);  // ratio 2.5e-9 below the floor
    ExpectDiag(A, {0.5L, 0});
    // diag(4, 1) gives 4^(-1/2) = 0.5 and 1^(-1/2) = 1; the ratio 1/4 is well above the floor of
    // 1e-6.
    Diag(A, {4, 1});
    invSqrt(A, 1e-6L);
    ExpectDiag(A, {0.5L, 1});
    Diag(A, {4, 1});
    invSqrt(A, 0.25L);  // a ratio equal to the floor is kept
    ExpectDiag(A, {0.5L, 1});

    SetMatrix(A, {{std::nanl(""), 1}, {1, 1}});
    try {
        invSqrt(A, 1e-6L);
        FAIL() << "no error";
    } catch (const StmxError& e) {
        // A failed eigen decomposition makes InverseSqrtSymE throw instead of returning a status.
        EXPECT_STREQ(e.what(), "Eigen-stuff ERROR");
    }
}

}  // namespace
