#pragma once
// Rounding of reals to integers: nearest, exact halves to the even neighbour
// (2.5 -> 2, 3.5 -> 4), the rule of every rounding in the system.
#include <cmath>
#include <cstdint>
#include <string>

#include "StmxErrors.h"

inline long double RoundHalfEvenE(long double x) {
    long double r = std::floor(x);
    long double diff = x - r;
    if (diff > 0.5L) return r + 1;
    if (diff < 0.5L) return r;
    return std::fmod(r, 2.0L) == 0 ? r : r + 1;
}

// Rounds to a 64-bit integer; false when x is not finite or out of range.
inline bool TryRoundToInt64(long double x, int64_t& out) {
    if (!std::isfinite(x)) return false;
    long double r = RoundHalfEvenE(x);
    if (r < -9.2233720368547758e18L || r >= 9.2233720368547758e18L) return false;
    out = static_cast<int64_t>(r);
    return true;
}

// Rounds to a 32-bit integer; false when x is not finite or out of range.
inline bool TryRoundToInt32(long double x, int32_t& out) {
    int64_t v;
    if (!TryRoundToInt64(x, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Rounds an integer header field stored as float32; throws with `what`
// when it cannot be an integer (NaN, infinite, beyond 32 bits).
inline int32_t RoundHeaderField(float stored, const std::string& what) {
    int32_t v;
    if (!TryRoundToInt32(stored, v)) throw StmxError(what);
    return v;
}
