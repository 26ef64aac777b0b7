#pragma once
// Copies of the heavy engines as they were before their speed rewrite, kept
// outside the programs as the reference of the byte-comparison tests and of
// the benchmarks (old engine, new engine and an outside reference in one
// run). Each routine has the signature and the behaviour of the product's
// routine of the same name; they share the product's unit state and work
// records (the loaded transformation matrix, TExactState, TConnectivityWork).
#include <cstdint>
#include <string>

#include "Progress.h"
#include "eTmxFrame037Engine.h"
#include "uCrsStuff19.h"
#include "uEEG2Tmx15.h"
#include "uMatToolsDyn33.h"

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

}  // namespace OldEngine
