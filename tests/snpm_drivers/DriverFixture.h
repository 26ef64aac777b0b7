#pragma once
// Running the test drivers on small files in a temporary folder, with the
// generator at its start state and a fixed tick, and reference statistics
// from the engines on rows made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Progress.h"
#include "RandEngines.h"
#include "ResultFiles.h"
#include "SafeOutput.h"
#include "StatsFixtures.h"
#include "StmxErrors.h"
#include "TestDrivers.h"
#include "TestFiles.h"
#include "TextNum.h"
#include "VoxelGrid.h"

struct DriverFixture : ::testing::Test {
    TTempDir dir;
    TGeneratorScope generator;
    THeadlessProgress progress;
    TTestWork w;
    TTestChoices c;
    // The turns of the events while the subjects of the first run but the
    // last are read (the last one's run on into the engine's).
    int readingEventRuns = 0;

    void SetUp() override {
        PrepareTestWork(w);
        c.SaveFN1 = File("reg");
        c.SaveFN2 = File("res");
        w.Nrand = 0;
        progress.OnEventsRun = [this] {
            if (progress.Starts == 1 && progress.Steps >= 1 && progress.Steps < w.NumFiles) ++readingEventRuns;
        };
    }

    std::string File(const std::string& name) const { return dir.File(name); }
    // Runs a driver with the program's label source.
    TTestOutcome Run(TTestDriver driver) { return driver(w, c, TRandEnv(progress)); }
    // The message of the job error a driver ends with ("" when none).
    std::string Failure(TTestDriver driver) {
        try {
            Run(driver);
        } catch (const StmxError& e) {
            return e.what();
        }
        return "";
    }
    // The files of the folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every matrix and vector of the run is released.
    static bool DataFreed(const TTestWork& w) {
        for (const TMatrix* m : {&w.MatA, &w.MatB, &w.MatData, &w.CorrCoeff, &w.RandCorrCoeff, &w.Intercept,
                                 &w.Slope, &w.StandDev, &w.MatDataA, &w.MatDataB})
            if (m->Rows != 0 || m->Items != nullptr) return false;
        return w.BaseA.Count == 0 && w.BaseB.Count == 0 && w.StatVec.Count == 0 && w.Groups.Count == 0;
    }
};

// Text of lines of numbers, CR LF ends.
inline std::string Lines(const std::vector<std::vector<double>>& rows) {
    std::string s;
    for (const auto& r : rows) {
        for (size_t i = 0; i < r.size(); ++i) s += (i ? " " : "") + GeneralText(r[i], 9);
        s += "\r\n";
    }
    return s;
}

// The t statistic the paired engine gives for rows (n x J), as float values.
inline std::vector<float> PairedStat(const std::vector<std::vector<float>>& rows, float s = 0) {
    TMatrix d = MakeMatrix(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()),
                           [&](int i, int j) { return rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]; });
    TVector stat;
    TRandResult r;
    TMatrix thr, probs;
    AllocMatrix(3, 10, thr);
    AllocMatrix(3, 10, probs);
    THeadlessProgress p;
    RandPairedTest(TRandEnv(p), 0, 10, s, d, stat, r, thr, probs);
    return std::vector<float>(stat.begin(), stat.end());
}

// The t statistic of the independent engine for rows and group codes.
inline std::vector<float> IndependentStat(const std::vector<std::vector<float>>& rows, const std::vector<int>& groups,
                                          float s = 0) {
    TMatrix d = MakeMatrix(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()),
                           [&](int i, int j) { return rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]; });
    TIntVector g;
    AllocIntVector(static_cast<int32_t>(groups.size()), g);
    for (size_t i = 0; i < groups.size(); ++i) g.Items[i] = groups[i];
    TVector stat;
    TRandResult r;
    TMatrix thr, probs;
    AllocMatrix(3, 10, thr);
    AllocMatrix(3, 10, probs);
    THeadlessProgress p;
    RandIndependentTest(TRandEnv(p), 0, 10, s, d, stat, r, g, thr, probs);
    return std::vector<float>(stat.begin(), stat.end());
}

// A text matrix of B values per line, as the writers write it.
inline std::string StatText(const std::vector<float>& v, size_t B) {
    std::string s;
    for (size_t l = 0; l + B <= v.size(); l += B) {
        for (size_t e = 0; e < B; ++e) AppendSciField(s, v[l + e]);
        s += "\r\n";
    }
    return s;
}

inline size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }
