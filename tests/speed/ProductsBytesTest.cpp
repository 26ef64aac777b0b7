// The long double products of the transformation-matrix routes: the x87
// register kernel gives the bytes of the plain tile it replaced, on odd
// sizes, one thread and all, and through the exact iteration.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "OldEngines.h"
#include "SpeedFixtures.h"
#include "uMatToolsDyn33.h"
#include "eTmxFrame037Engine.h"
#include "uTmxParallel.h"
#include "ueTOMIRA037a.h"

using namespace speed_test;

namespace {

// Values with all 64 significand bits in use, of mixed signs and scales.
void RandomMatrix(TMatrixE& M, int rows, int cols, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    AllocMatrixE(rows, cols, M);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j)
            M[i][j] = (static_cast<long double>(u(gen)) + static_cast<long double>(u(gen)) * 0x1p-40L) *
                      (j % 7 == 0 ? 1e3L : 1.0L);
}

// The ten bytes of every element (the padding of a long double is not part
// of its value).
bool SameBits(const TMatrixE& A, const TMatrixE& B) {
    if (A.Rows != B.Rows || A.Cols != B.Cols) return false;
    for (int i = 1; i <= A.Rows; ++i)
        for (int j = 1; j <= A.Cols; ++j)
            if (std::memcmp(&A.Row(i)[j - 1], &B.Row(i)[j - 1], 10) != 0) return false;
    return true;
}

// A·Bᵀ and A·Aᵀ of random rows x inner and cols x inner matrices give the
// old engine's bytes with every thread count, with the x87 kernel and the
// plain tile.
void ExpectProductsAsBefore(int rows, int inner, int cols, unsigned seedA, unsigned seedB) {
    TMatrixE A, B;
    RandomMatrix(A, rows, inner, seedA);
    RandomMatrix(B, cols, inner, seedB);
    TMatrixE old, oldSelf;
    OldEngine::ParMatMatTMultE(old, A, B);
    OldEngine::ParMatSelfTMultE(oldSelf, A);
    for (int threads : ThreadCounts())
        for (bool plain : {false, true}) {
            TThreadScope scope(threads);
            UsePlainTmxKernel(plain);
            TMatrixE now, nowSelf;
            ParMatMatTMultE(now, A, B);
            ParMatSelfTMultE(nowSelf, A);
            UsePlainTmxKernel(false);
            EXPECT_TRUE(SameBits(old, now)) << rows << " x " << inner << " x " << cols;
            EXPECT_TRUE(SameBits(oldSelf, nowSelf)) << rows << " x " << inner;
        }
}

}  // namespace

TEST(ProductsBytes, RowByRowProductsOnOddSizes) {
    for (int rows : {1, 2, 3, 19, 64, 65, 128})
        for (int inner : {0, 1, 5, 255, 256, 257, 600})
            for (int cols : {1, 2, 17, 33})
                ExpectProductsAsBefore(rows, inner, cols, static_cast<unsigned>(rows * 1000 + inner),
                                       static_cast<unsigned>(cols * 7 + inner));
}

TEST(ProductsBytes, LongInnerProductsInStretchesAndBlocks) {
    // Past 1024 terms the products pass the terms a stretch at a time (some
    // 8 MB of both operands, so about 12,900 terms for 19 + 21 rows) in
    // blocks of the result handed out in turn; the last sizes span three
    // stretches with a short one at the end.
    for (int rows : {1, 19, 20})
        for (int inner : {1025, 2000, 30001})
            for (int cols : {3, 21})
                ExpectProductsAsBefore(rows, inner, cols, static_cast<unsigned>(rows * 31 + inner),
                                       static_cast<unsigned>(cols * 17 + inner));
}

TEST(ProductsBytes, ResultsWrittenIntoAllocatedMatrices) {
    // The products write into a result that is already allocated (as the
    // exact iterations reuse theirs) with the same values.
    TMatrixE A, B, old, now;
    RandomMatrix(A, 37, 300, 1);
    RandomMatrix(B, 21, 300, 2);
    OldEngine::ParMatMatTMultE(old, A, B);
    AllocMatrixE(37, 21, now);
    FillMatrixE(now, 5);
    ParMatMatTMultE(now, A, B);
    EXPECT_TRUE(SameBits(old, now));
}

TEST(ProductsBytes, ExactIterationsWithPreparedOperands) {
    // Three iterations of the exact route on lead fields of 1 to 128
    // electrodes and 101 voxels: the steps with the prepared operands give
    // the sums, matrices and weight blocks of the old steps.
    for (int ne : {1, 3, 19, 37, 64, 128}) {
        for (int threads : ThreadCounts()) {
            SCOPED_TRACE(std::to_string(ne) + " electrodes, threads " + std::to_string(threads));
            TThreadScope scope(threads);
            TExactState oldState, newState;
            RandomMatrix(oldState.K, ne, 303, 5);
            RandomMatrix(newState.K, ne, 303, 5);
            StartExactIteration(oldState);
            StartExactIteration(newState);
            TExactInputs in;
            in.NoRegularization = false;
            in.SnrMode = true;
            in.RegValue = 100;
            for (int iter = 1; iter <= 3; ++iter) {
                const long double a = OldEngine::ExactIterationStep(in, oldState);
                const long double b = ExactIterationStep(in, newState);
                EXPECT_EQ(0, std::memcmp(&a, &b, 10)) << "iteration " << iter;
                EXPECT_TRUE(SameBits(oldState.M, newState.M)) << "iteration " << iter;
                EXPECT_TRUE(SameBits(oldState.T, newState.T)) << "iteration " << iter;
                for (int v = 1; v <= 101; ++v) ASSERT_TRUE(SameBits(oldState.B[v], newState.B[v])) << v;
            }
        }
    }
}

TEST(ProductsBytes, SmallInnerProductsWithoutATransposedCopy) {
    // MatMatMultE with a short inner length sums straight from the rows of B:
    // the same sums as the row-by-row product with B transposed.
    for (int inner : {1, 3, 16, 17}) {
        TMatrixE A, B, Bt, C, D;
        RandomMatrix(A, 5, inner, 3);
        RandomMatrix(B, inner, 41, 4);
        TransposeE(Bt, B);
        MatMatMultE(C, A, B);
        MatMatTMultE(D, A, Bt);
        EXPECT_TRUE(SameBits(C, D)) << inner;
    }
}

TEST(ProductsBytes, WeightBlocksAndTransposeOnAllCores) {
    // The final weighting of the exact route combines each voxel's rows in
    // place on all cores: the sums of copying the rows out, multiplying by
    // the block and copying back. The parallel transpose moves every value.
    for (int ne : {1, 19, 128}) {
        TMatrixE T;
        RandomMatrix(T, 3 * 101, ne, 11);
        TMatrixArrayE B;
        AllocMatrixArrayE(101, 3, 3, B);
        std::mt19937_64 gen(3);
        std::uniform_real_distribution<double> u(-2, 2);
        for (int v = 1; v <= 101; ++v)
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) B[v][i][j] = static_cast<long double>(u(gen)) / 3;
        B[7][2][3] = -0.0L;  // signed zeros keep their sign as in the serial sums
        TMatrixE serial;
        AllocMatrixE(T.Rows, T.Cols, serial);
        CopyMatrixE(serial, T);
        TMatrixE w1, w2;
        AllocMatrixE(3, ne, w1);
        AllocMatrixE(3, ne, w2);
        for (int v = 1; v <= 101; ++v) {
            for (int a = 1; a <= 3; ++a)
                for (int e = 1; e <= ne; ++e) w1[a][e] = serial[3 * v - 3 + a][e];
            MatMatMultE(w2, B[v], w1);
            for (int a = 1; a <= 3; ++a)
                for (int e = 1; e <= ne; ++e) serial[3 * v - 3 + a][e] = w2[a][e];
        }
        TMatrixE serialT;
        TransposeE(serialT, T);
        for (int threads : ThreadCounts()) {
            TThreadScope scope(threads);
            TMatrixE now, work1, work2, nowT;
            AllocMatrixE(T.Rows, T.Cols, now);
            CopyMatrixE(now, T);
            ApplyWeightBlocks(B, now, work1, work2);
            EXPECT_TRUE(SameBits(serial, now)) << ne << " electrodes, threads " << threads;
            ParTransposeE(nowT, T);
            EXPECT_TRUE(SameBits(serialT, nowT)) << ne << " electrodes, threads " << threads;
        }
    }
}
