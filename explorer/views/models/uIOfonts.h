#pragma once
// The font and exponent files of the colour scales.
//
// Font file ("AnatColScaleFont.Info", "EEGColScaleFont.Info",
// "TmxColScaleFont.Info"): 265 bytes: int32 colour (red in the low byte),
// int32 size in points, one byte name length n, 255 name bytes (the first n
// used; written as zeros after them), one style byte (bit 0 bold, 1 italic,
// 2 underline, 3 strikeout).
//
// Exponent file ("AnatGamma.Info", "EEGgamma.Info", "Tmxgamma.Info"): one
// real in the 23-character form (" 1.00000000000000E+0000"), no line end.
#include <string>

#include "UserInterface.h"

inline constexpr size_t FontFileBytes = 265;

struct TColScaleFont {
    TColorRef Color = 0;
    int32_t Size = 8;
    std::string Name = "MS Sans Serif";  // at most 255 characters
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

// The colour scales' settings files whole: written under a temporary name
// and renamed when complete, false when the file cannot be written (nothing
// else happens); read from the start, false when the file does not open. A
// file that opens but holds fewer than `size` bytes is damaged: StmxError
// "Can't read <file>".
// Why (when given) receives the message of a failed write.
bool WriteScaleFileBytes(const std::string& FileName, const void* data, size_t size, std::string* Why = nullptr);
bool ReadScaleFileBytes(const std::string& FileName, void* data, size_t size);

// False when the file cannot be written (nothing else happens).
bool WriteScaleFontFile(const TColScaleFont& Font, const std::string& FileName);
// False, Font unchanged, when the file does not open; StmxError "Can't read
// <file>", Font unchanged, when it is shorter than 265 bytes.
bool ReadScaleFontFile(TColScaleFont& Font, const std::string& FileName);

TFontChoice FontChoiceOf(const TColScaleFont& f);
TColScaleFont ScaleFontOf(const TFontChoice& f);

// The exponents a scale takes: e^-5 .. e^5.
long double ClampGamma(long double g);
// False when the file cannot be written.
bool WriteGamma(const std::string& FileName, long double Value);
// 1 when the file does not open or holds no number; else the number read,
// clamped to e^-5 .. e^5.
long double ReadGamma(const std::string& FileName);
