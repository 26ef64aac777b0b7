// Source images from EEG/ERP text: matrix files, frame ranges, the per-frame
// arithmetic, Stop, and the product that must equal the extended one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "BinaryInput.h"
#include "Progress.h"
#include "ErrorText.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TestFiles.h"
#include "uEEG2Tmx15.h"
#include "uROI01.h"

namespace {

// A 6239-voxel matrix file for ne electrodes: voxel 1 given by `first`
// (3 rows of ne values), the other rows small pseudo-random values.
std::vector<float> MatrixFileValues(int ne, const std::vector<float>& first, unsigned seed = 7) {
    // The header holds the voxel count and the electrode count as floats; the body is 3 rows per
    // voxel of ne values each, stored row after row. The generator has a fixed seed, so the same
    // arguments always give the same file. With ne = 2 and first = {1,0,0,1,1,1}, voxel 1 gets
    // rows (1,0), (0,1) and (1,1).
    std::vector<float> v = {6239.0f, static_cast<float>(ne)};
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Writes exactly 3 * 6239 * ne body values. Entries of `first` beyond that count are never
    // used, and a shorter `first` leaves the rest random.
    for (int i = 0; i < 3 * 6239 * ne; ++i)
        v.push_back(i < static_cast<int>(first.size()) ? first[static_cast<size_t>(i)] : u(gen));
    return v;
}

// Makes count decimal numbers with perLine of them on each CRLF line. Number i is (i mod 23 - 11)
// "." (i mod 7). For example, i = 1 gives "-10.1" and i = 19 gives "8.5", which is followed by a
// line break.
std::string Numbers(int count, int perLine = 19) {
    std::string s;
    for (int i = 1; i <= count; ++i) {
        s += std::to_string(i % 23 - 11) + "." + std::to_string(i % 7);
        s += i % perLine == 0 ? "\r\n" : " ";
    }
    return s;
}

// Reference value of one frame by the foundation's product and the squares
// rounded to single after every term.
std::vector<float> ReferencePowers(const std::vector<float>& frame) {
    // Builds phi from the frame and multiplies it by the loaded TransfMatrix. Each voxel's three
    // currents sit next to each other in j.Items, 0-based at 3v, 3v+1 and 3v+2.
    TVector phi, j;
    AllocVector(static_cast<int32_t>(frame.size()), phi);
    for (size_t e = 0; e < frame.size(); ++e) phi.Items[e] = frame[e];
    MatVecMult(j, TransfMatrix, phi);
    std::vector<float> out(6239);
    for (int v = 0; v < 6239; ++v) {
        float s = 0;
        // Each square is added in long double and then rounded to float, so the sum is rounded
        // once per term. For J = (1, 2, 3) this gives 1, then 5, then 14.
        for (int c = 0; c < 3; ++c) s = static_cast<float>(s + static_cast<long double>(j.Items[3 * v + c]) * j.Items[3 * v + c]);
        out[static_cast<size_t>(v)] = s;
    }
    return out;
}

// Each test gets its own temporary folder and progress recorder. TearDown frees the globally
// loaded matrix so that no test sees another test's matrix.
class EegToStmx : public ::testing::Test {
protected:
    TTempDir dir;
    THeadlessProgress progress;
    // Starts as true, so a conversion that runs to the end must clear it itself.
    bool stopped = true;
    void TearDown() override { FreeEegTransfMatrix(); }
    // The file name depends only on ne, so a second call with the same ne overwrites the same
    // file.
    std::string Matrix(int ne, const std::vector<float>& first = {}) {
        std::string name = dir.File("m" + std::to_string(ne) + ".spinv");
        WriteFloatFile(name, MatrixFileValues(ne, first));
        return name;
    }
};

TEST_F(EegToStmx, KnownAnswerOneFrame) {
    // Voxel 1: rows (1,0), (0,1), (1,1); frame (1, 2) gives J = (1, 2, 3).
    LoadEegTransfMatrix(Matrix(2, {1, 0, 0, 1, 1, 1}));
    WriteTextFile(dir.File("a.txt"), "1 2\r\n");
    // A range of 0, 0 converts every whole frame in the text.
    TEegConversion r = Eeg2Stmx(progress, dir.File("a.txt"), dir.File("a.stmx"), 0, 0, stopped);
    EXPECT_TRUE(r.Written);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(r.FramesWritten, 1);
    std::string bytes = ReadWholeFile(dir.File("a.stmx"));
    ASSERT_EQ(bytes.size(), 6239u * 4);
    float fourteen = 14.0f;
    // Checks the raw bytes of voxel 1's power against the float 14. The example above predicts
    // this value.
    EXPECT_EQ(std::memcmp(bytes.data(), &fourteen, 4), 0);
    std::vector<float> got = ReadFloatFile(dir.File("a.stmx"));
    std::vector<float> want = ReferencePowers({1, 2});
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * 4));

    // The .stmx3 output holds three blocks of 6239 floats: every voxel's first component, then
    // every second one, then every third one. Voxel 1's currents (1, 2, 3) are therefore found at
    // offsets 0, 6239 and 12478.
    TEegConversion r3 = Eeg2Stmx3(progress, dir.File("a.txt"), dir.File("a.stmx3"), 0, 0, stopped);
    EXPECT_TRUE(r3.Written);
    std::vector<float> xyz = ReadFloatFile(dir.File("a.stmx3"));
    ASSERT_EQ(xyz.size(), 3u * 6239);
    EXPECT_EQ(xyz[0], 1.0f);
    EXPECT_EQ(xyz[6239], 2.0f);
    EXPECT_EQ(xyz[2 * 6239], 3.0f);
    // The blocks hold the components of every voxel.
    EXPECT_EQ(xyz[6239 + 100], CurrentVector.Items[3 * 100 + 1]);
    // There were two conversions, so progress was started twice. Its range covers frames 1 to 1.
    EXPECT_EQ(progress.Starts, 2);
    EXPECT_EQ(progress.Min, 1);
    EXPECT_EQ(progress.Max, 1);
    EXPECT_TRUE(progress.ShowStop && progress.ShowAbort && progress.AutoClose);
}

TEST_F(EegToStmx, CountsWholeFramesAndConvertsRanges) {
    LoadEegTransfMatrix(Matrix(19));
    // The blank line of spaces at the end adds no numbers.
    WriteTextFile(dir.File("e.asc"), Numbers(1000) + "\r\n  \r\n");
    EXPECT_EQ(CountNumbers(dir.File("e.asc")), 1000);
    TEegConversion all = Eeg2Stmx(progress, dir.File("e.asc"), dir.File("all.stmx"), 0, 0, stopped);
    // 19 numbers make one frame, so 1000 numbers give 52 whole frames (988 numbers). The last 12
    // numbers are not converted.
    EXPECT_EQ(all.FramesWritten, 52);
    EXPECT_EQ(all.NumbersInFile, 1000);  // 1000 % 19 != 0: the page can report the 12 left over
    EXPECT_EQ(progress.Steps, 52);
    std::vector<float> whole = ReadFloatFile(dir.File("all.stmx"));
    ASSERT_EQ(whole.size(), 52u * 6239);

    // Frame 3 of the text, by the reference arithmetic.
    std::vector<double> nums = ReadAllNumbers(dir.File("e.asc"));
    // Frame 3 is the 0-based numbers 38 to 56, that is offsets 2*19 up to 3*19.
    std::vector<float> frame3(nums.begin() + 38, nums.begin() + 57);
    std::vector<float> want = ReferencePowers(frame3);
    // Frame 3 of the output starts 2 * 6239 floats into the file.
    EXPECT_EQ(0, std::memcmp(whole.data() + 2 * 6239, want.data(), 6239 * 4));

    struct Case {
        int64_t first, last, frames, from;
    } cases[] = {{3, 5, 3, 3}, {50, 60, 3, 50}, {52, 52, 1, 52}, {1, 1000000000000LL, 52, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TEegConversion r = Eeg2Stmx(progress, dir.File("e.asc"), dir.File("part.stmx"), c.first, c.last, stopped);
        EXPECT_TRUE(r.Written);
        EXPECT_EQ(r.FramesWritten, c.frames);
        std::vector<float> part = ReadFloatFile(dir.File("part.stmx"));
        ASSERT_EQ(part.size(), static_cast<size_t>(c.frames) * 6239);
        // A range must give exactly the same bytes as the matching slice of the whole conversion.
        EXPECT_EQ(0, std::memcmp(part.data(), whole.data() + (c.from - 1) * 6239, part.size() * 4));
        // Progress counts in text frame numbers, so its minimum is the first frame of the range.
        EXPECT_EQ(progress.Min, c.from);
    }
}

TEST_F(EegToStmx, RangesWithoutFramesWriteNothing) {
    LoadEegTransfMatrix(Matrix(4));
    // 10 numbers for 4 electrodes give 2 whole frames. In short.txt, 3 numbers are not enough for
    // even one frame.
    WriteTextFile(dir.File("e.txt"), "1 2 3 4\n5 6 7 8\n9 10\n");
    WriteTextFile(dir.File("short.txt"), "1 2 3\n");
    struct Case {
        const char* file;
        int64_t first, last;
        const char* notice;
    } cases[] = {
        {"e.txt", 3, 9, "Time frame 3 is beyond the 2 time frames of "},
        {"e.txt", 2, 1, "No time frames 2 to 1 in "},
        {"short.txt", 0, 0, " holds no whole time frame of 4 values"},
        {"short.txt", 1, 1, " holds no whole time frame of 4 values"},
    };
    // A range that is refused must be refused before progress is started, so the start count may
    // not change.
    int starts = progress.Starts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        std::string in = dir.File(c.file);
        TEegConversion r = Eeg2Stmx(progress, in, dir.File("out.stmx"), c.first, c.last, stopped);
        EXPECT_FALSE(r.Written);
        EXPECT_FALSE(stopped);
        EXPECT_NE(r.Notice.find(c.notice), std::string::npos) << r.Notice;
        EXPECT_NE(r.Notice.find(in), std::string::npos);
        EXPECT_FALSE(FileExists(dir.File("out.stmx")));
    }
    EXPECT_EQ(progress.Starts, starts);
}

TEST_F(EegToStmx, TextEndsAtFirstTokenThatIsNoNumber) {
    // Counting stops at "x", so the file holds 5 numbers: 1, 2, -35, 4 and 0.5. With 2 electrodes
    // that is 2 whole frames plus 1 number left over.
    WriteTextFile(dir.File("t.txt"), "1 2 -3.5e+1\t4\n.5 x y\n");
    EXPECT_EQ(CountNumbers(dir.File("t.txt")), 5);
    EXPECT_EQ(MessageOf([&] { CountNumbers(dir.File("missing.txt")); }), "Can't open " + dir.File("missing.txt"));
    LoadEegTransfMatrix(Matrix(2));
    TEegConversion r = Eeg2Stmx(progress, dir.File("t.txt"), dir.File("t.stmx"), 0, 0, stopped);
    EXPECT_EQ(r.FramesWritten, 2);
    EXPECT_EQ(r.NumbersInFile, 5);
    // Numbers after the token: the data do not end there.
    WriteTextFile(dir.File("t.txt"), "1 2 -3.5e+1\t4\n.5 x 6 7\n");
    EXPECT_EQ(CountNumbers(dir.File("t.txt")), 5);
    // The conversion reads a frame whose first number, 0.5, is the 5th value, which places it in
    // frame 3. It then fails on the token "x" instead of stopping there, because more numbers
    // follow.
    EXPECT_EQ(MessageOf([&] { Eeg2Stmx(progress, dir.File("t.txt"), dir.File("t.stmx"), 0, 0, stopped); }),
              "Not a number in " + dir.File("t.txt") + ", time frame 3: x");
}

TEST_F(EegToStmx, StopLeavesNoOutputAndFreesTheMatrix) {
    LoadEegTransfMatrix(Matrix(19));
    // 114 numbers make 6 frames. Stopping at step 3 leaves exactly 2 frames finished, as
    // FramesWritten shows below.
    WriteTextFile(dir.File("e.txt"), Numbers(19 * 6));
    progress.StopAtStep(3);
    for (int three = 0; three < 2; ++three) {
        // A stop frees the matrix, so the second pass (the three-component conversion) must load
        // it again.
        if (three) LoadEegTransfMatrix(Matrix(19));
        const TProgressJob job(progress);  // each conversion a job of its own
        std::string out = dir.File(three ? "e.stmx3" : "e.stmx");
        TEegConversion r = three ? Eeg2Stmx3(progress, dir.File("e.txt"), out, 0, 0, stopped)
                                 : Eeg2Stmx(progress, dir.File("e.txt"), out, 0, 0, stopped);
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(r.Written);
        EXPECT_EQ(r.FramesWritten, 2);
        EXPECT_FALSE(FileExists(out));
        // After a stop, the matrix, the current vector and the electrode count are all released.
        EXPECT_EQ(TransfMatrix.Rows, 0);
        EXPECT_EQ(CurrentVector.Count, 0);
        EXPECT_EQ(TransfNumElectrodes, 0);
        EXPECT_FALSE(progress.Shown);
    }
    EXPECT_EQ(progress.Ends, 2);
    FreeEegTransfMatrix();  // the caller's free after a stop does nothing
    FreeEegTransfMatrix();
    // Nothing but the inputs is left in the folder (no temporary files).
    int files = 0;
    // The only files left are the two inputs: m19.spinv, written twice under the same name, and
    // e.txt.
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
    // Without a matrix the engines refuse.
    EXPECT_THROW(Eeg2Stmx(progress, dir.File("e.txt"), dir.File("x.stmx"), 0, 0, stopped), StmxError);
}

TEST_F(EegToStmx, OutputMayNotReplaceInput) {
    LoadEegTransfMatrix(Matrix(2));
    // The input file has the output's extension, so the refusal cannot depend on the extension
    // alone.
    WriteTextFile(dir.File("e.stmx"), "1 2\n");
    EXPECT_THROW(Eeg2Stmx(progress, dir.File("e.stmx"), dir.File("e.stmx"), 0, 0, stopped), StmxError);
    // The refusal happens before anything is written, so the input keeps its text.
    EXPECT_EQ(ReadWholeFile(dir.File("e.stmx")), "1 2\n");
}

TEST_F(EegToStmx, BadTextMidFrameFailsWithoutOutput) {
    LoadEegTransfMatrix(Matrix(2));
    // 1e300 counts as a number but does not fit single precision.
    WriteTextFile(dir.File("e.txt"), "1 2 3 1e300\n");
    EXPECT_THROW(Eeg2Stmx(progress, dir.File("e.txt"), dir.File("e.stmx"), 0, 0, stopped), StmxError);
    EXPECT_FALSE(FileExists(dir.File("e.stmx")));
    EXPECT_FALSE(progress.Shown);
    // Values that fit single precision but whose currents or powers do not.
    FreeEegTransfMatrix();
    LoadEegTransfMatrix(Matrix(2, {1, 0, 0, 1, 1, 1}));
    // With voxel 1's rows, frame 2 "3e38 3e38" gives a third current of 6e38, which is above the
    // float range. Frame 2 "2e19 0" gives currents (2e19, 0, 2e19), and their squares of 4e38
    // overflow the power. Both failures are in frame 2.
    for (const char* text : {"1 2\n3e38 3e38\n", "1 2\n2e19 0\n"}) {
        SCOPED_TRACE(text);
        WriteTextFile(dir.File("big.txt"), text);
        try {
            Eeg2Stmx(progress, dir.File("big.txt"), dir.File("big.stmx"), 0, 0, stopped);
            ADD_FAILURE() << "accepted";
        } catch (const StmxError& e) {
            EXPECT_NE(std::string(e.what()).find("Time frame 2 of " + dir.File("big.txt")), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(FileExists(dir.File("big.stmx")));
    }
}

TEST_F(EegToStmx, NineteenElectrodeMatrixFileLayout) {
    TMatrix m;
    // Makes 18717 rows (3 * 6239) by 19 columns. Indices are 1-based.
    AllocMatrix(3 * 6239, 19, m);
    FillMatrix(m, 0.25f);
    m[5][7] = -3;
    ASSERT_TRUE(WriteTransfMatrixSingle(dir.File("19.spinv"), m));
    std::vector<float> file = ReadFloatFile(dir.File("19.spinv"));
    // The file size is (2 + 18717 * 19) * 4 = 1422500 bytes.
    EXPECT_EQ(FileSizeOf(dir.File("19.spinv")), 1422500);
    EXPECT_EQ(file[0], 6239.0f);
    EXPECT_EQ(file[1], 19.0f);
    // Entry [5][7] is stored at 2 + (5-1)*19 + (7-1): 1-based rows laid out one after another
    // after the two header floats.
    EXPECT_EQ(file[2 + 4 * 19 + 6], -3.0f);
    LoadEegTransfMatrix(dir.File("19.spinv"));
    EXPECT_EQ(TransfNumVoxels, 6239);
    EXPECT_EQ(TransfNumElectrodes, 19);
    EXPECT_EQ(TransfRows, 18717);
    EXPECT_EQ(TransfMatrix[5][7], -3.0f);
    // Loading also sizes the work vectors: one entry per electrode for a frame, and one per voxel
    // for the component vector.
    EXPECT_EQ(EegFrameVector.Count, 19);
    EXPECT_EQ(ComponentVector.Count, 6239);
}

TEST_F(EegToStmx, BadMatrixFilesAreRefusedBeforeAnything) {
    std::vector<float> good = MatrixFileValues(2, {});
    // Replaces the header values. A negative `extra` drops that many floats from the end, and a
    // positive one appends zeros.
    auto with = [&](float nv, float ne, long extra) {
        std::vector<float> v = good;
        v[0] = nv;
        v[1] = ne;
        if (extra < 0) v.resize(v.size() - static_cast<size_t>(-extra));
        for (long i = 0; i < extra; ++i) v.push_back(0);
        return v;
    };
    std::vector<float> withNan = good;
    withNan[100] = std::nanf("");
    struct Case {
        std::vector<float> values;
        const char* message;
    } cases[] = {
        {with(6239.5f, 2, 0), "has a bad header"},
        {with(6239, 0, 0), "has a bad header"},
        {with(-1, 2, 0), "has a bad header"},
        {with(6239, 2, -1), "bytes; its header (6239 voxels, 2 electrodes) needs 149744"},
        {with(6239, 2, 1), "bytes; its header (6239 voxels, 2 electrodes) needs 149744"},
        {{1.0f, 2.0f, 1, 0, 0, 1, 1, 1}, "is for 1 voxels; 6239 are required"},
        {{1.0f}, "is too short"},
        {withNan, "holds a value that is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string name = dir.File("bad.spinv");
        WriteFloatFile(name, c.values);
        try {
            LoadEegTransfMatrix(name);
            ADD_FAILURE() << "accepted";
        } catch (const StmxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
        }
        // A refused file leaves neither a matrix nor the frame vector allocated.
        EXPECT_EQ(TransfMatrix.Rows, 0);
        EXPECT_EQ(EegFrameVector.Count, 0);
    }
    EXPECT_THROW(LoadEegTransfMatrix(dir.File("none.spinv")), StmxError);
}

// The fast product must give the extended product's values bit for bit,
// including rows built to cancel, where the double bound cannot decide.
TEST(FrameProduct, EqualsExtendedProductBitForBit) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> ex(-30, 30);
    // Covers one column, small widths, 19 (the electrode count used above) and widths above 100.
    for (int cols : {1, 2, 7, 8, 19, 64, 129}) {
        SCOPED_TRACE(cols);
        TMatrix a;
        TVector x, y1, y2;
        AllocMatrix(3000, cols, a);
        AllocVector(cols, x);
        // x has exponents from -10 to 10, and the matrix from -30 to 30, so the terms of a row
        // differ greatly in size.
        for (int j = 1; j <= cols; ++j) x[j] = std::ldexp(u(gen), ex(gen) / 3);
        for (int i = 1; i <= 3000; ++i) {
            for (int j = 1; j <= cols; ++j) a[i][j] = std::ldexp(u(gen), ex(gen));
            if (i % 3 == 0 && cols >= 2) {
                // Near-cancelling row: the exact sum is tiny against its terms.
                long double s = 0;
                for (int j = 1; j < cols; ++j) s += static_cast<long double>(a[i][j]) * x[j];
                // Sets the last entry so the row's exact sum is close to zero. The long double
                // result is rounded to float, so some remainder is left. When x[cols] is zero the
                // row is left unbuilt, which avoids dividing by zero.
                a[i][cols] = x[cols] != 0 ? static_cast<float>(-s / x[cols]) : 0.0f;
            }
        }
        MatVecMult(y1, a, x);
        FrameProduct(y2, a, x);
        ASSERT_EQ(y2.Count, 3000);
        // memcmp compares the bits, so even a differing sign of zero counts as a mismatch. y1 and
        // y2 both use 0-based Items, while a and x use 1-based indices.
        EXPECT_EQ(0, std::memcmp(y1.Items, y2.Items, 3000 * 4));
    }
    TMatrix a;
    TVector x, y;
    AllocMatrix(2, 3, a);
    AllocVector(2, x);
    // The matrix has 3 columns but the vector has 2 entries.
    EXPECT_THROW(FrameProduct(y, a, x), DimensionError);
}

}  // namespace
