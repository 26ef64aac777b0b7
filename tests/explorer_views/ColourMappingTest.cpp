// Colour mapping of the scales and the colour-scale files.
#include <gtest/gtest.h>

#include <cmath>

#include "ErrorText.h"
#include "TestFiles.h"
#include "uColScaleFiles.h"
#include "uColScaleMapping.h"
#include "uIOfonts.h"

namespace {

// Puts red in the low byte, green in the next and blue in the third, so Rgb(255, 0, 0) is 0x0000FF
// and Rgb(255, 255, 0) is 0x00FFFF.
uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>(r | (g << 8) | (b << 16)); }

// Builds a scale that differs from the default only in gamma, the patchy mode and, when asked, an
// enabled anchor +2 whose colour is Rgb(255, 255, 0).
TScaleState Scale(long double gamma, bool patchy, bool yellow = false) {
    TScaleState s;
    s.Gamma = gamma;
    s.Patchy = patchy;
    if (yellow) s.Palette[2] = {0x00FFFF, true};
    // CountSegments sets PosSegments and NegSegments from the palette, so it runs after the
    // palette edit.
    CountSegments(s);
    return s;
}

TEST(ColourMapping, ExamplesOfTheScale) {
    struct Case {
        long double gamma;
        bool patchy, yellow;
        long double value;
        uint32_t color;
    } cases[] = {
        {1, false, false, 0.5, Rgb(128, 0, 0)},     // 127.5 rounds to 128
        {1, false, false, -0.25, Rgb(0, 0, 64)},    // 63.75
        {2, false, false, 0.5, Rgb(64, 0, 0)},
        {2, true, false, 0.5, Rgb(64, 0, 0)},       // one segment: c equals x
        {2, false, true, 0.75, Rgb(255, 32, 0)},
        {2, true, true, 0.75, Rgb(255, 64, 0)},
        {1, false, true, 0.5, Rgb(255, 0, 0)},      // on a border: anchor 1 fully
        {1, false, false, 5, Rgb(255, 0, 0)},       // beyond the maximum
        {1, false, false, -5, Rgb(0, 0, 255)},
        {3, true, true, 0, 0},                      // 0 is anchor 0 in every mode
        {1, false, false, NAN, 0},                  // NaN as 0
    };
    for (const Case& c : cases) {
        const TScaleState s = Scale(c.gamma, c.patchy, c.yellow);
        EXPECT_EQ(ValueToColor(s, c.value), c.color) << c.value << " gamma " << double(c.gamma);
    }
    // ValueToRgb gives the same mapping as floats in 0..1 before any rounding to bytes.
    EXPECT_FLOAT_EQ(ValueToRgb(Scale(1, false), 0.5).R, 0.5f);
}

TEST(ColourMapping, SegmentsSkipAGapAndColoursUseTheirLowBytes) {
    TScaleState s;
    // Enabling +3 adds no segment, because counting stops at the first disabled anchor above +1.
    s.Palette[3] = {0x00FF00, true};  // +2 disabled: +3 is not reached
    // The top byte 0x12 is ignored. At -1, which is full scale on two negative segments, the
    // colour is the low three bytes, Rgb(0, 255, 255).
    s.Palette[-2] = {0x12FFFF00, true};
    CountSegments(s);
    EXPECT_EQ(s.PosSegments, 1);
    EXPECT_EQ(s.NegSegments, 2);
    EXPECT_EQ(ValueToColor(s, 1), Rgb(255, 0, 0));
    EXPECT_EQ(ValueToColor(s, -1), Rgb(0, 255, 255));
}

TEST(ColourMapping, AnatomyAndBlend) {
    TScaleState anat;
    anat.Palette[1] = {0xFFFFFF, true};
    anat.ScaleMax = 255;
    CountSegments(anat);
    TScaleState tmx = Scale(1.7L, false);
    tmx.ScaleMax = 10;
    // The anatomy scale runs from anchor 0 to white at ScaleMax 255, so 100 is 0x64 in each
    // channel.
    EXPECT_EQ(AnatValueToPixel(anat, 100), 0x646464u);
    EXPECT_EQ(BlendPixel(tmx, anat, 0, 100), 0x646464u);       // source 0: the MRI colour
    EXPECT_EQ(BlendPixel(tmx, anat, NAN, 100), 0x646464u);
    EXPECT_EQ(BlendPixel(tmx, anat, 10, 100), 0xFF0000u);      // at the maximum: the source colour
    EXPECT_EQ(BlendPixel(tmx, anat, -1e30f, 100), 0x0000FFu);
    TAnatTables t;
    // The precomputed tables must give the same pixel as BlendPixel for zero, positive, negative
    // and beyond-maximum sources.
    MakeAnatTables(anat, t);
    for (float v : {0.0f, 3.0f, -7.5f, 20.0f})
        EXPECT_EQ(BlendPixelT(tmx, t, v, 37), BlendPixel(tmx, anat, v, 37)) << v;
    // RgbToPixel puts red in the high byte and RgbToColorRef puts it in the low byte. In both, 0.5
    // becomes 0x80.
    EXPECT_EQ(RgbToPixel({1, 0.5f, 0}), 0xFF8000u);
    EXPECT_EQ(RgbToColorRef({1, 0.5f, 0}), 0x0080FFu);
}

TEST(ColourScaleFiles, PaletteBytesAndList) {
    TTempDir dir;
    // The default palette is written as exactly 75 bytes, mostly zero, with non-zero runs only at
    // offsets 30 and 39 to 44.
    ASSERT_TRUE(WritePaletteFile(DefaultScalePalette(), dir.File("p.Info")));
    std::string expect(75, '\0');
    expect.replace(30, 5, std::string("\x00\x00\xFF\x00\x01", 5));
    expect.replace(39, 1, "\x01");
    expect.replace(40, 5, std::string("\xFF\x00\x00\x00\x01", 5));
    EXPECT_EQ(ReadWholeFile(dir.File("p.Info")), expect);
    // Longer files: the first 75 bytes; any non-zero byte enables.
    std::string longer = expect + "junk";
    longer[4] = 7;
    WriteTextFile(dir.File("q.Info"), longer);
    TColScalePalette p;
    ASSERT_TRUE(ReadPaletteFile(p, dir.File("q.Info")));
    EXPECT_TRUE(p[-7].Enabled);
    EXPECT_EQ(p[1].Color, 0x0000FFu);
    // A file that does not open is skipped; a short one is damaged.
    WriteTextFile(dir.File("short.Info"), expect.substr(0, 74));
    TColScalePalette unchanged = p;
    EXPECT_FALSE(ReadPaletteFile(p, dir.File("missing.Info")));
    EXPECT_EQ(MessageOf([&] { ReadPaletteFile(p, dir.File("short.Info")); }), "Can't read " + dir.File("short.Info"));
    // Neither failed read changes the palette that was passed in.
    EXPECT_TRUE(p == unchanged);

    // A list is a count line followed by caption and file-name pairs. Lines starting with "//" are
    // skipped only before the count, so after it they are captions.
    struct ListCase {
        const char* text;
        size_t count;
        const char* firstCaption;
    } lists[] = {
        {"// comment\r\n// two\r\n2\r\nA\r\nA.ColScale\r\nB\r\nB.ColScale\r\n", 2, "A"},
        {"2\r\n// not a comment\r\nX.ColScale\r\n", 1, "// not a comment"},
        {"two\r\nA\r\nA.ColScale\r\n", 0, ""},
        {"0\r\nA\r\nA.ColScale\r\n", 0, ""},
    };
    // A count that is not a number, or is 0, gives no entries.
    for (const ListCase& c : lists) {
        WriteTextFile(dir.File("list.txt"), c.text);
        const auto entries = ReadPaletteList(dir.File("list.txt"));
        ASSERT_EQ(entries.size(), c.count) << c.text;
        if (c.count) {
            EXPECT_EQ(entries[0].Caption, c.firstCaption);
        }
    }
    // Sixty entries are written, but ReadPaletteList keeps only the first 50.
    std::string sixty = "60\r\n";
    for (int i = 1; i <= 60; ++i) sixty += "P" + std::to_string(i) + "\r\nP.ColScale\r\n";
    WriteTextFile(dir.File("list.txt"), sixty);
    EXPECT_EQ(ReadPaletteList(dir.File("list.txt")).size(), 50u);
    EXPECT_TRUE(ReadPaletteList(dir.File("none.txt")).empty());
}

TEST(ColourScaleFiles, FontAndExponentFiles) {
    TTempDir dir;
    TColScaleFont f;
    f.Color = 0x123456;
    f.Size = 11;
    f.Name = "Courier New";
    f.Bold = true;
    f.StrikeOut = true;
    ASSERT_TRUE(WriteScaleFontFile(f, dir.File("f.Info")));
    const std::string bytes = ReadWholeFile(dir.File("f.Info"));
    // The font file has a fixed size of 265 bytes whatever the font name's length.
    ASSERT_EQ(bytes.size(), 265u);
    EXPECT_EQ(bytes.substr(0, 9), std::string("\x56\x34\x12\x00\x0B\x00\x00\x00\x0B", 9));
    EXPECT_EQ(bytes.substr(9, 11), "Courier New");
    EXPECT_EQ(bytes[264], 9);
    TColScaleFont back;
    ASSERT_TRUE(ReadScaleFontFile(back, dir.File("f.Info")));
    EXPECT_EQ(back.Name, "Courier New");
    EXPECT_EQ(back.Size, 11);
    EXPECT_TRUE(back.Bold && back.StrikeOut && !back.Italic);
    EXPECT_FALSE(ReadScaleFontFile(back, dir.File("missing.Info")));
    // A font file one byte short raises the "Can't read" message and leaves the earlier values in
    // back.
    WriteTextFile(dir.File("short.Info"), bytes.substr(0, 264));
    EXPECT_EQ(MessageOf([&] { ReadScaleFontFile(back, dir.File("short.Info")); }),
              "Can't read " + dir.File("short.Info"));
    EXPECT_EQ(back.Name, "Courier New");

    // The gamma is stored as text in a fixed scientific format with a leading space.
    ASSERT_TRUE(WriteGamma(dir.File("g.Info"), 1));
    EXPECT_EQ(ReadWholeFile(dir.File("g.Info")), " 1.00000000000000E+0000");
    struct {
        const char* text;
        long double gamma;
    } cases[] = {{" 2.5E+0000", 2.5L}, {"200", std::exp(5.0L)}, {"0", std::exp(-5.0L)}, {"abc", 1}, {"", 1}};
    for (auto c : cases) {
        WriteTextFile(dir.File("g.Info"), c.text);
        EXPECT_NEAR(static_cast<double>(ReadGamma(dir.File("g.Info"))), static_cast<double>(c.gamma), 1e-12)
            << c.text;
    }
    EXPECT_EQ(ReadGamma(dir.File("missing.Info")), 1);
}

}  // namespace
