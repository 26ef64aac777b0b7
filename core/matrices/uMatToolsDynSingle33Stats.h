#pragma once
// Routines of the single-precision matrix unit that only the statistics
// program uses: sorts, centring, normalisations, and the readers and writer
// of its data files. Sums, means and norms are accumulated in extended
// precision and rounded to single once per stored element. The matrix
// routines work on allocated matrices and never resize them.
#include <string>

#include "uMatToolsDynSingle33.h"

class TProgress;

// Divisors below this are replaced by 1 in the normalisations, so that an
// all-zero frame, column or matrix passes unchanged.
constexpr long double SmallValueTol = 1e-38L;

// v into descending order, in place (heap sort, no extra storage).
void SortDescending(TVector& v);
// idx := the positions of v in ascending order of value (idx is allocated
// with v's count when empty; a different count throws DimensionError).
void IndexSortAscending(const TVector& v, TIntVector& idx);

void CenterRows(TMatrix& m);          // each row minus its mean
void CenterColumns(TMatrix& m);       // each column minus its mean
void NormalizeColumnsL2(TMatrix& m);  // each column over its Euclidean norm
void NormalizeRowsL2(TMatrix& m);     // each row over its Euclidean norm
void NormalizeRowsBySum(TMatrix& m);  // each row over the sum of its elements
void NormalizeByRms(TMatrix& m);      // the whole matrix over its root mean square
void NormalizeByMean(TMatrix& m);     // the whole matrix over its mean

// Fills the allocated m from a text file: per row, as many numbers as m has
// columns (separated by any characters of code 32 or below, so a row may run
// over several lines), then the rest of the line of the row's last number is
// skipped. False when the file does not open, a token is not a number, or
// the file ends before every element was read; the elements read before
// stay in m. With Events, the program's events run as the file is read and
// parsed (per block and per row). With Why, a failure of the reading itself
// leaves there what went wrong (a read error, a file cut short while it was
// read; see ShortReadReason); else "".
bool ReadTextMatrix(const std::string& fileName, TMatrix& m, TProgress* Events = nullptr,
                    std::string* Why = nullptr);
// Fills the allocated m row by row from the start of a headerless file of
// little-endian float32 values; false when it does not open or is short
// (rows read before stay filled). Bytes after the last value are ignored.
// With Events, the program's events run per row; with Why, as ReadTextMatrix.
bool ReadFloatMatrix(const std::string& fileName, TMatrix& m, TProgress* Events = nullptr,
                     std::string* Why = nullptr);
// Writes the values of v as a headerless float32 file (replacing an existing
// one only when complete); false on a write error.
bool WriteFloatVector(const std::string& fileName, const TVector& v);
