#pragma once
// How a colour scale turns a value into a colour: fifteen palette anchors
// (-7..+7) with their Enabled flags, the segments the enabled anchors form,
// the scale maximum and the exponent applied over the whole half-scale or
// ("Patch") inside each segment. The scalp and current-density scales map
// values of either sign; the structural MRI scale maps grey values >= 0.
// Also the blend of the MRI grey with the current-density colour that the
// slice views paint inside the cortex.
#include <array>
#include <cstdint>

#include "UserInterface.h"

// A colour as red, green and blue fractions 0..1 (channel / 255, not rounded).
struct TRgbFractions {
    float R = 0, G = 0, B = 0;
};

// A pixel as stored in a 32-bit picture row: blue in the low byte, then
// green, then red (the top byte is the caller's).
using TScanLinePixel = uint32_t;

struct TColScaleAnchor {
    TColorRef Color = 0;
    bool Enabled = false;
};

// Anchors -7..+7; anchor k is Anchors[k + 7].
struct TColScalePalette {
    std::array<TColScaleAnchor, 15> Anchors{};
    TColScaleAnchor& operator[](int k) { return Anchors[static_cast<size_t>(k + 7)]; }
    const TColScaleAnchor& operator[](int k) const { return Anchors[static_cast<size_t>(k + 7)]; }
    bool operator==(const TColScalePalette& o) const;
};

// Every anchor black and disabled but -1 blue, 0 black, +1 red (enabled).
TColScalePalette DefaultScalePalette();

// What the mapping reads of a scale.
struct TScaleState {
    TColScalePalette Palette = DefaultScalePalette();
    int32_t PosSegments = 1, NegSegments = 1;
    long double ScaleMax = 1;
    long double Gamma = 1;
    bool Patchy = false;
};

// PosSegments := 1 + the enabled anchors +2, +3, .. up to the first
// disabled one; NegSegments likewise on the negative side.
void CountSegments(TScaleState& s);

// sign(x) * |x|^g, 0 for 0.
long double SignedPower(long double x, long double g);

// Scalp and current-density scales (either sign); NaN maps like 0.
TRgbFractions ValueToRgb(const TScaleState& s, long double value);
TColorRef ValueToColor(const TScaleState& s, long double value);
// The structural MRI scale (values >= 0).
TRgbFractions AnatValueToRgb(const TScaleState& s, long double value);
TColorRef AnatValueToColor(const TScaleState& s, long double value);
TScanLinePixel AnatValueToPixel(const TScaleState& s, long double value);

// Each channel Round(255 * fraction), halves to even.
TScanLinePixel RgbToPixel(TRgbFractions rgb);
TColorRef RgbToColorRef(TRgbFractions rgb);

// The slice colour inside the cortex: the MRI colour of grey m blended with
// the current-density colour of v at opacity (|v| / ScaleMax)^Gamma (at most
// 1; 0 for v = 0 or NaN).
TScanLinePixel BlendPixel(const TScaleState& tmx, const TScaleState& anat, float v, float m);

// The MRI colours of the 256 grey values, outside the cortex (ValueToPixel)
// and inside it where the source value is 0 (BlendPixel(0, m)), and the grey
// fractions the blend starts from.
struct TAnatTables {
    std::array<TScanLinePixel, 256> Outside{};
    std::array<TScanLinePixel, 256> InsideZero{};
    std::array<TRgbFractions, 256> Rgb{};
};
void MakeAnatTables(const TScaleState& anat, TAnatTables& t);
// BlendPixel with the MRI colour taken from the tables.
TScanLinePixel BlendPixelT(const TScaleState& tmx, const TAnatTables& t, float v, uint8_t m);
