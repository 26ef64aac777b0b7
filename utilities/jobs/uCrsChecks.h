#pragma once
// The settings checks shared by the cross-spectrum and connectivity frames,
// free of widgets: the band choices with their header codes, the limits of
// the classical band sets and the width of a smooth discrete range.
#include <cstdint>
#include <string>

enum class TBandChoice { Classical1, Classical2, Discrete, AllDiscrete, UserDefined, SmoothDiscrete };

// The BandType written into the result headers: 1, 2, 3, 4, 5, and 0 for
// the smooth discrete range.
int32_t BandTypeOf(TBandChoice choice);

// The refusal of a classical band set at this resolution and maximum
// frequency, or "" (the other choices have no limits).
std::string ClassicalLimitMessage(TBandChoice choice, float FreqRes, float MaxFreq);

// Bins a smooth discrete range covers, counted as the bins of its rounded ends.
int64_t SmoothRangeBins(float F1, float F2, float FreqRes);
// A smooth range needs at least this many bins (its bands are seven bins wide).
constexpr int64_t SmoothMinBins = 7;

// Pages 15 and 19 show the band captions in Greek letters: d, q, a, b and W
// become delta, theta, alpha, beta and Omega.
std::string GreekBandCaption(const std::string& caption);

inline const char* const FreqRes05Msg = "Frequency resolution <= 0.5Hz needed for these bands.";
inline const char* const FreqRes10Msg = "Frequency resolution <= 1.0Hz needed for these bands.";
inline const char* const MaxFreq30Msg = "Max frequency >= 30Hz needed for these bands.";
inline const char* const SmoothTooNarrowMsg = "Frequency range is too narrow, or resolution is too low, or both";
