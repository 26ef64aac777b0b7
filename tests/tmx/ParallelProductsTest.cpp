// The multi-threaded products give exactly the serial routines' results,
// whatever the number of threads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cmath>
#include <cstring>
#include <thread>

#include "Progress.h"
#include "ThreadScope.h"
#include "WaitFor.h"
#include "uMatToolsDyn33.h"
#include "uTmxParallel.h"

namespace {

// Each element comes from the next state of a 32-bit linear congruential sequence started at seed,
// so the same seed always gives the same matrix; unsigned arithmetic wraps modulo 2³².
void FillPseudoRandom(TMatrixE& M, int rows, int cols, unsigned seed) {
    AllocMatrixE(rows, cols, M);
    unsigned s = seed;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            s = s * 1664525u + 1013904223u;
            M[i][j] = (static_cast<long double>(s >> 8) / 16777216.0L - 0.5L) * std::pow(10.0L, (s % 7) - 3);
        }
}

// Equal only with the same shape and, for every element, the same first 10 bytes of the long
// double: the same bits, not merely close values.
bool BitEqual(const TMatrixE& A, const TMatrixE& B) {
    if (A.Rows != B.Rows || A.Cols != B.Cols) return false;
    for (int i = 1; i <= A.Rows; ++i)
        for (int j = 1; j <= A.Cols; ++j)
            if (std::memcmp(&A[i][j], &B[i][j], 10) != 0) return false;
    return true;
}

}  // namespace

TEST(TmxParallel, ProductsEqualSerialRoutinesForAnyThreadCount) {
    // Odd and even sizes exercise the 2 x 2 tiles and their remainders.
    for (auto [rows, inner, other] : {std::tuple{1, 5, 1}, {2, 3, 2}, {7, 33, 5}, {10, 101, 9}, {31, 257, 32}}) {
        TMatrixE A, B;
        FillPseudoRandom(A, rows, inner, 11u + rows);
        // B shares A's inner column count, so both routines multiply A by the transpose of B.
        FillPseudoRandom(B, other, inner, 97u + other);
        TMatrixE serial, serialSelf;
        MatMatTMultE(serial, A, B);
        MatSelfTMultE(serialSelf, A);
        // Every count, 1 included, must reproduce the serial routines' bits exactly.
        for (int threads : {1, 3, 8}) {
            TThreadScope scope(threads);
            TMatrixE par, parSelf;
            ParMatMatTMultE(par, A, B);
            ParMatSelfTMultE(parSelf, A);
            EXPECT_TRUE(BitEqual(par, serial)) << rows << "x" << inner << " threads " << threads;
            EXPECT_TRUE(BitEqual(parSelf, serialSelf)) << rows << "x" << inner << " threads " << threads;
        }
    }
}

TEST(TmxParallel, MismatchedSizesAreRefusedAndErrorsReachTheCaller) {
    TMatrixE A, B, C;
    FillPseudoRandom(A, 3, 4, 1);
    FillPseudoRandom(B, 3, 5, 2);
    // A's 4 columns against B's 5 don't match; C must stay empty after the throw.
    EXPECT_THROW(ParMatMatTMultE(C, A, B), DimensionError);
    EXPECT_EQ(C.Rows, 0);

    TThreadScope scope(4);
    // Ranges starting at 50 or later throw inside the parallel loop, and the exception must come
    // out of ParallelRanges to the caller.
    EXPECT_THROW(ParallelRanges(100, 1, [](int64_t a, int64_t) {
                     if (a >= 50) throw StmxError("Eigen-stuff ERROR");
                 }),
                 StmxError);
}

TEST(TmxParallel, AForkedChildRunsParallelLoopsOfItsOwn) {
    // The parent's pool has threads; the child has none of them.
    TThreadScope scope(4);
    // The sum of 0 to 999 is 499500, whichever thread adds each range.
    const auto sum = [] {
        std::atomic<int64_t> total{0};
        ParallelRanges(1000, 1, [&](int64_t a, int64_t b) {
            for (int64_t i = a; i < b; ++i) total += i;
        });
        return total.load();
    };
    ASSERT_EQ(sum(), 499500);
    const pid_t child = ::fork();
    // The child runs the loop twice and leaves through _exit, so no test-framework teardown runs
    // in the forked copy; status 0 means both sums were right.
    if (child == 0) ::_exit(sum() == 499500 && sum() == 499500 ? 0 : 1);
    ASSERT_GT(child, 0);
    int status = 0;
    pid_t ended = 0;
    // waitpid with WNOHANG is polled until the child has ended or a wait fails other than by
    // EINTR; a child stuck in its loop is then killed so the test can't hang.
    const bool done = SpinUntil([&] {
        if (ended != child) ended = ::waitpid(child, &status, WNOHANG);
        return ended == child || (ended < 0 && errno != EINTR);
    });
    if (!done) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(done) << "the child's loop never ended";
    EXPECT_EQ(ended, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TmxParallel, TheProcessorsAreReadAsAJobBeginsNotAtEveryLoop) {
    // The system's processors, each reading counted: 3, then 5 (the
    // program's affinity changed between two jobs).
    static std::atomic<int> reads{0};
    static std::atomic<unsigned> processors{3};
    // The reader counts its calls and returns processors, so the test sees how often and when the
    // count is read.
    SetProcessorsReading([] {
        ++reads;
        return processors.load();
    });
    const auto loops = [] {
        for (int i = 0; i < 50; ++i) ParallelRanges(1000, 1, [](int64_t, int64_t) {});
    };
    THeadlessProgress progress;
    {
        const TEventsScope job(progress);
        // Opening the job reads once; its 50 loops and those under the nested TEventsScope read
        // nothing more.
        EXPECT_EQ(reads, 1);
        loops();
        {
            const TEventsScope inner(progress);  // within the job
            loops();
        }
        EXPECT_EQ(TmxThreadCount(), 3);
        EXPECT_EQ(reads, 1);
    }
    processors = 5;
    {
        const TProgressJob job(progress);
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(TmxThreadCount(), 5);
        loops();
        EXPECT_EQ(reads, 2);
    }
    {
        TThreadScope scope(2);  // the override holds whatever was read
        EXPECT_EQ(TmxThreadCount(), 2);
    }
    // Outside any job: what was read last.
    loops();
    EXPECT_EQ(TmxThreadCount(), 5);
    EXPECT_EQ(reads, 2);
    SetProcessorsReading(nullptr);
    // With no reader set, the count comes from hardware_concurrency, at least 1 when that reports
    // 0.
    EXPECT_EQ(TmxThreadCount(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}
