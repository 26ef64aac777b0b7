#include "ueTOMIRA037a.h"

#include <algorithm>

#include "uTmxParallel.h"

namespace {
constexpr long double BlockFloor = 1e-6L;

void CheckBlocks(const TMatrixArrayE& B, int32_t rows) {
    if (B.Rows != 3 || B.Cols != 3 || 3 * B.Count != rows)
        throw DimensionError("Weight blocks do not match the matrix");
}
// C (3 x 3) := T_v·K_v, C[a][b] = Σ_e T_v[a][e]·Kᵀ[first+b][e], e ascending
// (the sums of MatMatTMultE), from the rows of T_v and the split rows of
// Kᵀ: three sums at a time, each Kᵀ value rebuilt exactly from its pair.
void BlockFromSplitRows(TMatrixE& C, const TMatrixE& Tv, const TTmxOperand& KTSplit, int32_t first) {
    const int32_t NE = Tv.Cols;
    const double* k0 = KTSplit.Row(first);
    const double* k1 = KTSplit.Row(first + 1);
    const double* k2 = KTSplit.Row(first + 2);
    for (int32_t a = 0; a < 3; ++a) {
        const long double* t = Tv.Items[a];
        long double s0 = 0, s1 = 0, s2 = 0;
        for (int32_t e = 0; e < NE; ++e) {
            const long double x = t[e];
            s0 += x * (static_cast<long double>(k0[2 * e]) + k0[2 * e + 1]);
            s1 += x * (static_cast<long double>(k1[2 * e]) + k1[2 * e + 1]);
            s2 += x * (static_cast<long double>(k2[2 * e]) + k2[2 * e + 1]);
        }
        C.Items[a][0] = s0;
        C.Items[a][1] = s1;
        C.Items[a][2] = s2;
    }
}
}  // namespace

void InitWeightBlocks(TMatrixArrayE& B) {
    for (int32_t v = 1; v <= B.Count; ++v) {
        TMatrixE& b = B[v];
        for (int32_t i = 1; i <= b.Rows; ++i)
            for (int32_t j = 1; j <= b.Cols; ++j) b[i][j] = (i == j) ? 1 : 0;
    }
}

void ApplyWeightBlocks(const TMatrixArrayE& B, TMatrixE& A, TMatrixE& Work1, TMatrixE& Work2) {
    CheckBlocks(B, A.Rows);
    const int32_t NE = A.Cols;
    if (Work1.Rows == 0) AllocMatrixE(3, NE, Work1);
    if (Work2.Rows == 0) AllocMatrixE(3, NE, Work2);
    // Each column of a voxel's three rows is read, combined and written
    // back on its own (the sums of MatMatMultE, b ascending), so no copy of
    // the rows is needed; voxels run on all cores.
    ParallelRanges(B.Count, 64, [&](int64_t v0, int64_t v1) {
        for (int64_t v = v0; v < v1; ++v) {
            const TMatrixE& b = B.Items[static_cast<size_t>(v)];
            long double* r0 = A.Items[3 * v];
            long double* r1 = A.Items[3 * v + 1];
            long double* r2 = A.Items[3 * v + 2];
            for (int32_t e = 0; e < NE; ++e) {
                const long double x[3] = {r0[e], r1[e], r2[e]};
                long double* out[3] = {r0 + e, r1 + e, r2 + e};
                for (int32_t a = 0; a < 3; ++a) {
                    const long double* ba = b.Items[a];
                    long double s = 0;
                    s += ba[0] * x[0];
                    s += ba[1] * x[1];
                    s += ba[2] * x[2];
                    *out[a] = s;
                }
            }
        }
    });
}

void WeightedLeadFieldProduct(const TMatrixArrayE& B, const TMatrixE& K, const TTmxOperand* KReady, TMatrixE& M) {
    CheckBlocks(B, K.Cols);
    // Row j of Kwᵀ, terms k0..k1-1: element 3v−3+a is Σ_b B_v[a][b]·K[j][3v−3+b],
    // made on the thread that multiplies it, a block of terms at a time.
    ParMatMatTMultMadeE(M, K, K.Rows, KReady,
                        [&](int32_t j0, int32_t j1, int32_t k0, int32_t k1, long double* const* rows) {
                            for (int32_t j = j0; j < j1; ++j) {
                                const long double* k = K.Items[j];
                                long double* out = rows[j - j0] - k0;
                                for (int32_t c = k0; c < k1;) {
                                    const int32_t first = c - c % 3;
                                    const TMatrixE& b = B.Items[static_cast<size_t>(first / 3)];
                                    const long double x0 = k[first], x1 = k[first + 1], x2 = k[first + 2];
                                    // The voxel's three elements, or those of
                                    // it that fall in the block.
                                    const int32_t end = std::min(k1, first + 3);
                                    for (; c < end; ++c) {
                                        const long double* ba = b.Items[c - first];
                                        long double s = 0;
                                        s += ba[0] * x0;
                                        s += ba[1] * x1;
                                        s += ba[2] * x2;
                                        out[c] = s;
                                    }
                                }
                            }
                        });
}

void UpdateWeightBlocksOf(const TMatrixE& T, const TMatrixE& K, TMatrixArrayE& B, int32_t First, int32_t Last,
                          const TMatrixE* KT, const TTmxOperand* KTReady) {
    const int32_t NE = T.Cols;
    const TTmxOperand* KTSplit = KT && KTReady && KTReady->Matches(*KT) ? KTReady : nullptr;
    TMatrixE Work1, Work2, V;
    TVectorE D, E;
    AllocMatrixE(3, NE, Work1);
    AllocMatrixE(3, NE, Work2);
    AllocMatrixE(3, 3, V);
    AllocVectorE(3, D);
    AllocVectorE(3, E);
    // With Kᵀ at hand the work records' rows are pointed at the rows of T
    // and Kᵀ themselves (no copies); their own rows come back at the end,
    // whatever happens.
    struct TRowsBack {
        TMatrixE& W1;
        TMatrixE& W2;
        long double* r1[3];
        long double* r2[3];
        ~TRowsBack() {
            for (int a = 0; a < 3; ++a) {
                W1.Items[a] = r1[a];
                W2.Items[a] = r2[a];
            }
        }
    } back{Work1, Work2, {Work1.Items[0], Work1.Items[1], Work1.Items[2]},
           {Work2.Items[0], Work2.Items[1], Work2.Items[2]}};
    for (int32_t v = First; v <= Last; ++v) {
        if (KT) {
            for (int32_t a = 0; a < 3; ++a) {
                Work1.Items[a] = T.Items[3 * v - 3 + a];
                Work2.Items[a] = KT->Items[3 * v - 3 + a];
            }
        } else {
            for (int32_t a = 1; a <= 3; ++a) {
                const long double* t = T.Row(3 * v - 3 + a);
                long double* w1 = Work1.Row(a);
                long double* w2 = Work2.Row(a);
                for (int32_t e = 0; e < NE; ++e) {
                    w1[e] = t[e];
                    w2[e] = K.Items[e][3 * v - 4 + a];
                }
            }
        }
        if (KTSplit)
            BlockFromSplitRows(B[v], Work1, *KTSplit, 3 * v - 3);  // T_v·K_v
        else
            MatMatTMultE(B[v], Work1, Work2);  // T_v·K_v
        InverseSqrtSymE(B[v], V, D, E, BlockFloor);
    }
}

void CheckUpdateInputs(const TMatrixE& T, const TMatrixE& K, const TMatrixArrayE& B, const TMatrixE* KT) {
    CheckBlocks(B, T.Rows);
    if (K.Cols != T.Rows || K.Rows != T.Cols) throw DimensionError("UpdateWeightBlocks: dimension mismatch");
    if (KT && (KT->Rows != K.Cols || KT->Cols != K.Rows))
        throw DimensionError("UpdateWeightBlocks: dimension mismatch");
}

long double WeightBlockMean(const TMatrixArrayE& B) {
    long double sum = 0;
    for (int32_t v = 1; v <= B.Count; ++v)
        for (int32_t i = 1; i <= 3; ++i) sum += B[v][i][i];
    return sum / (3 * B.Count);
}

void UpdateWeightBlocks(const TMatrixE& T, const TMatrixE& K, TMatrixArrayE& B, long double& Mean,
                        const TMatrixE* KT, const TTmxOperand* KTReady) {
    CheckUpdateInputs(T, K, B, KT);
    ParallelRanges(B.Count, 64, [&](int64_t v0, int64_t v1) {
        UpdateWeightBlocksOf(T, K, B, static_cast<int32_t>(v0 + 1), static_cast<int32_t>(v1), KT, KTReady);
    });
    Mean = WeightBlockMean(B);
}
