#pragma once
// Conversion between MNI and Talairach millimetres: x scaled by 0.99, y and
// z by one of two linear maps chosen by the sign of z. Products and sums in
// extended precision, rounded half to even.
#include <cstdint>

void MniToTal(int32_t X, int32_t Y, int32_t Z, int32_t& TX, int32_t& TY, int32_t& TZ);
// The inverse of MniToTal on the reals, its piece chosen by the sign of the
// computed z.
void TalToMni(int32_t TX, int32_t TY, int32_t TZ, int32_t& X, int32_t& Y, int32_t& Z);
