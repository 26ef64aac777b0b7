// The whole-file reader of cross-spectra files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ErrorText.h"
#include "ExplorerFixture.h"
#include "uCrsStuff17.h"

namespace {

// Every output starts at -1 and the matrix array starts empty. ExpectUntouched can then show
// whether a refused read wrote anything at all.
struct CrssReader : ::testing::Test {
    TTempDir dir;
    std::string file = dir.File("x.crss");
    int32_t ne = -1, m = -1, band = -1;
    float res = -1, f1 = -1;
    TMatrixArray mats;
    void Read() { ReadCrssMatrices(file, ne, m, band, res, f1, mats); }
    void ExpectUntouched() {
        EXPECT_EQ(ne, -1);
        EXPECT_EQ(m, -1);
        EXPECT_EQ(band, -1);
        EXPECT_EQ(res, -1);
        EXPECT_EQ(f1, -1);
        EXPECT_EQ(mats.Count(), 0);
    }
};

TEST_F(CrssReader, ReadsEveryMatrixAndTheHeaderFieldsAsStored) {
    // 19 electrodes, 8 classical bands; the counts stored slightly off.
    std::vector<float> v = {1, 18.9999f, 256, 256, 8.0001f, 1, 128, 0.1f, 30.3f, 0.3333333f};
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 19; ++j)
            for (int k = 1; k <= 19; ++k) v.push_back(i * 1000.0f + j * 0.5f - k);
    v.push_back(99);  // extra bytes after the last matrix are ignored
    WriteFloatFile(file, v);
    Read();
    EXPECT_EQ(ne, 19);
    EXPECT_EQ(m, 8);
    EXPECT_EQ(band, 1);
    float stored1 = 0.1f, storedRes = 0.3333333f;
    // memcmp compares the floats bit for bit, so f1 and res must be exactly the stored values, not
    // merely close.
    EXPECT_EQ(std::memcmp(&f1, &stored1, 4), 0);
    EXPECT_EQ(std::memcmp(&res, &storedRes, 4), 0);
    ASSERT_EQ(mats.Count(), 8);
    for (int i = 1; i <= 8; ++i) {
        ASSERT_EQ(mats[i].Rows, 19);
        ASSERT_EQ(mats[i].Cols, 19);
        for (int j = 1; j <= 19; ++j)
            for (int k = 1; k <= 19; ++k) ASSERT_EQ(mats[i][j][k], i * 1000.0f + j * 0.5f - k);
    }
}

// Each case writes its header and then bodyValues copies of 1.0. The first case announces 2
// matrices of 3 by 3, which need 18 values, but gives only 14.
TEST_F(CrssReader, RefusesBadFilesAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<float> header;
        int bodyValues;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"cut in its last matrix", {1, 3, 8, 8, 2, 3, 128, 1, 2, 1}, 2 * 9 - 4, "is too short"},
        {"no electrodes", {1, 0, 8, 8, 2, 3, 128, 1, 2, 1}, 0, "Wrong header"},
        {"no matrices", {1, 3, 8, 8, 0, 3, 128, 1, 2, 1}, 0, "Wrong header"},
        {"a count that is no number", {1, NAN, 8, 8, 2, 3, 128, 1, 2, 1}, 18, "Wrong header"},
        {"shorter than its header", {1, 3, 8}, 0, "Wrong header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> v = c.header;
        v.resize(v.size() + static_cast<size_t>(c.bodyValues), 1.0f);
        WriteFloatFile(file, v);
        const std::string message = MessageOf([&] { Read(); });
        // The message must give the reason and the file's path, and no output may have been
        // written.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(file), std::string::npos) << message;
        ExpectUntouched();
    }
    EXPECT_EQ(MessageOf([&] { ReadCrssMatrices(dir.File("none.crss"), ne, m, band, res, f1, mats); }),
              "Can't open " + dir.File("none.crss"));
    ExpectUntouched();
}

}  // namespace
