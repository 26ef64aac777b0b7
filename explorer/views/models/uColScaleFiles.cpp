/*
 * Encodes and decodes the 75-byte palette files over the scale-file byte helpers, and parses the
 * palette list text file into caption and file-name pairs.
 */
#include "uColScaleFiles.h"

#include <fstream>

#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uIOfonts.h"

bool WritePaletteFile(const TColScalePalette& Pal, const std::string& FileName, std::string* Why) {
    unsigned char bytes[PaletteFileBytes] = {};
    for (int k = -7; k <= 7; ++k) {
        // Anchor k starts at byte 5 * (k + 7): -7 at 0, 0 at 35, +7 at 70, and the last byte is
        // 74.
        unsigned char* e = bytes + 5 * (k + 7);
        const TColorRef c = Pal[k].Color;
        // Little-endian: byte b holds bits 8b to 8b + 7 of the colour.
        for (int b = 0; b < 4; ++b) e[b] = static_cast<unsigned char>((c >> (8 * b)) & 0xFFu);
        e[4] = Pal[k].Enabled ? 1 : 0;
    }
    return WriteScaleFileBytes(FileName, bytes, sizeof bytes, Why);
}

bool ReadPaletteFile(TColScalePalette& Pal, const std::string& FileName) {
    unsigned char bytes[PaletteFileBytes];
    if (!ReadScaleFileBytes(FileName, bytes, sizeof bytes)) return false;
    // Decodes into a temporary palette, so Pal changes only after all 15 entries are read.
    TColScalePalette p;
    for (int k = -7; k <= 7; ++k) {
        const unsigned char* e = bytes + 5 * (k + 7);
        p[k].Color = static_cast<TColorRef>(e[0]) | (static_cast<TColorRef>(e[1]) << 8) |
                     (static_cast<TColorRef>(e[2]) << 16) | (static_cast<TColorRef>(e[3]) << 24);
        p[k].Enabled = e[4] != 0;
    }
    Pal = p;
    return true;
}

std::vector<TPaletteListEntry> ReadPaletteList(const std::string& FileName) {
    std::vector<TPaletteListEntry> entries;
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(FileName);
    } catch (const StmxError&) {
        // A file that cannot be read yields an empty list.
        return entries;
    }
    size_t i = 0;
    while (i < lines.size() && lines[i].compare(0, 2, "//") == 0) ++i;
    if (i >= lines.size()) return entries;
    int64_t n = 0;
    if (!ParseInteger(TrimBlanks(lines[i]), n)) return entries;
    ++i;
    // A count of 0 or less runs no loop iteration.
    if (n > MaxPaletteListEntries) n = MaxPaletteListEntries;
    // A pair needs both lines; an unpaired last line is dropped.
    for (int64_t k = 0; k < n && i + 1 < lines.size(); ++k, i += 2)
        entries.push_back({std::string(TrimBlanks(lines[i])), std::string(TrimBlanks(lines[i + 1]))});
    return entries;
}
