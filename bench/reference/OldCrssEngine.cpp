// The cross-spectra to source-image engine as it was before its rewrite (one
// pass over the quadratic-form coefficients per matrix, on one core), kept as
// the reference that the tests and the benchmarks compare the product's
// engine with. Not part of any program. It uses the unit state of the
// product's uEEG2Tmx15 (loaded matrix) and, as the old load did, a
// quadratic-form table of the loaded matrix when it fits QuadFormBudgetBytes
// (built here for each conversion, since the load no longer builds one).
#include "OldEngines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "NumRound.h"
#include "SafeOutput.h"
#include "SingleRounding.h"
#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uTvCrsStuff31.h"

namespace OldEngine {

namespace {

// The coefficients of one row of T in (k, l), l >= k order: T_k^2, then
// 2 T_k T_l. A product of two singles is exact in double (and in extended),
// so each coefficient is that exact product rounded to single once: the
// table and the on-the-fly path agree bit for bit.
inline void QuadFormRow(const float* t, int32_t n, float* q) {
    for (int32_t k = 0; k < n; ++k) {
        const double tk = t[k];
        *q++ = static_cast<float>(tk * tk);
        const double tk2 = 2 * tk;
        for (int32_t l = k + 1; l < n; ++l) *q++ = static_cast<float>(tk2 * t[l]);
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

// The reference: sum of q(col) * s(col) in ascending column order,
// accumulated in extended precision.
long double ExtendedDot(const float* q, const float* s, size_t m) {
    long double a = 0;
    for (size_t c = 0; c < m; ++c) a += q[c] * static_cast<long double>(s[c]);
    return a;
}

typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));

// Double sums of the exact products q*s and of their magnitudes.
__attribute__((target_clones("avx2", "default")))
void DoubleDot(const float* q, const float* s, size_t m, double& sum, double& abssum) {
    V4d s0 = {0, 0, 0, 0}, s1 = s0, a0 = s0, a1 = s0;
    size_t c = 0;
    for (; c + 8 <= m; c += 8) {
        V4f q0, q1, x0, x1;
        std::memcpy(&q0, q + c, sizeof q0);
        std::memcpy(&q1, q + c + 4, sizeof q1);
        std::memcpy(&x0, s + c, sizeof x0);
        std::memcpy(&x1, s + c + 4, sizeof x1);
        const V4d p0 = __builtin_convertvector(q0, V4d) * __builtin_convertvector(x0, V4d);
        const V4d p1 = __builtin_convertvector(q1, V4d) * __builtin_convertvector(x1, V4d);
        s0 += p0;
        s1 += p1;
        a0 += p0 < 0 ? -p0 : p0;
        a1 += p1 < 0 ? -p1 : p1;
    }
    const V4d sv = s0 + s1, av = a0 + a1;
    double t = (sv[0] + sv[1]) + (sv[2] + sv[3]);
    double a = (av[0] + av[1]) + (av[2] + av[3]);
    for (; c < m; ++c) {
        const double p = static_cast<double>(q[c]) * s[c];
        t += p;
        a += std::fabs(p);
    }
    sum = t;
    abssum = a;
}

// The same sums for the coefficients of row t formed on the fly: each
// coefficient is rounded to single exactly as QuadFormRow does.
__attribute__((target_clones("avx2", "default")))
void DoubleQuadForm(const float* t, int32_t n, const float* s, double& sum, double& abssum) {
    V4d sv = {0, 0, 0, 0}, av = sv;
    double ts = 0, ta = 0;
    const float* sk = s;  // S[k][k..n-1]
    for (int32_t k = 0; k < n; ++k) {
        const double tk = t[k];
        const double d = static_cast<double>(static_cast<float>(tk * tk)) * sk[0];
        ts += d;
        ta += std::fabs(d);
        const double tk2 = 2 * tk;
        const V4d vtk2 = {tk2, tk2, tk2, tk2};
        int32_t l = k + 1;
        const float* sl = sk + 1;
        for (; l + 4 <= n; l += 4, sl += 4) {
            V4f tl, x;
            std::memcpy(&tl, t + l, sizeof tl);
            std::memcpy(&x, sl, sizeof x);
            const V4f c = __builtin_convertvector(vtk2 * __builtin_convertvector(tl, V4d), V4f);
            const V4d p = __builtin_convertvector(c, V4d) * __builtin_convertvector(x, V4d);
            sv += p;
            av += p < 0 ? -p : p;
        }
        for (; l < n; ++l, ++sl) {
            const double p = static_cast<double>(static_cast<float>(tk2 * t[l])) * *sl;
            ts += p;
            ta += std::fabs(p);
        }
        sk += n - k;
    }
    sum = ts + ((sv[0] + sv[1]) + (sv[2] + sv[3]));
    abssum = ta + ((av[0] + av[1]) + (av[2] + av[3]));
}

inline double SumBound(double abssum, size_t m) { return abssum * DoubleSumRelBound(static_cast<double>(m)); }

// float(ExtendedDot(q, s, m)), mostly from the double sum; undecided rows
// take the extended sum itself.
float RowPower(const float* q, const float* s, size_t m) {
    double sum, abssum;
    DoubleDot(q, s, m, sum, abssum);
    float y;
    if (DecidedSingle(sum, SumBound(abssum, m), y)) return y;
    return static_cast<float>(ExtendedDot(q, s, m));
}

// J[v] := J[3v-2] + J[3v-1] + J[3v], ascending v (never overwrites an
// unread cell).
void SumComponents(TVector& J, int32_t rows) {
    for (int32_t v = 1; v <= rows / 3; ++v)
        J[v] = static_cast<float>(static_cast<long double>(J[3 * v - 2]) + J[3 * v - 1] + J[3 * v]);
}

}  // namespace

void CrssToVoxelPower(TVector& J, const TMatrix& Q, const TMatrix& S) {
    const int32_t n = S.Rows;
    const int64_t m = static_cast<int64_t>(n) * (n + 1) / 2;
    if (S.Cols != n || Q.Cols != m || J.Count < Q.Rows) throw DimensionError("CrssToVoxelPower");
    std::vector<float> s;
    PackUpper(S, s);
    for (int32_t i = 0; i < Q.Rows; ++i) J.Items[i] = RowPower(Q.Items[i], s.data(), s.size());
    SumComponents(J, Q.Rows);
}

void CrssToVoxelPowerOnTheFly(TVector& J, const TMatrix& T, const TMatrix& S) {
    const int32_t n = S.Rows;
    if (S.Cols != n || T.Cols != n || J.Count < T.Rows) throw DimensionError("CrssToVoxelPowerOnTheFly");
    std::vector<float> s;
    PackUpper(S, s);
    const size_t m = s.size();
    std::vector<float> coeff(m);
    for (int32_t i = 0; i < T.Rows; ++i) {
        double sum, abssum;
        DoubleQuadForm(T.Items[i], n, s.data(), sum, abssum);
        if (!DecidedSingle(sum, SumBound(abssum, m), J.Items[i])) {
            QuadFormRow(T.Items[i], n, coeff.data());
            J.Items[i] = static_cast<float>(ExtendedDot(coeff.data(), s.data(), m));
        }
    }
    SumComponents(J, T.Rows);
}

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// Reads the packed matrix at the input's current position into CrssMatrix,
// turns it into voxel powers and writes them as one frame.
void ConvertMatrix(TBinaryInput& in, TBinaryWriter& out, const std::string& what, const TMatrix& table) {
    const int32_t ne = TransfNumElectrodes;
    for (int32_t i = 0; i < ne; ++i) in.ReadFloats(CrssMatrix.Items[i], static_cast<size_t>(ne));
    if (table.Rows > 0)
        OldEngine::CrssToVoxelPower(CurrentVector, table, CrssMatrix);
    else
        OldEngine::CrssToVoxelPowerOnTheFly(CurrentVector, TransfMatrix, CrssMatrix);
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
    TMatrix table;
    if (QuadFormFitsBudget(TransfRows, TransfNumElectrodes)) MakeQuadFormMatrix(TransfMatrix, table);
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
            ConvertMatrix(in, out, what, table);
        }
        out.Commit();
    } catch (...) {
        progress.EndProgress();
        throw;
    }
    return true;
}

}  // namespace

namespace {

std::string OtherElectrodes(const std::string& file, int32_t ne) {
    return file + " has " + Int(ne) + " electrodes; the transformation matrix has " + Int(TransfNumElectrodes) +
           " electrodes";
}

// The notice of bytes after the last matrix, which are ignored.
std::string TailNotice(const std::string& file, int64_t size, int64_t need) {
    return IgnoredTailNotice(file, size - need, "byte", "part of the matrices its header announces");
}

// The result of a conversion that ran (or stopped).
TCrssConversion Ran(bool written, int32_t frames, std::string notice) {
    TCrssConversion c;
    c.Written = written;
    if (written) {
        c.FramesWritten = frames;
        c.Notice = std::move(notice);
    }
    return c;
}

TCrssConversion NotWritten(std::string notice) {
    TCrssConversion c;
    c.Notice = std::move(notice);
    return c;
}

TCrssConversion OtherElectrodeCount(const std::string& file, int32_t ne) {
    TCrssConversion c = NotWritten(OtherElectrodes(file, ne));
    c.ElectrodeMismatch = true;
    return c;
}

}  // namespace

TCrssConversion Crss2Stmx(TProgress& Progress, const std::string& CrssFile, const std::string& OutFile,
                          bool& Stopped) {
    Stopped = false;
    CheckReady(CrssFile, OutFile);
    TBinaryInput in(CrssFile);
    int32_t numFiles, ne, ntf, ntf2, nm, bandType;
    float fs, f1, f2, res;
    ReadCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bandType, fs, f1, f2, res);
    if (ne != TransfNumElectrodes) return OtherElectrodeCount(CrssFile, ne);
    if (nm <= 0) return NotWritten(CrssFile + " holds no cross-spectral matrices");
    const int64_t need = CrssFileSize(ne, nm);
    if (in.Size() < need)
        throw StmxError("Cross-spectra file " + CrssFile + " is shorter than its header announces");
    const bool written = RunConversion(Progress, in, OutFile, nm, Stopped,
                                       [&](int32_t k) { return "Matrix " + Int(k) + " of " + CrssFile; });
    return Ran(written, nm, TailNotice(CrssFile, in.Size(), need));
}

TCrssConversion TvCrss2Stmx(TProgress& Progress, const std::string& TvCrssFile, const std::string& OutFile,
                            bool& Stopped, bool OneTimeFrame, int32_t Index) {
    Stopped = false;
    CheckReady(TvCrssFile, OutFile);
    TBinaryInput in(TvCrssFile);
    int32_t numFiles, ne, ntf, ntf2, nm, bandType, winType, winWidth;
    float fs, f1, f2, res;
    ReadTvCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bandType, winType, winWidth, fs, f1, f2, res);
    if (ne != TransfNumElectrodes) return OtherElectrodeCount(TvCrssFile, ne);
    if (nm <= 0) return NotWritten(TvCrssFile + " holds no cross-spectral matrices");
    if (ntf < 1) return NotWritten(TvCrssFile + " holds no time frames");
    if (OneTimeFrame && (Index < 1 || Index > ntf))
        return NotWritten("Time frame " + Int(Index) + " is outside the " + Int(ntf) + " time frames of " + TvCrssFile);
    if (!OneTimeFrame && (Index < 1 || Index > nm))
        return NotWritten("Band " + Int(Index) + " is outside the " + Int(nm) + " bands of " + TvCrssFile);
    const int64_t need = TvCrssFileSize(ne, ntf, nm);
    if (in.Size() < need)
        throw StmxError("Time-varying cross-spectra file " + TvCrssFile + " is shorter than its header announces");
    const std::string tail = TailNotice(TvCrssFile, in.Size(), need);
    if (OneTimeFrame) {
        in.Seek(TvCrssMatrixOffset(ne, nm, Index, 1));
        const bool written = RunConversion(Progress, in, OutFile, nm, Stopped, [&](int32_t k) {
            return "Matrix " + Int(k) + " of time frame " + Int(Index) + " of " + TvCrssFile;
        });
        return Ran(written, nm, tail);
    }
    const bool written = RunConversion(Progress, in, OutFile, ntf, Stopped, [&](int32_t t) {
        in.Seek(TvCrssMatrixOffset(ne, nm, t, Index));
        return "Matrix " + Int(Index) + " of time frame " + Int(t) + " of " + TvCrssFile;
    });
    return Ran(written, ntf, tail);
}

}  // namespace OldEngine
