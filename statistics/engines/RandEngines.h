#pragma once
// The ten randomisation engines: five statistics, each in a full form (with
// the exceedence tests) and in a form without them (name ending in Crss).
//
// An engine computes the observed statistic of every variable (column) of
// data already arranged one row per subject, then relabels the subjects
// Nrand - 1 times and keeps, for the observed labelling and each relabelling,
// the maximum, the minimum and the maximum absolute value of the statistic
// over all variables. From these three distributions come the corrected
// thresholds and extreme probabilities (RandThresholds.h).
//
// Every engine returns true when the whole distribution was built and the
// results were computed; false when Nrand is 0 (StatVec is then complete,
// nothing else is touched and the generator is not re-seeded) or the user
// stopped (StatVec complete, ExcThresholds new, ExcProbs the unscaled wins,
// result unchanged). Failures end the job with StmxError:
//  - a group code other than 1 and 2, or an empty group:
//    "Fatal error with memberships. Aborting.";
//  - a log-ratio sum <= 0, or any non-finite statistic:
//    "Invalid floating point operation" + CR LF + what and where.
//
// The data matrices are not changed; Groups is permuted in place and left in
// its last shuffled order. StatVec (and the regression matrices) are
// allocated by the caller or, when empty, by the engine.
//
// Relabellings are drawn in order from a label source, the program's being
// the generators of uRandom05; the work is shared out over threads
// (TmxThreadCount) in batches of relabellings, and every result is the same
// as computing the relabellings one after the other. A Stop is noticed
// before each batch.
#include <cstdint>

#include "Progress.h"
#include "RandThresholds.h"
#include "uMatToolsDynSingle33.h"

// Where relabellings come from. Start is called once per test, before the
// first relabelling; the other calls give one relabelling each.
class TLabelSource {
public:
    virtual ~TLabelSource() = default;
    virtual void Start() = 0;
    // Paired engines: keep[i] (rows 1..n in order, 0-based here) is 1 when
    // subject i keeps its sign (or its A/B order), 0 when it is flipped.
    virtual void NextSigns(int32_t n, uint8_t* keep) = 0;
    // Independent engines: the next group codes, permuted in place.
    virtual void NextGroups(TIntVector& groups) = 0;
    // Regression engines: the next permutation of subject numbers, permuted
    // in place (the shuffles compound).
    virtual void NextPermutation(TIntVector& perm) = 0;
};

// The program's label source: Start re-seeds the uniform generator from the
// tick counter; a sign keeps when its deviate u > 0.5, drawn subject by
// subject; groups and permutations are shuffled with ShuffleIntVector.
class TMrgLabelSource : public TLabelSource {
public:
    void Start() override;
    void NextSigns(int32_t n, uint8_t* keep) override;
    void NextGroups(TIntVector& groups) override;
    void NextPermutation(TIntVector& perm) override;
};
TLabelSource& ProgramLabelSource();

// The three distributions after sorting (descending), for tests.
struct TRandDistributions {
    TVector MaxDist, MinDist, AbsDist;
};

// What an engine runs with besides its data. A TProgress converts to it with
// the program's label source.
struct TRandEnv {
    TProgress& Progress;
    TLabelSource& Labels;
    TRandDistributions* Dists = nullptr;
    TRandEnv(TProgress& progress) : Progress(progress), Labels(ProgramLabelSource()) {}
    TRandEnv(TProgress& progress, TLabelSource& labels, TRandDistributions* dists = nullptr)
        : Progress(progress), Labels(labels), Dists(dists) {}
};

// One-sample t of the rows with variance smoothing s; relabelling flips the
// sign of a subject's row.
bool RandPairedTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float s, const TMatrix& data,
                    TVector& StatVec, TRandResult& result, TMatrix& ExcThresholds, TMatrix& ExcProbs);
bool RandPairedTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& data, float s, TVector& StatVec,
                        TRandResult& result);
// Two-group t (Groups: 1 or 2 per row) with variance smoothing; relabelling
// shuffles the memberships.
bool RandIndependentTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float s, const TMatrix& data,
                         TVector& StatVec, TRandResult& result, TIntVector& Groups, TMatrix& ExcThresholds,
                         TMatrix& ExcProbs);
bool RandIndependentTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& data, float s, TVector& StatVec,
                             TRandResult& result, TIntVector& Groups);
// Correlation of each data column of Y (n x J) with each independent variable
// k in range (column k of X, n x K; IndVarIndex 0: every k, else that one);
// also slope, intercept and residual standard deviation. Relabelling permutes
// the rows of X over the subjects. The full engine leaves the correlations of
// the last relabelling in RandCorrCoeff.
bool RandRegressionTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, int32_t IndVarIndex,
                        const TMatrix& Y, const TMatrix& X, TMatrix& CorrCoeff, TMatrix& RandCorrCoeff,
                        TMatrix& Intercept, TMatrix& Slope, TMatrix& StandDev, TRandResult& result,
                        TMatrix& ExcThresholds, TMatrix& ExcProbs);
bool RandRegressionTestCrss(const TRandEnv& env, int32_t Nrand, int32_t IndVarIndex, const TMatrix& Y,
                            const TMatrix& X, TMatrix& CorrCoeff, TMatrix& Intercept, TMatrix& Slope,
                            TMatrix& StandDev, TRandResult& result);
// ln(sum of A rows / sum of B rows); relabelling exchanges a subject's A and
// B rows. s is not used.
bool RandPairedLogRatioTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float s, const TMatrix& A,
                            const TMatrix& B, TVector& StatVec, TRandResult& result, TMatrix& ExcThresholds,
                            TMatrix& ExcProbs);
bool RandPairedLogRatioTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& A, float s, const TMatrix& B,
                                TVector& StatVec, TRandResult& result);
// ln(mean of group 1 / mean of group 2); relabelling shuffles the
// memberships. s is not used.
bool RandIndependentLogRatioTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float s,
                                 const TMatrix& data, TVector& StatVec, TRandResult& result, TIntVector& Groups,
                                 TMatrix& ExcThresholds, TMatrix& ExcProbs);
bool RandIndependentLogRatioTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& data, float s,
                                     TVector& StatVec, TRandResult& result, TIntVector& Groups);

// The statistics of the engines, as a test chooses its engine.
enum class TRandModel { PairedT, IndependentT, PairedLogRatio, IndependentLogRatio, Regression };

// What an engine takes at its peak beside what it is given (the data, the
// statistic vector, a regression's result matrices): its model's sums and
// tables, the FDR maps (while FdrOn), the work of each of its threads, the
// labellings and counts of its two batches, and the three distributions.
// n rows of J variables; statCount values per labelling (a regression's J
// times the independent variables tested); s the variance smoothing; full
// when it counts exceedences at `levels` levels.
long double RandEngineBytes(TRandModel model, int32_t n, int64_t J, int64_t statCount, float s, int32_t Nrand,
                            int32_t levels, bool full);

// The message that ends a job on an invalid floating-point operation.
std::string InvalidFloatMessage(const std::string& what);
