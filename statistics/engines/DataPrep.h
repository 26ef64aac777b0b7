#pragma once
// Turning a subject's input files into its data row: the three file readers
// (ERP text, .stmx, .stmx3) with their reference, normalisation and
// logarithm options, the baseline step, the six row builders, and the sizing
// and interval checks that come before any reading.
//
// Intervals and baselines count time frames. A .stmx3 time frame is three
// matrix rows (x, y, z): time frames s..e are rows 3s-2..3e, each
// component's baseline mean is subtracted from that component only, and a
// single test over an interval averages each component apart, giving one
// three-row frame. A data row is frame-major: element (k-1)*Ne + e is value
// e of the k-th matrix row taken.
#include <cstdint>
#include <string>

#include "TestWork.h"

class TProgress;

// Fill the allocated Nt x Ne matrix and apply the options. A file that cannot
// be read (it does not open, a token is not a number, too few numbers, a
// binary file shorter than Nt x 6239 values or holding a value that is not a
// number) ends the job with "Can't read " + name + CR LF + "Aborting"; the
// logarithm of a value <= 0 ends it with "Invalid floating point operation".
// With events, the program's events run as the file is read (per frame).
void ReadErpFile(const std::string& fileName, TMatrix& m, const TPrepChoices& c, TProgress* events = nullptr);
void ReadStmx3File(const std::string& fileName, TMatrix& m, const TPrepChoices& c, TProgress* events = nullptr);
void ReadStmxFile(const std::string& fileName, TMatrix& m, const TPrepChoices& c, TProgress* events = nullptr);

// v := mean of matrix rows first..last (1-based), as float running sums
// divided once by the row count.
void MeanOverFrames(int32_t first, int32_t last, const TMatrix& m, TVector& v);
// Subtracts v from every row.
void SubtractFromRows(TMatrix& m, const TVector& v);

// The two sides of a test: List A and A2 files use the A baseline and
// interval, List B and B2 files the B ones.
enum class TListSide { A, B };
// The baseline step for a file of the given side, when that side's baseline
// is on: each value's (and component's) mean over the side's baseline
// interval, computed into base, is subtracted from all its frames.
void CorrectBaseline(const TTestWork& w, const TPrepChoices& c, TListSide side, TMatrix& m, TVector& base);

// Variables per subject row for the time-frame option (from Nt, Ne and the
// A interval); throws when beyond 2^31 - 1.
int32_t ComputeNumVars(const TTestWork& w, const TPrepChoices& c);
// Whether a design's rows take a B interval (paired, independent and log
// ratio designs) or none (zero mean, both regressions).
enum class TBSide { Absent, Present };
// Every interval in use must lie within 1..T, T the time frames of the first
// List A file (Nt, or Nt/3 for .stmx3): the A interval and (with a B side)
// the B interval unless all frames are tested, and the baseline of each side
// whose baseline is on. Otherwise StmxError("Interval " + start + "..." +
// end + " is beyond the " + T + " time frames of " + name). A file without
// a time frame cannot be read; in-window intervals of A and B must have equal
// lengths ("Interval sizes for A and B must be equal").
void CheckIntervals(const TTestWork& w, const TPrepChoices& c, TBSide b, const std::string& firstFileName);

// Row builders: row is a 1-based row of MatData (MatDataA and MatDataB).
// MatData row := A - B (B absent: A alone, as BuildSingleRow).
void BuildPairedRow(TTestWork& w, const TPrepChoices& c, int32_t row, TBSide b);
// MatData row -= A - B (the second pair of a contrast of contrasts); with a
// single test the difference of means is formed in BaseA.
void SubtractPairedRow(TTestWork& w, const TPrepChoices& c, int32_t row, TBSide b);
// MatData row := A - B, both over the A interval (regression on a contrast).
void BuildContrastRow(TTestWork& w, const TPrepChoices& c, int32_t row);
// MatData row := A.
void BuildSingleRow(TTestWork& w, const TPrepChoices& c, int32_t row);
// MatDataA row := A (A interval), MatDataB row := B (B interval).
void BuildLogRatioRows(TTestWork& w, const TPrepChoices& c, int32_t row);
// MatData row := A over the A interval (IsA) or B over the B interval.
void BuildIndependentRows(TTestWork& w, const TPrepChoices& c, int32_t row, bool IsA);
