#pragma once
// The result files of a statistics test: never-overwriting names, the
// maximum statistic per frame ("-MaxStatistics.txt"), the statistic as text
// or image, the three-component reduction, the ERP text regression maps, and
// the thresholds table ("-Thresholds&ExtremePs.txt") in its four variants.
//
// Names: every output of one run carries the same number, the smallest
// (none, 1, 2, ...) for which none of the run's names exists, the set-up
// files included. A driver collects the suffixes of everything the run
// writes (StatResultSuffixes or RegressionResultSuffixes, plus
// TestSetupSuffixes), calls ChooseRunNames once before writing, and gives
// the result to the writers and the set-up writers.
//
// Text lines end with CR LF; each file is written completely under a
// temporary name and then renamed, and a file that cannot be written ends
// the job with StmxError("Can't write " + name + the system's reason). With
// a progress, the program's events run while the files are written (per
// line of text, per block of values).
#include <cstdint>
#include <string>
#include <vector>

#include "Progress.h"
#include "RandThresholds.h"
#include "SafeOutput.h"  // CantWriteMessage
#include "uMatToolsDynSingle33.h"

class TBinaryWriter;

// The output names of one run: Base with its extension replaced by Number
// and a suffix; and the progress whose events run while they are written.
struct TRunNames {
    std::string Base;
    std::string Number;  // "" for the first run, else "1", "2", ...
    TProgress* Events = nullptr;
    std::string Name(const std::string& suffix) const;
};

// The smallest number for which none of the names with these suffixes exists.
TRunNames ChooseRunNames(const std::string& base, const std::vector<std::string>& suffixes);
// One output on its own: Base with its extension replaced by Suffix, or by
// "1" + Suffix, "2" + Suffix, ... while that file exists.
std::string UniqueOutputName(const std::string& base, const std::string& suffix);

// What a test writes, for the choice of its number.
enum class TResultKind { Erp, Stmx, Stmx3 };
std::vector<std::string> StatResultSuffixes(TResultKind kind);
// The regression maps of the variables written (IndVarIndex, or 1..K when 0)
// with the data kind's extension (".txt", ".stmx", ".crss"), and the table.
std::vector<std::string> RegressionResultSuffixes(const std::string& ext, int32_t IndVarIndex, int32_t K);
std::vector<std::string> TestSetupSuffixes();

// An output of this name can be written as the writers write it: the name
// can be created (mustBeNew: and no such file exists), and so can the
// temporary file it is written under first. When not, reason receives the
// system's words ("" when it gave none).
bool CanWriteOutput(const std::string& name, bool mustBeNew, std::string& reason);
// "IndVar" + k with at least two digits + ext: IndVar03.txt, IndVar123.stmx.
std::string RegressionTail(int32_t k, const std::string& ext);

// The thresholds table variants.
enum class TThresholdTable {
    T,          // t heads, three rows, exceedence section
    R,          // r heads and rows, exceedence section
    TwoTailed,  // t heads, the two-tailed row only, exceedence section
    CrssT,      // t heads and rows, no exceedence section
    CrssR,      // r heads and rows, no exceedence section
};
void WriteThresholdsTable(const std::string& name, TThresholdTable variant, const TRandResult& r,
                          const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
// Fixed point with d decimals right-aligned in w characters (wider when the
// number needs it); text right-aligned in w characters.
std::string FixField(long double x, int w, int d);
std::string LabelField(const std::string& text, int w);

// "-MaxStatistics.txt": per complete block of B values the value of largest
// magnitude with its sign (a tie writes the minimum), one per line.
void WriteMaxStatistics(const TRunNames& names, int32_t B, const TVector& Stat);
// Stat as lines of B values (a trailing incomplete line is not written).
void WriteStatTextMatrix(const std::string& name, int32_t B, const TVector& Stat, TProgress* events = nullptr);
// Row k of M as L lines of B values.
void WriteStatTextRow(const std::string& name, int32_t L, int32_t B, const TMatrix& M, int32_t k,
                      TProgress* events = nullptr);
// Values j*L*B + 1 .. (j+1)*L*B of V as L lines of B values.
void WriteStatTextSlice(const std::string& name, int32_t L, int32_t B, const TVector& V, int32_t j,
                        TProgress* events = nullptr);
// count float32 values in blocks, letting events run between them.
void WriteFloatBlocks(TBinaryWriter& out, const float* values, int64_t count, TProgress* events);
// A file of count float32 values, written so.
void WriteFloatFile(const std::string& name, const float* values, int64_t count, TProgress* events);

// The results of the ERP text and .stmx tests (not regressions): the maximum
// statistics, the statistic, the FDR maps when FdrOn, and the t table unless
// RandMissing.
void WriteErpResults(const TRunNames& names, bool RandMissing, int32_t Ne, const TVector& Stat,
                     const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
void WriteStmxResults(const TRunNames& names, bool RandMissing, int32_t Ne, const TVector& Stat,
                      const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
// Three-component statistic: the reduced image (per time frame and voxel the
// largest absolute x, y or z value), its maximum statistics, and the
// two-tailed table unless RandMissing. Work (at least Stat.Count/Nvox rows of
// Nvox values) is overwritten.
void WriteStmx3Results(const TRunNames& names, bool RandMissing, int32_t Nvox, const TVector& Stat,
                       const TRandResult& r, TMatrix& Work, const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
void WriteStmx3Reduced(const std::string& name, int32_t Nvox, int32_t Rows, TMatrix& Work, const TVector& V,
                       int32_t Frames, TProgress* events = nullptr);
// "-MaxStatistics.txt" of the reduced image in the first Frames rows of Work.
void WriteMaxStatisticsRows(const TRunNames& names, int32_t Frames, int32_t Nvox, const TMatrix& Work);
// ERP text regressions: four maps per variable written, FDR maps when FdrOn,
// and the r table unless RandMissing.
void WriteErpRegressionResults(const TRunNames& names, bool RandMissing, int32_t IndVarIndex, int32_t Ne,
                               const TMatrix& CorrCoeff, const TMatrix& Intercept, const TMatrix& Slope,
                               const TMatrix& StandDev, const TRandResult& r, const TMatrix& ExcThresholds,
                               const TMatrix& ExcProbs);
