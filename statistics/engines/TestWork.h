#pragma once
// The working fields of one statistics test and the wizard's choices that
// the data preparation reads.
//
// The drivers run every test through one course (TestCourse.h).
#include <cstdint>

#include "uMatToolsDynSingle33.h"

struct TTestWork {
    int32_t Ne = 0;            // values per time frame (electrodes, voxels, matrix elements)
    int32_t Nt = 0;            // frames per file (rows of MatA and MatB)
    int32_t NumIndVars = 0;    // columns of the independent-variables file
    int32_t IndVarIndex = 0;   // the independent variable tested (1-based); 0 = all, one at a time
    int32_t Nrand = 0;         // randomisations including the observed labelling; 0 = none
    int32_t NumExcLevels = 0;  // exceedence levels (10)
    int32_t WinAStart = 0, WinAEnd = 0, WinBStart = 0, WinBEnd = 0;      // analysis intervals (time frames)
    int32_t BaseAStart = 0, BaseAEnd = 0, BaseBStart = 0, BaseBEnd = 0;  // baseline intervals (time frames)
    float SmoothVar = 0;       // variance smoothing, 0..1
    int32_t NumFiles = 0;      // subject rows
    int32_t NumVars = 0;       // variables per row
    TMatrix MatA, MatB;        // the files just read (regressions: MatB the independent variables)
    TMatrix MatData;           // NumFiles x NumVars, the engines' input
    TMatrix CorrCoeff, RandCorrCoeff, Intercept, Slope, StandDev;  // regressions, NumIndVars x NumVars
    TMatrix MatDataA, MatDataB;          // paired log ratio of averages
    TMatrix ExcThresholds, ExcProbs;     // 3 x NumExcLevels, kept for the whole program
    TVector BaseA, BaseB;                // baseline means of the files just read
    TVector StatVec;                     // the observed statistic
    TIntVector Groups;                   // group code per row (1: List A, 2: List B)
};

// What the wizard's creation does: 10 exceedence levels and their two
// matrices.
void PrepareTestWork(TTestWork& w);
// Frees every matrix and vector a driver allocates (all but ExcThresholds
// and ExcProbs).
void FreeTestData(TTestWork& w);

// Data kinds that the row builders lay out; a .stmx3 time frame is three
// matrix rows (x, y, z components), a cross-spectra frame one matrix.
enum class TDataKind { Erp, Stmx, Stmx3, Crss };
int32_t RowsPerTimeFrame(TDataKind kind);

enum class TReference { None, AveRef };
enum class TNormalisation { None, TFNorm, SubjectNorm, RelPowNorm };
enum class TTimeFrameOption { AllTFs, AllTFsInWindow, SingleTest };

// The wizard's choices that reading and row building use.
struct TPrepChoices {
    TDataKind Kind = TDataKind::Erp;
    TReference Reference = TReference::None;              // ERP text and cross-spectra
    TNormalisation Normalisation = TNormalisation::None;
    bool TTestOnLogs = false;                             // .stmx and .crss: natural logarithm after reading
    TTimeFrameOption TimeFrames = TTimeFrameOption::AllTFs;
    // The baseline step per side, its four conditions resolved (checked,
    // box visible, "Not needed" unchecked, start field filled).
    bool BaselineA = false;  // files of List A and List A2
    bool BaselineB = false;  // files of List B and List B2
};
