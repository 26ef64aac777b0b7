// Cross-spectra to source images: the block engine writes the bytes of the
// engine it replaced, for every kind of matrix (cross-spectra, symmetric
// matrices that are not, values on rounding midpoints, matrices the engine
// refuses), sizes and thread counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "OldEngines.h"
#include "Progress.h"
#include "SpeedFixtures.h"
#include "uEEG2Tmx15.h"

using namespace speed_test;

namespace {

// Picks the family of matrices that Matrices and WriteTransf generate; CompareCrss runs the same
// old-against-new comparison once for each kind it is given.
enum class TKind {
    CrossSpectra,  // real parts of sums of x x* (positive semi-definite)
    Symmetric,     // a large diagonal and small values beside it
    Indefinite,    // negative and zero diagonal values: the bound of the magnitudes
    Midpoints,     // small dyadic values: exact sums on rounding midpoints
    Zero,          // all zero
    NotANumber,    // a NaN in the last matrix
    Overflow,      // powers beyond the single-precision range in the middle matrix
};

// Gives the label used in failure messages; the default branch is reached only by Overflow, the
// one enumerator without its own case.
const char* Name(TKind k) {
    switch (k) {
        case TKind::CrossSpectra: return "cross-spectra";
        case TKind::Symmetric: return "symmetric";
        case TKind::Indefinite: return "indefinite";
        case TKind::Midpoints: return "midpoints";
        case TKind::Zero: return "zero";
        case TKind::NotANumber: return "NaN";
        default: return "overflow";
    }
}

// The packed Hermitian matrices (ne x ne each) of one kind.
std::vector<float> Matrices(TKind kind, int ne, int nm, unsigned seed) {
    // A fresh generator per call means the same kind, size and seed always give the same matrices,
    // so a failing case can be rerun with identical input.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    // Holds nm matrices of ne*ne floats back to back; the index arithmetic is done in size_t
    // rather than int.
    std::vector<float> all(static_cast<size_t>(nm) * ne * ne);
    for (int m = 0; m < nm; ++m) {
        float* s = all.data() + static_cast<size_t>(m) * ne * ne;
        // Gives row-major element (i, j) of matrix m, with both indices starting at 0.
        auto at = [&](int i, int j) -> float& { return s[static_cast<size_t>(i) * ne + j]; };
        switch (kind) {
            case TKind::CrossSpectra:
            case TKind::NotANumber:
            // NotANumber and Overflow get the same cross-spectra as CrossSpectra. Only the one
            // value replaced after the loop differs.
            case TKind::Overflow: {
                // Re of sum over a few bins of x x*, the imaginary parts below.
                std::vector<double> re(static_cast<size_t>(ne) * ne, 0.0), im(re.size(), 0.0);
                // Each bin adds xr xrᵀ + xi xiᵀ to the real part, a term of rank at most 2. Three
                // bins therefore give rank at most 6, so for more than 6 electrodes the real part
                // is singular but still positive semi-definite.
                for (int bin = 0; bin < 3; ++bin) {
                    std::vector<double> xr(static_cast<size_t>(ne)), xi(static_cast<size_t>(ne));
                    // One draw shared by every electrode of the bin gives the real parts a common
                    // component. This makes off-diagonal values comparable to the diagonal rather
                    // than near zero.
                    const double common = u(gen);
                    for (int e = 0; e < ne; ++e) {
                        xr[static_cast<size_t>(e)] = common + 0.5 * u(gen);
                        xi[static_cast<size_t>(e)] = u(gen);
                    }
                    for (int i = 0; i < ne; ++i)
                        for (int j = 0; j < ne; ++j) {
                            // Element (i, j) of x x* is x_i·conj(x_j). Its real part is xr_i xr_j
                            // + xi_i xi_j, and its imaginary part, on the next line, is xi_i xr_j
                            // − xr_i xi_j. This makes re symmetric and im antisymmetric with a
                            // zero diagonal.
                            re[static_cast<size_t>(i) * ne + j] += xr[i] * xr[j] + xi[i] * xi[j];
                            im[static_cast<size_t>(i) * ne + j] += xi[i] * xr[j] - xr[i] * xi[j];
                        }
                }
                // Packs each matrix: the diagonal and upper triangle hold real parts, and lower
                // element (i, j) holds the imaginary part of upper element (j, i). For ne = 2 the
                // stored order is re00, re01, im01, re11.
                for (int i = 0; i < ne; ++i)
                    for (int j = 0; j < ne; ++j)
                        at(i, j) = static_cast<float>(j >= i ? re[static_cast<size_t>(i) * ne + j]
                                                             : im[static_cast<size_t>(j) * ne + i]);
                break;
            }
            // The diagonal lies in [9, 11]. Upper and lower off-diagonal values are drawn
            // independently in [-1, 1].
            case TKind::Symmetric:
                for (int i = 0; i < ne; ++i)
                    for (int j = 0; j < ne; ++j) at(i, j) = i == j ? 10 + u(gen) : u(gen);
                break;
            case TKind::Indefinite:
                for (int i = 0; i < ne; ++i)
                    for (int j = 0; j < ne; ++j) at(i, j) = i == j ? (i % 3 == 0 ? -1.0f : i % 3 == 1 ? 0.0f : 2.0f) : u(gen);
                break;
            case TKind::Midpoints:
                for (int i = 0; i < ne; ++i)
                    for (int j = 0; j < ne; ++j)
                        at(i, j) = i == j ? 4 + static_cast<float>(gen() % 4) : static_cast<float>(static_cast<int>(gen() % 5) - 2) / 4;
                break;
            case TKind::Zero:
                break;
        }
    }
    // Replaces the element ne places before the end of the data. For ne = 3 and nm = 33 that is
    // index 293 of 297, element (1, 2) of the last matrix. For ne = 1 each matrix has a single
    // element, so the NaN is the only value of the second-to-last matrix.
    if (kind == TKind::NotANumber) all[all.size() - 1 - static_cast<size_t>(ne)] = std::numeric_limits<float>::quiet_NaN();
    // Replaces element (0, 0) of matrix nm/2, which is matrix 16 when nm = 33. 3e38 itself still
    // fits in a float, so only quantities computed from it can leave the range.
    if (kind == TKind::Overflow) all[static_cast<size_t>(nm / 2) * ne * ne] = 3e38f;
    return all;
}

// A transformation matrix: uniform values, or, for the midpoint kind, small
// dyadic values (with rows of 1, 2^-12 and the like whose sums land on the
// midpoints between singles).
void WriteTransf(const std::string& file, int nv, int ne, TKind kind, unsigned seed) {
    // The file holds nv and ne, then 3·nv rows of ne values. Its seed comes from the caller so
    // that the transformation and the matrices can vary independently.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> all = {static_cast<float>(nv), static_cast<float>(ne)};
    for (int r = 0; r < 3 * nv; ++r)
        for (int e = 0; e < ne; ++e) {
            // Element e of row r gets 1 when e == r mod ne. For example, row 4 with 3 electrodes
            // has its 1 at electrode 1. The other elements get 2^-12 about one time in three,
            // otherwise 0, 1 or 2.
            if (kind == TKind::Midpoints)
                all.push_back(e == r % ne ? 1.0f : (gen() % 3 == 0 ? std::ldexp(1.0f, -12) : static_cast<float>(gen() % 3)));
            else
                all.push_back(u(gen));
        }
    WriteFloatFile(file, all);
}

void WriteCrss(const std::string& file, int ne, int nm, const std::vector<float>& matrices) {
    // Ten header floats precede the packed matrices. Of these, only the electrode count (second)
    // and the matrix count (fifth) vary between calls.
    std::vector<float> all = {1, static_cast<float>(ne), 512, 512, static_cast<float>(nm), 4, 256, 0, 128, 0.5f};
    all.insert(all.end(), matrices.begin(), matrices.end());
    WriteFloatFile(file, all);
}

void WriteTvCrss(const std::string& file, int ne, int ntf, int nm, const std::vector<float>& matrices) {
    // Twelve header floats precede the matrices. The electrode count, the time-frame count and the
    // matrix count are the values the tests vary.
    std::vector<float> all = {1, static_cast<float>(ne), static_cast<float>(ntf), 512, static_cast<float>(nm), 4, 1, 8,
                              256, 0, 128, 0.5f};
    all.insert(all.end(), matrices.begin(), matrices.end());
    WriteFloatFile(file, all);
}

// Loads the transformation matrix into the unit's global state and frees it when the scope ends.
// Each engine run therefore starts from a freshly loaded matrix.
struct TLoaded {
    explicit TLoaded(const std::string& f) { LoadCrssTransfMatrix(f); }
    ~TLoaded() { FreeCrssTransfMatrix(); }
};

// Sets the global QuadFormBudgetBytes to 2^40 bytes for the table route or 0 for the on-the-fly
// route. It restores the previous value on exit so later tests see the budget unchanged.
struct TBudgetScope {
    int64_t saved = QuadFormBudgetBytes;
    explicit TBudgetScope(bool table) { QuadFormBudgetBytes = table ? int64_t(1) << 40 : 0; }
    ~TBudgetScope() { QuadFormBudgetBytes = saved; }
};

// One file through the old engine once and the new engine on one thread and
// on all, with and without the quadratic-form table.
void CompareCrss(const TTempDir& dir, int nv, int ne, int nm, TKind kind,
                 const std::vector<TTileCode>& codes = {TTileCode::Widest}) {
    const std::string what = std::to_string(nv) + " voxels, " + std::to_string(ne) + " electrodes, " +
                             std::to_string(nm) + " matrices, " + Name(kind);
    const std::string t = dir.File("t.spinv"), c = dir.File("c.crss"), out = dir.File("c.stmx");
    // Seeds come from the sizes. With ne = 19 and nm = 257, the transformation seed is 390 and the
    // matrix seed is 276. Every call reuses the same three file names and overwrites them.
    WriteTransf(t, nv, ne, kind, static_cast<unsigned>(ne * 7 + nm));
    WriteCrss(c, ne, nm, Matrices(kind, ne, nm, static_cast<unsigned>(ne + nm)));
    // The old engine runs under each budget too, so each new run is compared with the old engine
    // on the same route.
    for (bool table : {true, false}) {
        TBudgetScope budget(table);
        TOutcome old;
        {
            TLoaded loaded(t);
            old = RunJob(out, [&] {
                THeadlessProgress p;
                bool stopped;
                OldEngine::Crss2Stmx(p, c, out, stopped);
            });
        }
        // Every tile code and thread count is checked against the single old outcome of this
        // budget.
        for (TTileCode code : codes)
            for (int threads : ThreadCounts()) {
                TTileCodeScope codeScope(code);
                TThreadScope scope(threads);
                TLoaded loaded(t);
                TCrssConversion r;
                const TOutcome now = RunJob(out, [&] {
                    THeadlessProgress p;
                    bool stopped;
                    r = Crss2Stmx(p, c, out, stopped);
                });
                // The label names the budget, the thread count and the tile kind actually in use,
                // so a failure points to one combination.
                ExpectSameOutcome(old, now,
                                  what + (table ? ", table" : ", on the fly") + ", threads " + std::to_string(threads) +
                                      ", " + TileProductKind() + " code");
                // FramesWritten is checked only for runs without an error, where every matrix is
                // expected to yield one frame.
                if (now.Error.empty()) {
                    EXPECT_EQ(r.FramesWritten, nm) << what;
                }
            }
    }
}

}  // namespace

TEST(CrssBytes, SizesAndKindsOfMatrices) {
    TTempDir dir;
    // Cross-spectra cover 1 to 128 electrodes with 1 and 257 matrices. The symmetric kind is
    // limited to 19 electrodes or fewer.
    for (int ne : {1, 3, 19, 64, 128})
        for (int nm : {1, 257}) {
            // 37 voxels: two groups of 16 and a partial one.
            CompareCrss(dir, 37, ne, nm, TKind::CrossSpectra);
            if (ne <= 19) CompareCrss(dir, 37, ne, nm, TKind::Symmetric);
        }
    // The remaining kinds use 33 matrices, which lets Overflow poison matrix 16 and NotANumber a
    // late matrix.
    for (TKind kind : {TKind::Indefinite, TKind::Midpoints, TKind::Zero, TKind::NotANumber, TKind::Overflow})
        for (int ne : {1, 3, 19, 64}) CompareCrss(dir, 37, ne, 33, kind);
}

TEST(CrssBytes, OddVoxelCountsAndTheWholeGrid) {
    TTempDir dir;
    // 16 and 17 sit on and just past a group of 16 voxels, and 100 is six groups plus 4.
    for (int nv : {1, 5, 16, 17, 100}) CompareCrss(dir, nv, 19, 65, TKind::CrossSpectra);
    CompareCrss(dir, 6239, 19, 40, TKind::CrossSpectra);
    CompareCrss(dir, 6239, 64, 3, TKind::Midpoints);
}

TEST(CrssBytes, EveryInstructionSetOfTheProducts) {
    // The AVX2 and plain products beside the machine's widest (AVX-512 where
    // it has it), on partial tiles of matrices and voxels.
    TTempDir dir;
    // TileCodes() supplies every instruction set, not only the widest default.
    for (int ne : {1, 3, 19, 64}) CompareCrss(dir, 37, ne, 65, TKind::CrossSpectra, TileCodes());
    for (TKind kind : {TKind::Midpoints, TKind::Indefinite}) CompareCrss(dir, 17, 19, 33, kind, TileCodes());
}

TEST(CrssBytes, TimeVaryingCrossSpectraBothWays) {
    TTempDir dir;
    const std::string t = dir.File("t.spinv"), c = dir.File("c.tvcrss"), out = dir.File("c.stmx");
    for (int ne : {3, 19, 64}) {
        const int ntf = 9, nm = 35;
        WriteTransf(t, 37, ne, TKind::CrossSpectra, 5);
        // The matrix file holds ntf·nm = 9·35 = 315 matrices, all from one seed.
        WriteTvCrss(c, ne, ntf, nm, Matrices(TKind::CrossSpectra, ne, ntf * nm, 11));
        // The flag picks either a time frame or a band by index. Index 9 is the last of the 9 time
        // frames.
        for (bool oneTimeFrame : {true, false})
            for (int index : {1, 4, 9}) {
                const std::string what = std::to_string(ne) + " electrodes, " + (oneTimeFrame ? "time frame " : "band ") +
                                         std::to_string(index);
                TOutcome old;
                {
                    TLoaded loaded(t);
                    old = RunJob(out, [&] {
                        THeadlessProgress p;
                        bool stopped;
                        OldEngine::TvCrss2Stmx(p, c, out, stopped, oneTimeFrame, index);
                    });
                }
                for (int threads : ThreadCounts()) {
                    TThreadScope scope(threads);
                    TLoaded loaded(t);
                    const TOutcome now = RunJob(out, [&] {
                        THeadlessProgress p;
                        bool stopped;
                        TvCrss2Stmx(p, c, out, stopped, oneTimeFrame, index);
                    });
                    ExpectSameOutcome(old, now, what);
                }
            }
    }
}

TEST(CrssBytes, StopInTheSecondBlockLeavesTheStateOfTheOldEngine) {
    TTempDir dir;
    const std::string t = dir.File("t.spinv"), c = dir.File("c.crss"), out = dir.File("c.stmx");
    WriteTransf(t, 37, 19, TKind::CrossSpectra, 3);
    WriteCrss(c, 19, 80, Matrices(TKind::CrossSpectra, 19, 80, 4));
    // Each stop step is run on both engines, and both are held to the same expectations. Since
    // there is no TLoaded here, the matrix is loaded and freed by hand.
    for (int stopAt : {1, 33, 40}) {
        for (bool useOld : {true, false}) {
            LoadCrssTransfMatrix(t);
            THeadlessProgress p;
            // The progress object stops at step stopAt, and Steps is later expected to equal it
            // exactly, so neither engine may count further steps after the stop.
            p.StopAtStep(stopAt);
            bool stopped = false;
            const TCrssConversion r = useOld ? OldEngine::Crss2Stmx(p, c, out, stopped) : Crss2Stmx(p, c, out, stopped);
            EXPECT_TRUE(stopped);
            EXPECT_FALSE(r.Written);
            EXPECT_FALSE(FileExists(out));
            // Both engines must leave TransfRows at zero after a stop, before the explicit free
            // below runs.
            EXPECT_EQ(TransfRows, 0);
            EXPECT_EQ(p.Steps, stopAt);
            EXPECT_EQ(p.Ends, 1);
            FreeCrssTransfMatrix();
        }
    }
}

TEST(CrssBytes, UnitStateAfterAConversion) {
    // CrssMatrix holds the last matrix, CurrentVector its row powers with
    // the voxel powers in front, as the old engine left them.
    TTempDir dir;
    const std::string t = dir.File("t.spinv"), c = dir.File("c.crss"), out = dir.File("c.stmx");
    WriteTransf(t, 37, 19, TKind::CrossSpectra, 8);
    WriteCrss(c, 19, 70, Matrices(TKind::CrossSpectra, 19, 70, 9));
    std::vector<float> oldVector, oldMatrix;
    for (bool useOld : {true, false}) {
        TLoaded loaded(t);
        THeadlessProgress p;
        bool stopped;
        ASSERT_TRUE(useOld ? OldEngine::Crss2Stmx(p, c, out, stopped) : Crss2Stmx(p, c, out, stopped));
        // The vector is copied and compared with memcmp, so NaNs and signed zeros must match bit
        // for bit.
        std::vector<float> v(CurrentVector.Items, CurrentVector.Items + CurrentVector.Count), m;
        // Rows are numbered from 1; each row's Cols values are appended in order.
        for (int i = 1; i <= CrssMatrix.Rows; ++i) m.insert(m.end(), CrssMatrix.Row(i), CrssMatrix.Row(i) + CrssMatrix.Cols);
        if (useOld) {
            oldVector = v;
            oldMatrix = m;
        } else {
            // The loop runs the old engine first, so oldVector and oldMatrix are already filled
            // when the new engine's state is compared.
            EXPECT_EQ(0, std::memcmp(v.data(), oldVector.data(), 4 * v.size()));
            EXPECT_EQ(m, oldMatrix);
        }
    }
}

TEST(CrssBytes, SingleMatrixRoutinesOfTheExplorer) {
    // CrssToVoxelPower (table) and CrssToVoxelPowerOnTheFly, as the image
    // series of the explorer call them, also on a row count that is not a
    // multiple of 3.
    for (int ne : {1, 3, 19, 64})
        for (int rows : {1, 4, 111, 300})
            for (TKind kind : {TKind::CrossSpectra, TKind::Indefinite, TKind::Midpoints}) {
                // The seed depends only on ne and rows, so all three kinds share the same
                // transformation values, except Midpoints, which draws integers 0 to 2 instead.
                std::mt19937 gen(static_cast<unsigned>(ne + rows));
                std::uniform_real_distribution<float> u(-1, 1);
                TMatrix T, S, Q;
                AllocMatrix(rows, ne, T);
                for (int i = 1; i <= rows; ++i)
                    for (int e = 1; e <= ne; ++e) T[i][e] = kind == TKind::Midpoints ? static_cast<float>(gen() % 3) : u(gen);
                // A single matrix with seed 3, unpacked into the 1-based ne×ne TMatrix S.
                const std::vector<float> s = Matrices(kind, ne, 1, 3);
                AllocMatrix(ne, ne, S);
                for (int i = 1; i <= ne; ++i)
                    for (int j = 1; j <= ne; ++j) S[i][j] = s[static_cast<size_t>(i - 1) * ne + j - 1];
                // Q is built once from T and shared by both table routines and all thread counts.
                MakeQuadFormMatrix(T, Q);
                for (int threads : ThreadCounts()) {
                    TThreadScope scope(threads);
                    TVector a, b, c, d;
                    for (TVector* v : {&a, &b, &c, &d}) {
                        AllocVector(rows, *v);
                        FillVector(*v, -7);
                    }
                    OldEngine::CrssToVoxelPower(a, Q, S);
                    CrssToVoxelPower(b, Q, S);
                    OldEngine::CrssToVoxelPowerOnTheFly(c, T, S);
                    CrssToVoxelPowerOnTheFly(d, T, S);
                    // a against b checks the table routine and c against d the on-the-fly routine.
                    // a against c also ties the old table route to the old on-the-fly route, so
                    // all four vectors agree bit for bit.
                    EXPECT_EQ(0, std::memcmp(a.Items, b.Items, 4u * rows)) << ne << " " << rows << " " << Name(kind);
                    EXPECT_EQ(0, std::memcmp(c.Items, d.Items, 4u * rows)) << ne << " " << rows << " " << Name(kind);
                    EXPECT_EQ(0, std::memcmp(a.Items, c.Items, 4u * rows)) << ne << " " << rows << " " << Name(kind);
                }
            }
}
