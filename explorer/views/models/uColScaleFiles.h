#pragma once
// The palette files of the colour scales and the system's palette list.
//
// Palette file (".ColScale", "LastPal.Info", "AnatPalette.Info",
// "EEGPalette.Info", "TmxPalette.Info"): 75 bytes, anchors -7..+7, each a
// little-endian int32 colour (red in the low byte) and one byte Enabled
// (readers take any non-zero byte as enabled); bytes after 75 are ignored.
//
// Palette list ("ColScaleEEG&TmxList.txt"): leading lines beginning with
// "//" are comments; then a line with the count n (more than 50 counts as
// 50, 0 or less as none); then n pairs of lines: a caption and a palette
// file name relative to the system folder.
#include <string>
#include <vector>

#include "uColScaleMapping.h"

inline constexpr size_t PaletteFileBytes = 75;
inline constexpr int MaxPaletteListEntries = 50;
inline const std::string PaletteListName = "ColScaleEEG&TmxList.txt";
inline const std::string LastPalName = "LastPal.Info";

// Writes the 75 bytes (under a temporary name); false when it cannot (Why,
// when given, then receives the message).
bool WritePaletteFile(const TColScalePalette& Pal, const std::string& FileName, std::string* Why = nullptr);
// Reads the first 75 bytes; false, Pal unchanged, when the file does not
// open; StmxError "Can't read <file>", Pal unchanged, when it is shorter.
bool ReadPaletteFile(TColScalePalette& Pal, const std::string& FileName);

struct TPaletteListEntry {
    std::string Caption;
    std::string FileName;  // relative to the system folder
};

// The entries of a palette list; none when the file is missing or its count
// line is not an integer; the pairs read so far when it ends early.
std::vector<TPaletteListEntry> ReadPaletteList(const std::string& FileName);
