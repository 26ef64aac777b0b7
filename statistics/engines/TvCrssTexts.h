#pragma once
// Time-varying spectral text exports as statistics data: the header check,
// the reader and the writers of their statistics.
//
// A file: line 1 starts with the output type (2 log-spectra, 4 log global
// field power are tested), line 3 with the electrodes NE, line 4 with the
// time frames T, line 6 with the matrices M; 13 header lines and an empty
// one. Type 2 holds T x M rows of NE values (an empty line after each time
// frame), type 4 T rows of M values.
#include <cstdint>
#include <string>

#include "RandThresholds.h"
#include "Progress.h"
#include "ResultFiles.h"
#include "uMatToolsDynSingle33.h"

struct TTvCrssTextHeader {
    int32_t Type = 0, NE = 0, T = 0, M = 0;
    int32_t Rows() const { return Type == 2 ? T * M : T; }
    int32_t Cols() const { return Type == 2 ? NE : M; }
};

// The header of the first List A file. A type other than 2 or 4: "These are
// not allowed time-varying cross-spectral text files."; a file that does not
// open, a header line without a whole number, or sizes below 1 or beyond what
// a test can hold: "Can't read " + name + CR LF + "Aborting".
TTvCrssTextHeader CheckTvCrssTextFile(const std::string& Name);

// Fills Mat (Rows x Cols of first): each row Cols numbers, then the rest of
// its line skipped. A file whose type, NE, T or M differ from first's:
// "File " + name + " does not match the first file of List A". False when
// the file does not open, a token is not a number or the file ends before
// every value was read.
// With events, the program's events run as the file is read (per block and
// per row).
bool ReadTvCrssText(const std::string& Name, TMatrix& Mat, const TTvCrssTextHeader& first,
                    TProgress* events = nullptr);
// ReadTvCrssText, or "Can't read " + name + CR LF + "Aborting".
void ReadTvCrssTextFile(const std::string& Name, TMatrix& Mat, const TTvCrssTextHeader& first,
                        TProgress* events = nullptr);

// The statistic as a headerless text matrix of Ne values per line (".txt")
// and, unless RandMissing, the t table.
void WriteTvCrssResults(const TRunNames& names, bool RandMissing, int32_t Ne, const TVector& Stat,
                        const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
// The four maps per variable written as text matrices of Ne values per line
// ("IndVar" + NN + ".txt"), then the r table unless RandMissing; no FDR maps.
void WriteTvCrssRegressionResults(const TRunNames& names, bool RandMissing, int32_t IndVarIndex, int32_t Ne,
                                  const TMatrix& CorrCoeff, const TMatrix& Intercept, const TMatrix& Slope,
                                  const TMatrix& StandDev, const TRandResult& r, const TMatrix& ExcThresholds,
                                  const TMatrix& ExcProbs);
