// FFT, bins, band-pass filter and spline resampler.
#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "Progress.h"
#include "StmxErrors.h"
#include "ThreadScope.h"
#include "uDFT.h"
#include "uResample001.h"
#include "ufilter1.h"

namespace {
constexpr long double Pi = std::numbers::pi_v<long double>;

std::vector<std::complex<long double>> NaiveDft(const std::vector<float>& re, const std::vector<float>& im) {
    const size_t n = re.size();
    std::vector<std::complex<long double>> out(n);
    for (size_t b = 0; b < n; ++b) {
        std::complex<long double> s = 0;
        for (size_t t = 0; t < n; ++t) {
            const long double a = -2 * Pi * static_cast<long double>((b * t) % n) / n;
            s += std::complex<long double>(re[t], im[t]) * std::complex<long double>(std::cos(a), std::sin(a));
        }
        out[b] = s;
    }
    return out;
}

void ToVectors(const std::vector<float>& re, const std::vector<float>& im, TVector& R, TVector& I) {
    AllocVector(static_cast<int32_t>(re.size()), R);
    AllocVector(static_cast<int32_t>(im.size()), I);
    for (size_t i = 0; i < re.size(); ++i) {
        R.Items[i] = re[i];
        I.Items[i] = im[i];
    }
}
}  // namespace

TEST(Fft, MatchesNaiveDftForRandomInputs) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int32_t n = 8; n <= 1024; n *= 2) {
        std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
        for (auto& x : re) x = u(gen);
        for (auto& x : im) x = u(gen);
        auto expected = NaiveDft(re, im);
        std::vector<float> r = re, i = im;
        Fft(n, r.data(), i.data());
        // Single-precision storage between stages: error grows like log N.
        const double tol = 2e-6 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n));
        for (int32_t b = 0; b < n; ++b) {
            ASSERT_NEAR(r[static_cast<size_t>(b)], static_cast<double>(expected[static_cast<size_t>(b)].real()), tol)
                << "N=" << n << " bin " << b + 1;
            ASSERT_NEAR(i[static_cast<size_t>(b)], static_cast<double>(expected[static_cast<size_t>(b)].imag()), tol)
                << "N=" << n << " bin " << b + 1;
        }
        // The inverse restores the input.
        TVector R, I;
        ToVectors(r, i, R, I);
        InverseFft(R, I);
        for (int32_t t = 1; t <= n; ++t) {
            ASSERT_NEAR(R[t], re[static_cast<size_t>(t - 1)], 1e-6) << "N=" << n;
            ASSERT_NEAR(I[t], im[static_cast<size_t>(t - 1)], 1e-6) << "N=" << n;
        }
    }
}

TEST(Fft, ImpulseConstantAndCosine) {
    std::vector<float> re(8, 0), im(8, 0);
    re[0] = 1;
    Fft(8, re.data(), im.data());
    for (int b = 0; b < 8; ++b) {
        EXPECT_FLOAT_EQ(re[static_cast<size_t>(b)], 1);
        EXPECT_FLOAT_EQ(im[static_cast<size_t>(b)], 0);
    }

    std::vector<float> cr(16, 2.5f), ci(16, 0);
    Fft(16, cr.data(), ci.data());
    EXPECT_FLOAT_EQ(cr[0], 40);
    for (int b = 1; b < 16; ++b) {
        EXPECT_NEAR(cr[static_cast<size_t>(b)], 0, 1e-5);
        EXPECT_NEAR(ci[static_cast<size_t>(b)], 0, 1e-5);
    }

    // cos(2 pi 4 (t-1)/64): 32 in bins 5 and 61, 0 elsewhere.
    std::vector<float> xr(64), xi(64, 0);
    for (int t = 0; t < 64; ++t) xr[static_cast<size_t>(t)] = static_cast<float>(std::cos(2 * Pi * 4 * t / 64));
    Fft(64, xr.data(), xi.data());
    for (int b = 1; b <= 64; ++b) {
        const double want = (b == 5 || b == 61) ? 32 : 0;
        EXPECT_NEAR(xr[static_cast<size_t>(b - 1)], want, 1e-4) << b;
        EXPECT_NEAR(xi[static_cast<size_t>(b - 1)], 0, 1e-4) << b;
    }
}

TEST(Fft, RefusesLengthsThatAreNotPowersOfTwo) {
    std::vector<float> re(12, 0), im(12, 0);
    EXPECT_THROW(Fft(12, re.data(), im.data()), DimensionError);
    EXPECT_THROW(Fft(0, re.data(), im.data()), DimensionError);
    TVector R, I;
    AllocVector(12, R);
    AllocVector(12, I);
    EXPECT_THROW(InverseFft(R, I), DimensionError);
    EXPECT_TRUE(IsPowerOfTwo(1));
    EXPECT_TRUE(IsPowerOfTwo(1024));
    EXPECT_FALSE(IsPowerOfTwo(1000));
    EXPECT_EQ(NextPowerOfTwo(17), 32);
    EXPECT_EQ(NextPowerOfTwo(16), 16);
    EXPECT_EQ(NextPowerOfTwo(8192), 8192);
    EXPECT_EQ(NextPowerOfTwo(1), 1);
}

TEST(Fft, BinsAndFrequencies) {
    EXPECT_EQ(BinOfFreq(256, 10, 128), 21);
    EXPECT_EQ(NyquistBin(256), 129);
    EXPECT_FLOAT_EQ(NyquistFreq(256, 128), 64);
    EXPECT_FLOAT_EQ(FreqOfBin(21, 256, 128), 10);
    // The rounding applies to the bin number: 1.5 -> 2, 2.5 -> 2.
    EXPECT_EQ(BinOfFreq(256, 0.25f, 128), 2);
    EXPECT_EQ(BinOfFreq(256, 0.75f, 128), 2);
}

TEST(BandPassFilter, RemovesAnOutOfBandSineAndKeepsTheInBandOne) {
    // 256 samples at 256 Hz: 10 Hz kept, 50 Hz removed by an 8-12 Hz band.
    const int n = 256;
    TVector v;
    AllocVector(n, v);
    for (int t = 1; t <= n; ++t)
        v[t] = static_cast<float>(std::sin(2 * Pi * 10 * (t - 1) / 256.0L) + std::sin(2 * Pi * 50 * (t - 1) / 256.0L) + 3);
    BandPassFilter(n, n, v, 256, 8, 12);
    for (int t = 1; t <= n; ++t) EXPECT_NEAR(v[t], std::sin(2 * Pi * 10 * (t - 1) / 256.0L), 1e-5) << t;
}

TEST(BandPassFilter, MeanKeptOnlyWhenLowRoundsToBinOne) {
    const int n = 64;
    for (float low : {0.0f, 0.4f, 1.0f}) {
        TVector v;
        AllocVector(n, v);
        for (int t = 1; t <= n; ++t) v[t] = 5 + static_cast<float>(std::cos(2 * Pi * 4 * (t - 1) / 64));
        BandPassFilter(n, n, v, 64, low, 32);
        long double sum = 0;
        for (int t = 1; t <= n; ++t) sum += v[t];
        // Resolution 1 Hz: 0.4 Hz still rounds to bin 1, 1 Hz does not.
        EXPECT_NEAR(static_cast<double>(sum / n), low < 0.5f ? 5.0 : 0.0, 1e-5) << low;
    }
}

TEST(BandPassFilter, PadsWithTheMean) {
    // 48 values in a 64-point buffer: the tail receives the mean before the
    // transform, so an all-pass filter returns the input untouched.
    TVector v;
    AllocVector(64, v);
    for (int t = 1; t <= 48; ++t) v[t] = static_cast<float>(t % 7);
    std::vector<float> before(v.begin(), v.begin() + 48);
    BandPassFilter(48, 64, v, 64, 0, 32);
    for (int t = 1; t <= 48; ++t) EXPECT_NEAR(v[t], before[static_cast<size_t>(t - 1)], 1e-5);
    TVector w;
    AllocVector(32, w);
    EXPECT_THROW(BandPassFilter(48, 64, w, 64, 0, 32), DimensionError);
}

TEST(FilterEegMatrix, PadsToAPowerOfTwoAndLowersHighToNyquist) {
    TMatrix m;
    AllocMatrix(1000, 2, m);
    for (int t = 1; t <= 1000; ++t) {
        m[t][1] = static_cast<float>(std::sin(2 * Pi * 10 * (t - 1) / 250.0L));
        m[t][2] = 1;
    }
    float fs = 250, low = -3, high = 200;
    FilterEegMatrix(m, fs, low, high);
    EXPECT_FLOAT_EQ(low, 0);
    EXPECT_FLOAT_EQ(high, 125);  // Nyquist of 1024 points at 250 Hz
    // An all-pass band leaves the columns as they were (to rounding).
    for (int t = 1; t <= 1000; ++t) {
        EXPECT_NEAR(m[t][1], std::sin(2 * Pi * 10 * (t - 1) / 250.0L), 1e-4);
        EXPECT_NEAR(m[t][2], 1, 1e-5);
    }
}

TEST(ResampleSignals, ReproducesTheInputAtMatchingPoints) {
    const int nIn = 100, nOut = 199;
    TMatrix in, out;
    AllocMatrix(nIn, 2, in);
    AllocMatrix(nOut, 2, out);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-10, 10);
    for (int i = 1; i <= nIn; ++i) {
        in[i][1] = u(gen);
        in[i][2] = u(gen);
    }
    ResampleSignals(nIn, nOut, 2, 100, 200, in, out);
    for (int i = 1; i <= nIn; ++i) {
        EXPECT_EQ(out[2 * i - 1][1], in[i][1]) << i;
        EXPECT_EQ(out[2 * i - 1][2], in[i][2]) << i;
    }
}

TEST(ResampleSignals, StraightLinesAndTwoPointsAreLinear) {
    // A natural spline through collinear points is that line.
    const int nIn = 20, nOut = 77;
    TMatrix in, out;
    AllocMatrix(nIn, 1, in);
    AllocMatrix(nOut, 1, out);
    for (int i = 1; i <= nIn; ++i) in[i][1] = static_cast<float>(3 * (i - 1) - 7);
    ResampleSignals(nIn, nOut, 1, 1, 4, in, out);
    for (int i = 1; i <= nOut; ++i) EXPECT_EQ(out[i][1], 3 * (i - 1) / 4.0f - 7) << i;

    TMatrix two, mid;
    AllocMatrix(2, 1, two);
    AllocMatrix(5, 1, mid);
    two[1][1] = 1;
    two[2][1] = 3;
    ResampleSignals(2, 5, 1, 1, 4, two, mid);
    for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(mid[i][1], 1 + 0.5f * (i - 1));
}

TEST(ResampleSignals, TheChannelsAreResampledOnWorkersWhileTheJobsEventsRun) {
    // 16 channels of 200,000 samples on 4 threads: the channels come out as
    // one after the other on one thread, while the job's thread does little
    // but let its events run (a long recording kept it from them for seconds).
    const int nIn = 200000, nOut = 100000, channels = 16;
    TMatrix in, alone, beside;
    AllocMatrix(nIn, channels, in);
    for (int i = 1; i <= nIn; ++i)
        for (int c = 1; c <= channels; ++c) in[i][c] = static_cast<float>(std::sin(0.001 * i * c) + 0.01 * c);
    AllocMatrix(nOut, channels, alone);
    AllocMatrix(nOut, channels, beside);
    {
        const TThreadScope one(1);
        ResampleSignals(nIn, nOut, channels, 200, 100, in, alone);
    }
    const TThreadScope four(4);
    THeadlessProgress job;
    const auto cpu = [](clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    const double thread0 = cpu(CLOCK_THREAD_CPUTIME_ID), process0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
    ResampleSignals(nIn, nOut, channels, 200, 100, in, beside, &job);
    const double onJobThread = cpu(CLOCK_THREAD_CPUTIME_ID) - thread0, all = cpu(CLOCK_PROCESS_CPUTIME_ID) - process0;
    EXPECT_LT(onJobThread, 0.25 * all) << onJobThread << " s of " << all << " s on the job's thread";
    EXPECT_GE(job.TotalEventRuns, 1);
    for (int i = 1; i <= nOut; ++i)
        for (int c = 1; c <= channels; ++c) ASSERT_EQ(beside[i][c], alone[i][c]) << i << " " << c;
}

TEST(ResampleSignals, RefusesExtrapolationAndCoincidentKnots) {
    TMatrix in, out;
    AllocMatrix(100, 1, in);
    FillMatrix(in, 1);
    AllocMatrix(200, 1, out);
    try {
        ResampleSignals(100, 200, 1, 100, 200, in, out);
        FAIL() << "no error";
    } catch (const StmxError& e) {
        EXPECT_STREQ(e.what(), "Resampling parameters imply extrapolation. Aborting!");
    }
    TMatrix one, res;
    AllocMatrix(1, 1, one);
    one[1][1] = 4;
    AllocMatrix(1, 1, res);
    try {
        ResampleSignals(1, 1, 1, 100, 100, one, res);
        FAIL() << "no error";
    } catch (const StmxError& e) {
        EXPECT_STREQ(e.what(), "Can't resample correctly. Aborting!");
    }
}
