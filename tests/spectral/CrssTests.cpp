// The ".crss" file and the EEG to cross-spectra engine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "BinaryInput.h"
#include "SafeOutput.h"
#include "SpectraFixtures.h"
#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uDFT.h"

using namespace spectra_test;

namespace {

struct CrssFile {
    int32_t numFiles, ne, ntf, ntf2, nm, bandType;
    float fs, f1, f2, res;
    std::vector<float> body;
    float At(int k, int i, int j) const {
        return body[static_cast<size_t>((k - 1) * ne * ne + (i - 1) * ne + (j - 1))];
    }
};

CrssFile ReadCrss(const std::string& name) {
    CrssFile c;
    TBinaryInput in(name);
    ReadCrssHeader(in, c.numFiles, c.ne, c.ntf, c.ntf2, c.nm, c.bandType, c.fs, c.f1, c.f2, c.res);
    EXPECT_EQ(in.Size(), CrssFileSize(c.ne, c.nm));
    c.body.resize(static_cast<size_t>((in.Size() - 40) / 4));
    in.ReadFloats(c.body.data(), c.body.size());
    return c;
}

Frames RandomFrames(int ntf, int ne, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-20, 20);
    Frames f(static_cast<size_t>(ntf), std::vector<float>(static_cast<size_t>(ne)));
    for (auto& row : f)
        for (auto& v : row) v = u(gen);
    return f;
}

// One job: table of all discrete frequencies at fs over ntf frames.
struct Job {
    TCrssWork w;
    int ne, ntf, ntf2;
    float fs, res, f1, f2;
    Job(int ne_, int ntf_, float fs_) : ne(ne_), ntf(ntf_), ntf2(NextPowerOfTwo(ntf_)), fs(fs_) {
        res = fs / static_cast<float>(ntf2);
        f1 = 0;
        f2 = fs / 2;
        MakeDiscreteFreqBands(w.Bands, f1, f2, res);
        AllocCrssWork(w, ne, ntf2);
    }
    ~Job() { FreeCrssWork(w); }
    void Write(const std::string& name, int numFiles) {
        WriteCrssFile(IdleProgress(), w, name, numFiles, ne, ntf, ntf2, AllDiscreteFreqs, fs, f1, f2, res);
    }
};

}  // namespace

TEST(Crss, MatchesAStraightComputationWithPaddingAndNormalisation) {
    // 17 frames pad to 32 with each electrode's own mean; two epochs summed.
    TTempDir dir;
    const int ne = 3, ntf = 17;
    Frames e1 = RandomFrames(ntf, ne, 1), e2 = RandomFrames(ntf, ne, 2);
    WriteEegText(dir.File("e1.txt"), e1);
    WriteEegText(dir.File("e2.txt"), e2);
    Job job(ne, ntf, 64);
    ASSERT_EQ(job.ntf2, 32);
    ASSERT_EQ(job.w.Bands.NumBands, 17);
    AddEegFileToCrss(IdleProgress(), job.w, dir.File("e1.txt"), ntf, 32, ne, false, job.res);
    AddEegFileToCrss(IdleProgress(), job.w, dir.File("e2.txt"), ntf, 32, ne, false, job.res);
    job.Write(dir.File("out.crss"), 2);

    CrssFile c = ReadCrss(dir.File("out.crss"));
    EXPECT_EQ(c.numFiles, 2);
    EXPECT_EQ(c.ne, 3);
    EXPECT_EQ(c.ntf, 17);
    EXPECT_EQ(c.ntf2, 32);
    EXPECT_EQ(c.nm, 17);
    EXPECT_EQ(c.bandType, AllDiscreteFreqs);
    EXPECT_FLOAT_EQ(c.fs, 64);
    EXPECT_FLOAT_EQ(c.f2, 32);
    EXPECT_FLOAT_EQ(c.res, 2);

    const long double d = 2 * 2 * Pi * 32;
    std::vector<std::vector<std::complex<long double>>> X1, X2;
    for (int a = 0; a < ne; ++a) {
        std::vector<float> x1, x2;
        for (int t = 0; t < ntf; ++t) {
            x1.push_back(e1[static_cast<size_t>(t)][static_cast<size_t>(a)]);
            x2.push_back(e2[static_cast<size_t>(t)][static_cast<size_t>(a)]);
        }
        X1.push_back(PaddedDft(x1, 32));
        X2.push_back(PaddedDft(x2, 32));
    }
    for (int k = 1; k <= 17; ++k) {
        auto m1 = PackedCrss(X1, k, k, d), m2 = PackedCrss(X2, k, k, d);
        for (int i = 1; i <= ne; ++i)
            for (int j = 1; j <= ne; ++j) {
                const long double want = m1[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] +
                                         m2[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
                EXPECT_NEAR(c.At(k, i, j), static_cast<double>(want), 1e-3 + 1e-5 * std::fabs(static_cast<double>(want)))
                    << "band " << k << " (" << i << "," << j << ")";
            }
    }
}

TEST(Crss, CosineAndQuarterPeriodDelayLandInBinFiveWithTheirSigns) {
    // NTF = NTF2 = 64 at 64 Hz: bin 5 is 4 Hz. Electrode 2 is electrode 1
    // delayed by a quarter period.
    TTempDir dir;
    Frames f(64, std::vector<float>(3));
    for (int t = 0; t < 64; ++t) {
        const long double a = 2 * Pi * 4 * t / 64;
        f[static_cast<size_t>(t)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::cos(a - Pi / 2)), 7};
    }
    WriteEegText(dir.File("cos.txt"), f);
    Job job(3, 64, 64);
    AddEegFileToCrss(IdleProgress(), job.w, dir.File("cos.txt"), 64, 64, 3, false, job.res);
    job.Write(dir.File("cos.crss"), 1);
    CrssFile c = ReadCrss(dir.File("cos.crss"));
    const double d = 2 * std::numbers::pi * 64;
    const double p = 32.0 * 32.0 / d;  // |X(5)|^2 / D
    EXPECT_NEAR(c.At(5, 1, 1), p, 1e-4);
    EXPECT_NEAR(c.At(5, 2, 2), p, 1e-4);
    EXPECT_NEAR(c.At(5, 1, 2), 0, 1e-4);  // Re: in quadrature
    EXPECT_NEAR(c.At(5, 2, 1), p, 1e-4);  // Im(X1 conj X2) > 0 for the delayed channel
    for (int k = 1; k <= c.nm; ++k) {
        if (k != 5) {
            EXPECT_NEAR(c.At(k, 1, 1), 0, 1e-6) << k;
        }
        // The constant electrode lives in bin 1 (0 Hz) only.
        if (k != 1) {
            EXPECT_NEAR(c.At(k, 3, 3), 0, 1e-6) << k;
            EXPECT_NEAR(c.At(k, 1, 3), 0, 1e-6) << k;
        }
    }
    EXPECT_NEAR(c.At(1, 3, 3), 64.0 * 64 * 49 / d, 1e-2);
    // The band of 8..12 Hz at 0.5 Hz covers bins 17..25.
    TBandTable b;
    AllocMatrix(1, 2, b.BandTable);
    b.NumBands = 1;
    b.BandTable[1][1] = 8;
    b.BandTable[1][2] = 12;
    int lo, hi;
    BandBins(b, 1, 0.5f, lo, hi);
    EXPECT_EQ(lo, 17);
    EXPECT_EQ(hi, 25);
}

TEST(Crss, AverageReferenceRemovesTheCommonSignal) {
    TTempDir dir;
    // With average reference two electrodes become +-(x1 - x2)/2: equal
    // powers and a cross-spectrum of minus that power.
    Frames f = RandomFrames(32, 2, 5);
    WriteEegText(dir.File("a.txt"), f);
    Job job(2, 32, 32);
    AddEegFileToCrss(IdleProgress(), job.w, dir.File("a.txt"), 32, 32, 2, true, job.res);
    job.Write(dir.File("a.crss"), 1);
    CrssFile c = ReadCrss(dir.File("a.crss"));
    for (int k = 1; k <= c.nm; ++k) {
        EXPECT_NEAR(c.At(k, 1, 1), c.At(k, 2, 2), 1e-3 * (1 + c.At(k, 1, 1))) << k;
        EXPECT_NEAR(c.At(k, 1, 2), -c.At(k, 1, 1), 1e-3 * (1 + c.At(k, 1, 1))) << k;
    }
}

TEST(Crss, HeaderRoundTripRoundsStoredCounts) {
    TTempDir dir;
    WriteFloatFile(dir.File("h.crss"), {3, 31.999998f, 256, 256, 2.5f, 3.5f, 256, 8, 12, 1});
    TBinaryInput in(dir.File("h.crss"));
    int32_t nf, ne, ntf, ntf2, nm, bt;
    float fs, f1, f2, res;
    ReadCrssHeader(in, nf, ne, ntf, ntf2, nm, bt, fs, f1, f2, res);
    EXPECT_EQ(ne, 32);
    EXPECT_EQ(nm, 2);  // halves to even
    EXPECT_EQ(bt, 4);
    EXPECT_FLOAT_EQ(f1, 8);

    {
        TBinaryWriter w(dir.File("w.crss"));
        WriteCrssHeaderAll(w, 1, 19, 500, 512, 7, Classical2, 256, -100, -100, 0.5f);
        w.Commit();
    }
    EXPECT_EQ(ReadFloatFile(dir.File("w.crss")), (std::vector<float>{1, 19, 500, 512, 7, 2, 256, -100, -100, 0.5f}));

    WriteFloatFile(dir.File("short.crss"), {1, 2, 3});
    WriteFloatFile(dir.File("nan.crss"), {1, NAN, 3, 4, 5, 6, 7, 8, 9, 10});
    for (const char* name : {"short.crss", "nan.crss"}) {
        TBinaryInput bad(dir.File(name));
        try {
            ReadCrssHeader(bad, nf, ne, ntf, ntf2, nm, bt, fs, f1, f2, res);
            FAIL() << name;
        } catch (const StmxError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

TEST(Crss, BigFileModesCutEpochsAndNamePerEpochFiles) {
    TTempDir dir;
    const int ne = 2, ntf = 16;
    Frames all = RandomFrames(12 * ntf + 9, ne, 11);  // 12 epochs and a remainder
    WriteEegText(dir.File("s01.txt"), all);
    WriteEegBinary(dir.File("s01b.EEGB"), all);
    EXPECT_EQ(CountEegValues(dir.File("s01.txt")), (12 * ntf + 9) * ne);
    EXPECT_EQ(CountEegValues(dir.File("s01b.EEGB")), (12 * ntf + 9) * ne);

    // The per-epoch files: -001 .. -012, each equal to that epoch alone.
    {
        Job job(ne, ntf, 128);
        EXPECT_EQ(BigEegFileToCrssPerEpoch(IdleProgress(), job.w, dir.File("s01.txt"), ntf, ntf, ne, true, job.res,
                                           AllDiscreteFreqs, 128, job.f1, job.f2),
                  12);
    }
    for (int n = 1; n <= 12; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "s01-%03d.crss", n);
        EXPECT_TRUE(FileExists(dir.File(name))) << name;
    }
    EXPECT_FALSE(FileExists(dir.File("s01-013.crss")));
    EXPECT_EQ(EpochCrssFileName("/d/s01.txt", 1234), "/d/s01-1234.crss");

    Frames epoch7(all.begin() + 6 * ntf, all.begin() + 7 * ntf);
    WriteEegText(dir.File("e7.txt"), epoch7);
    {
        Job job(ne, ntf, 128);
        AddEegFileToCrss(IdleProgress(), job.w, dir.File("e7.txt"), ntf, ntf, ne, true, job.res);
        job.Write(dir.File("e7.crss"), 1);
    }
    EXPECT_EQ(ReadWholeFile(dir.File("e7.crss")), ReadWholeFile(dir.File("s01-007.crss")));

    // One file for all epochs: text and float32 input give the same bytes.
    for (const char* in : {"s01.txt", "s01b.EEGB"}) {
        Job job(ne, ntf, 128);
        int32_t epochs = 0;
        AddBigEegFileToCrss(IdleProgress(), job.w, dir.File(in), ntf, ntf, ne, true, job.res, epochs);
        EXPECT_EQ(epochs, 12);
        job.Write(dir.File(std::string(in) + ".crss"), epochs);
    }
    EXPECT_EQ(ReadWholeFile(dir.File("s01.txt.crss")), ReadWholeFile(dir.File("s01b.EEGB.crss")));
    CrssFile c = ReadCrss(dir.File("s01.txt.crss"));
    EXPECT_EQ(c.numFiles, 12);
}

TEST(Crss, BadInputsAreRefusedWithMessagesAndNoOutput) {
    TTempDir dir;
    const int ne = 2, ntf = 16;
    Frames f = RandomFrames(ntf, ne, 3);
    std::string text = EegText(f);
    text.resize(text.rfind(' '));  // drop the last number
    WriteTextFile(dir.File("short.txt"), text);
    WriteFloatFile(dir.File("short.erpb"), std::vector<float>(ntf * ne - 1, 1.0f));
    std::vector<float> withNan(ntf * ne, 1.0f);
    withNan[5] = NAN;
    WriteFloatFile(dir.File("nan.eegb"), withNan);
    WriteTextFile(dir.File("word.txt"), "1 2 three 4\n");

    Job job(ne, ntf, 128);
    struct {
        const char* file;
        const char* message;
    } cases[] = {{"short.txt", "Too few numbers in "},
                 {"short.erpb", "Too few numbers in "},
                 {"nan.eegb", "Not a number in "},
                 {"word.txt", "Not a number in "},
                 {"missing.txt", "Can't open "}};
    for (auto c : cases) {
        try {
            AddEegFileToCrss(IdleProgress(), job.w, dir.File(c.file), ntf, ntf, ne, false, job.res);
            FAIL() << c.file;
        } catch (const StmxError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string(c.message) + dir.File(c.file), 0), 0u) << e.what();
        }
    }
    // No epochs added: nothing is written, and an existing file survives.
    WriteTextFile(dir.File("old.crss"), "old");
    EXPECT_THROW(job.Write(dir.File("old.crss"), 0), StmxError);
    EXPECT_EQ(ReadWholeFile(dir.File("old.crss")), "old");

    // An empty table, and bands beyond half the sampling rate, are refused.
    TCrssWork empty;
    EXPECT_THROW(AllocCrssWork(empty, 2, 16), StmxError);
    TCrssWork wide;
    AllocMatrix(1, 2, wide.Bands.BandTable);
    wide.Bands.NumBands = 1;
    wide.Bands.BandTable[1][1] = 1;
    wide.Bands.BandTable[1][2] = 100;
    AllocCrssWork(wide, ne, 16);
    WriteEegText(dir.File("ok.txt"), f);
    EXPECT_THROW(AddEegFileToCrss(IdleProgress(), wide, dir.File("ok.txt"), ntf, 16, ne, false, 8), StmxError);
    FreeCrssWork(wide);
}

TEST(Crss, SpectraBeyondSinglePrecisionAreNotWritten) {
    TTempDir dir;
    Frames f(16, std::vector<float>{3e37f, -3e37f});
    WriteEegText(dir.File("big.txt"), f);
    Job job(2, 16, 128);
    AddEegFileToCrss(IdleProgress(), job.w, dir.File("big.txt"), 16, 16, 2, false, job.res);
    EXPECT_THROW(job.Write(dir.File("big.crss"), 1), StmxError);
    EXPECT_FALSE(FileExists(dir.File("big.crss")));
}
