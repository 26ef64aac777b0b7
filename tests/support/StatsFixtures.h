#pragma once
// Shared pieces of the statistics engine and test driver tests: generator
// state scopes, label sources that enumerate or record labellings, and small
// data makers.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "RandEngines.h"
#include "uMatToolsDynSingle33.h"
#include "uRandom05.h"
#include "ThreadScope.h"

// Program-start generator state and a fixed tick for the test's lifetime.
struct TGeneratorScope {
    explicit TGeneratorScope(uint32_t tick = 777) {
        ResetMrgState();
        SetShuffleState(0);
        SetTickSource([tick] { return tick; });
    }
    ~TGeneratorScope() {
        SetTickSource({});
        ResetMrgState();
        SetShuffleState(0);
    }
};

// Feeds given labellings in order: sign patterns (1 keep, 0 flip), group
// code vectors or permutations (1-based subject numbers).
class TListLabelSource : public TLabelSource {
public:
    std::vector<std::vector<int32_t>> labellings;
    size_t next = 0;
    int starts = 0;
    void Start() override { ++starts; }
    void NextSigns(int32_t n, uint8_t* keep) override {
        const auto& l = labellings.at(next++);
        for (int32_t i = 0; i < n; ++i) keep[i] = static_cast<uint8_t>(l.at(static_cast<size_t>(i)));
    }
    void NextGroups(TIntVector& g) override { Copy(g); }
    void NextPermutation(TIntVector& p) override { Copy(p); }

private:
    void Copy(TIntVector& v) {
        const auto& l = labellings.at(next++);
        for (int32_t i = 1; i <= v.Count; ++i) v[i] = l.at(static_cast<size_t>(i - 1));
    }
};

// The program's label source, remembering every labelling it gives.
class TRecordingLabelSource : public TMrgLabelSource {
public:
    std::vector<std::vector<int32_t>> labellings;
    void NextSigns(int32_t n, uint8_t* keep) override {
        TMrgLabelSource::NextSigns(n, keep);
        labellings.emplace_back(keep, keep + n);
    }
    void NextGroups(TIntVector& g) override {
        TMrgLabelSource::NextGroups(g);
        labellings.emplace_back(g.begin(), g.end());
    }
    void NextPermutation(TIntVector& p) override {
        TMrgLabelSource::NextPermutation(p);
        labellings.emplace_back(p.begin(), p.end());
    }
};

inline TMatrix MakeMatrix(int rows, int cols, const std::function<float(int, int)>& f) {
    TMatrix m;
    AllocMatrix(rows, cols, m);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) m[i][j] = f(i, j);
    return m;
}

inline TMatrix MakeRows(std::initializer_list<std::initializer_list<float>> rows) {
    TMatrix m;
    AllocMatrix(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows.begin()->size()), m);
    int i = 1;
    for (auto& r : rows) {
        int j = 1;
        for (float x : r) m[i][j++] = x;
        ++i;
    }
    return m;
}

inline TIntVector MakeInts(std::initializer_list<int32_t> v) {
    TIntVector r;
    AllocIntVector(static_cast<int32_t>(v.size()), r);
    int i = 1;
    for (int32_t x : v) r[i++] = x;
    return r;
}

inline std::vector<float> Values(const TVector& v) { return std::vector<float>(v.begin(), v.end()); }

// Standard normal deviates from a fixed seed (Box-Muller on mt19937, the same
// on every platform).
class TNormalSource {
public:
    explicit TNormalSource(uint32_t seed) : gen_(seed) {}
    double operator()() {
        const double u1 = (gen_() + 0.5) / 4294967296.0, u2 = (gen_() + 0.5) / 4294967296.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937 gen_;
};
