/*
 * Turns a cross-spectra file into one subject's test rows. The matrices are read, optionally
 * re-referenced to the average, normalised as chosen, mapped to coherence ratios and optionally
 * logged; each matrix then becomes a row of ne x ne values. Every step works in place on the same
 * 1-based matrix array, so their order fixes the result. Failures in these steps are
 * TCrssPrepFault, caught once and rethrown as an StmxError naming the file after the array is
 * freed. Intermediate sums and products use long double (E) and are rounded to float on store.
 */
#include "CrssPrep.h"

#include <cmath>

#include "BinaryInput.h"
#include "RandEngines.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uCrsStuff17.h"
#include "uMatToolsDynSingle33Stats.h"

namespace {

using E = long double;

std::string MatrixText(int32_t m) { return "matrix " + std::to_string(m); }

std::string ElementText(int32_t m, int32_t j, int32_t k) {
    return "element (" + std::to_string(j) + "," + std::to_string(k) + ") of " + MatrixText(m);
}

// Only the first NumMatrices entries are checked, and each must be NE x NE.
void CheckArray(int32_t NumMatrices, int32_t NE, const TMatrixArray& A) {
    if (NumMatrices > A.Count()) throw DimensionError("Matrix dimensions do not agree: cross-spectra");
    for (int32_t m = 1; m <= NumMatrices; ++m)
        if (A[m].Rows != NE || A[m].Cols != NE) throw DimensionError("Matrix dimensions do not agree: cross-spectra");
}

// Every value of matrix m divided by t (extended, rounded on store).
void DivideMatrix(TMatrix& S, E t) {
    // Loops over Items from 0, while the operator indexing elsewhere in this file runs from 1.
    for (int32_t j = 0; j < S.Rows; ++j)
        for (int32_t k = 0; k < S.Cols; ++k) S.Items[j][k] = static_cast<float>(S.Items[j][k] / t);
}

E Trace(const TMatrix& S) {
    E t = 0;
    for (int32_t j = 0; j < S.Rows; ++j) t += S.Items[j][j];
    return t;
}

}  // namespace

// Opens the file only for its header; every field except the two counts is discarded.
void ReadCrssDims(const std::string& fileName, int32_t& NumElectrodes, int32_t& NumMatrices) {
    TBinaryInput in(fileName);
    int32_t numFiles, ntf, ntf2, bandType;
    float samplingRate, freq1, freq2, freqRes;
    ReadCrssHeader(in, numFiles, NumElectrodes, ntf, ntf2, NumMatrices, bandType, samplingRate, freq1, freq2,
                   freqRes);
}

// Nt is the matrix count, and Ne is the ne x ne values per matrix. For example, ne 46341 is
// refused because its square, 2147488281, exceeds INT32_MAX.
void CrssFrameCount(const std::string& fileName, int32_t& Nt, int32_t& Ne) {
    int32_t ne = 0, nm = 0;
    ReadCrssDims(fileName, ne, nm);
    if (ne < 1 || nm < 1 || static_cast<int64_t>(ne) * ne > INT32_MAX)
        throw StmxError("Wrong header in cross-spectra file " + fileName + ": " + std::to_string(ne) +
                        " electrodes, " + std::to_string(nm) + " matrices");
    Nt = nm;
    Ne = ne * ne;
}

// The real part sits on and above the diagonal, and the imaginary part below it. Each part is
// rebuilt in full in the scratch matrix W (first symmetric, then antisymmetric), centred by rows
// and columns, and only its own triangle is written back, so neither part leaks into the other.
void AveRefCrss(int32_t NumMatrices, int32_t NE, TMatrixArray& A) {
    CheckArray(NumMatrices, NE, A);
    TMatrix W;
    AllocMatrix(NE, NE, W);
    for (int32_t m = 1; m <= NumMatrices; ++m) {
        TMatrix& S = A[m];
        // Real part: symmetric from the diagonal and the upper triangle.
        for (int32_t j = 1; j <= NE; ++j)
            for (int32_t k = j; k <= NE; ++k) W[j][k] = W[k][j] = S[j][k];
        CenterRows(W);
        CenterColumns(W);
        for (int32_t j = 1; j <= NE; ++j)
            for (int32_t k = j; k <= NE; ++k) S[j][k] = W[j][k];
        // Imaginary part: antisymmetric from the lower triangle.
        for (int32_t j = 1; j <= NE; ++j) {
            // W still holds the real pass, so its diagonal must be cleared; the imaginary part of
            // a diagonal entry is zero.
            W[j][j] = 0;
            for (int32_t k = j + 1; k <= NE; ++k) {
                W[j][k] = S[k][j];
                W[k][j] = -S[k][j];
            }
        }
        CenterRows(W);
        CenterColumns(W);
        for (int32_t j = 1; j <= NE; ++j)
            for (int32_t k = j + 1; k <= NE; ++k) S[k][j] = W[j][k];
    }
    FreeMatrix(W);
}

void NormalizeCrssByTrace(int32_t NumMatrices, int32_t NE, TMatrixArray& A) {
    CheckArray(NumMatrices, NE, A);
    for (int32_t m = 1; m <= NumMatrices; ++m) {
        const E t = Trace(A[m]);
        if (t == 0) throw TCrssPrepFault("Zero trace of " + MatrixText(m));
        DivideMatrix(A[m], t);
    }
}

// All matrices are divided by one mean trace, so they keep their relative sizes; for example,
// traces 2 and 6 give 4.
void NormalizeCrssByMeanTrace(int32_t NumMatrices, int32_t NE, TMatrixArray& A) {
    CheckArray(NumMatrices, NE, A);
    E t = 0;
    for (int32_t m = 1; m <= NumMatrices; ++m) t += Trace(A[m]);
    t /= NumMatrices;
    if (t == 0) throw TCrssPrepFault("Zero mean trace of the matrices");
    for (int32_t m = 1; m <= NumMatrices; ++m) DivideMatrix(A[m], t);
}

// d[j] is the power of electrode j summed over all matrices, and element (j, k) is scaled by 1 /
// sqrt(d[j] d[k]). Sums 4 and 9 scale (1, 2) by 1/6. The negated test also refuses NaN.
void NormalizeCrssByDiagSum(int32_t NumMatrices, int32_t NE, TMatrixArray& A) {
    CheckArray(NumMatrices, NE, A);
    TVector d;
    AllocVector(NE, d);
    FillVector(d, 0);
    for (int32_t m = 1; m <= NumMatrices; ++m)
        for (int32_t j = 1; j <= NE; ++j) d[j] += A[m][j][j];
    for (int32_t j = 1; j <= NE; ++j) {
        if (!(d[j] > 0))
            throw TCrssPrepFault("Power of electrode " + std::to_string(j) + " summed over the matrices is " +
                                 GeneralText(d[j], 7));
        d[j] = static_cast<float>(std::sqrt(1 / static_cast<E>(d[j])));
    }
    for (int32_t m = 1; m <= NumMatrices; ++m)
        for (int32_t j = 1; j <= NE; ++j)
            for (int32_t k = 1; k <= NE; ++k)
                A[m][j][k] = static_cast<float>(static_cast<E>(A[m][j][k]) * d[j] * d[k]);
    FreeVector(d);
}

// w is taken from the diagonal first, and the diagonal is never changed. Each off-diagonal
// element, real or imaginary, becomes (1 + c) / (1 - c), where c is its coherency: S11 4, S22 9
// and S12 3 give c 0.5 and ratio 3. A c of exactly 1 or -1 is refused.
void CrssToCoherenceRatio(int32_t NumMatrices, int32_t NE, TMatrixArray& A) {
    CheckArray(NumMatrices, NE, A);
    TVector w;
    AllocVector(NE, w);
    for (int32_t m = 1; m <= NumMatrices; ++m) {
        TMatrix& S = A[m];
        for (int32_t j = 1; j <= NE; ++j) {
            if (!(S[j][j] > 0))
                throw TCrssPrepFault("Power " + GeneralText(S[j][j], 7) + " of electrode " + std::to_string(j) +
                                     " in " + MatrixText(m));
            w[j] = static_cast<float>(std::sqrt(1 / static_cast<E>(S[j][j])));
        }
        for (int32_t j = 1; j <= NE; ++j)
            for (int32_t k = 1; k <= NE; ++k) {
                if (j == k) continue;
                const E c = static_cast<E>(S[j][k]) * w[j] * w[k];
                if (c == 1 || c == -1)
                    throw TCrssPrepFault("Coherency " + GeneralText(c, 7) + " at " + ElementText(m, j, k));
                S[j][k] = static_cast<float>((1 + c) / (1 - c));
            }
    }
    FreeVector(w);
}

// The file must match the frame matrix sized from the first file: nm rows of ne x ne. The array is
// freed on a mismatch, on a caught failure and on success.
void ReadCrssPrepared(const std::string& fileName, TMatrix& frames, const TPrepChoices& c, TProgress* events) {
    int32_t ne = 0, nm = 0, bandType = 0;
    float freqRes = 0, freq1 = 0;
    TMatrixArray A;
    ReadCrssMatrices(fileName, ne, nm, bandType, freqRes, freq1, A, events);
    if (nm != frames.Rows || static_cast<int64_t>(ne) * ne != frames.Cols) {
        FreeMatrixArray(A.Count(), A);
        throw StmxError("File " + fileName + " does not match the first file of List A");
    }
    try {
        if (c.Reference == TReference::AveRef) AveRefCrss(nm, ne, A);
        LetEventsRun(events);
        switch (c.Normalisation) {
            case TNormalisation::None:
                break;
            case TNormalisation::TFNorm:
                NormalizeCrssByTrace(nm, ne, A);
                break;
            case TNormalisation::SubjectNorm:
                NormalizeCrssByMeanTrace(nm, ne, A);
                break;
            case TNormalisation::RelPowNorm:
                NormalizeCrssByDiagSum(nm, ne, A);
                break;
        }
        LetEventsRun(events);
        CrssToCoherenceRatio(nm, ne, A);
        for (int32_t m = 1; m <= nm; ++m) {
            LetEventsRun(events);
            float* row = frames.Row(m);
            for (int32_t j = 1; j <= ne; ++j)
                for (int32_t k = 1; k <= ne; ++k) {
                    float x = A[m][j][k];
                    // Logs need positive values, and a non-finite result, logged or not, is
                    // refused just after.
                    if (c.TTestOnLogs) {
                        if (!(x > 0))
                            throw TCrssPrepFault("Logarithm of " + GeneralText(x, 7) + " at " + ElementText(m, j, k));
                        x = static_cast<float>(std::log(static_cast<E>(x)));
                    }
                    if (!std::isfinite(x))
                        throw TCrssPrepFault("Value " + GeneralText(x, 7) + " at " + ElementText(m, j, k));
                    // Element (j, k) goes to column (j - 1) ne + (k - 1); for ne 3, (2, 3) lands
                    // at 5.
                    row[static_cast<int64_t>(j - 1) * ne + (k - 1)] = x;
                }
        }
    } catch (const TCrssPrepFault& e) {
        FreeMatrixArray(A.Count(), A);
        throw StmxError(InvalidFloatMessage(std::string(e.what()) + " in " + fileName));
    }
    FreeMatrixArray(A.Count(), A);
}
