// The probabilities of the connectivity outputs on independent noise: every
// kind must reject about 5% of the pairs at p < 0.05, with and without a
// taper, with padded epochs and with bands holding 0 Hz or Nyquist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "ConnectivityFixtures.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uCrsStuff19.h"
#include "uTvCrsStuff31.h"

namespace {

const int ProbItems[6] = {8, 9, 10, 11, 12, 13};
const char* const ProbNames[6] = {"totCohProb",   "instCohProb",   "laggedCohProb",
                                  "totPhaseProb", "instPhaseProb", "laggedPhaseProb"};

struct TNullCase {
    const char* Name;
    int Ntf, Ntf2;
    bool Hann;
    std::vector<std::pair<float, float>> Bands;  // in bins (sampling rate = NTF2 Hz)
    bool RealOnly = false;                       // bands of 0 Hz or Nyquist alone: no lagged parts
};

// Pairs with p < 0.05 and all pairs, per side (ROI, EEG) and probability kind.
struct TRates {
    long below[2][6] = {}, all[2][6] = {}, ones[2][6] = {};
    double Rate(int side, int k) const { return static_cast<double>(below[side][k]) / all[side][k]; }
};

void CountResult(const std::string& file, int n, int nb, long& below, long& all, long& ones) {
    const auto lines = ReadTextLines(file);
    ASSERT_EQ(lines.size(), static_cast<size_t>(13 + nb * (n + 1))) << file;
    for (int b = 0; b < nb; ++b)
        for (int i = 0; i < n; ++i) {
            const auto tokens = SplitBlanks(lines[static_cast<size_t>(14 + b * (n + 1) + i)]);
            ASSERT_EQ(static_cast<int>(tokens.size()), n);
            for (int j = i + 1; j < n; ++j) {
                double p = 0;
                ASSERT_TRUE(ParseNumber(tokens[static_cast<size_t>(j)], p));
                ++all;
                if (p < 0.05) ++below;
                if (p == 1) ++ones;
            }
        }
}

// Repetitions of a job over `epochs` epochs of white noise.
TRates Simulate(const TNullCase& c, int nr, int epochs, int reps, unsigned seed) {
    TRates rates;
    const int ne = 3 * nr;
    const float fs = static_cast<float>(c.Ntf2), freqRes = 1.0f;
    TVector window;
    if (c.Hann) {
        AllocVector(c.Ntf2, window);
        TaperWindow(HannWindow, c.Ntf2 / 2, c.Ntf2, c.Ntf2, window);
    }
    for (int rep = 0; rep < reps; ++rep) {
        TTempDir dir;
        WriteBlockRoiMatrix(dir.File("r.ROIspinv"), nr, ne, seed + 1000 * rep);
        TConnectivityWork W;
        SetBands(W, c.Bands);
        AllocConnectivityWork(W, ne, c.Ntf2, dir.File("r.ROIspinv"));
        const auto v = NoiseEpochs(epochs, c.Ntf, ne, seed + 7 * rep + 1);
        if (c.Hann) {  // one file per epoch, as the page with a taper adds them
            const size_t per = static_cast<size_t>(c.Ntf) * ne;
            for (int k = 0; k < epochs; ++k) {
                const std::string f = dir.File("e" + std::to_string(k) + ".eegb");
                WriteFloatFile(f, std::vector<float>(v.begin() + k * per, v.begin() + (k + 1) * per));
                AddEegFileToConnectivity2(IdleProgress(), W, f, c.Ntf, c.Ntf2, ne, false, freqRes, window);
            }
        } else {
            WriteFloatFile(dir.File("all.eegb"), v);
            int32_t n = 0;
            AddBigEegFileToConnectivity(IdleProgress(), W, dir.File("all.eegb"), c.Ntf, c.Ntf2, ne, false, freqRes, n);
        }
        TIntVector bins, flags;
        CountBandBins(W, bins, freqRes);
        AllocIntVector(ConnOutputItems, flags);
        FillIntVector(flags, 0);
        for (int item : ProbItems) flags[item + 1] = 1;
        WriteConnectivityResults(IdleProgress(), W, dir.File("null.crss"), epochs, ne, c.Ntf, c.Ntf2, UserDefinedBands,
                                 fs, -100, 0, freqRes, flags, bins, true);
        const int nb = static_cast<int>(c.Bands.size());
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 6; ++k)
                CountResult(dir.File(std::string("null-") + (side == 0 ? "ROI" : "EEG") + ProbNames[k] + ".txt"),
                            side == 0 ? nr : ne, nb, rates.below[side][k], rates.all[side][k],
                            rates.ones[side][k]);
        FreeConnectivityWork(W);
    }
    return rates;
}

// Within three binomial standard errors of 5% (pairs of one job share
// channels, so the errors are somewhat larger than binomial: the bound is
// loose enough for that and still tells 5% from 10%).
void ExpectNominal(const TNullCase& c, const TRates& r) {
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 6; ++k) {
            if (c.RealOnly && (k == 2 || k == 5)) {  // lagged: no evidence at all
                EXPECT_EQ(r.ones[side][k], r.all[side][k]) << c.Name << " " << ProbNames[k];
                continue;
            }
            const double n = static_cast<double>(r.all[side][k]);
            const double se = std::sqrt(0.05 * 0.95 / n);
            EXPECT_NEAR(r.Rate(side, k), 0.05, std::max(3.5 * se, 0.012))
                << c.Name << " " << (side == 0 ? "ROI " : "EEG ") << ProbNames[k] << " over " << n << " pairs";
        }
}

void Print(const TNullCase& c, const TRates& r) {
    std::printf("%-22s", c.Name);
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 6; ++k) std::printf(" %5.1f", 100 * r.Rate(side, k));
    std::printf("   (%ld ROI / %ld EEG pairs)\n", r.all[0][0], r.all[1][0]);
}

const std::vector<TNullCase>& Cases() {
    static const std::vector<TNullCase> cases = {
        {"no taper", 64, 64, false, {{1, 4}, {7, 12}, {15, 18}, {21, 28}}},
        {"Hann", 64, 64, true, {{3, 6}, {10, 17}, {21, 28}}},
        {"padded 40 to 64", 40, 64, false, {{1, 4}, {8, 15}, {19, 26}}},
        {"0 Hz or Nyquist alone", 64, 64, false, {{0, 0}, {32, 32}}, true},
        {"0-3 Hz, 29-32 Hz", 64, 64, false, {{0, 3}, {12, 15}, {29, 32}}},
        {"Hann 0-3, 28-32 Hz", 64, 64, true, {{0, 3}, {12, 15}, {28, 32}}},
    };
    return cases;
}

}  // namespace

TEST(ConnectivityNull, EveryProbabilityKeepsItsRate) {
    // 8 ROIs of 3 electrodes, 150 epochs per job: about 1000 ROI pairs and
    // 10000 electrode pairs per condition. CONN_NULL_REPS=n runs n jobs per
    // condition instead, for a closer look when the rule changes.
    const char* more = std::getenv("CONN_NULL_REPS");
    std::printf("%-22s  ROI: tot inst lag totP instP lagP | EEG: the same  (%% below 0.05)\n", "");
    for (const TNullCase& c : Cases()) {
        const int nb = static_cast<int>(c.Bands.size());
        const int reps = more ? std::atoi(more) : (36 + nb - 1) / nb;
        const TRates r = Simulate(c, 8, 150, reps, 101);
        Print(c, r);
        ExpectNominal(c, r);
    }
}
