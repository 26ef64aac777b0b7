/*
 * Exercises the single-precision matrix kit: 1-based TVector and TMatrix allocation and release,
 * products summed in an extended accumulator, size checks that throw DimensionError, an in-place
 * Cholesky factor with its log-determinant, a packed Hermitian cross-spectrum layout, zeroed
 * arrays and grids, and file readers that refuse files of the wrong length. A last test drives
 * THeadlessProgress through a stop at a chosen step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Progress.h"
#include "TestFiles.h"
#include "uMatToolsDynSingle33.h"

namespace {

// Builds a rows by cols matrix filled row by row at 1-based indices; values must hold at least
// rows*cols entries, since nothing checks the count.
TMatrix Make(int rows, int cols, std::initializer_list<float> values) {
    TMatrix m;
    AllocMatrix(rows, cols, m);
    auto it = values.begin();
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) m[i][j] = *it++;
    return m;
}

TEST(SingleMatrices, AllocationAndRelease) {
    TVector v;
    // A zero-length vector gets no storage, so Items stays null.
    AllocVector(0, v);
    EXPECT_EQ(v.Count, 0);
    EXPECT_EQ(v.Items, nullptr);
    FreeVector(v);
    TMatrix m;
    AllocMatrix(3, 2, m);
    EXPECT_EQ(m.Rows, 3);
    FreeMatrix(m);
    // Freeing twice is allowed and leaves the matrix at 0 by 0.
    FreeMatrix(m);
    EXPECT_EQ(m.Rows, 0);
    EXPECT_EQ(m.Cols, 0);
    EXPECT_THROW(AllocMatrix(-1, 2, m), DimensionError);
}

TEST(SingleMatrices, ProductsSumInExtendedAndCheckSizes) {
    TMatrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    TMatrix b = Make(3, 2, {7, 8, 9, 10, 11, 12});
    TMatrix c;
    MatMatMult(c, a, b);
    // Row 1 of a times column 1 of b is 1*7 + 2*9 + 3*11 = 58; row 2 times column 2 is 4*8 + 5*10
    // + 6*12 = 154.
    EXPECT_EQ(c[1][1], 58);
    EXPECT_EQ(c[2][2], 154);
    TMatrix ct;
    MatMatTMult(ct, a, a);
    // MatMatTMult forms a times the transpose of a, so entry (1,2) is row 1 dot row 2: 4 + 10 + 18
    // = 32.
    EXPECT_EQ(ct[1][2], 32);
    TVector x, y;
    AllocVector(3, x);
    x[1] = 1, x[2] = 0, x[3] = -1;
    MatVecMult(y, a, x);
    ASSERT_EQ(y.Count, 2);
    // Row 2 of a against x = (1, 0, -1) gives 4 - 6 = -2.
    EXPECT_EQ(y[2], -2);
    float* kept = y.Items;
    MatVecMult(y, a, x);
    EXPECT_EQ(y.Items, kept) << "an allocated result of the right size is reused";

    // Large cancelling terms: an extended accumulator keeps the small one.
    const float p[] = {1e8f, 1.0f, -1e8f};
    const float q[] = {1e8f, 1.0f, 1e8f};
    // Summed in float, 1e16 + 1 - 1e16 would lose the 1; a long double accumulator keeps it, so
    // the result is exactly 1.
    EXPECT_EQ(DotProduct(3, p, q), 1.0L);

    TMatrix wrong;
    AllocMatrix(5, 5, wrong);
    // a is 2 by 3, so a times a has mismatched inner sizes.
    EXPECT_THROW(MatMatMult(c, a, a), DimensionError);
    // A result already allocated at the wrong size, 5 by 5 for a 2 by 2 product, is refused rather
    // than resized.
    EXPECT_THROW(MatMatMult(wrong, a, b), DimensionError);
    TVector shortX;
    AllocVector(2, shortX);
    EXPECT_THROW(MatVecMult(y, a, shortX), DimensionError);
    EXPECT_THROW(CopyMatrix(wrong, a), DimensionError);
}

TEST(SingleMatrices, MatMatMultMatchesTheNaiveSum) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(-1, 1);
    TMatrix a, b, c;
    AllocMatrix(17, 33, a);
    AllocMatrix(33, 9, b);
    for (int i = 1; i <= 17; ++i)
        for (int j = 1; j <= 33; ++j) a[i][j] = u(gen);
    for (int i = 1; i <= 33; ++i)
        for (int j = 1; j <= 9; ++j) b[i][j] = u(gen);
    MatMatMult(c, a, b);
    for (int i = 1; i <= 17; ++i)
        for (int j = 1; j <= 9; ++j) {
            long double s = 0;
            for (int k = 1; k <= 33; ++k) s += static_cast<long double>(a[i][k]) * b[k][j];
            // Exact equality holds only if the product rounds the extended sum to float once, at
            // the end.
            EXPECT_EQ(c[i][j], static_cast<float>(s));
        }
}

TEST(SingleMatrices, Cholesky) {
    TMatrix singular = Make(2, 2, {4, 2, 2, 1});
    // From [[4,2],[2,1]] the second pivot is 1 - 1*1 = 0, so the factorisation fails.
    EXPECT_FALSE(CholeskyInPlace(singular));
    TMatrix spd = Make(2, 2, {4, 2, 2, 2});
    ASSERT_TRUE(CholeskyInPlace(spd));
    // The upper factor of [[4,2],[2,2]] is sqrt 4 = 2, then 2/2 = 1, then sqrt(2 - 1) = 1.
    EXPECT_EQ(spd[1][1], 2);
    EXPECT_EQ(spd[1][2], 1);
    EXPECT_EQ(spd[2][2], 1);
    EXPECT_EQ(spd[2][1], 2) << "the strict lower triangle is left as it was";
    // Twice the log of the diagonal product 2*1, matching log det = log(8 - 4) = 2 log 2.
    EXPECT_NEAR(static_cast<double>(LogDetFromCholesky(spd)), 2 * std::log(2.0), 1e-12);
    TMatrix empty;
    // An empty matrix factors trivially and has log-determinant 0.
    EXPECT_TRUE(CholeskyInPlace(empty));
    EXPECT_EQ(LogDetFromCholesky(empty), 0);
}

TEST(SingleMatrices, PackedHermitianLayout) {
    TVector re, im;
    AllocVector(2, re);
    AllocVector(2, im);
    re[1] = 1, im[1] = 0;  // x1 = 1
    re[2] = 0, im[2] = 1;  // x2 = i
    TMatrix s = Make(2, 2, {0, 0, 0, 0});
    // s packs x times its conjugate: squared magnitudes on the diagonal, real parts of the
    // off-diagonal products above it, imaginary parts below.
    AccumulateCrossSpectrum(re, im, s);
    EXPECT_EQ(s[1][1], 1);
    EXPECT_EQ(s[2][2], 1);
    EXPECT_EQ(s[1][2], 0);   // Re(1 * conj(i))
    EXPECT_EQ(s[2][1], -1);  // Im(1 * conj(i))

    TMatrix r, i;
    AllocMatrix(2, 2, r);
    AllocMatrix(2, 2, i);
    SplitHermitian(s, r, i);
    EXPECT_EQ(r[1][1], 1);
    EXPECT_EQ(r[1][2], 0);
    // The imaginary part comes out antisymmetric, with i(1,2) = -s(2,1).
    EXPECT_EQ(i[1][2], -1);
    EXPECT_EQ(i[2][1], 1);
    TMatrix big;
    AllocMatrix(4, 4, big);
    HermitianToRealBlock(r, i, big);
    // The 4 by 4 real form is [[r, -i], [i, r]].
    const float expected[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {0, -1, 1, 0}, {1, 0, 0, 1}};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) EXPECT_EQ(big[a + 1][b + 1], expected[a][b]) << a << "," << b;

    TVector wrongSize;
    AllocVector(3, wrongSize);
    EXPECT_THROW(AccumulateCrossSpectrum(wrongSize, im, s), DimensionError);
}

TEST(SingleMatrices, ArraysAndGridsAreZeroed) {
    TMatrixArray arr;
    AllocMatrixArray(3, 2, 2, arr);
    EXPECT_EQ(arr.Count(), 3);
    // Arrays index their matrices from 1 and start zeroed; freeing resets the count.
    EXPECT_EQ(arr[3][2][2], 0);
    FreeMatrixArray(3, arr);
    EXPECT_EQ(arr.Count(), 0);
    TMatrixGrid grid;
    AllocMatrixGrid(2, 4, 3, 3, grid);
    // A grid is reached as grid(row, col) and also starts zeroed.
    EXPECT_EQ(grid(2, 4)[3][3], 0);
    FreeMatrixGrid(2, 4, grid);
    EXPECT_EQ(grid.N1, 0);
}

TEST(SingleMatrices, FileReadersCheckSizes) {
    TTempDir dir;
    std::string raw = dir.File("raw.stmx");
    WriteFloatFile(raw, {1, 2, 3, 4, 5});
    TMatrix m;
    // Five floats cannot fill 2 by 3, and the failed read leaves m empty.
    EXPECT_FALSE(ReadMatrixRaw(2, 3, raw, m));
    EXPECT_EQ(m.Rows, 0);
    ASSERT_TRUE(ReadMatrixRaw(2, 2, raw, m));
    // A 2 by 2 read takes the first four floats row by row and leaves the fifth unread.
    EXPECT_EQ(m[2][2], 4);

    std::string tm = dir.File("t.spinv");
    // Two header floats come first, then 18717 * 19 values; 18717 is three times the first header
    // value 6239, and the second header value gives the 19 columns.
    std::vector<float> body(2 + 18717 * 19, 0.5f);
    body[0] = 6239;
    body[1] = 19;
    WriteFloatFile(tm, body);
    TMatrix t;
    ASSERT_TRUE(ReadTransfMatrix(tm, t));
    EXPECT_EQ(t.Rows, 18717);
    EXPECT_EQ(t.Cols, 19);
    body.pop_back();
    WriteFloatFile(tm, body);
    // A file one float short of the declared size is refused, and t is emptied.
    EXPECT_FALSE(ReadTransfMatrix(tm, t));
    EXPECT_EQ(t.Rows, 0);
    WriteFloatFile(tm, {0.0f, 19.0f});
    EXPECT_FALSE(ReadTransfMatrix(tm, t));
}

TEST(HeadlessProgress, StopPressedAtStepK) {
    THeadlessProgress p;
    p.StopAtStep(3);
    p.StartProgress(1, 10, true, true, true);
    int processed = 0;
    for (int item = 1; item <= 10; ++item) {
        p.StepProgress();
        if (p.Stopped()) break;
        ++processed;
    }
    p.EndProgress();
    // The third StepProgress raises the stop, so only items 1 and 2 were processed.
    EXPECT_EQ(processed, 2);
    EXPECT_EQ(p.Ends, 1);
    p.StartProgress(1, 3, false, false, true);
    EXPECT_FALSE(p.Stopped()) << "a new start clears the stop";
}

}  // namespace
