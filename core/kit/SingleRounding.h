#pragma once
// Deciding the single-precision rounding of an extended-precision sum from a
// faster double-precision sum. The double sum and the extended sum of m exact
// products (products of two singles are exact in double) both lie within
// about (m - 1)·2^-53·Σ|terms| of the exact sum; a bound of
// DoubleSumRelBound(m)·Σ|terms| covers both, and the rounding of the
// magnitudes and of the interval ends.
#include <cmath>

inline double DoubleSumRelBound(double m) { return (m + 4) * 0x1p-52; }

// Single rounding of an extended sum known to lie in [sum - bound,
// sum + bound]: rounding is monotonic, so when both ends round to the same
// single so does the sum. False when the interval does not decide (the caller
// then rounds the extended sum itself).
inline bool DecidedSingle(double sum, double bound, float& y) {
    const double lo = sum - bound, hi = sum + bound;
    if (!std::isfinite(bound) || static_cast<float>(lo) != static_cast<float>(hi)) return false;
    y = static_cast<float>(lo);
    return true;
}
