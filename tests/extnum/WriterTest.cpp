/*
 * Tests WriteTransfMatrix, which stores an extended matrix as single floats: a header of Rows / 3
 * and Cols, then the entries row by row. It returns false when the file cannot be created. It
 * throws StmxError, naming the file, for NaN or values beyond single range, and DimensionError for
 * the 2 x 2 matrix; in both cases nothing is written.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ExtNumHelpers.h"
#include "TestFiles.h"
#include "uMatToolsDyn33Write.h"
#include "uMatToolsDynSingle33.h"

namespace {

TEST(ExtWriter, NineteenElectrodeMatrixHasItsSizeHeaderAndValues) {
    TTempDir dir;
    const std::string name = dir.File("m19.spinv");
    TMatrixE T;
    RandomMatrix(T, 3 * 6239, 19, 21);
    T[1][1] = 1.0L / 3;
    ASSERT_TRUE(WriteTransfMatrix(name, T));
    const std::vector<float> all = ReadFloatFile(name);
    // The file holds 18717 x 19 = 355623 entries plus 2 header floats, 4 bytes each.
    ASSERT_EQ(all.size() * 4, 1422500u);  // 8 + 74868 * 19 bytes
    EXPECT_EQ(all[0], 6239.0f);
    EXPECT_EQ(all[1], 19.0f);
    // 1/3 rounded from long double to single equals the float 1/3.
    EXPECT_EQ(all[2], 1.0f / 3);  // nearest single
    size_t at = 2;
    bool same = true;
    for (int32_t i = 1; i <= T.Rows; ++i)
        for (int32_t j = 1; j <= T.Cols; ++j) same = same && all[at++] == static_cast<float>(T[i][j]);
    EXPECT_TRUE(same);

    // The single-precision reader of the system takes it back unchanged.
    TMatrix M;
    ASSERT_TRUE(ReadTransfMatrix(name, M));
    EXPECT_EQ(M.Rows, 3 * 6239);
    EXPECT_EQ(M.Cols, 19);
    // This is the last entry of the 18717 x 19 matrix.
    EXPECT_EQ(M[18717][19], static_cast<float>(T[18717][19]));
}

TEST(ExtWriter, SmallMatrixRowByRow) {
    TTempDir dir;
    TMatrixE T;
    SetMatrix(T, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}});
    ASSERT_TRUE(WriteTransfMatrix(dir.File("six.spinv"), T));
    const std::vector<float> all = ReadFloatFile(dir.File("six.spinv"));
    // The file holds 2 header floats and 12 entries, and the first header value is 6 / 3 = 2.
    ASSERT_EQ(all.size(), 14u);  // 56 bytes
    EXPECT_EQ(all[0], 2.0f);
    EXPECT_EQ(all[1], 2.0f);
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(all[static_cast<size_t>(k + 1)], static_cast<float>(k));
}

TEST(ExtWriter, UnwritablePlaceGivesFalseAndNoFile) {
    TTempDir dir;
    TMatrixE T;
    SetMatrix(T, {{1}, {2}, {3}});
    const std::string name = dir.File("missing/folder/x.spinv");
    EXPECT_FALSE(WriteTransfMatrix(name, T));
    EXPECT_FALSE(FileExists(name));
}

// NaN and values that single precision cannot hold are refused before a
// byte is written; an existing file of that name stays as it was.
TEST(ExtWriter, RefusesNaNAndValuesBeyondSinglePrecision) {
    TTempDir dir;
    const std::string name = dir.File("old.spinv");
    WriteTextFile(name, "previous");
    for (LD bad : {std::nanl(""), 1e39L, -1e39L, static_cast<LD>(INFINITY)}) {
        SCOPED_TRACE(static_cast<double>(bad));
        TMatrixE T;
        SetMatrix(T, {{1, 2}, {3, bad}, {5, 6}});
        try {
            WriteTransfMatrix(name, T);
            FAIL() << "accepted";
        } catch (const StmxError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
        }
        EXPECT_EQ(ReadWholeFile(name), "previous");
    }
    TMatrixE T;
    SetMatrix(T, {{FLT_MAX}, {-FLT_MAX}, {1e-50L}});  // the extremes of the range are written
    ASSERT_TRUE(WriteTransfMatrix(name, T));
    const std::vector<float> all = ReadFloatFile(name);
    // all[2] is the first entry; all[4], the third, shows that 1e-50 underflows to 0 instead of
    // being refused.
    EXPECT_EQ(all[2], FLT_MAX);
    EXPECT_EQ(all[4], 0.0f);

    TMatrixE wrong;
    SetMatrix(wrong, {{1, 2}, {3, 4}});
    EXPECT_THROW(WriteTransfMatrix(dir.File("w.spinv"), wrong), DimensionError);
    EXPECT_FALSE(FileExists(dir.File("w.spinv")));
}

}  // namespace
