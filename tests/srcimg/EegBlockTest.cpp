// The EEG engines convert frames in blocks over several threads: their bytes
// must equal a plain frame-by-frame conversion, whatever the frame count, the
// range, or where a Stop or a bad frame falls inside a block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Progress.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "uEEG2Tmx15.h"

namespace {

constexpr int kVoxels = 6239;

std::vector<float> WriteEeg(const std::string& name, int ne, int frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> n(0.0f, 30.0f);
    std::vector<float> values;
    for (int i = 0; i < frames * ne; ++i) values.push_back(n(gen));
    WriteFrames(name, ne, values);
    return values;
}

// A 6239-voxel matrix for ne electrodes, with magnitudes over many binary
// orders. Every seventh row nearly cancels against one frame of eeg (its
// last weight is chosen so): there the double sum is too coarse to decide
// the rounding and the extended fallback must give the value.
void WriteMatrix(const std::string& name, int ne, unsigned seed, const std::vector<float>& eeg) {
    std::vector<float> v = {static_cast<float>(kVoxels), static_cast<float>(ne)};
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> ex(-20, 20);
    const int frames = static_cast<int>(eeg.size()) / ne;
    for (int r = 0; r < 3 * kVoxels; ++r) {
        const size_t row = v.size();
        for (int e = 0; e < ne; ++e) v.push_back(std::ldexp(u(gen), ex(gen)));
        const float* x = eeg.data() + static_cast<size_t>((r / 7) % frames) * ne;
        if (r % 7 == 3 && x[ne - 1] != 0) {
            long double s = 0;
            for (int e = 0; e + 1 < ne; ++e) s += static_cast<long double>(v[row + e]) * x[e];
            v[row + ne - 1] = static_cast<float>(-s / x[ne - 1]);
        }
    }
    WriteFloatFile(name, v);
}

// Frames first..last (1-based) the plain way: the foundation's product per
// frame, then the squares rounded to single after every term, or the x, y
// and z blocks.
std::vector<float> Reference(const std::vector<float>& eeg, int ne, int first, int last, bool three) {
    std::vector<float> out;
    TVector phi, j;
    AllocVector(ne, phi);
    for (int f = first; f <= last; ++f) {
        for (int e = 0; e < ne; ++e) phi.Items[e] = eeg[static_cast<size_t>((f - 1) * ne + e)];
        MatVecMult(j, TransfMatrix, phi);
        if (three) {
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < kVoxels; ++v) out.push_back(j.Items[3 * v + c]);
        } else {
            for (int v = 0; v < kVoxels; ++v) {
                float s = 0;
                for (int c = 0; c < 3; ++c) {
                    long double q = j.Items[3 * v + c];
                    s = static_cast<float>(s + q * q);
                }
                out.push_back(s);
            }
        }
    }
    return out;
}

TEegConversion Convert(bool three, TProgress& p, const std::string& in, const std::string& out, int64_t first,
                       int64_t last, bool& stopped) {
    return three ? Eeg2Stmx3(p, in, out, first, last, stopped) : Eeg2Stmx(p, in, out, first, last, stopped);
}

class EegBlocks : public ::testing::Test {
protected:
    TTempDir dir;
    void TearDown() override { FreeEegTransfMatrix(); }
};

TEST_F(EegBlocks, BytesEqualFrameByFrameConversion) {
    // 64 electrodes run the vector kernel without a tail; 19 and 13 have
    // tails and, with 13, fewer than two full groups of eight.
    struct Case {
        int ne, frames;
        int64_t first, last;  // 0, 0: all
    } cases[] = {{64, 150, 0, 0}, {19, 131, 0, 0}, {19, 131, 62, 129}, {13, 5, 2, 4}, {64, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ne) + " electrodes, " + std::to_string(c.frames) + " frames from " +
                     std::to_string(c.first));
        std::vector<float> eeg = WriteEeg(dir.File("e.txt"), c.ne, c.frames, 5u + static_cast<unsigned>(c.frames));
        WriteMatrix(dir.File("m.spinv"), c.ne, 11u + static_cast<unsigned>(c.ne), eeg);
        const int first = c.first ? static_cast<int>(c.first) : 1;
        const int last = c.first ? static_cast<int>(c.last) : c.frames;
        for (bool three : {false, true}) {
            SCOPED_TRACE(three ? ".stmx3" : ".stmx");
            LoadEegTransfMatrix(dir.File("m.spinv"));
            THeadlessProgress progress;
            bool stopped = true;
            std::string out = dir.File(three ? "e.stmx3" : "e.stmx");
            TEegConversion r = Convert(three, progress, dir.File("e.txt"), out, c.first, c.last, stopped);
            EXPECT_TRUE(r.Written);
            EXPECT_FALSE(stopped);
            EXPECT_EQ(r.FramesWritten, last - first + 1);
            EXPECT_EQ(progress.Steps, last - first + 1);
            std::vector<float> want = Reference(eeg, c.ne, first, last, three);
            std::string got = ReadWholeFile(out);
            ASSERT_EQ(got.size(), want.size() * 4);
            EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size()));
            // The unit's vectors hold the last frame, as after a frame-by-frame run.
            std::vector<float> lastJ = Reference(eeg, c.ne, last, last, true);
            for (int v = 0; v < kVoxels; ++v)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(CurrentVector.Items[3 * v + k], lastJ[static_cast<size_t>(k * kVoxels + v)]);
            EXPECT_EQ(0, std::memcmp(EegFrameVector.Items, eeg.data() + (last - 1) * c.ne, 4u * c.ne));
            FreeEegTransfMatrix();
        }
    }
}

TEST_F(EegBlocks, StopInsideABlockLeavesNothing) {
    WriteMatrix(dir.File("m.spinv"), 19, 3, WriteEeg(dir.File("e.txt"), 19, 150, 4));
    // Steps 1, 40 and 70 fall in the first or second block, 64 and 65 at its
    // edges, 150 on the last frame.
    for (int step : {1, 40, 64, 65, 70, 150}) {
        for (bool three : {false, true}) {
            SCOPED_TRACE(std::to_string(step) + (three ? " .stmx3" : " .stmx"));
            LoadEegTransfMatrix(dir.File("m.spinv"));
            THeadlessProgress progress;
            progress.StopAtStep(step);
            bool stopped = false;
            std::string out = dir.File(three ? "e.stmx3" : "e.stmx");
            TEegConversion r = Convert(three, progress, dir.File("e.txt"), out, 0, 0, stopped);
            EXPECT_TRUE(stopped);
            EXPECT_FALSE(r.Written);
            EXPECT_EQ(r.FramesWritten, step - 1);
            EXPECT_EQ(progress.Steps, step);  // no frame is read after the Stop
            EXPECT_FALSE(FileExists(out));
            EXPECT_EQ(TransfMatrix.Rows, 0);
            EXPECT_EQ(CurrentVector.Count, 0);
            EXPECT_EQ(progress.Ends, 1);
        }
    }
}

// Inside a block the first failing frame decides, as frame by frame: a frame
// whose currents overflow comes before a later unreadable frame or Stop.
TEST_F(EegBlocks, FirstBadFrameOfABlockDecides) {
    // Voxel 1: rows (1, 0), (0, 1), (1, 1).
    std::vector<float> m = {static_cast<float>(kVoxels), 2, 1, 0, 0, 1, 1, 1};
    m.resize(2 + 3 * kVoxels * 2, 0.5f);
    WriteFloatFile(dir.File("m.spinv"), m);
    // 150 frames of "1 2" with a few replaced: the next block is read and
    // converted while one is written.
    auto frames = [](std::initializer_list<std::pair<int, const char*>> replaced) {
        std::vector<std::string> lines(150, "1 2\n");
        for (auto& [k, line] : replaced) lines[static_cast<size_t>(k - 1)] = line;
        std::string text;
        for (const std::string& l : lines) text += l;
        return text;
    };
    const std::string late1 = frames({{10, "3e38 3e38\n"}, {70, "3e38 3e38\n"}});
    const std::string late2 = frames({{64, "3e38 3e38\n"}, {66, "3e38 3e38\n"}});
    const std::string late3 = frames({{129, "3e38 3e38\n"}});
    struct Case {
        const char* text;
        int stopAt;
        const char* message;  // empty: a Stop
    } cases[] = {
        {"1 2\n3e38 3e38\n1 2\n1 3e38\n", 0, "Time frame 2 of "},
        {"1 2\n3e38 3e38\n1 2\n", 3, "Time frame 2 of "},
        {"1 2\n1 2\n2e19 0\n", 0, "Time frame 3 of "},
        // A value no single holds is refused before any frame is converted.
        {"1 2\n1 2\n1 1e300\n2e19 0\n", 0, "A value beyond the single-precision range in "},
        {"1 2\n1 2\n1 2\n2e19 0\n", 3, ""},
        {late1.c_str(), 0, "Time frame 10 of "},
        {late1.c_str(), 80, "Time frame 10 of "},
        {late2.c_str(), 66, "Time frame 64 of "},
        {late2.c_str(), 65, "Time frame 64 of "},
        {late3.c_str(), 129, ""},
        {late3.c_str(), 130, "Time frame 129 of "},
    };
    for (const Case& c : cases) {
        for (bool three : {false, true}) {
            SCOPED_TRACE(std::string(c.text).substr(0, 40) + " stop " + std::to_string(c.stopAt) +
                         (three ? " .stmx3" : " .stmx"));
            // Powers overflow only in ".stmx"; ".stmx3" writes the currents.
            const bool powersOnly = std::string(c.text).find("2e19") != std::string::npos && c.stopAt == 0 &&
                                    std::string(c.text).find("1e300") == std::string::npos;
            LoadEegTransfMatrix(dir.File("m.spinv"));
            WriteTextFile(dir.File("e.txt"), c.text);
            THeadlessProgress progress;
            progress.StopAtStep(c.stopAt);
            bool stopped = false;
            std::string out = dir.File("e.out");
            std::filesystem::remove(out);
            std::string error;
            try {
                Convert(three, progress, dir.File("e.txt"), out, 0, 0, stopped);
            } catch (const StmxError& e) {
                error = e.what();
            }
            if (three && powersOnly) {
                EXPECT_EQ(error, "");
                EXPECT_TRUE(FileExists(out));
            } else if (*c.message) {
                EXPECT_NE(error.find(c.message), std::string::npos) << error;
                EXPECT_FALSE(stopped);
                EXPECT_FALSE(FileExists(out));
            } else {
                EXPECT_EQ(error, "");
                EXPECT_TRUE(stopped);
                EXPECT_FALSE(FileExists(out));
            }
            EXPECT_FALSE(progress.Shown);
            FreeEegTransfMatrix();
        }
    }
}

// Powers at the edges of the single range and on rounding midpoints: voxel 1
// takes the three values of a frame as its currents.
TEST_F(EegBlocks, PowersAtRangeEdgesAndMidpoints) {
    std::vector<float> m = {static_cast<float>(kVoxels), 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    m.resize(2 + 3 * kVoxels * 3, 1e-3f);
    WriteFloatFile(dir.File("m.spinv"), m);
    const float big = std::ldexp(16777215.0f, 40);  // (2^24 - 1) 2^40: its square lies just below the top
    const std::vector<float> frames = {
        1, std::ldexp(1.0f, -12), 0,                       // 1 + 2^-24: a midpoint, rounds to even
        1, std::ldexp(1.0f, -12), std::ldexp(1.0f, -12),   // each partial sum rounds back to 1
        1e-22f, 1e-22f, 1e-22f,                             // subnormal powers
        std::ldexp(1.0f, -75), 0, 0,                        // a power below the smallest single: 0
        0, 0, 0,
        big, 0, 0,
        big, std::ldexp(1.0f, 52), 0,                       // exactly the largest single
        big, std::ldexp(1.0f, 52), std::ldexp(1.0f, 41),    // above it, still rounding down to it
        -3, 4, -12,
    };
    WriteFrames(dir.File("e.txt"), 3, frames);
    LoadEegTransfMatrix(dir.File("m.spinv"));
    THeadlessProgress progress;
    bool stopped = true;
    TEegConversion r = Eeg2Stmx(progress, dir.File("e.txt"), dir.File("e.stmx"), 0, 0, stopped);
    ASSERT_TRUE(r.Written);
    const int count = static_cast<int>(frames.size()) / 3;
    std::vector<float> want = Reference(frames, 3, 1, count, false);
    std::vector<float> got = ReadFloatFile(dir.File("e.stmx"));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * 4));
    const float expected[] = {1.0f, 1.0f, -1, 0.0f, 0.0f,
                              std::ldexp(16777214.0f, 104), std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::max(), 169.0f};
    for (int f = 0; f < count; ++f) {
        SCOPED_TRACE(f + 1);
        const float p = got[static_cast<size_t>(f) * kVoxels];
        if (expected[f] < 0)
            EXPECT_TRUE(p > 0 && p < std::numeric_limits<float>::min()) << p;
        else
            EXPECT_EQ(p, expected[f]);
    }
}

}  // namespace
