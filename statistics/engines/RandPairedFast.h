#pragma once
// The paired t engine without smoothing, on vector units (internal to the
// engines). Relabellings are summed four at a time in registers, subjects in
// row order, so every sum is the float sum of the plain course. The t values
// are then decided in double precision where the double result and a bound
// on its distance to the extended one round to the same single, and computed
// in extended precision where they do not:
//  - without exceedence counting only the three extremes are needed: a cheap
//    single-precision interval of t|t|/(n - 1) per variable leaves a few
//    candidates per relabelling for each extreme, and only those are
//    computed exactly;
//  - with exceedence counting every t is decided (double, else extended).
// Whatever the path, the values are those of TPairedExact.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Progress.h"
#include "RandThresholds.h"
#include "uMatToolsDynSingle33.h"

// The exact paired t of variable j (0-based) without smoothing, from its
// float sum S: m = fl(S/n); v = Q/n - m^2 in extended, 0 when at or below
// the rounding floor 2^-22 Q; a variance of 0 becomes 1; t = sqrt(n-1) m / sqrt(v).
struct TPairedExact {
    int32_t n = 0;
    long double c = 0;                    // sqrt(n - 1)
    const long double* Qn = nullptr;      // Q_j / n
    const long double* floor = nullptr;   // 2^-22 Q_j
    float T(float S, int32_t j) const {
        const float m = static_cast<float>(static_cast<double>(S) / static_cast<double>(n));
        long double v = Qn[j] - static_cast<long double>(m) * m;
        if (v <= floor[j]) v = 0;
        long double w = v;
        if (w == 0) w = 1;
        return static_cast<float>(c * m / std::sqrt(w));
    }
};

class TPairedFast {
public:
    // True when the machine has the vector units the kernels use.
    static bool Available();
    // With events, the program's events run per block of variables.
    TPairedFast(const TMatrix& d, const TPairedExact& exact, TProgress* events = nullptr);
    // The labellings q0..q1-1 of a batch (keep flags, n per labelling;
    // labelling q is distribution element r0 + q): extremes into mx, mn, ab
    // and, when thr is set, exceedence counts into V.
    void Chunk(const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn, float* ab,
               const TMatrix* thr, TExcCounts* V) const;

private:
    const TMatrix& d_;
    int32_t n_, J_;
    TPairedExact exact_;
    std::vector<float> QnF_, floorF_;     // single forms for the interval kernel
    std::vector<int32_t> varOk_;          // -1 where the interval kernel applies
    std::vector<double> Qhi_, Qlo_, floorD_;  // Q/n = Qhi + Qlo exactly; the floor
};
