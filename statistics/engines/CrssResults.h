#pragma once
// The results of the cross-spectra tests as ".crss" files: the header of the
// first List A file (the template), then the statistic laid into matrices of
// NE x NE, element (j, k) of matrix m being variable (m-1) NE^2 + (j-1) NE + k.
// The header's matrix count is the number of matrices the values fill
// (values / NE^2): the template's count when every frame is tested, fewer
// for a window, one for a single test over an interval.
#include <cstdint>
#include <string>

#include "RandThresholds.h"
#include "ResultFiles.h"
#include "uMatToolsDynSingle33.h"

// Lays V into NumMatrices matrices of NE x NE (A, allocated by the caller)
// and writes the header fields and the matrices under fileName.
void WriteCrssStatistic(const std::string& fileName, int32_t NumMatrices, int32_t NE, int32_t NumFiles, int32_t NTF,
                        int32_t NTF2, int32_t BandType, float SamplingRate, float Freq1, float Freq2, float FreqRes,
                        TMatrixArray& A, const TVector& V, TProgress* events = nullptr);
// The statistic (".crss"), the FDR maps when FdrOn, and the cross-spectra t
// table (four lines) unless RandMissing.
void WriteCrssResults(const std::string& templateName, const TRunNames& names, bool RandMissing, const TVector& Stat,
                      const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
// Row k of M as a ".crss" with the template's header.
void WriteCrssFromRow(const std::string& templateName, const std::string& fileName, const TMatrix& M, int32_t k,
                      TProgress* events = nullptr);
// Block b (from 0) of V, of the values of `values` per block, as a ".crss".
void WriteCrssFromVectorBlock(int32_t b, int32_t values, const std::string& templateName,
                              const std::string& fileName, const TVector& V, TProgress* events = nullptr);
// The four maps per variable written ("IndVar" + NN + ".crss"), the FDR maps
// when FdrOn, and the cross-spectra r table unless RandMissing.
void WriteCrssRegressionResults(const std::string& templateName, const TRunNames& names, bool RandMissing,
                                int32_t IndVarIndex, const TMatrix& CorrCoeff, const TMatrix& Intercept,
                                const TMatrix& Slope, const TMatrix& StandDev, const TRandResult& r,
                                const TMatrix& ExcThresholds, const TMatrix& ExcProbs);
