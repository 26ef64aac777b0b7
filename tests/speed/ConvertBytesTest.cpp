// The format conversions and the EEG filter: the fast scientific form, the
// one-pass text import, the transposed export by blocks of voxels (through a
// work file) and the filter with shared twiddles on all cores write the
// bytes of the routines they replaced, and refuse what those refused with
// the same messages.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "BinaryInput.h"
#include "OldEngines.h"
#include "Progress.h"
#include "SpeedFixtures.h"
#include "TextNum.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Convert.h"
#include "uDFT.h"
#include "uTvCrsStuff31.h"
#include "ufilter1.h"

using namespace speed_test;

namespace {

// Appends one field to an empty string, so the result holds only what AppendSciField writes for
// that value, separator included.
std::string NewField(long double x) {
    std::string s;
    AppendSciField(s, x);
    return s;
}
// The leading space is added to the OldEngine text, so the two strings compare equal only if
// AppendSciField writes that same space before its digits.
std::string OldField(long double x) { return " " + OldEngine::SciText15(x); }

// Copies the 32-bit pattern into a float with memcpy, which avoids a pointer cast that breaks
// aliasing rules; any pattern comes out as it is, NaN and infinity included.
float FromBits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// Singles where the rounding to seven digits is delicate, with random ones.
std::vector<float> SinglesToCompare() {
    // Zero of both signs, the float extremes and the smallest subnormal are listed outright, so
    // these ends of the range are tested whatever the random draws give.
    std::vector<float> v = {0.0f,  -0.0f,      FLT_MAX,    FLT_MIN,     FLT_TRUE_MIN, 1.0f,         0.5f,
                            12.5f, 9999999.0f, 9999999.5f, 99999995.0f, 1e-45f,       3.4028235e38f};
    // A fixed seed keeps the list, and so every reported failure, the same from run to run.
    std::mt19937 gen(17);
    // Exact halves of the seventh digit: integers of eight digits ending in
    // 5, fractions m / 2^j of as many digits, and m 5^k 2^(k-1) above 1e7.
    for (int k = 10000005; k < 16777216; k += 10 * 331) v.push_back(static_cast<float>(k));
    // Each value is a random 24-bit mantissa forced odd by the OR with 1 and scaled by 2^-j, so
    // the fraction needs exactly j binary places: j = 3 gives m / 8.
    for (int j = 1; j <= 60; ++j)
        for (int i = 0; i < 40; ++i) v.push_back(std::ldexp(static_cast<float>((gen() & 0xFFFFFF) | 1), -j));
    // For each k the multiplier of 5^k stays odd, because it starts at 1 and grows by 2 plus an
    // even random step; odd * five stays below 2^24, so the float is exact before ldexp scales it
    // by 2^(k-1).
    for (int k = 1; k <= 10; ++k) {
        uint32_t five = 1;
        for (int i = 0; i < k; ++i) five *= 5;
        for (uint32_t odd = 1; odd * five < (1u << 24); odd += 2 + (gen() % 50) * 2)
            v.push_back(std::ldexp(static_cast<float>(odd * five), k - 1));
    }
    // Powers of ten and their neighbours, where the exponent changes.
    for (int p = -45; p <= 38; ++p) {
        // strtof gives the float nearest each decimal power, the same value a text of that power
        // would read as.
        const float f = std::strtof(("1e" + std::to_string(p)).c_str(), nullptr);
        v.push_back(f);
        // nextafter towards 0 and towards FLT_MAX gives the floats just below and just above in
        // magnitude. At the bottom of the range the lower neighbour can be 0.
        v.push_back(std::nextafter(f, 0.0f));
        v.push_back(std::nextafter(f, FLT_MAX));
        const float below =
            std::strtof(("9.9999995e" + std::to_string(p)).c_str(), nullptr);  // rounds up to the next power
        v.push_back(below);
        // The neighbours of that value fall just on either side of the point where rounding to
        // seven digits carries into a new exponent.
        v.push_back(std::nextafter(below, 0.0f));
        v.push_back(std::nextafter(below, FLT_MAX));
    }
    // Subnormals: the smallest ones and a spread of the others.
    for (uint32_t w = 1; w < 2000; ++w) v.push_back(FromBits(w));
    // Beyond the first 2000 patterns, subnormals are sampled with a stride of 4099 up to 0x800000,
    // where the normal floats begin.
    for (uint32_t w = 2000; w < 0x800000; w += 4099) v.push_back(FromBits(w));
    // Any bit pattern.
    for (int i = 0; i < 300000; ++i) v.push_back(FromBits(gen()));
    // The count is taken before the loop, because push_back grows v; a bound of v.size() would
    // keep moving ahead and the loop would never end.
    const size_t n = v.size();
    // Each value is added again with its sign flipped, which doubles the list and checks negative
    // fields for every case above.
    for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
    return v;
}

// Mismatches are counted over the whole list, but only the first ten are reported. They are
// printed in hexfloat so the exact bits show; the final EXPECT_EQ fails on any count.
TEST(SciTextBytes, EverySingleAsTheGeneralRoutineWritesIt) {
    size_t differ = 0;
    for (float x : SinglesToCompare()) {
        const std::string a = OldField(x), b = NewField(x);
        if (a != b && ++differ <= 10) ADD_FAILURE() << std::hexfloat << x << ": " << a << " now " << b;
    }
    EXPECT_EQ(differ, 0u);
}

// Long double inputs reach values far outside the float range, infinities and NaN, so both
// routines must agree beyond single precision too.
TEST(SciTextBytes, ValuesBeyondSinglesAndNonFinite) {
    const long double inf = std::numeric_limits<long double>::infinity();
    std::mt19937 gen(3);
    std::vector<long double> v = {inf,
                                  -inf,
                                  std::numeric_limits<long double>::quiet_NaN(),
                                  1e300L,
                                  -1e-300L,
                                  1e4000L,
                                  0.1L,
                                  12345675.000000001L,
                                  1.0L / 3};
    // A 32-bit draw divided by 3 has no finite binary expansion. It is scaled by 2 to a power in
    // [-100, 99].
    for (int i = 0; i < 2000; ++i)
        v.push_back(std::ldexp(static_cast<long double>(gen()) / 3, static_cast<int>(gen() % 200) - 100));
    // Every mismatch is reported on its own, with the value printed as a double.
    for (long double x : v) EXPECT_EQ(OldField(x), NewField(x)) << static_cast<double>(x);
    // SciText15 is also checked directly, apart from AppendSciField.
    EXPECT_EQ(SciText15(12.5), OldEngine::SciText15(12.5));
}

// Tokens in the forms texts hold and at the edges of the fast route.
std::vector<std::string> TokensToCompare() {
    // The fixed tokens cover signs, bare points, dangling exponents, hex, nan and inf spellings,
    // the borders of the float range, long integers and exponents padded with zeros.
    std::vector<std::string> t = {"0",
                                  "-0",
                                  "+0",
                                  "0.0",
                                  ".5",
                                  "5.",
                                  "-.5e-3",
                                  "1e",
                                  "1e+",
                                  "e5",
                                  ".",
                                  "+",
                                  "-",
                                  "",
                                  "1..2",
                                  "1e5.5",
                                  "0x10",
                                  "nan",
                                  "inf",
                                  "1e39",
                                  "-1e39",
                                  "1e-50",
                                  "1e-46",
                                  "1e-45",
                                  "3.4028235e38",
                                  "3.40282357e38",
                                  "3.4028236e38",
                                  "1.17549435e-38",
                                  "1.1754942e-38",
                                  "16777217",
                                  "16777219",
                                  "33554435",
                                  "9007199254740993",
                                  "9007199254740992",
                                  "1234567890123456789",
                                  "12345678901234567890",
                                  "0.00000000000000000001234",
                                  "00000012.5000",
                                  "1e22",
                                  "1e23",
                                  "1e-22",
                                  "1e-23",
                                  "123456789e-30",
                                  "1E+0045",
                                  "1.000000E-0045",
                                  "7e0000000001",
                                  "2.5E+00000"};
    // A fixed seed makes the random tokens repeatable; buf holds each snprintf result before it is
    // copied into t.
    std::mt19937 gen(21);
    char buf[64];
    // Decimals off a midpoint between two singles whose nearest double is
    // that midpoint: rounding the double again would go the wrong way.
    for (const char* off :
         {"1522838830947876e-14", "6396914386641583e-21", "6476529865184236e10", "2478780857018137e-21",
          "1116661542255315e-20", "991406908724457e-18", "2056907710746693e8", "2003769850387759e3",
          "4642465355573222e-19", "4093516713311182e22", "337537784576416e-13", "1982579419745889e-21"}) {
        // Each listed decimal is added both as written and negated.
        t.push_back(off);
        t.push_back(std::string("-") + off);
    }
    // Each draw adds several spellings. These are the OldEngine form of a float, its %.9g text
    // (enough digits to read back the same float), a three-decimal fixed-point text of a scaled
    // value, and a double in two forms.
    for (int i = 0; i < 20000; ++i) {
        const uint32_t w = gen();
        const float f = FromBits(w);
        // Infinite and NaN patterns are skipped, so only finite floats feed the spellings below.
        if (!std::isfinite(f)) continue;
        t.push_back(OldEngine::SciText15(f));
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
        t.push_back(buf);
        std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(f) * 1e-30);
        t.push_back(buf);
        // The double is the product of two 32-bit draws in double arithmetic, scaled by 2 to a
        // power in [-60, 59]. %.17g then prints enough digits to read it back.
        const double d = std::ldexp(static_cast<double>(gen()) * gen(), static_cast<int>(gen() % 120) - 60);
        std::snprintf(buf, sizeof buf, "%.17g", d);
        t.push_back(buf);
        // Between 0 and 19 digits after the point give shorter and longer mantissas of the same
        // double.
        std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(gen() % 20), d);
        t.push_back(buf);
        // Decimal expansions of the midpoints between neighbouring singles,
        // exact and one digit off.
        const double mid = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, FLT_MAX))) / 2;
        // The midpoint of two adjacent floats is exact in double. 25 significant digits put the
        // text at or very near that tie, while the 12-digit form lands off it.
        std::snprintf(buf, sizeof buf, "%.25g", mid);
        t.push_back(buf);
        std::snprintf(buf, sizeof buf, "%.12g", mid);
        t.push_back(buf);
    }
    return t;
}

// Compares object bytes rather than values. So +0 and -0 count as different, and two NaNs with
// equal bits count as the same, which == would not give.
template <typename T>
bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each token is parsed into both a float and a double by both routines.
TEST(ParseNumberBytes, EveryTokenAsTheGeneralRoutineReadsIt) {
    size_t differ = 0;
    for (const std::string& tok : TokensToCompare()) {
        float of = 0, nf = 0;
        double od = 0, nd = 0;
        const bool okOld = OldEngine::ParseNumber(tok, of), okNew = ParseNumber(tok, nf);
        const bool okOldD = OldEngine::ParseNumber(tok, od), okNewD = ParseNumber(tok, nd);
        // A difference in the success flags is always a mismatch, but bits are compared only when
        // both parses succeed, since the value after a failed parse is not checked.
        if ((okOld != okNew || (okOld && !SameBits(of, nf)) || okOldD != okNewD || (okOldD && !SameBits(od, nd))) &&
            ++differ <= 10)
            ADD_FAILURE() << "\"" << tok << "\": " << okOld << " " << of << " / " << okNew << " " << nf << "; "
                          << okOldD << " " << od << " / " << okNewD << " " << nd;
    }
    EXPECT_EQ(differ, 0u);
}

// The transposed export reads blocks of this many bytes (a few voxels)
// for its lifetime.
class TTransposeBudget {
public:
    // Saves the global TransposeBudgetBytes and installs the new budget. The destructor restores
    // it, so a failing assertion or an exception cannot leave a small budget for later tests.
    explicit TTransposeBudget(int64_t bytes) : old_(TransposeBudgetBytes) { TransposeBudgetBytes = bytes; }
    ~TTransposeBudget() { TransposeBudgetBytes = old_; }

private:
    // The budget in force before this scope began.
    int64_t old_;
};

// Source images of magnitudes over many orders, with exact halves among them.
std::vector<float> RandomImages(int frames, unsigned seed) {
    // One value in eleven is a number ending in 5 divided by 2^0 to 2^7, an exact decimal half.
    // The rest are uniform in [0, 1) times 2^-30 to 2^30.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0, 1);
    std::uniform_int_distribution<int> ex(-30, 30);
    // The cast to size_t comes before the multiplication, so frames * VoxelCount is computed in
    // size_t rather than int.
    std::vector<float> v(static_cast<size_t>(frames) * VoxelCount);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = i % 11 == 0 ? std::ldexp(static_cast<float>(gen() % 100000 * 10 + 5), -static_cast<int>(gen() % 8))
                           : std::ldexp(u(gen), ex(gen));
    return v;
}

TEST(ConvertBytes, SourceImagesToTextBothLayouts) {
    TTempDir dir;
    const std::string stmx = dir.File("a.stmx");
    std::vector<float> images = RandomImages(5, 1);
    images.push_back(7.0f);  // a partial frame: the notice
    WriteFloatFile(stmx, images);
    const std::string text = dir.File("a-stmx.txt");
    std::string oldNotice, newNotice;
    // The OldEngine outputs for both layouts are produced once, and each thread count's run is
    // compared against them.
    const TOutcome old = RunJob(text, [&] { oldNotice = OldEngine::ExportStmxText(stmx, text); });
    const std::string transposed = dir.File("a-stmxTransposed.txt");
    std::string oldNoticeT;
    const TOutcome oldT =
        RunJob(transposed, [&] { oldNoticeT = OldEngine::ExportStmxTextTransposed(stmx, transposed); });
    for (int threads : ThreadCounts()) {
        TThreadScope scope(threads);
        const std::string what = ", threads " + std::to_string(threads);
        const TOutcome now = RunJob(text, [&] { newNotice = ExportStmxText(IdleProgress(), stmx, text); });
        ExpectSameOutcome(old, now, "frames by voxels" + what);
        EXPECT_EQ(oldNotice, newNotice);
        // Whole file, blocks of 1000 voxels (the last one shorter), one voxel.
        for (int64_t budget : {int64_t(64) << 20, int64_t(5 * 4 * 1000), int64_t(1)}) {
            // The scope ends with each iteration, so the budget goes back to its previous value
            // before the next one is set.
            TTransposeBudget budgetScope(budget);
            const TOutcome nowT =
                RunJob(transposed, [&] { newNotice = ExportStmxTextTransposed(IdleProgress(), stmx, transposed); });
            ExpectSameOutcome(oldT, nowT, "voxels by frames, budget " + std::to_string(budget) + what);
            // newNotice is reused, so it holds the notice of the transposed run just made.
            EXPECT_EQ(oldNoticeT, newNotice);
        }
    }
    // A value that is not finite: the same refusal (the transposed export
    // meets it in its own order).
    images[static_cast<size_t>(3 * VoxelCount + 17)] = std::numeric_limits<float>::quiet_NaN();
    // The NaN sits at voxel 17 of the fourth frame (index 3), inside the whole frames.
    WriteFloatFile(stmx, images);
    ExpectSameOutcome(RunJob(text, [&] { OldEngine::ExportStmxText(stmx, text); }),
                      RunJob(text, [&] { ExportStmxText(IdleProgress(), stmx, text); }), "NaN");
    // 200 bytes is 4 bytes times 5 frames times 10 voxels, so the transposed read takes blocks of
    // 10 voxels, and voxel 17 is met in the second block.
    TTransposeBudget scope(4 * 5 * 10);
    ExpectSameOutcome(RunJob(transposed, [&] { OldEngine::ExportStmxTextTransposed(stmx, transposed); }),
                      RunJob(transposed, [&] { ExportStmxTextTransposed(IdleProgress(), stmx, transposed); }),
                      "NaN transposed");
    // After both refusals, the input file must be the only thing left in the folder.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.stmx"}) << "a work file was left";
}

TEST(ConvertBytes, TransposedThroughItsWorkFileAsBlockByBlockFromTheInput) {
    // 150 whole frames and a partial one, and budgets that give: one block,
    // read from the input; blocks of 1000 voxels (the last of 239) from the
    // work file, written in stretches of 12 frames (the last of 6) and pieces
    // of 2 frames of a block (9 of the last block, the last piece shorter),
    // and read back in pieces of 9375 bytes (not whole values).
    TTempDir dir;
    const std::string stmx = dir.File("a.stmx"), transposed = dir.File("a-stmxTransposed.txt");
    // 150 whole frames, then two more values that form the partial frame.
    std::vector<float> images = RandomImages(150, 3);
    images.insert(images.end(), {1.5f, 2.5f});
    WriteFloatFile(stmx, images);
    // The whole-file OldEngine export is the reference. ASSERT stops the test if it wrote no file,
    // since the comparisons below would then mean nothing.
    const TOutcome whole = RunJob(transposed, [&] { OldEngine::ExportStmxTextTransposed(stmx, transposed); });
    ASSERT_TRUE(whole.Exists);
    // With 150 frames of 4-byte values, one voxel takes 600 bytes, so 600000 bytes gives blocks of
    // 1000 voxels.
    for (const int64_t budget : {int64_t(64) << 20, int64_t(600000)}) {
        TTransposeBudget budgetScope(budget);
        const std::string what = "budget " + std::to_string(budget);
        // The OldEngine by-blocks export is first checked against the whole-file one for each
        // budget. The new runs are then compared with the by-blocks result.
        const TOutcome byBlocks = RunJob(transposed, [&] {
            OldEngine::ExportStmxTextTransposedByBlocks(IdleProgress(), stmx, transposed);
        });
        ExpectSameOutcome(whole, byBlocks, "as it was, " + what);
        for (int threads : ThreadCounts()) {
            TThreadScope scope(threads);
            std::string notice;
            const TOutcome now =
                RunJob(transposed, [&] { notice = ExportStmxTextTransposed(IdleProgress(), stmx, transposed); });
            ExpectSameOutcome(byBlocks, now, what + ", threads " + std::to_string(threads));
            // The notice must match PartialFrameNotice for the input's size and a frame of
            // VoxelCount four-byte floats.
            EXPECT_EQ(notice, PartialFrameNotice(stmx, FileSizeOf(stmx), int64_t(VoxelCount) * 4));
            // Checked after every thread count, so no run may leave its work file behind.
            EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.stmx"}) << "a work file was left";
        }
    }
}

TEST(ConvertBytes, TextToSourceImagesInOnePass) {
    TTempDir dir;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-1000, 1000);
    // Two frames of numbers in several spellings, then the given tail.
    auto text = [&](const std::string& inFrames, size_t at, const std::string& tail) {
        std::string s;
        for (int i = 0; i < 2 * VoxelCount; ++i) {
            if (static_cast<size_t>(i) == at) {
                s += inFrames + " ";
                continue;
            }
            const float x = u(gen);
            // The spelling cycles by index (SciText15, to_string, GeneralText with 9 digits). A
            // CRLF follows every 97th number and a tab follows the rest.
            s += (i % 3 == 0   ? SciText15(x)
                  : i % 3 == 1 ? std::to_string(x)
                               : GeneralText(x, 9)) +
                 (i % 97 == 0 ? "\r\n" : "\t");
        }
        return s + tail;
    };
    struct TCase {
        const char* what;
        std::string content;
    };
    // The cases cover whole frames, tails, values beyond single precision, non-numbers, too few
    // numbers and an empty file. Some combine a value beyond range with a later non-number, so
    // both routines must report the same first problem.
    const std::vector<TCase> cases = {
        {"whole frames", text("", SIZE_MAX, "")},
        {"a tail of values", text("", SIZE_MAX, " 1 2 3\r\n")},
        {"beyond single precision in a frame", text("1e39", 7000, "")},
        {"beyond single precision in the tail", text("", SIZE_MAX, " 1 -3e40 2")},
        {"beyond single precision, then not a number", text("1e39", 100, " x")},
        {"not a number in a frame", text("abc", 5, "")},
        {"not a number in the tail", text("", SIZE_MAX, " 1 2 abc")},
        {"too few numbers", "1 2 3"},
        {"too few numbers, one beyond", "1 2 1e39"},
        {"empty", ""},
    };
    const std::string in = dir.File("t.txt"), out = dir.File("t.stmx");
    for (const TCase& c : cases) {
        // The same input is converted by both routines, and their outputs and notices are
        // compared.
        WriteTextFile(in, c.content);
        std::string oldNotice, newNotice;
        const TOutcome old = RunJob(out, [&] { oldNotice = OldEngine::ImportStmxText(in, out); });
        const TOutcome now = RunJob(out, [&] { newNotice = ImportStmxText(IdleProgress(), in, out); });
        ExpectSameOutcome(old, now, c.what);
        EXPECT_EQ(oldNotice, newNotice) << c.what;
    }
}

TEST(ConvertBytes, CrossSpectraTexts) {
    TTempDir dir;
    std::mt19937 gen(9);
    std::uniform_real_distribution<float> u(-1, 1);
    const int ne = 7, nm = 3, ntf = 4;
    std::vector<float> crss = {2, ne, 128, 128, nm, 3, 250, 1.5f, 40, 250.0f / 128};
    // After the header come nm * ne * ne values, with exponents spread over [-20, 19].
    for (int i = 0; i < nm * ne * ne; ++i) crss.push_back(std::ldexp(u(gen), static_cast<int>(gen() % 40) - 20));
    WriteFloatFile(dir.File("c.crss"), crss);
    const std::string text = dir.File("c-crss.txt");
    ExpectSameOutcome(RunJob(text, [&] { OldEngine::ExportCrssText(dir.File("c.crss"), text); }),
                      RunJob(text, [&] { ExportCrssText(IdleProgress(), dir.File("c.crss"), text); }), "crss");
    std::vector<float> tv = {1, ne, ntf, 128, nm, 3, 2, 32, 250, 1.5f, 40, 250.0f / 128};
    // ntf * nm * ne * ne values in [0.25, 0.75) scaled by 2^-20 to 2^19.
    for (int i = 0; i < ntf * nm * ne * ne; ++i)
        tv.push_back(std::ldexp(0.5f + u(gen) / 4, static_cast<int>(gen() % 40) - 20));
    WriteFloatFile(dir.File("t.tvcrss"), tv);
    // Each export type from 0 to 4 writes its own file and is compared separately.
    for (int type = 0; type <= 4; ++type) {
        const std::string out = dir.File("t-" + std::to_string(type) + "-tvcrss.txt");
        ExpectSameOutcome(RunJob(out, [&] { OldEngine::ExportTvCrssText(dir.File("t.tvcrss"), out, type); }),
                          RunJob(out, [&] { ExportTvCrssText(IdleProgress(), dir.File("t.tvcrss"), out, type); }),
                          "tvcrss type " + std::to_string(type));
    }
}

// For power-of-two lengths from 1 to 32768, Fft with precomputed twiddles must give exactly the
// same floats as without them; vector == compares every element.
TEST(FilterBytes, SharedTwiddlesGiveTheValuesOfTheRecurrence) {
    std::mt19937 gen(11);
    std::normal_distribution<float> n(0, 20);
    for (int32_t len : {1, 2, 4, 8, 64, 1024, 1 << 15}) {
        std::vector<float> re(static_cast<size_t>(len)), im(re.size());
        for (size_t i = 0; i < re.size(); ++i) re[i] = n(gen), im[i] = n(gen);
        // Copies, so both transforms start from the same input.
        std::vector<float> re2 = re, im2 = im;
        Fft(len, re.data(), im.data());
        TFftTwiddles t;
        MakeFftTwiddles(len, t);
        Fft(len, re2.data(), im2.data(), t);
        EXPECT_TRUE(re == re2 && im == im2) << "length " << len;
    }
}

TEST(FilterBytes, FilterOfEveryColumnOnOneThreadAndAll) {
    std::mt19937 gen(13);
    std::normal_distribution<float> n(0, 20);
    for (int32_t rows : {1, 5, 300, 1000, 4097}) {
        const int32_t cols = 9;
        TMatrix m;
        AllocMatrix(rows, cols, m);
        for (int32_t t = 0; t < rows; ++t)
            for (int32_t c = 0; c < cols; ++c)
                m.Items[t][c] = n(gen) + 50 * std::sin(0.05f * static_cast<float>(t * (c + 1)));
        TMatrix old;
        AllocMatrix(rows, cols, old);
        CopyMatrix(old, m);
        // The OldEngine run gets its own fs, lo and hi variables. Each new run gets fresh ones,
        // and afterwards lo and hi must hold the same values on both sides.
        float fs = 250, lo = 1, hi = 30;
        OldEngine::FilterEegMatrix(old, fs, lo, hi);
        for (int threads : ThreadCounts()) {
            TThreadScope scope(threads);
            TMatrix now;
            AllocMatrix(rows, cols, now);
            CopyMatrix(now, m);
            float fs2 = 250, lo2 = 1, hi2 = 30;
            FilterEegMatrix(now, fs2, lo2, hi2, &IdleProgress());
            bool same = true;
            for (int32_t t = 0; t < rows; ++t)
                same = same && std::memcmp(old.Items[t], now.Items[t], sizeof(float) * cols) == 0;
            EXPECT_TRUE(same) << rows << " rows, threads " << threads;
            EXPECT_EQ(lo, lo2);
            EXPECT_EQ(hi, hi2);
            // Each thread count's matrix is freed at once, while old and m live until all counts
            // are done.
            FreeMatrix(now);
        }
        FreeMatrix(old);
        FreeMatrix(m);
    }
}

TEST(FilterBytes, FilterAndResampleFiles) {
    TTempDir dir;
    std::mt19937 gen(15);
    std::normal_distribution<float> n(0, 20);
    const int ne = 6, frames = 777;
    std::vector<float> eeg;
    for (int i = 0; i < ne * frames; ++i) eeg.push_back(n(gen));
    // The text input carries a tail of two extra values after the frames; the binary input holds
    // the same samples.
    WriteFrames(dir.File("e.txt"), ne, eeg, " 1 2");
    WriteFloatFile(dir.File("e.eegb"), eeg);
    // Channels 1 and 4 are excluded.
    const std::vector<bool> exclude = {false, true, false, false, true, false};
    const std::string out = dir.File("e-flt.txt");
    for (const char* in : {"e.txt", "e.eegb"})
        for (int mode = 0; mode < 3; ++mode) {
            // Mode 0 applies neither step, mode 1 filters and mode 2 resamples. Each mode runs on
            // both inputs and every thread count.
            const bool filter = mode == 1, resample = mode == 2;
            std::string oldNotice, newNotice;
            const TOutcome old = RunJob(out, [&] {
                oldNotice = OldEngine::FilterResampleEeg(dir.File(in), out, ne, 250, 0.5f, 40, exclude, filter, 100,
                                                         300, resample);
            });
            for (int threads : ThreadCounts()) {
                TThreadScope scope(threads);
                const TOutcome now = RunJob(out, [&] {
                    newNotice = FilterResampleEeg(IdleProgress(), dir.File(in), out, ne, 250, 0.5f, 40, exclude,
                                                  filter, 100, 300, resample);
                });
                ExpectSameOutcome(old, now, std::string(in) + " mode " + std::to_string(mode));
                EXPECT_EQ(oldNotice, newNotice);
            }
        }
}

}  // namespace
