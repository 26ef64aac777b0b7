// What a run holds at its peak against what its memory check counts before
// it reads a file: each design's run of source images is measured in a
// child process (the growth of its resident memory at its peak), and its
// check, refused in a memory group too small for anything, names a need no
// smaller than that peak and not far above it. A check that counted the
// subjects' rows alone let a run be killed by the system in a memory group
// that it fits no better than half.
#include <cmath>
#include <regex>

#include "DriverFixture.h"
#include "MemoryGroups.h"
#include "ProcessMemory.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Convert.h"
#include "uFDR01.h"
#include "uTmxParallel.h"

namespace {

constexpr int V = VoxelCount;
constexpr int64_t MB = 1024 * 1024;

struct PeakMemory : DriverFixture {
    // A file of `frames` blocks of 6239 values.
    std::string Image(const std::string& name, int frames, float offset) {
        std::vector<float> v(static_cast<size_t>(frames) * V);
        for (size_t i = 0; i < v.size(); ++i) v[i] = offset + static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
        WriteFloatFile(File(name), v);
        return File(name);
    }

    // The need the run's check names, read from its refusal in a memory
    // group of 1 MB; -1 when it is not refused so.
    double CheckedMB(TTestDriver driver) {
        const TMemoryGroupFiles group({{"proc/self/cgroup", "0::/job\n"},
                                       {"sys/fs/cgroup/job/memory.max", std::to_string(MB)},
                                       {"sys/fs/cgroup/job/memory.current", "0"}});
        const std::string message = Failure(driver);
        std::smatch m;
        if (!std::regex_search(message, m, std::regex("^The data of this test and the work of its randomisations "
                                                      "need ([0-9,]+) MB, more than this program may take")))
            return -1;
        std::string digits = m[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        return std::stod(digits);
    }

    // The growth of the resident memory of a child running the driver, at
    // its peak, in MB; -1 when the run failed.
    double MeasuredMB(TTestDriver driver) {
        return PeakInChild(nullptr, [&] { return Run(driver).Written; }).GrownMB;
    }

    // The check against the peak of one run: no smaller, and not far above.
    void ExpectCheckHoldsThePeak(TTestDriver driver) {
        const double checked = CheckedMB(driver);
        const double measured = MeasuredMB(driver);
        ASSERT_GT(measured, 0);
        ASSERT_GT(checked, 0) << "no refusal naming the need in a group of 1 MB";
        EXPECT_GE(checked, measured) << "measured " << measured << " MB";
        EXPECT_LE(checked, 1.3 * measured + 16) << "measured " << measured << " MB";
    }

    // A ".crss" of NM matrices NE x NE, values of subject s.
    std::string Crss(const std::string& name, int NE, int NM, int s) {
        TBinaryWriter out(File(name));
        WriteCrssHeaderAll(out, 1, NE, 256, 256, NM, 3, 128, 1, 30, 0.5f);
        for (int m = 1; m <= NM; ++m)
            for (int j = 1; j <= NE; ++j)
                for (int k = 1; k <= NE; ++k)
                    out.WriteFloat(j == k ? 2.0f : 0.1f * static_cast<float>(std::sin(0.7 * s + 0.3 * m + 0.11 * (j * NE + k))));
        out.Commit();
        return File(name);
    }
    // An ERP text of Nt frames of Ne values.
    std::string Erp(const std::string& name, int Nt, int Ne, int s) {
        TTextWriter out(File(name));
        for (int t = 1; t <= Nt; ++t) {
            for (int e = 1; e <= Ne; ++e) out.PutSci(std::sin(0.3 * s + 0.01 * t * e));
            out.EndLine();
        }
        out.Commit();
        return File(name);
    }
    // A connectivity export of M symmetric N x N matrices.
    std::string Conn(const std::string& name, int N, int M, int s) {
        TTextWriter out(File(name));
        WriteCrssTextHeader(out, File(name), 12, N, 256, 256, M, 5, 128, 1, 30, 0.5f);
        for (int m = 1; m <= M; ++m) {
            out.EndLine();
            for (int p = 1; p <= N; ++p) {
                for (int q = 1; q <= N; ++q)
                    out.PutSci(p == q ? 1.0 : 0.5 + 0.4 * std::sin(0.7 * s + m + 0.1 * std::min(p, q) * std::max(p, q)));
                out.EndLine();
            }
        }
        out.Commit();
        return File(name);
    }
    // A time-varying export of log-spectra: T time frames of M rows of NE.
    std::string Tv(const std::string& name, int NE, int T, int M, int s) {
        TTextWriter out(File(name));
        out.PutInt(2).Line(" : Time-varying log-spectra (Time*Freq*Vector[NE])");
        for (int v : {1, NE, T, 256, M, 5, 2, 64}) out.PutInt(v).Line(" = header value");
        for (int i = 0; i < 4; ++i) out.Put(SciText15(1.5)).Line(" = Hz");
        out.EndLine();
        for (int t = 1; t <= T; ++t) {
            for (int m = 1; m <= M; ++m) {
                for (int e = 1; e <= NE; ++e) out.PutSci(std::sin(0.5 * s + 0.1 * t + 0.2 * m + 0.03 * e));
                out.EndLine();
            }
            out.EndLine();
        }
        out.Commit();
        return File(name);
    }
};

TEST_F(PeakMemory, EachDesignsCheckCountsWhatItsRunHoldsAtItsPeak) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed memory and adds its own";
#endif
    // 12 subjects of 60 frames: 374,340 variables per row.
    constexpr int Subjects = 12, Frames = 60;
    for (int s = 1; s <= Subjects; ++s) {
        c.ListA.push_back(Image("a" + std::to_string(s) + ".stmx", Frames, 3.0f + 0.01f * static_cast<float>(s)));
        c.ListB.push_back(Image("b" + std::to_string(s) + ".stmx", Frames, 2.0f));
    }
    std::string iv;
    for (int s = 1; s <= Subjects; ++s) iv += Lines({{1.0 * s, 0.5 * s * s, std::sin(s)}});
    WriteTextFile(File("iv.txt"), iv);
    const std::vector<std::string> listB = c.ListB;
    struct TCase {
        const char* what;
        TTestDriver driver;
        float smoothing;
        bool logRatio, regression;
    };
    const std::vector<TCase> cases = {
        {"paired", StmxPaired1Test, 0, false, false},
        {"paired, smoothed variances", StmxPaired1Test, 0.5f, false, false},
        {"independent groups", StmxIndependent1Test, 0, false, false},
        {"independent groups, log ratio of averages", StmxIndependent1Test, 0, true, false},
        {"paired log ratio", StmxPaired1LogRatioTest, 0, false, false},
        {"regression over three variables", StmxRegressionTest, 0, false, true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        w.Nrand = 200;
        w.SmoothVar = k.smoothing;
        c.LogRatioAve = k.logRatio;
        c.ListB = k.regression ? std::vector<std::string>{File("iv.txt")} : listB;
        w.NumIndVars = 3;
        c.UseAllIndVar = k.regression;
        ExpectCheckHoldsThePeak(k.driver);
    }
}

TEST_F(PeakMemory, TheCheckHoldsForEveryKindAndForOneThreadOrEightAndTheFdrMaps) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed memory and adds its own";
#endif
    // Twelve subjects of every kind: source images of 60 frames (four
    // lists), three-component images of 20 frames, cross-spectra of 48
    // electrodes and 64 bands, ERP texts of 512 frames by 128 electrodes,
    // connectivity exports of 48 regions and 32 bands, time-varying
    // log-spectra of 64 electrodes, 32 time frames and 16 bands.
    constexpr int Subjects = 12;
    std::vector<std::string> stmx[4], stmx3[2], crss[2], erp[2], conn[2], tv[2];
    for (int s = 1; s <= Subjects; ++s) {
        const std::string n = std::to_string(s);
        for (int l = 0; l < 4; ++l)
            stmx[l].push_back(Image("s" + std::to_string(l) + "-" + n + ".stmx", 60, 3.0f - 0.5f * l + 0.01f * s));
        for (int l = 0; l < 2; ++l) {
            const std::string side = l == 0 ? "a" : "b";
            stmx3[l].push_back(Image(side + n + ".stmx3", 60, 2.0f + l + 0.01f * s));
            crss[l].push_back(Crss(side + n + ".crss", 48, 64, 2 * s + l));
            erp[l].push_back(Erp(side + n + ".txt", 512, 128, 2 * s + l));
            conn[l].push_back(Conn(side + n + "-conn.txt", 48, 32, 2 * s + l));
            tv[l].push_back(Tv(side + n + "-tv.txt", 64, 32, 16, 2 * s + l));
        }
    }
    std::string iv;
    for (int s = 1; s <= Subjects; ++s) iv += Lines({{1.0 * s, 0.5 * s * s, std::sin(s)}});
    WriteTextFile(File("iv.txt"), iv);
    struct TCase {
        const char* what;
        TTestDriver driver;
        std::vector<std::string> a, b, a2, b2;
        int threads = 0;  // 0: the machine's cores
        bool fdr = false, regression = false, erp = false;
    };
    const std::vector<TCase> cases = {
        {"paired, one thread", StmxPaired1Test, stmx[0], stmx[1], {}, {}, 1},
        {"paired, eight threads", StmxPaired1Test, stmx[0], stmx[1], {}, {}, 8},
        {"paired, FDR maps", StmxPaired1Test, stmx[0], stmx[1], {}, {}, 0, true},
        {"regression, FDR maps", StmxRegressionTest, stmx[0], {File("iv.txt")}, {}, {}, 0, true, true},
        {"paired contrast", StmxPaired2Test, stmx[0], stmx[1], stmx[2], stmx[3]},
        {"independent contrast", StmxIndependent2Test, stmx[0], stmx[1], stmx[2], stmx[3]},
        {"regression of a contrast", StmxRegression2Test, stmx[0], {File("iv.txt")}, stmx[2], {}, 0, false, true},
        {"three components, paired", Stmx3Paired1Test, stmx3[0], stmx3[1], {}, {}},
        {"three components, zero mean", Stmx3ZeroMeanTest, stmx3[0], {}, {}, {}},
        {"cross-spectra, paired", CrssPaired1Test, crss[0], crss[1], {}, {}},
        {"ERP texts, paired", ErpPaired1Test, erp[0], erp[1], {}, {}, 0, false, false, true},
        {"ERP texts, zero mean", ErpZeroMeanTest, erp[0], {}, {}, {}, 0, false, false, true},
        {"connectivity texts, paired", ConnPaired1Test, conn[0], conn[1], {}, {}},
        {"time-varying texts, paired", TvCrssPaired1Test, tv[0], tv[1], {}, {}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        w.Nrand = 200;
        c.ListA = k.a;
        c.ListB = k.b;
        c.ListA2 = k.a2;
        c.ListB2 = k.b2;
        c.UseAllIndVar = k.regression;
        w.NumIndVars = 3;
        w.Ne = k.erp ? 128 : 0;
        w.Nt = k.erp ? 512 : 0;
        SetTmxThreadCount(k.threads);
        FdrOn = k.fdr;
        ExpectCheckHoldsThePeak(k.driver);
        FdrOn = false;
        SetTmxThreadCount(0);
    }
}

}  // namespace
