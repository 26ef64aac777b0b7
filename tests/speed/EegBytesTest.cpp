// EEG/ERP text to source images: the engine with the tiled products and one
// reading pass writes the bytes of the engine it replaced, for every size of
// the table, frame counts around the blocks, ranges, refusals and Stops, on
// one thread and on all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "OldEngines.h"
#include "Progress.h"
#include "SpeedFixtures.h"
#include "TileProducts.h"
#include "uEEG2Tmx15.h"

using namespace speed_test;

namespace {

// Voxel count of every matrix written here; each matrix has 3·6239 = 18717 rows.
constexpr int kVoxels = 6239;

// Frame f, electrode e is at f·ne + e. The values are normal with a standard deviation of 30, from
// a fixed seed.
std::vector<float> RandomEeg(int ne, int frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> n(0.0f, 30.0f);
    std::vector<float> values;
    for (int i = 0; i < frames * ne; ++i) values.push_back(n(gen));
    return values;
}

// A matrix with magnitudes over many binary orders; every seventh row nearly
// cancels against one frame (the extended fallback decides there), and, with
// dyadic, weights 1 and 2^-24 whose sums land on midpoints between singles.
void WriteMatrix(const std::string& name, int ne, unsigned seed, const std::vector<float>& eeg, bool dyadic) {
    std::vector<float> v = {static_cast<float>(kVoxels), static_cast<float>(ne)};
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Each value is u·2^k with k in −20..20, so magnitudes range from about 2^-20 to just under
    // 2^20.
    std::uniform_int_distribution<int> ex(-20, 20);
    const int frames = static_cast<int>(eeg.size()) / ne;
    for (int r = 0; r < 3 * kVoxels; ++r) {
        const size_t row = v.size();
        for (int e = 0; e < ne; ++e) {
            if (dyadic)
                v.push_back(e == r % ne ? 1.0f : (gen() % 2 ? std::ldexp(1.0f, -24) : 0.0f));
            else
                v.push_back(std::ldexp(u(gen), ex(gen)));
        }
        // Row r is paired with frame (r/7) mod frames. For example, row 10 with 64 frames uses
        // frame 1.
        const float* x = eeg.data() + static_cast<size_t>((r / 7) % frames) * ne;
        // The adjustment is applied only to rows with r mod 7 == 3. It is skipped for the dyadic
        // matrix, for a single electrode, and when the frame's last value is zero, which would be
        // a division by zero.
        if (!dyadic && ne > 1 && r % 7 == 3 && x[ne - 1] != 0) {
            long double s = 0;
            // The other terms are summed in long double. The last weight is chosen so the row's
            // sum with its frame is nearly zero, and the rounding to float leaves a small residue
            // rather than an exact zero.
            for (int e = 0; e + 1 < ne; ++e) s += static_cast<long double>(v[row + e]) * x[e];
            v[row + ne - 1] = static_cast<float>(-s / x[ne - 1]);
        }
    }
    WriteFloatFile(name, v);
}

struct TLoaded {
    explicit TLoaded(const std::string& f) { LoadEegTransfMatrix(f); }
    ~TLoaded() { FreeEegTransfMatrix(); }
};

// Joins Written, FramesWritten, NumbersInFile and Notice into one string, so a single EXPECT_EQ
// compares all four and prints them on failure.
std::string Describe(const TEegConversion& r) {
    return std::to_string(r.Written) + "/" + std::to_string(r.FramesWritten) + "/" + std::to_string(r.NumbersInFile) +
           "/" + r.Notice;
}

// One text through the old engine and the new one (one thread and all),
// both layouts: the same bytes, results and messages.
void CompareEeg(const TTempDir& dir, const std::string& matrix, const std::string& eeg, int64_t first, int64_t last,
                const std::string& what) {
    const std::string out = dir.File("e.stmx");
    // Each layout has its own old run, and only the result of that layout is compared.
    for (bool three : {false, true}) {
        TEegConversion oldResult;
        TOutcome old;
        {
            TLoaded loaded(matrix);
            old = RunJob(out, [&] {
                THeadlessProgress p;
                bool stopped;
                oldResult = three ? OldEngine::Eeg2Stmx3(p, eeg, out, first, last, stopped)
                                  : OldEngine::Eeg2Stmx(p, eeg, out, first, last, stopped);
            });
        }
        for (int threads : ThreadCounts()) {
            TThreadScope scope(threads);
            TLoaded loaded(matrix);
            TEegConversion r;
            const TOutcome now = RunJob(out, [&] {
                THeadlessProgress p;
                bool stopped;
                r = three ? Eeg2Stmx3(p, eeg, out, first, last, stopped) : Eeg2Stmx(p, eeg, out, first, last, stopped);
            });
            const std::string label = what + (three ? ", .stmx3" : ", .stmx") + ", threads " + std::to_string(threads);
            ExpectSameOutcome(old, now, label);
            // Results are compared only when the old engine had no error; errors and messages are
            // left to ExpectSameOutcome.
            if (old.Error.empty()) {
                EXPECT_EQ(Describe(oldResult), Describe(r)) << label;
            }
        }
    }
}

}  // namespace

TEST(EegBytes, SizesAndFrameCountsAroundTheBlocks) {
    TTempDir dir;
    const std::string matrix = dir.File("m.spinv"), eeg = dir.File("e.txt");
    for (int ne : {1, 3, 19, 64, 128})
        for (int frames : {1, 63, 64, 65}) {
            // The seed is ne·100 + frames, and the same values feed the matrix, so its
            // near-cancelling rows match this text.
            const std::vector<float> values = RandomEeg(ne, frames, static_cast<unsigned>(ne * 100 + frames));
            WriteFrames(eeg, ne, values);
            WriteMatrix(matrix, ne, static_cast<unsigned>(ne), values, false);
            CompareEeg(dir, matrix, eeg, 0, 0, std::to_string(ne) + " electrodes, " + std::to_string(frames) + " frames");
        }
}

TEST(EegBytes, MidpointsRangesAndTheVectorCode) {
    TTempDir dir;
    const std::string matrix = dir.File("m.spinv"), eeg = dir.File("e.txt");
    const int ne = 19;
    std::vector<float> values = RandomEeg(ne, 140, 3);
    // Every third value becomes i mod 5, an exact small integer. For example, index 3 gets 3 and
    // index 5 gets 0.
    for (size_t i = 0; i < values.size(); i += 3) values[i] = static_cast<float>(i % 5);
    WriteFrames(eeg, ne, values, " 1 2 3");  // a partial frame at the end
    for (bool dyadic : {false, true}) {
        WriteMatrix(matrix, ne, 9, values, dyadic);
        // The ranges include one ending past the 140 frames (2..500) and one of a single frame
        // (140..140). Each is run with every tile code.
        for (auto [first, last] : std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {3, 5}, {64, 130}, {2, 500}, {140, 140}})
            for (TTileCode code : TileCodes()) {
                TTileCodeScope scope(code);
                CompareEeg(dir, matrix, eeg, first, last,
                           std::string(dyadic ? "dyadic" : "random") + " frames " + std::to_string(first) + ".." +
                               std::to_string(last) + ", " + TileProductKind() + " code");
            }
    }
}

TEST(EegBytes, TextsThatAreRefusedOrWriteNothing) {
    TTempDir dir;
    const std::string matrix = dir.File("m.spinv"), eeg = dir.File("e.txt");
    const int ne = 19;
    const std::vector<float> values = RandomEeg(ne, 70, 4);
    WriteMatrix(matrix, ne, 2, values, false);
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"a NaN after 66 frames", "nan 1 2"},
        {"a word ending the data", "end"},
        {"a value beyond single precision", "1e39"},
    };
    // Each tail is appended after the 70 frames, and each file is compared on its own.
    for (const auto& [what, tail] : texts) {
        WriteFrames(eeg, ne, values, tail);
        CompareEeg(dir, matrix, eeg, 0, 0, what);
    }
    // Currents beyond the single-precision range in frame 66 (second block).
    std::vector<float> huge = values;
    // Index 65·19 + 2 is electrode 2 of frame 65 counted from 0.
    huge[static_cast<size_t>(65 * ne + 2)] = 3e38f;
    WriteFrames(eeg, ne, huge);
    CompareEeg(dir, matrix, eeg, 0, 0, "huge values");
    // Another count per line; no whole frame; a first frame beyond the text.
    WriteFrames(eeg, 18, values);
    CompareEeg(dir, matrix, eeg, 0, 0, "18 values per line");
    WriteTextFile(eeg, "1 2 3\r\n");
    CompareEeg(dir, matrix, eeg, 0, 0, "three values");
    WriteFrames(eeg, ne, values);
    // The text has 70 frames, so the whole range 71..80 lies past its end.
    CompareEeg(dir, matrix, eeg, 71, 80, "beyond the text");
}

TEST(EegBytes, StopsInsideAndBetweenBlocks) {
    TTempDir dir;
    const std::string matrix = dir.File("m.spinv"), eeg = dir.File("e.txt"), out = dir.File("e.stmx");
    const int ne = 19;
    const std::vector<float> values = RandomEeg(ne, 150, 5);
    WriteFrames(eeg, ne, values);
    WriteMatrix(matrix, ne, 6, values, false);
    // The stop steps are 1, 64, 65 and 100 within 150 frames. Each is run on the old and the new
    // engine with the same expectations.
    for (int stopAt : {1, 64, 65, 100})
        for (bool useOld : {true, false}) {
            LoadEegTransfMatrix(matrix);
            THeadlessProgress p;
            p.StopAtStep(stopAt);
            bool stopped = false;
            const TEegConversion r = useOld ? OldEngine::Eeg2Stmx(p, eeg, out, 0, 0, stopped)
                                            : Eeg2Stmx(p, eeg, out, 0, 0, stopped);
            EXPECT_TRUE(stopped) << stopAt;
            EXPECT_FALSE(r.Written);
            EXPECT_FALSE(FileExists(out));
            // Both engines must leave TransfRows at zero after a stop, before the explicit free
            // below.
            EXPECT_EQ(TransfRows, 0);
            EXPECT_EQ(p.Ends, 1);
            FreeEegTransfMatrix();
        }
}
