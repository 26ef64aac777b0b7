// The long double products of the transformation-matrix routes as they were
// before their rewrite (a 2 x 2 tile in C++, whose accumulators the compiler
// partly keeps on the stack), and the exact route's iteration step on them:
// the reference of the tests and the benchmarks. Not part of any program.
#include "OldEngines.h"

#include <algorithm>

#include "eTmxFrame037Engine.h"
#include "uTmxParallel.h"
#include "ueTOMIRA037a.h"

namespace OldEngine {

namespace {
// One tile of C = A·Bᵀ: rows i..i+NI-1, columns j..j+NJ-1 (0-based), the
// terms k in [k0, k1) added to the sums held in C (started from zero when
// k0 = 0). Each element keeps one sum in ascending k; the sums of a tile
// are independent, which hides the latency of the x87 adds, and a sum
// parked in C between k blocks is stored in full extended precision, so the
// result is that of one uninterrupted loop.
template <int NI, int NJ>
inline void Tile(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, int32_t i, int32_t j, int32_t k0, int32_t k1,
                 bool lowerCorner) {
    long double s[NI][NJ];
    for (int a = 0; a < NI; ++a)
        for (int b = 0; b < NJ; ++b) s[a][b] = (k0 == 0) ? 0.0L : C.Items[i + a][j + b];
    const long double* ar[NI];
    const long double* br[NJ];
    for (int a = 0; a < NI; ++a) ar[a] = A.Items[i + a];
    for (int b = 0; b < NJ; ++b) br[b] = B.Items[j + b];
    for (int32_t k = k0; k < k1; ++k) {
        long double x[NI], y[NJ];
        for (int a = 0; a < NI; ++a) x[a] = ar[a][k];
        for (int b = 0; b < NJ; ++b) y[b] = br[b][k];
        for (int a = 0; a < NI; ++a)
            for (int b = 0; b < NJ; ++b) s[a][b] += x[a] * y[b];
    }
    for (int a = 0; a < NI; ++a)
        for (int b = 0; b < NJ; ++b)
            if (lowerCorner || j + b >= i + a) C.Items[i + a][j + b] = s[a][b];
}

// Rows [i0, i1) of C = A·Bᵀ (0-based; i0 even), all columns or, with
// upperOnly, the columns j >= i. The inner length is cut into blocks that
// stay in the first-level cache while a group of columns is swept.
void DotRows(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, int32_t i0, int32_t i1, bool upperOnly) {
    const int32_t n = A.Cols, m = B.Rows;
    constexpr int32_t kBlock = 256, jBlock = 16;
    for (int32_t jb = upperOnly ? (i0 & ~1) : 0; jb < m; jb += jBlock) {
        const int32_t je = std::min(m, jb + jBlock);
        for (int32_t k0 = 0; k0 < n || k0 == 0; k0 += kBlock) {
            const int32_t k1 = std::min(n, k0 + kBlock);
            for (int32_t i = i0; i < i1; i += 2) {
                const bool twoRows = i + 1 < i1;
                int32_t j = jb;
                if (upperOnly) {
                    if (je <= i) continue;
                    j = std::max(jb, i);  // i is even, so is j
                }
                for (; j < je; j += 2) {
                    const bool twoCols = j + 1 < je;
                    const bool all = !upperOnly;
                    if (twoRows && twoCols) Tile<2, 2>(C, A, B, i, j, k0, k1, all);
                    else if (twoRows) Tile<2, 1>(C, A, B, i, j, k0, k1, all);
                    else if (twoCols) Tile<1, 2>(C, A, B, i, j, k0, k1, all);
                    else Tile<1, 1>(C, A, B, i, j, k0, k1, all);
                }
            }
            if (n == 0) break;
        }
    }
}

void ParDotRows(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, bool upperOnly) {
    const int32_t rows = A.Rows;
    if (rows == 0) return;
    // Tiles of two rows; with the upper triangle only, later rows hold fewer
    // elements, so the chunks are small and taken in turn.
    const int64_t pairs = (rows + 1) / 2;
    ParallelRanges(pairs, 2, [&](int64_t p0, int64_t p1) {
        const int32_t i0 = static_cast<int32_t>(2 * p0);
        const int32_t i1 = static_cast<int32_t>(std::min<int64_t>(2 * p1, rows));
        DotRows(C, A, B, i0, i1, upperOnly);
    });
}
}  // namespace

void ParMatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B) {
    if (A.Cols != B.Cols || (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != B.Rows)))
        throw DimensionError("ParMatMatTMultE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, B.Rows, C);
    ParDotRows(C, A, B, false);
}

void ParMatSelfTMultE(TMatrixE& C, const TMatrixE& A) {
    if (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != A.Rows))
        throw DimensionError("ParMatSelfTMultE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, A.Rows, C);
    ParDotRows(C, A, A, true);
    for (int32_t i = 0; i < C.Rows; ++i)
        for (int32_t j = i + 1; j < C.Cols; ++j) C.Items[j][i] = C.Items[i][j];
}

// Kwᵀ := (B⊙Kᵀ)ᵀ formed row by row from K, as the iteration did it.
void WeightedLeadFieldT(const TMatrixArrayE& B, const TMatrixE& K, TMatrixE& KwT) {
    if (KwT.Rows != K.Rows || KwT.Cols != K.Cols) {
        FreeMatrixE(KwT);
        AllocMatrixE(K.Rows, K.Cols, KwT);
    }
    for (int32_t j = 0; j < K.Rows; ++j) {
        const long double* k = K.Items[j];
        long double* out = KwT.Items[j];
        for (int32_t v = 1; v <= B.Count; ++v) {
            const long double* kv = k + 3 * (v - 1);
            for (int32_t a = 0; a < 3; ++a) {
                const long double* ba = B[v].Items[a];
                long double s = 0;
                s += ba[0] * kv[0];
                s += ba[1] * kv[1];
                s += ba[2] * kv[2];
                out[3 * (v - 1) + a] = s;
            }
        }
    }
}

long double ExactIterationStep(const TExactInputs& In, TExactState& S) {
    static thread_local TMatrixE KwT;
    WeightedLeadFieldT(S.B, S.K, KwT);
    OldEngine::ParMatMatTMultE(S.M, S.K, KwT);
    if (!ExactPseudoInverse(In, S.M)) throw StmxError("Can't invert LF*LF'. Aborting!");
    TransposeE(S.MT, S.M);
    OldEngine::ParMatMatTMultE(S.T, S.KT, S.MT);
    long double m = 0;
    UpdateWeightBlocks(S.T, S.K, S.B, m);
    return m;
}

}  // namespace OldEngine
