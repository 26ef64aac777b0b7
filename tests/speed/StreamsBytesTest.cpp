// The source-image engines that read their files block by block (list
// averages, pair differences and means, baseline correction and the special
// transformation) write the bytes of the engines that read each file whole,
// and refuse what those refused with the same message, on files of odd frame
// counts read in several blocks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>

#include "OldStreams.h"
#include "SpeedFixtures.h"
#include "StmxBlocks.h"
#include "VoxelGrid.h"
#include "uCrsStuff17Average.h"
#include "uCrsStuff17Convert.h"
#include "uListOperands.h"

using namespace speed_test;

namespace {

// Blocks of `frames` frames for the scope of a test.
struct TBlockScope {
    // Each test sets the block size through a scope created inside its loop, so the old job and
    // the new job of one comparison both read with the same block size.
    explicit TBlockScope(int frames) { SetStmxBlockFrames(frames); }
    // Setting the size back to 0 on destruction keeps a block size from passing to the next
    // iteration or the next test, even when an expectation fails.
    ~TBlockScope() { SetStmxBlockFrames(0); }
};

// Frames x nVox values: signed values of mixed magnitudes, or positive ones.
std::vector<float> Images(int frames, unsigned seed, bool positive = false, int nVox = VoxelCount) {
    // A fixed seed makes every call reproducible, so each case starts from the same images before
    // its damage is applied.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::uniform_int_distribution<int> e(-6, 6);
    // The size is computed in size_t so that frames times nVox cannot overflow int; the layout is
    // frame after frame, nVox values each.
    std::vector<float> v(static_cast<size_t>(frames) * nVox);
    for (float& x : v) {
        // A value in [-1, 1) is scaled by 2^e with e in -6..6, which gives magnitudes below 64
        // spread over many binary orders.
        x = std::ldexp(u(gen), e(gen));
        // Adding 1e-3 after fabs keeps every value above zero, so the undamaged transformation
        // case starts with no value <= 0.
        if (positive) x = std::fabs(x) + 1e-3f;
    }
    return v;
}

// Frame-major index: frame * nVox + voxel, which matches the layout Images builds.
float& At(std::vector<float>& v, int frame, int voxel, int nVox = VoxelCount) {
    return v[static_cast<size_t>(frame) * nVox + voxel];
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Both engines' outcomes for one job, compared.
void Compare(const std::string& out, const std::function<void()>& oldJob, const std::function<void()>& newJob,
             const std::string& what) {
    // The old job runs first, and RunJob deletes its file before the new job writes the same path,
    // so the new outcome can never be read from the old file.
    const TOutcome o = RunJob(out, oldJob);
    const TOutcome n = RunJob(out, newJob);
    ExpectSameOutcome(o, n, what);
}

// 37 frames in blocks of 4 leave a last block of 1 (9 * 4 + 1), and blocks of 7 leave one of 2 (5
// * 7 + 2); 1 gives one block per frame, and 128 reads the whole file as a single block.
const int kBlocks[] = {1, 4, 7, 128};

}  // namespace

TEST(StreamsBytes, AveragesOfSeveralFilesAndTheirRefusals) {
    TTempDir dir;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::vector<float>>&)> damage;
    } cases[] = {
        {"three files", [](auto&) {}},
        {"a NaN in two files: the first file's", [](auto& f) {
             // Files are added in order, so the NaN in f[1] is met before the one in f[2] and
             // decides the message.
             At(f[1], 29, 100) = NaN;
             At(f[2], 1, 5) = NaN;
         }},
        {"a NaN in the last frame of the first file", [](auto& f) {
             At(f[0], 36, 6238) = NaN;
             At(f[1], 0, 0) = NaN;
         }},
        {"a mean beyond single precision", [](auto& f) {
             // Three values of 3e38 sum to 9e38, which is above the largest single (about 3.4e38).
             for (auto& file : f) At(file, 4, 17) = 3e38f;
         }},
        {"beyond single precision early, a NaN late: the NaN", [](auto& f) {
             for (auto& file : f) At(file, 0, 17) = 3e38f;
             At(f[2], 33, 3) = NaN;
         }},
    };
    for (const Case& c : cases) {
        // Fresh files are built for each case because damage changes them in place.
        std::vector<std::vector<float>> files = {Images(37, 1), Images(37, 2), Images(37, 3)};
        c.damage(files);
        std::vector<std::string> names;
        for (size_t i = 0; i < files.size(); ++i) {
            names.push_back(dir.File("s" + std::to_string(i) + ".stmx"));
            std::vector<float> v = files[i];
            // The 11 extra values do not fill a frame, so this file still counts 37 frames.
            if (i == 1) v.resize(v.size() + 11, 0.5f);  // a tail short of a frame: ignored
            WriteFloatFile(names.back(), v);
        }
        const std::string out = dir.File("ave.stmx");
        for (int block : kBlocks) {
            TBlockScope scope(block);
            Compare(
                out,
                [&] {
                    OldEngine::TStmxAverage A;
                    OldEngine::BeginStmxAverage(A);
                    try {
                        for (const auto& f : names) OldEngine::AddStmxToAverage(A, f);
                    } catch (...) {
                        // On a refusal the old record still goes through WriteStmxAverage with an
                        // empty name, and the exception is then rethrown so that RunJob records
                        // the old engine's message.
                        OldEngine::WriteStmxAverage(A, "");
                        throw;
                    }
                    OldEngine::WriteStmxAverage(A, out);
                },
                [&] {
                    TStmxAverage A;
                    BeginStmxAverage(A);
                    for (const auto& f : names) AddStmxToAverage(A, f);
                    WriteStmxAverage(A, out);
                },
                std::string(c.name) + ", blocks of " + std::to_string(block));
        }
    }
}

TEST(StreamsBytes, PairDifferencesAndMeans) {
    TTempDir dir;
    std::vector<std::string> a, b;
    for (int i = 0; i < 3; ++i) {
        a.push_back(dir.File("a" + std::to_string(i) + ".stmx"));
        b.push_back(dir.File("b" + std::to_string(i) + ".stmx"));
        WriteFloatFile(a.back(), Images(37, 10 + i));
        std::vector<float> v = Images(37, 20 + i);
        At(v, 3, 3) = NaN;  // passed on as it is
        WriteFloatFile(b.back(), v);
    }
    const std::string unequal = dir.File("u.stmx");
    WriteFloatFile(unequal, Images(36, 30));
    for (const bool mean : {false, true})
        for (int block : kBlocks) {
            TBlockScope scope(block);
            // Both records live across all four pairs of one block size, so each Load reuses the
            // record that the previous pair left behind.
            OldEngine::TStmxAverage oldRecord;
            TStmxOperands newRecord;
            BeginStmxOperands(newRecord);
            // i runs from 0 to 3: the fourth pair takes a[3 % 3] = a[0] together with the 36-frame
            // file, so the last comparison is of the two refusals.
            for (size_t i = 0; i <= a.size(); ++i) {
                // The last pair's second file has another frame count.
                const std::string bi = i < a.size() ? b[i] : unequal, ai = a[i % a.size()];
                const std::string out = dir.File("out.stmx");
                Compare(
                    out,
                    [&] {
                        OldEngine::LoadStmxOperand(oldRecord, ai);
                        if (mean)
                            OldEngine::MeanStmxOperand(oldRecord, bi);
                        else
                            OldEngine::SubtractStmxOperand(oldRecord, bi);
                        OldEngine::WriteStmxOperand(oldRecord, out);
                    },
                    [&] {
                        LoadStmxOperand(newRecord, ai);
                        if (mean)
                            MeanStmxOperand(newRecord, bi);
                        else
                            SubtractStmxOperand(newRecord, bi);
                        WriteStmxOperand(newRecord, out);
                    },
                    std::string(mean ? "mean" : "difference") + " of pair " + std::to_string(i + 1) +
                        ", blocks of " + std::to_string(block));
            }
            // After the four pairs the old record goes through WriteStmxAverage once with an empty
            // name, as the average test does on a refusal.
            OldEngine::WriteStmxAverage(oldRecord, "");
        }
}

TEST(StreamsBytes, BaselineSubtractionAndDivisionAndTheirRefusals) {
    TTempDir dir;
    struct Case {
        const char* name;
        std::function<void(std::vector<float>&, int nVox)> damage;
    } cases[] = {
        {"images", [](auto&, int) {}},
        {"a NaN before the baseline and one in it", [](auto& v, int n) {
             At(v, 1, 7, n) = NaN;
             At(v, 5, 2, n) = NaN;
         }},
        {"a NaN in the baseline", [](auto& v, int n) { At(v, 9, 0, n) = NaN; }},
        {"a zero baseline mean and a NaN at the end", [](auto& v, int n) {
             // Voxel 11 is zero in every frame, so its baseline mean is zero whatever the range.
             for (int f = 0; f < 37; ++f) At(v, f, 11, n) = 0;
             At(v, 35, 1, n) = NaN;
         }},
        {"a zero baseline mean after a tiny one", [](auto& v, int n) {
             for (int f = 0; f < 37; ++f) At(v, f, 11, n) = 0;
             for (int f = 0; f < 37; ++f) At(v, f, 4, n) = 1e-30f;
             // Dividing the one large value by a baseline of 1e-30 gives a quotient near 1e40, far
             // beyond the single range.
             At(v, 20, 4, n) = 1e10f;
         }},
        {"results beyond single precision", [](auto& v, int n) {
             for (int f = 0; f < 37; ++f) At(v, f, 4, n) = 1e-30f;
             At(v, 20, 4, n) = 1e10f;
             At(v, 30, 5, n) = 3e38f;
             At(v, 2, 5, n) = -3e38f;
         }},
    };
    struct Range {
        int first, last;
    } ranges[] = {{1, 1}, {3, 17}, {30, 36}, {1, 37}, {36, 37}};
    for (const Case& c : cases)
        for (const int nVox : {VoxelCount, 1000}) {
            std::vector<float> v = Images(37, 7, false, nVox);
            c.damage(v, nVox);
            // Three extra values are fewer than one frame of either layout.
            v.resize(v.size() + 3, 1.0f);  // an ignored tail
            const std::string in = dir.File("s.stmx"), out = dir.File("s-BLC.stmx");
            WriteFloatFile(in, v);
            for (const int flag : {0, -1})
                for (const Range r : ranges)
                    for (const bool divide : {false, true})
                        for (const int block : {2, 128}) {
                            TBlockScope scope(block);
                            Compare(
                                out,
                                [&] {
                                    (divide ? OldEngine::BaselineDivideStmx : OldEngine::BaselineSubtractStmx)(
                                        in, out, nVox, flag, r.first, r.last);
                                },
                                [&] {
                                    if (divide)
                                        BaselineDivideStmx(in, out, nVox, flag, r.first, r.last);
                                    else
                                        BaselineSubtractStmx(in, out, nVox, flag, r.first, r.last);
                                },
                                std::string(c.name) + ", " + std::to_string(nVox) + " voxels, flag " +
                                    std::to_string(flag) + ", baseline " + std::to_string(r.first) + ".." +
                                    std::to_string(r.last) + (divide ? ", divided" : ", subtracted") +
                                    ", blocks of " + std::to_string(block));
                        }
        }
}

TEST(StreamsBytes, SpecialTransformationAndItsRefusals) {
    TTempDir dir;
    struct Case {
        const char* name;
        std::function<void(std::vector<float>&)> damage;
    } cases[] = {
        {"positive images", [](auto&) {}},
        {"a value <= 0 and a NaN after it: the NaN", [](auto& v) {
             At(v, 19, 7) = -1;
             At(v, 29, 7) = NaN;
         }},
        {"two values <= 0: the first", [](auto& v) {
             At(v, 19, 7) = 0;
             At(v, 2, 6000) = -2;
         }},
        {"a zero time average", [](auto& v) {
             // Over frames 0..36 the odd ones give 18 ones and the even ones 19 minus ones;
             // setting frame 36 to 0 leaves 18 + (-18) + 0, a time sum of exactly zero.
             for (int f = 0; f < 37; ++f) At(v, f, 8) = f % 2 ? 1.0f : -1.0f;
             At(v, 36, 8) = 0;
         }},
        {"a zero cortex average", [](auto& v) {
             // Every voxel of frame 30 is zero, so that frame's average over voxels is zero.
             for (int x = 0; x < VoxelCount; ++x) At(v, 30, x) = 0;
         }},
        {"results beyond single precision, then a zero cortex average", [](auto& v) {
             for (int f = 0; f < 37; ++f) At(v, f, 0) = 0;
             // 3e38 and -3e38 cancel in the voxel's sum, leaving 1 over 37 frames, while the
             // individual values stay near the top of the single range.
             At(v, 0, 0) = 3e38f;
             At(v, 1, 0) = -3e38f;
             At(v, 2, 0) = 1;
             for (int x = 0; x < VoxelCount; ++x) At(v, 30, x) = 0;
         }},
        {"results beyond single precision", [](auto& v) {
             for (int f = 0; f < 37; ++f) At(v, f, 0) = 0;
             At(v, 0, 0) = 3e38f;
             At(v, 1, 0) = -3e38f;
             At(v, 2, 0) = 1;
         }},
    };
    for (const Case& c : cases) {
        std::vector<float> v = Images(37, 9, true);
        c.damage(v);
        v.resize(v.size() + 5, 1.0f);
        const std::string in = dir.File("s.stmx"), out = dir.File("s-Transf.stmx");
        WriteFloatFile(in, v);
        // The flags 0..15 cover every combination of the four options: bit 0 log, bit 1 time, bit
        // 2 cortex, bit 3 both.
        for (int flags = 0; flags < 16; ++flags)
            for (const int block : {3, 128}) {
                TBlockScope scope(block);
                const bool log = flags & 1, time = flags & 2, cortex = flags & 4, both = flags & 8;
                Compare(
                    out, [&] { OldEngine::TransformStmxSpecial(in, out, log, time, cortex, both); },
                    [&] { TransformStmxSpecial(in, out, log, time, cortex, both); },
                    std::string(c.name) + ", options " + std::to_string(flags) + ", blocks of " +
                        std::to_string(block));
            }
    }
}

TEST(StreamsBytes, KernelsAndLogarithmsGiveThePlainLoopsValues) {
    // The logarithm: a spread of every positive single (each 509th bit
    // pattern, all exponents) against the extended logarithm rounded.
    size_t differ = 0;
    // The bit patterns run from the smallest positive subnormal up to just below 0x7f800000, the
    // pattern of +infinity; a step of 509 gives about 4.2 million values.
    for (uint32_t bits = 1; bits < 0x7f800000u; bits += 509) {
        float x;
        // memcpy turns the bit pattern into a float without breaking the aliasing rules.
        std::memcpy(&x, &bits, 4);
        const float want = static_cast<float>(std::log(static_cast<long double>(x)));
        const float got = LogAsExtended(x);
        // Comparing the bytes counts every difference in the bits, even between values that ==
        // would treat as equal.
        differ += std::memcmp(&want, &got, 4) != 0;
    }
    EXPECT_EQ(differ, 0u);
    // The element-wise kernels over lengths with and without a tail, and the
    // finite check wherever the bad value is.
    std::vector<float> a = Images(1, 3), b = Images(1, 4);
    // x is cut from a, so each length must be at most VoxelCount; length 1 also puts every
    // bad-value position below at 0.
    for (const size_t n : {size_t(1), size_t(7), size_t(6239)}) {
        std::vector<float> x(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n)), plain = x;
        // Each kernel works on x in place and is followed by its plain loop on plain, so the two
        // run the same sequence of single-precision steps.
        AddValues(x.data(), b.data(), n);
        for (size_t i = 0; i < n; ++i) plain[i] += b[i];
        MeanOfValues(x.data(), b.data(), n);
        for (size_t i = 0; i < n; ++i) plain[i] = (plain[i] + b[i]) / 2;
        DivideValues(x.data(), b.data(), n);
        for (size_t i = 0; i < n; ++i) plain[i] /= b[i];
        DivideValuesBy(x.data(), 3.0f, n);
        SubtractFromValues(x.data(), 0.1f, n);
        // The plain loop performs the division and the subtraction as two rounded single
        // operations, in the order DivideValuesBy then SubtractFromValues.
        for (size_t i = 0; i < n; ++i) plain[i] = plain[i] / 3.0f - 0.1f;
        // The results are compared byte for byte, so any difference in rounding fails.
        EXPECT_TRUE(std::memcmp(x.data(), plain.data(), 4 * n) == 0) << n;
        EXPECT_TRUE(AllFiniteValues(x.data(), n));
        for (const float bad : {NaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
            for (const size_t at : {size_t(0), n / 2, n - 1}) {
                std::vector<float> y = x;
                y[at] = bad;
                EXPECT_FALSE(AllFiniteValues(y.data(), n)) << n << " " << at;
            }
    }
}
