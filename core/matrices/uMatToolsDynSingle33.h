#pragma once
// Single-precision vectors and matrices: the working arithmetic of the three
// programs. Element, row and column numbers start at 1. Sums of products are
// accumulated in extended precision (long double) and rounded to single once
// per stored element. Operand sizes are always checked: a mismatch throws
// DimensionError and leaves the result untouched.
#include <cstdint>
#include <string>
#include <vector>

#include "MatrixStorage.h"

class TProgress;

using TVector = TVectorT<float>;
using TIntVector = TVectorT<int32_t>;
using TMatrix = TMatrixT<float>;
using TIntMatrix = TMatrixT<int32_t>;

// One matrix per band or frequency, numbered 1..Count.
struct TMatrixArray {
    std::vector<TMatrix> Items;
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TMatrix& operator[](int i) { STOMIRA_INDEX_CHECK(i, Count()); return Items[static_cast<size_t>(i - 1)]; }
    const TMatrix& operator[](int i) const { STOMIRA_INDEX_CHECK(i, Count()); return Items[static_cast<size_t>(i - 1)]; }
};

// A two-dimensional array of matrices: entry (i, j) is matrix j of row i,
// i = 1..N1 (time frames), j = 1..N2 (bands or frequencies).
struct TMatrixGrid {
    int32_t N1 = 0, N2 = 0;
    std::vector<TMatrix> Items;  // row-major, N1 x N2
    TMatrix& operator()(int i, int j) {
        STOMIRA_INDEX_CHECK(i, N1);
        STOMIRA_INDEX_CHECK(j, N2);
        return Items[static_cast<size_t>(i - 1) * static_cast<size_t>(N2) + static_cast<size_t>(j - 1)];
    }
};

// Tolerances of the numeric units (one set of names for the whole system).
constexpr long double CholeskyTol = 1e-38L;  // smallest admissible Cholesky pivot
constexpr long double EigenTol = 1e-7L;      // single-precision eigen routines

void AllocVector(int32_t N, TVector& V);
void FreeVector(TVector& V);
void AllocIntVector(int32_t N, TIntVector& V);
void FreeIntVector(TIntVector& V);
void AllocMatrix(int32_t Rows, int32_t Cols, TMatrix& M);
void FreeMatrix(TMatrix& M);
void AllocIntMatrix(int32_t Rows, int32_t Cols, TIntMatrix& M);
void FreeIntMatrix(TIntMatrix& M);
void FillMatrix(TMatrix& M, float Value);
void FillVector(TVector& V, float Value);
void FillIntVector(TIntVector& V, int32_t Value);
void FillIntMatrix(TIntMatrix& M, int32_t Value);
// Dest := Src, Dest allocated; Src must have Dest's size.
void CopyMatrix(TMatrix& Dest, const TMatrix& Src);
// Sum of A[k]*B[k], k = 1..N, in extended precision.
long double DotProduct(int32_t N, const float* A, const float* B);
// Y := A*X (Y allocated with A.Rows elements when its Count is 0).
void MatVecMult(TVector& Y, const TMatrix& A, const TVector& X);
// C := A*B (C allocated when C.Rows is 0).
void MatMatMult(TMatrix& C, const TMatrix& A, const TMatrix& B);
// C := A*B' (C allocated when C.Rows is 0).
void MatMatTMult(TMatrix& C, const TMatrix& A, const TMatrix& B);
// In-place Cholesky factor A = U'U in the upper triangle; false at the first
// pivot below CholeskyTol.
bool CholeskyInPlace(TMatrix& A);
long double LogDetFromCholesky(const TMatrix& A);
// P += A1*A2 - B1*B2; Q += A1*B2 + A2*B1, each rounded to single on store.
void ComplexMulAdd(float& P, float& Q, long double A1, long double B1, long double A2, long double B2);
// Adds x*x' (x = X1 + i*X2) into the packed Hermitian S.
void AccumulateCrossSpectrum(const TVector& X1, const TVector& X2, TMatrix& S);
// Reads Rows*Cols float32 values, row by row, from the start of a headerless
// file; false (M released) when the file is missing or short.
bool ReadMatrixRaw(int32_t Rows, int32_t Cols, const std::string& FileName, TMatrix& M);
// Reads a transformation-matrix file into M (3*NumVoxels x NumElectrodes);
// false (M released) when it is missing, its header is not two counts >= 1
// or its size is not exactly 8 + 12*NumVoxels*NumElectrodes bytes.
bool ReadTransfMatrix(const std::string& FileName, TMatrix& M);
// Arrays and grids of matrices, allocated zeroed. A job's accumulators can
// take hundreds of megabytes, whose pages are slow to make on a busy machine:
// with a Progress the job's events run at every matrix made, zeroed or freed.
void AllocMatrixArray(int32_t Count, int32_t Rows, int32_t Cols, TMatrixArray& Arr, TProgress* Progress = nullptr);
void FreeMatrixArray(int32_t Count, TMatrixArray& Arr, TProgress* Progress = nullptr);
void AllocMatrixGrid(int32_t N1, int32_t N2, int32_t Rows, int32_t Cols, TMatrixGrid& Grid,
                     TProgress* Progress = nullptr);
void FreeMatrixGrid(int32_t N1, int32_t N2, TMatrixGrid& Grid, TProgress* Progress = nullptr);
// Sets every element of every matrix to 0.
void ZeroMatrices(std::vector<TMatrix>& Matrices, TProgress* Progress = nullptr);
// Re := Re H (symmetric), Im := Im H (antisymmetric) of the packed Hermitian S.
void SplitHermitian(const TMatrix& S, TMatrix& Re, TMatrix& Im);
// Dest[DestRow+i][DestCol+j] := Src[SrcRow+i][SrcCol+j], i, j = 0..Size-1.
void CopyBlock(const TMatrix& Src, TMatrix& Dest, int32_t SrcRow, int32_t SrcCol, int32_t DestRow,
               int32_t DestCol, int32_t Size);
// Big := [[Re, -Im], [Im, Re]] (Big 2n x 2n, allocated by the caller).
void HermitianToRealBlock(const TMatrix& Re, const TMatrix& Im, TMatrix& Big);
