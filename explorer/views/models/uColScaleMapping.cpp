/*
 * Maps values to colours through a palette of anchors -7..+7. The value is divided by ScaleMax,
 * clamped to ±1 and shaped by gamma, then mixed linearly between two adjacent anchors on its
 * sign's side. Results come as fractions, as colour refs (red in the low byte) or as scan-line
 * pixels (blue in the low byte). The anatomical variant uses only the positive side. Blend lays
 * current-density colour over an anatomical colour with an opacity that grows with |v|, and
 * MakeAnatTables precomputes the anatomy for grey levels 0..255.
 */
#include "uColScaleMapping.h"

#include <cmath>

#include "NumRound.h"

namespace {

struct TMix {
    long double R, G, B;
};

long double Channel(TColorRef c, int shift) { return static_cast<long double>((c >> shift) & 0xFFu); }

uint32_t Round255(long double v) {
    // NaN and non-positive values give 0. Ties round to even: 127.5 gives 128, and 128.5 also
    // gives 128.
    if (!(v > 0)) return 0;
    if (v > 255) return 255;
    return static_cast<uint32_t>(RoundHalfEvenE(v));
}

// Steps 3-6 of the mapping on x in 0..1, one side of the palette.
TMix MixSide(const TScaleState& s, long double x, int sign) {
    const int n = sign > 0 ? s.PosSegments : s.NegSegments;
    int i = 1;
    while (i < n && x > static_cast<long double>(i) / n) ++i;
    long double c = x * n - i + 1;
    // Patchy applies gamma within each segment, not over the whole range as MixSigned does.
    if (s.Patchy) c = SignedPower(c, s.Gamma);
    const TColorRef lo = s.Palette[sign * (i - 1)].Color, hi = s.Palette[sign * i].Color;
    return {(1 - c) * Channel(lo, 0) + c * Channel(hi, 0), (1 - c) * Channel(lo, 8) + c * Channel(hi, 8),
            (1 - c) * Channel(lo, 16) + c * Channel(hi, 16)};
}

TMix MixSigned(const TScaleState& s, long double value) {
    long double x = value / s.ScaleMax;
    // 0/0 becomes 0, and infinities are clamped to ±1 below.
    if (std::isnan(x)) x = 0;
    if (x > 1) x = 1;
    if (x < -1) x = -1;
    if (!s.Patchy) x = SignedPower(x, s.Gamma);
    return x >= 0 ? MixSide(s, x, 1) : MixSide(s, -x, -1);
}

TMix MixAnat(const TScaleState& s, long double value) {
    long double x = value / s.ScaleMax;
    if (!(x > 0)) x = 0;  // grey values are >= 0; NaN as 0
    if (x > 1) x = 1;
    if (!s.Patchy) x = SignedPower(x, s.Gamma);
    return MixSide(s, x, 1);
}

TRgbFractions Fractions(const TMix& m) {
    return {static_cast<float>(m.R / 255), static_cast<float>(m.G / 255), static_cast<float>(m.B / 255)};
}

TColorRef ColorOf(const TMix& m) { return Round255(m.R) | (Round255(m.G) << 8) | (Round255(m.B) << 16); }

}  // namespace

bool TColScalePalette::operator==(const TColScalePalette& o) const {
    for (int k = -7; k <= 7; ++k)
        if ((*this)[k].Color != o[k].Color || (*this)[k].Enabled != o[k].Enabled) return false;
    return true;
}

TColScalePalette DefaultScalePalette() {
    TColScalePalette p;
    p[-1] = {0xFF0000, true};
    p[0] = {0, true};
    p[1] = {0x0000FF, true};
    return p;
}

void CountSegments(TScaleState& s) {
    s.PosSegments = 1;
    s.NegSegments = 1;
    // Counting stops at the first disabled anchor: with 2 and 3 enabled, 4 disabled and 5 enabled,
    // PosSegments is 3.
    for (int k = 2; k <= 7 && s.Palette[k].Enabled; ++k) ++s.PosSegments;
    for (int k = 2; k <= 7 && s.Palette[-k].Enabled; ++k) ++s.NegSegments;
}

// Odd-symmetric power, so negative values keep their sign.
long double SignedPower(long double x, long double g) {
    if (g == 1) return x;
    if (x > 0) return std::pow(x, g);
    if (x < 0) return -std::pow(-x, g);
    return 0;
}

TRgbFractions ValueToRgb(const TScaleState& s, long double value) { return Fractions(MixSigned(s, value)); }

TColorRef ValueToColor(const TScaleState& s, long double value) { return ColorOf(MixSigned(s, value)); }

TRgbFractions AnatValueToRgb(const TScaleState& s, long double value) { return Fractions(MixAnat(s, value)); }

TColorRef AnatValueToColor(const TScaleState& s, long double value) { return ColorOf(MixAnat(s, value)); }

TScanLinePixel AnatValueToPixel(const TScaleState& s, long double value) {
    const TMix m = MixAnat(s, value);
    // Pixel layout puts blue in the low byte, the reverse of ValueToColor's colour ref.
    return Round255(m.B) | (Round255(m.G) << 8) | (Round255(m.R) << 16);
}

TScanLinePixel RgbToPixel(TRgbFractions rgb) {
    return Round255(255.0L * rgb.B) | (Round255(255.0L * rgb.G) << 8) | (Round255(255.0L * rgb.R) << 16);
}

TColorRef RgbToColorRef(TRgbFractions rgb) {
    return Round255(255.0L * rgb.R) | (Round255(255.0L * rgb.G) << 8) | (Round255(255.0L * rgb.B) << 16);
}

namespace {

TScanLinePixel Blend(const TScaleState& tmx, const TRgbFractions& t, float v) {
    // A zero or NaN value shows only the anatomical colour.
    if (v == 0 || std::isnan(v)) return RgbToPixel(t);
    const TRgbFractions s = ValueToRgb(tmx, v);
    // Opacity is (|v| / ScaleMax)^Gamma, capped at 1; the test also sends NaN to 1. For example,
    // ScaleMax 10, Gamma 1 and v 5 give half density colour, half anatomy.
    long double a = std::pow(std::fabs(static_cast<long double>(v)) / tmx.ScaleMax, tmx.Gamma);
    if (!(a <= 1)) a = 1;
    const float af = static_cast<float>(a), keep = 1 - af;
    return RgbToPixel({keep * t.R + af * s.R, keep * t.G + af * s.G, keep * t.B + af * s.B});
}

}  // namespace

TScanLinePixel BlendPixel(const TScaleState& tmx, const TScaleState& anat, float v, float m) {
    return Blend(tmx, AnatValueToRgb(anat, m), v);
}

void MakeAnatTables(const TScaleState& anat, TAnatTables& t) {
    // Outside rounds the anatomical mix directly; InsideZero goes through the float fractions,
    // which is what Blend returns for v = 0.
    for (int m = 0; m < 256; ++m) {
        t.Rgb[static_cast<size_t>(m)] = AnatValueToRgb(anat, m);
        t.Outside[static_cast<size_t>(m)] = AnatValueToPixel(anat, m);
        t.InsideZero[static_cast<size_t>(m)] = RgbToPixel(t.Rgb[static_cast<size_t>(m)]);
    }
}

TScanLinePixel BlendPixelT(const TScaleState& tmx, const TAnatTables& t, float v, uint8_t m) {
    // Matches BlendPixel for grey level m, but takes the anatomy from the tables instead of
    // recomputing it.
    if (v == 0 || std::isnan(v)) return t.InsideZero[m];
    return Blend(tmx, t.Rgb[m], v);
}
