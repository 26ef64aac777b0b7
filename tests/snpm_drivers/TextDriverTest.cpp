// Connectivity and time-varying spectral text files: sizes from the first
// file, the pairs and rows read, the statistic layouts, mismatched and short
// files.
#include <cmath>

#include "ConnTexts.h"
#include "DriverFixture.h"
#include "ErrorText.h"
#include "SafeOutput.h"
#include "TvCrssTexts.h"
#include "uCrsStuff17Convert.h"

namespace {

float Value(int a, int b, int c) { return static_cast<float>(std::sin(0.9 * a + 1.7 * b + 0.37 * c)); }

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

struct TextDrivers : DriverFixture {
    // A connectivity export of M symmetric N x N matrices (the header of the
    // utilities program; T = 1) with (p, q) = f(m, min, max).
    std::string Conn(const std::string& name, int N, int M, const std::function<float(int, int, int)>& f) {
        TTextWriter out(File(name));
        WriteCrssTextHeader(out, File(name), 12, N, 256, 256, M, 5, 128, 1, 30, 0.5f);
        for (int m = 1; m <= M; ++m) {
            out.EndLine();
            for (int p = 1; p <= N; ++p) {
                for (int q = 1; q <= N; ++q) out.PutSci(p == q ? 1.0f : f(m, std::min(p, q), std::max(p, q)));
                out.EndLine();
            }
        }
        out.Commit();
        return File(name);
    }
    // A time-varying export of type 2 (rows of NE log-spectra per time frame
    // and matrix) or 4 (a row of M values per time frame); f(row, column).
    std::string Tv(const std::string& name, int type, int NE, int T, int M, const std::function<float(int, int)>& f,
                   const std::string& extraOnRow1 = "") {
        TTextWriter out(File(name));
        out.PutInt(type).Line(type == 2 ? " : Time-varying log-spectra (Time*Freq*Vector[NE])"
                                        : " : Time-varying log- global field power (Time*Freq*Scalar)");
        for (int v : {1, NE, T, 256, M, 5, 2, 64}) out.PutInt(v).Line(" = header value");
        for (int i = 0; i < 4; ++i) out.Put(SciText15(1.5)).Line(" = Hz");
        out.EndLine();
        int row = 0;
        for (int t = 1; t <= T; ++t) {
            if (type == 2) {
                for (int m = 1; m <= M; ++m) {
                    ++row;
                    for (int e = 1; e <= NE; ++e) out.PutSci(f(row, e));
                    if (row == 1) out.Put(extraOnRow1);
                    out.EndLine();
                }
            } else {
                ++row;
                for (int m = 1; m <= M; ++m) out.PutSci(f(row, m));
            }
            out.EndLine();
        }
        out.Commit();
        return File(name);
    }
};

TEST_F(TextDrivers, ConnectivityStatisticLayout) {
    // 4 regions, 2 bands; the effect on pair (1, 2) of band 1.
    auto a = [](int s) { return [s](int m, int p, int q) { return Value(s, m, 10 * p + q) + (m == 1 && p == 1 && q == 2 ? 5.0f : 0.0f); }; };
    auto b = [](int s) { return [s](int m, int p, int q) { return Value(s + 9, m, 10 * p + q); }; };
    std::vector<std::vector<float>> rows;
    for (int s = 1; s <= 5; ++s) {
        c.ListA.push_back(Conn("a" + std::to_string(s) + ".txt", 4, 2, a(s)));
        c.ListB.push_back(Conn("b" + std::to_string(s) + ".txt", 4, 2, b(s)));
        std::vector<float> row;
        for (int m = 1; m <= 2; ++m)
            for (int p = 1; p < 4; ++p)
                for (int q = p + 1; q <= 4; ++q) {
                    const float av = std::stof(SciText15(a(s)(m, p, q))), bv = std::stof(SciText15(b(s)(m, p, q)));
                    row.push_back(av - bv);
                }
        rows.push_back(row);
    }
    const std::vector<float> stat = PairedStat(rows);
    c.NoRand2 = true;
    ASSERT_TRUE(Run(ConnPaired1Test).Written);
    EXPECT_GE(readingEventRuns, 4 * 2 * 2) << "a turn per matrix of every file read";
    EXPECT_EQ(w.Nt, 2);
    EXPECT_EQ(w.Ne, 6);
    EXPECT_EQ(w.NumVars, 12);
    std::string expected = "t-statistics\r\n2 = Number of matrices\r\n4 = Number of regions of interest (ROIs)\r\n\r\n";
    for (int m = 0; m < 2; ++m) {
        float S[4][4] = {};
        int next = 6 * m;
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 4; ++q) S[p][q] = S[q][p] = stat[static_cast<size_t>(next++)];
        for (auto& line : S) {
            for (float v : line) AppendSciField(expected, v);
            expected += "\r\n";
        }
        expected += "\r\n";
    }
    const std::string text = ReadWholeFile(File("res.txt"));
    EXPECT_EQ(text, expected);
    EXPECT_GT(stat[0], 10.0f);  // pair (1, 2) of band 1: rows 1 and 2 of the first block
    EXPECT_FALSE(FileExists(File("res-Thresholds&ExtremePs.txt")));
    EXPECT_FALSE(FileExists(File("res-MaxStatistics.txt")));

    // With randomisation: the t table; a later file in the older layout (11
    // header lines) reads the same values.
    std::string old = ReadWholeFile(c.ListB[4]);
    size_t cut = 0;
    for (int line = 0; line < 14; ++line) cut = old.find('\n', cut) + 1;
    std::string head = "5 old header\r\nx\r\n";
    for (int line = 3; line <= 11; ++line) head += "\r\n";
    WriteTextFile(c.ListB[4], head + old.substr(cut));
    c.NoRand2 = false;
    w.Nrand = 1000;
    ASSERT_TRUE(Run(ConnPaired1Test).Written);
    EXPECT_EQ(ReadWholeFile(File("res1.txt")), text);
    EXPECT_EQ(LineCount(ReadWholeFile(File("res1-Thresholds&ExtremePs.txt"))), 21u);
    EXPECT_TRUE(DataFreed(w));
}

TEST_F(TextDrivers, ConnectivitySizesMismatchesAndRegressions) {
    auto f = [](int s) { return [s](int m, int p, int q) { return Value(s, m, p * q); }; };
    for (int s = 1; s <= 4; ++s) {
        c.ListA.push_back(Conn("a" + std::to_string(s) + ".txt", 5, 3, f(s)));
        c.ListB.push_back(Conn("b" + std::to_string(s) + ".txt", 5, 3, f(s + 4)));
    }
    // Line 3 says 2 time frames and line 8 5 matrices: 10 matrices.
    {
        TConnHeader h = CheckConnFile(c.ListA[0]);
        EXPECT_EQ(h.NumMat(), 3);
        EXPECT_EQ(h.Pairs(), 10);
        std::string matrices;
        for (int m = 0; m < 10; ++m) matrices += "\r\n" + Repeat(Repeat("0 ", 19) + "\r\n", 19);
        WriteTextFile(File("tm.txt"), "6661999 = code\r\nname\r\n2 = T\r\n1\r\n19 = N\r\n1\r\n1\r\n5 = M\r\n" +
                                          std::string(5, '\n') + matrices);
        h = CheckConnFile(File("tm.txt"));
        EXPECT_EQ(h.NumMat(), 10);
        EXPECT_EQ(h.Pairs(), 171);
    }
    // Headers announcing more numbers than their file can hold are refused
    // naming the file: a file cut short, and 50000 regions (whose pair count
    // does not fit 32 bits) in a small file.
    {
        const std::string cut = ReadWholeFile(File("tm.txt"));
        WriteTextFile(File("cut.txt"), cut.substr(0, cut.size() / 2));
        WriteTextFile(File("big.txt"), "6661999 = code\r\nname\r\n1 = T\r\n1\r\n50000 = N\r\n1\r\n1\r\n1 = M\r\n" +
                                           std::string(5, '\n') + "\r\n" + Repeat("1 ", 1000));
        for (const char* name : {"cut.txt", "big.txt"})
            EXPECT_EQ(MessageOf([&] { CheckConnFile(File(name)); }), "Can't read " + File(name) + "\r\nAborting");
        const std::vector<std::string> listA = c.ListA;
        c.ListA[0] = File("big.txt");
        EXPECT_EQ(Failure(ConnPaired1Test), "Can't read " + File("big.txt") + "\r\nAborting");
        c.ListA = listA;
    }
    const std::vector<std::string> before = Files();
    // Another number of regions, matrices or time frames.
    const std::string other = Conn("other.txt", 4, 3, f(9));
    c.ListB[1] = other;
    EXPECT_EQ(Failure(ConnIndependent1Test), "File " + other + " does not match the first file of List A");
    // Too few numbers.
    std::string t = ReadWholeFile(c.ListA[3]);
    WriteTextFile(File("short.txt"), t.substr(0, t.size() - 40));
    c.ListB[1] = File("short.txt");
    EXPECT_EQ(Failure(ConnPaired1Test), "Can't read " + File("short.txt") + "\r\nAborting");
    // A time-varying file first: not connectivity.
    c.ListA[0] = Tv("tv.txt", 2, 3, 1, 1, [](int, int) { return 1.0f; });
    EXPECT_EQ(Failure(ConnPaired1Test), "These are not connectivity files.");
    c.ListA[0] = File("a1.txt");
    c.ListB[1] = File("b2.txt");
    EXPECT_TRUE(DataFreed(w));

    // A regression over two variables: eight maps that start with the count
    // of matrices, and the r table.
    WriteTextFile(File("iv.txt"), "1 5\r\n2 3\r\n4 4\r\n3 9\r\n");
    c.ListB = {File("iv.txt")};
    w.NumIndVars = 2;
    c.UseAllIndVar = true;
    w.Nrand = 1000;
    ASSERT_TRUE(Run(ConnRegressionTest).Written);
    for (int k = 1; k <= 2; ++k)
        for (const char* map : {"CorrCoeff", "Intercept", "Slope", "StandDev"}) {
            const std::string text = ReadWholeFile(File("reg-" + std::string(map) + "-IndVar0" + std::to_string(k) + ".txt"));
            EXPECT_EQ(text.substr(0, 40), "3 = Number of matrices\r\n5 = Number of re") << map << k;
            EXPECT_EQ(LineCount(text), 3u + 3 * 6);
        }
    EXPECT_NE(ReadWholeFile(File("reg-Thresholds&ExtremePs.txt")).find("Two-Tailed (r<>0): "), std::string::npos);
}

TEST_F(TextDrivers, TimeVaryingLayoutsAndChecks) {
    // Type 2: 3 electrodes, 2 time frames, 2 matrices: 4 rows of 3; the first
    // row of one file carries an extra value, which is skipped.
    std::vector<std::vector<float>> rows;
    for (int s = 1; s <= 5; ++s) {
        auto a = [s](int r, int e) { return Value(s, r, e) + (r == 3 && e == 2 ? 1.0f : 0.0f); };
        auto b = [s](int r, int e) { return Value(s + 5, r, e); };
        c.ListA.push_back(Tv("a" + std::to_string(s) + ".txt", 2, 3, 2, 2, a, s == 2 ? " 99" : ""));
        c.ListB.push_back(Tv("b" + std::to_string(s) + ".txt", 2, 3, 2, 2, b));
        std::vector<float> row;
        for (int r = 1; r <= 4; ++r)
            for (int e = 1; e <= 3; ++e) row.push_back(std::stof(SciText15(a(r, e))) - std::stof(SciText15(b(r, e))));
        rows.push_back(row);
    }
    c.NoRand2 = true;
    ASSERT_TRUE(Run(TvCrssPaired1Test).Written);
    EXPECT_GE(readingEventRuns, 4 * 2 * 4) << "a turn per row of every file read";
    EXPECT_EQ(w.Nt, 4);
    EXPECT_EQ(w.Ne, 3);
    EXPECT_EQ(ReadWholeFile(File("res.txt")), StatText(PairedStat(rows), 3));

    // Independent groups of 5 and 5.
    std::vector<std::vector<float>> both;
    for (int s = 1; s <= 5; ++s) {
        std::vector<float> row;
        for (int r = 1; r <= 4; ++r)
            for (int e = 1; e <= 3; ++e) row.push_back(std::stof(SciText15(Value(s, r, e) + (r == 3 && e == 2 ? 1.0f : 0.0f))));
        both.push_back(row);
    }
    for (int s = 1; s <= 5; ++s) {
        std::vector<float> row;
        for (int r = 1; r <= 4; ++r)
            for (int e = 1; e <= 3; ++e) row.push_back(std::stof(SciText15(Value(s + 5, r, e))));
        both.push_back(row);
    }
    ASSERT_TRUE(Run(TvCrssIndependent1Test).Written);
    EXPECT_EQ(w.NumFiles, 10);
    EXPECT_EQ(ReadWholeFile(File("res1.txt")), StatText(IndependentStat(both, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}), 3));

    // Type 4: 2 time frames of 3 matrices: 2 lines of 3; with randomisation
    // the t table.
    c.ListA.clear();
    c.ListB.clear();
    for (int s = 1; s <= 4; ++s) {
        c.ListA.push_back(Tv("g" + std::to_string(s) + ".txt", 4, 8, 2, 3, [s](int r, int m) { return Value(s, r, m); }));
        c.ListB.push_back(Tv("h" + std::to_string(s) + ".txt", 4, 8, 2, 3, [s](int r, int m) { return Value(s, m, r); }));
    }
    c.NoRand2 = false;
    w.Nrand = 1000;
    ASSERT_TRUE(Run(TvCrssPaired1Test).Written);
    EXPECT_EQ(w.Nt, 2);
    EXPECT_EQ(w.Ne, 3);
    EXPECT_EQ(LineCount(ReadWholeFile(File("res2.txt"))), 2u);
    EXPECT_EQ(LineCount(ReadWholeFile(File("res2-Thresholds&ExtremePs.txt"))), 21u);

    // Another type, electrodes, time frames or matrices in a later file; a
    // type the tests do not take first; too few numbers.
    const std::vector<std::string> before = Files();
    for (const std::string& other : {Tv("o1.txt", 2, 3, 1, 2, [](int, int) { return 1.0f; }),
                                      Tv("o2.txt", 4, 8, 3, 3, [](int, int) { return 1.0f; }),
                                      Tv("o3.txt", 4, 8, 2, 2, [](int, int) { return 1.0f; })}) {
        c.ListB[3] = other;
        EXPECT_EQ(Failure(TvCrssPaired1Test), "File " + other + " does not match the first file of List A");
    }
    for (int type : {0, 1, 3}) {
        c.ListA[0] = Tv("type.txt", type, 3, 1, 1, [](int, int) { return 1.0f; });
        EXPECT_EQ(Failure(TvCrssPaired1Test), "These are not allowed time-varying cross-spectral text files.");
    }
    c.ListA[0] = File("g1.txt");
    const std::string t = ReadWholeFile(File("h2.txt"));
    WriteTextFile(File("short.txt"), t.substr(0, t.size() - 20));
    c.ListB[3] = File("short.txt");
    EXPECT_EQ(Failure(TvCrssPaired1Test), "Can't read " + File("short.txt") + "\r\nAborting");
    std::vector<std::string> now = Files(), expectedFiles = before;
    for (const char* f : {"o1.txt", "o2.txt", "o3.txt", "short.txt", "type.txt"}) expectedFiles.push_back(f);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    expectedFiles.erase(std::unique(expectedFiles.begin(), expectedFiles.end()), expectedFiles.end());
    EXPECT_EQ(now, expectedFiles);
    EXPECT_TRUE(DataFreed(w));

    // A regression: text matrices of Ne values per line, the r table.
    c.ListB = {File("iv.txt")};
    WriteTextFile(File("iv.txt"), "1\r\n3\r\n2\r\n5\r\n");
    w.NumIndVars = 1;
    w.IndVarIndex = 1;
    c.NoRand1 = true;
    ASSERT_TRUE(Run(TvCrssRegressionTest).Written);
    EXPECT_EQ(LineCount(ReadWholeFile(File("reg-Slope-IndVar01.txt"))), 2u);
    EXPECT_FALSE(FileExists(File("reg-Thresholds&ExtremePs.txt")));
}

}  // namespace
