// Image series of a page, the 1 mm volumes, the template choice, the number
// texts, the supra-threshold rows and the montage layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ErrorText.h"
#include "MemoryBudget.h"
#include "ScriptedUI.h"
#include "StmxErrors.h"
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "uEEG2Tmx15.h"
#include "uImageSeries.h"
#include "uInitDir01.h"
#include "uMaxMinRows.h"
#include "uSliceLayout.h"
#include "uSliceVolumes.h"
#include "uStructPM06.h"
#include "uTal2MNI2Tal.h"

namespace {

// Two voxels, two electrodes: voxel 1's components are (e1, 0, 0), voxel
// 2's (0, e2, e1), so its power is e2^2 + e1^2.
struct SmallPage {
    // Builds the transfer matrix, the current-image vector, the electrode vector and a page whose
    // first NE columns hold each frame's electrode values.
    TSliceViewerData d;
    TMatrix page;
    TVector electrodes;
    static constexpr int32_t NE = 2, N = 2;
    explicit SmallPage(const std::vector<std::array<float, 2>>& frames) {
        AllocMatrix(6, NE, d.TMMatrix);
        FillMatrix(d.TMMatrix, 0);
        d.TMMatrix[1][1] = 1;
        d.TMMatrix[5][2] = 1;
        d.TMMatrix[6][1] = 1;
        AllocVector(3 * N, d.CurrentImage);
        AllocVector(NE, electrodes);
        // Each frame is one row of NE + 54 columns. The columns after the electrodes receive
        // summary traces, such as columns NE+3 and NE+4 read below.
        AllocMatrix(static_cast<int32_t>(frames.size()), NE + 54, page);
        FillMatrix(page, 0);
        for (size_t f = 0; f < frames.size(); ++f) {
            page[static_cast<int32_t>(f + 1)][1] = frames[f][0];
            page[static_cast<int32_t>(f + 1)][2] = frames[f][1];
        }
    }
    // The default signalMax of 10 is the trace scale that the summary columns peak at.
    bool Run(int option, float signalMax = 10) {
        THeadlessProgress p;
        return ComputeSeriesFromEEG(d, {&page, NE, N, signalMax}, option, electrodes, p);
    }
    // Reads the image series with 1-based frame and voxel numbers.
    float S(int f, int v) { return d.ImageSeries[f][v]; }
};

TEST(ImageSeries, EightSourceOptions) {
    // Powers: voxel 1 = e1^2, voxel 2 = e1^2 + e2^2: frames (1, 4), (4, 8), (9, 25).
    const std::vector<std::array<float, 2>> frames = {{1, 3}, {2, 2}, {3, 4}};
    // Voxel 2 sums e1² and e2². For example, frame 1 (1, 3) gives 1 + 9 = 10, and frame 3 (3, 4)
    // gives 9 + 16 = 25.
    const float P[3][2] = {{1, 10}, {4, 8}, {9, 25}};
    // Each voxel's mean over the three frames: (1+4+9)/3 = 14/3 and (10+8+25)/3 = 43/3.
    const float avg[2] = {14.0f / 3, 43.0f / 3};
    struct Case {
        int option;
        std::function<float(int, int)> expect;
    } cases[] = {
        {0, [&](int f, int v) { return P[f][v]; }},
        {1, [&](int f, int v) { return P[f][v] / avg[v]; }},
        {2, [&](int f, int v) { return P[f][v] - avg[v]; }},
        {3, [&](int f, int v) { return P[f][v] / ((P[f][0] + P[f][1]) / 2); }},
        {4, [&](int f, int v) { return P[f][v] - (P[f][0] + P[f][1]) / 2; }},
        {5, [&](int f, int v) { return f == 0 ? P[1][v] - P[0][v] : P[f][v] - P[f - 1][v]; }},
        {6, [&](int f, int v) { return std::log(f == 0 ? P[1][v] / P[0][v] : P[f][v] / P[f - 1][v]); }},
        {7, [&](int f, int v) { return f == 0 ? P[1][v] / P[0][v] : P[f][v] / P[f - 1][v]; }},
    };
    // The options are: 0 raw power; 1 and 2 power divided by or minus the voxel's mean over
    // frames; 3 and 4 the same against the frame's mean over voxels; 5 to 7 the difference, log
    // ratio and ratio to the previous frame. For 5 to 7, the first frame reuses frames 1→2.
    for (const Case& c : cases) {
        SmallPage pg(frames);
        ASSERT_TRUE(pg.Run(c.option)) << c.option;
        for (int f = 0; f < 3; ++f)
            for (int v = 0; v < 2; ++v) EXPECT_NEAR(pg.S(f + 1, v + 1), c.expect(f, v), 1e-5) << c.option;
        // Both summary columns peak at the trace scale.
        float meanPeak = 0, maxPeak = 0;
        for (int f = 1; f <= 3; ++f) {
            meanPeak = std::max(meanPeak, pg.page[f][SmallPage::NE + 3]);
            maxPeak = std::max(maxPeak, pg.page[f][SmallPage::NE + 4]);
        }
        EXPECT_FLOAT_EQ(meanPeak, 10) << c.option;
        EXPECT_FLOAT_EQ(maxPeak, 10) << c.option;
        // The electrode vector and the current image are left holding the last frame. e1 = 3
        // there, and voxel 2's third component is e1.
        EXPECT_EQ(pg.electrodes[1], 3);  // the last row
        EXPECT_EQ(pg.d.CurrentImage[6], 3);
    }
    // Options 3 and 4 report the untransformed frame: frame 3's maximum is 25.
    SmallPage pg(frames);
    // PageMax is frame 3's raw maximum, 25. MeanMax is 17, the largest mean over voxels, (9+25)/2.
    ASSERT_TRUE(pg.Run(3));
    EXPECT_FLOAT_EQ(pg.d.PageMax, 25);
    EXPECT_FLOAT_EQ(pg.d.MeanMax, 17);
}

TEST(ImageSeries, ZeroPageOneFrameAndShortInputs) {
    // With all zero power, the summary columns stay 0 rather than becoming NaN from a division by
    // zero.
    SmallPage zero({{0, 0}, {0, 0}});
    ASSERT_TRUE(zero.Run(0));
    EXPECT_EQ(zero.d.PageMax, 0);
    for (int f = 1; f <= 2; ++f) {
        EXPECT_EQ(zero.page[f][5], 0);  // not NaN
        EXPECT_EQ(zero.page[f][6], 0);
    }
    // A single frame has no neighbour, so differences and the log ratio give 0 and the ratio gives
    // 1.
    for (auto [option, value] : {std::pair{5, 0.0f}, {6, 0.0f}, {7, 1.0f}}) {
        SmallPage one({{2, 1}});
        ASSERT_TRUE(one.Run(option));
        EXPECT_EQ(one.S(1, 1), value);
        EXPECT_EQ(one.S(1, 2), value);
    }
    // An electrode vector shorter than the matrix's NE fails the run before the series is
    // allocated.
    SmallPage shortValues({{1, 1}});
    FreeVector(shortValues.electrodes);
    AllocVector(1, shortValues.electrodes);
    EXPECT_FALSE(shortValues.Run(0));
    EXPECT_EQ(shortValues.d.ImageSeries.Rows, 0);
    // ElectrodeValues may be longer than the matrix's electrodes.
    SmallPage longer({{1, 3}});
    FreeVector(longer.electrodes);
    AllocVector(5, longer.electrodes);
    ASSERT_TRUE(longer.Run(0));
    EXPECT_EQ(longer.S(1, 2), 10);
}

// The power series from cross-spectra must equal the quadratic form computed directly, both
// through the table path and with the budget forced to zero.
TEST(ImageSeries, CrossSpectraPageTwoEqualsDirectForms) {
    constexpr int32_t N = 3, NE = 3, F = 2;
    TSliceViewerData d;
    AllocMatrix(3 * N, NE, d.TMMatrix);
    for (int32_t i = 1; i <= 3 * N; ++i)
        for (int32_t k = 1; k <= NE; ++k) d.TMMatrix[i][k] = std::sin(1.3f * i + 0.7f * k);
    AllocVector(3 * N, d.CurrentImage);
    TMatrixArray crss;
    // 2F matrices: the power formula below reads only matrices F+1 to 2F.
    AllocMatrixArray(2 * F, NE, NE, crss);
    // The diagonal and upper triangle are real parts. The 99s below the diagonal must never enter
    // the power.
    for (int32_t m = 1; m <= 2 * F; ++m)
        for (int32_t j = 1; j <= NE; ++j)
            for (int32_t k = 1; k <= NE; ++k)
                crss[m][j][k] = j == k ? 2.0f + m : (j < k ? 0.3f * m - 0.1f * k : 99.0f);  // below: imaginary
    for (bool table : {true, false}) {
        const int64_t budget = QuadFormBudgetBytes;
        // A zero budget forces the path without the table. The budget is restored right after the
        // call so later tests see the original.
        if (!table) QuadFormBudgetBytes = 0;
        TMatrix page;
        AllocMatrix(F, NE + 54, page);
        FillMatrix(page, 0);
        THeadlessProgress p;
        ASSERT_TRUE(ComputeSeriesFromCrss(d, {&page, NE, N, 1}, crss, F, p));
        QuadFormBudgetBytes = budget;
        for (int32_t f = 1; f <= F; ++f)
            for (int32_t v = 1; v <= N; ++v) {
                long double power = 0;
                for (int32_t r = 3 * v - 2; r <= 3 * v; ++r)
                    for (int32_t j = 1; j <= NE; ++j)
                        for (int32_t k = 1; k <= NE; ++k) {
                            // min and max always read the upper triangle, so the expected power
                            // never uses the 99s.
                            const float c = crss[F + f][std::min(j, k)][std::max(j, k)];
                            power += static_cast<long double>(d.TMMatrix[r][j]) * c * d.TMMatrix[r][k];
                        }
                // A relative tolerance, since the powers vary widely in size.
                EXPECT_NEAR(d.ImageSeries[f][v], static_cast<double>(power), 1e-4 * std::fabs(double(power)))
                    << "table " << table << " frame " << f;
            }
    }
}

// ---------------------------------------------------------------- volumes

struct VolumeFixture : ::testing::Test {
    TScriptedUI ui;
    TSynthSysDir sys;
    TSliceViewerData d;
    int32_t n = 0;
    void SetUp() override {
        sys.Install();
        // n is the number of voxels in the list; AllocSliceVolumes then sizes the volumes for the
        // grid.
        n = ReadVoxelList(SysDir + VoxelListName, d.VoxelCoords);
        AllocSliceVolumes(d);
    }
};

TEST_F(VolumeFixture, FillsExactlyTheBlocksBitForBit) {
    std::vector<float> image(static_cast<size_t>(n), 0.0f);
    // A NaN with a payload checks that values are copied bit for bit.
    const uint32_t nanBits = 0x7FC01234u;
    // image is 0-based, so index 10 is voxel 11 in the 1-based coordinates below.
    std::memcpy(&image[10], &nanBits, 4);
    image[20] = -0.0f;
    image[30] = 7.5f;
    FillImageVolume(d, image.data(), n);
    BuildCortexMask(d, n);
    int64_t masked = 0;
    for (uint8_t m : d.CortexMask) masked += m == 255;
    // 125 = 5 x 5 x 5 mask cells per voxel, so every voxel's block is counted once and no two
    // blocks overlap.
    EXPECT_EQ(masked, 125 * n);
    // Offsets 91, 127 and 73 move voxel coordinates onto grid indexes. i, j and k range over -2 to
    // 2 within a block.
    const auto cell = [&](int v, int i, int j, int k) {
        return static_cast<size_t>(GridCell(d.VoxelCoords[v][1] + 91 + i, d.VoxelCoords[v][2] + 127 + j,
                                            d.VoxelCoords[v][3] + 73 + k));
    };
    int64_t nonzero = 0;
    // Negative zero and NaN count as filled, so exactly the three set voxels' blocks are nonzero.
    for (float a : d.ImageVolume) nonzero += a != 0 || std::signbit(a) || std::isnan(a);
    EXPECT_EQ(nonzero, 3 * 125);
    for (int i : {-2, 2})
        for (int k : {-2, 0, 2}) {
            uint32_t bits;
            std::memcpy(&bits, &d.ImageVolume[cell(11, i, -2, k)], 4);
            EXPECT_EQ(bits, nanBits);
            EXPECT_TRUE(std::signbit(d.ImageVolume[cell(21, i, 2, k)]));
            EXPECT_EQ(d.ImageVolume[cell(31, i, 0, k)], 7.5f);
        }
    // An offset of 3 lies outside the 5-wide block.
    EXPECT_EQ(d.ImageVolume[cell(31, 3, 0, 0)], 0.0f);
}

TEST_F(VolumeFixture, ExtremesTiesNanAndInfinities) {
    std::vector<float> image(static_cast<size_t>(n), 1.0f);
    image[99] = 5;
    image[199] = 5;   // a tie: the first voxel wins
    image[299] = -2;
    FillImageVolume(d, image.data(), n);
    EXPECT_EQ(d.ImageMax, 5);
    // MaxIdx and MinIdx hold z, y, x at indexes 0, 1, 2. Index 99 is voxel 100.
    EXPECT_EQ(d.MaxIdx[2], d.VoxelCoords[100][1] + 91);
    EXPECT_EQ(d.MaxIdx[0], d.VoxelCoords[100][3] + 73);
    EXPECT_EQ(d.MinIdx[1], d.VoxelCoords[300][2] + 127);
    image.assign(static_cast<size_t>(n), NAN);
    FillImageVolume(d, image.data(), n);
    // With every value NaN, there is no extreme and the indexes are left at 0.
    EXPECT_EQ(d.MaxIdx[0], 0);
    EXPECT_EQ(d.MinIdx[0], 0);
    image[5] = std::numeric_limits<float>::infinity();
    image[6] = -std::numeric_limits<float>::infinity();
    FillImageVolume(d, image.data(), n);
    EXPECT_TRUE(std::isinf(d.ImageMax));
    EXPECT_EQ(d.MaxIdx[2], d.VoxelCoords[6][1] + 91);
    EXPECT_EQ(d.MinIdx[2], d.VoxelCoords[7][1] + 91);
}

TEST_F(VolumeFixture, LastMriPicksTheTemplateByTheBareName) {
    // Only these three templates exist in the folder, so any other name falls back to the default.
    for (const char* f : {"MNI152T2.raw", "MNI305.raw", "Colin27T1.raw"}) WriteTextFile(SysDir + f, "x");
    struct Case {
        const char* text;  // nullptr: no file
        int expect;
    } cases[] = {
        {nullptr, DefaultMriTemplate},
        {"Colin27T1.raw\r\n", 4},
        {"  Colin27T1.raw  \r\nMNI305.raw\r\n", 4},
        {"MNI305.raw", 6},
        {"/data/mri305/MNI152T1.raw", DefaultMriTemplate},
        {"Brain.raw", DefaultMriTemplate},
        {"Colin27PD.raw", DefaultMriTemplate},  // not in the folder
    };
    // The name is taken from the first line with the spaces around it dropped. A folder path and a
    // template absent from the folder both give the default.
    for (const Case& c : cases) {
        std::remove((SysDir + LastMriName).c_str());
        if (c.text) WriteTextFile(SysDir + LastMriName, c.text);
        EXPECT_EQ(ReadLastMRI(), c.expect) << (c.text ? c.text : "(none)");
    }
    WriteLastMRI("MNI305.raw");
    // Writing stores the bare name ended with CRLF.
    EXPECT_EQ(ReadWholeFile(SysDir + LastMriName), "MNI305.raw\r\n");
}

TEST_F(VolumeFixture, ShortTemplateAndBadVoxelLists) {
    WriteTextFile(sys.File("short.raw"), std::string(GridCells - 1, '\x10'));
    std::vector<uint8_t> volume(5, 1);
    // One byte short is refused, and the caller's vector keeps its size.
    EXPECT_FALSE(ReadMriTemplate(sys.File("short.raw"), volume));
    EXPECT_EQ(volume.size(), 5u);
    WriteTextFile(sys.File("long.raw"), std::string(GridCells + 9, '\x10'));
    // A longer file is accepted and cut to GridCells. Each byte is stored inverted, so 16 becomes
    // 239.
    ASSERT_TRUE(ReadMriTemplate(sys.File("long.raw"), volume));
    EXPECT_EQ(volume.size(), static_cast<size_t>(GridCells));
    EXPECT_EQ(volume[0], 255 - 16);

    const std::string good = ReadWholeFile(SysDir + VoxelListName);
    const std::string list = sys.File("bad.sxyz");
    const std::string bodies[] = {
        "6238" + good.substr(good.find('\r')),                // another count
        good.substr(0, good.size() / 2),                       // ends early
        "6239\r\n89 0 0 1\r\n" + good.substr(good.find('\n') + 1),  // a block off the grid
    };
    // A wrong count, a list that ends early and a first voxel at x 89 all give the same "Can't
    // read" message. A missing file gives "Can't find".
    for (const std::string& body : bodies) {
        WriteTextFile(list, body);
        TIntMatrix coords;
        EXPECT_EQ(MessageOf([&] { ReadVoxelList(list, coords); }), "Can't read system file: " + list);
    }
    TIntMatrix coords;
    EXPECT_EQ(MessageOf([&] { ReadVoxelList(sys.File("none.sxyz"), coords); }),
              "Can't find system file: " + sys.File("none.sxyz"));
}

// The read-out text has two decimals and a bare exponent. The table text has five decimals, a sign
// or a space in front, and a four-digit signed exponent.
TEST(NumberTexts, ReadOutAndTableValue) {
    struct {
        long double x;
        const char *readOut, *table;
    } cases[] = {
        {1234.5L, "1.23E+3", " 1.23450E+0003"},
        {0, "0.00E+0", " 0.00000E+0000"},
        {123.456L, "1.23E+2", " 1.23456E+0002"},
        {-0.00123L, "-1.23E-3", "-1.23000E-0003"},
        {1e-20L, "1.00E-20", " 1.00000E-0020"},
    };
    for (auto c : cases) {
        EXPECT_EQ(ReadOutText(c.x), c.readOut);
        EXPECT_EQ(TableValueText(c.x), c.table);
    }
}

// ---------------------------------------------------------------- supra-threshold rows

TEST_F(VolumeFixture, SupraThresholdRowsOrderAndOneLine) {
    LoadAtlasTable();
    TVector image;
    AllocVector(n, image);
    FillVector(image, 0);
    // TVector is 1-based, so these set voxels 7 to 11.
    image[7] = 3;
    image[8] = -5;
    image[9] = 2;
    image[10] = -2;
    image[11] = 123.456f;
    struct {
        TMaxMinMode mode;
        double t;
        std::vector<float> values;
    } cases[] = {
        {TMaxMinMode::Both, 2.5, {123.456f, -5, 3}},
        {TMaxMinMode::Positive, 2, {123.456f, 3, 2}},
        {TMaxMinMode::Negative, 2, {-5, -2}},
        {TMaxMinMode::Positive, 1000, {}},
    };
    // The threshold is inclusive (2 is kept). Both orders by magnitude, Positive descending and
    // Negative ascending, so the strongest value always comes first.
    for (const auto& c : cases) {
        const auto rows = CollectMaxMinRows(image, d.VoxelCoords, n, c.t, c.mode);
        ASSERT_EQ(rows.size(), c.values.size());
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Value, c.values[i]);
    }
    // Only voxel 11's 123.456 passes 100.
    const auto rows = CollectMaxMinRows(image, d.VoxelCoords, n, 100, TMaxMinMode::Positive);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].X, d.VoxelCoords[11][1]);
    const TSynthVoxel v = SynthVoxel(11);
    int tx, ty, tz;
    MniToTal(v.x, v.y, v.z, tx, ty, tz);
    TAtlasHits hits;
    FindNearestAtlasVoxels(1, v.x, v.y, v.z, hits);
    // Right-aligns a number in 7 characters and adds a comma.
    auto r7 = [](int k) {
        std::string s = std::to_string(k);
        return std::string(7 - s.size(), ' ') + s + ",";
    };
    const std::string area = hits[1].BrodmannArea.substr(14);
    // The line holds MNI and Talairach coordinates, the table value, the area right-aligned in 14
    // characters, then the lobe and the structure.
    EXPECT_EQ(MaxMinLine(rows[0]), r7(v.x) + r7(v.y) + r7(v.z) + r7(tx) + r7(ty) + r7(tz) + "  1.23456E+0002," +
                                       std::string(14 - area.size(), ' ') + area + ", " + hits[1].Lobe + ", " +
                                       hits[1].Structure);
}

TEST(SupraThresholdSort, HeapSortsByKey) {
    std::vector<TMaxMinRow> rows;
    for (float v : {3.0f, -7.0f, 1.0f, 9.0f, -2.0f, 5.0f, 0.5f}) rows.push_back({0, 0, 0, v});
    auto values = [&] {
        std::vector<float> out;
        for (auto& r : rows) out.push_back(r.Value);
        return out;
    };
    SortRowsDescending(rows);
    EXPECT_EQ(values(), (std::vector<float>{9, 5, 3, 1, 0.5f, -2, -7}));
    SortRowsAscending(rows);
    EXPECT_EQ(values(), (std::vector<float>{-7, -2, 0.5f, 1, 3, 5, 9}));
    // Ordered by absolute value, largest first: 9, -7, 5 …
    SortRowsByMagnitude(rows);
    EXPECT_EQ(values(), (std::vector<float>{9, -7, 5, 3, -2, 1, 0.5f}));
}

// ---------------------------------------------------------------- montage layout

TEST(MontageLayout, ChecksOfTheSettingsPanel) {
    // The slice count comes from (HighZ - LowZ) / step + 1, e.g. (75 + 50) / 5 + 1 = 26. The error
    // cases for rows and columns still fill the count.
    struct Case {
        TSliceLayoutTexts t;
        std::string message;
        int32_t slices, highZ;
    } cases[] = {
        {{"-50", "75", "5", "", "5", "6"}, "", 26, 75},
        {{"-50", "70", "20", "", "3", "4"}, "", 7, 70},
        {{"-50", "75", "10", "", "4", "4"}, "", 13, 70},  // 13.5 -> 14 slices up to 80: highest z 70
        {{"-45", "75", "10", "", "3", "4"}, "(#Rows X #Cols) must be larger than #Slices", 13, 75},
        {{"-56", "75", "5", "", "5", "6"}, "Lowest Z value incorrect", 0, 0},
        {{"-50", "-50", "5", "", "5", "6"}, "Highest Z value incorrect", 0, 0},
        {{"-50", "75", "0", "", "5", "6"}, "Slice interdistance value incorrect", 0, 0},
        {{"-50", "75", "5", "", "x", "6"}, "Number of rows value incorrect", 26, 75},
        {{"-50", "75", "5", "", "28", "6"}, "Number of rows value incorrect", 26, 75},
        {{"-50", "75", "5", "", "5", "0"}, "Number of columns value incorrect", 26, 75},
    };
    for (Case& c : cases) {
        TSliceLayout l;
        EXPECT_EQ(CheckSliceLayout(c.t, l, true), c.message) << c.t.LowZ << " " << c.t.HiZ << " " << c.t.Delta;
        if (c.slices) {
            EXPECT_EQ(l.NumSlices, c.slices);
            EXPECT_EQ(l.HighZ, c.highZ);
            EXPECT_EQ(c.t.NSlices, std::to_string(c.slices));
        }
    }
    // Each expected pair is the smallest grid with one more column than rows that holds the
    // slices. For 13, 4 x 3 holds only 12, so it is 5 x 4.
    for (auto [slices, cols, rows] : {std::tuple{7, 4, 3}, {26, 6, 5}, {13, 5, 4}, {131, 12, 11}}) {
        TSliceLayout l;
        l.NumSlices = slices;
        AutoArrange(l);
        EXPECT_EQ(l.NumCols, cols);
        EXPECT_EQ(l.NumRows, rows);
    }
}

// Every redraw makes the whole picture: rows and columns whose redraw at the
// chosen zoom passes the budget are refused, and the layout keeps its grid.
TEST(MontageLayout, PictureWithinTheMemoryBudget) {
    const long double budget = PictureBudgetBytes;
    // The largest grids at 100 %: 47 x 48 fits, one more row or column not.
    EXPECT_LE(MontagePictureBytes(47, 48, 100), budget);
    EXPECT_GT(MontagePictureBytes(48, 48, 100), budget);
    EXPECT_GT(MontagePictureBytes(47, 49, 100), budget);
    // Any other zoom holds the zoomed picture beside the 100 % montage.
    const long double drawn = MontagePictureBytes(5, 6, 100);
    // 4 bytes per pixel of the 1398 x 1275 picture that a 5 x 6 grid makes.
    EXPECT_EQ(drawn, 4.0L * 1398 * 1275);
    // At 25 % the quarter-size copy adds 1/16 of the full picture; at 300 % it adds 9 times, more
    // than 10 times in all.
    EXPECT_GT(MontagePictureBytes(5, 6, 25), drawn * (1 + 1.0L / 16));
    EXPECT_GT(MontagePictureBytes(5, 6, 300), drawn * 10);
    struct Case {
        const char *rows, *cols;
        int zoom;
        std::string message;
    } cases[] = {
        {"132", "132", 100,
         "The montage picture would be too large: 132 rows x 132 columns at 100% need 3,950 MB, more than 512 MB"},
        {"47", "48", 100, ""},
        {"48", "48", 100,
         "The montage picture would be too large: 48 rows x 48 columns at 100% need 523 MB, more than 512 MB"},
        {"48", "48", 25,
         "The montage picture would be too large: 48 rows x 48 columns at 25% need 571 MB, more than 512 MB"},
        {"47", "48", 75,
         "The montage picture would be too large: 47 rows x 48 columns at 75% need 815 MB, more than 512 MB"},
        {"11", "12", 300, ""},  // every slice from -55 to 75, arranged, at the largest zoom
        {"16", "16", 200, ""},
        {"16", "16", 300,
         "The montage picture would be too large: 16 rows x 16 columns at 300% need 597 MB, more than 512 MB"},
    };
    for (const Case& c : cases) {
        // From -55 to 75 in steps of 1 makes 131 slices, as checked below.
        TSliceLayoutTexts t{"-55", "75", "1", "", c.rows, c.cols};
        TSliceLayout l;
        EXPECT_EQ(CheckSliceLayout(t, l, true, c.zoom), c.message) << c.rows << " x " << c.cols << " " << c.zoom;
        EXPECT_EQ(l.NumSlices, 131);
        if (c.message.empty()) {
            EXPECT_EQ(std::to_string(l.NumRows), c.rows);
            EXPECT_EQ(std::to_string(l.NumCols), c.cols);
            EXPECT_LE(MontagePictureBytes(l.NumRows, l.NumCols, c.zoom), budget);
        } else {  // the grid in force stays
            // A refused grid leaves the default 5 rows x 6 columns in force.
            EXPECT_EQ(l.NumRows, 5);
            EXPECT_EQ(l.NumCols, 6);
        }
    }
    // A stored layout beyond the budget gives the defaults.
    TTempDir dir;
    // Points the system folder at the temporary one until the scope ends.
    TSysDirScope scope(dir.Path());
    // A stored 132 x 132 grid is beyond the budget, so loading gives the default 6 columns. 47 x
    // 48 fits and is kept.
    WriteTextFile(dir.File(SliceInfoName), "-55\r\n75\r\n1\r\n132\r\n132\r\n131\r\n");
    EXPECT_EQ(LoadSliceInfo().NumCols, 6);
    WriteTextFile(dir.File(SliceInfoName), "-55\r\n75\r\n1\r\n47\r\n48\r\n131\r\n");
    EXPECT_EQ(LoadSliceInfo().NumCols, 48);
}

TEST(MontageLayout, SliceInfoFile) {
    TTempDir dir;
    TSysDirScope scope(dir.Path());
    TSliceLayout l;
    // With no file, the defaults give 26 slices.
    EXPECT_EQ(LoadSliceInfo().NumSlices, 26);
    l.LowZ = -45, l.HighZ = 75, l.SliceStep = 10, l.NumRows = 4, l.NumCols = 4, l.NumSlices = 13;
    SaveSliceInfo(l);
    EXPECT_EQ(ReadWholeFile(dir.File(SliceInfoName)), "-45\r\n75\r\n10\r\n4\r\n4\r\n13\r\n");
    EXPECT_EQ(LoadSliceInfo().NumSlices, 13);
    // A text step, 400 rows, a 2 x 2 grid too small for the 13 recomputed slices, and a cut file
    // each give the defaults.
    for (const char* damaged : {"-45\r\n75\r\nten\r\n4\r\n4\r\n13\r\n", "-45\r\n75\r\n10\r\n400\r\n4\r\n13\r\n",
                                "-45\r\n75\r\n10\r\n2\r\n2\r\n1\r\n", "-45\r\n"}) {
        WriteTextFile(dir.File(SliceInfoName), damaged);
        const TSliceLayout got = LoadSliceInfo();
        EXPECT_EQ(got.NumSlices, 26) << damaged;
        EXPECT_EQ(got.NumCols, 6);
    }
    WriteTextFile(dir.File(SliceInfoName), "-45\r\n75\r\n10\r\n4\r\n4\r\n99\r\n");  // the count is recomputed
    EXPECT_EQ(LoadSliceInfo().NumSlices, 13);
}

}  // namespace
