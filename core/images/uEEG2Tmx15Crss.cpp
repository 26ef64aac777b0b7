// Source images from cross-spectra: the cross-spectra half of uEEG2Tmx15.
// Each NE x NE cross-spectral matrix S gives, per voxel, the power
// sum_c T_c Re(S) T_c' over its three current components, computed from the
// quadratic-form coefficients of T.
//
// Every row power is the single rounding of one extended-precision sum over
// the coefficients in (k, l) order. The engines compute it for a block of
// matrices at a time, so that each coefficient, once formed, serves every
// matrix of the block: double sums of the exact products (TileProductAdd, on
// all cores) with a bound that proves their rounding (SingleRounding.h);
// where the bound does not decide, the extended sum itself is taken. The
// bound comes from the magnitudes of the terms, or, for a matrix whose
// off-diagonal values are bounded by its diagonal (every cross-spectrum),
// from |S_kl| <= r sqrt(S_kk S_ll): the terms of row t then sum in magnitude
// to at most r (sum_k |t_k| sqrt(S_kk))^2, a product of NE terms instead of
// NE(NE+1)/2.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "NumRound.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "SingleRounding.h"
#include "StmxErrors.h"
#include "TileProducts.h"
#include "uCrsStuff17.h"
#include "uEEG2Tmx15.h"
#include "uTmxParallel.h"
#include "uTvCrsStuff31.h"

TMatrix CrssMatrix;
int64_t QuadFormBudgetBytes = 256LL * 1024 * 1024;

namespace {

// The coefficients of one row of T in (k, l), l >= k order: T_k^2, then
// 2 T_k T_l. A product of two singles (times 2) is exact in double (and in
// extended), so each coefficient is that exact product rounded to single
// once, however it is formed: the table and the on-the-fly path agree bit for
// bit.
inline void QuadFormRow(const float* t, int32_t n, float* q) {
    for (int32_t k = 0; k < n; ++k) {
        const double tk = t[k];
        *q++ = static_cast<float>(tk * tk);
        const double tk2 = 2 * tk;
        for (int32_t l = k + 1; l < n; ++l) *q++ = static_cast<float>(tk2 * t[l]);
    }
}

// The reference sum: q(col) * s(col) in ascending column order, accumulated
// in extended precision.
long double ExtendedDot(const float* q, const float* s, size_t m) {
    long double a = 0;
    for (size_t c = 0; c < m; ++c) a += q[c] * static_cast<long double>(s[c]);
    return a;
}

// Matrices converted per pass (the rows of the tile products).
constexpr int32_t kBlockMatrices = 32;
// Rows of T a thread takes at a time (16 voxels) and coefficients per panel.
constexpr int32_t kGroupRows = 48;
constexpr int32_t kPanel = 256;
// The bound from the diagonal is used up to this ratio (1 for every
// positive semi-definite matrix); above it, or when it cannot be formed,
// the magnitudes of the terms are summed.
constexpr double kMaxRatio = 4;

// A block of cross-spectral matrices, packed (diagonal and upper triangle
// in (k, l) order), in single and in double precision, with what their
// bounds need.
struct TCrssBlock {
    int32_t ne = 0, m = 0, count = 0;
    std::vector<float> packed;   // kBlockMatrices x m
    TAlignedDoubles sd, sabs;    // kBlockMatrices x m: the values and their magnitudes
    TAlignedDoubles diagRoot;    // kBlockMatrices x ne: sqrt(S_kk)
    std::vector<double> ratio;   // per matrix: r of the diagonal bound; NaN: magnitudes
    bool anyAbs = false;         // some matrix needs the magnitudes

    explicit TCrssBlock(int32_t n)
        : ne(n), m(n * (n + 1) / 2), packed(static_cast<size_t>(kBlockMatrices) * m),
          sd(AllocAlignedDoubles(static_cast<size_t>(kBlockMatrices) * m)),
          sabs(AllocAlignedDoubles(static_cast<size_t>(kBlockMatrices) * m)),
          diagRoot(AllocAlignedDoubles(static_cast<size_t>(kBlockMatrices) * n)), ratio(kBlockMatrices) {}

    float* Packed(int32_t b) { return packed.data() + static_cast<size_t>(b) * m; }
    const float* Packed(int32_t b) const { return packed.data() + static_cast<size_t>(b) * m; }

    // Matrix b := the diagonal and upper triangle of S.
    void Take(int32_t b, const TMatrix& S) {
        float* p = Packed(b);
        for (int32_t k = 0; k < ne; ++k) {
            const float* row = S.Items[k];
            p = std::copy(row + k, row + ne, p);
        }
    }

    // After count matrices were taken: their double forms and bounds.
    void Prepare(bool weightsKnown) {
        anyAbs = false;
        for (int32_t b = 0; b < count; ++b) {
            const float* p = Packed(b);
            double* d = sd.get() + static_cast<size_t>(b) * m;
            double* a = sabs.get() + static_cast<size_t>(b) * m;
            for (int32_t c = 0; c < m; ++c) {
                d[c] = p[c];
                a[c] = std::fabs(d[c]);
            }
            ratio[static_cast<size_t>(b)] = weightsKnown ? DiagonalRatio(b) : std::nan("");
            if (!(ratio[static_cast<size_t>(b)] <= kMaxRatio)) anyAbs = true;
        }
    }

    // r with |S_kl| <= r sqrt(S_kk) sqrt(S_ll) for every k <= l (the roots
    // as stored in diagRoot), raised to cover the roundings of the roots,
    // products and quotients; NaN when there is none (a negative or
    // non-finite diagonal, a value beside a zero diagonal, a value that is
    // not finite).
    double DiagonalRatio(int32_t b) {
        const float* p = Packed(b);
        double* root = diagRoot.get() + static_cast<size_t>(b) * ne;
        const float* q = p;
        for (int32_t k = 0; k < ne; ++k) {
            const double skk = q[0];
            if (!(skk >= 0) || !std::isfinite(skk)) return std::nan("");
            root[k] = std::sqrt(skk);
            q += ne - k;
        }
        double r = 0;
        q = p;
        for (int32_t k = 0; k < ne; ++k)
            for (int32_t l = k; l < ne; ++l, ++q) {
                const double v = std::fabs(static_cast<double>(*q));
                if (v == 0) continue;
                if (!std::isfinite(v)) return std::nan("");
                const double den = root[k] * root[l];
                if (!(den > 0)) return std::nan("");
                r = std::max(r, v / den);
            }
        return r * (1 + 0x1p-40);
    }
};

// The coefficient pairs (k, l) of the packed order.
void CoefficientPairs(int32_t n, std::vector<int32_t>& kOf, std::vector<int32_t>& lOf) {
    kOf.clear();
    lOf.clear();
    for (int32_t k = 0; k < n; ++k)
        for (int32_t l = k; l < n; ++l) {
            kOf.push_back(k);
            lOf.push_back(l);
        }
}

// Where the coefficients come from: the rows of T (formed on the fly, and
// the weights of the diagonal bound known) or the table alone.
struct TCoefficients {
    const TMatrix* T = nullptr;
    const TMatrix* Q = nullptr;
    int32_t rows = 0, ne = 0, m = 0;
    std::vector<int32_t> kOf, lOf;
};

// The work of one thread on a group of rows.
struct TGroupWork {
    int32_t colsPad;
    TAlignedDoubles tT, tAbsT;   // ne x colsPad: T of the rows, transposed, and its magnitudes
    TAlignedDoubles panel, panelAbs;  // kPanel x colsPad: coefficients, transposed
    TAlignedDoubles sums, absSums, weights;  // kBlockMatrices x colsPad
    std::vector<float> qRow;     // the coefficients of one row (extended fallback)
    int32_t qRowOf = -1;

    TGroupWork(int32_t ne, int32_t m)
        : colsPad(RoundUp8(kGroupRows)), tT(AllocAlignedDoubles(static_cast<size_t>(ne) * colsPad)),
          tAbsT(AllocAlignedDoubles(static_cast<size_t>(ne) * colsPad)),
          panel(AllocAlignedDoubles(static_cast<size_t>(kPanel) * colsPad)),
          panelAbs(AllocAlignedDoubles(static_cast<size_t>(kPanel) * colsPad)),
          sums(AllocAlignedDoubles(static_cast<size_t>(kBlockMatrices) * colsPad)),
          absSums(AllocAlignedDoubles(static_cast<size_t>(kBlockMatrices) * colsPad)),
          weights(AllocAlignedDoubles(static_cast<size_t>(kBlockMatrices) * colsPad)), qRow(static_cast<size_t>(m)) {}
};

// Coefficients c0..c0+kc-1 of rows r0..r0+nr-1, transposed into the panel
// (zero beyond the rows), with their magnitudes when asked.
void FillPanel(const TCoefficients& co, TGroupWork& w, int32_t r0, int32_t nr, int32_t c0, int32_t kc, bool abs) {
    const int32_t cp = w.colsPad;
    double* panel = w.panel.get();
    if (co.Q) {
        for (int32_t c = 0; c < kc; ++c) std::fill(panel + static_cast<size_t>(c) * cp + nr, panel + static_cast<size_t>(c + 1) * cp, 0.0);
        for (int32_t j = 0; j < nr; ++j) {
            const float* q = co.Q->Items[r0 + j] + c0;
            for (int32_t c = 0; c < kc; ++c) panel[static_cast<size_t>(c) * cp + j] = q[c];
        }
    } else {
        const double* tT = w.tT.get();
        for (int32_t c = 0; c < kc; ++c) {
            const int32_t k = co.kOf[static_cast<size_t>(c0 + c)], l = co.lOf[static_cast<size_t>(c0 + c)];
            const double* tk = tT + static_cast<size_t>(k) * cp;
            const double* tl = tT + static_cast<size_t>(l) * cp;
            const double f = k == l ? 1.0 : 2.0;
            double* out = panel + static_cast<size_t>(c) * cp;
            for (int32_t j = 0; j < cp; ++j) out[j] = static_cast<float>(f * tk[j] * tl[j]);
        }
    }
    if (abs) {
        double* pa = w.panelAbs.get();
        for (size_t i = 0; i < static_cast<size_t>(kc) * cp; ++i) pa[i] = std::fabs(panel[i]);
    }
}

// Row powers of rows r0..r0+nr-1 for the matrices of the block:
// rowPower[b * rows + r].
void GroupPowers(const TCoefficients& co, const TCrssBlock& blk, TGroupWork& w, int32_t r0, int32_t nr,
                 float* rowPower) {
    const int32_t cp = w.colsPad, ne = co.ne, m = co.m, nb = blk.count;
    const bool weights = co.T != nullptr;
    const bool abs = blk.anyAbs;
    if (weights) {
        double* tT = w.tT.get();
        double* ta = w.tAbsT.get();
        for (int32_t k = 0; k < ne; ++k) {
            std::fill(tT + static_cast<size_t>(k) * cp + nr, tT + static_cast<size_t>(k + 1) * cp, 0.0);
            std::fill(ta + static_cast<size_t>(k) * cp + nr, ta + static_cast<size_t>(k + 1) * cp, 0.0);
        }
        for (int32_t j = 0; j < nr; ++j) {
            const float* t = co.T->Items[r0 + j];
            for (int32_t k = 0; k < ne; ++k) {
                tT[static_cast<size_t>(k) * cp + j] = t[k];
                ta[static_cast<size_t>(k) * cp + j] = std::fabs(static_cast<double>(t[k]));
            }
        }
        std::fill(w.weights.get(), w.weights.get() + static_cast<size_t>(nb) * cp, 0.0);
        TileProductAdd(nb, cp, ne, blk.diagRoot.get(), static_cast<size_t>(ne), ta, static_cast<size_t>(cp),
                       w.weights.get(), static_cast<size_t>(cp));
    }
    std::fill(w.sums.get(), w.sums.get() + static_cast<size_t>(nb) * cp, 0.0);
    if (abs) std::fill(w.absSums.get(), w.absSums.get() + static_cast<size_t>(nb) * cp, 0.0);
    for (int32_t c0 = 0; c0 < m; c0 += kPanel) {
        const int32_t kc = std::min(kPanel, m - c0);
        FillPanel(co, w, r0, nr, c0, kc, abs);
        TileProductAdd(nb, cp, kc, blk.sd.get() + c0, static_cast<size_t>(m), w.panel.get(), static_cast<size_t>(cp),
                       w.sums.get(), static_cast<size_t>(cp));
        if (abs)
            TileProductAdd(nb, cp, kc, blk.sabs.get() + c0, static_cast<size_t>(m), w.panelAbs.get(),
                           static_cast<size_t>(cp), w.absSums.get(), static_cast<size_t>(cp));
    }
    const double rel = DoubleSumRelBound(m);
    for (int32_t b = 0; b < nb; ++b) {
        const double ratio = blk.ratio[static_cast<size_t>(b)];
        const bool diagonalBound = ratio <= kMaxRatio;
        const double* sum = w.sums.get() + static_cast<size_t>(b) * cp;
        const double* absSum = w.absSums.get() + static_cast<size_t>(b) * cp;
        const double* wt = w.weights.get() + static_cast<size_t>(b) * cp;
        for (int32_t j = 0; j < nr; ++j) {
            // The diagonal bound is raised to cover the rounding of the
            // coefficients and of the sum of the weights.
            const double bound = diagonalBound ? rel * ratio * wt[j] * wt[j] * (1 + 0x1p-20) : rel * absSum[j];
            float y;
            if (!DecidedSingle(sum[j], bound, y)) {
                const int32_t r = r0 + j;
                const float* q;
                if (co.Q) {
                    q = co.Q->Items[r];
                } else {
                    if (w.qRowOf != r) QuadFormRow(co.T->Items[r], ne, w.qRow.data());
                    w.qRowOf = r;
                    q = w.qRow.data();
                }
                y = static_cast<float>(ExtendedDot(q, blk.Packed(b), static_cast<size_t>(m)));
            }
            rowPower[static_cast<size_t>(b) * co.rows + r0 + j] = y;
        }
    }
}

// Row powers of every row of the coefficients for the matrices of the
// block, rows shared out among the cores: rowPower[b * rows + r].
void BlockRowPowers(const TCoefficients& co, const TCrssBlock& blk, std::vector<float>& rowPower) {
    rowPower.resize(static_cast<size_t>(blk.count) * co.rows);
    const int64_t groups = (co.rows + kGroupRows - 1) / kGroupRows;
    ParallelRanges(groups, 1, [&](int64_t g0, int64_t g1) {
        TGroupWork w(co.ne, co.m);
        for (int64_t g = g0; g < g1; ++g) {
            const int32_t r0 = static_cast<int32_t>(g * kGroupRows);
            GroupPowers(co, blk, w, r0, std::min(kGroupRows, co.rows - r0), rowPower.data());
        }
    });
}

// The voxel power: the three component rows added in extended precision.
inline float VoxelPower(const float* rowPower, int32_t v) {
    return static_cast<float>(static_cast<long double>(rowPower[3 * v]) + rowPower[3 * v + 1] + rowPower[3 * v + 2]);
}

// J := the row powers of the one matrix of blk, then J[v] := the voxel
// power of v for v = 1..rows div 3 (in place in ascending v, as the row
// powers of the first rows are no longer needed).
void SingleMatrixPowers(TVector& J, const TCoefficients& co, TCrssBlock& blk) {
    blk.count = 1;
    blk.Prepare(co.T != nullptr);
    std::vector<float> rowPower;
    BlockRowPowers(co, blk, rowPower);
    std::copy(rowPower.begin(), rowPower.end(), J.Items);
    for (int32_t v = 0; v < co.rows / 3; ++v) J.Items[v] = VoxelPower(rowPower.data(), v);
}

TCoefficients FromTable(const TMatrix& Q, int32_t n) {
    TCoefficients co;
    co.Q = &Q;
    co.rows = Q.Rows;
    co.ne = n;
    co.m = Q.Cols;
    return co;
}

TCoefficients FromRows(const TMatrix& T) {
    TCoefficients co;
    co.T = &T;
    co.rows = T.Rows;
    co.ne = T.Cols;
    co.m = T.Cols * (T.Cols + 1) / 2;
    CoefficientPairs(T.Cols, co.kOf, co.lOf);
    return co;
}

}  // namespace

void MakeQuadFormMatrix(const TMatrix& T, TMatrix& Q) {
    const int32_t n = T.Cols;
    const int64_t m = static_cast<int64_t>(n) * (n + 1) / 2;
    if (m > INT32_MAX) throw DimensionError("MakeQuadFormMatrix");
    AllocMatrix(T.Rows, static_cast<int32_t>(m), Q);
    ParallelRanges(T.Rows, 256, [&](int64_t i0, int64_t i1) {
        for (int64_t i = i0; i < i1; ++i) QuadFormRow(T.Items[i], n, Q.Items[i]);
    });
}

void CrssToVoxelPower(TVector& J, const TMatrix& Q, const TMatrix& S) {
    const int32_t n = S.Rows;
    const int64_t m = static_cast<int64_t>(n) * (n + 1) / 2;
    if (S.Cols != n || Q.Cols != m || J.Count < Q.Rows) throw DimensionError("CrssToVoxelPower");
    if (Q.Rows == 0) return;
    TCrssBlock blk(n);
    blk.Take(0, S);
    SingleMatrixPowers(J, FromTable(Q, n), blk);
}

void CrssToVoxelPowerOnTheFly(TVector& J, const TMatrix& T, const TMatrix& S) {
    const int32_t n = S.Rows;
    if (S.Cols != n || T.Cols != n || J.Count < T.Rows) throw DimensionError("CrssToVoxelPowerOnTheFly");
    if (T.Rows == 0) return;
    TCrssBlock blk(n);
    blk.Take(0, S);
    SingleMatrixPowers(J, FromRows(T), blk);
}

bool QuadFormFitsBudget(int32_t Rows, int32_t NE) {
    const long double bytes = 4.0L * Rows * (static_cast<long double>(NE) * (NE + 1) / 2);
    return bytes <= static_cast<long double>(QuadFormBudgetBytes);
}

void LoadCrssTransfMatrix(const std::string& FileName) {
    FreeCrssTransfMatrix();
    ReadUnitTransfMatrix(FileName);
    try {
        // The engines form the quadratic-form coefficients from T as they
        // go; no table of them is kept.
        AllocMatrix(TransfNumElectrodes, TransfNumElectrodes, CrssMatrix);
        AllocVector(TransfRows, CurrentVector);
    } catch (...) {
        FreeCrssTransfMatrix();
        throw;
    }
}

void FreeCrssTransfMatrix() {
    // Both halves share the matrix and the counts: the whole state goes.
    FreeEegTransfMatrix();
}

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

void CheckReady(const std::string& inFile, const std::string& outFile) {
    // A matrix loaded for the EEG engines (or none) has no cross-spectral
    // work matrix of its electrode count.
    const int32_t ne = TransfNumElectrodes;
    if (TransfRows == 0 || TransfMatrix.Rows != TransfRows || TransfMatrix.Cols != ne || CrssMatrix.Rows != ne ||
        CrssMatrix.Cols != ne || CurrentVector.Count != TransfRows)
        throw StmxError("No transformation matrix loaded for cross-spectra");
    if (SameFilePath(outFile, inFile) || (!TransfFileName.empty() && SameFilePath(outFile, TransfFileName)))
        throw StmxRefusal("The output " + outFile + " would replace an input file");
}

// Runs count steps of one conversion; step(k) positions the input and names
// the matrix. The matrices are read in blocks, one progress step each, and
// converted a block at a time; a Stop, or a failure to read, takes effect
// once the matrices read before it are converted and checked, so the first
// matrix that fails decides as one matrix at a time. Handles Stop and closes
// the progress on errors. Afterwards CrssMatrix holds the last matrix read
// and CurrentVector its row powers, the first N replaced by the voxel
// powers.
template <typename Step>
bool RunConversion(TProgress& progress, TBinaryInput& in, const std::string& outFile, int32_t count, bool& stopped,
                   Step step) {
    const int32_t ne = TransfNumElectrodes, nv = TransfNumVoxels;
    TBinaryWriter out(outFile);
    progress.StartProgress(1, count, true, true, true);
    // The powers of a block of matrices take a while on all cores: the job's
    // events run meanwhile.
    const TEventsScope events(progress);
    try {
        const TCoefficients co = FromRows(TransfMatrix);
        TCrssBlock blk(ne);
        std::vector<std::string> names;
        std::vector<float> rowPower, frame(static_cast<size_t>(nv));
        for (int32_t k0 = 1; k0 <= count; k0 += kBlockMatrices) {
            blk.count = 0;
            names.clear();
            bool stop = false;
            std::exception_ptr readError;
            for (int32_t k = k0; k < k0 + kBlockMatrices && k <= count; ++k) {
                progress.StepProgress();
                if (progress.Stopped()) {
                    stop = true;
                    break;
                }
                try {
                    names.push_back(step(k));  // positions the input
                    for (int32_t i = 0; i < ne; ++i) in.ReadFloats(CrssMatrix.Items[i], static_cast<size_t>(ne));
                } catch (...) {
                    readError = std::current_exception();
                    break;
                }
                blk.Take(blk.count++, CrssMatrix);
            }
            if (blk.count > 0) {
                blk.Prepare(true);
                BlockRowPowers(co, blk, rowPower);
                for (int32_t b = 0; b < blk.count; ++b) {
                    const float* rp = rowPower.data() + static_cast<size_t>(b) * co.rows;
                    for (int32_t v = 0; v < nv; ++v) {
                        frame[static_cast<size_t>(v)] = VoxelPower(rp, v);
                        if (!std::isfinite(frame[static_cast<size_t>(v)]))
                            throw StmxError(names[static_cast<size_t>(b)] +
                                            " gives powers that are not finite single-precision numbers");
                    }
                    out.WriteFloats(frame.data(), frame.size());
                    if (b == blk.count - 1) {
                        std::copy(rp, rp + co.rows, CurrentVector.Items);
                        std::copy(frame.begin(), frame.end(), CurrentVector.Items);
                    }
                }
            }
            if (readError) std::rethrow_exception(readError);
            if (stop) {
                FreeCrssTransfMatrix();
                out.Discard();
                progress.EndProgress();
                stopped = true;
                return false;
            }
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
    // A file the list's reader refuses for what it holds (another kind, empty,
    // shorter than its header announces) is named, and the list goes on.
    try {
        ReadCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bandType, fs, f1, f2, res);
    } catch (const StmxError& e) {
        return NotWritten(e.what());
    }
    if (ne != TransfNumElectrodes) return OtherElectrodeCount(CrssFile, ne);
    if (nm <= 0) return NotWritten(CrssFile + " holds no cross-spectral matrices");
    const int64_t need = CrssFileSize(ne, nm);
    if (in.Size() < need) return NotWritten("Cross-spectra file " + CrssFile + " is shorter than its header announces");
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
    try {
        ReadTvCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bandType, winType, winWidth, fs, f1, f2, res);
    } catch (const StmxError& e) {
        return NotWritten(e.what());
    }
    if (ne != TransfNumElectrodes) return OtherElectrodeCount(TvCrssFile, ne);
    if (nm <= 0) return NotWritten(TvCrssFile + " holds no cross-spectral matrices");
    if (ntf < 1) return NotWritten(TvCrssFile + " holds no time frames");
    if (OneTimeFrame && (Index < 1 || Index > ntf))
        return NotWritten("Time frame " + Int(Index) + " is outside the " + Int(ntf) + " time frames of " + TvCrssFile);
    if (!OneTimeFrame && (Index < 1 || Index > nm))
        return NotWritten("Band " + Int(Index) + " is outside the " + Int(nm) + " bands of " + TvCrssFile);
    const int64_t need = TvCrssFileSize(ne, ntf, nm);
    if (in.Size() < need)
        return NotWritten("Time-varying cross-spectra file " + TvCrssFile + " is shorter than its header announces");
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
