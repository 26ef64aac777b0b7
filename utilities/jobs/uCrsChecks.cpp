/*
 * Maps band choices to their header codes and holds the frequency checks, none of which involve
 * widgets.
 */
#include "uCrsChecks.h"

#include "NumRound.h"

int32_t BandTypeOf(TBandChoice choice) {
    switch (choice) {
    case TBandChoice::Classical1: return 1;
    case TBandChoice::Classical2: return 2;
    case TBandChoice::Discrete: return 3;
    case TBandChoice::AllDiscrete: return 4;
    case TBandChoice::UserDefined: return 5;
    case TBandChoice::SmoothDiscrete: return 0;
    }
    return 0;
}

std::string ClassicalLimitMessage(TBandChoice choice, float FreqRes, float MaxFreq) {
    // The small margin lets a float resolution of 0.5 or 1.0 pass. The resolution limits are
    // tested before the maximum frequency.
    if (choice == TBandChoice::Classical1 && FreqRes > 0.501f) return FreqRes05Msg;
    if (choice == TBandChoice::Classical2 && FreqRes > 1.001f) return FreqRes10Msg;
    if ((choice == TBandChoice::Classical1 || choice == TBandChoice::Classical2) && MaxFreq < 30) return MaxFreq30Msg;
    return std::string();
}

// Each end becomes a 1-based bin by rounding F/FreqRes, so 8 to 12 Hz at 0.5 Hz covers bins 17 to
// 25, which is 9 bins.
int64_t SmoothRangeBins(float F1, float F2, float FreqRes) {
    const long double lo = RoundHalfEvenE(static_cast<long double>(F1) / FreqRes) + 1;
    const long double hi = RoundHalfEvenE(static_cast<long double>(F2) / FreqRes) + 1;
    return static_cast<int64_t>(hi - lo + 1);
}

std::string GreekBandCaption(const std::string& caption) {
    std::string out;
    for (char c : caption) {
        switch (c) {
        case 'd': out += "\u03b4"; break;
        case 'q': out += "\u03b8"; break;
        case 'a': out += "\u03b1"; break;
        case 'b': out += "\u03b2"; break;
        case 'W': out += "\u03a9"; break;
        default: out += c;
        }
    }
    return out;
}
