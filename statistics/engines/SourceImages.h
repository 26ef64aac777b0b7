#pragma once
// Source images (".stmx", ".stmx3") in the tests: their sizes, the
// regression maps of a ".stmx" regression and its residual images.
#include <cstdint>
#include <string>
#include <vector>

#include "OutputConflicts.h"
#include "RandThresholds.h"
#include "ResultFiles.h"
#include "TestWork.h"

// Ne := 6239; Nt := whole frames of 6239 float32 values in the file. A file
// that does not exist: "Can't read " + name + CR LF + "Aborting".
void StmxFrameCount(const std::string& fileName, int32_t& Nt, int32_t& Ne);

// Row k of M (frames x voxels values) as a headerless ".stmx".
void WriteStmxFromMatrixRow(const std::string& fileName, int32_t frames, int32_t voxels, const TMatrix& M,
                            int32_t k, TProgress* events = nullptr);
// Values k*frames*voxels + 1 .. (k+1)*frames*voxels of V as a ".stmx".
void WriteStmxFromVectorBlock(const std::string& fileName, int32_t frames, int32_t voxels, const TVector& V,
                              int32_t k, TProgress* events = nullptr);
// The four maps per variable written ("IndVar" + NN + ".stmx"), the FDR maps
// when FdrOn, and the r table unless RandMissing. A map that cannot be
// written ends the job with "Can't write " + name.
void WriteStmxRegressionResults(const TRunNames& names, bool RandMissing, int32_t IndVarIndex, int32_t Nvox,
                                const TMatrix& CorrCoeff, const TMatrix& Intercept, const TMatrix& Slope,
                                const TMatrix& StandDev, const TRandResult& r, const TMatrix& ExcThresholds,
                                const TMatrix& ExcProbs);

// The residual images of a regression, each with the List A file it is
// named after: beside that file, its name with the extension replaced by
// "-RawRes-" (or "-StdRes-") + k + ".stmx", for the variables written
// (IndVarIndex, or 1..K when 0), raw images first, subject by subject.
std::vector<TPlannedOutput> ResidualImages(const std::vector<std::string>& listA, int32_t IndVarIndex, int32_t K,
                                           bool raw, bool standardized);
// Writes them from the work fields (MatData the transformed data, MatB the
// independent variables, the regression maps) and replaces earlier images
// of these names. The raw residual of subject s, variable k and value j is
// MatData[s][j] - (Slope[k][j] x[s][k] + Intercept[k][j]); the standardized
// one that over StandDev[k][j] (0 where StandDev is 0). An image that cannot
// be written is passed over: the others are still written.
struct TResidualImages {
    std::vector<std::string> Written;  // in the order written
    std::vector<std::string> Failed;   // the messages of those not written ("Can't write " + name ...)
};
TResidualImages WriteResidualImages(const TTestWork& w, const std::vector<std::string>& listA, bool raw,
                                    bool standardized, TProgress* events = nullptr);
