#pragma once
// Colour comparison of the picture tests.
#include <QRgb>

#include <cstdlib>

// Each of red, green and blue of a and b differ by at most tolerance.
inline bool Near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
