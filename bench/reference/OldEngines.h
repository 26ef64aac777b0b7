#pragma once
// Copies of the heavy engines as they were before their speed rewrite, kept
// outside the programs as the reference of the byte-comparison tests and of
// the benchmarks (old engine, new engine and an outside reference in one
// run). Each routine has the signature and the behaviour of the product's
// routine of the same name (without the job's progress where the product's
// routine takes one only to let the job's events run); they share the
// product's unit state and work records (the loaded transformation matrix,
// TExactState, TConnectivityWork).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Progress.h"
#include "eTmxFrame037Engine.h"
#include "uCrsStuff19.h"
#include "uEEG2Tmx15.h"
#include "uMatToolsDyn33.h"
#include "uTvCrsStuff31.h"

namespace OldEngine {

// EEG/ERP text to ".stmx" / ".stmx3" (uEEG2Tmx15).
TEegConversion Eeg2Stmx(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                        int64_t FirstTF, int64_t LastTF, bool& Stopped);
TEegConversion Eeg2Stmx3(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                         int64_t FirstTF, int64_t LastTF, bool& Stopped);

// Cross-spectra to ".stmx" (uEEG2Tmx15Crss).
void CrssToVoxelPower(TVector& J, const TMatrix& Q, const TMatrix& S);
void CrssToVoxelPowerOnTheFly(TVector& J, const TMatrix& T, const TMatrix& S);
TCrssConversion Crss2Stmx(TProgress& Progress, const std::string& CrssFile, const std::string& OutFile,
                          bool& Stopped);
TCrssConversion TvCrss2Stmx(TProgress& Progress, const std::string& TvCrssFile, const std::string& OutFile,
                            bool& Stopped, bool OneTimeFrame, int32_t Index);

// The long double products (uTmxParallel) and the exact iteration on them.
void ParMatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);
void ParMatSelfTMultE(TMatrixE& C, const TMatrixE& A);
long double ExactIterationStep(const TExactInputs& In, TExactState& State);

// Connectivity (uCrsStuff19, uCrsStuff19Write); the work set is allocated
// and freed with the product's routines.
void AddEegFileToConnectivity(TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                              int32_t NE, bool AvgRef, float FreqRes);
void AddEegFileToConnectivity2(TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                               int32_t NE, bool AvgRef, float FreqRes, const TVector& Window);
void AddBigEegFileToConnectivity(TConnectivityWork& W, const std::string& FileName, int32_t NTF, int32_t NTF2,
                                 int32_t NE, bool AvgRef, float FreqRes, int32_t& NumEpochs);
void EegDependence(int32_t NE, const TMatrix& S, TMatrix& Tot, TMatrix& Inst);
void RoiDependence(TConnectivityWork& W, int32_t NR, const TMatrix& S, TMatrix& Tot, TMatrix& Inst);
void WriteConnectivityResults(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE,
                              int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                              float FreqRes, const TIntVector& Flags, const TIntVector& Bins, bool IncludeEEG);
void WriteRoiConnectivity(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE,
                          int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins);
void WriteEegConnectivity(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE,
                          int32_t NTF, int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2,
                          float FreqRes, const TIntVector& Flags, const TIntVector& Bins);
void WriteRoiConnProb(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE, int32_t NTF,
                      int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2, float FreqRes,
                      const TIntVector& Flags, const TIntVector& Bins);
void WriteEegConnProb(TConnectivityWork& W, const std::string& BaseName, int32_t NumFiles, int32_t NE, int32_t NTF,
                      int32_t NTF2, int32_t BandType, float SampRate, float F1, float F2, float FreqRes,
                      const TIntVector& Flags, const TIntVector& Bins);
void WriteRoiActivityTexts(TConnectivityWork& W, const std::string& EegFile, int32_t NumFrames, int32_t NE,
                           bool SqrAct, bool XyzAct);

// Numbers as text (TextNum): the 15-character scientific form through the
// general routine (std::to_chars of the long double value), and numbers read
// through the grammar check and std::from_chars.
std::string SciText15(long double x);
bool ParseNumber(std::string_view token, double& x);
bool ParseNumber(std::string_view token, float& x);
// The text reader with those numbers (blocks of a megabyte, as TextInput's).
class TNumberTextReader {
public:
    explicit TNumberTextReader(const std::string& fileName);
    ~TNumberTextReader();
    TNumberTextReader(const TNumberTextReader&) = delete;
    TNumberTextReader& operator=(const TNumberTextReader&) = delete;
    bool NextToken(std::string_view& token);
    bool Next(double& x);
    bool Next(float& x);

private:
    std::string name_;
    FILE* file_ = nullptr;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool Fill();
    template <typename T>
    bool NextNumber(T& x);
};
int64_t CountNumbersInFile(const std::string& fileName);
// The count of numbers of ScanNumberText with those numbers (the data after
// a token that is no number refused with a shorter message: the benchmarks
// read well-formed texts).
int64_t ScanTextCount(const std::string& fileName);

// The time-varying cross-spectra of one epoch (uTvCrsStuff31), into the
// product's work set.
void AddEegFileToTvCrss(TTvCrssWork& W, const std::string& FileName, int32_t WinType, int32_t WinWidth, int32_t NTF,
                        int32_t NTF2, int32_t NE, bool AveRef, float FreqRes);

// The format conversions and the EEG filter (uCrsStuff17Convert,
// uTvCrsStuff31, ufilter1), writing numbers with SciText15 above.
std::string ImportStmxText(const std::string& InFile, const std::string& OutFile);
std::string ExportStmxText(const std::string& InFile, const std::string& OutFile);
std::string ExportStmxTextTransposed(const std::string& InFile, const std::string& OutFile);
// The transposed export as it was before its work file, block by block
// (TransposeBudgetBytes) from the input, read once per block.
std::string ExportStmxTextTransposedByBlocks(TProgress& Progress, const std::string& InFile,
                                             const std::string& OutFile);
// The line-per-frame export as it was before its files were read and
// written on a worker: on the job's thread, between its events.
std::string ExportStmxTextOnJobThread(TProgress& Progress, const std::string& InFile, const std::string& OutFile);
void ExportCrssText(const std::string& InFile, const std::string& OutFile);
void ExportTvCrssText(const std::string& InFile, const std::string& OutFile, int32_t OutputType);
std::string FilterResampleEeg(const std::string& InFile, const std::string& OutFile, int32_t NE, float SamplingRate,
                              float Low, float High, const std::vector<bool>& Exclude, bool DoFilter,
                              float NewSamplingRate, int32_t NewNTF, bool DoResample);
void BandPassFilter(int32_t N, int32_t N2, TVector& V, float fs, float Low, float High);
void FilterEegMatrix(TMatrix& M, float& fs, float& Low, float& High);

}  // namespace OldEngine
