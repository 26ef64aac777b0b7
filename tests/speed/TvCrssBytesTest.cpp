// Time-varying cross-spectra: the engine that shares the time frames among
// threads writes the bytes of the one-thread engine it replaced, for every
// taper, kind of band table, reference and epoch length, on one thread, on a
// few and on all; the errors are the same too.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "OldEngines.h"
#include "SpeedFixtures.h"
#include "SafeOutput.h"
#include "uDFT.h"
#include "uTvCrsStuff31.h"

using namespace speed_test;

namespace {

enum class TValues {
    Rhythms,     // a shared rhythm and noise: large cross terms of both signs
    WideRange,   // electrodes from 1e-18 to 1e12 and a flat one: subnormal and huge sums side by side
    Overflow,    // sums beyond the single-precision range: refused at the write
};

enum class TBands { Classical1, AllBins, User };

struct TCase {
    const char* name;
    int ne, ntf;
    float fs;
    int winType, width;
    TBands bands;
    bool aveRef;
    TValues values;
};

// Epoch e of a case as text, frame by frame.
void WriteEpoch(const std::string& file, const TCase& c, unsigned e) {
    std::mt19937 gen(11 + e);
    std::normal_distribution<float> noise(0, 3);
    TTextWriter w(file);
    for (int t = 0; t < c.ntf; ++t) {
        for (int a = 0; a < c.ne; ++a) {
            double v = 20 * std::sin(0.3 * t + 0.7 * a) + 5 * std::sin(1.9 * t) + noise(gen);
            if (c.values == TValues::WideRange) v = a % 5 == 4 ? 7.25 : v * std::pow(10.0, (a % 5) * 7.5 - 18);
            if (c.values == TValues::Overflow) v *= 1e19;
            w.PutSci(v);
        }
        w.EndLine();
    }
    w.Commit();
}

void MakeBands(TBandTable& b, const TCase& c, float res, const TTempDir& dir) {
    switch (c.bands) {
        case TBands::Classical1:
            MakeClassicalBands1(b, res);
            break;
        case TBands::AllBins: {
            float f1 = 0, f2 = c.fs / 2;
            MakeDiscreteFreqBands(b, f1, f2, res);
            break;
        }
        case TBands::User:
            // Nested and overlapping bands, from the first bin to the last.
            WriteTextFile(dir.File("bands.txt"), "5\r\n0 50\r\n10 12\r\n6 20\r\n11 11\r\n40 50\r\n");
            ASSERT_TRUE(ReadUserBands(b, dir.File("bands.txt"), c.fs / 2));
            break;
    }
}

// The job of a case: two epochs into one file, added by the engine of today
// or by the reference copy.
TOutcome RunCase(const TCase& c, bool reference, const TTempDir& dir) {
    const int ntf2 = NextPowerOfTwo(c.ntf);
    const float res = c.fs / static_cast<float>(ntf2);
    TTvCrssWork w;
    MakeBands(w.Bands, c, res, dir);
    AllocTvCrssWork(w, c.ntf, c.ne, ntf2);
    const std::string out = dir.File("out.tvcrss");
    TOutcome o = RunJob(out, [&] {
        for (const char* epoch : {"e0.txt", "e1.txt"}) {
            if (reference)
                OldEngine::AddEegFileToTvCrss(w, dir.File(epoch), c.winType, c.width, c.ntf, ntf2, c.ne, c.aveRef, res);
            else
                AddEegFileToTvCrss(IdleProgress(), w, dir.File(epoch), c.winType, c.width, c.ntf, ntf2, c.ne, c.aveRef,
                                   res);
        }
        WriteTvCrssFile(IdleProgress(), w, out, 2, c.ne, c.ntf, ntf2, 1, c.winType, c.width, c.fs, -100, -100, res);
    });
    FreeTvCrssWork(w, c.ntf);
    return o;
}

}  // namespace

TEST(TvCrssBytes, EveryThreadCountWritesTheBytesOfTheOneThreadEngine) {
    const TCase cases[] = {
        {"classical bands, continuous Gaussian, padded epoch", 9, 40, 128, GaussianContinuousWindow, 20,
         TBands::Classical1, true, TValues::Rhythms},
        {"every bin to Nyquist, Hann", 5, 32, 64, HannWindow, 8, TBands::AllBins, false, TValues::WideRange},
        {"user bands nested and overlapping, Blackman", 12, 50, 100, BlackmanWindow, 3, TBands::User, true,
         TValues::Rhythms},
        {"one electrode, truncated Gaussian wider than the epoch", 1, 16, 64, GaussianTruncatedWindow, 100,
         TBands::Classical1, false, TValues::Rhythms},
        {"Bartlett-Hann, width one", 16, 64, 128, BartlettHannWindow, 1, TBands::AllBins, true, TValues::WideRange},
        {"Hamming", 16, 64, 128, HammingWindow, 17, TBands::Classical1, true, TValues::Rhythms},
        {"sums beyond single precision", 6, 24, 100, HannWindow, 8, TBands::User, false, TValues::Overflow},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        WriteEpoch(dir.File("e0.txt"), c, 0);
        WriteEpoch(dir.File("e1.txt"), c, 1);
        const TOutcome old = RunCase(c, true, dir);
        EXPECT_EQ(old.Exists, c.values != TValues::Overflow) << c.name << ": " << old.Error;
        for (const int threads : {1, 3, 0}) {
            TThreadScope scope(threads);
            ExpectSameOutcome(old, RunCase(c, false, dir), std::string(c.name) + ", threads " + std::to_string(threads));
        }
    }
}
