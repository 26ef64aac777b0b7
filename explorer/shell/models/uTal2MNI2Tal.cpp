/*
 * Converts integer millimetre coordinates between the two spaces. x is scaled by one factor; y and
 * z go through one of two 2×2 linear maps chosen by the sign of z. Each result is rounded half to
 * even. TalToMni inverts the maps by solving for z first.
 */
#include "uTal2MNI2Tal.h"

#include "NumRound.h"

namespace {

constexpr long double c1 = 0.9688L, c2 = 0.046L, c3 = -0.0485L, c4 = 0.9189L, c5 = 0.042L, c6 = 0.839L;
constexpr long double xFactor = 0.99L;

int32_t RoundMm(long double x) { return static_cast<int32_t>(RoundHalfEvenE(x)); }

}  // namespace

void MniToTal(int32_t X, int32_t Y, int32_t Z, int32_t& TX, int32_t& TY, int32_t& TZ) {
    const long double y = Y, z = Z;
    TX = RoundMm(xFactor * X);
    // A Z of exactly 0 uses the second map.
    if (Z < 0) {
        TY = RoundMm(c1 * y + c5 * z);
        TZ = RoundMm(c3 * y + c6 * z);
    } else {
        TY = RoundMm(c1 * y + c2 * z);
        TZ = RoundMm(c3 * y + c4 * z);
    }
}

void TalToMni(int32_t TX, int32_t TY, int32_t TZ, int32_t& X, int32_t& Y, int32_t& Z) {
    const long double ty = TY, tz = TZ;
    X = RoundMm(TX / xFactor);
    // From ty = c1·y + c2·z and tz = c3·y + c4·z it follows that ty/c1 − tz/c3 = z·(c2/c1 −
    // c4/c3), and likewise with c5 and c6 for the other piece. Both factors are positive for these
    // constants, so the sign of h is the sign of z and picks the piece.
    long double h = ty / c1 - tz / c3;
    if (h >= 0) {
        h = h / (c2 / c1 - c4 / c3);
        // With z = h known, the y equation gives y = (ty − c2·z)/c1; only the results are rounded,
        // not the intermediate z.
        Y = RoundMm(ty / c1 - c2 * h / c1);
    } else {
        h = h / (c5 / c1 - c6 / c3);
        Y = RoundMm(ty / c1 - c5 * h / c1);
    }
    Z = RoundMm(h);
}
