#pragma once
// Extended-precision vectors and matrices: the arithmetic of the
// transformation-matrix routes and of electrode registration. Element, row
// and column numbers start at 1; every sum of products is accumulated in
// long double in ascending order and stored once. Operand sizes are always
// checked: a mismatch throws DimensionError and leaves the result untouched.
#include <cstdint>
#include <vector>

#include "MatrixStorage.h"

using TVectorE = TVectorT<long double>;
using TMatrixE = TMatrixT<long double>;

// Count matrices of a common size Rows x Cols, numbered 1..Count (the exact
// route keeps one 3 x 3 weight block per voxel in one of these).
struct TMatrixArrayE {
    int32_t Count = 0, Rows = 0, Cols = 0;
    std::vector<TMatrixE> Items;
    TMatrixE& operator[](int i) { STOMIRA_INDEX_CHECK(i, Count); return Items[static_cast<size_t>(i - 1)]; }
    const TMatrixE& operator[](int i) const { STOMIRA_INDEX_CHECK(i, Count); return Items[static_cast<size_t>(i - 1)]; }
};

// Relative machine precision and smallest positive number assumed by the
// eigen-decomposition; TinyE is also the smallest admissible Cholesky pivot
// of the inverse.
extern const long double MachEpsE;  // nearest 1e-19
extern const long double TinyE;     // nearest 1e-4932 (subnormal)

void AllocVectorE(int32_t N, TVectorE& V);
void FreeVectorE(TVectorE& V);
void AllocMatrixE(int32_t Rows, int32_t Cols, TMatrixE& M);
void FreeMatrixE(TMatrixE& M);
void AllocMatrixArrayE(int32_t Count, int32_t Rows, int32_t Cols, TMatrixArrayE& R);
void FreeMatrixArrayE(TMatrixArrayE& R);
void FillMatrixE(TMatrixE& M, long double Value);
void CopyMatrixE(TMatrixE& Dest, const TMatrixE& Src);
long double DotProductE(int32_t N, const long double* A, const long double* B);
long double VectorDotE(const TVectorE& A, const TVectorE& B);
void MatVecMultE(TVectorE& Y, const TMatrixE& M, const TVectorE& X);
void MatVecToRowE(long double* Row, const TMatrixE& M, const TVectorE& X);
void MatMatMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);
void MatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);
void MatTMatMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);
void MatSelfTMultE(TMatrixE& C, const TMatrixE& A);
void MatTSelfMultE(TMatrixE& C, const TMatrixE& A);
void TransposeE(TMatrixE& B, const TMatrixE& A);
void ColumnMeansE(TVectorE& Mean, TMatrixE& A);
void CenterColumnsE(TMatrixE& A);
// The eigen-decomposition, inverses and pseudo-inverses of this unit are
// declared in uMatToolsDyn33Eigen.h; the matrix writer in uMatToolsDyn33Write.h.
