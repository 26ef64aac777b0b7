// MakeLeadField as it was before its speed rewrite (serial spline-matrix
// inverse, 2 x 2 x87 interpolation tile, serial re-reference and largest
// elements afterwards): the reference of the lead-field byte test and
// benchmark.
#include "OldLeadField.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uTmxParallel.h"
#include "uMakeLeadField1.h"
#include "usphint.h"

namespace {

// The spline kernel as it was: every value from StartLegendre and the shared
// recursion state of NextLegendre, the sines and cosines for every pair.
long double KernelValue(long double ThetaA, long double PhiA, long double ThetaB, long double PhiB) {
    StartLegendre(ThetaA, PhiA, ThetaB, PhiB);
    (void)NextLegendre();  // P_0 has no term
    long double s = 0;
    for (int n = 1; n <= 30; ++n) {
        const long double nn = static_cast<long double>(n) * (n + 1);
        s = s + (2 * n + 1) * NextLegendre() / (nn * nn);
    }
    return s / 12.566370614359172954L;
}

void OldSphSplineMatrix(int32_t N, const TMatrixE& Pts, TMatrixE& G) {
    ParallelRanges(N, 8, [&](int64_t i0, int64_t i1) {
        for (int32_t i = static_cast<int32_t>(i0) + 1; i <= i1; ++i)
            for (int32_t j = i + 1; j <= N; ++j) {
                G[i][j] = KernelValue(Pts[i][2], Pts[i][3], Pts[j][2], Pts[j][3]);
                G[j][i] = G[i][j];
            }
    });
    long double diag = 0;
    for (int n = 1; n <= 30; ++n) {
        const long double nn = static_cast<long double>(n) * (n + 1);
        diag = diag + (2 * n + 1) * 1.0L / (nn * nn);
    }
    diag = diag / 12.566370614359172954L;
    for (int32_t i = 1; i <= N; ++i) G[i][i] = diag;
}

void OldSphSplineRow(int32_t N, const TMatrixE& Pts, long double ThetaP, long double PhiP, TVectorE& Row) {
    for (int32_t i = 1; i <= N; ++i) Row[i] = KernelValue(ThetaP, PhiP, Pts[i][2], Pts[i][3]);
}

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
    OldSphSplineMatrix(N1, Ts, G);
    if (!InvertSymPosDefE(G)) throw StmxError("Can't invert SphHarm interpolation matrix");
    TVectorE ones, g1;
    AllocVectorE(N1, ones);
    for (int32_t i = 1; i <= N1; ++i) ones[i] = 1;
    MatVecMultE(g1, G, ones);
    const long double s = VectorDotE(ones, g1);
    Owner.StepProgress();

    phases.Start("Constructing interpolation II...", NE);
    AllocMatrixE(NE, N1, W);
    // The electrodes' rows are independent: blocks of them run on all cores,
    // the gauge advancing one step per electrode before each block.
    constexpr int32_t block = 32;
    for (int32_t p0 = 1; p0 <= NE; p0 += block) {
        const int32_t p1 = std::min(NE + 1, p0 + block);
        for (int32_t p = p0; p < p1; ++p) Owner.StepProgress();
        ParallelRanges(p1 - p0, 2, [&](int64_t r0, int64_t r1) {
            TVectorE row;
            AllocVectorE(N1, row);
            for (int32_t p = p0 + static_cast<int32_t>(r0); p < p0 + r1; ++p) {
                OldSphSplineRow(N1, Ts, Us[p][2], Us[p][3], row);
                long double* w = W.Row(p);
                MatVecToRowE(w, G, row);
                const long double q = VectorDotE(row, g1);
                for (int32_t i = 1; i <= N1; ++i) w[i - 1] = w[i - 1] + (1 - q) * g1[i] / s;
            }
        });
    }
    FreeVectorE(g1);
    FreeVectorE(ones);
    FreeMatrixE(G);
}

// The template lead field, transposed: column c of the file (all N1
// electrodes' values) becomes one contiguous row of N1 floats. The file is
// read sixteen electrode rows (16 x 18717 values) at a time, and each group
// is transposed in runs of sixteen consecutive values.
std::unique_ptr<float[]> ReadTemplateColumns(const std::string& fileName, int32_t N1) {
    TBinaryInput in(fileName);
    const int64_t needed = static_cast<int64_t>(N1) * LeadFieldColumns * 4;
    if (in.Size() < needed) throw StmxError("Can't read " + fileName);
    // Every element is written below: no clearing of these large blocks.
    std::unique_ptr<float[]> columns(new float[static_cast<size_t>(N1) * LeadFieldColumns]);
    constexpr int32_t group = 16;
    std::unique_ptr<float[]> rows(new float[static_cast<size_t>(group) * LeadFieldColumns]);
    for (int32_t e0 = 0; e0 < N1; e0 += group) {
        const int32_t n = std::min(group, N1 - e0);
        in.ReadFloats(rows.get(), static_cast<size_t>(n) * LeadFieldColumns);
        for (int32_t k = 0; k < n * LeadFieldColumns; ++k)
            if (!std::isfinite(rows[static_cast<size_t>(k)])) throw StmxError("Invalid number in " + fileName);
        // Columns on all cores (the scattered writes are what takes time).
        ParallelRanges(LeadFieldColumns, 1024, [&](int64_t c0, int64_t c1) {
            for (int64_t c = c0; c < c1; ++c) {
                float* out = &columns[static_cast<size_t>(c) * N1 + e0];
                for (int32_t r = 0; r < n; ++r) out[r] = rows[static_cast<size_t>(r) * LeadFieldColumns + c];
            }
        });
    }
    return columns;
}

#if defined(__x86_64__) && defined(__GNUC__) && __LDBL_MANT_DIG__ == 64
// The 2 x 2 tile below with its four sums in x87 registers for the whole
// loop (the compiler parks one of them on the stack at every step): the same
// operations in the same order, each float widened exactly on loading.
inline void InterpolationTile(long double (&s)[4], const long double* w0, const long double* w1, const float* l0,
                              const float* l1, int64_t n) {
    if (n <= 0) return;
    asm volatile(
        "fldz\n\t"
        "fldz\n\t"
        "fldz\n\t"
        "fldz\n\t"           // s00 s01 s10 s11
        "1:\n\t"
        "flds (%[l0])\n\t"   // b0 s00 s01 s10 s11
        "flds (%[l1])\n\t"   // b1 b0 s00 s01 s10 s11
        "fldt (%[w0])\n\t"   // a0 b1 b0 s00 s01 s10 s11
        "fld %%st(0)\n\t"    // a0 a0 b1 b0 s00 s01 s10 s11
        "fmul %%st(2), %%st\n\t"     // a0b1 a0 b1 b0 s00 s01 s10 s11
        "faddp %%st, %%st(5)\n\t"    // a0 b1 b0 s00 s01' s10 s11
        "fmul %%st(2), %%st\n\t"     // a0b0 b1 b0 s00 s01 s10 s11
        "faddp %%st, %%st(3)\n\t"    // b1 b0 s00' s01 s10 s11
        "fldt (%[w1])\n\t"   // a1 b1 b0 s00 s01 s10 s11
        "fmul %%st, %%st(1)\n\t"     // a1 a1b1 b0 s00 s01 s10 s11
        "fmulp %%st, %%st(2)\n\t"    // a1b1 a1b0 s00 s01 s10 s11
        "faddp %%st, %%st(5)\n\t"    // a1b0 s00 s01 s10 s11'
        "faddp %%st, %%st(3)\n\t"    // s00 s01 s10' s11
        "add $16, %[w0]\n\t"
        "add $16, %[w1]\n\t"
        "add $4, %[l0]\n\t"
        "add $4, %[l1]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        "fstpt (%[s])\n\t"
        "fstpt 16(%[s])\n\t"
        "fstpt 32(%[s])\n\t"
        "fstpt 48(%[s])\n\t"
        : [w0] "+r"(w0), [w1] "+r"(w1), [l0] "+r"(l0), [l1] "+r"(l1), [n] "+r"(n)
        : [s] "r"(s)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
#define STOMIRA_X87_INTERPOLATION 1
#endif

// K[i][c] := Σ_{e=1..N1} W[i][e]·L[e][c], e ascending (MatVecMultE's order),
// for columns [c0, c1) (0-based), two rows by two columns at a time.
void InterpolateColumns(TMatrixE& K, const TMatrixE& W, const float* L, int32_t c0, int32_t c1) {
    const int32_t NE = W.Rows, N1 = W.Cols;
    int32_t c = c0;
    for (; c + 1 < c1; c += 2) {
        const float* l0 = L + static_cast<size_t>(c) * N1;
        const float* l1 = l0 + N1;
        int32_t i = 0;
        for (; i + 1 < NE; i += 2) {
            const long double* w0 = W.Items[i];
            const long double* w1 = W.Items[i + 1];
            long double s00 = 0, s01 = 0, s10 = 0, s11 = 0;
#ifdef STOMIRA_X87_INTERPOLATION
            if (N1 > 0) {
                long double acc[4];
                InterpolationTile(acc, w0, w1, l0, l1, N1);
                s00 = acc[0];
                s01 = acc[1];
                s10 = acc[2];
                s11 = acc[3];
            }
#else
            for (int32_t e = 0; e < N1; ++e) {
                const long double a0 = w0[e], a1 = w1[e];
                const long double b0 = l0[e], b1 = l1[e];
                s00 += a0 * b0;
                s01 += a0 * b1;
                s10 += a1 * b0;
                s11 += a1 * b1;
            }
#endif
            K.Items[i][c] = s00; K.Items[i][c + 1] = s01;
            K.Items[i + 1][c] = s10; K.Items[i + 1][c + 1] = s11;
        }
        for (; i < NE; ++i) {
            const long double* w0 = W.Items[i];
            long double s0 = 0, s1 = 0;
            for (int32_t e = 0; e < N1; ++e) {
                const long double a0 = w0[e];
                s0 += a0 * static_cast<long double>(l0[e]);
                s1 += a0 * static_cast<long double>(l1[e]);
            }
            K.Items[i][c] = s0; K.Items[i][c + 1] = s1;
        }
    }
    for (; c < c1; ++c) {
        const float* l0 = L + static_cast<size_t>(c) * N1;
        for (int32_t i = 0; i < NE; ++i) {
            const long double* w0 = W.Items[i];
            long double s0 = 0;
            for (int32_t e = 0; e < N1; ++e) s0 += w0[e] * static_cast<long double>(l0[e]);
            K.Items[i][c] = s0;
        }
    }
}

long double MaxAbsElement(const TMatrixE& M) {
    long double m = 0;
    for (int32_t i = 0; i < M.Rows; ++i)
        for (int32_t c = 0; c < M.Cols; ++c) m = std::max(m, std::fabs(M.Items[i][c]));
    return m;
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

namespace OldEngine {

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
        {
            TProgressPhases phases(Owner);
            InterpolationWeights(phases, Owner, T, U, W);
            phases.Start("Interpolating...", LeadFieldColumns);
            const std::unique_ptr<float[]> L = ReadTemplateColumns(resName, T.Rows);
            AllocMatrixE(U.Rows, LeadFieldColumns, K);
            // Blocks of columns run on all cores; the gauge advances one step
            // per column as each block is done.
            constexpr int32_t block = 1024;
            for (int32_t c0 = 0; c0 < LeadFieldColumns; c0 += block) {
                const int32_t c1 = std::min(LeadFieldColumns, c0 + block);
                ParallelRanges((c1 - c0 + 1) / 2, 8, [&](int64_t p0, int64_t p1) {
                    InterpolateColumns(K, W, L.get(), c0 + static_cast<int32_t>(2 * p0),
                                       std::min(c1, c0 + static_cast<int32_t>(2 * p1)));
                });
                for (int32_t c = c0; c < c1; ++c) Owner.StepProgress();
            }
        }
        // Electrodes that all lie in one direction leave nothing but rounding
        // after the average reference: refuse them rather than write a
        // matrix made of rounding noise.
        const long double before = MaxAbsElement(K);
        CenterColumnsE(K);
        if (!(MaxAbsElement(K) > 1e-12L * before))
            throw StmxError("The electrodes give a zero lead field: " + ElectrodeFileName);
    } catch (...) {
        FreeMatrixE(K);
        throw;
    }
}

}  // namespace OldEngine
