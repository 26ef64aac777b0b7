#pragma once
// Connectivity text exports as statistics data: the header check, the
// reader that keeps the pairs above the diagonal of every N x N matrix, the
// data rows of a subject (shared with the time-varying spectral texts), and
// the connectivity statistic files.
//
// A file: line 1 starts with 6661999, line 3 with the time frames T of the
// time x frequency decomposition, line 5 with the regions (or electrodes)
// N, line 8 with the matrices M; 13 header lines, then T x M matrices of
// N x N values, each after an empty line. A test has Nt = T x M rows of
// Ne = N(N - 1)/2 pairs per file, pair (p, q) in the order p = 1..N-1,
// q = p+1..N.
#include <cstdint>
#include <string>

#include "RandThresholds.h"
#include "Progress.h"
#include "ResultFiles.h"
#include "TestWork.h"

struct TConnHeader {
    int32_t T = 0, N = 0, M = 0;
    int32_t NumMat() const { return T * M; }
    // N(N - 1)/2 in 64 bits: N may be up to 65536.
    int64_t Pairs() const { return static_cast<int64_t>(N) * (N - 1) / 2; }
};

// The header of the first List A file. A first number other than 6661999:
// "These are not connectivity files."; a file that does not open, a header
// line without a whole number, sizes without a pair (T, M < 1, N < 2), or
// sizes whose T x M matrices of N x N numbers the file is too short to hold
// (at least two bytes a number): "Can't read " + name + CR LF + "Aborting".
// More pairs than a test can hold: "Too many variables per subject: " + n.
TConnHeader CheckConnFile(const std::string& Name);

// Fills Mat (NumMat rows of N(N-1)/2) with the pairs of each matrix. A file
// that starts with 6661999 has 14 header lines (its T, N and M must be those
// of first, else "File " + name + " does not match the first file of List
// A"); any other file 11. False when the file does not open, a token is not
// a number or the file ends before every value was read.
// With events, the program's events run as the file is read (per block and
// per matrix).
bool ReadConnText(const std::string& Name, TMatrix& Mat, const TConnHeader& first, TProgress* events = nullptr);
// ReadConnText, or "Can't read " + name + CR LF + "Aborting".
void ReadConnFile(const std::string& Name, TMatrix& Mat, const TConnHeader& first, TProgress* events = nullptr);

// Data rows over the Nt rows of Ne values of MatA and MatB, one after the
// other (row is 1-based).
void DataRowFromDiff(TTestWork& w, int32_t Row);                // MatA - MatB
void DataRowFromMatrix(TTestWork& w, int32_t Row, bool FromA);  // MatA or MatB
void DataRowMinusDiff(TTestWork& w, int32_t Row);               // row - (MatA - MatB)
void DataRowFromA(TTestWork& w, int32_t Row);                   // MatA

// "t-statistics", NumMat + " = Number of matrices", N + " = Number of
// regions of interest (ROIs)", an empty line, then per matrix the symmetric
// N x N matrix of the pairs' statistics (zero diagonal) and an empty line.
void WriteConnStatFile(int32_t NumMat, int32_t N, const std::string& Name, const TVector& Stat,
                       TProgress* events = nullptr);
// The same without the first line, from row k of M.
void WriteConnStatRow(int32_t NumMat, int32_t N, const std::string& Name, const TMatrix& M, int32_t k,
                      TProgress* events = nullptr);
// The statistic (".txt") and, unless RandMissing, the t table.
void WriteConnResults(int32_t NumMat, int32_t N, const TRunNames& names, bool RandMissing, const TVector& Stat,
                      const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
// The four maps per variable written ("IndVar" + NN + ".txt"), then the r
// table unless RandMissing; no FDR maps.
void WriteConnRegressionResults(int32_t NumMat, int32_t N, const TRunNames& names, bool RandMissing,
                                int32_t IndVarIndex, const TMatrix& CorrCoeff, const TMatrix& Intercept,
                                const TMatrix& Slope, const TMatrix& StandDev, const TRandResult& r,
                                const TMatrix& ExcThresholds, const TMatrix& ExcProbs);

// The file-match message of the readers.
std::string MismatchMessage(const std::string& name);
