/*
 * Checks the connectivity building blocks one by one: band bin counts, the independent
 * observations that each band provides, and the EEG and ROI dependence formulas on constructed
 * spectra. It also checks the messages for singular pairs, bad ROI matrices, non-numbers and flat
 * channels, plus padding, tapering and reading of long files. TTwoRoiWork supplies a two-ROI work
 * set, and PairSpectrum builds packed 6 × 6 spectra whose coupling is known, so the expected
 * values follow in closed form.
 */
#include <gtest/gtest.h>

#include "ErrorText.h"

#include <cmath>

#include "ConnectivityFixtures.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uChi2Prob.h"
#include "uCrsStuff19.h"
#include "uTvCrsStuff31.h"

namespace {

// A work set of 2 ROIs over 6 electrodes and one band, for the dependence routines.
struct TTwoRoiWork {
    TTempDir dir;
    TConnectivityWork W;
    // Band 8–12, 2 ROIs over 6 electrodes, 64-point epochs; the destructor frees the work set.
    TTwoRoiWork() {
        SetBands(W, {{8, 12}});
        WriteBlockRoiMatrix(dir.File("two.ROIspinv"), 2, 6);
        AllocConnectivityWork(W, 6, 64, dir.File("two.ROIspinv"));
    }
    ~TTwoRoiWork() { FreeConnectivityWork(W); }
};

// Packed 6 x 6: unit diagonal, S_12 block = coupling * diag(c) as real or imaginary parts.
void PairSpectrum(TMatrix& S, const std::vector<float>& coupling, bool imaginary) {
    // Packed Hermitian storage: real parts on and above the diagonal, imaginary parts below.
    // Components 1–3 belong to ROI 1 and 4–6 to ROI 2, so only matching components are coupled.
    AllocMatrix(6, 6, S);
    FillMatrix(S, 0);
    for (int i = 1; i <= 6; ++i) S[i][i] = 1;
    for (int c = 1; c <= 3; ++c) {
        if (imaginary)
            S[3 + c][c] = coupling[static_cast<size_t>(c - 1)];
        else
            S[c][3 + c] = coupling[static_cast<size_t>(c - 1)];
    }
}

}  // namespace

TEST(Connectivity, CountBandBins) {
    TConnectivityWork W;
    SetBands(W, {{8, 12}, {0, 0}, {1.5f, 6}});
    TIntVector bins;
    // The count is hi/res − lo/res + 1: 12/0.5 − 8/0.5 + 1 = 9.
    CountBandBins(W, bins, 0.5f);
    ASSERT_EQ(bins.Count, 3);
    EXPECT_EQ(bins[1], 9);  // bins 17..25
    EXPECT_EQ(bins[2], 1);
    EXPECT_EQ(bins[3], 10);  // 1.5/0.5 = 3 -> bin 4 .. bin 13
    FreeConnectivityWork(W);
}

TEST(Connectivity, IndependentObservationsPerBand) {
    // 64-point epochs at 1 Hz per bin: Nyquist is 32 Hz.
    TConnectivityWork W;
    // With 1 Hz per bin, bands 2 and 3 are the single real-valued bins at 0 Hz and Nyquist, and
    // band 4 reaches 0 Hz.
    SetBands(W, {{8, 15}, {0, 0}, {32, 32}, {0, 3}, {20, 27}});
    TVector hann;
    AllocVector(64, hann);
    TaperWindow(HannWindow, 32, 64, 64, hann);
    // Squared correlations 4/9 (7 neighbour pairs, counted both ways: 14) and 1/36 (12): 64 / (8 +
    // 6.222 + 0.333) ≈ 4.397.
    const double hann8 = 64 / (8 + 14 * 4.0 / 9 + 12 / 36.0);  // neighbours correlate by 2/3 and 1/6
    struct Case {
        const char* name;
        int ntf;
        const TVector* window;
        int band;
        double inst, lag;
    } cases[] = {
        {"8 bins", 64, nullptr, 1, 8, 8},
        {"0 Hz alone", 64, nullptr, 2, 0.5, 0},
        {"Nyquist alone", 64, nullptr, 3, 0.5, 0},
        {"0-3 Hz", 64, nullptr, 4, 3 + 1 / 5.0, 16 / 3.0},  // (B+1)^2 / (B+2) and (B+1)^2 / B, B = 3
        {"Hann, 8 bins", 64, &hann, 5, hann8, hann8},
        {"Hann, 0 Hz alone", 64, &hann, 2, 0.5, 0},
    };
    for (const Case& c : cases) {
        std::vector<TEpochObservations> obs;
        // Arguments: bands, 1 Hz per bin, epoch length, padded length 64, optional window; obs[b −
        // 1] is band b.
        EpochObservations(W.Bands, 1.0f, c.ntf, 64, c.window, obs);
        const TBandObservations& lin = obs[static_cast<size_t>(c.band - 1)].Kind[ObsLinear];
        EXPECT_NEAR(static_cast<double>(lin.Inst), c.inst, 1e-6) << c.name;  // the window is single precision
        EXPECT_NEAR(static_cast<double>(lin.Lag), c.lag, 1e-6) << c.name;
        if (!c.window && c.band == 1)  // exactly the bin count: the results of this case stay as they were
            for (const TBandObservations& k : obs[0].Kind) {
                EXPECT_EQ(k.Inst, 8.0L);
                EXPECT_EQ(k.Lag, 8.0L);
            }
    }
    // Normalised coefficients correlate less than the coefficients themselves.
    std::vector<TEpochObservations> obs;
    EpochObservations(W.Bands, 1.0f, 64, 64, &hann, obs);
    // Under the Hann taper both phase kinds count more observations than the linear kind, yet
    // fewer than the 8 bins.
    EXPECT_GT(obs[4].Kind[ObsEegPhase].Inst, obs[4].Kind[ObsLinear].Inst);
    EXPECT_GT(obs[4].Kind[ObsRoiPhase].Inst, obs[4].Kind[ObsLinear].Inst);
    EXPECT_LT(obs[4].Kind[ObsEegPhase].Inst, 8);
    // Padding 40 samples to 64 correlates the bins as well.
    EpochObservations(W.Bands, 1.0f, 40, 64, nullptr, obs);
    // Bound 8 × 40/64 + 1 = 6.
    EXPECT_LT(obs[0].Kind[ObsLinear].Inst, 8 * 40 / 64.0 + 1);
    FreeConnectivityWork(W);
}

TEST(Connectivity, EegDependenceTable) {
    struct Case {
        float upper, lower;  // Re and Im of S_12
        double tot, inst, lag, totCoh;
    } cases[] = {
        {0.6f, 0, 0.4462871, 0.4462871, 0, 0.36},
        {0, 0.6f, 0.4462871, 0, 0.4462871, 0.36},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TMatrix S, tot, inst;
        AllocMatrix(2, 2, S);
        AllocMatrix(2, 2, tot);
        AllocMatrix(2, 2, inst);
        S[1][1] = S[2][2] = 1;
        S[1][2] = c.upper;
        S[2][1] = c.lower;
        EegDependence(2, S, tot, inst);
        EXPECT_NEAR(tot[1][2], c.tot, 1e-6);
        EXPECT_EQ(tot[2][1], tot[1][2]);
        EXPECT_NEAR(inst[1][2], c.inst, 1e-6);
        EXPECT_EQ(tot[1][1], 0.0f);
        EXPECT_NEAR(tot[1][2] - inst[1][2], c.lag, 1e-6);
        EXPECT_NEAR(1 - std::exp(-tot[1][2]), c.totCoh, 1e-6);
    }
    // Identical channels: no dependence can be computed; the pair is named.
    TMatrix S, tot, inst;
    AllocMatrix(3, 3, S);
    AllocMatrix(3, 3, tot);
    AllocMatrix(3, 3, inst);
    FillMatrix(S, 0);
    // Channels 2 and 3 have power 2 and real cross-spectrum 2: coherence 1, so the pair matrix is
    // singular.
    S[1][1] = S[2][2] = S[3][3] = 2;
    S[2][3] = 2;
    EXPECT_EQ(MessageOf([&] { EegDependence(3, S, tot, inst); }),
              "Identical or flat channels: can't compute the dependence of electrodes 2 and 3");
    // Probability example: NumFiles 10, 2 bins.
    EXPECT_NEAR(static_cast<double>(ChiSquareProb(2, 10 * 2 * 0.4462871L)), 1.33e-4, 5e-7);
}

TEST(Connectivity, RoiDependenceHalvedValues) {
    TTwoRoiWork t;
    struct Case {
        std::vector<float> coupling;
        bool imaginary;
        double tot, inst;
    } cases[] = {
        {{0.6f, 0.6f, 0.6f}, false, 1.3388613, 1.3388613},
        {{0.6f, 0.6f, 0.6f}, true, 1.3388613, 0},
        {{0, 0, 0}, false, 0, 0},
        // One coupled component: the same value as an electrode pair.
        {{0.6f, 0, 0}, false, 0.4462871, 0.4462871},
        {{0, 0, 0.6f}, true, 0.4462871, 0},
    };
    for (const auto& c : cases) {
        TMatrix S;
        PairSpectrum(S, c.coupling, c.imaginary);
        // The instantaneous value is read below the diagonal and the total above it.
        RoiDependence(t.W, 2, S, t.W.RoiTot, t.W.RoiInst);
        EXPECT_NEAR(t.W.RoiTot[1][2], c.tot, 2e-6);
        EXPECT_NEAR(t.W.RoiInst[2][1], c.inst, 2e-6);
        EXPECT_EQ(t.W.RoiTot[1][1], 0.0f);
    }
}

TEST(Connectivity, RoiDependenceSingularPairs) {
    TTwoRoiWork t;
    TMatrix S;
    // A coupling of 1 at unit power makes ROI 1's component 1 identical to ROI 2's.
    PairSpectrum(S, {1, 0, 0}, false);  // component 1 of both ROIs identical
    EXPECT_EQ(MessageOf([&] { RoiDependence(t.W, 2, S, t.W.RoiTot, t.W.RoiInst); }),
              "Singular Hermitian ROI 6*6. Few EEGs or band too narrow, maybe?). Aborting! ROIs 1 and 2");
    PairSpectrum(S, {0, 0, 0}, false);
    // ROI 1's second component has no power, so the pair matrix is singular as well.
    S[2][2] = 0;  // ROI 1 without power in one component
    EXPECT_EQ(MessageOf([&] { RoiDependence(t.W, 2, S, t.W.RoiTot, t.W.RoiInst); }),
              "Singular Hermitian ROI 6*6. Few EEGs or band too narrow, maybe?). Aborting! ROIs 1 and 2");
}

TEST(Connectivity, RoiMatrixMustMatchTheElectrodes) {
    TTempDir dir;
    TConnectivityWork W;
    SetBands(W, {{8, 12}});
    WriteBlockRoiMatrix(dir.File("r.ROIspinv"), 2, 6);
    // The block matrix has 6 electrodes; the work set asks for 7.
    EXPECT_EQ(MessageOf([&] { AllocConnectivityWork(W, 7, 64, dir.File("r.ROIspinv")); }),
              "The ROI transformation matrix " + dir.File("r.ROIspinv") + " has 6 electrodes, not 7");
    // One electrode: no pair to relate, a message for the user naming the matrix.
    WriteBlockRoiMatrix(dir.File("one.ROIspinv"), 2, 1);
    EXPECT_EQ(MessageOf([&] { AllocConnectivityWork(W, 1, 64, dir.File("one.ROIspinv")); }),
              "Connectivity needs at least 2 electrodes; the ROI transformation matrix " + dir.File("one.ROIspinv") +
                  " has 1");
    // The checked reader's messages: a NaN is the matrix's fault, not a flat EEG channel's.
    std::vector<float> withNan = {2, 6};
    for (int k = 0; k < 36; ++k) withNan.push_back(k == 20 ? std::nanf("") : 1.0f + static_cast<float>(k % 7));
    WriteFloatFile(dir.File("nan.ROIspinv"), withNan);
    EXPECT_EQ(MessageOf([&] { AllocConnectivityWork(W, 6, 64, dir.File("nan.ROIspinv")); }),
              "Transformation matrix " + dir.File("nan.ROIspinv") + " holds a value that is not a number");
    WriteFloatFile(dir.File("bad.ROIspinv"), {2, 6, 1, 2});
    const std::string shortFile = MessageOf([&] { AllocConnectivityWork(W, 6, 64, dir.File("bad.ROIspinv")); });
    // Four floats are 16 bytes; only the start of the message is fixed.
    EXPECT_EQ(shortFile.rfind("Transformation matrix " + dir.File("bad.ROIspinv") + " has 16 bytes", 0), 0u)
        << shortFile;
    FreeConnectivityWork(W);
}

TEST(Connectivity, PaddingWithTheChannelMeanAndBigFiles) {
    TTempDir dir;
    const int ne = 6, ntf = 40, ntf2 = 64;
    auto epoch = NoiseEpochs(1, ntf, ne, 3);
    // The same epoch padded by hand with each channel's mean (after the average reference).
    std::vector<float> padded = epoch;
    // Average reference per frame: subtract the mean over electrodes.
    for (int t = 0; t < ntf; ++t) {
        float s = 0;
        for (int e = 0; e < ne; ++e) s += padded[t * ne + e];
        const float m = s / ne;
        for (int e = 0; e < ne; ++e) padded[t * ne + e] -= m;
    }
    std::vector<float> means(ne);
    for (int e = 0; e < ne; ++e) {
        float s = 0;
        for (int t = 0; t < ntf; ++t) s += padded[t * ne + e];
        means[e] = s / ntf;
    }
    // Frames 40..63 repeat each channel's mean over the 40 referenced frames.
    for (int t = ntf; t < ntf2; ++t)
        for (int e = 0; e < ne; ++e) padded.push_back(means[e]);
    WriteFloatFile(dir.File("short.eegb"), epoch);
    WriteFloatFile(dir.File("padded.eegb"), padded);
    WriteBlockRoiMatrix(dir.File("r.ROIspinv"), 2, ne);

    TConnectivityWork A, B;
    SetBands(A, {{2, 10}});
    SetBands(B, {{2, 10}});
    AllocConnectivityWork(A, ne, ntf2, dir.File("r.ROIspinv"));
    AllocConnectivityWork(B, ne, ntf2, dir.File("r.ROIspinv"));
    // A reads the raw 40-frame epoch with the flag true; B reads the hand-referenced 64-frame copy
    // with it false; their band cross-spectra must match.
    AddEegFileToConnectivity(IdleProgress(), A, dir.File("short.eegb"), ntf, ntf2, ne, true, 1.0f);
    AddEegFileToConnectivity(IdleProgress(), B, dir.File("padded.eegb"), ntf2, ntf2, ne, false, 1.0f);
    for (int i = 1; i <= ne; ++i)
        for (int j = 1; j <= ne; ++j) EXPECT_NEAR(A.ConnEegCrss[1][i][j], B.ConnEegCrss[1][i][j], 1e-3) << i << j;

    // A taper of 2 everywhere scales every cross-spectrum by 4 and leaves the
    // normalised ones as they were.
    TVector window;
    AllocVector(ntf2, window);
    FillVector(window, 2.0f);
    // The accumulators are cleared so that B holds only the tapered epoch.
    ZeroConnectivityAccumulators(B);
    AddEegFileToConnectivity2(IdleProgress(), B, dir.File("short.eegb"), ntf, ntf2, ne, true, 1.0f, window);
    for (int i = 1; i <= ne; ++i)
        for (int j = 1; j <= ne; ++j) {
            // A window of 2 doubles every amplitude, so cross-spectra scale by 2² = 4, while
            // phase-normalised ones are unchanged.
            EXPECT_FLOAT_EQ(B.ConnEegCrss[1][i][j], 4 * A.ConnEegCrss[1][i][j]) << i << j;
            EXPECT_NEAR(B.ConnEegPhaseCrss[1][i][j], A.ConnEegPhaseCrss[1][i][j], 1e-5) << i << j;
        }
    for (int i = 1; i <= 6; ++i) EXPECT_FLOAT_EQ(B.ConnRoiCrss[1][i][i], 4 * A.ConnRoiCrss[1][i][i]);

    // A long file of 10 epochs and 5 extra values.
    auto big = NoiseEpochs(10, ntf, ne, 5);
    // The 5 trailing values make no full epoch of 40 × 6 and are not counted.
    for (int k = 0; k < 5; ++k) big.push_back(1.0f);
    std::string text;
    for (float x : big) text += SciField(x);
    WriteTextFile(dir.File("big.txt"), text);
    ZeroConnectivityAccumulators(A);
    int32_t epochs = 0;
    AddBigEegFileToConnectivity(IdleProgress(), A, dir.File("big.txt"), ntf, ntf2, ne, false, 1.0f, epochs);
    EXPECT_EQ(epochs, 10);
    EXPECT_EQ(A.NumEpochs, 10);
    // A value that is no number is named by its time frame.
    std::string bad;
    // Value index 11 ne + 2 is frame 12 (1-based), electrode 3.
    for (size_t k = 0; k < big.size(); ++k) bad += k == static_cast<size_t>(11 * ne + 2) ? std::string(" nan") : SciField(big[k]);
    WriteTextFile(dir.File("bad.txt"), bad);
    EXPECT_EQ(MessageOf([&] {
                  AddBigEegFileToConnectivity(IdleProgress(), A, dir.File("bad.txt"), ntf, ntf2, ne, false, 1.0f,
                                              epochs);
              }),
              "Not a number in " + dir.File("bad.txt") + ", time frame 12: nan");
    FreeConnectivityWork(A);
    FreeConnectivityWork(B);
}

TEST(Connectivity, FlatChannelIsNamed) {
    TTempDir dir;
    const int ne = 6, ntf = 64;
    auto epoch = NoiseEpochs(1, ntf, ne, 9);
    // Electrode index 4 is constant; at 1 Hz per bin the band starts at 4 Hz, which is frequency
    // bin 5 in the message.
    for (int t = 0; t < ntf; ++t) epoch[t * ne + 4] = 2.5f;  // electrode 5 flat
    WriteFloatFile(dir.File("flat.eegb"), epoch);
    WriteBlockRoiMatrix(dir.File("r.ROIspinv"), 2, ne);
    TConnectivityWork W;
    SetBands(W, {{4, 6}});
    AllocConnectivityWork(W, ne, ntf, dir.File("r.ROIspinv"));
    EXPECT_EQ(MessageOf([&] {
                  AddEegFileToConnectivity(IdleProgress(), W, dir.File("flat.eegb"), ntf, ntf, ne, false, 1.0f);
              }),
              "Zero Fourier amplitude in " + dir.File("flat.eegb") +
                  " at electrode 5, frequency bin 5: a flat channel? Can't normalise");
    FreeConnectivityWork(W);
}
