#include "uMakeLeadField1.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uTmxParallel.h"
#include "usphint.h"

const char* const TemplateLeadFieldName = "AllExesIn1.res";

namespace {

void CheckFiniteCoordinates(const TMatrixE& M, const std::string& fileName) {
    for (int32_t i = 1; i <= M.Rows; ++i)
        for (int32_t j = 1; j <= 3; ++j)
            if (!std::isfinite(M[i][j])) throw StmxError("Invalid number in " + fileName);
}

// Spherical coordinates (r, θ, φ) of every row of Xyz after subtracting Centre.
void ToSpherical(const TMatrixE& Xyz, const TVectorE& Centre, TMatrixE& Sph) {
    AllocMatrixE(Xyz.Rows, 3, Sph);
    for (int32_t i = 1; i <= Xyz.Rows; ++i) {
        long double r, theta, phi;
        CartToSph(Xyz[i][1] - Centre[1], Xyz[i][2] - Centre[2], Xyz[i][3] - Centre[3], r, theta, phi);
        Sph[i][1] = r;
        Sph[i][2] = theta;
        Sph[i][3] = phi;
    }
}

// W from the spherical coordinates of both sets (steps 4 and 5).
void WeightsFromSpherical(TProgressPhases& phases, TProgress& Owner, const TMatrixE& Ts, const TMatrixE& Us,
                          TMatrixE& W) {
    const int32_t N1 = Ts.Rows, NE = Us.Rows;
    phases.Start("Constructing interpolation I...", 1);
    TMatrixE G;
    AllocMatrixE(N1, N1, G);
    SphSplineMatrix(N1, Ts, G);
    if (!InvertSymPosDefParE(G)) throw StmxError("Can't invert SphHarm interpolation matrix");
    TVectorE ones, g1;
    AllocVectorE(N1, ones);
    for (int32_t i = 1; i <= N1; ++i) ones[i] = 1;
    MatVecMultE(g1, G, ones);
    const long double s = VectorDotE(ones, g1);
    Owner.StepProgress();

    phases.Start("Constructing interpolation II...", NE);
    // The kernel rows of the electrodes (S, NE x N1) are independent: blocks
    // of them run on all cores, the gauge advancing one step per electrode
    // before each block. Then W[p][i] = Σ_k S[p][k]·G[i][k] (G symmetric:
    // the sums of MatVecToRowE) as one product on all cores, and each row's
    // correction towards the constant.
    TSphDirections directions;
    PrepareSphDirections(N1, Ts, directions);
    TMatrixE S;
    AllocMatrixE(NE, N1, S);
    constexpr int32_t block = 32;
    for (int32_t p0 = 1; p0 <= NE; p0 += block) {
        const int32_t p1 = std::min(NE + 1, p0 + block);
        for (int32_t p = p0; p < p1; ++p) Owner.StepProgress();
        ParallelRanges(p1 - p0, 1, [&](int64_t r0, int64_t r1) {
            for (int32_t p = p0 + static_cast<int32_t>(r0); p < p0 + r1; ++p)
                SphSplineRowPrepared(directions, Us[p][2], Us[p][3], S.Row(p));
        });
    }
    AllocMatrixE(NE, N1, W);
    ParMatMatTMultE(W, S, G);
    ParallelRanges(NE, 4, [&](int64_t r0, int64_t r1) {
        for (int32_t p = static_cast<int32_t>(r0) + 1; p <= r1; ++p) {
            long double* w = W.Row(p);
            const long double q = DotProductE(N1, S.Row(p), g1.Items);
            for (int32_t i = 1; i <= N1; ++i) w[i - 1] = w[i - 1] + (1 - q) * g1[i] / s;
        }
    });
    FreeVectorE(g1);
    FreeVectorE(ones);
    FreeMatrixE(G);
}

// The template lead field as the file holds it: N1 electrode rows of 18717
// floats, in a block placed for huge pages (its first touch is otherwise a
// large share of the reading time). The file is read sixteen rows at a time,
// each group checked before the next is read.
struct TLeadFieldDeleter {
    size_t bytes;
    void operator()(float* p) const noexcept { FreeMatrixBlock(p, bytes); }
};
using TTemplateLeadField = std::unique_ptr<float[], TLeadFieldDeleter>;

TTemplateLeadField ReadTemplateLeadField(const std::string& fileName, int32_t N1) {
    TBinaryInput in(fileName);
    const int64_t needed = static_cast<int64_t>(N1) * LeadFieldColumns * 4;
    if (in.Size() < needed) throw StmxError("Can't read " + fileName);
    const size_t bytes = static_cast<size_t>(needed);
    TTemplateLeadField lead(static_cast<float*>(AllocMatrixBlock(bytes)), TLeadFieldDeleter{bytes});
    constexpr int32_t group = 16;
    for (int32_t e0 = 0; e0 < N1; e0 += group) {
        const size_t count = static_cast<size_t>(std::min(group, N1 - e0)) * LeadFieldColumns;
        float* rows = lead.get() + static_cast<size_t>(e0) * LeadFieldColumns;
        in.ReadFloats(rows, count);
        // Exponent bits all set: an infinity or a NaN (a test the compiler
        // runs on many values at once).
        uint32_t bad = 0;
        for (size_t k = 0; k < count; ++k) {
            uint32_t bits;
            std::memcpy(&bits, rows + k, 4);
            bad |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
        }
        if (bad) throw StmxError("Invalid number in " + fileName);
    }
    return lead;
}

// Columns of K are made in groups of six: one row of W against six template
// columns, which loads each 80-bit weight once for six multiply-adds.
constexpr int32_t TileColumns = 6;

#if defined(__x86_64__) && defined(__GNUC__) && __LDBL_MANT_DIG__ == 64
// s[k] := Σ_{e<n} w[e]·l[e·stride + k], e ascending, k = 0..5, the six sums
// in x87 registers for the whole loop (the compiler may park some of them on
// the stack), each float widened exactly by the multiplication that reads
// it. Three x87 operations per multiply-add and one 80-bit load per six
// (loading the weights as exact pairs of doubles instead measured slower).
inline void InterpolationTile(long double* s, const long double* w, const float* l, int64_t stride, int64_t n) {
    const int64_t bytes = stride * 4;
    asm volatile(
        "fldz\n\t"
        "fldz\n\t"
        "fldz\n\t"
        "fldz\n\t"
        "fldz\n\t"
        "fldz\n\t"                          // s0 s1 s2 s3 s4 s5
        "1:\n\t"
        "fldt (%[w])\n\t"                   // a s0 .. s5
        "fld %%st(0)\n\t"
        "fmuls (%[l])\n\t"
        "faddp %%st, %%st(2)\n\t"           // a s0' s1 .. s5
        "fld %%st(0)\n\t"
        "fmuls 4(%[l])\n\t"
        "faddp %%st, %%st(3)\n\t"
        "fld %%st(0)\n\t"
        "fmuls 8(%[l])\n\t"
        "faddp %%st, %%st(4)\n\t"
        "fld %%st(0)\n\t"
        "fmuls 12(%[l])\n\t"
        "faddp %%st, %%st(5)\n\t"
        "fld %%st(0)\n\t"
        "fmuls 16(%[l])\n\t"
        "faddp %%st, %%st(6)\n\t"
        "fmuls 20(%[l])\n\t"               // a·b5 s0 .. s5
        "faddp %%st, %%st(6)\n\t"           // s0 .. s5'
        "add $16, %[w]\n\t"
        "add %[b], %[l]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        "fstpt (%[s])\n\t"
        "fstpt 16(%[s])\n\t"
        "fstpt 32(%[s])\n\t"
        "fstpt 48(%[s])\n\t"
        "fstpt 64(%[s])\n\t"
        "fstpt 80(%[s])\n\t"
        : [w] "+r"(w), [l] "+r"(l), [n] "+r"(n)
        : [s] "r"(s), [b] "r"(bytes)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
#else
// s[k] := Σ_{e<n} w[e]·l[e·stride + k], e ascending, k = 0..5.
inline void InterpolationTile(long double* s, const long double* w, const float* l, int64_t stride, int64_t n) {
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
    for (int64_t e = 0; e < n; ++e, l += stride) {
        const long double a = w[e];
        s0 += a * static_cast<long double>(l[0]);
        s1 += a * static_cast<long double>(l[1]);
        s2 += a * static_cast<long double>(l[2]);
        s3 += a * static_cast<long double>(l[3]);
        s4 += a * static_cast<long double>(l[4]);
        s5 += a * static_cast<long double>(l[5]);
    }
    s[0] = s0; s[1] = s1; s[2] = s2; s[3] = s3; s[4] = s4; s[5] = s5;
}
#endif

// K[i][c] := Σ_{e=1..N1} W[i][e]·L[e][c], e ascending (MatVecMultE's order),
// for columns [c0, c1) (0-based), six columns at a time.
void InterpolateColumns(TMatrixE& K, const TMatrixE& W, const float* L, int32_t c0, int32_t c1) {
    const int32_t NE = W.Rows, N1 = W.Cols;
    int32_t c = c0;
    for (; c + TileColumns <= c1; c += TileColumns)
        for (int32_t i = 0; i < NE; ++i) {
            long double s[TileColumns];
            InterpolationTile(s, W.Items[i], L + c, LeadFieldColumns, N1);
            std::copy(s, s + TileColumns, K.Items[i] + c);
        }
    for (; c < c1; ++c)
        for (int32_t i = 0; i < NE; ++i) {
            const long double* w0 = W.Items[i];
            long double s0 = 0;
            for (int32_t e = 0; e < N1; ++e)
                s0 += w0[e] * static_cast<long double>(L[static_cast<size_t>(e) * LeadFieldColumns + c]);
            K.Items[i][c] = s0;
        }
}

// Columns [c0, c1) of K re-referenced to their average, exactly as
// CenterColumnsE does it for every column (the mean summed from zero in
// ascending rows, divided by the row count, then subtracted), with the
// largest absolute element of these columns before and after.
void CenterColumns(TMatrixE& K, int32_t c0, int32_t c1, long double& MaxBefore, long double& MaxAfter) {
    const int32_t n = c1 - c0;
    std::vector<long double> m(static_cast<size_t>(n), 0.0L);
    long double before = 0, after = 0;
    for (int32_t i = 0; i < K.Rows; ++i) {
        const long double* k = K.Items[i] + c0;
        for (int32_t j = 0; j < n; ++j) {
            m[static_cast<size_t>(j)] += k[j];
            before = std::max(before, std::fabs(k[j]));
        }
    }
    for (int32_t j = 0; j < n; ++j) m[static_cast<size_t>(j)] /= K.Rows;
    for (int32_t i = 0; i < K.Rows; ++i) {
        long double* k = K.Items[i] + c0;
        for (int32_t j = 0; j < n; ++j) {
            k[j] -= m[static_cast<size_t>(j)];
            after = std::max(after, std::fabs(k[j]));
        }
    }
    MaxBefore = before;
    MaxAfter = after;
}

void ReadElectrodesChecked(const std::string& fileName, TMatrixE& M) {
    ReadElectrodesE(fileName, M);
    CheckFiniteCoordinates(M, fileName);
}

void InterpolationWeights(TProgressPhases& phases, TProgress& Owner, const TMatrixE& TemplateXyz,
                          const TMatrixE& UserXyz, TMatrixE& W) {
    // The template's centre (not the user's own) is the origin of both sets'
    // directions.
    TMatrixE T;
    AllocMatrixE(TemplateXyz.Rows, 3, T);
    CopyMatrixE(T, TemplateXyz);
    TVectorE centre;
    ColumnMeansE(centre, T);
    TVectorE zero;
    AllocVectorE(3, zero);
    for (int32_t j = 1; j <= 3; ++j) zero[j] = 0;
    TMatrixE Ts, Us;
    ToSpherical(T, zero, Ts);
    ToSpherical(UserXyz, centre, Us);
    WeightsFromSpherical(phases, Owner, Ts, Us, W);
}
}  // namespace

void RefuseOutputOverLeadFieldInputs(const std::string& OutputName, const std::string& ElectrodeFileName) {
    RefuseOutputOverInputs(OutputName, {ElectrodeFileName, SysDir + LeadFieldElectrodesFile,
                                        SysDir + TemplateLeadFieldName});
}

void MakeInterpolationWeights(TProgress& Owner, const TMatrixE& TemplateXyz, const TMatrixE& UserXyz, TMatrixE& W) {
    TProgressPhases phases(Owner);
    const TEventsScope events(Owner);  // an inversion and products between the gauge's steps
    InterpolationWeights(phases, Owner, TemplateXyz, UserXyz, W);
}

void MakeLeadField(TProgress& Owner, const std::string& ElectrodeFileName, TMatrixE& K) {
    if (K.Rows != 0) throw DimensionError("MakeLeadField: K must be empty");
    try {
        // Read both electrode sets before any progress is shown: a bad or too
        // small file is refused before any computation.
        TMatrixE T, U;
        ReadElectrodesChecked(SysDir + LeadFieldElectrodesFile, T);
        if (T.Rows < MinLeadFieldElectrodes) throw StmxError("Can't read " + SysDir + LeadFieldElectrodesFile);
        ReadElectrodesChecked(ElectrodeFileName, U);
        if (U.Rows < MinLeadFieldElectrodes)
            throw StmxError("At least 3 electrodes are needed: " + ElectrodeFileName);
        const std::string resName = SysDir + TemplateLeadFieldName;
        if (FileSizeOf(resName) < static_cast<int64_t>(T.Rows) * LeadFieldColumns * 4)
            throw StmxError("Can't read " + resName);

        TMatrixE W;
        long double before = 0, after = 0;  // largest |K[i][c]| before and after the re-reference
        {
            // The template lead field is read on a thread of its own while
            // the weights are made; its errors count only once the weights
            // are made, as if it were read after them.
            std::future<TTemplateLeadField> reading;
            try {
                reading = std::async(std::launch::async, ReadTemplateLeadField, resName, T.Rows);
            } catch (const std::system_error&) {
                reading = std::async(std::launch::deferred, ReadTemplateLeadField, resName, T.Rows);
            }
            TProgressPhases phases(Owner);
            {
                // An inversion and products between the gauge's steps: the
                // job's events run meanwhile. The interpolation below steps
                // the gauge itself.
                const TEventsScope events(Owner);
                InterpolationWeights(phases, Owner, T, U, W);
            }
            phases.Start("Interpolating...", LeadFieldColumns);
            const TTemplateLeadField L = reading.get();
            AllocMatrixE(U.Rows, LeadFieldColumns, K);
            // Pieces of a few column groups on all cores, taken in turn,
            // each re-referenced while it is still in cache. The calling
            // thread advances the gauge, one step per finished column,
            // between its own pieces; the rest once all are done.
            constexpr int32_t pieceColumns = 2 * TileColumns;
            const int32_t pieces = (LeadFieldColumns + pieceColumns - 1) / pieceColumns;
            std::atomic<int32_t> doneColumns{0};
            int32_t stepped = 0;
            const std::thread::id caller = std::this_thread::get_id();
            std::mutex maxLock;
            ParallelRanges(pieces, 1, [&](int64_t p0, int64_t p1) {
                long double mb = 0, ma = 0;
                for (int64_t p = p0; p < p1; ++p) {
                    const int32_t c0 = static_cast<int32_t>(p) * pieceColumns;
                    const int32_t c1 = std::min(LeadFieldColumns, c0 + pieceColumns);
                    InterpolateColumns(K, W, L.get(), c0, c1);
                    long double b, a;
                    CenterColumns(K, c0, c1, b, a);
                    mb = std::max(mb, b);
                    ma = std::max(ma, a);
                    const int32_t done = doneColumns.fetch_add(c1 - c0) + (c1 - c0);
                    if (std::this_thread::get_id() == caller)
                        for (; stepped < done; ++stepped) Owner.StepProgress();
                }
                // Largest elements combine in any order to the same one.
                const std::lock_guard<std::mutex> hold(maxLock);
                before = std::max(before, mb);
                after = std::max(after, ma);
            });
            for (; stepped < LeadFieldColumns; ++stepped) Owner.StepProgress();
        }
        // Electrodes that all lie in one direction leave nothing but rounding
        // after the average reference: refuse them rather than write a
        // matrix made of rounding noise.
        if (!(after > 1e-12L * before))
            throw StmxError("The electrodes give a zero lead field: " + ElectrodeFileName);
    } catch (...) {
        FreeMatrixE(K);
        throw;
    }
}
