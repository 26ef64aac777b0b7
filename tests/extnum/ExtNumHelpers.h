/*
 * Helpers that build 1-based TMatrixE inputs for the extended-precision tests, either from literal
 * rows, from seeded uniform draws, as symmetric matrices or with a chosen spectrum, and that
 * compare or measure results. Every builder calls AllocMatrixE itself. BitEqual gives the exact
 * checks; FrobeniusNorm and MaxAbsDiff give the tolerant ones.
 */
#pragma once
// Small helpers of the extended-precision tests.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "uMatToolsDyn33.h"

using LD = long double;

inline void SetMatrix(TMatrixE& M, std::initializer_list<std::initializer_list<LD>> rows) {
    const int32_t r = static_cast<int32_t>(rows.size());
    // The width comes from the first row, so rows must not be empty and every row must be as long
    // as the first.
    const int32_t c = static_cast<int32_t>(rows.begin()->size());
    AllocMatrixE(r, c, M);
    int32_t i = 1;
    for (const auto& row : rows) {
        int32_t j = 1;
        for (LD x : row) M[i][j++] = x;
        ++i;
    }
}

inline void RandomMatrix(TMatrixE& M, int32_t rows, int32_t cols, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    AllocMatrixE(rows, cols, M);
    // Each entry takes two draws in row order: a value in [-1, 1) plus a second draw scaled by
    // 1e-10. Entries therefore carry bits below double precision, and the same seed always gives
    // the same matrix.
    for (int32_t i = 1; i <= rows; ++i)
        for (int32_t j = 1; j <= cols; ++j) M[i][j] = static_cast<LD>(u(gen)) + static_cast<LD>(u(gen)) * 1e-10L;
}

inline void RandomSymmetric(TMatrixE& M, int32_t n, unsigned seed) {
    RandomMatrix(M, n, n, seed);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = i + 1; j <= n; ++j) M[j][i] = M[i][j];
}

// Q diag(lambda) Q' with a random orthogonal Q (Gram-Schmidt of a random
// matrix).
inline void SymmetricWithSpectrum(TMatrixE& M, const std::vector<LD>& lambda, unsigned seed) {
    const int32_t n = static_cast<int32_t>(lambda.size());
    TMatrixE Q;
    RandomMatrix(Q, n, n, seed);
    for (int32_t j = 1; j <= n; ++j) {
        // Modified Gram-Schmidt: each projection is taken from the column as already reduced by
        // the earlier, unit-length columns.
        for (int32_t p = 1; p < j; ++p) {
            LD d = 0;
            for (int32_t i = 1; i <= n; ++i) d += Q[i][j] * Q[i][p];
            for (int32_t i = 1; i <= n; ++i) Q[i][j] -= d * Q[i][p];
        }
        LD s = 0;
        for (int32_t i = 1; i <= n; ++i) s += Q[i][j] * Q[i][j];
        s = std::sqrt(s);
        for (int32_t i = 1; i <= n; ++i) Q[i][j] /= s;
    }
    AllocMatrixE(n, n, M);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = i; j <= n; ++j) {
            LD s = 0;
            // Only the upper triangle is summed and both halves receive that sum, so M stays
            // exactly symmetric despite rounding.
            for (int32_t k = 1; k <= n; ++k) s += Q[i][k] * lambda[static_cast<size_t>(k - 1)] * Q[j][k];
            M[i][j] = s;
            M[j][i] = s;
        }
}

inline bool BitEqual(const TMatrixE& A, const TMatrixE& B) {
    if (A.Rows != B.Rows || A.Cols != B.Cols) return false;
    // Compares the first 10 bytes of each entry instead of using ==, so an identical NaN counts as
    // equal and -0 differs from +0.
    for (int32_t i = 1; i <= A.Rows; ++i)
        for (int32_t j = 1; j <= A.Cols; ++j)
            if (std::memcmp(&A[i][j], &B[i][j], 10) != 0) return false;
    return true;
}

inline LD FrobeniusNorm(const TMatrixE& A) {
    LD s = 0;
    for (int32_t i = 1; i <= A.Rows; ++i)
        for (int32_t j = 1; j <= A.Cols; ++j) s += A[i][j] * A[i][j];
    return std::sqrt(s);
}

// Largest |A[i][j] - B[i][j]|.
inline LD MaxAbsDiff(const TMatrixE& A, const TMatrixE& B) {
    LD m = 0;
    for (int32_t i = 1; i <= A.Rows; ++i)
        for (int32_t j = 1; j <= A.Cols; ++j) m = std::max(m, std::fabs(A[i][j] - B[i][j]));
    return m;
}

inline void Copy(TMatrixE& Dest, const TMatrixE& Src) {
    // Dest is sized first because CopyMatrixE throws DimensionError on unequal sizes.
    AllocMatrixE(Src.Rows, Src.Cols, Dest);
    CopyMatrixE(Dest, Src);
}
