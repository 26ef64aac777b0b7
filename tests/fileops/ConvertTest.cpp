/*
 * Checks the single-file source-image and ERP jobs: baseline subtraction and division, the time,
 * cortex and log transforms, and export of .stmx images to text and import back. Inputs come from
 * Frames, whose values are a known function of frame and voxel, so each expected output can be
 * worked out by hand and read back with the TestFiles helpers. Each refusal test checks the exact
 * message, with 1-based frame and voxel numbers, and checks that no output file is left behind.
 */
#include <gtest/gtest.h>

#include "ErrorText.h"

#include <cmath>

#include "StmxErrors.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "VoxelGrid.h"
#include "uCrsStuff17Convert.h"

namespace {

// frames x 6239 values v(f, x) = f + 1 + (x % 7) (frame f, voxel x, 0-based).
std::vector<float> Frames(int frames, float scale = 1) {
    // Frames are stored frame after frame: frame f takes VoxelCount floats starting at f *
    // VoxelCount, and At reads with the same indexing. With scale 1, frame 0 voxel 8 holds 1 + 8 %
    // 7 = 2.
    std::vector<float> v(static_cast<size_t>(frames) * VoxelCount);
    for (int f = 0; f < frames; ++f)
        for (int x = 0; x < VoxelCount; ++x)
            v[static_cast<size_t>(f) * VoxelCount + x] = scale * static_cast<float>(f + 1 + x % 7);
    return v;
}

float At(const std::vector<float>& v, int f, int x) { return v[static_cast<size_t>(f) * VoxelCount + x]; }

}  // namespace

TEST(BaselineErp, FirstFrameBaselineAndMeanOfRange) {
    TTempDir dir;
    // The file has three rows of two numbers, matching the 2 and 3 passed next. The 1-based
    // baseline 1..1 subtracts the first row (1, 10) from every row.
    WriteTextFile(dir.File("erp.txt"), "1 10\n3 20\n5 60\n");
    BaselineCorrectErp(dir.File("erp.txt"), dir.File("erp-BLC.txt"), 2, 3, 1, 1);
    EXPECT_EQ(ReadWholeFile(dir.File("erp-BLC.txt")),
              "        0.000000        0.000000\r\n        2.000000       10.000000\r\n"
              "        4.000000       50.000000\r\n");
    // Baseline frames 2..3 average to (3+5)/2 = 4 and (20+60)/2 = 40, so the first row becomes 1-4
    // = -3 and 10-40 = -30.
    BaselineCorrectErp(dir.File("erp.txt"), dir.File("erp-BLC.txt"), 2, 3, 2, 3);
    EXPECT_EQ(ReadWholeFile(dir.File("erp-BLC.txt")),
              "       -3.000000      -30.000000\r\n       -1.000000      -20.000000\r\n"
              "        1.000000       20.000000\r\n");
    const std::string bad = "Incorrect values for time frames and baselines: " + dir.File("erp.txt");
    // A baseline ending at frame 4 lies past the three frames. Claiming four frames asks for 8
    // numbers where the file holds 6. Neither refusal may leave o.txt.
    EXPECT_EQ(MessageOf([&] { BaselineCorrectErp(dir.File("erp.txt"), dir.File("o.txt"), 2, 3, 1, 4); }), bad);
    EXPECT_EQ(MessageOf([&] { BaselineCorrectErp(dir.File("erp.txt"), dir.File("o.txt"), 2, 4, 1, 1); }),
              "Too few numbers in " + dir.File("erp.txt"));
    EXPECT_FALSE(FileExists(dir.File("o.txt")));
}

TEST(BaselineStmx, SubtractAndDivideWithClassicalBandFlag) {
    TTempDir dir;
    const auto in = Frames(8);
    WriteFloatFile(dir.File("c.stmx"), in);
    // Classical bands: the 8th (wide-band) image is left out.
    BaselineSubtractStmx(dir.File("c.stmx"), dir.File("s.stmx"), VoxelCount, -1, 2, 3);
    const auto s = ReadFloatFile(dir.File("s.stmx"));
    ASSERT_EQ(s.size(), 7u * VoxelCount);
    // Baseline frames 2..3 are 0-based frames 1 and 2, holding 2 + x%7 and 3 + x%7. Their mean,
    // 2.5 + x%7, is what each kept frame loses.
    for (int x : {0, 5, 6238})
        for (int f : {0, 1, 6}) EXPECT_FLOAT_EQ(At(s, f, x), At(in, f, x) - (x % 7 + 2.5f)) << f << " " << x;
    // Flag 0 keeps all 8 frames. Dividing by frame 1 alone turns voxel 3 of the last frame into (8
    // + 3) / (1 + 3) = 11 / 4.
    BaselineDivideStmx(dir.File("c.stmx"), dir.File("d.stmx"), VoxelCount, 0, 1, 1);
    const auto d = ReadFloatFile(dir.File("d.stmx"));
    ASSERT_EQ(d.size(), 8u * VoxelCount);
    for (int x : {0, 3, 6238}) EXPECT_FLOAT_EQ(At(d, 7, x), At(in, 7, x) / At(in, 0, x));
    // The classical-band file has 7 usable frames: a baseline at frame 8 is refused.
    EXPECT_EQ(MessageOf([&] { BaselineSubtractStmx(dir.File("c.stmx"), dir.File("o.stmx"), VoxelCount, -1, 8, 8); }),
              "Incorrect values for time frames and baselines: " + dir.File("c.stmx"));
    EXPECT_FALSE(FileExists(dir.File("o.stmx")));
}

TEST(BaselineStmx, ZeroMeanDivisionIsRefused) {
    TTempDir dir;
    auto in = Frames(3);
    in[static_cast<size_t>(1) * VoxelCount + 41] = -in[41];  // voxel 42: frames 1 and 2 cancel
    // Voxel index 41 holds 1 + 41 % 7 = 7 in the first frame. The second frame now holds -7, so
    // the 1..2 baseline mean is 0, which is reported as 1-based voxel 42.
    WriteFloatFile(dir.File("z.stmx"), in);
    EXPECT_EQ(MessageOf([&] { BaselineDivideStmx(dir.File("z.stmx"), dir.File("o.stmx"), VoxelCount, 0, 1, 2); }),
              "Can't divide by a zero average in " + dir.File("z.stmx") + " at frame 1, voxel 42");
    EXPECT_FALSE(FileExists(dir.File("o.stmx")));
}

TEST(TransformSpecial, TimeAverageDivisionAndLogSubtraction) {
    TTempDir dir;
    const auto in = Frames(4);
    WriteFloatFile(dir.File("a.stmx"), in);
    struct Case {
        bool log, time, crtx, both;
        double expectedMean;  // of every voxel's series (time) or every frame (cortex)
        bool perVoxel;
    } cases[] = {
        {false, true, false, false, 1.0, true},
        {true, true, false, false, 0.0, true},
        {false, false, true, false, 1.0, false},
        {true, false, true, false, 0.0, false},
        {true, false, false, true, 0.0, false},  // time then cortex: frames end at mean 0
    };
    // Time division makes each voxel's series average 1, and log subtraction makes it average 0.
    // The cortex cases do the same over each frame's 6239 voxels, and that longer sum is why they
    // get the looser tolerance.
    for (const auto& c : cases) {
        TransformStmxSpecial(dir.File("a.stmx"), dir.File("t.stmx"), c.log, c.time, c.crtx, c.both);
        const auto out = ReadFloatFile(dir.File("t.stmx"));
        ASSERT_EQ(out.size(), in.size());
        if (c.perVoxel) {
            for (int x : {0, 100, 6238}) {
                double s = 0;
                for (int f = 0; f < 4; ++f) s += At(out, f, x);
                EXPECT_NEAR(s / 4, c.expectedMean, 1e-6) << x;
            }
        } else {
            for (int f = 0; f < 4; ++f) {
                double s = 0;
                for (int x = 0; x < VoxelCount; ++x) s += At(out, f, x);
                EXPECT_NEAR(s / VoxelCount, c.expectedMean, 1e-5) << f;
            }
        }
    }
    // Log only: plain natural logarithms.
    TransformStmxSpecial(dir.File("a.stmx"), dir.File("t.stmx"), true, false, false, false);
    const auto lg = ReadFloatFile(dir.File("t.stmx"));
    EXPECT_FLOAT_EQ(lg[10], std::log(in[10]));
}

TEST(TransformSpecial, NonPositiveUnderLogAndZeroMeansAreRefused) {
    TTempDir dir;
    auto in = Frames(2);
    in[static_cast<size_t>(VoxelCount) + 9] = 0;  // frame 2, voxel 10
    WriteFloatFile(dir.File("a.stmx"), in);
    EXPECT_EQ(MessageOf([&] { TransformStmxSpecial(dir.File("a.stmx"), dir.File("t.stmx"), true, true, false, false); }),
              "Can't take the logarithm of a value <= 0 in " + dir.File("a.stmx") + " at frame 2, voxel 10");
    // Voxel index 5 is zero in both frames, so its time average is 0. The refusal names frame 1
    // and voxel 6, both 1-based.
    std::vector<float> zero(static_cast<size_t>(2) * VoxelCount, 1.0f);
    zero[5] = 0;
    zero[VoxelCount + 5] = 0;  // voxel 6 is 0 in every frame
    WriteFloatFile(dir.File("z.stmx"), zero);
    EXPECT_EQ(MessageOf([&] { TransformStmxSpecial(dir.File("z.stmx"), dir.File("t.stmx"), false, true, false, false); }),
              "Can't divide by a zero average in " + dir.File("z.stmx") + " at frame 1, voxel 6");
    EXPECT_FALSE(FileExists(dir.File("t.stmx")));
}

TEST(StmxText, ImportExportRoundTripAndTransposed) {
    TTempDir dir;
    const auto in = Frames(2, 0.5f);
    WriteFloatFile(dir.File("a.stmx"), in);
    ExportStmxText(IdleProgress(), dir.File("a.stmx"), dir.File("a-stmx.txt"));
    ExportStmxTextTransposed(IdleProgress(), dir.File("a.stmx"), dir.File("a-stmxTransposed.txt"));
    const auto lines = ReadTextLines(dir.File("a-stmx.txt"));
    // With scale 0.5 the first frame starts 0.5, 1.0. The transposed line for voxel 1 holds its
    // two frames, 1.0 and 1.5. Each field is 16 characters wide.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SplitBlanks(lines[0]).size(), static_cast<size_t>(VoxelCount));
    EXPECT_EQ(lines[0].substr(0, 32), "  5.000000E-0001  1.000000E+0000");
    const auto tl = ReadTextLines(dir.File("a-stmxTransposed.txt"));
    ASSERT_EQ(tl.size(), static_cast<size_t>(VoxelCount));
    EXPECT_EQ(tl[1], "  1.000000E+0000  1.500000E+0000");
    // Text back to source images, with trailing numbers after the last frame.
    WriteTextFile(dir.File("b.txt"), ReadWholeFile(dir.File("a-stmx.txt")) + " 1 2 3\n");
    ImportStmxText(IdleProgress(), dir.File("b.txt"), dir.File("b.stmx"));
    // The numbers after the second frame are not taken in, so the rebuilt file equals the original
    // byte for byte.
    EXPECT_EQ(ReadWholeFile(dir.File("b.stmx")), ReadWholeFile(dir.File("a.stmx")));
    // Three numbers are fewer than one frame of VoxelCount values.
    WriteTextFile(dir.File("few.txt"), "1 2 3");
    EXPECT_THROW(ImportStmxText(IdleProgress(), dir.File("few.txt"), dir.File("few.stmx")), StmxError);
    EXPECT_FALSE(FileExists(dir.File("few.stmx")));
    // An output named as its own input is refused.
    EXPECT_THROW(ExportStmxText(IdleProgress(), dir.File("a.stmx"), dir.File("a.stmx")), StmxError);
}

TEST(StmxText, ExportsRefuseValuesThatAreNoNumbers) {
    TTempDir dir;
    for (float bad : {NAN, INFINITY}) {
        auto v = Frames(2);
        // Frame 2, voxel 18 (1-based) becomes NaN or infinite. Both exports must refuse it and
        // leave no partial text file.
        v[static_cast<size_t>(VoxelCount) + 17] = bad;
        WriteFloatFile(dir.File("n.stmx"), v);
        EXPECT_EQ(MessageOf([&] { ExportStmxText(IdleProgress(), dir.File("n.stmx"), dir.File("n-stmx.txt")); }),
                  "Not a number in " + dir.File("n.stmx"));
        EXPECT_EQ(
            MessageOf([&] { ExportStmxTextTransposed(IdleProgress(), dir.File("n.stmx"), dir.File("n-stmxT.txt")); }),
            "Not a number in " + dir.File("n.stmx"));
        EXPECT_FALSE(FileExists(dir.File("n-stmx.txt")));
        EXPECT_FALSE(FileExists(dir.File("n-stmxT.txt")));
    }
}
