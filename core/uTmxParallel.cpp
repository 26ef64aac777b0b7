#include "uTmxParallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace {
std::atomic<int> threadOverride{0};

// Dot products of rows a0, a1 with rows b0, b1 (length n), each summed from
// zero in ascending k; four independent sums hide the latency of the x87
// adds without changing any sum's order.
inline void Dot2x2(int32_t n, const long double* a0, const long double* a1, const long double* b0,
                   const long double* b1, long double& c00, long double& c01, long double& c10,
                   long double& c11) {
    long double s00 = 0, s01 = 0, s10 = 0, s11 = 0;
    for (int32_t k = 0; k < n; ++k) {
        const long double x0 = a0[k], x1 = a1[k], y0 = b0[k], y1 = b1[k];
        s00 += x0 * y0;
        s01 += x0 * y1;
        s10 += x1 * y0;
        s11 += x1 * y1;
    }
    c00 = s00; c01 = s01; c10 = s10; c11 = s11;
}

inline long double Dot1(int32_t n, const long double* a, const long double* b) {
    long double s = 0;
    for (int32_t k = 0; k < n; ++k) s += a[k] * b[k];
    return s;
}

// Elements (i, j) with i in [i0, i1) and j in [j0(i), B.Rows) of C = A·Bᵀ
// (0-based), in 2 x 2 tiles where both neighbours exist.
void DotRows(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, int32_t i0, int32_t i1, bool upperOnly) {
    const int32_t n = A.Cols, m = B.Rows;
    int32_t i = i0;
    for (; i + 1 < i1; i += 2) {
        const long double* a0 = A.Items[i];
        const long double* a1 = A.Items[i + 1];
        int32_t j = upperOnly ? i : 0;
        if (upperOnly) {
            // The element (i, i+1 .. ) pairs are tiled below; the diagonal
            // corner (i, i), (i, i+1), (i+1, i+1) goes first.
            long double c00, c01, c10, c11;
            Dot2x2(n, a0, a1, B.Items[i], B.Items[i + 1], c00, c01, c10, c11);
            C.Items[i][i] = c00; C.Items[i][i + 1] = c01; C.Items[i + 1][i + 1] = c11;
            (void)c10;
            j = i + 2;
        }
        for (; j + 1 < m; j += 2) {
            Dot2x2(n, a0, a1, B.Items[j], B.Items[j + 1], C.Items[i][j], C.Items[i][j + 1],
                   C.Items[i + 1][j], C.Items[i + 1][j + 1]);
        }
        for (; j < m; ++j) {
            C.Items[i][j] = Dot1(n, a0, B.Items[j]);
            C.Items[i + 1][j] = Dot1(n, a1, B.Items[j]);
        }
    }
    for (; i < i1; ++i) {
        for (int32_t j = upperOnly ? i : 0; j < m; ++j) C.Items[i][j] = Dot1(n, A.Items[i], B.Items[j]);
    }
}

void ParDotRows(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, bool upperOnly) {
    const int32_t rows = A.Rows;
    if (rows == 0) return;
    // Tiles of two rows; with the upper triangle only, later rows hold fewer
    // elements, so the chunks are small and taken in turn.
    const int64_t pairs = (rows + 1) / 2;
    ParallelRanges(pairs, 1, [&](int64_t p0, int64_t p1) {
        const int32_t i0 = static_cast<int32_t>(2 * p0);
        const int32_t i1 = static_cast<int32_t>(std::min<int64_t>(2 * p1, rows));
        DotRows(C, A, B, i0, i1, upperOnly);
    });
}
}  // namespace

int TmxThreadCount() {
    const int o = threadOverride.load();
    if (o > 0) return o;
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : static_cast<int>(hw);
}

void SetTmxThreadCount(int n) { threadOverride.store(n < 0 ? 0 : n); }

void ParallelRanges(int64_t Count, int64_t MinChunk, const std::function<void(int64_t, int64_t)>& Body) {
    if (Count <= 0) return;
    if (MinChunk < 1) MinChunk = 1;
    const int64_t maxThreads = std::min<int64_t>(TmxThreadCount(), (Count + MinChunk - 1) / MinChunk);
    if (maxThreads <= 1) {
        Body(0, Count);
        return;
    }
    // Chunks are handed out in order from a shared counter: uneven chunks
    // (triangles, blocks that finish early) balance themselves.
    const int64_t chunk = std::max<int64_t>(MinChunk, Count / (maxThreads * 8));
    const int64_t nChunks = (Count + chunk - 1) / chunk;
    std::atomic<int64_t> next{0};
    std::vector<std::exception_ptr> errors(static_cast<size_t>(nChunks));
    auto worker = [&]() {
        for (;;) {
            const int64_t c = next.fetch_add(1);
            if (c >= nChunks) return;
            try {
                Body(c * chunk, std::min(Count, (c + 1) * chunk));
            } catch (...) {
                errors[static_cast<size_t>(c)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(maxThreads - 1));
    for (int64_t t = 1; t < maxThreads; ++t) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

void ParMatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B) {
    if (A.Cols != B.Cols || (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != B.Rows)))
        throw DimensionError("ParMatMatTMultE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, B.Rows, C);
    ParDotRows(C, A, B, false);
}

void ParMatSelfTMultE(TMatrixE& C, const TMatrixE& A) {
    if (C.Rows > 0 && (C.Rows != A.Rows || C.Cols != A.Rows))
        throw DimensionError("ParMatSelfTMultE: dimension mismatch");
    if (C.Rows == 0) AllocMatrixE(A.Rows, A.Rows, C);
    ParDotRows(C, A, A, true);
    for (int32_t i = 0; i < C.Rows; ++i)
        for (int32_t j = i + 1; j < C.Cols; ++j) C.Items[j][i] = C.Items[i][j];
}
