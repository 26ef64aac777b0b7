#pragma once
// Extended-precision vectors and matrices: the arithmetic of the
// transformation-matrix routes and of electrode registration. Element, row
// and column numbers start at 1; every sum of products is accumulated in
// long double in ascending order and stored once. Operand sizes are always
// checked: a mismatch throws DimensionError and leaves the result untouched.
//
// The unit has three source files: uMatToolsDyn33.cpp (storage and
// products), uMatToolsDyn33Eigen.cpp (eigen-decomposition, inverses and
// pseudo-inverses) and uMatToolsDyn33Write.cpp (the transformation-matrix
// writer). All of it is declared here; uMatToolsDyn33Eigen.h and
// uMatToolsDyn33Write.h only include this header.
#include <cstdint>
#include <string>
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

// ---- Storage ---------------------------------------------------------------
// Allocation does not clear; allocating into an allocated record releases
// its old blocks first.
void AllocVectorE(int32_t N, TVectorE& V);
void FreeVectorE(TVectorE& V);
void AllocMatrixE(int32_t Rows, int32_t Cols, TMatrixE& M);
void FreeMatrixE(TMatrixE& M);
void AllocMatrixArrayE(int32_t Count, int32_t Rows, int32_t Cols, TMatrixArrayE& R);
void FreeMatrixArrayE(TMatrixArrayE& R);
void FillMatrixE(TMatrixE& M, long double Value);
// Dest := Src; Dest must be allocated with Src's size.
void CopyMatrixE(TMatrixE& Dest, const TMatrixE& Src);

// ---- Products ----------------------------------------------------------------
// Results are allocated when empty (Count or Rows 0), else written in place
// and must have the right size. A result may not be one of the operands.
long double DotProductE(int32_t N, const long double* A, const long double* B);
long double VectorDotE(const TVectorE& A, const TVectorE& B);
void MatVecMultE(TVectorE& Y, const TMatrixE& M, const TVectorE& X);            // Y := M*X
void MatVecToRowE(long double* Row, const TMatrixE& M, const TVectorE& X);      // Row[0..M.Rows-1] := M*X
void MatMatMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);            // C := A*B
void MatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);           // C := A*B'
void MatTMatMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);           // C := A'*B
void MatSelfTMultE(TMatrixE& C, const TMatrixE& A);                             // C := A*A' (exactly symmetric)
void MatTSelfMultE(TMatrixE& C, const TMatrixE& A);                             // C := A'*A (exactly symmetric)
void TransposeE(TMatrixE& B, const TMatrixE& A);                                // B := A'
// Mean[j] := mean of column j of A; column j of A is then reduced by it.
void ColumnMeansE(TVectorE& Mean, TMatrixE& A);
void CenterColumnsE(TMatrixE& A);

// ---- Eigen-decomposition and inverses (uMatToolsDyn33Eigen.cpp) -------------
// Symmetric eigen-decomposition (Householder tridiagonalisation and QL with
// implicit shifts). Reads the diagonal and the strict lower triangle of A;
// A := orthonormal eigenvectors as columns, D := eigenvalues in descending
// order (D allocated when empty). False when one eigenvalue needs more than
// EigenSweepLimit() sweeps; D and A then hold the state at that moment.
bool SymEigenE(TMatrixE& A, TVectorE& D);
// The sweeps the QL iteration makes for one eigenvalue before it gives up:
// 50000. Tests lower it to reach the limit in a moment.
int EigenSweepLimit();
void SetEigenSweepLimit(int limit);
// The same with E as the work vector (allocated and released inside when
// empty).
bool SymEigenWorkE(TMatrixE& A, TVectorE& D, TVectorE& E);
// A := inverse of the symmetric positive definite A (reads the diagonal and
// strict upper triangle; the result is exactly symmetric). False when a
// pivot falls below TinyE; A is then partly overwritten.
bool InvertSymPosDefE(TMatrixE& A);
// InvertSymPosDefE on all cores for large matrices (the lead field's spline
// matrix): every element goes through the same operations in the same
// order, so the result is the same bits with any number of threads (A is
// partly overwritten, in another way, when it returns false).
bool InvertSymPosDefParE(TMatrixE& A);

// Regularised pseudo-inverses: A := sum over the kept eigenpairs of
// v*v' / (lambda + Alpha). A pair is dropped when lambda / lambda_max <=
// Threshold. A matrix whose largest eigenvalue is not above
// NegligibleEigenE gives the zero matrix (nothing is kept). On an eigen
// failure the result is false and A and Alpha are unchanged.
bool PseudoInverseRelLargestE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold);
bool PseudoInverseRelTraceE(TMatrixE& A, long double& Alpha, long double Factor, long double Threshold);
bool PseudoInverseFixedE(TMatrixE& A, long double Threshold, long double Alpha);
bool PseudoInverseSnrE(TMatrixE& A, long double& Alpha, long double Snr, long double Threshold);
// P := the same pseudo-inverse from a decomposition already made (V
// eigenvectors as columns, D descending), threshold 1e-9; P allocated by
// the caller with V's size. V and D are not changed.
void PseudoInverseFromEigenE(const TMatrixE& V, TMatrixE& P, const TVectorE& D, long double Alpha);
// A := A^(-1/2) in place; eigenvalues whose ratio to the largest is below
// Floor count as zero (so a negligible matrix gives the zero matrix). V is
// work storage of A's size (allocated when empty), D and E work vectors.
// An eigen failure throws StmxError("Eigen-stuff ERROR").
void InverseSqrtSymE(TMatrixE& A, TMatrixE& V, TVectorE& D, TVectorE& E, long double Floor);

// Largest eigenvalue below which a symmetric matrix counts as zero for the
// pseudo-inverses and the inverse square root: the skip tolerance of the
// tridiagonal reduction, TinyE / MachEpsE (about 1e-4913).
extern const long double NegligibleEigenE;
// Eigenvalue ratio below which the transformation-matrix routes drop a pair.
constexpr long double PseudoInverseThreshold = 1e-9L;

// ---- Transformation-matrix writer (uMatToolsDyn33Write.cpp) -----------------
// Writes T (3*NumVoxels rows, NumElectrodes columns) in the transformation-
// matrix layout: two float32 header values NumVoxels and NumElectrodes, then
// the rows, each element rounded to the nearest float32. The file appears
// only when complete. False when the file cannot be written (nothing is left
// behind); Why (when given) then receives the message, "Can't write " and
// the file with the system's reason. A NaN or a value beyond the float32 range throws StmxError naming
// the file before anything is written; so does a row count that is not a
// positive multiple of 3.
bool WriteTransfMatrix(const std::string& FileName, const TMatrixE& T, std::string* Why = nullptr);
