#pragma once
// Shared helpers of the connectivity tests: band tables, ROI matrices and
// synthetic epochs.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "uCrsStuff19.h"

// Bands given as (low, high) in Hz.
inline void SetBands(TConnectivityWork& W, const std::vector<std::pair<float, float>>& bands) {
    FreeBandTable(W.Bands);
    AllocMatrix(static_cast<int32_t>(bands.size()), 2, W.Bands.BandTable);
    W.Bands.NumBands = static_cast<int32_t>(bands.size());
    for (size_t b = 0; b < bands.size(); ++b) {
        W.Bands.BandTable[static_cast<int>(b) + 1][1] = bands[b].first;
        W.Bands.BandTable[static_cast<int>(b) + 1][2] = bands[b].second;
    }
}

// An ROI matrix file: ROI r mixes electrodes 3(r-1)+1..3r through a fixed
// random 3 x 3 block (so ROIs of independent electrodes are independent).
inline void WriteBlockRoiMatrix(const std::string& file, int nr, int ne, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> v = {static_cast<float>(nr), static_cast<float>(ne)};
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < 3; ++c)
            for (int e = 0; e < ne; ++e) v.push_back(e / 3 == r ? u(rng) + (e % 3 == c ? 2.0f : 0.0f) : 0.0f);
    WriteFloatFile(file, v);
}

// Epochs of independent Gaussian noise, frame after frame, as float32.
inline std::vector<float> NoiseEpochs(int epochs, int ntf, int ne, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0, 1);
    std::vector<float> v(static_cast<size_t>(epochs) * ntf * ne);
    for (float& x : v) x = g(rng);
    return v;
}
