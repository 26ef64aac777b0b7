// Surface readers, the image-to-cortex mapping, vertex colours and the
// settings files, without any window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ErrorText.h"
#include "TestFiles.h"
#include "uSurfaceData.h"

namespace {

// Lays the rows out as raw 16-byte records of four 32-bit integers in host byte order, one after
// another with no header, so three rows make a 48-byte file.
void WriteLinks(const std::string& file, const std::vector<std::array<int32_t, 4>>& rows) {
    std::string bytes(rows.size() * 16, '\0');
    for (size_t i = 0; i < rows.size(); ++i) std::memcpy(&bytes[i * 16], rows[i].data(), 16);
    WriteTextFile(file, bytes);
}

// Blue (-Max), white (0), red (+Max), exponent Gamma.
struct TTestScale : TValueScale {
    // Max() and Gamma() read these fields on every call, so a test can change gamma between
    // checks; with the defaults the pure scale colour is reached at ±2 and the weighting is
    // linear.
    long double max = 2, gamma = 1;
    // v is divided by max and clamped to [−1, 1]; for v = 1, x = 0.5 and keep = 0.5, giving (1,
    // 0.5, 0.5), the colour used in the exponent-2 case below.
    TRgb Rgb(long double v) const override {
        const float x = static_cast<float>(std::clamp(v / max, -1.0L, 1.0L));
        const float keep = 1 - std::fabs(x);
        return x >= 0 ? TRgb{1, keep, keep} : TRgb{keep, keep, 1};
    }
    long double Max() const override { return max; }
    long double Gamma() const override { return gamma; }
};

// Checks each channel on its own so a failure names the channel that is off.
void ExpectRgb(const TRgb& c, float r, float g, float b, float tol = 1e-5f) {
    EXPECT_NEAR(c.R, r, tol);
    EXPECT_NEAR(c.G, g, tol);
    EXPECT_NEAR(c.B, b, tol);
}

}  // namespace

TEST(SurfaceMesh, ReadsCrLfLinesSkipsExtraColumnsAndShiftsX) {
    TTempDir d;
    // The title line carries numbers that must be ignored; the count line says 3 vertices and 2
    // faces; extra columns after x y z and after a face's three indices are skipped.
    WriteTextFile(d.File("m.asc"),
                  "title line 1 2\r\n3 2\r\n0 0 0 extra 7\r\n10 0 0\r\n0 10 5 1 1\r\n0 1 2 9\r\n2 1 0\r\n");
    TMatrix v;
    TIntMatrix f;
    // The last argument is added to every x, so file x 0 and 10 become 1 and 11 in the 1-based
    // matrix; faces turn from 0-based to 1-based, so "0 1 2 9" gives 1, 2, 3 and "2 1 0" starts
    // with 3.
    LoadMeshFile(d.File("m.asc"), v, f, 1);
    ASSERT_EQ(v.Rows, 3);
    ASSERT_EQ(f.Rows, 2);
    EXPECT_FLOAT_EQ(v[1][1], 1);
    EXPECT_FLOAT_EQ(v[2][1], 11);
    EXPECT_FLOAT_EQ(v[3][3], 5);
    EXPECT_EQ(f[1][1], 1);
    EXPECT_EQ(f[1][3], 3);
    EXPECT_EQ(f[2][1], 3);
}

TEST(SurfaceMesh, LoadErrorsNameTheFileAndLeaveTheMeshEmpty) {
    TTempDir d;
    struct Case {
        const char* text;
        const char* words;
    } cases[] = {
        {"t\n3 1\n0 0 0\n1 0 0\n0 1 0\n0 1 3\n", "vertex number out of range"},
        {"t\n3 1\n0 0 0\n1 0 0\n0 1 0\n0 -1 2\n", "vertex number out of range"},
        {"t\n3 1\n0 0 0\n1 0 0\n", "Too few numbers"},
        {"t\n3 1\n0 0 0\n1 x 0\n0 1 0\n0 1 2\n", "Not a number"},
    };
    // With three vertices only 0..2 are valid face indices, so 3 and −1 are both out of range; the
    // third text stops before the face line and the fourth has x where a number belongs.
    for (const Case& c : cases) {
        WriteTextFile(d.File("bad.asc"), c.text);
        TMatrix v;
        TIntMatrix f;
        // The vertex matrix is given rows first, so the Rows checks show that a failed load clears
        // what was there.
        AllocMatrix(2, 3, v);
        const std::string m = MessageOf([&] { LoadMeshFile(d.File("bad.asc"), v, f, 0); });
        EXPECT_NE(m.find(c.words), std::string::npos) << m;
        EXPECT_NE(m.find(d.File("bad.asc")), std::string::npos) << m;
        EXPECT_EQ(v.Rows, 0);
        EXPECT_EQ(f.Rows, 0);
    }
    TMatrix v;
    TIntMatrix f;
    // A missing file gets exactly this text, with no layout wording.
    EXPECT_EQ(MessageOf([&] { LoadMeshFile(d.File("none.asc"), v, f, 0); }), "Can't open " + d.File("none.asc"));
}

TEST(SurfaceShading, ReadsCountThenValues) {
    TTempDir d;
    // Values may share a line or sit on separate lines after the count; 4e1 is read as 40.
    WriteTextFile(d.File("s.txt"), "3\r\n1.5 -2\r\n4e1\r\n");
    TVector s;
    LoadShadingFile(d.File("s.txt"), s);
    ASSERT_EQ(s.Count, 3);
    EXPECT_FLOAT_EQ(s[3], 40);
    // The short file promises three values but holds two; s still has the three values from the
    // first load, so Count 0 shows that the failure empties it.
    WriteTextFile(d.File("short.txt"), "3\r\n1.5 -2\r\n");
    EXPECT_NE(MessageOf([&] { LoadShadingFile(d.File("short.txt"), s); }).find(d.File("short.txt")),
              std::string::npos);
    EXPECT_EQ(s.Count, 0);
}

TEST(SurfaceLinks, ChecksSizeCountsAndVoxelNumbers) {
    TTempDir d;
    // Each record is a link count, then up to three voxel numbers; unused slots may be 0, and 6239
    // is accepted as the highest voxel.
    WriteLinks(d.File("ok.bin"), {{1, 5, 0, 0}, {3, 1, 6239, 2}, {0, 0, 0, 0}});
    TIntMatrix links;
    LoadCortexLinksFile(d.File("ok.bin"), 3, links);
    ASSERT_EQ(links.Rows, 3);
    EXPECT_EQ(links[2][3], 6239);
    struct Case {
        std::vector<std::array<int32_t, 4>> rows;
        int vertices;
        const char* words;
    } cases[] = {
        {{{1, 5, 0, 0}, {1, 6, 0, 0}}, 3, "Too few links"},
        {{{4, 1, 1, 1}}, 1, "Bad link count"},
        {{{-1, 1, 1, 1}}, 1, "Bad link count"},
        {{{2, 1, 0, 0}}, 1, "Bad voxel number"},
        {{{1, 6240, 0, 0}}, 1, "Bad voxel number"},
    };
    // Cases in order: two records for three vertices; counts 4 and −1 outside 0..3; a used slot
    // holding 0; voxel 6240 past the last. links, filled by the first load, must end empty each
    // time.
    for (const Case& c : cases) {
        WriteLinks(d.File("bad.bin"), c.rows);
        const std::string m = MessageOf([&] { LoadCortexLinksFile(d.File("bad.bin"), c.vertices, links); });
        EXPECT_EQ(m, std::string(c.words) + " in " + d.File("bad.bin"));
        EXPECT_EQ(links.Rows, 0);
    }
}

TEST(SurfaceElectrodes, LabelsTrimmedAndCutAndTheLimitOf1020) {
    TTempDir d;
    // The count line may carry words after the number; labels lose surrounding blanks, are cut to
    // 16 characters, and a line with no label gives an empty one.
    WriteTextFile(d.File("e.sxyz"),
                  "3 electrodes\r\n1 2 3   Fp1  \r\n4 5 6 AVeryLongElectrodeName17\r\n7 8 9\r\n");
    const TSurfaceElectrodes e = ReadSurfaceElectrodes(d.File("e.sxyz"));
    ASSERT_EQ(e.Pos.Rows, 3);
    EXPECT_FLOAT_EQ(e.Pos[2][2], 5);
    EXPECT_EQ(e.Labels, (std::vector<std::string>{"Fp1", "AVeryLongElectro", ""}));

    // 1020 electrodes must load without error; one more is refused with the exact text below.
    for (int n : {1020, 1021}) {
        std::string text = std::to_string(n) + "\r\n";
        for (int i = 1; i <= n; ++i) text += "1 2 3 E" + std::to_string(i) + "\r\n";
        WriteTextFile(d.File("many.sxyz"), text);
        const std::string m = MessageOf([&] { ReadSurfaceElectrodes(d.File("many.sxyz")); });
        if (n == 1020)
            EXPECT_EQ(m, "(no error)");
        else
            EXPECT_EQ(m, "More than 1020 electrodes in " + d.File("many.sxyz"));
    }
}

TEST(CortexMapping, LargestMagnitudeWinsAndUnlinkedVerticesRepeat) {
    TVector image;
    AllocVector(6239, image);
    FillVector(image, 0);
    image[1] = 2, image[2] = -5, image[3] = 5, image[4] = 7, image[5] = -7;
    TIntMatrix links;
    // Six records against 3 + 3 vertices: records 1 to 3 feed the left side and 4 to 6 the right.
    AllocIntMatrix(6, 4, links);
    // The third record has count 0 but slots of 9; image[9] is 0, so if those slots were read,
    // left[3] would be 0, not the repeated −5 expected.
    const int32_t rows[6][4] = {{0, 0, 0, 0}, {3, 1, 2, 3}, {0, 9, 9, 9}, {2, 4, 5, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) links[i + 1][j + 1] = rows[i][j];
    TVector left, right;
    AllocVector(3, left);
    AllocVector(3, right);
    MapImageToCortex(image, links, left, right);
    // Left: no link (0: first vertex), links to 2, -5, 5 (-5 listed first),
    // no link (repeats -5). Right: 7 and -7 (7 first), none (repeats), 2.
    EXPECT_FLOAT_EQ(left[1], 0);
    EXPECT_FLOAT_EQ(left[2], -5);
    EXPECT_FLOAT_EQ(left[3], -5);
    EXPECT_FLOAT_EQ(right[1], 7);
    EXPECT_FLOAT_EQ(right[2], 7);
    EXPECT_FLOAT_EQ(right[3], 2);
}

TEST(VertexColours, ShadingBlendAndScaleEnds) {
    const TRgb base{1, 1, 1};
    // The shade factor (2·e^(−k) + 1)/3 is 1 at k = 0 and falls towards one third; these constants
    // are the factors for k = 1 and k = 5.
    const float e1 = static_cast<float>((2 * std::exp(-1.0) + 1) / 3);  // 0.57859
    const float e5 = static_cast<float>((2 * std::exp(-5.0) + 1) / 3);  // 0.33783
    EXPECT_NEAR(e1, 0.57859f, 1e-5f);
    EXPECT_NEAR(e5, 0.33783f, 1e-5f);
    // No scale: the base colour shaded.
    ExpectRgb(CortexVertexColor(nullptr, base, 0.1f, 3, 10), e1, e1, e1);
    ExpectRgb(CortexVertexColor(nullptr, base, 0.1f, 0, -4), 1, 1, 1);
    ExpectRgb(ScalpVertexColor(nullptr, base, 5, 0, 1), e5, e5, e5);
    ExpectRgb(ScalpVertexColor(nullptr, base, 5, 0, -1), e5, e5, e5);
    ExpectRgb(ScalpVertexColor(nullptr, base, 5, 0, 0), 1, 1, 1);

    TTestScale s;
    const TRgb green{0, 1, 0};
    // With gamma 1 the scale colour fully replaces green at ±max, and 9 is held to the +max
    // colour.
    ExpectRgb(BlendValueColor(&s, 0, green), 0, 1, 0);    // base at 0
    ExpectRgb(BlendValueColor(&s, 2, green), 1, 0, 0);    // pure at +max
    ExpectRgb(BlendValueColor(&s, -2, green), 0, 0, 1);   // pure at -max
    ExpectRgb(BlendValueColor(&s, 9, green), 1, 0, 0);    // beyond
    // Halfway with exponent 2: weight 0.25 of the scale colour (1, 0.5, 0.5).
    s.gamma = 2;
    // 0.25·(1, 0.5, 0.5) + 0.75·(0, 1, 0) gives 0.25, 0.125 + 0.75 = 0.875 and 0.125.
    ExpectRgb(BlendValueColor(&s, 1, green), 0.25f, 0.875f, 0.125f);
    // Value 2 is +max, so the blend is pure red (1, 0, 0); the k = 1 shading then scales each
    // channel, leaving (e1, 0, 0).
    ExpectRgb(CortexVertexColor(&s, green, 0.1f, 2, 10), e1, 0, 0);
}

TEST(SurfaceSettings, WritesTheRealFormAndReadsBack) {
    TTempDir d;
    TSurfaceSettings s;
    ASSERT_TRUE(SaveSettings3D(d.File("3Dsurf.Info"), s));
    const std::string text = ReadWholeFile(d.File("3Dsurf.Info"));
    // With the defaults the first line is 0.1 written with a leading blank, 14 decimals and a
    // signed four-digit exponent, ending CR LF: 1 + 16 + 6 + 2 = 25 characters; the file has 14
    // lines in all.
    EXPECT_EQ(text.substr(0, 25), " 1.00000000000000E-0001\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
    ASSERT_TRUE(SaveSettings2D(d.File("2Dsurf.Info"), s));
    EXPECT_EQ(ReadWholeFile(d.File("2Dsurf.Info")).substr(0, 25), " 5.00000000000000E+0000\r\n");

    // Round trip with values unlike the defaults.
    s.CortexContrast = 0.37f;
    s.ScalpColor = {0.2f, 0.4f, 0.6f};
    s.BackgroundColor = {0, 0.5f, 1};
    ASSERT_TRUE(SaveSettings3D(d.File("3Dsurf.Info"), s));
    TSurfaceSettings r;
    ASSERT_TRUE(LoadSettings3D(d.File("3Dsurf.Info"), r));
    EXPECT_FLOAT_EQ(r.CortexContrast, 0.37f);
    EXPECT_FLOAT_EQ(r.ScalpColor.B, 0.6f);
    EXPECT_FLOAT_EQ(r.BackgroundColor.G, 0.5f);
}

TEST(SurfaceSettings, MissingFileAndBadLinesKeepDefaultsAndValuesAreClamped) {
    TTempDir d;
    TSurfaceSettings r;
    r.CortexContrast = 0.9f;
    // A missing file returns false but still resets CortexContrast from 0.9 to the default 0.1, so
    // the caller's values are not kept.
    EXPECT_FALSE(LoadSettings3D(d.File("none.Info"), r));
    EXPECT_FLOAT_EQ(r.CortexContrast, 0.1f);
    // Line 1 unreadable, line 2 beyond the range, line 3 above 1, line 6
    // negative, the file ends after line 7.
    WriteTextFile(d.File("3Dsurf.Info"), "abc\r\n900\r\n1.5\r\n0.5\r\n\r\n-2\r\n0.25\r\n");
    // The expected values: "abc" keeps the default 0.1, 900 is held to 50, 1.5 to 1, −2 to 0, the
    // blank fifth line leaves ScalpColor.B at 1, and fields after the seventh line keep defaults
    // such as BackgroundColor.B 0.75.
    ASSERT_TRUE(LoadSettings3D(d.File("3Dsurf.Info"), r));
    EXPECT_FLOAT_EQ(r.CortexContrast, 0.1f);
    EXPECT_FLOAT_EQ(r.ScalpContrast, 50);
    EXPECT_FLOAT_EQ(r.ScalpColor.R, 1);
    EXPECT_FLOAT_EQ(r.ScalpColor.G, 0.5f);
    EXPECT_FLOAT_EQ(r.ScalpColor.B, 1);
    EXPECT_FLOAT_EQ(r.CortexColor.R, 0);
    EXPECT_FLOAT_EQ(r.CortexColor.G, 0.25f);
    EXPECT_FLOAT_EQ(r.BackgroundColor.B, 0.75f);
    // LF-only lines are accepted; 0.1 for the 2D scalp contrast is raised to 0.5, and the second
    // line sets ScalpColor.R.
    WriteTextFile(d.File("2Dsurf.Info"), "0.1\n0.3\n");
    ASSERT_TRUE(LoadSettings2D(d.File("2Dsurf.Info"), r));
    EXPECT_FLOAT_EQ(r.ScalpContrast, 0.5f);
    EXPECT_FLOAT_EQ(r.ScalpColor.R, 0.3f);
}

TEST(SurfaceSettings, UnwritableFileGivesUpQuietly) {
    // Saving must return false rather than throw when the folder does not exist.
    EXPECT_FALSE(SaveSettings3D("/nonexistent-folder/3Dsurf.Info", TSurfaceSettings()));
}

TEST(SurfaceColours, ColorRefChannels) {
    // The lowest byte is red, the next green and the third blue: 0x00 gives 0, 0x80 gives 128/255
    // and 0xFF gives 1.
    ExpectRgb(ColorRefToRgb(0x00FF8000), 0, 128 / 255.0f, 1);
}
