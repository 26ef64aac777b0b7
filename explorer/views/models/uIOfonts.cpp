/*
 * Reads and writes the colour scales' font and exponent files. A font is packed into a zeroed
 * 265-byte buffer: colour and size as little-endian bytes, a length-prefixed name and a style
 * byte. The buffer is written whole through WriteScaleFileBytes. Reading fills the same buffer and
 * unpacks it into a local font, which replaces the caller's font only after every byte was read.
 * Exponents are stored as text and clamped when read back. FontChoiceOf and ScaleFontOf copy the
 * same fields to and from a TFontChoice.
 */
#include "uIOfonts.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"

bool WriteScaleFileBytes(const std::string& FileName, const void* data, size_t size, std::string* Why) {
    try {
        TSafeOutputFile out(FileName);
        out.Write(data, size);
        out.Commit();
        return true;
    } catch (const StmxError& e) {
        if (Why) *Why = e.what();
        return false;
    } catch (const StmxStopped& e) {  // read in its commit: no file
        // A stop that carries no message still leaves a non-empty text in Why.
        if (Why) *Why = e.Message().empty() ? "You forced a Stop!" : e.Message();
        return false;
    }
}

bool ReadScaleFileBytes(const std::string& FileName, void* data, size_t size) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return false;
    if (!in.read(static_cast<char*>(data), static_cast<std::streamsize>(size)))
        throw StmxError("Can't read " + FileName);
    return true;
}

bool WriteScaleFontFile(const TColScaleFont& Font, const std::string& FileName) {
    // The zero initialiser supplies the zeros after the name's n bytes, up to byte 263.
    unsigned char bytes[FontFileBytes] = {};
    for (int b = 0; b < 4; ++b) {
        // Byte b holds bits 8b..8b+7, so the file is little-endian on any host; e.g. Size 8 gives
        // bytes 4..7 = 8, 0, 0, 0.
        bytes[b] = static_cast<unsigned char>((Font.Color >> (8 * b)) & 0xFFu);
        bytes[4 + b] = static_cast<unsigned char>((static_cast<uint32_t>(Font.Size) >> (8 * b)) & 0xFFu);
    }
    // The name is cut to 255 so its length fits byte 8; the field runs from byte 9 to 263, and the
    // style byte comes at 9 + 255 = 264.
    const size_t n = std::min<size_t>(Font.Name.size(), 255);
    bytes[8] = static_cast<unsigned char>(n);
    std::copy_n(Font.Name.begin(), n, bytes + 9);
    bytes[264] = static_cast<unsigned char>((Font.Bold ? 1 : 0) | (Font.Italic ? 2 : 0) | (Font.Underline ? 4 : 0) |
                                            (Font.StrikeOut ? 8 : 0));
    return WriteScaleFileBytes(FileName, bytes, sizeof bytes);
}

bool ReadScaleFontFile(TColScaleFont& Font, const std::string& FileName) {
    unsigned char bytes[FontFileBytes];
    if (!ReadScaleFileBytes(FileName, bytes, sizeof bytes)) return false;
    TColScaleFont f;
    uint32_t color = 0, size = 0;
    for (int b = 0; b < 4; ++b) {
        color |= static_cast<uint32_t>(bytes[b]) << (8 * b);
        size |= static_cast<uint32_t>(bytes[4 + b]) << (8 * b);
    }
    f.Color = color;
    f.Size = static_cast<int32_t>(size);
    // Byte 8 is at most 255, so the name never reads past its field.
    f.Name.assign(reinterpret_cast<const char*>(bytes + 9), bytes[8]);
    f.Bold = bytes[264] & 1;
    f.Italic = bytes[264] & 2;
    f.Underline = bytes[264] & 4;
    f.StrikeOut = bytes[264] & 8;
    // Font is assigned only here, so a throw from the short-read check leaves it unchanged.
    Font = f;
    return true;
}

TFontChoice FontChoiceOf(const TColScaleFont& f) {
    TFontChoice c;
    c.Family = f.Name;
    c.Size = f.Size;
    c.Bold = f.Bold;
    c.Italic = f.Italic;
    c.Underline = f.Underline;
    c.StrikeOut = f.StrikeOut;
    c.Color = f.Color;
    return c;
}

TColScaleFont ScaleFontOf(const TFontChoice& c) {
    TColScaleFont f;
    // The name is cut to the 255 characters the font file can hold.
    f.Name = c.Family.substr(0, 255);
    f.Size = c.Size;
    f.Bold = c.Bold;
    f.Italic = c.Italic;
    f.Underline = c.Underline;
    f.StrikeOut = c.StrikeOut;
    f.Color = c.Color;
    return f;
}

long double ClampGamma(long double g) {
    // std::clamp returns a NaN unchanged, so NaN is mapped to 1 first.
    if (std::isnan(g)) return 1;
    return std::clamp(g, std::exp(-5.0L), std::exp(5.0L));
}

bool WriteGamma(const std::string& FileName, long double Value) {
    const std::string text = SciText23(Value);
    return WriteScaleFileBytes(FileName, text.data(), text.size());
}

long double ReadGamma(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return 1;
    std::string token;
    // Only the first whitespace-separated token is parsed; an empty file gives 1.
    if (!(in >> token)) return 1;
    long double g;
    if (!ParseNumber(token, g)) return 1;
    return ClampGamma(g);
}
