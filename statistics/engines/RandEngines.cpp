/*
 * Runs randomisation tests on the columns of a data matrix: paired and independent t, paired and
 * independent log ratios, and regression correlations. Each model class supplies what
 * RunRandomisations needs: label length, statistic count, cost and scratch estimates, DrawLabel
 * for the next labelling and ProcessChunk for a range of labellings. Each computes its statistic
 * from the fixed data and one labelling (signs, group codes or a permutation of X rows). Each
 * entry point checks shapes, builds the model and computes the observed statistic by the same
 * formulas (plus FDR maps when FdrOn) while events run. Finish then takes the observed extremes
 * and exceedence counts and hands over to RunRandomisations. RandEngineBytes estimates the same
 * course's memory beforehand.
 */
#include "RandEngines.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "MemoryBudget.h"
#include "RandEngineCourse.h"
#include "RandPairedFast.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uFDR01.h"
#include "uRandom05.h"
#include "WorkWithEvents.h"

// ---------------------------------------------------------------------------
// Label sources

void TMrgLabelSource::Start() { RandomizeMrg(); }

void TMrgLabelSource::NextSigns(int32_t n, uint8_t* keep) {
    // Each entry is 1 (keep the row's sign or its A/B order) or 0 (flip it), one uniform draw per
    // row, in row order.
    for (int32_t i = 0; i < n; ++i) keep[i] = Mrg32k5aUniform() > 0.5L ? 1 : 0;
}

void TMrgLabelSource::NextGroups(TIntVector& groups) { ShuffleIntVector(groups); }
void TMrgLabelSource::NextPermutation(TIntVector& perm) { ShuffleIntVector(perm); }

TLabelSource& ProgramLabelSource() {
    // One source, built on first use and shared by every caller that takes it from here.
    static TMrgLabelSource source;
    return source;
}

std::string InvalidFloatMessage(const std::string& what) { return "Invalid floating point operation\r\n" + what; }

namespace RandCourse {

// j is 1-based; r is the distribution element, where 1 is the observed statistic and gets no
// relabelling number: r = 3 reads " of relabelling 2".
std::string Where(int64_t j, int64_t r) {
    std::string s = " at variable " + std::to_string(j);
    if (r > 1) s += " of relabelling " + std::to_string(r - 1);
    return s;
}

void NonFinite(float x, int64_t j, int64_t r) {
    throw StmxError(InvalidFloatMessage("Statistic " + GeneralText(x, 7) + Where(j, r)));
}

void CheckStatFinite(const float* x, int64_t n, int64_t r) {
    // Stops at the first NaN or infinity and reports its position 1-based.
    for (int64_t j = 0; j < n; ++j)
        if (!std::isfinite(x[j])) NonFinite(x[j], j + 1, r);
}

void FitStatVec(TVector& StatVec, int32_t J) {
    // An empty StatVec is allocated with J entries; a non-empty one must already hold exactly J,
    // or a DimensionError is thrown.
    if (StatVec.Count == 0) AllocVector(J, StatVec);
    if (StatVec.Count != J) throw DimensionError("Matrix dimensions do not agree: StatVec");
}

void CheckMemberships(const TIntVector& Groups, int32_t n, int32_t& n1, int32_t& n2) {
    if (Groups.Count != n) throw DimensionError("Matrix dimensions do not agree: Groups");
    n1 = n2 = 0;
    // Groups is indexed 1..n here; every code must be 1 or 2, and n1 and n2 count them.
    for (int32_t i = 1; i <= n; ++i) {
        if (Groups[i] == 1)
            ++n1;
        else if (Groups[i] == 2)
            ++n2;
        else
            throw StmxError("Fatal error with memberships. Aborting.");
    }
    // Both groups need a member, since the group means divide by n1 and n2.
    if (n1 == 0 || n2 == 0) throw StmxError("Fatal error with memberships. Aborting.");
}

}  // namespace RandCourse

using namespace RandCourse;

namespace {

using E = long double;

// Float sum of ±rows: S[j] += sg * d[j] with sg = ±1 is exactly the float
// addition or subtraction of d[j].
inline void AddSignedRow(float* S, const float* d, int32_t J, float sg) {
    for (int32_t j = 0; j < J; ++j) S[j] += sg * d[j];
}

inline void AddRow(float* S, const float* d, int32_t J) {
    for (int32_t j = 0; j < J; ++j) S[j] += d[j];
}

// Q[j] := Q[j] + d[j]^2, the square and the sum in extended, stored single.
inline void AddSquaresRow(float* Q, const float* d, int32_t J) {
    for (int32_t j = 0; j < J; ++j) Q[j] = static_cast<float>(static_cast<E>(Q[j]) + static_cast<E>(d[j]) * d[j]);
}

// The same, decided in double: the double sum of Q and the exact square
// rounds to the same single as the extended sum unless it lies on a midpoint
// between two singles (or below the normal single range), where the
// extended sum decides.
inline float SquareSumDecided(float Q, float d) {
    // d * d is exact in double (two 24-bit significands give at most 48 bits), so q carries only
    // the rounding of the sum.
    const double q = static_cast<double>(Q) + static_cast<double>(d) * d;
    const uint64_t bits = std::bit_cast<uint64_t>(q);
    // The low 29 bits are the double significand bits below single precision; only their top bit
    // set means q lies exactly halfway between two singles, where rounding q again can differ from
    // rounding the extended sum. Below 2^-126 singles are subnormal and keep fewer bits, so that
    // bit test does not apply there.
    if ((bits & 0x1FFFFFFFu) == 0x10000000u || (q < 0x1p-126 && q != 0))
        return static_cast<float>(static_cast<E>(Q) + static_cast<E>(d) * d);
    return static_cast<float>(q);
}

__attribute__((target("avx2"))) void AddSquaresRowAvx2(float* Q, const float* d, int32_t J) {
    // low and mid are the midpoint mask and pattern of SquareSumDecided, applied to each 64-bit
    // lane.
    const __m256i low = _mm256_set1_epi64x(0x1FFFFFFF), mid = _mm256_set1_epi64x(0x10000000);
    const __m256d tiny = _mm256_set1_pd(0x1p-126);
    int32_t j = 0;
    for (; j + 4 <= J; j += 4) {
        const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(d + j));
        // Four variables at once: singles widened to double, then the product and the sum in
        // double, as in SquareSumDecided.
        const __m256d q = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(Q + j)), _mm256_mul_pd(x, x));
        const __m256i onMid = _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(q), low), mid);
        // Lanes below the normal single range but not zero; NaN compares false in both tests.
        const __m256d low2 = _mm256_and_pd(_mm256_cmp_pd(q, tiny, _CMP_LT_OQ),
                                           _mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_NEQ_OQ));
        const int flagged = _mm256_movemask_pd(_mm256_or_pd(_mm256_castsi256_pd(onMid), low2));
        // Any flagged lane sends the whole group of four through the scalar decision, which
        // repeats the same double sum, so the results match the scalar path lane by lane.
        if (flagged) {
            for (int k = 0; k < 4; ++k) Q[j + k] = SquareSumDecided(Q[j + k], d[j + k]);
        } else {
            _mm_storeu_ps(Q + j, _mm256_cvtpd_ps(q));
        }
    }
    // The last J mod 4 variables, one at a time.
    for (; j < J; ++j) Q[j] = SquareSumDecided(Q[j], d[j]);
}

bool HasAvx2() {
    // __builtin_cpu_init runs before the feature test, so the test also works when first reached
    // from a static initialiser; the answer is computed once.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

inline void AddSquaresRowDecided(float* Q, const float* d, int32_t J) {
    if (HasAvx2()) {
        AddSquaresRowAvx2(Q, d, J);
        return;
    }
    // Without AVX2 the scalar decision gives the same singles.
    for (int32_t j = 0; j < J; ++j) Q[j] = SquareSumDecided(Q[j], d[j]);
}

// fl32(S / n) for any n: the division correctly rounded in double and then to
// single gives the single rounding of the exact quotient.
inline float MeanOf(float S, int32_t n) {
    return static_cast<float>(static_cast<double>(S) / static_cast<double>(n));
}

// Rounding noise of a float32 sum of squares: a variance at or below
// 4 n 2^-24 Q/n = 2^-22 Q is taken as 0.
inline E VarianceFloor(float Q) { return 0x1p-22L * Q; }

// ---------------------------------------------------------------------------
// Paired t

class TPairedT {
public:
    // With events, the program's events run as the sums are taken (per row
    // of the data, per block of variables).
    TPairedT(const TMatrix& d, float s, TProgress* events = nullptr) : d_(d), n_(d.Rows), J_(d.Cols), s_(s) {
        // Squares do not change when a row's sign flips, so Q_ (each column's sum of squares) is
        // the same for every labelling and is taken once here.
        Q_.assign(static_cast<size_t>(J_), 0.0f);
        for (int32_t i = 0; i < n_; ++i) {
            LetEventsRun(events);
            AddSquaresRow(Q_.data(), d_.Items[i], J_);
        }
        // Reserved, then filled: the pages are touched in the loop, which
        // lets the events run.
        Qn_.reserve(static_cast<size_t>(J_));
        floor_.reserve(static_cast<size_t>(J_));
        for (int32_t j = 0; j < J_; ++j) {
            LetEventsRunAt(events, j);
            // Qn_ holds Q/n in extended, so Variance forms Q/n - m^2 without another pass over the
            // rows.
            Qn_.push_back(static_cast<E>(Q_[j]) / n_);
            floor_.push_back(VarianceFloor(Q_[j]));
        }
        // t = m sqrt(n - 1)/sqrt(v), with v the divisor-n variance, equals m over the usual
        // standard error s/sqrt(n).
        c_ = std::sqrt(static_cast<E>(n_ - 1));
        // exact_ keeps pointers into Qn_ and floor_, so these vectors must not be resized after
        // this line.
        exact_ = {n_, c_, Qn_.data(), floor_.data()};
        // The fast kernel is built only when UsesFast holds; otherwise ProcessChunk takes the
        // generic chunk.
        if (UsesFast(n_, s_)) fast_ = std::make_unique<TPairedFast>(d_, exact_, events);
    }

    int32_t LabelLength() const { return n_; }
    int64_t StatCount() const { return J_; }
    int64_t WorkPerLabelling() const { return Work(n_, J_, s_); }
    // E.g. n = 20 and J = 1000 with the fast kernel: (20 + 4) * 1000 = 24000.
    static int64_t Work(int32_t n, int64_t J, float s) { return (static_cast<int64_t>(n) + (UsesFast(n, s) ? 4 : 32)) * J; }
    int64_t ScratchBytes() const { return ThreadBytes(n_, J_, s_); }
    // Without smoothing, on vector units: the fast kernel (its tables).
    static bool UsesFast(int32_t n, float s) { return s == 0 && n >= 2 && n <= (1 << 24) && TPairedFast::Available(); }
    // The sums and floors (Q_, Qn_, floor_) and the fast kernel's tables
    // (three single and three double values per variable).
    static int64_t HeldBytes(int32_t n, int64_t J, float s) {
        return J * (sizeof(float) + 2 * sizeof(E) + (UsesFast(n, s) ? 3 * sizeof(float) + 3 * sizeof(double) : 0));
    }
    // A chunk: the fast kernel's four sums and two bounds (or four sums and
    // the t values) per variable; the generic one's statistic, sums and
    // smoothed variances.
    static int64_t ThreadBytes(int32_t n, int64_t J, float s) {
        if (UsesFast(n, s)) return J * 6 * sizeof(float);
        return J * (2 * sizeof(float) + (s != 0 ? sizeof(E) : 0));
    }
    void DrawLabel(TLabelSource& src, int32_t* dst) {
        // keep_ is a member used only by DrawLabel, which the course calls on its drawing thread,
        // one labelling after another.
        keep_.resize(static_cast<size_t>(n_));
        src.NextSigns(n_, keep_.data());
        // The source's sign bytes are widened to the int32 labels the course stores per labelling.
        for (int32_t i = 0; i < n_; ++i) dst[i] = keep_[i];
    }

    struct TScratch {
        std::vector<float> S;
        std::vector<E> v;
    };

    void Sums(const int32_t* keep, float* S) const {
        // Rows are added in row order, so a labelling gives the same sums on whichever thread
        // computes it.
        std::fill(S, S + J_, 0.0f);
        for (int32_t i = 0; i < n_; ++i) AddSignedRow(S, d_.Items[i], J_, keep[i] ? 1.0f : -1.0f);
    }

    E Variance(float m, int32_t j) const {
        // Divisor-n variance about the labelling's mean: Q/n is fixed and only m changes; e.g. Qn
        // = 4 and m = 2 give 0. A remainder at or below the floor is rounding noise and becomes 0.
        const E v = Qn_[j] - static_cast<E>(m) * m;
        return v <= floor_[j] ? 0 : v;
    }

    float T(float m, E v, E vbar) const {
        // s blends the variable's variance with vbar, the mean variance over all variables: s = 0
        // keeps v, s = 1 uses vbar alone.
        E w = (1 - static_cast<E>(s_)) * v + static_cast<E>(s_) * vbar;
        // A zero variance becomes 1, so t is then c * m instead of a division by zero.
        if (w == 0) w = 1;
        return static_cast<float>(c_ * m / std::sqrt(w));
    }

    // The statistic of the sums S.
    void StatFromSums(const float* S, float* out, TScratch& sc, int64_t r) const {
        E vbar = 0;
        // With smoothing, vbar needs every variable's variance first, hence two passes over the
        // variables.
        if (s_ != 0) {
            sc.v.resize(static_cast<size_t>(J_));
            E sum = 0;
            for (int32_t j = 0; j < J_; ++j) {
                sc.v[j] = Variance(MeanOf(S[j], n_), j);
                sum += sc.v[j];
            }
            vbar = sum / J_;
            for (int32_t j = 0; j < J_; ++j) out[j] = T(MeanOf(S[j], n_), sc.v[j], vbar);
        } else {
            // Without smoothing, TPairedExact forms t from the sum itself.
            for (int32_t j = 0; j < J_; ++j) out[j] = exact_.T(S[j], j);
        }
        // Any non-finite t throws, naming its variable and relabelling.
        CheckStatFinite(out, J_, r);
    }

    void Randomised(const int32_t* keep, float* out, TScratch& sc, int64_t r) const {
        sc.S.resize(static_cast<size_t>(J_));
        Sums(keep, sc.S.data());
        StatFromSums(sc.S.data(), out, sc, r);
    }

    void Observed(TVector& StatVec) const {
        // All labels 1 keep every sign: this is the observed statistic, element 1 of the
        // distributions, computed by the same code as each relabelling.
        std::vector<int32_t> all(static_cast<size_t>(n_), 1);
        TScratch sc;
        Randomised(all.data(), StatVec.Items, sc, 1);
    }

    void ProcessChunk(const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn, float* ab,
                      const TMatrix* thr, TExcCounts* V) const {
        // fast_ exists only when UsesFast held at construction.
        if (fast_)
            fast_->Chunk(labels, q0, q1, r0, mx, mn, ab, thr, V);
        else
            GenericChunk(*this, labels, q0, q1, r0, mx, mn, ab, thr, V);
    }

    void Extremes(const float* x, float& mx, float& mn, float& ab) const { StatExtremes(x, J_, mx, mn, ab); }

private:
    // The data are referenced, not owned, so the matrix must outlive the model.
    const TMatrix& d_;
    int32_t n_, J_;
    float s_;
    E c_ = 0;
    TPairedExact exact_;
    std::unique_ptr<TPairedFast> fast_;
    std::vector<float> Q_;
    std::vector<E> Qn_, floor_;
    std::vector<uint8_t> keep_;
};

// ---------------------------------------------------------------------------
// Independent t

class TIndependentT {
public:
    // n1 and n2 are the observed group sizes; the means and variances of every labelling divide by
    // them.
    TIndependentT(const TMatrix& d, float s, int32_t n1, int32_t n2)
        : d_(d), n_(d.Rows), J_(d.Cols), s_(s), n1_(n1), n2_(n2) {}

    int32_t LabelLength() const { return n_; }
    int64_t StatCount() const { return J_; }
    int64_t WorkPerLabelling() const { return Work(n_, J_); }
    // Per row and variable: one group's sum and square sum; per variable: the two variances and t.
    static int64_t Work(int32_t n, int64_t J) { return (4 * static_cast<int64_t>(n) + 64) * J; }
    int64_t ScratchBytes() const { return ThreadBytes(J_); }
    // A chunk: the statistic, and the two groups' sums, squares and variances.
    static int64_t ThreadBytes(int64_t J) { return J * 7 * sizeof(float); }

    // SetGroups must come before the first DrawLabel; the model keeps the caller's vector, which
    // has to outlive it.
    void SetGroups(TIntVector& groups) { groups_ = &groups; }
    void DrawLabel(TLabelSource& src, int32_t* dst) {
        // The source works on the caller's Groups vector, and the labelling is copied from it.
        src.NextGroups(*groups_);
        std::copy(groups_->Items, groups_->Items + n_, dst);
    }

    struct TScratch {
        std::vector<float> S1, S2, Q1, Q2, v1, v2;
    };

    void Randomised(const int32_t* codes, float* out, TScratch& sc, int64_t r) const {
        for (auto* v : {&sc.S1, &sc.S2, &sc.Q1, &sc.Q2}) v->assign(static_cast<size_t>(J_), 0.0f);
        for (int32_t i = 0; i < n_; ++i) {
            // Any code other than 1 goes to group 2.
            const bool g1 = codes[i] == 1;
            AddRow(g1 ? sc.S1.data() : sc.S2.data(), d_.Items[i], J_);
            // Squares go through the decided sum, so the double shortcut yields the same singles
            // as the extended form.
            AddSquaresRowDecided(g1 ? sc.Q1.data() : sc.Q2.data(), d_.Items[i], J_);
        }
        sc.v1.resize(static_cast<size_t>(J_));
        sc.v2.resize(static_cast<size_t>(J_));
        E sum1 = 0, sum2 = 0;
        for (int32_t j = 0; j < J_; ++j) {
            sc.v1[j] = GroupVariance(sc.S1[j], sc.Q1[j], n1_);
            sc.v2[j] = GroupVariance(sc.S2[j], sc.Q2[j], n2_);
            sum1 += sc.v1[j];
            sum2 += sc.v2[j];
        }
        // The mean variance of each group over all variables; it is used only with smoothing.
        const E vbar1 = s_ != 0 ? sum1 / J_ : 0, vbar2 = s_ != 0 ? sum2 / J_ : 0;
        const E keepW = 1 - static_cast<E>(s_), s = s_;
        // exactT forms t = (m1 - m2)/sqrt(v1/n1 + v2/n2) in extended with smoothed variances; D at
        // or below 1e-15 becomes 1, so t is then m1 - m2.
        auto exactT = [&](float m1, float m2, float v1, float v2) {
            E D = (keepW * v1 + s * vbar1) / n1_ + (keepW * v2 + s * vbar2) / n2_;
            if (D <= 1e-15L) D = 1;
            return static_cast<float>((static_cast<E>(m1) - m2) / std::sqrt(D));
        };
        for (int32_t j = 0; j < J_; ++j) {
            const float m1 = MeanOf(sc.S1[j], n1_), m2 = MeanOf(sc.S2[j], n2_);
            // Without smoothing, DecidedT takes a double shortcut and falls back on exactT when
            // the shortcut cannot decide the single.
            out[j] = s_ == 0 ? DecidedT(m1, m2, sc.v1[j], sc.v2[j], exactT) : exactT(m1, m2, sc.v1[j], sc.v2[j]);
        }
        CheckStatFinite(out, J_, r);
    }

    void ProcessChunk(const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn, float* ab,
                      const TMatrix* thr, TExcCounts* V) const {
        GenericChunk(*this, labels, q0, q1, r0, mx, mn, ab, thr, V);
    }

    void Extremes(const float* x, float& mx, float& mn, float& ab) const { StatExtremes(x, J_, mx, mn, ab); }

private:
    // fl32(Q/n - m^2) formed in extended, decided in double where the double
    // value and its error bound round to one single.
    static float GroupVariance(float S, float Q, int32_t n) {
        // m is the mean rounded to single, the same mean the t uses.
        const float m = MeanOf(S, n);
        const double qn = static_cast<double>(Q) / n, vd = qn - static_cast<double>(m) * m;
        // e is taken as the error bound of the double Q/n - m^2; if both ends of vd ± e round to
        // one single, that single is returned, otherwise the extended form decides.
        const double e = 0x1p-51 * (qn + std::fabs(vd));
        const float lo = static_cast<float>(vd - e), hi = static_cast<float>(vd + e);
        const float v = lo == hi ? lo : static_cast<float>(static_cast<E>(Q) / n - static_cast<E>(m) * m);
        // Values at or below 2^-22 Q count as rounding noise and give 0.
        return v <= VarianceFloor(Q) ? 0.0f : v;
    }

    // t without smoothing, decided in double: D = v1/n1 + v2/n2 (three
    // roundings of positive terms) and t = (m1 - m2)/sqrt(D) lie within
    // 2^-46 |t| of the extended values; near the 1e-15 floor of D, or when
    // the bound does not decide the single, the extended form decides.
    template <class Exact>
    float DecidedT(float m1, float m2, float v1, float v2, const Exact& exact) const {
        const double D = static_cast<double>(v1) / n1_ + static_cast<double>(v2) / n2_;
        const double diff = static_cast<double>(m1) - static_cast<double>(m2);
        // D is compared with a relative margin of 2^-44 on each side, so the double and the
        // extended D lie on the same side of 1e-15; between the margins the extended form decides.
        if (D * (1 - 0x1p-44) > 1e-15) {
            const double t = diff / std::sqrt(D), et = std::fabs(t) * 0x1p-46;
            // As in GroupVariance: if t minus and plus its bound round to one single, that single
            // is the answer.
            const float lo = static_cast<float>(t - et), hi = static_cast<float>(t + et);
            if (lo == hi) return lo;
        } else if (D * (1 + 0x1p-44) < 1e-15) {
            return static_cast<float>(diff);  // D becomes 1
        }
        return exact(m1, m2, v1, v2);
    }

    const TMatrix& d_;
    int32_t n_, J_;
    float s_;
    int32_t n1_, n2_;
    TIntVector* groups_ = nullptr;
};

// ---------------------------------------------------------------------------
// Paired log ratio

class TPairedLogRatio {
public:
    // A and B have the same shape, which PairedLogRatio checks.
    TPairedLogRatio(const TMatrix& A, const TMatrix& B) : A_(A), B_(B), n_(A.Rows), J_(A.Cols) {}

    int32_t LabelLength() const { return n_; }
    int64_t StatCount() const { return J_; }
    int64_t WorkPerLabelling() const { return Work(n_, J_); }
    // Two row additions per row and variable.
    static int64_t Work(int32_t n, int64_t J) { return (2 * static_cast<int64_t>(n) + 64) * J; }
    int64_t ScratchBytes() const { return ThreadBytes(J_); }
    // A chunk: the statistic and the two sums.
    static int64_t ThreadBytes(int64_t J) { return J * 3 * sizeof(float); }
    void DrawLabel(TLabelSource& src, int32_t* dst) {
        keep_.resize(static_cast<size_t>(n_));
        src.NextSigns(n_, keep_.data());
        for (int32_t i = 0; i < n_; ++i) dst[i] = keep_[i];
    }

    struct TScratch {
        std::vector<float> SA, SB;
    };

    void Randomised(const int32_t* keep, float* out, TScratch& sc, int64_t r) const {
        sc.SA.assign(static_cast<size_t>(J_), 0.0f);
        sc.SB.assign(static_cast<size_t>(J_), 0.0f);
        for (int32_t i = 0; i < n_; ++i) {
            // Label 1 puts row i of A in the first sum and row i of B in the second; label 0 swaps
            // them.
            AddRow(sc.SA.data(), keep[i] ? A_.Items[i] : B_.Items[i], J_);
            AddRow(sc.SB.data(), keep[i] ? B_.Items[i] : A_.Items[i], J_);
        }
        // Both sums run over n rows, so the ratio of the sums equals the ratio of the means.
        for (int32_t j = 0; j < J_; ++j) out[j] = LogRatio(sc.SA[j], sc.SB[j], j, r);
        CheckStatFinite(out, J_, r);
    }

    void ProcessChunk(const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn, float* ab,
                      const TMatrix* thr, TExcCounts* V) const {
        GenericChunk(*this, labels, q0, q1, r0, mx, mn, ab, thr, V);
    }

    void Extremes(const float* x, float& mx, float& mn, float& ab) const { StatExtremes(x, J_, mx, mn, ab); }

    static float LogRatio(E a, E b, int32_t j, int64_t r) {
        // The negated tests also catch NaN: a sum that is 0, negative or NaN throws before the
        // logarithm.
        if (!(a > 0) || !(b > 0))
            throw StmxError(InvalidFloatMessage("Logarithm of the ratio of the sums " + GeneralText(a, 7) + " and " +
                                                GeneralText(b, 7) + Where(j + 1, r)));
        // a and b arrive widened to extended, so the quotient and the logarithm are taken in
        // extended and rounded once to single.
        return static_cast<float>(std::log(a / b));
    }

private:
    const TMatrix &A_, &B_;
    int32_t n_, J_;
    std::vector<uint8_t> keep_;
};

// ---------------------------------------------------------------------------
// Independent log ratio

class TIndependentLogRatio {
public:
    TIndependentLogRatio(const TMatrix& d, int32_t n1, int32_t n2) : d_(d), n_(d.Rows), J_(d.Cols), n1_(n1), n2_(n2) {}

    int32_t LabelLength() const { return n_; }
    int64_t StatCount() const { return J_; }
    int64_t WorkPerLabelling() const { return Work(n_, J_); }
    static int64_t Work(int32_t n, int64_t J) { return (static_cast<int64_t>(n) + 64) * J; }
    int64_t ScratchBytes() const { return ThreadBytes(J_); }
    // A chunk: the statistic and the two groups' sums.
    static int64_t ThreadBytes(int64_t J) { return J * 3 * sizeof(float); }
    void SetGroups(TIntVector& groups) { groups_ = &groups; }
    void DrawLabel(TLabelSource& src, int32_t* dst) {
        // As in TIndependentT, SetGroups must have been called first.
        src.NextGroups(*groups_);
        std::copy(groups_->Items, groups_->Items + n_, dst);
    }

    struct TScratch {
        std::vector<float> S1, S2;
    };

    void Randomised(const int32_t* codes, float* out, TScratch& sc, int64_t r) const {
        sc.S1.assign(static_cast<size_t>(J_), 0.0f);
        sc.S2.assign(static_cast<size_t>(J_), 0.0f);
        // Code 1 goes to group 1; any other code goes to group 2.
        for (int32_t i = 0; i < n_; ++i) AddRow(codes[i] == 1 ? sc.S1.data() : sc.S2.data(), d_.Items[i], J_);
        for (int32_t j = 0; j < J_; ++j) {
            const E S1 = sc.S1[j], S2 = sc.S2[j];
            if (!(S1 > 0) || !(S2 > 0))
                throw StmxError(InvalidFloatMessage("Logarithm of the ratio of the group sums " + GeneralText(S1, 7) +
                                                    " and " + GeneralText(S2, 7) + Where(j + 1, r)));
            // Ratio of group means, e.g. S1 = 10, n1 = 5, S2 = 6, n2 = 3 gives 2/2, and log 1 = 0.
            out[j] = static_cast<float>(std::log((S1 / n1_) / (S2 / n2_)));
        }
        CheckStatFinite(out, J_, r);
    }

    void ProcessChunk(const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn, float* ab,
                      const TMatrix* thr, TExcCounts* V) const {
        GenericChunk(*this, labels, q0, q1, r0, mx, mn, ab, thr, V);
    }

    void Extremes(const float* x, float& mx, float& mn, float& ab) const { StatExtremes(x, J_, mx, mn, ab); }

private:
    const TMatrix& d_;
    int32_t n_, J_, n1_, n2_;
    TIntVector* groups_ = nullptr;
};

// ---------------------------------------------------------------------------
// Regression

// Extremes of correlations: the start values -2, +2, -2 lie outside the
// range of r, so the first correlation replaces them.
void CorrExtremes(const float* x, int64_t n, float& mx, float& mn, float& ab) {
    // With n = 0 the start values are returned unchanged.
    float a = -2, b = 2, c = -2;
    for (int64_t j = 0; j < n; ++j) {
        a = x[j] > a ? x[j] : a;
        b = x[j] < b ? x[j] : b;
        const float v = std::fabs(x[j]);
        c = v > c ? v : c;
    }
    mx = a;
    mn = b;
    ab = c;
}

class TRegression {
public:
    // With events, the program's events run as the data's means are taken.
    TRegression(const TMatrix& Y, const TMatrix& X, int32_t first, int32_t last, TProgress* events = nullptr)
        : Y_(Y), X_(X), n_(Y.Rows), J_(Y.Cols), first_(first), last_(last) {
        // Means and divisor-n variances of every Y column, summed in extended and stored single.
        ybar_.resize(static_cast<size_t>(J_));
        vary_.resize(static_cast<size_t>(J_));
        for (int32_t j = 0; j < J_; ++j) {
            LetEventsRunAt(events, j);
            E s = 0, ss = 0;
            for (int32_t i = 0; i < n_; ++i) {
                const E y = Y_.Items[i][j];
                s += y;
                ss += y * y;
            }
            MeanAndVariance(s, ss, ybar_[j], vary_[j]);
        }
        const int32_t K = X_.Cols;
        xbar_.assign(static_cast<size_t>(K), 0.0f);
        // Columns outside first..last keep mean 0 and variance 1 and are never read.
        varx_.assign(static_cast<size_t>(K), 1.0f);
        // k is a 1-based X column, read at index k - 1.
        for (int32_t k = first_; k <= last_; ++k) {
            E s = 0, ss = 0;
            for (int32_t i = 0; i < n_; ++i) {
                const E x = X_.Items[i][k - 1];
                s += x;
                ss += x * x;
            }
            MeanAndVariance(s, ss, xbar_[k - 1], varx_[k - 1]);
        }
    }

    int32_t LabelLength() const { return n_; }
    // One block of J correlations per X column first..last, in that order: value (k - first) * J +
    // j.
    int64_t StatCount() const { return static_cast<int64_t>(last_ - first_ + 1) * J_; }
    int64_t WorkPerLabelling() const { return Work(n_, StatCount()); }
    // E.g. n = 50, two X columns and J = 100: (100 + 16) * 200 = 23200.
    static int64_t Work(int32_t n, int64_t statCount) { return (2 * static_cast<int64_t>(n) + 16) * statCount; }
    int64_t ScratchBytes() const { return ThreadBytes(J_, StatCount()); }
    // The data's means and variances, and the observed statistic in a row.
    static int64_t HeldBytes(int64_t J, int64_t statCount) { return (2 * J + statCount) * sizeof(float); }
    // A chunk: the extended cross sums and the statistic.
    static int64_t ThreadBytes(int64_t J, int64_t statCount) { return J * sizeof(E) + statCount * sizeof(float); }

    void SetPermutation(TIntVector& perm) { perm_ = &perm; }
    // SetPermutation must come before the first draw; the permutation holds 1-based row numbers.
    void DrawLabel(TLabelSource& src, int32_t* dst) {
        src.NextPermutation(*perm_);
        std::copy(perm_->Items, perm_->Items + n_, dst);
    }
    void SetLastRandomisation(int64_t Nrand, TMatrix* keep) {
        // The relabelling whose element is Nrand, the last one, has its correlations copied into
        // keep's rows first..last; a null keep copies nothing.
        lastR_ = Nrand;
        keepLast_ = keep;
    }

    struct TScratch {
        std::vector<E> acc;
    };

    // Observed results into the four matrices; r is computed exactly as in the
    // randomisations with the identity permutation.
    void Observed(TMatrix& Corr, TMatrix& Intercept, TMatrix& Slope, TMatrix& StandDev) const {
        std::vector<E> acc(static_cast<size_t>(J_));
        for (int32_t k = first_; k <= last_; ++k) {
            CrossSums(nullptr, k, acc.data());
            const E xb = xbar_[k - 1], vx = varx_[k - 1];
            for (int32_t j = 0; j < J_; ++j) {
                // c is the covariance with divisor n; the intercept uses the slope after its
                // rounding to single.
                const E c = acc[j] / n_ - xb * static_cast<E>(ybar_[j]);
                const float slope = static_cast<float>(c / vx);
                Slope[k][j + 1] = slope;
                Intercept[k][j + 1] = static_cast<float>(static_cast<E>(ybar_[j]) - static_cast<E>(slope) * xb);
                Corr[k][j + 1] = static_cast<float>(c / std::sqrt(vx * static_cast<E>(vary_[j])));
                // Residual variance vy - c^2/vx; rounding can make it slightly negative, hence the
                // clamp before the square root.
                E res = static_cast<E>(vary_[j]) - c * c / vx;
                if (res < 0) res = 0;
                StandDev[k][j + 1] = static_cast<float>(std::sqrt(res));
            }
            // Each result row is checked; the variable number is the 1-based position in the
            // statistic, as the randomisations report it.
            for (TMatrix* m : {&Corr, &Intercept, &Slope, &StandDev}) {
                const float* row = m->Row(k);
                for (int32_t j = 0; j < J_; ++j)
                    if (!std::isfinite(row[j])) NonFinite(row[j], static_cast<int64_t>(k - first_) * J_ + j + 1, 1);
            }
        }
    }

    void Randomised(const int32_t* perm, float* out, TScratch& sc, int64_t r) const {
        sc.acc.resize(static_cast<size_t>(J_));
        for (int32_t k = first_; k <= last_; ++k) {
            CrossSums(perm, k, sc.acc.data());
            const E xb = xbar_[k - 1], vx = varx_[k - 1];
            // o is the block of X column k in the layout StatCount describes.
            float* o = out + static_cast<int64_t>(k - first_) * J_;
            for (int32_t j = 0; j < J_; ++j)
                o[j] = static_cast<float>((sc.acc[j] / n_ - xb * static_cast<E>(ybar_[j])) /
                                          std::sqrt(vx * static_cast<E>(vary_[j])));
        }
        CheckStatFinite(out, StatCount(), r);
        // Each r is computed once, so only one thread writes the row copy for r == lastR_.
        if (keepLast_ && r == lastR_)
            for (int32_t k = first_; k <= last_; ++k)
                std::copy(out + static_cast<int64_t>(k - first_) * J_, out + static_cast<int64_t>(k - first_ + 1) * J_,
                          keepLast_->Row(k));
    }

    void ProcessChunk(const int32_t* labels, int64_t q0, int64_t q1, int64_t r0, float* mx, float* mn, float* ab,
                      const TMatrix* thr, TExcCounts* V) const {
        GenericChunk(*this, labels, q0, q1, r0, mx, mn, ab, thr, V);
    }

    void Extremes(const float* x, float& mx, float& mn, float& ab) const { CorrExtremes(x, StatCount(), mx, mn, ab); }

private:
    // Mean and variance (divisor n) from the extended sums; a variance not
    // above 0 becomes 1.
    void MeanAndVariance(E s, E ss, float& mean, float& var) const {
        const E m = s / n_;
        mean = static_cast<float>(m);
        // E[y^2] - m^2 from the extended sums; a constant column or NaN gives a variance not above
        // 0, which becomes 1 so the correlation's divisor stays nonzero.
        var = static_cast<float>(ss / n_ - m * m);
        if (!(var > 0)) var = 1;
    }
    // acc[j] := sum over i of X[p(i)][k] * Y[i][j] in extended, i in order.
    void CrossSums(const int32_t* perm, int32_t k, E* acc) const {
        std::fill(acc, acc + J_, 0.0L);
        for (int32_t i = 0; i < n_; ++i) {
            // Only X rows are permuted (perm[i] is 1-based); Y rows stay in place and are summed
            // in row order. A null perm is the identity.
            const E x = X_.Items[perm ? perm[i] - 1 : i][k - 1];
            const float* y = Y_.Items[i];
            for (int32_t j = 0; j < J_; ++j) acc[j] += x * y[j];
        }
    }

    const TMatrix &Y_, &X_;
    int32_t n_, J_, first_, last_;
    std::vector<float> ybar_, vary_, xbar_, varx_;
    TIntVector* perm_ = nullptr;
    int64_t lastR_ = 0;
    TMatrix* keepLast_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

namespace {

// Full engines pass the exceedence matrices, the others none.
struct TExcArgs {
    int32_t Levels = 0;
    TMatrix* Thresholds = nullptr;
    TMatrix* Probs = nullptr;
    // The engines without exceedences pass {}, so Thresholds stays null.
    bool Full() const { return Thresholds != nullptr; }
};

// Steps 5 to 12 for a model whose observed statistic is `stat` (count values).
template <class Model>
bool Finish(const TRandEnv& env, int32_t Nrand, Model& model, const float* stat, int64_t count, TExcArgs exc,
            TRandResult& result) {
    // Nrand 0 returns before the extremes and thresholds are made, leaving only the observed
    // statistic.
    if (Nrand == 0) return false;
    float mx, mn, ab;
    TCourseOut co;
    TExcCounts U;
    RunLettingEventsRun(env.Progress, [&] {
        model.Extremes(stat, mx, mn, ab);
        if (exc.Full()) {
            co.Full = true;
            co.Levels = exc.Levels;
            co.ExcThresholds = exc.Thresholds;
            co.ExcProbs = exc.Probs;
            // Thresholds come from the observed extremes, and U counts the observed statistic's
            // exceedences of them; the course compares each relabelling's counts against U.
            MakeExceedenceThresholds(exc.Levels, mx, mn, ab, *exc.Thresholds, *exc.Probs);
            U.Reset(exc.Levels);
            AddExceedences(*exc.Thresholds, stat, count, U);
            // co.Observed points at the local U, which lives until RunRandomisations returns.
            co.Observed = &U;
        }
    });
    return RunRandomisations(env, Nrand, model, mx, mn, ab, co, result);
}

bool PairedT(const TRandEnv& env, int32_t Nrand, float s, const TMatrix& data, TVector& StatVec, TRandResult& result,
             TExcArgs exc) {
    FitStatVec(StatVec, data.Cols);
    TPairedT model(data, s, &env.Progress);
    RunLettingEventsRun(env.Progress, [&] {
        model.Observed(StatVec);
        // The paired t has n - 1 degrees of freedom.
        if (FdrOn) FdrMapsT(FdrIndependent, data.Rows - 1, StatVec, FdrP1Tailed, FdrP2Tailed);
    });
    return Finish(env, Nrand, model, StatVec.Items, StatVec.Count, exc, result);
}

bool IndependentT(const TRandEnv& env, int32_t Nrand, float s, const TMatrix& data, TVector& StatVec,
                  TRandResult& result, TIntVector& Groups, TExcArgs exc) {
    int32_t n1, n2;
    // Memberships are checked before anything else; this also yields n1 and n2.
    CheckMemberships(Groups, data.Rows, n1, n2);
    FitStatVec(StatVec, data.Cols);
    TIndependentT model(data, s, n1, n2);
    model.SetGroups(Groups);
    RunLettingEventsRun(env.Progress, [&] {
        TIndependentT::TScratch sc;
        // Relabelling 1 with the observed Groups gives the observed statistic.
        model.Randomised(Groups.Items, StatVec.Items, sc, 1);
        // The independent t has n - 2 degrees of freedom.
        if (FdrOn) FdrMapsT(FdrIndependent, data.Rows - 2, StatVec, FdrP1Tailed, FdrP2Tailed);
    });
    return Finish(env, Nrand, model, StatVec.Items, StatVec.Count, exc, result);
}

bool PairedLogRatio(const TRandEnv& env, int32_t Nrand, const TMatrix& A, const TMatrix& B, TVector& StatVec,
                    TRandResult& result, TExcArgs exc) {
    if (A.Rows != B.Rows || A.Cols != B.Cols) throw DimensionError("Matrix dimensions do not agree: log ratio");
    FitStatVec(StatVec, A.Cols);
    TPairedLogRatio model(A, B);
    RunLettingEventsRun(env.Progress, [&] {
        // All labels 1: the first sum takes A and the second takes B.
        std::vector<int32_t> all(static_cast<size_t>(A.Rows), 1);
        TPairedLogRatio::TScratch sc;
        model.Randomised(all.data(), StatVec.Items, sc, 1);
        if (FdrOn) FdrMapsLogF(FdrIndependent, A.Rows - 1, A.Rows - 1, StatVec, FdrP1Tailed, FdrP2Tailed);
    });
    return Finish(env, Nrand, model, StatVec.Items, StatVec.Count, exc, result);
}

bool IndependentLogRatio(const TRandEnv& env, int32_t Nrand, const TMatrix& data, TVector& StatVec,
                         TRandResult& result, TIntVector& Groups, TExcArgs exc) {
    int32_t n1, n2;
    CheckMemberships(Groups, data.Rows, n1, n2);
    FitStatVec(StatVec, data.Cols);
    TIndependentLogRatio model(data, n1, n2);
    model.SetGroups(Groups);
    RunLettingEventsRun(env.Progress, [&] {
        TIndependentLogRatio::TScratch sc;
        model.Randomised(Groups.Items, StatVec.Items, sc, 1);
        // Degrees of freedom n1 - 1 and n2 - 1, from the group sizes.
        if (FdrOn) FdrMapsLogF(FdrIndependent, n1 - 1, n2 - 1, StatVec, FdrP1Tailed, FdrP2Tailed);
    });
    return Finish(env, Nrand, model, StatVec.Items, StatVec.Count, exc, result);
}

void FitResultMatrix(TMatrix& M, int32_t K, int32_t J) {
    // An empty matrix is allocated K x J; otherwise it must already have that shape.
    if (M.Rows == 0) AllocMatrix(K, J, M);
    if (M.Rows != K || M.Cols != J) throw DimensionError("Matrix dimensions do not agree: regression results");
}

bool Regression(const TRandEnv& env, int32_t Nrand, int32_t IndVarIndex, const TMatrix& Y, const TMatrix& X,
                TMatrix& Corr, TMatrix* RandCorr, TMatrix& Intercept, TMatrix& Slope, TMatrix& StandDev,
                TRandResult& result, TExcArgs exc) {
    const int32_t K = X.Cols, J = Y.Cols, n = Y.Rows;
    if (X.Rows != n) throw DimensionError("Matrix dimensions do not agree: independent variables");
    if (IndVarIndex < 0 || IndVarIndex > K)
        throw StmxError("Independent variable " + std::to_string(IndVarIndex) + " is beyond the " +
                        std::to_string(K) + " independent variables");
    // IndVarIndex 0 takes every X column, otherwise only that 1-based column: with K = 5, index 0
    // gives 1..5 and index 3 gives 3..3.
    const int32_t first = IndVarIndex == 0 ? 1 : IndVarIndex, last = IndVarIndex == 0 ? K : IndVarIndex;
    // Five K x J float matrices and three floats per statistic value.
    CheckFitsInMemory(5.0L * K * J * sizeof(float) + 3.0L * (last - first + 1) * J * sizeof(float),
                      "The regression results");
    // Result matrices cover all K rows even when only one X column is tested.
    for (TMatrix* m : {&Corr, &Intercept, &Slope, &StandDev}) FitResultMatrix(*m, K, J);
    if (RandCorr) FitResultMatrix(*RandCorr, K, J);
    TRegression model(Y, X, first, last, &env.Progress);
    RunLettingEventsRun(env.Progress, [&] {
        model.Observed(Corr, Intercept, Slope, StandDev);
        if (FdrOn) {
            TVector z;
            AllocVector(static_cast<int32_t>(model.StatCount()), z);
            const long double f = std::sqrt(static_cast<long double>(std::max(n - 3, 0)));
            for (int32_t k = first; k <= last; ++k)
                for (int32_t j = 1; j <= J; ++j) {
                    // Fisher's z, atanh(r) times sqrt(n - 3); the clamp keeps |r| below 1 so the
                    // logarithm stays finite. E.g. r = 0.5 and n = 28 give 0.5 ln 3 * 5, about
                    // 2.75.
                    const long double r = std::clamp<long double>(Corr[k][j], -0.9999999L, 0.9999999L);
                    z[(k - first) * J + j] = static_cast<float>(0.5L * std::log((1 + r) / (1 - r)) * f);
                }
            FdrMapsT(FdrIndependent, 10000, z, FdrP1Tailed, FdrP2Tailed);
        }
    });
    // With no randomisations, the observed results and FDR maps are already in place.
    if (Nrand == 0) return false;
    // The observed correlations of the rows in range, one after the other.
    std::vector<float> obs(static_cast<size_t>(model.StatCount()));
    // obs follows the layout of Randomised: one block of J per X column, at k - first.
    for (int32_t k = first; k <= last; ++k)
        std::copy(Corr.Row(k), Corr.Row(k) + J, obs.begin() + static_cast<int64_t>(k - first) * J);
    TIntVector perm;
    AllocIntVector(n, perm);
    // The identity permutation, 1-based; DrawLabel replaces it with each new permutation.
    for (int32_t i = 1; i <= n; ++i) perm[i] = i;
    model.SetPermutation(perm);
    // RandCorr is null for the Crss entry, so nothing is kept.
    model.SetLastRandomisation(Nrand, RandCorr);
    return Finish(env, Nrand, model, obs.data(), static_cast<int64_t>(obs.size()), exc, result);
}

}  // namespace

long double RandEngineBytes(TRandModel model, int32_t n, int64_t J, int64_t statCount, float s, int32_t Nrand,
                            int32_t levels, bool full) {
    // held is what the model keeps, thread is one thread's scratch, and work is the cost that
    // fixes the batch size, as in RunRandomisations.
    int64_t held = 0, thread = 0, work = 0;
    switch (model) {
        case TRandModel::PairedT:
            held = TPairedT::HeldBytes(n, J, s);
            thread = TPairedT::ThreadBytes(n, J, s);
            work = TPairedT::Work(n, J, s);
            break;
        case TRandModel::IndependentT:
            // The independent and log-ratio models only reference the data, so they hold nothing.
            thread = TIndependentT::ThreadBytes(J);
            work = TIndependentT::Work(n, J);
            break;
        case TRandModel::PairedLogRatio:
            thread = TPairedLogRatio::ThreadBytes(J);
            work = TPairedLogRatio::Work(n, J);
            break;
        case TRandModel::IndependentLogRatio:
            thread = TIndependentLogRatio::ThreadBytes(J);
            work = TIndependentLogRatio::Work(n, J);
            break;
        case TRandModel::Regression:
            held = TRegression::HeldBytes(J, statCount);
            thread = TRegression::ThreadBytes(J, statCount);
            work = TRegression::Work(n, statCount);
            break;
    }
    // The FDR maps: two kept, three more while they are made.
    if (FdrOn) held += 5 * statCount * static_cast<int64_t>(sizeof(float));
    // Without randomisations: the observed statistic, on one thread.
    if (Nrand == 0) return static_cast<long double>(held) + thread;
    const int threads = std::max(1, TmxThreadCount());
    // Matches RunRandomisations' own check, the course plus one scratch per thread; levels count
    // only for full engines, since the course receives 0 otherwise.
    return static_cast<long double>(held) + static_cast<long double>(threads) * thread +
           CourseBytes(Nrand, n, BatchLabellings(work, threads), full ? levels : 0);
}

// Full engines pass the exceedence matrices; their Crss counterparts pass none and skip exceedence
// counting. Each returns true when all randomisations ran, and false for Nrand 0 or Stop.
bool RandPairedTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float s, const TMatrix& data,
                    TVector& StatVec, TRandResult& result, TMatrix& ExcThresholds, TMatrix& ExcProbs) {
    return PairedT(env, Nrand, s, data, StatVec, result, {NumExcLevels, &ExcThresholds, &ExcProbs});
}

bool RandPairedTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& data, float s, TVector& StatVec,
                        TRandResult& result) {
    return PairedT(env, Nrand, s, data, StatVec, result, {});
}

bool RandIndependentTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float s, const TMatrix& data,
                         TVector& StatVec, TRandResult& result, TIntVector& Groups, TMatrix& ExcThresholds,
                         TMatrix& ExcProbs) {
    return IndependentT(env, Nrand, s, data, StatVec, result, Groups, {NumExcLevels, &ExcThresholds, &ExcProbs});
}

bool RandIndependentTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& data, float s, TVector& StatVec,
                             TRandResult& result, TIntVector& Groups) {
    return IndependentT(env, Nrand, s, data, StatVec, result, Groups, {});
}

bool RandRegressionTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, int32_t IndVarIndex,
                        const TMatrix& Y, const TMatrix& X, TMatrix& CorrCoeff, TMatrix& RandCorrCoeff,
                        TMatrix& Intercept, TMatrix& Slope, TMatrix& StandDev, TRandResult& result,
                        TMatrix& ExcThresholds, TMatrix& ExcProbs) {
    return Regression(env, Nrand, IndVarIndex, Y, X, CorrCoeff, &RandCorrCoeff, Intercept, Slope, StandDev, result,
                      {NumExcLevels, &ExcThresholds, &ExcProbs});
}

bool RandRegressionTestCrss(const TRandEnv& env, int32_t Nrand, int32_t IndVarIndex, const TMatrix& Y,
                            const TMatrix& X, TMatrix& CorrCoeff, TMatrix& Intercept, TMatrix& Slope,
                            TMatrix& StandDev, TRandResult& result) {
    return Regression(env, Nrand, IndVarIndex, Y, X, CorrCoeff, nullptr, Intercept, Slope, StandDev, result, {});
}

// The log-ratio engines do not use their float argument.
bool RandPairedLogRatioTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float, const TMatrix& A,
                            const TMatrix& B, TVector& StatVec, TRandResult& result, TMatrix& ExcThresholds,
                            TMatrix& ExcProbs) {
    return PairedLogRatio(env, Nrand, A, B, StatVec, result, {NumExcLevels, &ExcThresholds, &ExcProbs});
}

// Here the unused float comes between A and B.
bool RandPairedLogRatioTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& A, float, const TMatrix& B,
                                TVector& StatVec, TRandResult& result) {
    return PairedLogRatio(env, Nrand, A, B, StatVec, result, {});
}

bool RandIndependentLogRatioTest(const TRandEnv& env, int32_t Nrand, int32_t NumExcLevels, float,
                                 const TMatrix& data, TVector& StatVec, TRandResult& result, TIntVector& Groups,
                                 TMatrix& ExcThresholds, TMatrix& ExcProbs) {
    return IndependentLogRatio(env, Nrand, data, StatVec, result, Groups, {NumExcLevels, &ExcThresholds, &ExcProbs});
}

bool RandIndependentLogRatioTestCrss(const TRandEnv& env, int32_t Nrand, const TMatrix& data, float,
                                     TVector& StatVec, TRandResult& result, TIntVector& Groups) {
    return IndependentLogRatio(env, Nrand, data, StatVec, result, Groups, {});
}
