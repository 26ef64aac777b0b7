#pragma once
// Small helpers shared by the cross-spectra tests.
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace spectra_test {

constexpr long double Pi = std::numbers::pi_v<long double>;

// frames[t][a]: time frame t, electrode a.
using Frames = std::vector<std::vector<float>>;

inline std::string EegText(const Frames& frames) {
    std::string s;
    char buf[40];
    for (const auto& f : frames) {
        for (float v : f) {
            std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
            s += buf;
        }
        s += "\r\n";
    }
    return s;
}

inline void WriteEegText(const std::string& file, const Frames& frames) { WriteTextFile(file, EegText(frames)); }

inline void WriteEegBinary(const std::string& file, const Frames& frames) {
    std::vector<float> all;
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    WriteFloatFile(file, all);
}

// Spectrum of one electrode padded with its mean to ntf2 points.
inline std::vector<std::complex<long double>> PaddedDft(std::vector<float> x, int ntf2) {
    long double sum = 0;
    for (float v : x) sum += v;
    const float mean = static_cast<float>(sum / static_cast<long double>(x.size()));
    x.resize(static_cast<size_t>(ntf2), mean);
    std::vector<std::complex<long double>> out(static_cast<size_t>(ntf2));
    for (int b = 0; b < ntf2; ++b) {
        std::complex<long double> s = 0;
        for (int t = 0; t < ntf2; ++t) {
            const long double a = -2 * Pi * static_cast<long double>((static_cast<long>(b) * t) % ntf2) / ntf2;
            s += static_cast<long double>(x[static_cast<size_t>(t)]) * std::complex<long double>(std::cos(a), std::sin(a));
        }
        out[static_cast<size_t>(b)] = s;
    }
    return out;
}

// Expected packed Hermitian matrix of sum over bins lo..hi of X X* / d.
inline std::vector<std::vector<long double>> PackedCrss(const std::vector<std::vector<std::complex<long double>>>& X,
                                                         int lo, int hi, long double d) {
    const size_t ne = X.size();
    std::vector<std::vector<long double>> m(ne, std::vector<long double>(ne, 0));
    for (int b = lo; b <= hi; ++b)
        for (size_t a = 0; a < ne; ++a)
            for (size_t c = 0; c < ne; ++c) {
                const std::complex<long double> p = X[a][static_cast<size_t>(b - 1)] * std::conj(X[c][static_cast<size_t>(b - 1)]);
                if (a == c)
                    m[a][a] += p.real() / d;
                else if (a < c)
                    m[a][c] += p.real() / d;
                else
                    m[a][c] += p.imag() / d * -1;  // row a > column c holds Im(X_c conj X_a)
            }
    return m;
}

}  // namespace spectra_test
