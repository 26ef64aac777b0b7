#include "uRandom05.h"

#include <time.h>

#include <climits>
#include <cmath>
#include <utility>

#include "StmxErrors.h"

namespace {

using E = long double;

constexpr E m1 = 4294949027.0L;
constexpr E m2 = 4294934327.0L;
constexpr E a12 = 1154721.0L;
constexpr E a14 = 1739991.0L;
constexpr E a15n = 1108499.0L;
constexpr E a21 = 1776413.0L;
constexpr E a23 = 865203.0L;
constexpr E a25n = 1641052.0L;
constexpr E norm = 2.3283163396834613e-10L;

// The state at program start: all ten values 12345.
E s10 = 12345, s11 = 12345, s12 = 12345, s13 = 12345, s14 = 12345;
E s20 = 12345, s21 = 12345, s22 = 12345, s23 = 12345, s24 = 12345;
uint32_t shuffleState = 0;
std::function<uint32_t()> tickSource;

// p - k*m with k the nearest integer (ties to even, the rounding mode) to
// the quotient p/m, range-checked to 32 bits as the recurrences require. The
// quotient is formed by a multiplication with 1/m; only when that lands
// within 1e-6 of a half-integer (or out of range) does the division decide.
E ReduceModulo(E p, E m, E invm) {
    E q = p * invm;
    long long k = 0;
    bool decided = std::fabs(q) < 2147483000.0L;
    if (decided) {
        k = std::llrint(q);
        decided = std::fabs(std::fabs(q - static_cast<E>(k)) - 0.5L) > 1e-6L;
    }
    if (!decided) {
        q = p / m;
        if (!(std::fabs(q) < 2147483648.0L)) throw StmxError("Range check error");
        k = std::llrint(q);
    }
    if (k < INT32_MIN || k > INT32_MAX) throw StmxError("Range check error");
    p -= static_cast<E>(k) * m;
    if (p < 0) p += m;
    return p;
}

}  // namespace

long double Mrg32k5aUniform() {
    E p1 = a12 * s13 - a15n * s10;
    if (p1 > 0) p1 -= a14 * m1;
    p1 += a14 * s11;
    p1 = ReduceModulo(p1, m1, 1 / m1);
    s10 = s11;
    s11 = s12;
    s12 = s13;
    s13 = s14;
    s14 = p1;

    E p2 = a21 * s24 - a25n * s20;
    if (p2 > 0) p2 -= a23 * m2;
    p2 += a23 * s22;
    p2 = ReduceModulo(p2, m2, 1 / m2);
    s20 = s21;
    s21 = s22;
    s22 = s23;
    s23 = s24;
    s24 = p2;

    return p1 > p2 ? (p1 - p2) * norm : (p1 - p2 + m1) * norm;
}

void RandomizeMrg() {
    E* state[] = {&s10, &s11, &s12, &s13, &s14, &s20, &s21, &s22, &s23, &s24};
    for (E* s : state) {
        const E u = Mrg32k5aUniform();
        const uint32_t t = TickCountMs();
        *s = u * static_cast<E>(t);
    }
}

void ResetMrgState() { s10 = s11 = s12 = s13 = s14 = s20 = s21 = s22 = s23 = s24 = 12345.0L; }

void ShuffleIntVector(TIntVector& items) {
    for (int32_t i = items.Count; i >= 2; --i) {
        shuffleState = shuffleState * 134775813u + 1u;
        const int32_t j = 1 + static_cast<int32_t>((static_cast<uint64_t>(shuffleState) * static_cast<uint32_t>(i)) >> 32);
        std::swap(items[i], items[j]);
    }
}

uint32_t ShuffleState() { return shuffleState; }
void SetShuffleState(uint32_t state) { shuffleState = state; }

uint32_t TickCountMs() {
    if (tickSource) return tickSource();
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps at 2^32 like the system counter
}

void SetTickSource(std::function<uint32_t()> source) { tickSource = std::move(source); }
