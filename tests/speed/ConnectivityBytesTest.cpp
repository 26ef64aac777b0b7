// Connectivity: the engine that accumulates epochs and computes pairs on all
// cores writes every result file of the engine it replaced, byte for byte,
// and fails with the same message on the same input, on one thread and all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include "ConnectivityFixtures.h"
#include "OldEngines.h"
#include "SpeedFixtures.h"
#include "uCrsStuff17.h"
#include "uCrsStuff19.h"

using namespace speed_test;

namespace {

// An ROI matrix of nr ROIs over ne electrodes (dense random weights).
void WriteRoiMatrix(const std::string& file, int nr, int ne, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> v = {static_cast<float>(nr), static_cast<float>(ne)};
    for (int i = 0; i < 3 * nr * ne; ++i) v.push_back(u(rng));
    WriteFloatFile(file, v);
}

// Epochs of correlated noise (a common source and each channel's own),
// frame after frame, as float32 (".eegb").
void WriteEpochs(const std::string& file, int epochs, int ntf, int ne, unsigned seed, bool flatChannel = false) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0, 1);
    std::vector<float> v;
    for (int t = 0; t < epochs * ntf; ++t) {
        const float common = g(rng);
        for (int e = 0; e < ne; ++e) v.push_back(flatChannel && e == 1 ? 3.0f : 0.5f * common + g(rng));
    }
    WriteFloatFile(file, v);
}

// Every file a job left in dir (name -> bytes), the inputs aside.
std::map<std::string, std::string> Results(const TTempDir& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = e.path().filename().string();
        if (name.find(".txt") == std::string::npos) continue;
        out[name] = ReadWholeFile(e.path().string());
        std::filesystem::remove(e.path());
    }
    return out;
}

struct TJob {
    int ne, nr, ntf, epochs;
    bool avgRef, big, taper;
    std::vector<std::pair<float, float>> bands;
    bool flatChannel = false;
    int ntf2 = 0;  // epochs padded to this length (0: ntf)
};

// One job (ROI activity texts, epochs, every result) with the old engine or
// the new one; its error message, "" when none.
std::string RunConnectivity(const TTempDir& dir, const TJob& job, bool old) {
    const std::string roi = dir.File("rois.ROIspinv"), eeg = dir.File("epochs.eegb");
    const int ntf2 = job.ntf2 > 0 ? job.ntf2 : job.ntf;
    const float freqRes = 256.0f / static_cast<float>(ntf2);
    TConnectivityWork W;
    try {
        SetBands(W, job.bands);
        AllocConnectivityWork(W, job.ne, ntf2, roi);
        int32_t epochs = 0;
        if (job.big) {
            if (old)
                OldEngine::AddBigEegFileToConnectivity(W, eeg, job.ntf, ntf2, job.ne, job.avgRef, freqRes, epochs);
            else
                AddBigEegFileToConnectivity(IdleProgress(), W, eeg, job.ntf, ntf2, job.ne, job.avgRef, freqRes, epochs);
        } else {
            TVector window;
            AllocVector(ntf2, window);
            for (int t = 1; t <= ntf2; ++t) window[t] = 0.5f - 0.5f * std::cos(6.2831853f * (t - 1) / ntf2);
            for (int k = 0; k < job.epochs; ++k) {
                if (job.taper && old)
                    OldEngine::AddEegFileToConnectivity2(W, eeg, job.ntf, ntf2, job.ne, job.avgRef, freqRes, window);
                else if (job.taper)
                    AddEegFileToConnectivity2(IdleProgress(), W, eeg, job.ntf, ntf2, job.ne, job.avgRef, freqRes,
                                              window);
                else if (old)
                    OldEngine::AddEegFileToConnectivity(W, eeg, job.ntf, ntf2, job.ne, job.avgRef, freqRes);
                else
                    AddEegFileToConnectivity(IdleProgress(), W, eeg, job.ntf, ntf2, job.ne, job.avgRef, freqRes);
            }
            epochs = job.epochs;
        }
        TIntVector bins, flags;
        CountBandBins(W, bins, freqRes);
        AllocIntVector(ConnOutputItems, flags);
        FillIntVector(flags, 1);
        if (old) {
            OldEngine::WriteRoiActivityTexts(W, eeg, job.ntf, job.ne, true, true);
            OldEngine::WriteConnectivityResults(W, dir.File("out.crss"), epochs, job.ne, job.ntf, ntf2, Classical1, 256,
                                                -100, -100, freqRes, flags, bins, true);
        } else {
            WriteRoiActivityTexts(IdleProgress(), W, eeg, job.ntf, job.ne, true, true);
            WriteConnectivityResults(IdleProgress(), W, dir.File("out.crss"), epochs, job.ne, job.ntf, ntf2, Classical1,
                                     256, -100, -100, freqRes, flags, bins, true);
        }
    } catch (const StmxError& e) {
        FreeConnectivityWork(W);
        return e.what();
    }
    FreeConnectivityWork(W);
    return "";
}

// The old engine's error ("" when none).
std::string CompareJobs(const TJob& job, const std::string& what) {
    TTempDir dir;
    WriteRoiMatrix(dir.File("rois.ROIspinv"), job.nr, job.ne, static_cast<unsigned>(job.nr));
    WriteEpochs(dir.File("epochs.eegb"), job.big ? job.epochs : 1, job.ntf, job.ne, 3, job.flatChannel);
    const std::string oldError = RunConnectivity(dir, job, true);
    const auto old = Results(dir);
    for (int threads : ThreadCounts()) {
        TThreadScope scope(threads);
        const std::string error = RunConnectivity(dir, job, false);
        const auto now = Results(dir);
        EXPECT_EQ(oldError, error) << what;
        EXPECT_EQ(old.size(), now.size()) << what;
        for (const auto& [name, bytes] : old) {
            const auto it = now.find(name);
            EXPECT_TRUE(it != now.end() && bytes == it->second) << what << ": " << name << " differs";
        }
    }
    if (oldError.empty()) {
        EXPECT_GE(old.size(), 36u) << what;
    }
    return oldError;
}

const std::vector<std::pair<float, float>> kBands = {{1, 4}, {8, 12}, {2, 40}, {30, 30}};

}  // namespace

TEST(ConnectivityBytes, SizesAndKindsOfEpochs) {
    CompareJobs({19, 1, 64, 12, true, true, false, kBands}, "19 electrodes, 1 ROI, long file");
    CompareJobs({19, 5, 64, 12, false, true, false, kBands}, "19 electrodes, 5 ROIs, long file");
    CompareJobs({64, 37, 128, 9, true, true, false, kBands}, "64 electrodes, 37 ROIs, long file");
    CompareJobs({64, 100, 64, 40, true, true, false, {{1, 20}}}, "64 electrodes, 100 ROIs");
    CompareJobs({19, 7, 64, 14, true, false, true, kBands}, "19 electrodes, 7 ROIs, tapered epochs");
    CompareJobs({3, 2, 32, 9, false, false, false, kBands}, "3 electrodes, 2 ROIs, epochs");
    CompareJobs({128, 9, 128, 9, true, true, false, kBands}, "128 electrodes, 9 ROIs, long file");
    // Epochs around a power of two, padded.
    CompareJobs({19, 4, 63, 12, false, true, false, kBands, false, 64}, "63 frames padded to 64, long file");
    CompareJobs({19, 4, 65, 8, true, false, true, kBands, false, 128}, "65 frames padded to 128, tapered epochs");
}

TEST(ConnectivityBytes, SingularPairsAndFlatChannelsFailAlike) {
    // Too few epochs for 6 x 6 pair matrices; a channel without variation
    // (no Fourier amplitude to normalise).
    EXPECT_NE(CompareJobs({19, 6, 64, 1, false, true, false, kBands}, "one epoch").find("Singular"), std::string::npos);
    EXPECT_NE(CompareJobs({19, 6, 64, 3, false, true, false, kBands, true}, "a flat channel").find("Zero Fourier"),
              std::string::npos);
    EXPECT_NE(CompareJobs({1, 2, 64, 4, false, true, false, kBands}, "one electrode").find("at least 2 electrodes"),
              std::string::npos);
}
