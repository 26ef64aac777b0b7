// The number of independent complex observations an epoch gives in each
// band, for the chi-square probabilities of the connectivity outputs.
//
// The Fourier coefficient of bin k is a linear function of the NTF samples
// of the epoch: X_k = sum_t a_k(t) x_t with a_k(t) = w_t e_k(t) + Q_k / NTF
// (the window w, the padding with the channel mean, e_k(t) = exp(-2 pi i k t
// / NTF2), Q_k the transform of the window over the padded samples). For
// white noise the coefficients of a band have the covariance C_kl =
// sum_t a_k(t) conj(a_l(t)) and the pseudo-covariance P_kl = sum_t a_k(t)
// a_l(t) (non-zero where coefficients are real, at 0 Hz and Nyquist, or
// mirror each other through the taper). A sum of products of such
// coefficients varies as much as that of
//     n_inst = (tr C)^2 / (|C|^2 + |P|^2)   real parts (instantaneous)
//     n_lag  = (tr C)^2 / (|C|^2 - |P|^2)   imaginary parts (lagged)
// independent complex coefficients (|.| the Frobenius norm). Without taper
// and padding C is diagonal and P vanishes inside the band: both are the
// bin count, exactly. A lone 0 Hz or Nyquist bin gives n_inst = 1/2 and no
// lagged information at all (n_lag := 0).
//
// Normalising a coefficient to unit amplitude weakens its correlation with
// its neighbours: for circular Gaussian p-vectors normalised by their norm,
// a correlation r becomes g_p(r) = c_p r 2F1(1/2, 1/2; p + 1; r^2), c_p =
// Gamma(p + 1/2)^2 / (Gamma(p) Gamma(p + 1)) (p = 1 for an electrode, 3 for
// the three components of an ROI). The phase synchronisations use the rule
// above on these correlations.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uCrsStuff19.h"

namespace {

using TComplex = std::complex<long double>;

// A sum whose parts are below the rounding of its terms is zero: without
// taper and padding the bins are then exactly uncorrelated.
TComplex Snap(TComplex z, long double scale) {
    const long double tol = 1e-12L * scale;
    return {std::fabs(z.real()) <= tol ? 0 : z.real(), std::fabs(z.imag()) <= tol ? 0 : z.imag()};
}

// The transforms of the window over the samples and over the padding, and
// of its square over the samples, at the bins asked for (memoised).
class TWindowTransforms {
public:
    TWindowTransforms(int32_t NTF, int32_t NTF2, const TVector* Window) : ntf_(NTF), n_(NTF2) {
        w_.resize(static_cast<size_t>(n_));
        for (int32_t t = 0; t < n_; ++t) w_[static_cast<size_t>(t)] = Window ? Window->Items[t] : 1.0L;
        // exp(-2 pi i j / N), exact at the quarter turns
        e_.resize(static_cast<size_t>(n_));
        for (int32_t j = 0; j < n_; ++j) {
            const long double a = 2 * std::numbers::pi_v<long double> * j / n_;
            e_[static_cast<size_t>(j)] = {std::cos(a), -std::sin(a)};
        }
        e_[0] = {1, 0};
        if (n_ % 2 == 0) e_[static_cast<size_t>(n_ / 2)] = {-1, 0};
        if (n_ % 4 == 0) {
            e_[static_cast<size_t>(n_ / 4)] = {0, -1};
            e_[static_cast<size_t>(3 * n_ / 4)] = {0, 1};
        }
        for (int32_t t = 0; t < n_; ++t) {
            const long double w = w_[static_cast<size_t>(t)];
            (t < ntf_ ? scaleA_ : scaleQ_) += std::fabs(w);
            if (t < ntf_) scaleG_ += w * w;
        }
        g_.resize(static_cast<size_t>(n_));
        a_.resize(static_cast<size_t>(n_));
        q_.resize(static_cast<size_t>(n_));
        haveG_.assign(static_cast<size_t>(n_), false);
        haveAQ_.assign(static_cast<size_t>(n_), false);
    }
    int32_t Ntf() const { return ntf_; }
    // sum over the samples of w_t^2 e_m(t), any integer m
    TComplex G(int64_t m) {
        const bool negative = m < 0;
        const size_t k = static_cast<size_t>(((negative ? -m : m) % n_));
        if (!haveG_[k]) {
            TComplex s = 0;
            for (int32_t t = 0; t < ntf_; ++t) {
                const long double w = w_[static_cast<size_t>(t)];
                s += w * w * E(static_cast<int64_t>(k) * t);
            }
            g_[k] = Snap(s, scaleG_);
            haveG_[k] = true;
        }
        return negative ? std::conj(g_[k]) : g_[k];
    }
    // sums of w_t e_k(t) over the samples (A) and over the padding (Q), 0 <= k < N
    void AQ(int32_t k, TComplex& A, TComplex& Q) {
        const size_t i = static_cast<size_t>(k);
        if (!haveAQ_[i]) {
            TComplex a = 0, q = 0;
            for (int32_t t = 0; t < n_; ++t) (t < ntf_ ? a : q) += w_[static_cast<size_t>(t)] * E(int64_t{k} * t);
            a_[i] = Snap(a, scaleA_);
            q_[i] = Snap(q, scaleQ_);
            haveAQ_[i] = true;
        }
        A = a_[i];
        Q = q_[i];
    }

private:
    int32_t ntf_, n_;
    std::vector<long double> w_;
    std::vector<TComplex> e_, g_, a_, q_;
    std::vector<bool> haveG_, haveAQ_;
    long double scaleA_ = 0, scaleQ_ = 0, scaleG_ = 0;
    TComplex E(int64_t j) const { return e_[static_cast<size_t>(j % n_)]; }
};

// Complete elliptic integrals K(k) and E(k) by the arithmetic-geometric mean.
void Elliptic(long double k, long double& K, long double& E) {
    long double a = 1, b = std::sqrt((1 - k) * (1 + k)), c = k;
    long double sum = c * c / 2, pow2 = 0.5L;
    for (int i = 0; i < 64 && std::fabs(c) > 1e-19L * a; ++i) {
        c = (a - b) / 2;
        const long double an = (a + b) / 2;
        b = std::sqrt(a * b);
        a = an;
        pow2 *= 2;
        sum += pow2 * c * c;
    }
    K = std::numbers::pi_v<long double> / (2 * a);
    E = K * (1 - sum);
}

// g_p(r): the correlation of two unit-normalised circular Gaussian p-vectors
// whose components correlate by r (0 <= r <= 1).
long double NormalisedCorrelation(int p, long double r) {
    if (r <= 0) return 0;
    if (r >= 1) return 1;
    if (p == 1 && r > 0.9L) {
        long double K, E;
        Elliptic(r, K, E);
        return (E - (1 - r * r) * K) / r;
    }
    // c_p r 2F1(1/2, 1/2; p + 1; r^2) by its series
    const long double pi = std::numbers::pi_v<long double>;
    const long double cp = p == 1 ? pi / 4 : 225 * pi / 768;  // p = 1 or 3
    const long double z = r * r;
    if (r < 1e-2L) return cp * r * (1 + z / (4 * (p + 1)));  // the series' next term is below 1e-9
    long double term = 1, sum = 1;
    for (int n = 0; n < 100000; ++n) {
        term *= (n + 0.5L) * (n + 0.5L) / ((n + p + 1.0L) * (n + 1.0L)) * z;
        sum += term;
        if (term < 1e-16L * sum) break;
    }
    return cp * r * sum;
}

// n from the trace and the squared norms of the (pseudo-)covariances.
void FromNorms(long double trace, long double sc, long double sp, TBandObservations& Out) {
    if (!(trace > 0) || !(sc > 0)) {
        Out = {};
        return;
    }
    Out.Inst = trace * trace / (sc + sp);
    // The lagged parts vanish when every coefficient of the band is real.
    Out.Lag = sc - sp > 1e-9L * sc ? trace * trace / (sc - sp) : 0;
}

// a * conj(b) and a * b in plain arithmetic (the library's complex product
// guards against infinities, which cannot occur here, at many times the cost)
struct TPair {
    double re, im;
};
inline TPair MulConj(TPair a, TPair b) { return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im}; }
inline TPair Mul(TPair a, TPair b) { return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im}; }
inline TPair ToPair(TComplex z) { return {static_cast<double>(z.real()), static_cast<double>(z.imag())}; }

void BandOfEpoch(TWindowTransforms& T, int32_t lo, int32_t hi, TEpochObservations& Out) {
    Out = {};
    if (lo > hi) return;
    const int32_t nb = hi - lo + 1;
    const size_t n = static_cast<size_t>(nb);
    // Per bin the window sums; G at the differences 0..nb-1 and at the sums
    // 2 lo .. 2 hi of two bins of the band.
    std::vector<TPair> a(n), q(n), gd(n), gs(2 * n - 1);
    for (size_t k = 0; k < n; ++k) {
        TComplex ak, qk;
        T.AQ(lo + static_cast<int32_t>(k), ak, qk);
        a[k] = ToPair(ak);
        q[k] = ToPair(qk);
        gd[k] = ToPair(T.G(static_cast<int64_t>(k)));
    }
    for (size_t s = 0; s < gs.size(); ++s) gs[s] = ToPair(T.G(2 * int64_t{lo} + static_cast<int64_t>(s)));
    const double il = 1.0 / T.Ntf();
    auto cov = [&](size_t k, size_t j) {  // G(k - j) + (a_k q_j* + q_k a_j* + q_k q_j*) / l
        const TPair g = k >= j ? gd[k - j] : TPair{gd[j - k].re, -gd[j - k].im};
        const TPair x = MulConj(a[k], q[j]), y = MulConj(q[k], a[j]), z = MulConj(q[k], q[j]);
        return TPair{g.re + (x.re + y.re + z.re) * il, g.im + (x.im + y.im + z.im) * il};
    };
    auto pseudo = [&](size_t k, size_t j) {  // G(k + j) + (a_k q_j + q_k a_j + q_k q_j) / l
        const TPair g = gs[k + j];
        const TPair x = Mul(a[k], q[j]), y = Mul(q[k], a[j]), z = Mul(q[k], q[j]);
        return TPair{g.re + (x.re + y.re + z.re) * il, g.im + (x.im + y.im + z.im) * il};
    };
    std::vector<double> power(n);
    long double trace = 0;
    int32_t live = 0;  // bins with any power
    for (size_t k = 0; k < n; ++k) {
        power[k] = cov(k, k).re;
        trace += power[k];
        if (power[k] > 0) ++live;
    }
    double sc = 0, sp = 0;    // linear
    double sc1 = 0, sp1 = 0;  // normalised electrodes
    double sc3 = 0, sp3 = 0;  // normalised ROIs
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j) {
            const TPair c = cov(k, j), p = pseudo(k, j);
            const double cc = c.re * c.re + c.im * c.im, pp = p.re * p.re + p.im * p.im;
            sc += cc;
            sp += pp;
            if (!(power[k] > 0) || !(power[j] > 0)) continue;
            const double scale = std::sqrt(power[k] * power[j]);
            const double rc = k == j ? 1 : std::sqrt(cc) / scale;
            const double rp = std::sqrt(pp) / scale;
            if (rc > 0) {
                const double g1 = NormalisedCorrelation(1, rc), g3 = NormalisedCorrelation(3, rc);
                sc1 += g1 * g1;
                sc3 += g3 * g3;
            }
            if (rp > 0) {
                const double g1 = NormalisedCorrelation(1, rp), g3 = NormalisedCorrelation(3, rp);
                sp1 += g1 * g1;
                sp3 += g3 * g3;
            }
        }
    FromNorms(trace, sc, sp, Out.Kind[ObsLinear]);
    FromNorms(live, sc1, sp1, Out.Kind[ObsEegPhase]);
    FromNorms(live, sc3, sp3, Out.Kind[ObsRoiPhase]);
}

}  // namespace

void EpochObservations(const TBandTable& Bands, float FreqRes, int32_t NTF, int32_t NTF2, const TVector* Window,
                       std::vector<TEpochObservations>& Out) {
    if (NTF < 1 || NTF > NTF2 || (Window && Window->Count != NTF2)) throw DimensionError("EpochObservations");
    TWindowTransforms T(NTF, NTF2, Window);
    Out.assign(static_cast<size_t>(Bands.NumBands), TEpochObservations{});
    for (int32_t b = 1; b <= Bands.NumBands; ++b) {
        int32_t lo, hi;
        BandBins(Bands, b, FreqRes, lo, hi);
        // 1-based bins to frequency indices
        BandOfEpoch(T, lo - 1, hi - 1, Out[static_cast<size_t>(b - 1)]);
    }
}
