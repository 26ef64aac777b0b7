// Time-varying cross-spectra: engine, file layout and text export.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

#include "BinaryInput.h"
#include "ProcessMemory.h"
#include "Progress.h"
#include "SpectraFixtures.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "ThreadScope.h"
#include "uCrsStuff17.h"
#include "uDFT.h"
#include "uTvCrsStuff31.h"

using namespace spectra_test;

namespace {

Frames RandomFrames(int ntf, int ne, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-5, 5);
    Frames f(static_cast<size_t>(ntf), std::vector<float>(static_cast<size_t>(ne)));
    for (auto& row : f)
        for (auto& v : row) v = u(gen);
    return f;
}

struct TvJob {
    TTvCrssWork w;
    int ne, ntf, ntf2;
    float fs, res, f1 = 0, f2;
    TvJob(int ne_, int ntf_, float fs_) : ne(ne_), ntf(ntf_), ntf2(NextPowerOfTwo(ntf_)), fs(fs_) {
        res = fs / static_cast<float>(ntf2);
        f2 = fs / 2;
        MakeDiscreteFreqBands(w.Bands, f1, f2, res);
        AllocTvCrssWork(w, ntf, ne, ntf2);
    }
    ~TvJob() { FreeTvCrssWork(w, ntf); }
    void Add(const std::string& f, int winType, int width, bool aveRef = false) {
        AddEegFileToTvCrss(IdleProgress(), w, f, winType, width, ntf, ntf2, ne, aveRef, res);
    }
    void Write(const std::string& name, int numFiles, int winType, int width) {
        WriteTvCrssFile(IdleProgress(), w, name, numFiles, ne, ntf, ntf2, AllDiscreteFreqs, winType, width, fs, f1, f2,
                        res);
    }
};

}  // namespace

TEST(TvCrss, FileSizeOffsetsAndHeader) {
    EXPECT_EQ(TvCrssMatrixOffset(19, 7, 3, 2), 48 + (2 * 7 + 1) * 361 * 4);
    EXPECT_EQ(TvCrssFileSize(19, 16, 7), 48 + 4 * 16 * 7 * 361);
    // Offsets beyond 2 GB stay exact.
    EXPECT_EQ(TvCrssMatrixOffset(512, 513, 1024, 513), 48 + (1023LL * 513 + 512) * 512 * 512 * 4);
    EXPECT_GT(TvCrssFileSize(512, 1024, 513), 4LL << 30);

    TTempDir dir;
    WriteEegText(dir.File("e.txt"), RandomFrames(17, 2, 1));
    TvJob job(2, 17, 64);  // NTF 17 pads to 32: still 17 time frames
    ASSERT_EQ(job.ntf2, 32);
    job.Add(dir.File("e.txt"), HannWindow, 8);
    job.Write(dir.File("e.tvcrss"), 1, HannWindow, 8);
    const int nm = job.w.Bands.NumBands;
    EXPECT_EQ(nm, 17);
    TBinaryInput in(dir.File("e.tvcrss"));
    EXPECT_EQ(in.Size(), TvCrssFileSize(2, 17, nm));
    int32_t nf, ne, ntf, ntf2, m, bt, wt, ww;
    float fs, f1, f2, res;
    ReadTvCrssHeader(in, nf, ne, ntf, ntf2, m, bt, wt, ww, fs, f1, f2, res);
    EXPECT_EQ(std::vector<int>({nf, ne, ntf, ntf2, m, bt, wt, ww}), std::vector<int>({1, 2, 17, 32, 17, 4, 2, 8}));
    EXPECT_EQ(std::vector<float>({fs, f1, f2, res}), std::vector<float>({64, 0, 32, 2}));
}

TEST(TvCrss, HannWidthOneGivesEachFrameTheSpectrumOfOneSample) {
    // The windowed epoch is the single sample x(t), so at every bin the
    // matrix is x x' / D with a zero imaginary part.
    TTempDir dir;
    const int ne = 3, ntf = 16;
    Frames f = RandomFrames(ntf, ne, 9);
    WriteEegText(dir.File("e.txt"), f);
    TvJob job(ne, ntf, 32);
    job.Add(dir.File("e.txt"), HannWindow, 1);
    job.Add(dir.File("e.txt"), HannWindow, 1);
    job.Write(dir.File("e.tvcrss"), 2, HannWindow, 1);
    std::vector<float> all = ReadFloatFile(dir.File("e.tvcrss"));
    const int nm = job.w.Bands.NumBands;
    const double d = 2 * 2 * std::numbers::pi * 16;
    for (int t = 1; t <= ntf; ++t)
        for (int k = 1; k <= nm; ++k) {
            const size_t base = static_cast<size_t>(TvCrssMatrixOffset(ne, nm, t, k) / 4);
            const auto& x = f[static_cast<size_t>(t - 1)];
            for (int i = 0; i < ne; ++i)
                for (int j = 0; j < ne; ++j) {
                    const double want = i <= j ? 2.0 * x[static_cast<size_t>(i)] * x[static_cast<size_t>(j)] / d : 0.0;
                    ASSERT_NEAR(all[base + static_cast<size_t>(i * ne + j)], want, 1e-5)
                        << "t=" << t << " k=" << k << " (" << i + 1 << "," << j + 1 << ")";
                }
        }
}

TEST(TvCrss, WideWindowMatchesTheWindowedSpectrumAndFilesAreIndependent) {
    // A Gaussian window at one time frame, checked against a direct DFT of the
    // padded epoch times the window; two files written per file are equal.
    TTempDir dir;
    const int ne = 2, ntf = 20;
    Frames f = RandomFrames(ntf, ne, 4);
    WriteEegText(dir.File("a.txt"), f);
    WriteEegText(dir.File("b.txt"), f);
    TvJob job(ne, ntf, 64);
    for (const char* name : {"a", "b"}) {
        ZeroTvCrssAccumulators(job.w);
        job.Add(dir.File(std::string(name) + ".txt"), GaussianTruncatedWindow, 9);
        job.Write(dir.File(std::string(name) + ".tvcrss"), 1, GaussianTruncatedWindow, 9);
    }
    EXPECT_EQ(ReadWholeFile(dir.File("a.tvcrss")), ReadWholeFile(dir.File("b.tvcrss")));

    const int t = 6, ntf2 = 32, nm = job.w.Bands.NumBands;
    TVector w;
    AllocVector(ntf2, w);
    TaperWindow(GaussianTruncatedWindow, t, ntf2, 9, w);
    std::vector<std::vector<std::complex<long double>>> X;
    for (int a = 0; a < ne; ++a) {
        std::vector<float> x;
        long double sum = 0;
        for (int s = 0; s < ntf; ++s) sum += f[static_cast<size_t>(s)][static_cast<size_t>(a)];
        for (int s = 0; s < ntf2; ++s) {
            const float v = s < ntf ? f[static_cast<size_t>(s)][static_cast<size_t>(a)] : static_cast<float>(sum / ntf);
            x.push_back(v * w[s + 1]);
        }
        X.push_back(PaddedDft(x, ntf2));
    }
    std::vector<float> all = ReadFloatFile(dir.File("a.tvcrss"));
    for (int k = 1; k <= nm; ++k) {
        auto m = PackedCrss(X, k, k, 2 * Pi * ntf2);
        const size_t base = static_cast<size_t>(TvCrssMatrixOffset(ne, nm, t, k) / 4);
        for (int i = 0; i < ne; ++i)
            for (int j = 0; j < ne; ++j)
                EXPECT_NEAR(all[base + static_cast<size_t>(i * ne + j)],
                            static_cast<double>(m[static_cast<size_t>(i)][static_cast<size_t>(j)]), 1e-4)
                    << k << " " << i << " " << j;
    }
}

TEST(TvCrss, RefusesJobsBeyondMemoryAndBadWindows) {
    TTvCrssWork w;
    float f1 = 0, f2 = 512, res = 1;
    MakeDiscreteFreqBands(w.Bands, f1, f2, res);  // 513 bands
    ASSERT_EQ(w.Bands.NumBands, 513);
    try {
        AllocTvCrssWork(w, 1024, 512, 1024);  // about 550 GB
        FAIL();
    } catch (const StmxError& e) {
        EXPECT_NE(std::string(e.what()).find(" MB"), std::string::npos) << e.what();
    }
    EXPECT_EQ(w.TvCrssGrid.Items.size(), 0u);

    TTempDir dir;
    WriteEegText(dir.File("e.txt"), RandomFrames(16, 2, 1));
    TvJob job(2, 16, 32);
    EXPECT_THROW(job.Add(dir.File("e.txt"), 6, 4), StmxError);
    EXPECT_THROW(job.Add(dir.File("e.txt"), HannWindow, 0), StmxError);
    EXPECT_THROW(job.Write(dir.File("none.tvcrss"), 0, HannWindow, 4), StmxError);
    EXPECT_FALSE(FileExists(dir.File("none.tvcrss")));
}

// The resident memory of this process in MB.
double ResidentMB() { return StatusKilobytes("VmRSS:") / 1024; }

TEST(TvCrss, FreeingTheWorkHandsTheGridsMemoryBackToTheSystem) {
    // A grid of 64 MB made on this thread, as a page's job makes it, and a
    // block made after it that the program keeps (as a program keeps its
    // windows' blocks): the freed grid lies below it.
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator holds freed memory back on purpose";
#endif
    const double before = ResidentMB();
    TTvCrssWork w;
    MakeClassicalBands1(w.Bands, 0.5f);
    ASSERT_EQ(w.Bands.NumBands, 8);
    AllocTvCrssWork(w, 128, 128, 128);  // 128 x 8 matrices of 64 KB
    std::vector<char> kept(100 << 10, 1);
    EXPECT_GT(ResidentMB(), before + 60);
    FreeTvCrssWork(w, 128);
    EXPECT_LT(ResidentMB(), before + 16);
}

TEST(TvCrss, AddingAnEpochLetsTheJobsEventsRunOnItsThreadOnly) {
    // The time frames are computed on workers, one too, while the job's
    // thread lets the events run, beside those of the frames read; the
    // threads that compute never run them (only the job's thread may touch
    // its windows).
    TTempDir dir;
    const int ne = 6, ntf = 64;
    WriteEegText(dir.File("e.txt"), RandomFrames(ntf, ne, 3));
    int readRuns = 0;
    {
        THeadlessProgress p;
        TEegValueReader in(dir.File("e.txt"), &p);
        std::vector<float> all(static_cast<size_t>(ne * ntf));
        in.ReadValues(all.data(), ne * ntf);
        readRuns = p.TotalEventRuns;
    }
    for (const int threads : {1, 0}) {
        TThreadScope scope(threads);
        TvJob job(ne, ntf, 128);
        THeadlessProgress p;
        const std::thread::id jobThread = std::this_thread::get_id();
        std::atomic<int> elsewhere{0};
        p.OnEventsRun = [&] { elsewhere += std::this_thread::get_id() != jobThread; };
        AddEegFileToTvCrss(p, job.w, dir.File("e.txt"), HannWindow, 16, ntf, job.ntf2, ne, false, job.res);
        EXPECT_EQ(elsewhere.load(), 0) << threads;
        EXPECT_GT(p.TotalEventRuns, readRuns) << threads;
    }
}

TEST(TvCrss, AConfirmedStopEndsTheEpochOrTheFileInWork) {
    TTempDir dir;
    const int ne = 6, ntf = 64;
    WriteEegText(dir.File("e.txt"), RandomFrames(ntf, ne, 3));
    WriteTextFile(dir.File("all.tvcrss"), "earlier");
    TvJob job(ne, ntf, 128);
    THeadlessProgress whileRead;
    whileRead.StopAtEventRun(1);
    EXPECT_THROW(AddEegFileToTvCrss(whileRead, job.w, dir.File("e.txt"), HannWindow, 16, ntf, job.ntf2, ne, false,
                                    job.res),
                 StmxStopped);
    job.Add(dir.File("e.txt"), HannWindow, 16);
    THeadlessProgress whileWritten;  // past the scaling of the grid, inside its writing
    whileWritten.StopAtEventRun(static_cast<int>(job.w.TvCrssGrid.Items.size()) + 3);
    EXPECT_THROW(WriteTvCrssFile(whileWritten, job.w, dir.File("all.tvcrss"), 1, ne, ntf, job.ntf2, AllDiscreteFreqs,
                                 HannWindow, 16, job.fs, job.f1, job.f2, job.res),
                 StmxStopped);
    EXPECT_EQ(ReadWholeFile(dir.File("all.tvcrss")), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary left";
}

TEST(TvCrss, TextExportLayouts) {
    // Two time frames, two bands, two electrodes, written by hand.
    TTempDir dir;
    std::vector<float> file = {1, 2, 2, 2, 2, 4, 2, 3, 128, 0, 64, 64};
    const std::vector<std::vector<float>> mats = {{1, 0.5f, -0.5f, 3}, {2, 0, 0, 4}, {5, 1, 1, 7}, {0.5f, 0, 0, 0.25f}};
    for (const auto& m : mats) file.insert(file.end(), m.begin(), m.end());
    WriteFloatFile(dir.File("x.tvcrss"), file);
    const std::string header =
        "1 = Number of EEG files\r\n"
        "2 = Number Electrodes\r\n"
        "2 = Number of time frames in EEG files\r\n"
        "2 = Number of time frames in EEG files power of 2\r\n"
        "2 = Number of matrices\r\n"
        "4 = Band type (1=Classical1; 2=Classical2; 3=DiscreteFreqs; 4=AllDiscreteFreqs; 5=UserDefinedBands)\r\n"
        "2 = Window type (00-Gaussian:Continuous; 01-Gaussian:Truncated; 02-Hann; 03-Blackman; 04-Bartlett-Hann; "
        "05-Hamming)\r\n"
        "3 = Window width (time frames)\r\n"
        " 1.280000E+0002 = Sampling rate Hz\r\n"
        " 0.000000E+0000 = Freq1 Hz\r\n"
        " 6.400000E+0001 = Freq2 Hz\r\n"
        " 6.400000E+0001 = Frequency resolution Hz\r\n"
        "\r\n";
    auto sci = [](double x) { return SciField(x); };
    const std::string type0 =
        "0 : Full time-varying cross-spectra (Time*Freq*Matrix[NE*NE])\r\n" + header +
        sci(1) + sci(0.5) + "\r\n" + sci(-0.5) + sci(3) + "\r\n\r\n" +
        sci(2) + sci(0) + "\r\n" + sci(0) + sci(4) + "\r\n\r\n\r\n" +
        sci(5) + sci(1) + "\r\n" + sci(1) + sci(7) + "\r\n\r\n" +
        sci(0.5) + sci(0) + "\r\n" + sci(0) + sci(0.25) + "\r\n\r\n\r\n";
    const std::string type1 = "1 : Time-varying spectra (Time*Freq*Vector[NE])\r\n" + header +
                              sci(1) + sci(3) + "\r\n" + sci(2) + sci(4) + "\r\n\r\n" +
                              sci(5) + sci(7) + "\r\n" + sci(0.5) + sci(0.25) + "\r\n\r\n";
    const std::string type2 = "2 : Time-varying log-spectra (Time*Freq*Vector[NE])\r\n" + header +
                              sci(0) + sci(std::log(3.0L)) + "\r\n" + sci(std::log(2.0L)) + sci(std::log(4.0L)) +
                              "\r\n\r\n" + sci(std::log(5.0L)) + sci(std::log(7.0L)) + "\r\n" +
                              sci(std::log(0.5L)) + sci(std::log(0.25L)) + "\r\n\r\n";
    const std::string type3 = "3 : Time-varying global field power (Time*Freq*Scalar)\r\n" + header +
                              sci(2) + sci(3) + "\r\n" + sci(6) + sci(0.375) + "\r\n";
    const std::string type4 = "4 : Time-varying log- global field power (Time*Freq*Scalar)\r\n" + header +
                              sci(std::log(2.0L)) + sci(std::log(3.0L)) + "\r\n" + sci(std::log(6.0L)) +
                              sci(std::log(0.375L)) + "\r\n";
    const std::string expected[5] = {type0, type1, type2, type3, type4};
    for (int type = 0; type <= 4; ++type) {
        const std::string out = dir.File("x" + std::to_string(type) + ".txt");
        ExportTvCrssText(IdleProgress(), dir.File("x.tvcrss"), out, type);
        EXPECT_EQ(ReadWholeFile(out), expected[type]) << "type " << type;
    }
}

TEST(TvCrss, ExportRefusesLogsOfNonPositiveValuesAndBadFiles) {
    TTempDir dir;
    std::vector<float> file = {1, 1, 1, 1, 2, 4, 2, 3, 128, 0, 64, 64, 2, 0};  // second band has power 0
    WriteFloatFile(dir.File("z.tvcrss"), file);
    for (int type : {2, 4}) {
        const std::string out = dir.File("z" + std::to_string(type) + ".txt");
        try {
            ExportTvCrssText(IdleProgress(), dir.File("z.tvcrss"), out, type);
            FAIL() << type;
        } catch (const StmxError& e) {
            EXPECT_NE(std::string(e.what()).find(dir.File("z.tvcrss")), std::string::npos) << e.what();
        }
        EXPECT_FALSE(FileExists(out));
    }
    ExportTvCrssText(IdleProgress(), dir.File("z.tvcrss"), dir.File("z1.txt"), 1);  // plain spectra are fine
    EXPECT_TRUE(FileExists(dir.File("z1.txt")));

    file.pop_back();  // one value short of its header
    WriteFloatFile(dir.File("short.tvcrss"), file);
    // Counts whose sizes leave 64 bits, and a count that is no number.
    WriteFloatFile(dir.File("huge.tvcrss"), {1, 2e9f, 2e9f, 1, 2e9f, 4, 2, 3, 128, 0, 64, 64, 1});
    WriteFloatFile(dir.File("nan.tvcrss"), {1, NAN, 1, 1, 1, 4, 2, 3, 128, 0, 64, 64, 1});
    for (const char* bad : {"short.tvcrss", "huge.tvcrss", "nan.tvcrss"}) {
        try {
            ExportTvCrssText(IdleProgress(), dir.File(bad), dir.File("s.txt"), 0);
            FAIL() << bad;
        } catch (const StmxError& e) {
            EXPECT_NE(std::string(e.what()).find(dir.File(bad)), std::string::npos) << e.what();
        }
        EXPECT_FALSE(FileExists(dir.File("s.txt")));
    }
    EXPECT_THROW(ExportTvCrssText(IdleProgress(), dir.File("z.tvcrss"), dir.File("z.tvcrss"), 0), StmxError);
    EXPECT_THROW(ExportTvCrssText(IdleProgress(), dir.File("z.tvcrss"), dir.File("t.txt"), 5), StmxError);
}
