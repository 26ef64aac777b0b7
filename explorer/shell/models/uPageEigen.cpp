/*
 * Builds the electrodes' covariance for a page from the outer products of its frames and
 * decomposes it with SymEigen. It then writes the kept eigenmaps and a summary of explained
 * variance and Omega complexity as one result. Finally it projects the first eigenvector out of
 * each frame. SymEigen is a single-precision wrapper around the extended-precision SymEigenE.
 */
#include "uPageEigen.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "FileNames.h"
#include "OutputSet.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uMatToolsDyn33.h"

void AddOuterProductUpper(const float* x, TMatrix& C) {
    for (int32_t i = 1; i <= C.Rows; ++i) {
        float* row = C.Row(i);
        // Each product is taken in long double, but the sum is rounded back to float after every
        // addition.
        const long double xi = x[i - 1];
        for (int32_t j = i; j <= C.Cols; ++j) row[j - 1] = static_cast<float>(row[j - 1] + xi * x[j - 1]);
    }
}

bool SymEigen(TMatrix& A, TVector& D) {
    const int32_t n = A.Rows;
    if (n < 1 || A.Cols != n) return false;
    if (D.Count == 0) AllocVector(n, D);
    if (D.Count != n) return false;
    TMatrixE a;
    AllocMatrixE(n, n, a);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) a[i][j] = A[i][j];
    TVectorE d;
    const bool ok = SymEigenE(a, d);
    for (int32_t i = 1; i <= n; ++i) {
        D[i] = static_cast<float>(d[i]);
        for (int32_t j = 1; j <= n; ++j) A[i][j] = static_cast<float>(a[i][j]);
    }
    return ok;
}

namespace {

std::string RightAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

TPageEigenOutcome PageEigenAnalysis(TMatrix& Page, int32_t NE, const std::string& EEGFileName,
                                    TPageEigenResult& Result) {
    // The file names are set before any check, so the caller has them even when the analysis
    // fails.
    Result = TPageEigenResult();
    Result.MapsFile = ChangeFileExt(EEGFileName, "-EigenMaps.txt");
    Result.SummaryFile = ChangeFileExt(EEGFileName, "-%ExpVar&OmegaCmplx.txt");
    if (NE < 1 || Page.Cols < NE) return TPageEigenOutcome::DecompositionFailed;
    TMatrix C;
    AllocMatrix(NE, NE, C);
    FillMatrix(C, 0);
    for (int32_t r = 1; r <= Page.Rows; ++r) AddOuterProductUpper(Page.Row(r), C);
    for (int32_t i = 1; i <= NE; ++i)
        for (int32_t j = i + 1; j <= NE; ++j) C[j][i] = C[i][j];
    TVector D;
    if (!SymEigen(C, D)) return TPageEigenOutcome::DecompositionFailed;

    // The kept eigenvalues; none when the largest is not positive (an
    // all-zero page): the files then hold no eigenmap and no eigenvalue line.
    const long double l1 = D[1];
    int32_t kept = 0;
    long double total = 0;
    if (l1 > 0)
        for (int32_t k = 1; k <= NE && static_cast<long double>(D[k]) / l1 > EigenRetainRatio; ++k) {
            ++kept;
            total += D[k];
        }
    Result.Retained = kept;
    if (kept > 0) {
        Result.ExpVar = l1 / total;
        long double h = 0;
        for (int32_t k = 1; k <= kept; ++k) {
            const long double p = D[k] / total;
            h -= p * std::log(p);
        }
        Result.Omega = std::exp(h);
    }

    // The eigenmaps and their summary are one result: both, or neither.
    AsOneResult([&] {
        PlanResultTargets({Result.MapsFile, Result.SummaryFile});
        TTextWriter maps(Result.MapsFile);
        for (int32_t k = 1; k <= kept; ++k) {
            // Each line of the maps file is one kept eigenvector, column k of C, with NE values.
            for (int32_t e = 1; e <= NE; ++e) maps.PutSci(C[e][k]);
            maps.EndLine();
        }
        TTextWriter sum(Result.SummaryFile);
        sum.Line("file name eeg/erp: " + EEGFileName);
        sum.Line("file name for eigenmaps: " + Result.MapsFile);
        sum.Line("% explained variance of 1st eigenvector [0...100] = " + SciText23(100 * Result.ExpVar));
        sum.Line("Omega complexity [1...Ne] = " + SciText23(Result.Omega));
        sum.EndLine().EndLine();
        sum.Line(std::string(33, '-'));
        sum.Line("EigVal# " + RightAligned("EigVal", 15) + RightAligned("%Abs", 15) + RightAligned("%Cum", 15));
        long double cumulative = 0;
        for (int32_t k = 1; k <= kept; ++k) {
            cumulative += D[k];
            sum.Put(RightAligned(std::to_string(k), 7));
            sum.PutSci(D[k]).PutSci(100 * D[k] / total).PutSci(100 * cumulative / total).EndLine();
        }
        // Both files are committed only after both have been fully written.
        maps.Commit();
        sum.Commit();
    });

    // Remove the first eigenvector from every frame.
    std::vector<float> v(static_cast<size_t>(NE));
    // The column is a unit vector, so s below is the frame's component along it and x - s v has no
    // component left; on an all-zero page s is 0 and nothing changes.
    for (int32_t e = 1; e <= NE; ++e) v[static_cast<size_t>(e - 1)] = C[e][1];
    for (int32_t r = 1; r <= Page.Rows; ++r) {
        float* x = Page.Row(r);
        long double s = 0;
        for (int32_t e = 0; e < NE; ++e) s += static_cast<long double>(v[static_cast<size_t>(e)]) * x[e];
        for (int32_t e = 0; e < NE; ++e) x[e] = static_cast<float>(x[e] - s * v[static_cast<size_t>(e)]);
    }
    return TPageEigenOutcome::Done;
}
