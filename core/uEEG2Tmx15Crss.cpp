// Source images from cross-spectra: the cross-spectra half of uEEG2Tmx15.
// Each NE x NE cross-spectral matrix S gives, per voxel, the power
// sum_c T_c Re(S) T_c' over its three current components, computed as one
// pass over the quadratic-form coefficients of T.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "NumRound.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uEEG2Tmx15.h"
#include "uTvCrsStuff31.h"

TMatrix CrssMatrix;
TMatrix QuadFormMatrix;
int64_t QuadFormBudgetBytes = 256LL * 1024 * 1024;

namespace {

// The coefficients of one row of T in (k, l), l >= k order: T_k^2, then
// 2 T_k T_l; each product is exact in extended precision and rounded to
// single once, so the table and the on-the-fly path agree bit for bit.
inline void QuadFormRow(const float* t, int32_t n, float* q) {
    for (int32_t k = 0; k < n; ++k) {
        const long double tk = t[k];
        *q++ = static_cast<float>(tk * tk);
        for (int32_t l = k + 1; l < n; ++l) *q++ = static_cast<float>(2 * tk * t[l]);
    }
}

// The diagonal and upper triangle of the packed S in the same order.
void PackUpper(const TMatrix& S, std::vector<float>& s) {
    const int32_t n = S.Rows;
    s.resize(static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2);
    float* p = s.data();
    for (int32_t k = 0; k < n; ++k) {
        const float* row = S.Items[k];
        for (int32_t l = k; l < n; ++l) *p++ = row[l];
    }
}

// Sums of q_r(col) * s(col) for up to four rows at once; each row keeps its
// own sum in ascending column order.
inline void Dot4(const float* const* q, int rows, const float* s, size_t m, float* out) {
    long double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    if (rows == 4) {
        const float *q0 = q[0], *q1 = q[1], *q2 = q[2], *q3 = q[3];
        for (size_t c = 0; c < m; ++c) {
            const long double sc = s[c];
            a0 += q0[c] * sc;
            a1 += q1[c] * sc;
            a2 += q2[c] * sc;
            a3 += q3[c] * sc;
        }
        out[0] = static_cast<float>(a0);
        out[1] = static_cast<float>(a1);
        out[2] = static_cast<float>(a2);
        out[3] = static_cast<float>(a3);
        return;
    }
    for (int r = 0; r < rows; ++r) {
        long double a = 0;
        const float* qr = q[r];
        for (size_t c = 0; c < m; ++c) a += qr[c] * static_cast<long double>(s[c]);
        out[r] = static_cast<float>(a);
    }
}

// J[v] := J[3v-2] + J[3v-1] + J[3v], ascending v (never overwrites an
// unread cell).
void SumComponents(TVector& J, int32_t rows) {
    for (int32_t v = 1; v <= rows / 3; ++v)
        J[v] = static_cast<float>(static_cast<long double>(J[3 * v - 2]) + J[3 * v - 1] + J[3 * v]);
}

}  // namespace

void MakeQuadFormMatrix(const TMatrix& T, TMatrix& Q) {
    const int32_t n = T.Cols;
    const int64_t m = static_cast<int64_t>(n) * (n + 1) / 2;
    if (m > INT32_MAX) throw DimensionError("MakeQuadFormMatrix");
    AllocMatrix(T.Rows, static_cast<int32_t>(m), Q);
    for (int32_t i = 0; i < T.Rows; ++i) QuadFormRow(T.Items[i], n, Q.Items[i]);
}

void CrssToVoxelPower(TVector& J, const TMatrix& Q, const TMatrix& S) {
    const int32_t n = S.Rows;
    const int64_t m = static_cast<int64_t>(n) * (n + 1) / 2;
    if (S.Cols != n || Q.Cols != m || J.Count < Q.Rows) throw DimensionError("CrssToVoxelPower");
    std::vector<float> s;
    PackUpper(S, s);
    for (int32_t i = 0; i < Q.Rows; i += 4) {
        const int rows = std::min(4, Q.Rows - i);
        const float* q[4] = {};
        for (int r = 0; r < rows; ++r) q[r] = Q.Items[i + r];
        Dot4(q, rows, s.data(), s.size(), J.Items + i);
    }
    SumComponents(J, Q.Rows);
}

void CrssToVoxelPowerOnTheFly(TVector& J, const TMatrix& T, const TMatrix& S) {
    const int32_t n = S.Rows;
    if (S.Cols != n || T.Cols != n || J.Count < T.Rows) throw DimensionError("CrssToVoxelPowerOnTheFly");
    std::vector<float> s;
    PackUpper(S, s);
    const size_t m = s.size();
    std::vector<float> coeff(4 * m);
    for (int32_t i = 0; i < T.Rows; i += 4) {
        const int rows = std::min(4, T.Rows - i);
        const float* q[4] = {};
        for (int r = 0; r < rows; ++r) {
            QuadFormRow(T.Items[i + r], n, coeff.data() + r * m);
            q[r] = coeff.data() + r * m;
        }
        Dot4(q, rows, s.data(), m, J.Items + i);
    }
    SumComponents(J, T.Rows);
}

bool QuadFormFitsBudget(int32_t Rows, int32_t NE) {
    const long double bytes = 4.0L * Rows * (static_cast<long double>(NE) * (NE + 1) / 2);
    return bytes <= static_cast<long double>(QuadFormBudgetBytes);
}

void LoadCrssTransfMatrix(const std::string& FileName) {
    FreeEegTransfMatrix();
    FreeCrssTransfMatrix();
    ReadUnitTransfMatrix(FileName);
    try {
        AllocMatrix(TransfNumElectrodes, TransfNumElectrodes, CrssMatrix);
        AllocVector(TransfRows, CurrentVector);
        if (QuadFormFitsBudget(TransfRows, TransfNumElectrodes)) MakeQuadFormMatrix(TransfMatrix, QuadFormMatrix);
    } catch (...) {
        FreeCrssTransfMatrix();
        throw;
    }
}

void FreeCrssTransfMatrix() {
    FreeVector(CurrentVector);
    FreeMatrix(CrssMatrix);
    FreeMatrix(TransfMatrix);
    FreeMatrix(QuadFormMatrix);
    TransfNumVoxels = TransfNumElectrodes = TransfRows = 0;
    TransfFileName.clear();
}

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// Reads the packed matrix at the input's current position into CrssMatrix,
// turns it into voxel powers and writes them as one frame.
void ConvertMatrix(TBinaryInput& in, TBinaryWriter& out, const std::string& what) {
    const int32_t ne = TransfNumElectrodes;
    for (int32_t i = 0; i < ne; ++i) in.ReadFloats(CrssMatrix.Items[i], static_cast<size_t>(ne));
    if (QuadFormMatrix.Rows > 0)
        CrssToVoxelPower(CurrentVector, QuadFormMatrix, CrssMatrix);
    else
        CrssToVoxelPowerOnTheFly(CurrentVector, TransfMatrix, CrssMatrix);
    for (int32_t v = 0; v < TransfNumVoxels; ++v)
        if (!std::isfinite(CurrentVector.Items[v]))
            throw StmxError(what + " gives powers that are not finite single-precision numbers");
    out.WriteFloats(CurrentVector.Items, static_cast<size_t>(TransfNumVoxels));
}

void CheckReady(const std::string& inFile, const std::string& outFile) {
    if (TransfRows == 0 || CrssMatrix.Rows == 0) throw StmxError("No transformation matrix loaded");
    if (SameFilePath(outFile, inFile) || (!TransfFileName.empty() && SameFilePath(outFile, TransfFileName)))
        throw StmxError("The output " + outFile + " would replace an input file");
}

// Runs count steps of one conversion; step(k) positions the input and names
// the matrix. Handles Stop and closes the progress on errors.
template <typename Step>
bool RunConversion(TProgress& progress, TBinaryInput& in, const std::string& outFile, int32_t count, bool& stopped,
                   Step step) {
    TBinaryWriter out(outFile);
    progress.StartProgress(1, count, true, true, true);
    try {
        for (int32_t k = 1; k <= count; ++k) {
            progress.StepProgress();
            if (progress.Stopped()) {
                FreeCrssTransfMatrix();
                out.Discard();
                progress.EndProgress();
                stopped = true;
                return false;
            }
            const std::string what = step(k);  // positions the input
            ConvertMatrix(in, out, what);
        }
        out.Commit();
    } catch (...) {
        progress.EndProgress();
        throw;
    }
    return true;
}

}  // namespace

bool Crss2Stmx(TProgress& Progress, const std::string& CrssFile, const std::string& OutFile, bool& Stopped) {
    Stopped = false;
    CheckReady(CrssFile, OutFile);
    TBinaryInput in(CrssFile);
    int32_t numFiles, ne, ntf, ntf2, nm, bandType;
    float fs, f1, f2, res;
    ReadCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bandType, fs, f1, f2, res);
    if (ne != TransfNumElectrodes || nm <= 0) return false;
    if (in.Size() < CrssFileSize(ne, nm))
        throw StmxError("Cross-spectra file " + CrssFile + " is shorter than its header announces");
    return RunConversion(Progress, in, OutFile, nm, Stopped,
                         [&](int32_t k) { return "Matrix " + Int(k) + " of " + CrssFile; });
}

bool TvCrss2Stmx(TProgress& Progress, const std::string& TvCrssFile, const std::string& OutFile, bool& Stopped,
                 bool OneTimeFrame, int32_t Index) {
    Stopped = false;
    CheckReady(TvCrssFile, OutFile);
    TBinaryInput in(TvCrssFile);
    int32_t numFiles, ne, ntf, ntf2, nm, bandType, winType, winWidth;
    float fs, f1, f2, res;
    ReadTvCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bandType, winType, winWidth, fs, f1, f2, res);
    if (ne != TransfNumElectrodes || nm <= 0 || ntf < 1 || Index < 1) return false;
    if (OneTimeFrame ? Index > ntf : Index > nm) return false;
    if (in.Size() < TvCrssFileSize(ne, ntf, nm))
        throw StmxError("Time-varying cross-spectra file " + TvCrssFile + " is shorter than its header announces");
    if (OneTimeFrame) {
        in.Seek(TvCrssMatrixOffset(ne, nm, Index, 1));
        return RunConversion(Progress, in, OutFile, nm, Stopped, [&](int32_t k) {
            return "Matrix " + Int(k) + " of time frame " + Int(Index) + " of " + TvCrssFile;
        });
    }
    return RunConversion(Progress, in, OutFile, ntf, Stopped, [&](int32_t t) {
        in.Seek(TvCrssMatrixOffset(ne, nm, t, Index));
        return "Matrix " + Int(Index) + " of time frame " + Int(t) + " of " + TvCrssFile;
    });
}
