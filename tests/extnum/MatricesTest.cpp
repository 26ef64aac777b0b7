/*
 * Checks the extended-precision matrix routines in four ways. Small products, means and vector
 * operations are checked against hand-worked values. The arranged products and the transpose are
 * checked bit for bit against plain loops. Each routine must raise DimensionError on mismatched,
 * aliased or empty operands and leave the result untouched. Matrices, matrix arrays and vectors
 * are allocated and released.
 */
#include <gtest/gtest.h>

#include "ExtNumHelpers.h"

namespace {

// Plain triple loops: the reference the arranged products must equal bit for bit.
void NaiveMatMat(TMatrixE& C, const TMatrixE& A, const TMatrixE& B) {
    AllocMatrixE(A.Rows, B.Cols, C);
    for (int32_t i = 1; i <= A.Rows; ++i)
        for (int32_t j = 1; j <= B.Cols; ++j) {
            LD s = 0;
            for (int32_t k = 1; k <= A.Cols; ++k) s += A[i][k] * B[k][j];
            C[i][j] = s;
        }
}

void NaiveTranspose(TMatrixE& T, const TMatrixE& A) {
    AllocMatrixE(A.Cols, A.Rows, T);
    for (int32_t i = 1; i <= A.Rows; ++i)
        for (int32_t j = 1; j <= A.Cols; ++j) T[j][i] = A[i][j];
}

TEST(ExtMatrices, SmallProductsOfTheirDefinition) {
    TMatrixE A, B, C;
    SetMatrix(A, {{1, 2, 2}, {0, 1, 0}});
    // A is 2 x 3, so C = A A' is 2 x 2: 1+4+4 = 9, row one with row two gives 2, and row two with
    // itself gives 1.
    MatSelfTMultE(C, A);
    ASSERT_EQ(C.Rows, 2);
    EXPECT_EQ(C[1][1], 9);
    EXPECT_EQ(C[1][2], 2);
    EXPECT_EQ(C[2][1], 2);
    EXPECT_EQ(C[2][2], 1);

    FreeMatrixE(C);
    SetMatrix(A, {{1}, {2}});
    SetMatrix(B, {{3, 4}, {5, 6}});
    // A' B with A of size 2 x 1 gives [1*3+2*5, 1*4+2*6] = [13, 16].
    MatTMatMultE(C, A, B);
    ASSERT_EQ(C.Rows, 1);
    ASSERT_EQ(C.Cols, 2);
    EXPECT_EQ(C[1][1], 13);
    EXPECT_EQ(C[1][2], 16);

    TVectorE mean;
    SetMatrix(A, {{1, 4}, {3, 8}});
    // The means are (1+3)/2 = 2 and (4+8)/2 = 6; the checks below show that A is also centred in
    // place.
    ColumnMeansE(mean, A);
    ASSERT_EQ(mean.Count, 2);
    EXPECT_EQ(mean[1], 2);
    EXPECT_EQ(mean[2], 6);
    EXPECT_EQ(A[1][1], -1);
    EXPECT_EQ(A[1][2], -2);
    EXPECT_EQ(A[2][1], 1);
    EXPECT_EQ(A[2][2], 2);

    SetMatrix(A, {{1, 4}, {3, 8}});
    CenterColumnsE(A);
    EXPECT_EQ(A[2][2], 2);

    TVectorE x, y;
    AllocVectorE(2, x);
    x[1] = 1;
    x[2] = -1;
    SetMatrix(A, {{1, 2}, {3, 5}, {7, 11}});
    // y = A x = [1-2, 3-5, 7-11] = [-1, -2, -4].
    MatVecMultE(y, A, x);
    ASSERT_EQ(y.Count, 3);
    EXPECT_EQ(y[1], -1);
    EXPECT_EQ(y[3], -4);
    long double row[3];
    // The plain array receives the same product starting at index 0, so row[1] holds the second
    // entry, -2.
    MatVecToRowE(row, A, x);
    EXPECT_EQ(row[1], -2);
    EXPECT_EQ(VectorDotE(x, x), 2);
}

// The blocked and interleaved products against the plain loops, with sizes
// that cross the block lengths and leave remainders.
TEST(ExtMatrices, ArrangedProductsEqualPlainLoopsBitForBit) {
    struct Case { int32_t m, k, n; };
    for (Case c : {Case{1, 1, 1}, Case{3, 5, 2}, Case{7, 1100, 9}, Case{21, 37, 18}}) {
        SCOPED_TRACE(testing::Message() << c.m << "x" << c.k << "x" << c.n);
        TMatrixE A, B, Bt, At, ref, C, AtB, ABt, AAt, AtA, ref2, T;
        RandomMatrix(A, c.m, c.k, 1);
        RandomMatrix(B, c.k, c.n, 2);
        // The transposes come from plain loops, so A Bt' and At' B describe the same product as A
        // B.
        NaiveTranspose(Bt, B);
        NaiveTranspose(At, A);

        NaiveMatMat(ref, A, B);
        MatMatMultE(C, A, B);
        EXPECT_TRUE(BitEqual(C, ref));
        MatMatTMultE(ABt, A, Bt);
        EXPECT_TRUE(BitEqual(ABt, ref));
        MatTMatMultE(AtB, At, B);
        EXPECT_TRUE(BitEqual(AtB, ref));

        NaiveMatMat(ref2, A, At);
        MatSelfTMultE(AAt, A);
        EXPECT_TRUE(BitEqual(AAt, ref2));
        NaiveMatMat(ref2, At, A);
        MatTSelfMultE(AtA, A);
        EXPECT_TRUE(BitEqual(AtA, ref2));

        TransposeE(T, A);
        EXPECT_TRUE(BitEqual(T, At));

        // An allocated result of the right size is overwritten, not reallocated.
        long double* firstRow = C.Items[0];
        // Filling with 99 shows that the product overwrites every entry rather than adding to it.
        FillMatrixE(C, 99);
        MatMatMultE(C, A, B);
        EXPECT_EQ(C.Items[0], firstRow);
        EXPECT_TRUE(BitEqual(C, ref));
    }
}

TEST(ExtMatrices, MismatchedSizesThrowAndLeaveTheResult) {
    TMatrixE A, B, C;
    RandomMatrix(A, 2, 3, 1);
    RandomMatrix(B, 2, 3, 2);
    // The inner sizes are 3 and 2, so the call fails and C stays unallocated.
    EXPECT_THROW(MatMatMultE(C, A, B), DimensionError);
    EXPECT_EQ(C.Rows, 0);

    AllocMatrixE(2, 2, C);
    FillMatrixE(C, 7);
    TMatrixE B3;
    RandomMatrix(B3, 3, 3, 3);
    EXPECT_THROW(MatMatMultE(C, A, B3), DimensionError);  // C must be 2 x 3
    EXPECT_EQ(C[1][1], 7);
    EXPECT_THROW(MatTMatMultE(C, A, B3), DimensionError);
    // The operands of the remaining calls fit, but each result (2 x 3, 2 x 2, 3 x 3, 3 x 2, 2 x 3)
    // does not match the record it would be written to.
    EXPECT_THROW(MatMatTMultE(C, A, B3), DimensionError);
    EXPECT_THROW(MatSelfTMultE(B3, A), DimensionError);
    EXPECT_THROW(MatTSelfMultE(C, A), DimensionError);
    EXPECT_THROW(TransposeE(C, A), DimensionError);
    EXPECT_THROW(CopyMatrixE(C, A), DimensionError);
    EXPECT_EQ(C[2][2], 7);

    TVectorE x, y;
    AllocVectorE(2, x);
    AllocVectorE(3, y);
    EXPECT_THROW(VectorDotE(x, y), DimensionError);
    // A has three columns, but x has only two entries.
    EXPECT_THROW(MatVecMultE(x, A, x), DimensionError);
    TVectorE mean;
    AllocVectorE(2, mean);
    // mean has 2 entries while A has 3 columns.
    EXPECT_THROW(ColumnMeansE(mean, A), DimensionError);

    // A result that is also an operand would be read while it is written.
    TMatrixE S;
    RandomMatrix(S, 3, 3, 4);
    EXPECT_THROW(MatMatMultE(S, S, B3), DimensionError);
    EXPECT_THROW(MatSelfTMultE(S, S), DimensionError);

    // A mean over no rows.
    TMatrixE empty;
    TVectorE m2;
    EXPECT_THROW(ColumnMeansE(m2, empty), DimensionError);
}

TEST(ExtMatrices, AllocationAndRelease) {
    TMatrixE M;
    FreeMatrixE(M);  // an empty record: nothing happens
    EXPECT_EQ(M.Rows, 0);
    AllocMatrixE(4, 5, M);
    EXPECT_EQ(M.Rows, 4);
    EXPECT_EQ(M.Cols, 5);
    FreeMatrixE(M);
    EXPECT_EQ(M.Rows, 0);
    EXPECT_EQ(M.Cols, 0);
    EXPECT_EQ(M.Items, nullptr);

    TMatrixArrayE R;
    // Arrays are 1-based like matrices: R[1] to R[6239] are each allocated 3 x 3.
    AllocMatrixArrayE(6239, 3, 3, R);
    EXPECT_EQ(R.Count, 6239);
    EXPECT_EQ(R[6239].Rows, 3);
    EXPECT_EQ(R[1].Cols, 3);
    FreeMatrixArrayE(R);
    EXPECT_EQ(R.Count, 0);
    EXPECT_EQ(R.Rows, 0);
    EXPECT_EQ(R.Cols, 0);
    EXPECT_TRUE(R.Items.empty());

    TVectorE V;
    AllocVectorE(3, V);
    EXPECT_EQ(V.Count, 3);
    FreeVectorE(V);
    EXPECT_EQ(V.Count, 0);
}

TEST(ExtMatrices, Constants) {
    // MachEpsE must equal this literal exactly, while TinyE is only bounded to within about one
    // percent of 1e-4932.
    EXPECT_EQ(MachEpsE, 1e-19L);
    EXPECT_GT(TinyE, 0.0L);
    EXPECT_LT(TinyE, 1.01e-4932L);
    EXPECT_GT(TinyE, 0.99e-4932L);
}

}  // namespace
