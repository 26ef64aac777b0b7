#include "uMatToolsDyn33.h"

#include <algorithm>
#include <vector>

// Every product element is one sum accumulated from zero in long double with
// k ascending. The loops below are arranged for the memory hierarchy (rows
// read contiguously, several independent sums in flight, long operands cut
// into k-blocks whose partial sums are kept in the long double result), but
// each element still receives exactly the same additions in the same order,
// so the results are bit for bit those of the plain triple loop.

const long double MachEpsE = 1e-19L;
const long double TinyE = 1e-4932L;

namespace {

void Require(bool ok, const char* what) {
    if (!ok) throw DimensionError(std::string("Matrix dimensions do not agree: ") + what);
}

template <typename R, typename O>
void RequireDistinct(const R& result, const O& operand, const char* what) {
    if (static_cast<const void*>(&result) == static_cast<const void*>(&operand))
        throw DimensionError(std::string("Result is also an operand: ") + what);
}

// Length of the k-blocks of the row-by-row dot products.
constexpr int32_t KBlock = 512;
// Rows of the second operand summed against every row of the first while
// their k-block stays in the second-level cache.
constexpr int32_t JBlock = 32;

// c[j] (j = j0..j1-1) += sum over k = k0..k1-1 of a[k]*b[j][k], each element
// a running sum continued in ascending k. Four sums at once keep the
// floating-point unit busy and the sums in registers; each sum stays a
// strict sequence of additions.
void DotBlockRow(long double* c, const long double* a, long double* const* b, int32_t j0, int32_t j1, int32_t k0,
                 int32_t k1) {
    int32_t j = j0;
    for (; j + 4 <= j1; j += 4) {
        const long double* b0 = b[j];
        const long double* b1 = b[j + 1];
        const long double* b2 = b[j + 2];
        const long double* b3 = b[j + 3];
        long double s0 = c[j], s1 = c[j + 1], s2 = c[j + 2], s3 = c[j + 3];
        for (int32_t k = k0; k < k1; ++k) {
            const long double x = a[k];
            s0 += x * b0[k];
            s1 += x * b1[k];
            s2 += x * b2[k];
            s3 += x * b3[k];
        }
        c[j] = s0;
        c[j + 1] = s1;
        c[j + 2] = s2;
        c[j + 3] = s3;
    }
    for (; j < j1; ++j) {
        const long double* bj = b[j];
        long double s = c[j];
        for (int32_t k = k0; k < k1; ++k) s += a[k] * bj[k];
        c[j] = s;
    }
}

// Rows i0..i1-1 of C := (rows of A) times (rows of B)', each of length n; with
// Upper only j >= i. A row i of the block is aRows[i - i0].
void RowDotProducts(TMatrixE& C, int32_t i0, int32_t i1, long double* const* aRows, long double* const* bRows,
                    int32_t n, bool Upper) {
    for (int32_t i = i0; i < i1; ++i) std::fill(C.Items[i] + (Upper ? i : 0), C.Items[i] + C.Cols, 0.0L);
    for (int32_t k0 = 0; k0 < n; k0 += KBlock) {
        const int32_t k1 = std::min(n, k0 + KBlock);
        for (int32_t j0 = 0; j0 < C.Cols; j0 += JBlock) {
            const int32_t j1 = std::min(C.Cols, j0 + JBlock);
            for (int32_t i = i0; i < i1; ++i) {
                if (Upper && i >= j1) break;
                DotBlockRow(C.Items[i], aRows[i - i0], bRows, Upper ? std::max(i, j0) : j0, j1, k0, k1);
            }
        }
    }
}

void MirrorUpper(TMatrixE& C) {
    for (int32_t i = 0; i < C.Rows; ++i)
        for (int32_t j = i + 1; j < C.Cols; ++j) C.Items[j][i] = C.Items[i][j];
}

void TransposeInto(TMatrixE& B, const TMatrixE& A) {
    // Square tiles keep both the rows read and the rows written in cache.
    constexpr int32_t T = 32;
    for (int32_t i0 = 0; i0 < A.Rows; i0 += T)
        for (int32_t j0 = 0; j0 < A.Cols; j0 += T) {
            const int32_t i1 = std::min(A.Rows, i0 + T), j1 = std::min(A.Cols, j0 + T);
            for (int32_t i = i0; i < i1; ++i) {
                const long double* a = A.Items[i];
                for (int32_t j = j0; j < j1; ++j) B.Items[j][i] = a[j];
            }
        }
}

// C := A'*B (only j >= i when Upper, B being A then). Column i of A and
// column j of B are gathered into rows (a block of A's columns at a time),
// so that each element is a dot product summed in registers.
void TransposedProducts(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, bool Upper) {
    constexpr int32_t IBlock = 32;
    TMatrixE Bt, Ablock;
    AllocMatrixE(B.Cols, B.Rows, Bt);
    TransposeInto(Bt, B);
    if (C.Rows == 0) return;
    AllocMatrixE(std::min(IBlock, C.Rows), A.Rows, Ablock);
    for (int32_t i0 = 0; i0 < C.Rows; i0 += IBlock) {
        const int32_t i1 = std::min(C.Rows, i0 + IBlock);
        for (int32_t k = 0; k < A.Rows; ++k) {
            const long double* a = A.Items[k];
            for (int32_t i = i0; i < i1; ++i) Ablock.Items[i - i0][k] = a[i];
        }
        RowDotProducts(C, i0, i1, Ablock.Items, Bt.Items, A.Rows, Upper);
    }
}

}  // namespace

void AllocVectorE(int32_t N, TVectorE& V) { V.Allocate(N); }
void FreeVectorE(TVectorE& V) { V.Release(); }
void AllocMatrixE(int32_t Rows, int32_t Cols, TMatrixE& M) { M.Allocate(Rows, Cols); }
void FreeMatrixE(TMatrixE& M) { M.Release(); }

void AllocMatrixArrayE(int32_t Count, int32_t Rows, int32_t Cols, TMatrixArrayE& R) {
    if (Count < 0 || Rows < 0 || Cols < 0) throw DimensionError("Negative matrix array size");
    FreeMatrixArrayE(R);
    R.Items.resize(static_cast<size_t>(Count));
    for (TMatrixE& m : R.Items) AllocMatrixE(Rows, Cols, m);
    R.Count = Count;
    R.Rows = Rows;
    R.Cols = Cols;
}

void FreeMatrixArrayE(TMatrixArrayE& R) {
    for (TMatrixE& m : R.Items) FreeMatrixE(m);
    R.Items.clear();
    R.Items.shrink_to_fit();
    R.Count = R.Rows = R.Cols = 0;
}

void FillMatrixE(TMatrixE& M, long double Value) {
    for (int32_t i = 0; i < M.Rows; ++i) std::fill(M.Items[i], M.Items[i] + M.Cols, Value);
}

void CopyMatrixE(TMatrixE& Dest, const TMatrixE& Src) {
    Require(Dest.Rows == Src.Rows && Dest.Cols == Src.Cols, "CopyMatrixE");
    if (&Dest == &Src) return;
    for (int32_t i = 0; i < Dest.Rows; ++i) std::copy(Src.Items[i], Src.Items[i] + Src.Cols, Dest.Items[i]);
}

long double DotProductE(int32_t N, const long double* A, const long double* B) {
    long double s = 0;
    for (int32_t k = 0; k < N; ++k) s += A[k] * B[k];
    return s;
}

long double VectorDotE(const TVectorE& A, const TVectorE& B) {
    Require(A.Count == B.Count, "VectorDotE");
    return DotProductE(A.Count, A.Items, B.Items);
}

void MatVecMultE(TVectorE& Y, const TMatrixE& M, const TVectorE& X) {
    Require(M.Cols == X.Count && (Y.Count == 0 || Y.Count == M.Rows), "MatVecMultE");
    RequireDistinct(Y, X, "MatVecMultE");
    if (Y.Count == 0) AllocVectorE(M.Rows, Y);
    for (int32_t i = 0; i < M.Rows; ++i) Y.Items[i] = DotProductE(M.Cols, M.Items[i], X.Items);
}

void MatVecToRowE(long double* Row, const TMatrixE& M, const TVectorE& X) {
    Require(M.Cols == X.Count, "MatVecToRowE");
    for (int32_t i = 0; i < M.Rows; ++i) Row[i] = DotProductE(M.Cols, M.Items[i], X.Items);
}

void MatMatMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B) {
    Require(A.Cols == B.Rows && (C.Rows == 0 || (C.Rows == A.Rows && C.Cols == B.Cols)), "MatMatMultE");
    RequireDistinct(C, A, "MatMatMultE");
    RequireDistinct(C, B, "MatMatMultE");
    if (C.Rows == 0) AllocMatrixE(A.Rows, B.Cols, C);
    if (B.Rows <= 16) {
        // A short inner length (the 3 x 3 blocks of the routes): the same
        // sums straight from the rows of B, without a transposed copy.
        for (int32_t i = 0; i < A.Rows; ++i) {
            const long double* a = A.Items[i];
            long double* c = C.Items[i];
            for (int32_t j = 0; j < B.Cols; ++j) {
                long double s = 0;
                for (int32_t k = 0; k < B.Rows; ++k) s += a[k] * B.Items[k][j];
                c[j] = s;
            }
        }
        return;
    }
    // C[i][j] is the dot product of row i of A and column j of B: with B
    // transposed once, it is summed in registers like the other products.
    TMatrixE Bt;
    AllocMatrixE(B.Cols, B.Rows, Bt);
    TransposeInto(Bt, B);
    RowDotProducts(C, 0, C.Rows, A.Items, Bt.Items, A.Cols, false);
}

void MatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B) {
    Require(A.Cols == B.Cols && (C.Rows == 0 || (C.Rows == A.Rows && C.Cols == B.Rows)), "MatMatTMultE");
    RequireDistinct(C, A, "MatMatTMultE");
    RequireDistinct(C, B, "MatMatTMultE");
    if (C.Rows == 0) AllocMatrixE(A.Rows, B.Rows, C);
    RowDotProducts(C, 0, C.Rows, A.Items, B.Items, A.Cols, false);
}

void MatTMatMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B) {
    Require(A.Rows == B.Rows && (C.Rows == 0 || (C.Rows == A.Cols && C.Cols == B.Cols)), "MatTMatMultE");
    RequireDistinct(C, A, "MatTMatMultE");
    RequireDistinct(C, B, "MatTMatMultE");
    if (C.Rows == 0) AllocMatrixE(A.Cols, B.Cols, C);
    TransposedProducts(C, A, B, false);
}

void MatSelfTMultE(TMatrixE& C, const TMatrixE& A) {
    Require(C.Rows == 0 || (C.Rows == A.Rows && C.Cols == A.Rows), "MatSelfTMultE");
    RequireDistinct(C, A, "MatSelfTMultE");
    if (C.Rows == 0) AllocMatrixE(A.Rows, A.Rows, C);
    RowDotProducts(C, 0, C.Rows, A.Items, A.Items, A.Cols, true);
    MirrorUpper(C);
}

void MatTSelfMultE(TMatrixE& C, const TMatrixE& A) {
    Require(C.Rows == 0 || (C.Rows == A.Cols && C.Cols == A.Cols), "MatTSelfMultE");
    RequireDistinct(C, A, "MatTSelfMultE");
    if (C.Rows == 0) AllocMatrixE(A.Cols, A.Cols, C);
    TransposedProducts(C, A, A, true);
    MirrorUpper(C);
}

void TransposeE(TMatrixE& B, const TMatrixE& A) {
    Require(B.Rows == 0 || (B.Rows == A.Cols && B.Cols == A.Rows), "TransposeE");
    RequireDistinct(B, A, "TransposeE");
    if (B.Rows == 0) AllocMatrixE(A.Cols, A.Rows, B);
    TransposeInto(B, A);
}

void ColumnMeansE(TVectorE& Mean, TMatrixE& A) {
    Require(Mean.Count == 0 || Mean.Count == A.Cols, "ColumnMeansE");
    // A mean over no rows would divide by zero.
    Require(A.Rows > 0, "ColumnMeansE of a matrix without rows");
    if (Mean.Count == 0) AllocVectorE(A.Cols, Mean);
    long double* m = Mean.Items;
    std::fill(m, m + A.Cols, 0.0L);
    for (int32_t i = 0; i < A.Rows; ++i) {
        const long double* a = A.Items[i];
        for (int32_t j = 0; j < A.Cols; ++j) m[j] += a[j];
    }
    for (int32_t j = 0; j < A.Cols; ++j) m[j] /= A.Rows;
    for (int32_t i = 0; i < A.Rows; ++i) {
        long double* a = A.Items[i];
        for (int32_t j = 0; j < A.Cols; ++j) a[j] -= m[j];
    }
}

void CenterColumnsE(TMatrixE& A) {
    TVectorE mean;
    ColumnMeansE(mean, A);
}
