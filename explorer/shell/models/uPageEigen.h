#pragma once
// Eigen analysis of an EEG/ERP page without widgets: the spatial covariance
// of the page's electrode values, its eigenvectors (eigenmaps) and
// eigenvalues, the two result files, and the removal of the first
// eigenvector from every frame.
#include <cstdint>
#include <string>

#include "uMatToolsDynSingle33.h"

// C[i][j] += x_i * x_j for 1 <= i <= j <= C.Cols, i <= C.Rows (products in
// extended precision); x holds C.Cols values (0-based).
void AddOuterProductUpper(const float* x, TMatrix& C);
// Symmetric eigen-decomposition of A (n x n; the diagonal and the strict
// lower triangle are read) in extended precision, stored in single
// precision: A := orthonormal eigenvectors as columns, D := eigenvalues in
// descending order (D allocated when empty). False when D has another size
// or an eigenvalue needs more than 50000 sweeps.
bool SymEigen(TMatrix& A, TVector& D);

// Eigenvalues kept: those whose ratio to the largest exceeds this.
inline constexpr long double EigenRetainRatio = 1e-6L;

struct TPageEigenResult {
    std::string MapsFile;     // EEG file with "-EigenMaps.txt"
    std::string SummaryFile;  // EEG file with "-%ExpVar&OmegaCmplx.txt"
    int32_t Retained = 0;     // eigenvalues kept (0 when the largest is not > 0)
    long double ExpVar = 0;   // largest / sum of the kept (0 when none kept)
    long double Omega = 1;    // exp of the entropy of the kept (1 when none kept)
};

enum class TPageEigenOutcome { Done, DecompositionFailed };

// The analysis of rows 1..Page.Rows, columns 1..NE of Page: the covariance
// C = sum_r x_r x_r' (not divided by the frame count), its decomposition,
// the two files beside EEGFileName, then x_r := x_r - (v'x_r) v with v the
// first eigenvector (other columns untouched). DecompositionFailed leaves
// the page and the files as they were. A file that cannot be written
// throws StmxError ("Can't write " + path) before the page is changed.
TPageEigenOutcome PageEigenAnalysis(TMatrix& Page, int32_t NE, const std::string& EEGFileName,
                                    TPageEigenResult& Result);
