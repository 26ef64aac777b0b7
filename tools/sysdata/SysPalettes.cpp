// Colour-scale palettes of the system folder, their list, the MRI scale's
// first palette, and the example band file of the utilities program.
#include <filesystem>
#include <stdexcept>

#include "SafeOutput.h"
#include "SysSurfaces.h"

namespace {

// TColor values: red in the low byte.
constexpr uint32_t Black = 0x000000, White = 0xFFFFFF, Red = 0x0000FF, Blue = 0xFF0000, Aqua = 0xFFFF00,
                   Yellow = 0x00FFFF;

// A palette of the colour-scale windows: the caption shown in the list file, the file the palette
// is written to, and its anchors.
struct TNamedPalette {
    const char* Caption;
    const char* File;
    std::vector<TPaletteAnchor> Anchors;
};

// Built once, on first use. The list file, WritePalettes and PaletteFileNames all follow this
// order.
const std::vector<TNamedPalette>& Palettes() {
    static const std::vector<TNamedPalette> p = {
        {"Blue White Red", "BlueWhiteRed.ColScale", {{-1, Blue}, {0, White}, {1, Red}}},
        {"Cyan Blue Black Red Yellow",
         "CyanBlueBlackRedYellow.ColScale",
         {{-2, Aqua}, {-1, Blue}, {0, Black}, {1, Red}, {2, Yellow}}},
        {"Black and White", "BlackAndWhite.ColScale", {{-1, White}, {0, Black}, {1, White}}},
        {"White and Black", "WhiteAndBlack.ColScale", {{-1, Black}, {0, White}, {1, Black}}},
        {"Hot", "Hot.ColScale", {{-3, White}, {-2, Aqua}, {-1, Blue}, {0, Black}, {1, Red}, {2, Yellow}, {3, White}}},
    };
    return p;
}

// The bytes are written and then committed; an exception from Write skips the Commit.
void WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    TSafeOutputFile out(fileName);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

}  // namespace

std::vector<uint8_t> PaletteBytes(const std::vector<TPaletteAnchor>& anchors) {
    // There are 15 slots of 5 bytes, for anchors -7 to 7. Anchor -1, for example, fills bytes
    // 30..32 with the colour's low three bytes, red first. It leaves byte 33 at 0 and sets byte 34
    // to 1. Unlisted slots stay all zero, and a repeated anchor overwrites the earlier one.
    std::vector<uint8_t> b(75, 0);
    for (const TPaletteAnchor& a : anchors) {
        if (a.Anchor < -7 || a.Anchor > 7) throw std::logic_error("palette anchor out of range");
        const size_t at = 5 * size_t(a.Anchor + 7);
        for (int i = 0; i < 3; ++i) b[at + i] = static_cast<uint8_t>(a.Colour >> (8 * i));
        b[at + 4] = 1;
    }
    return b;
}

const std::vector<std::string>& PaletteFileNames() {
    // The palette files in list order, then the list file and the MRI palette: the same names that
    // WritePalettes may write.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& p : Palettes()) n.push_back(p.File);
        n.push_back("ColScaleEEG&TmxList.txt");
        n.push_back("AnatPalette.Info");
        return n;
    }();
    return names;
}

void WritePalettes(const std::string& sysDir) {
    for (const auto& p : Palettes()) WriteBytes(sysDir + p.File, PaletteBytes(p.Anchors));
    TTextWriter list(sysDir + "ColScaleEEG&TmxList.txt");
    list.Line("// Palettes of the colour-scale windows: the count, then a caption and a file name for each");
    list.PutInt(static_cast<int64_t>(Palettes().size())).EndLine();
    for (const auto& p : Palettes()) list.Line(p.Caption).Line(p.File);
    list.Commit();
    // The MRI scale's palette is the user's once it exists.
    const std::string anat = sysDir + "AnatPalette.Info";
    // Palettes()[2] is Black and White. An existing file is left untouched.
    if (!std::filesystem::exists(anat)) WriteBytes(anat, PaletteBytes(Palettes()[2].Anchors));
}

void WriteBandExample(const std::string& dir) {
    TTextWriter w(dir + "!MyBands.txt");
    // A count line, then that many lines of two numbers each.
    w.Line("3").Line("1 4").Line("4 8").Line("8 13");
    w.Commit();
}
