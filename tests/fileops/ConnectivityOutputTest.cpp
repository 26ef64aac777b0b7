/*
 * Checks WriteConnectivityResults end to end: which files it writes, their layout, their values on
 * noise and on coupled channels, and its refusals. TConnJob builds a job in a temporary directory:
 * it makes noise epochs (optionally one electrode a delayed copy of another) and writes them with
 * a block ROI matrix. It then accumulates the cross-spectra, whole-file or per epoch with a Hann
 * taper, and counts the band bins. A test sets Flags and calls Write, and ReadResult and FilesIn
 * then inspect the output. When a job cannot be computed, or its values overflow, the error
 * message is checked, and the directory must hold only its inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "ConnectivityFixtures.h"
#include "ErrorText.h"
#include "FileNames.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uCrsStuff19.h"
#include "uTvCrsStuff31.h"

namespace {

// Indexed by output item number. Items 0 and 1 have no name, and 2 to 19 give the file suffix, so
// Result(side, 10) is "study-<side>laggedCohProb.txt".
const char* const ItemNames[20] = {nullptr,       nullptr,        "totCoh",          "instCoh",
                                   "laggedCoh",   "totPhase",     "instPhase",       "laggedPhase",
                                   "totCohProb",  "instCohProb",  "laggedCohProb",   "totPhaseProb",
                                   "instPhaseProb", "laggedPhaseProb", "linDep",     "linInstDep",
                                   "linLaggedDep", "nonLinDep",   "nonLinInstDep",   "nonLinLaggedDep"};

// Matrices of a connectivity text result: header checked, then nb matrices n x n.
std::vector<std::vector<std::vector<double>>> ReadResult(const std::string& file, int n, int nb) {
    const auto lines = ReadTextLines(file);
    // 13 header lines, then for each band a blank line and n rows: n = 3, nb = 2 gives 13 + 2 × 4
    // = 21 lines.
    EXPECT_EQ(lines.size(), static_cast<size_t>(13 + nb * (n + 1))) << file;
    EXPECT_EQ(lines[0], "6661999 = Ignore first line (new format code)");
    EXPECT_EQ(lines[1], "File name: " + file);
    EXPECT_EQ(lines[4], std::to_string(n) + " = Number Electrodes");
    EXPECT_EQ(lines[7], std::to_string(nb) + " = Number of matrices");
    std::vector<std::vector<std::vector<double>>> m(nb);
    for (int b = 0; b < nb; ++b) {
        // Band b's blank separator sits at index 13 + b(n+1); for n = 3 its rows follow at 14..16
        // for band 0 and 18..20 for band 1.
        EXPECT_EQ(lines[13 + b * (n + 1)], "");
        for (int i = 0; i < n; ++i) {
            const auto& line = lines[14 + b * (n + 1) + i];
            const auto tokens = SplitBlanks(line);
            EXPECT_EQ(static_cast<int>(tokens.size()), n);
            std::vector<double> row;
            for (auto tok : tokens) {
                double x = 0;
                EXPECT_TRUE(ParseNumber(tok, x));
                row.push_back(x);
            }
            m[b].push_back(row);
        }
    }
    return m;
}

std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> s;
    // Plain file names, not paths, so a result can be compared with a literal set that includes
    // the two input files.
    for (const auto& e : std::filesystem::directory_iterator(dir)) s.insert(e.path().filename().string());
    return s;
}

// Epochs of independent noise, electrodes in ROIs of three; electrode `to`
// (when >= 0) is electrode `from` delayed by `delay` samples plus noise.
struct TConnJob {
    TTempDir dir;
    TConnectivityWork W;
    TIntVector Flags, Bins;
    int ne, nr, ntf, epochs;
    float freqRes;
    // nr ROIs of three electrodes each give ne = 3 nr; freqRes is 256 / ntf, so 64-point epochs
    // give 4 Hz per bin and 256-point epochs give 1 Hz.
    TConnJob(int nr_, int ntf_, int epochs_, const std::vector<std::pair<float, float>>& bands, int from = -1,
             int to = -1, int delay = 0, unsigned seed = 11, bool hann = false)
        : ne(3 * nr_), nr(nr_), ntf(ntf_), epochs(epochs_), freqRes(256.0f / ntf_) {
        // Frame-major layout: value of electrode e at frame t of epoch k is at (k ntf + t) ne + e.
        auto v = NoiseEpochs(epochs, ntf, ne, seed);
        if (to >= 0) {
            std::mt19937 rng(seed + 1);
            std::normal_distribution<float> g(0, 1);
            for (int k = 0; k < epochs; ++k)
                for (int t = 0; t < ntf; ++t) {
                    const size_t row = static_cast<size_t>(k * ntf + t) * ne;
                    // The first `delay` frames of each epoch have no earlier sample within the
                    // epoch, so they take fresh noise; the copy never crosses an epoch boundary.
                    const float src = t >= delay ? v[static_cast<size_t>(k * ntf + t - delay) * ne + from] : g(rng);
                    // The added noise keeps `to` from being identical to `from`; identical
                    // channels make a pair's dependence impossible to compute (see
                    // AJobLeavesAllItsFilesOrNone).
                    v[row + to] = src + 0.3f * g(rng);
                }
        }
        WriteFloatFile(dir.File("all.eegb"), v);
        WriteBlockRoiMatrix(dir.File("r.ROIspinv"), nr, ne);
        SetBands(W, bands);
        AllocConnectivityWork(W, ne, ntf, dir.File("r.ROIspinv"));
        if (hann) {  // one file per epoch, as the page with a taper adds them
            TVector window;
            AllocVector(ntf, window);
            TaperWindow(HannWindow, ntf / 2, ntf, ntf, window);
            const size_t per = static_cast<size_t>(ntf) * ne;
            for (int k = 0; k < epochs; ++k) {
                const std::string f = dir.File("e" + std::to_string(k) + ".eegb");
                WriteFloatFile(f, std::vector<float>(v.begin() + k * per, v.begin() + (k + 1) * per));
                AddEegFileToConnectivity2(IdleProgress(), W, f, ntf, ntf, ne, false, freqRes, window);
            }
        } else {
            int32_t n = 0;
            // n receives the epoch count found in the file, which is unused here: Write passes the
            // constructor's epoch count.
            AddBigEegFileToConnectivity(IdleProgress(), W, dir.File("all.eegb"), ntf, ntf, ne, false, freqRes, n);
        }
        CountBandBins(W, Bins, freqRes);
        // The flag of item k is Flags[k + 1]; all start at 0, so a fresh job selects nothing.
        AllocIntVector(20, Flags);
        FillIntVector(Flags, 0);
    }
    ~TConnJob() { FreeConnectivityWork(W); }
    void Write(bool includeEeg, const std::string& base = "study.crss") {
        // ntf is passed as both epoch length and padded length, so no padding; 256 is the sampling
        // rate that matches freqRes.
        WriteConnectivityResults(IdleProgress(), W, dir.File(base), epochs, ne, ntf, ntf, UserDefinedBands, 256, -100,
                                 0, freqRes, Flags, Bins, includeEeg);
    }
    std::string Result(const std::string& side, int item) const {
        return dir.File(std::string("study-") + side + ItemNames[item] + ".txt");
    }
};

// Fraction of upper-triangle values below 0.05 over all bands.
double FractionSignificant(const std::vector<std::vector<std::vector<double>>>& m) {
    int below = 0, all = 0;
    for (const auto& band : m)
        for (size_t i = 0; i < band.size(); ++i)
            for (size_t j = i + 1; j < band.size(); ++j) {
                ++all;
                if (band[i][j] < 0.05) ++below;
            }
    return static_cast<double>(below) / all;
}

}  // namespace

TEST(ConnectivityOutput, FlagsSelectExactlyTheFilesAsked) {
    // 3 ROIs (9 electrodes), 64-point epochs at 4 Hz per bin, 12 epochs, two bands.
    TConnJob job(3, 64, 12, {{4, 8}, {10, 16}});
    job.Flags[14 + 1] = 1;  // total linear dependence
    job.Flags[4 + 1] = 1;   // lagged coherence
    job.Flags[10 + 1] = 1;  // lagged coherence probability
    // Only the value 1 selects an output, so item 13 gets no file.
    job.Flags[13 + 1] = 2;  // 2 does not select
    // Without electrodes only ROI files are written: exactly the three flagged items, nothing for
    // item 13.
    job.Write(false);
    EXPECT_EQ(FilesIn(job.dir.Path()), (std::set<std::string>{"all.eegb", "r.ROIspinv", "study-ROIlinDep.txt",
                                                                "study-ROIlaggedCoh.txt",
                                                                "study-ROIlaggedCohProb.txt"}));
    // The names the pages give the outputs before a job are these files.
    auto named = [&](bool eeg) {
        std::set<std::string> names = {"all.eegb", "r.ROIspinv"};
        for (const std::string& n : ConnectivityResultNames(job.dir.File("study.crss"), job.Flags, eeg))
            names.insert(n.substr(job.dir.File("").size()));
        return names;
    };
    EXPECT_EQ(named(false), FilesIn(job.dir.Path()));
    // Three ROIs and two bands: two matrices of three rows of three values.
    const auto dep = ReadResult(job.Result("ROI", 14), 3, 2);
    const auto coh = ReadResult(job.Result("ROI", 4), 3, 2);
    const auto prob = ReadResult(job.Result("ROI", 10), 3, 2);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 3; ++i) {
            // On the diagonal, dependence is 0, coherence 1 and probability 0. Off the diagonal,
            // dependence and probability are symmetric.
            EXPECT_EQ(dep[b][i][i], 0.0);
            EXPECT_EQ(coh[b][i][i], 1.0);
            EXPECT_EQ(prob[b][i][i], 0.0);
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(dep[b][i][j], dep[b][j][i]);
                EXPECT_EQ(prob[b][i][j], prob[b][j][i]);
            }
        }
    // With the electrodes as well, every one of the 36 results.
    for (int k = 0; k < 20; ++k) job.Flags[k + 1] = 1;
    job.Write(true);
    EXPECT_EQ(FilesIn(job.dir.Path()).size(), 2u + 36u);
    EXPECT_EQ(named(true), FilesIn(job.dir.Path()));
    // Only names are built here: with both kinds asked, a SqrAct and an XyzAct file beside the
    // input, in that order.
    EXPECT_EQ(RoiActivityTextNames(job.dir.File("e1.txt"), true, true),
              (std::vector<std::string>{job.dir.File("e1-SqrAct@Rois.txt"), job.dir.File("e1-XyzAct@Rois.txt")}));
    const auto lagged = ReadResult(job.Result("EEG", 16), 9, 2);
    EXPECT_EQ(lagged[0][0][0], 1e-6);  // lagged dependence diagonal
    const auto phase = ReadResult(job.Result("EEG", 5), 9, 2);
    // Item 5 is totPhase: 1 on the diagonal, here band 2, electrode 5.
    EXPECT_EQ(phase[1][4][4], 1.0);
    // Item 19 (nonLinLaggedDep) is written for the ROIs as well.
    EXPECT_TRUE(FileExists(job.Result("ROI", 19)));
}

TEST(ConnectivityOutput, NoFlagsNoFilesAndSingularPairsOnlyWhenComputed) {
    // Two epochs of one bin each: the 6 x 6 pair matrices are singular.
    TConnJob job(2, 32, 2, {{16, 16}});
    // With no flag set, nothing is computed, so the singular matrices raise no error and no file
    // appears.
    job.Write(true);
    EXPECT_EQ(FilesIn(job.dir.Path()).size(), 2u);
    // Item 9 (instCohProb) needs the ROI pair matrices, so the singular pair now throws.
    job.Flags[9 + 1] = 1;
    try {
        job.Write(false);
        FAIL() << "expected a singular pair";
    } catch (const StmxError& e) {
        // The message ends with the ROI pair, the band number and the job's base name.
        EXPECT_EQ(std::string(e.what()),
                  "Singular Hermitian ROI 6*6. Few EEGs or band too narrow, maybe?). Aborting! ROIs 1 and 2 in band 1 "
                  "of " + job.dir.File("study.crss"));
    }
    EXPECT_EQ(FilesIn(job.dir.Path()).size(), 2u);  // nothing partial left
}

TEST(ConnectivityOutput, NullSimulationKeepsTheFalsePositiveRate) {
    // 8 independent ROIs of 3 electrodes each, 200 epochs, 60 bands of 2 bins.
    std::vector<std::pair<float, float>> bands;
    // With 256-point epochs freqRes is 1, so the bands are {1,2}, {3,4} … {119,120}.
    for (int b = 1; b <= 60; ++b) bands.push_back({2.0f * b - 1, 2.0f * b});
    TConnJob job(8, 256, 200, bands);
    for (int item : {8, 9, 10, 11, 12, 13}) job.Flags[item + 1] = 1;
    // 28 ROI pairs and 276 electrode pairs per band, times 60 bands, give 1680 and 16560 values
    // per probability file.
    job.Write(true);
    for (const char* side : {"ROI", "EEG"}) {
        const int n = std::string(side) == "ROI" ? 8 : 24;
        for (int item : {8, 9, 10, 11, 12, 13}) {
            const double f = FractionSignificant(ReadResult(job.Result(side, item), n, 60));
            // The rejection rate at p < 0.05 on independent noise must stay between 3% and 8%.
            EXPECT_GE(f, 0.03) << side << " " << ItemNames[item];
            EXPECT_LE(f, 0.08) << side << " " << ItemNames[item];
        }
    }
}

TEST(ConnectivityOutput, DelayedCopyShowsLaggedCoherence) {
    // Electrode 4 (ROI 2) is electrode 1 (ROI 1) delayed by 3 samples plus noise;
    // at 16-24 Hz the delay is a phase shift of about 90 degrees. The Hann
    // taper halves the independent observations of the band; the coupling
    // stays as clear.
    for (bool hann : {false, true}) {
        // Electrode index 0 is copied to index 3 with a 3-sample delay; at 20 Hz and 256 Hz
        // sampling that is 3/256 × 20 × 360 ≈ 84 degrees.
        TConnJob job(2, 256, 20, {{16, 24}}, 0, 3, 3, 11, hann);
        // Items: 2 totCoh, 4 laggedCoh, 10 laggedCohProb, 13 laggedPhaseProb, 16 linLaggedDep.
        for (int item : {2, 4, 10, 13, 16}) job.Flags[item + 1] = 1;
        job.Write(true);
        const auto coh = ReadResult(job.Result("EEG", 4), 6, 1);
        const auto prob = ReadResult(job.Result("EEG", 10), 6, 1);
        // Matrix indices are 0-based: [0][3] is the coupled pair, electrodes 1 and 4; [1][2] is
        // electrodes 2 and 3, both plain noise.
        EXPECT_GT(coh[0][0][3], 0.5) << hann;
        EXPECT_LT(prob[0][0][3], 1e-6) << hann;
        EXPECT_LT(coh[0][1][2], 0.2) << hann;  // independent electrodes
        EXPECT_GT(prob[0][1][2], 1e-3) << hann;
        // The coupling across electrodes carries over to the pair of ROIs holding them.
        const auto roiProb = ReadResult(job.Result("ROI", 10), 2, 1);
        EXPECT_LT(roiProb[0][0][1], 1e-6) << hann;
        const auto roiPhaseProb = ReadResult(job.Result("ROI", 13), 2, 1);
        EXPECT_LT(roiPhaseProb[0][0][1], 1e-6) << hann;
        const auto roiLag = ReadResult(job.Result("ROI", 16), 2, 1);
        EXPECT_GT(roiLag[0][0][1], 0.5) << hann;
    }
}

TEST(ConnectivityOutput, RoiActivityTexts) {
    TTempDir dir;
    const int ne = 6, frames = 100;
    WriteBlockRoiMatrix(dir.File("r.ROIspinv"), 2, ne);
    const auto v = NoiseEpochs(1, frames, ne, 4);
    std::string text;
    for (int t = 0; t < frames; ++t) {
        // The input text holds one line per frame with ne fields, CRLF-terminated.
        for (int e = 0; e < ne; ++e) text += SciField(v[t * ne + e]);
        text += "\r\n";
    }
    WriteTextFile(dir.File("s1.txt"), text);
    TConnectivityWork W;
    SetBands(W, {{8, 12}});
    // 128 is only the epoch length for allocation; the text is read as `frames` frames.
    AllocConnectivityWork(W, ne, 128, dir.File("r.ROIspinv"));
    WriteRoiActivityTexts(IdleProgress(), W, dir.File("s1.txt"), frames, ne, false, false);
    // With both kinds off, no file is written.
    EXPECT_FALSE(FileExists(dir.File("s1-SqrAct@Rois.txt")));
    WriteRoiActivityTexts(IdleProgress(), W, dir.File("s1.txt"), frames, ne, true, true);
    const auto sqr = ReadTextLines(dir.File("s1-SqrAct@Rois.txt"));
    const auto xyz = ReadTextLines(dir.File("s1-XyzAct@Rois.txt"));
    // SqrAct has one line per frame with one value per ROI; XyzAct has three lines per frame (one
    // per component), 100 × 3 = 300.
    ASSERT_EQ(sqr.size(), 100u);
    ASSERT_EQ(xyz.size(), 300u);
    for (int t : {0, 57, 99}) {
        ASSERT_EQ(SplitBlanks(sqr[t]).size(), 2u);
        for (int r = 0; r < 2; ++r) {
            double power = 0;
            for (int c = 0; c < 3; ++c) {
                double y = 0, parsed = 0;
                for (int e = 0; e < ne; ++e) {
                    double x = 0;  // the value as written to the text
                    // The expected value is built from the number as it was written to the text,
                    // not the original float, so rounding in the text does not count against the
                    // routine.
                    ASSERT_TRUE(ParseNumber(TrimBlanks(SciText15(v[t * ne + e])), x));
                    // Row 3r + c + 1 of ConnRoiTransf (1-based) is component c of ROI r, applied
                    // to the electrode values.
                    y += static_cast<double>(W.ConnRoiTransf[3 * r + c + 1][e + 1]) * x;
                }
                ASSERT_TRUE(ParseNumber(SplitBlanks(xyz[3 * t + c])[r], parsed));
                EXPECT_NEAR(parsed, y, 1e-5 * (1 + std::fabs(y)));
                // SqrAct is the sum of the squares of the three components.
                power += y * y;
            }
            double parsed = 0;
            ASSERT_TRUE(ParseNumber(SplitBlanks(sqr[t])[r], parsed));
            EXPECT_NEAR(parsed, power, 1e-5 * (1 + power));
        }
    }
    FreeConnectivityWork(W);
}

TEST(ConnectivityOutput, OverflowIsRefusedNamingTheInput) {
    // EEG values whose squares leave the single-precision range, moderately
    // (1e20) and at its edge (3e38): no "NAN"/"INF" output, no misleading
    // flat-channel message, nothing written.
    for (float scale : {1e20f, 3e38f}) {
        TTempDir dir;
        const int nr = 2, ne = 6, ntf = 64;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1, 1);
        std::vector<float> v(static_cast<size_t>(ntf) * ne);
        for (float& x : v) x = scale * u(rng);
        WriteFloatFile(dir.File("big.eegb"), v);
        WriteBlockRoiMatrix(dir.File("r.ROIspinv"), nr, ne);
        TConnectivityWork W;
        SetBands(W, {{4, 8}});
        AllocConnectivityWork(W, ne, ntf, dir.File("r.ROIspinv"));
        // MessageOf yields the error text of the call, or "(no error)" when it returns normally.
        EXPECT_EQ(
            MessageOf(
                [&] { AddEegFileToConnectivity(IdleProgress(), W, dir.File("big.eegb"), ntf, ntf, ne, false, 1.0f); }),
            "The cross-spectra for " + dir.File("big.eegb") + " are beyond the single-precision range: nothing written")
            << scale;
        EXPECT_EQ(
            MessageOf([&] { WriteRoiActivityTexts(IdleProgress(), W, dir.File("big.eegb"), ntf, ne, true, true); }),
            "The ROI activity of " + dir.File("big.eegb") + " is beyond the single-precision range: nothing written")
            << scale;
        // Neither call may leave a file behind.
        EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"big.eegb", "r.ROIspinv"})) << scale;
        FreeConnectivityWork(W);
    }
}

TEST(ConnectivityOutput, AJobLeavesAllItsFilesOrNone) {
    // Electrodes 7 and 8 are outside every ROI and identical: the ROI results
    // can be computed, the electrode results cannot.
    TTempDir dir;
    const int nr = 2, ne = 8, ntf = 64, epochs = 20;
    auto v = NoiseEpochs(epochs, ntf, ne, 13);
    // Every frame sets electrode 8 (index 7) to electrode 7 (index 6).
    for (size_t f = 0; f < v.size() / ne; ++f) v[f * ne + 7] = v[f * ne + 6];
    WriteFloatFile(dir.File("all.eegb"), v);
    WriteBlockRoiMatrix(dir.File("r.ROIspinv"), nr, ne);
    TConnectivityWork W;
    SetBands(W, {{4, 12}});
    AllocConnectivityWork(W, ne, ntf, dir.File("r.ROIspinv"));
    int32_t n = 0;
    // n receives the epoch count, passed later as the job's epoch count.
    AddBigEegFileToConnectivity(IdleProgress(), W, dir.File("all.eegb"), ntf, ntf, ne, false, 4.0f, n);
    TIntVector flags, bins;
    CountBandBins(W, bins, 4.0f);
    AllocIntVector(ConnOutputItems, flags);
    FillIntVector(flags, 1);
    const std::string base = dir.File("study.crss");
    auto write = [&](bool eeg) {
        return MessageOf([&] {
            WriteConnectivityResults(IdleProgress(), W, base, n, ne, ntf, ntf, UserDefinedBands, 256, -100, 0, 4.0f,
                                     flags, bins, eeg);
        });
    };
    const std::set<std::string> inputs = {"all.eegb", "r.ROIspinv"};
    // The electrode pair fails, so no file is written, not even the ROI results that could be
    // computed.
    EXPECT_EQ(write(true),
              "Identical or flat channels: can't compute the dependence of electrodes 7 and 8 in band 1 of " + base);
    EXPECT_EQ(FilesIn(dir.Path()), inputs);
    EXPECT_EQ(write(false), "(no error)");
    // ROI files only: one for each named item, 2 to 19.
    EXPECT_EQ(FilesIn(dir.Path()).size(), inputs.size() + 18);
    // Cross-spectra beyond the single-precision range are named as such, not
    // as a singular pair, and nothing is written.
    for (const auto& f : FilesIn(dir.Path()))
        if (!inputs.count(f)) std::filesystem::remove(dir.File(f));
    // Band 1, diagonal element 2 of the ROI cross-spectra, set directly to infinity.
    W.ConnRoiCrss[1][2][2] = INFINITY;
    EXPECT_EQ(write(false),
              "The cross-spectra for " + base + " are beyond the single-precision range: nothing written");
    EXPECT_EQ(FilesIn(dir.Path()), inputs);
    FreeConnectivityWork(W);
}
