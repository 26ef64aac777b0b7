// Band tables, user band files and taper windows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "StmxErrors.h"
#include "TestFiles.h"
#include "uCrsStuff17.h"
#include "uTvCrsStuff31.h"

namespace {
std::vector<std::pair<float, float>> Edges(const TBandTable& b) {
    std::vector<std::pair<float, float>> e;
    for (int k = 1; k <= b.NumBands; ++k) e.emplace_back(b.BandTable[k][1], b.BandTable[k][2]);
    return e;
}
}  // namespace

TEST(Bands, ClassicalTablesRoundTheirEdgesToTheResolution) {
    TBandTable b;
    MakeClassicalBands1(b, 0.5f);
    ASSERT_EQ(b.NumBands, 8);
    const std::vector<std::pair<float, float>> c1 = {{1.5f, 6},  {6.5f, 8},  {8.5f, 10},  {10.5f, 12},
                                                     {12.5f, 18}, {18.5f, 21}, {21.5f, 30}, {1.5f, 30}};
    EXPECT_EQ(Edges(b), c1);
    MakeClassicalBands1(b, 0.25f);
    EXPECT_EQ(Edges(b), c1);
    int lo, hi;
    MakeClassicalBands1(b, 0.5f);
    BandBins(b, 3, 0.5f, lo, hi);
    EXPECT_EQ(lo, 18);
    EXPECT_EQ(hi, 21);

    // At 1 Hz the half-Hz edges go to the even neighbour: 1.5 -> 2, 6.5 -> 6.
    MakeClassicalBands1(b, 1);
    EXPECT_EQ(b.BandTable[1][1], 2);
    EXPECT_EQ(b.BandTable[2][1], 6);
    EXPECT_EQ(b.BandTable[3][1], 8);

    MakeClassicalBands2(b, 1);
    ASSERT_EQ(b.NumBands, 7);
    EXPECT_EQ(Edges(b), (std::vector<std::pair<float, float>>{{1, 3}, {4, 7}, {8, 12}, {13, 18}, {19, 21}, {22, 30}, {1, 30}}));
    FreeBandTable(b);
    EXPECT_EQ(b.NumBands, 0);
    EXPECT_EQ(b.BandTable.Rows, 0);
}

TEST(Bands, DiscreteAndSmoothedDiscreteTables) {
    TBandTable b;
    float f1 = 8.3f, f2 = 12.2f, res = 0.5f;
    MakeDiscreteFreqBands(b, f1, f2, res);
    EXPECT_FLOAT_EQ(f1, 8.5f);
    EXPECT_FLOAT_EQ(f2, 12);
    ASSERT_EQ(b.NumBands, 8);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_FLOAT_EQ(b.BandTable[k][1], 8.5f + 0.5f * (k - 1));
        EXPECT_FLOAT_EQ(b.BandTable[k][2], b.BandTable[k][1]);
    }
    // An empty range gives an empty table.
    f1 = 10, f2 = 5;
    MakeDiscreteFreqBands(b, f1, f2, res);
    EXPECT_EQ(b.NumBands, 0);

    // Bins 1..10, seven bins wide, shifted at the ends.
    f1 = 0, f2 = 9, res = 1;
    MakeSmoothDiscreteFreqBands(b, f1, f2, res);
    ASSERT_EQ(b.NumBands, 10);
    auto bins = [&](int k) {
        int lo, hi;
        BandBins(b, k, res, lo, hi);
        return std::pair<int, int>(lo, hi);
    };
    EXPECT_EQ(bins(1), (std::pair<int, int>(1, 7)));
    EXPECT_EQ(bins(4), (std::pair<int, int>(1, 7)));
    EXPECT_EQ(bins(5), (std::pair<int, int>(2, 8)));
    EXPECT_EQ(bins(10), (std::pair<int, int>(4, 10)));

    // A range beyond any engine is refused before a table is made.
    f1 = 0, f2 = 1e9f, res = 1;
    EXPECT_THROW(MakeDiscreteFreqBands(b, f1, f2, res), StmxError);
    res = 0;
    EXPECT_THROW(MakeClassicalBands1(b, res), StmxError);
}

TEST(Bands, UserBandFiles) {
    TTempDir dir;
    struct Case {
        const char* text;
        bool ok;
        int bands;
    } cases[] = {
        {"2\r\n0 4\r\n4 50\r\n", true, 2},                // may end at MaxFreq, edges shared
        {"3 bands: d t a\n1 4\n4 8\n8 13\n", true, 3},    // rest of the first line skipped
        {"2\n1 4 4\n50 99 x\n", true, 2},                 // nothing after 2n numbers is read
        {"1\n5 3\n", false, 0},                          // low above high
        {"1\n-1 3\n", false, 0},                         // negative edge
        {"1\n1 50.5\n", false, 0},                       // beyond MaxFreq
        {"3\n1 4\n4 8\n", false, 0},                     // too few numbers
        {"0\n", false, 0},                               // no bands
        {"-2\n1 2\n", false, 0},                         // negative count
        {"2.5\n1 2\n3 4\n", false, 0},                   // count not an integer
        {"99999999\n1 2\n", false, 0},                   // count beyond any table
        {"1\n1 x\n", false, 0},                          // not a number
        {"", false, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string f = dir.File("b" + std::to_string(i++) + ".txt");
        WriteTextFile(f, c.text);
        TBandTable b;
        MakeClassicalBands1(b, 0.5f);  // replaced or emptied
        EXPECT_EQ(ReadUserBands(b, f, 50), c.ok) << c.text;
        EXPECT_EQ(b.NumBands, c.bands) << c.text;
        EXPECT_EQ(b.BandTable.Rows, c.bands) << c.text;
    }
    TBandTable b;
    WriteTextFile(dir.File("x.txt"), "2\n0.5 4\n4 50\n");
    ASSERT_TRUE(ReadUserBands(b, dir.File("x.txt"), 50));
    EXPECT_EQ(Edges(b), (std::vector<std::pair<float, float>>{{0.5f, 4}, {4, 50}}));  // not rounded
    EXPECT_FALSE(ReadUserBands(b, dir.File("missing.txt"), 50));
}

TEST(TaperWindow, SixWindowsAndTheirSupport) {
    TVector w;
    AllocVector(64, w);
    TaperWindow(HannWindow, 20, 64, 10, w);
    EXPECT_FLOAT_EQ(w[15], 0);
    EXPECT_FLOAT_EQ(w[20], 1);
    EXPECT_NEAR(w[25], 0, 1e-7);
    EXPECT_NEAR(w[18], 0.5 * (1 - std::cos(2 * std::numbers::pi * 3 / 10)), 1e-7);
    for (int i = 1; i <= 64; ++i) {
        if (i < 15 || i > 25) {
            EXPECT_EQ(w[i], 0) << i;
        }
    }

    TaperWindow(GaussianContinuousWindow, 20, 64, 10, w);
    EXPECT_FLOAT_EQ(w[20], 1);
    EXPECT_FLOAT_EQ(w[18], static_cast<float>(std::exp(-0.5)));
    EXPECT_FLOAT_EQ(w[22], static_cast<float>(std::exp(-0.5)));
    EXPECT_GT(w[27], 0);  // continuous beyond the half width
    EXPECT_EQ(w[64], 0);  // below 1e-21
    TaperWindow(GaussianTruncatedWindow, 20, 64, 10, w);
    EXPECT_GT(w[25], 0);
    EXPECT_EQ(w[26], 0);

    // Width 1 (Hann) is the sample itself; width 2 gives 0, 1, 0.
    TaperWindow(HannWindow, 7, 64, 1, w);
    for (int i = 1; i <= 64; ++i) EXPECT_EQ(w[i], i == 7 ? 1.0f : 0.0f) << i;
    TaperWindow(HannWindow, 7, 64, 2, w);
    EXPECT_NEAR(w[6], 0, 1e-7);
    EXPECT_FLOAT_EQ(w[7], 1);
    EXPECT_NEAR(w[8], 0, 1e-7);

    // Blackman, Bartlett-Hann and Hamming at the centre and edge.
    struct {
        int type;
        double centre, edge;
    } cases[] = {{BlackmanWindow, 1.0, 0.0}, {BartlettHannWindow, 1.0, 0.0}, {HammingWindow, 1.0, 0.07672}};
    for (auto c : cases) {
        TaperWindow(c.type, 20, 64, 10, w);
        EXPECT_NEAR(w[20], c.centre, 1e-6) << c.type;
        EXPECT_NEAR(w[15], c.edge, 1e-6) << c.type;
        EXPECT_EQ(w[14], 0) << c.type;
    }

    // Unknown types leave the vector alone; a zero width is refused.
    FillVector(w, 3);
    TaperWindow(6, 20, 64, 10, w);
    EXPECT_EQ(w[20], 3);
    EXPECT_THROW(TaperWindow(HannWindow, 20, 64, 0, w), StmxError);
}
