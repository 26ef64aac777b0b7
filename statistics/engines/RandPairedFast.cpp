/*
 * Computes the paired-t randomisation statistics with AVX2 and FMA, processing up to four sign
 * relabellings at once. The constructor caches each variable's Q/n and variance floor from
 * TPairedExact in single precision and as a double pair. Chunk builds ±1 signs from the labels,
 * forms each relabelling's signed column sums, then takes one of two routes. The full engine (thr
 * given) gets every t from AllT and counts exceedences. The Crss form first bounds each statistic
 * with Intervals and calls exact_.T only for variables whose interval could hold the maximum, the
 * minimum or the largest absolute value.
 */
#include "RandPairedFast.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <memory>

#include "RandEngineCourse.h"

namespace {

using E = long double;
// The work loop of Chunk takes relabellings in groups of kR; the last group may be smaller and
// uses a smaller SignedSums instantiation.
constexpr int kR = 4;  // relabellings summed together

#define STOMIRA_AVX2 __attribute__((target("avx2,fma")))

// S[r][j] := the float sum over subjects i in row order of sign[r][i] * d[i][j],
// for R relabellings (signs +1 or -1; s + (±1)·d is exactly s ± d).
template <int R>
STOMIRA_AVX2 void SignedSums(const TMatrix& d, int32_t J, const float* signs, float* S) {
    const int32_t n = d.Rows;
    int32_t j = 0;
    // Sixteen columns per pass, in two 8-lane accumulators per relabelling, so each data row is
    // loaded once for all R relabellings.
    for (; j + 16 <= J; j += 16) {
        __m256 a[R][2];
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) a[r][0] = a[r][1] = _mm256_setzero_ps();
        for (int32_t i = 0; i < n; ++i) {
            const float* row = d.Items[i] + j;
            const __m256 d0 = _mm256_loadu_ps(row), d1 = _mm256_loadu_ps(row + 8);
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                // signs holds relabelling r's n values contiguously, starting at r * n.
                const __m256 sg = _mm256_set1_ps(signs[r * n + i]);
                a[r][0] = _mm256_fmadd_ps(sg, d0, a[r][0]);
                a[r][1] = _mm256_fmadd_ps(sg, d1, a[r][1]);
            }
        }
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            _mm256_storeu_ps(S + static_cast<int64_t>(r) * J + j, a[r][0]);
            _mm256_storeu_ps(S + static_cast<int64_t>(r) * J + j + 8, a[r][1]);
        }
    }
    // Leftover columns are summed in the same row order as the vector lanes, so every column's
    // float sum follows the same sequence of additions.
    for (; j < J; ++j)
        for (int r = 0; r < R; ++r) {
            float s = 0;
            for (int32_t i = 0; i < n; ++i) s = s + signs[r * n + i] * d.Items[i][j];
            S[static_cast<int64_t>(r) * J + j] = s;
        }
}

// Horizontal maximum of the eight lanes, halving the width at each step; HMin below does the same
// with minimum.
STOMIRA_AVX2 inline float HMax(__m256 v) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

STOMIRA_AVX2 inline float HMin(__m256 v) {
    __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
}

}  // namespace

// Only the CPU's support for both instruction sets is checked; every function tagged STOMIRA_AVX2
// here relies on this.
bool TPairedFast::Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Per-variable tables are filled in variable order from exact.Qn and exact.floor; the single
// copies feed Intervals, and the double copies feed AllT.
TPairedFast::TPairedFast(const TMatrix& d, const TPairedExact& exact, TProgress* events)
    : d_(d), n_(d.Rows), J_(d.Cols), exact_(exact) {
    // Reserved, then filled: the memory's pages are touched in the loop,
    // which lets the events run.
    for (auto* v : {&QnF_, &floorF_}) v->reserve(static_cast<size_t>(J_));
    varOk_.reserve(static_cast<size_t>(J_));
    for (auto* v : {&Qhi_, &Qlo_, &floorD_}) v->reserve(static_cast<size_t>(J_));
    // varOk_ is -1 (all bits set) or 0, so Intervals can load it directly as a lane mask for
    // IntervalBody.
    for (int32_t j = 0; j < J_; ++j) {
        LetEventsRunAt(events, j);
        const E qn = exact.Qn[j];
        const float qnF = static_cast<float>(qn);
        const float floorF = static_cast<float>(exact.floor[j]);  // 2^-22 Q, exact while Q is not tiny
        QnF_.push_back(qnF);
        floorF_.push_back(floorF);
        // The single interval kernel needs Q/n well inside the single range.
        varOk_.push_back((qnF >= 0x1p-100f && qnF <= 0x1p100f && static_cast<E>(floorF) == exact.floor[j]) ? -1 : 0);
        // Qn is split into a double hi and the double remainder lo, so hi + lo carries more of the
        // extended value than one double can.
        const double hi = static_cast<double>(qn);
        Qhi_.push_back(hi);
        Qlo_.push_back(static_cast<double>(qn - static_cast<E>(hi)));
        floorD_.push_back(static_cast<double>(exact.floor[j]));
    }
}

namespace {

// One 8-lane step of Intervals, where lanes that fail any check get (-inf, +inf). Worked case: m =
// 2, Q/n = 8 gives v = 4 and g = 2·2/4 = 1, matching h = t|t|/(n-1) with t = sqrt(n-1)·m/sqrt(v).
STOMIRA_AVX2 inline void IntervalBody(__m256 s, __m256 qn, __m256 fl, __m256 okv, __m256 invn, __m256& lo,
                                      __m256& hi) {
    const __m256 c18 = _mm256_set1_ps(0x1p-18f), c17 = _mm256_set1_ps(0x1p-17f);
    const __m256 four = _mm256_set1_ps(4.0f), two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f);
    const __m256 big = _mm256_set1_ps(0x1p60f), small = _mm256_set1_ps(0x1p-60f), huge = _mm256_set1_ps(0x1p100f);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity()), ninf = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    const __m256 zero = _mm256_setzero_ps();

    const __m256 m = _mm256_mul_ps(s, invn);
    const __m256 am = _mm256_and_ps(m, absMask);
    const __m256 mm = _mm256_mul_ps(m, m);
    const __m256 v = _mm256_sub_ps(qn, mm);
    const __m256 ev = _mm256_mul_ps(c18, _mm256_add_ps(qn, mm));
    // ok requires v - Ev above the floor, v > 4 Ev, and |m| ≤ 2^60; each condition is ANDed into
    // ok in turn.
    __m256 ok = _mm256_and_ps(okv, _mm256_cmp_ps(_mm256_sub_ps(v, ev), fl, _CMP_GT_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(v, _mm256_mul_ps(four, ev), _CMP_GT_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(am, big, _CMP_LE_OQ));
    // A nonzero |m| below 2^-60 is rejected, while an exact zero sum is kept.
    ok = _mm256_and_ps(ok, _mm256_or_ps(_mm256_cmp_ps(am, small, _CMP_GE_OQ), _mm256_cmp_ps(s, zero, _CMP_EQ_OQ)));
    // Lanes that already failed divide by 1 instead of v, so the division runs on an ordinary
    // value; their result is replaced by the infinite interval anyway.
    const __m256 rinv = _mm256_div_ps(one, _mm256_blendv_ps(one, v, ok));
    const __m256 g = _mm256_mul_ps(_mm256_mul_ps(m, am), rinv);
    const __m256 ag = _mm256_and_ps(g, absMask);
    // If |g| exceeds 2^100, the interval is dropped as well, so g ± |g|·e stays finite.
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(ag, huge, _CMP_LE_OQ));
    const __m256 e = _mm256_fmadd_ps(two, _mm256_mul_ps(ev, rinv), c17);
    const __m256 ae = _mm256_mul_ps(ag, e);
    lo = _mm256_blendv_ps(ninf, _mm256_sub_ps(g, ae), ok);
    hi = _mm256_blendv_ps(inf, _mm256_add_ps(g, ae), ok);
}

// Interval of h = t|t|/(n - 1) per variable, from single-precision work on
// the sums: with m = S/n (within 2^-22), v = Q/n - m^2 and its error bound
// Ev = 2^-18 (Q/n + m^2), the extended t of the exact course satisfies
// |h - g| <= |g| e, g = m|m|/v, e = 2 Ev/v + 2^-17, as long as v > 4 Ev and
// v - Ev lies above the variance floor. Elsewhere (near the floor, tiny or
// huge values, non-finite sums) the interval is (-inf, +inf), which makes the
// variable a candidate for every extreme.
STOMIRA_AVX2 void Intervals(const float* S, int32_t J, float invnF, const float* QnF, const float* floorF,
                            const int32_t* varOk, float* glo, float* ghi, float& Lmax, float& Umin, float& Amax) {
    // vL collects the largest lower bound, vU the smallest upper bound, and vA the largest lower
    // bound on |h|; vA starts at 0 because |h| ≥ 0.
    const __m256 invn = _mm256_set1_ps(invnF);
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 ninf = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    const __m256 zero = _mm256_setzero_ps();
    __m256 vL = ninf, vU = inf, vA = zero;
    int32_t j = 0;
    for (; j + 8 <= J; j += 8) {
        __m256 lo, hi;
        IntervalBody(_mm256_loadu_ps(S + j), _mm256_loadu_ps(QnF + j), _mm256_loadu_ps(floorF + j),
             _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(varOk + j))), invn, lo, hi);
        _mm256_storeu_ps(glo + j, lo);
        _mm256_storeu_ps(ghi + j, hi);
        vL = _mm256_max_ps(vL, lo);
        vU = _mm256_min_ps(vU, hi);
        // max(lo, -hi) is a lower bound on |h|: a whole interval above zero gives lo, one below
        // zero gives -hi, and one straddling zero gives a negative value, which has no effect.
        vA = _mm256_max_ps(vA, _mm256_max_ps(lo, _mm256_sub_ps(zero, hi)));
    }
    if (j < J) {
        // The last variables through the same kernel on padded lanes.
        alignas(32) float s[8] = {0}, qn[8] = {0}, fl[8] = {0}, lo8[8], hi8[8];
        alignas(32) int32_t ok8[8] = {0};
        for (int32_t k = 0; j + k < J; ++k) s[k] = S[j + k], qn[k] = QnF[j + k], fl[k] = floorF[j + k], ok8[k] = varOk[j + k];
        __m256 lo, hi;
        IntervalBody(_mm256_load_ps(s), _mm256_load_ps(qn), _mm256_load_ps(fl),
             _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(ok8))), invn, lo, hi);
        _mm256_store_ps(lo8, lo);
        _mm256_store_ps(hi8, hi);
        // Padded lanes are zero with mask 0, so they produce infinite intervals; only the real
        // lanes are merged into L, U and A.
        float L = HMax(vL), U = HMin(vU), A = HMax(vA);
        for (int32_t k = 0; j + k < J; ++k) {
            glo[j + k] = lo8[k];
            ghi[j + k] = hi8[k];
            L = std::max(L, lo8[k]);
            U = std::min(U, hi8[k]);
            A = std::max(A, std::max(lo8[k], -hi8[k]));
        }
        Lmax = L;
        Umin = U;
        Amax = A;
        return;
    }
    Lmax = HMax(vL);
    Umin = HMin(vU);
    Amax = HMax(vA);
}

// Bit mask of the variables j..j+7 that may hold an extreme.
STOMIRA_AVX2 inline int Candidates(const float* glo, const float* ghi, __m256 L, __m256 U, __m256 A) {
    // A variable can hold the maximum only if hi ≥ L, the minimum only if lo ≤ U, and the largest
    // |h| only if its furthest bound reaches A; the mask is their OR.
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 lo = _mm256_loadu_ps(glo), hi = _mm256_loadu_ps(ghi);
    const __m256 ahi = _mm256_max_ps(_mm256_and_ps(lo, absMask), _mm256_and_ps(hi, absMask));
    const __m256 c = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(hi, L, _CMP_GE_OQ), _mm256_cmp_ps(lo, U, _CMP_LE_OQ)),
                                  _mm256_cmp_ps(ahi, A, _CMP_GE_OQ));
    return _mm256_movemask_ps(c);
}

// Exact t of every variable: in double where that decides the single
// rounding of the extended value, else in extended.
STOMIRA_AVX2 void AllT(const float* S, int32_t J, int32_t n, const double* Qhi, const double* Qlo,
                       const double* floorD, const TPairedExact& exact, float* t) {
    // cd = sqrt(n - 1); for n = 10, m = 2 and v = 4, tt = 3·2/2 = 3.
    const __m256 nf = _mm256_set1_ps(static_cast<float>(n));
    const __m256d cd = _mm256_set1_pd(std::sqrt(static_cast<double>(n - 1)));
    const __m256d c50 = _mm256_set1_pd(0x1p-50), c40 = _mm256_set1_pd(0x1p40), c39 = _mm256_set1_pd(0x1p-39);
    const __m256d four = _mm256_set1_pd(4.0);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    int32_t j = 0;
    for (; j + 8 <= J; j += 8) {
        // m = fl(S/n): the single division is correctly rounded (n is exact in single).
        const __m256 m8 = _mm256_div_ps(_mm256_loadu_ps(S + j), nf);
        alignas(32) float out[8];
        int undecided = 0;
        for (int h = 0; h < 2; ++h) {
            const __m256d m = _mm256_cvtps_pd(h ? _mm256_extractf128_ps(m8, 1) : _mm256_castps256_ps128(m8));
            const __m256d a = _mm256_sub_pd(_mm256_loadu_pd(Qhi + j + 4 * h), _mm256_mul_pd(m, m));
            const __m256d v = _mm256_add_pd(a, _mm256_loadu_pd(Qlo + j + 4 * h));
            // ev bounds the rounding error of v at 2^-50 of |a| + |v|. The lane is accepted only
            // if v - ev clears the floor and ev is at most 2^-40 of v and below v/4.
            const __m256d ev = _mm256_mul_pd(c50, _mm256_add_pd(_mm256_and_pd(a, absMask), _mm256_and_pd(v, absMask)));
            __m256d ok = _mm256_cmp_pd(_mm256_sub_pd(v, ev), _mm256_loadu_pd(floorD + j + 4 * h), _CMP_GT_OQ);
            ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_mul_pd(ev, c40), v, _CMP_LE_OQ));
            ok = _mm256_and_pd(ok, _mm256_cmp_pd(v, _mm256_mul_pd(four, ev), _CMP_GT_OQ));
            const __m256d vs = _mm256_blendv_pd(_mm256_set1_pd(1.0), v, ok);
            const __m256d tt = _mm256_div_pd(_mm256_mul_pd(cd, m), _mm256_sqrt_pd(vs));
            const __m256d et = _mm256_mul_pd(_mm256_and_pd(tt, absMask), c39);
            const __m128 lo = _mm256_cvtpd_ps(_mm256_sub_pd(tt, et)), hi = _mm256_cvtpd_ps(_mm256_add_pd(tt, et));
            // t ± |t|·2^-39 brackets the true t; if both ends round to the same float, that float
            // is the value of the extended course. The double ok mask keeps its sign bit through
            // the conversion to float.
            const __m128 same = _mm_and_ps(_mm_cmpeq_ps(lo, hi), _mm256_cvtpd_ps(ok));
            _mm_storeu_ps(out + 4 * h, lo);
            // Lanes where the bracket does not decide the rounding, or that failed ok, are flagged
            // here and recomputed with exact_.T.
            undecided |= (~_mm_movemask_ps(same) & 0xf) << (4 * h);
        }
        for (int k = 0; k < 8; ++k) t[j + k] = (undecided >> k & 1) ? exact.T(S[j + k], j + k) : out[k];
    }
    // Variables past the last full block of 8 go straight to exact_.T.
    for (; j < J; ++j) t[j] = exact.T(S[j], j);
}

// Counts of t against the 3 x k exceedence levels (a value on a level counts).
STOMIRA_AVX2 void CountLevels(const float* t, int32_t J, const TMatrix& thr, TExcCounts& V) {
    // Row 1 of thr is the upper level (t ≥), row 2 the lower (t ≤), row 3 the absolute level (|t|
    // ≥); for example, t = 2.5 against an upper level of 2.5 counts. NaN matches none of the
    // three.
    const int32_t k = thr.Cols;
    V.Reset(k);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    for (int32_t i = 1; i <= k; ++i) {
        const __m256 t1 = _mm256_set1_ps(thr[1][i]), t2 = _mm256_set1_ps(thr[2][i]), t3 = _mm256_set1_ps(thr[3][i]);
        __m256i c1 = _mm256_setzero_si256(), c2 = c1, c3 = c1;
        int32_t j = 0;
        for (; j + 8 <= J; j += 8) {
            const __m256 x = _mm256_loadu_ps(t + j);
            // Subtracting the all-ones compare mask (-1) adds 1 to each lane that passed.
            c1 = _mm256_sub_epi32(c1, _mm256_castps_si256(_mm256_cmp_ps(x, t1, _CMP_GE_OQ)));
            c2 = _mm256_sub_epi32(c2, _mm256_castps_si256(_mm256_cmp_ps(x, t2, _CMP_LE_OQ)));
            c3 = _mm256_sub_epi32(c3, _mm256_castps_si256(_mm256_cmp_ps(_mm256_and_ps(x, absMask), t3, _CMP_GE_OQ)));
            if (((j >> 3) & 0xfffff) == 0xfffff) {  // drain the 32-bit lanes before they could overflow
                alignas(32) int32_t a[8], b[8], c[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(a), c1);
                _mm256_store_si256(reinterpret_cast<__m256i*>(b), c2);
                _mm256_store_si256(reinterpret_cast<__m256i*>(c), c3);
                for (int l = 0; l < 8; ++l) V(1, i) += a[l], V(2, i) += b[l], V(3, i) += c[l];
                c1 = c2 = c3 = _mm256_setzero_si256();
            }
        }
        alignas(32) int32_t a[8], b[8], c[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a), c1);
        _mm256_store_si256(reinterpret_cast<__m256i*>(b), c2);
        _mm256_store_si256(reinterpret_cast<__m256i*>(c), c3);
        for (int l = 0; l < 8; ++l) V(1, i) += a[l], V(2, i) += b[l], V(3, i) += c[l];
        // Leftover variables are counted in scalar with the same three comparisons, after the
        // vector lanes have been added into V.
        for (; j < J; ++j) {
            V(1, i) += t[j] >= thr[1][i];
            V(2, i) += t[j] <= thr[2][i];
            V(3, i) += std::fabs(t[j]) >= thr[3][i];
        }
    }
}

}  // namespace

// Fills mx, mn, ab (and V when thr is given) at indices q0..q1-1. labels holds n values per
// relabelling, with nonzero meaning +1. rr = r0 + qq is the relabelling number passed on to the
// finiteness errors.
STOMIRA_AVX2 void TPairedFast::Chunk(const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn,
                                     float* ab, const TMatrix* thr, TExcCounts* V) const {
    const int64_t J = J_;
    // Work space of this chunk, not cleared: every element is written before use.
    auto buffer = [](int64_t count) { return std::make_unique_for_overwrite<float[]>(static_cast<size_t>(count)); };
    // glo and ghi are needed only without thr, and t only with it, so the unused buffers get zero
    // elements.
    const auto signs = buffer(static_cast<int64_t>(kR) * n_), S = buffer(kR * J);
    const auto glo = buffer(thr ? 0 : J), ghi = buffer(thr ? 0 : J), t = buffer(thr ? J : 0);
    const float invn = 1.0f / static_cast<float>(n_);
    for (int64_t q = q0; q < q1; q += kR) {
        // With q1 - q0 = 10, the groups are 4, 4 and 2.
        const int R = static_cast<int>(std::min<int64_t>(kR, q1 - q));
        for (int r = 0; r < R; ++r)
            for (int32_t i = 0; i < n_; ++i) signs[r * n_ + i] = labels[(q + r) * n_ + i] ? 1.0f : -1.0f;
        switch (R) {
            case 4: SignedSums<4>(d_, J_, signs.get(), S.get()); break;
            case 3: SignedSums<3>(d_, J_, signs.get(), S.get()); break;
            case 2: SignedSums<2>(d_, J_, signs.get(), S.get()); break;
            default: SignedSums<1>(d_, J_, signs.get(), S.get()); break;
        }
        for (int r = 0; r < R; ++r) {
            const float* Sr = S.get() + r * J;
            const int64_t qq = q + r, rr = r0 + qq;
            // Full engine: all t are computed, so the extremes, the finiteness check and the level
            // counts all see every variable.
            if (thr) {
                AllT(Sr, J_, n_, Qhi_.data(), Qlo_.data(), floorD_.data(), exact_, t.get());
                RandCourse::CheckStatFinite(t.get(), J, rr);
                StatExtremes(t.get(), J, mx[qq], mn[qq], ab[qq]);
                CountLevels(t.get(), J_, *thr, V[qq]);
                continue;
            }
            float L, U, A;
            Intervals(Sr, J_, invn, QnF_.data(), floorF_.data(), varOk_.data(), glo.get(), ghi.get(), L, U, A);
            // The candidates in variable order, computed exactly.
            float tmax = -1e20f, tmin = 1e20f, tabs = -1e20f;
            const __m256 vL = _mm256_set1_ps(L), vU = _mm256_set1_ps(U), vA = _mm256_set1_ps(A);
            auto take = [&](int32_t j) {
                const float x = exact_.T(Sr[j], j);
                if (!std::isfinite(x)) RandCourse::NonFinite(x, j + 1, rr);
                tmax = x > tmax ? x : tmax;
                tmin = x < tmin ? x : tmin;
                tabs = std::fabs(x) > tabs ? std::fabs(x) : tabs;
            };
            int32_t j = 0;
            for (; j + 8 <= J_; j += 8)
                for (int bits = Candidates(glo.get() + j, ghi.get() + j, vL, vU, vA); bits; bits &= bits - 1)
                    take(j + __builtin_ctz(static_cast<unsigned>(bits)));
            for (; j < J_; ++j)
                if (ghi[j] >= L || glo[j] <= U || std::max(std::fabs(glo[j]), std::fabs(ghi[j])) >= A) take(j);
            mx[qq] = tmax;
            mn[qq] = tmin;
            ab[qq] = tabs;
        }
    }
}
