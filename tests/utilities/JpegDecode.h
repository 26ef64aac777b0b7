#pragma once
// A JPEG file decoded to RGB with libjpeg, with what its header tells.
#include <QRgb>
#include <jpeglib.h>

#include <cstdint>
#include <string>
#include <vector>

struct TDecodedJpeg {
    int Width = 0, Height = 0, Components = 0;
    J_COLOR_SPACE Space = JCS_UNKNOWN;
    bool Progressive = true;
    std::vector<uint8_t> Rgb;
    QRgb Pixel(int c, int r) const {
        const uint8_t* p = &Rgb[(static_cast<size_t>(r) * Width + c) * 3];
        return qRgb(p[0], p[1], p[2]);
    }
};

TDecodedJpeg DecodeJpeg(const std::string& file);
