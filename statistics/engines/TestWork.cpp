/*
 * Sets up and frees a test's work data: PrepareTestWork gives the two exceedence matrices, 3 rows
 * by 10 levels, filled with zeros; FreeTestData frees the per-run matrices and vectors but keeps
 * those two.
 */
#include "TestWork.h"

void PrepareTestWork(TTestWork& w) {
    w.NumExcLevels = 10;
    FreeMatrix(w.ExcThresholds);
    FreeMatrix(w.ExcProbs);
    AllocMatrix(3, w.NumExcLevels, w.ExcThresholds);
    AllocMatrix(3, w.NumExcLevels, w.ExcProbs);
    FillMatrix(w.ExcThresholds, 0);
    FillMatrix(w.ExcProbs, 0);
}

void FreeTestData(TTestWork& w) {
    for (TMatrix* m : {&w.MatA, &w.MatB, &w.MatData, &w.CorrCoeff, &w.RandCorrCoeff, &w.Intercept, &w.Slope,
                       &w.StandDev, &w.MatDataA, &w.MatDataB})
        FreeMatrix(*m);
    FreeVector(w.BaseA);
    FreeVector(w.BaseB);
    FreeVector(w.StatVec);
    FreeIntVector(w.Groups);
}

int32_t RowsPerTimeFrame(TDataKind kind) { return kind == TDataKind::Stmx3 ? 3 : 1; }
