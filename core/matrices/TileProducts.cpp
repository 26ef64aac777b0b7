/*
 * Adds the product of two double blocks into a third with one of three kernels: AVX-512, AVX2 with
 * FMA, or plain loops. The vector drivers cut the inner length into kKBlock pieces, then into
 * column strips and row groups, and give each tile to a templated kernel. That kernel keeps the
 * tile of C in registers across its piece of k and writes it back at the end. Detect probes the
 * processor once through the static in Machine. InUse combines that result with the atomic forced
 * choice on every call, so ForceTileCode takes effect from the next TileProductAdd or
 * TileProductKind. AllocAlignedDoubles and TAlignedFree pair an aligned array new with the
 * matching aligned delete.
 */
#include "TileProducts.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <immintrin.h>

namespace {

// Inner lengths summed per visit of a tile: the rows of B they touch (up to
// 256 x 32 values) stay in the first two cache levels while every row tile
// of A passes them.
constexpr int32_t kKBlock = 256;

// ---- AVX-512: six rows of A by up to four vectors of eight columns --------

template <int R, int NV>
__attribute__((target("avx512f"), always_inline)) inline void Tile512(int32_t K, const double* A, size_t lda,
                                                                      const double* B, size_t ldb, double* C,
                                                                      size_t ldc) {
    // The tile of C is loaded, not zeroed, so each call adds to C. Successive k-blocks therefore
    // continue the same sums across calls.
    __m512d acc[R][NV];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) acc[r][v] = _mm512_loadu_pd(C + r * ldc + 8 * v);
    for (int32_t k = 0; k < K; ++k) {
        __m512d b[NV];
#pragma GCC unroll 4
        // Row k of B is loaded once here and reused for all R rows of A below.
        for (int v = 0; v < NV; ++v) b[v] = _mm512_loadu_pd(B + k * ldb + 8 * v);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            // A[r][k] is copied into all eight lanes; each lane multiplies it by a different
            // column of B.
            const __m512d a = _mm512_set1_pd(A[r * lda + k]);
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) acc[r][v] = _mm512_fmadd_pd(a, b[v], acc[r][v]);
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) _mm512_storeu_pd(C + r * ldc + 8 * v, acc[r][v]);
}

template <int R>
__attribute__((target("avx512f"))) void Tiles512Rows(int NV, int32_t K, const double* A, size_t lda, const double* B,
                                                     size_t ldb, double* C, size_t ldc) {
    switch (NV) {
        case 4: Tile512<R, 4>(K, A, lda, B, ldb, C, ldc); break;
        case 3: Tile512<R, 3>(K, A, lda, B, ldb, C, ldc); break;
        case 2: Tile512<R, 2>(K, A, lda, B, ldb, C, ldc); break;
        // Default serves NV = 1; the driver never passes 0, because Cols is a multiple of 8 and j0
        // < Cols.
        default: Tile512<R, 1>(K, A, lda, B, ldb, C, ldc); break;
    }
}

__attribute__((target("avx512f"))) void Product512(int32_t Rows, int32_t Cols, int32_t K, const double* A, size_t lda,
                                                   const double* B, size_t ldb, double* C, size_t ldc) {
    for (int32_t k0 = 0; k0 < K; k0 += kKBlock) {
        const int32_t kn = std::min(kKBlock, K - k0);
        for (int32_t j0 = 0; j0 < Cols; j0 += 32) {
            // Vectors of eight in this strip, capped at four. For example, Cols = 40 gives nv = 4
            // at j0 = 0 and nv = 1 at j0 = 32.
            const int nv = std::min<int32_t>(4, (Cols - j0) / 8);
            const double* b = B + static_cast<size_t>(k0) * ldb + j0;
            for (int32_t r0 = 0; r0 < Rows; r0 += 6) {
                const double* a = A + static_cast<size_t>(r0) * lda + k0;
                double* c = C + static_cast<size_t>(r0) * ldc + j0;
                // Rows left in this group, capped at six. For example, Rows = 14 is handled as
                // tiles of 6, 6 and 2 rows.
                switch (std::min<int32_t>(6, Rows - r0)) {
                    case 6: Tiles512Rows<6>(nv, kn, a, lda, b, ldb, c, ldc); break;
                    case 5: Tiles512Rows<5>(nv, kn, a, lda, b, ldb, c, ldc); break;
                    case 4: Tiles512Rows<4>(nv, kn, a, lda, b, ldb, c, ldc); break;
                    case 3: Tiles512Rows<3>(nv, kn, a, lda, b, ldb, c, ldc); break;
                    case 2: Tiles512Rows<2>(nv, kn, a, lda, b, ldb, c, ldc); break;
                    default: Tiles512Rows<1>(nv, kn, a, lda, b, ldb, c, ldc); break;
                }
            }
        }
    }
}

// ---- AVX2: two rows of A by up to four vectors of four columns ------------

template <int R, int NV>
__attribute__((target("avx2,fma"), always_inline)) inline void Tile256(int32_t K, const double* A, size_t lda,
                                                                       const double* B, size_t ldb, double* C,
                                                                       size_t ldc) {
    __m256d acc[R][NV];
#pragma GCC unroll 2
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) acc[r][v] = _mm256_loadu_pd(C + r * ldc + 4 * v);
    for (int32_t k = 0; k < K; ++k) {
        __m256d b[NV];
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) b[v] = _mm256_loadu_pd(B + k * ldb + 4 * v);
#pragma GCC unroll 2
        for (int r = 0; r < R; ++r) {
            const __m256d a = _mm256_broadcast_sd(A + r * lda + k);
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) acc[r][v] = _mm256_fmadd_pd(a, b[v], acc[r][v]);
        }
    }
#pragma GCC unroll 2
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (int v = 0; v < NV; ++v) _mm256_storeu_pd(C + r * ldc + 4 * v, acc[r][v]);
}

__attribute__((target("avx2,fma"))) void Product256(int32_t Rows, int32_t Cols, int32_t K, const double* A,
                                                    size_t lda, const double* B, size_t ldb, double* C, size_t ldc) {
    for (int32_t k0 = 0; k0 < K; k0 += kKBlock) {
        const int32_t kn = std::min(kKBlock, K - k0);
        for (int32_t j0 = 0; j0 < Cols; j0 += 16) {
            // Since Cols is a multiple of 8, a strip narrower than 16 is exactly 8 columns, i.e.
            // two 4-wide vectors. For example, Cols = 24 gives a 16-column strip at j0 = 0 and an
            // 8-column strip at j0 = 16.
            const bool full = Cols - j0 >= 16;  // else 8 columns
            const double* b = B + static_cast<size_t>(k0) * ldb + j0;
            for (int32_t r0 = 0; r0 < Rows; r0 += 2) {
                const double* a = A + static_cast<size_t>(r0) * lda + k0;
                double* c = C + static_cast<size_t>(r0) * ldc + j0;
                // An odd Rows leaves one row for the last group, which the single-row kernels
                // handle.
                const bool two = Rows - r0 >= 2;
                if (two && full) Tile256<2, 4>(kn, a, lda, b, ldb, c, ldc);
                else if (two) Tile256<2, 2>(kn, a, lda, b, ldb, c, ldc);
                else if (full) Tile256<1, 4>(kn, a, lda, b, ldb, c, ldc);
                else Tile256<1, 2>(kn, a, lda, b, ldb, c, ldc);
            }
        }
    }
}

// ---- Plain code ------------------------------------------------------------

void ProductPlain(int32_t Rows, int32_t Cols, int32_t K, const double* A, size_t lda, const double* B, size_t ldb,
                  double* C, size_t ldc) {
    for (int32_t r = 0; r < Rows; ++r) {
        double* c = C + static_cast<size_t>(r) * ldc;
        const double* a = A + static_cast<size_t>(r) * lda;
        for (int32_t k = 0; k < K; ++k) {
            const double x = a[k];
            const double* b = B + static_cast<size_t>(k) * ldb;
            // Adds row k of B, scaled by A[r][k], into row r of C; the inner loop runs over the
            // contiguous columns.
            for (int32_t j = 0; j < Cols; ++j) c[j] += x * b[j];
        }
    }
}

using TProductFn = void (*)(int32_t, int32_t, int32_t, const double*, size_t, const double*, size_t, double*, size_t);

struct TKind {
    TProductFn Fn;
    const char* Name;
};

TKind Detect() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return {Product512, "avx512"};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return {Product256, "avx2"};
    return {ProductPlain, "plain"};
}

const TKind& Machine() {
    // A function-local static is initialised once, even with concurrent callers, so the CPUID
    // probe runs only on first use.
    static const TKind kind = Detect();
    return kind;
}

// Relaxed loads are enough because the value is read alone and guards no other data.
std::atomic<TTileCode> forced{TTileCode::Widest};

// The code in use: the machine's widest unless a narrower one is forced.
TKind InUse() {
    const TKind& widest = Machine();
    switch (forced.load(std::memory_order_relaxed)) {
        case TTileCode::Plain: return {ProductPlain, "plain"};
        case TTileCode::Avx2:
            // Forcing AVX2 gives Product256 whenever detection found any vector kernel; on a
            // machine that has only the plain code, it stays plain.
            if (widest.Fn != ProductPlain) return {Product256, "avx2"};
            return widest;
        default: return widest;
    }
}

}  // namespace

void TileProductAdd(int32_t Rows, int32_t Cols, int32_t K, const double* A, size_t LdA, const double* B, size_t LdB,
                    double* C, size_t LdC) {
    // Empty or negative sizes return before the kernels run, so C is left untouched.
    if (Rows <= 0 || Cols <= 0 || K <= 0) return;
    InUse().Fn(Rows, Cols, K, A, LdA, B, LdB, C, LdC);
}

const char* TileProductKind() { return InUse().Name; }

void ForceTileCode(TTileCode Code) { forced.store(Code); }

TTileCode ForcedTileCode() { return forced.load(std::memory_order_relaxed); }

// Must free with the same 64-byte alignment that AllocAlignedDoubles passes to operator new[].
void TAlignedFree::operator()(double* p) const { ::operator delete[](p, std::align_val_t(64)); }

TAlignedDoubles AllocAlignedDoubles(size_t Count) {
    // A Count of 0 still allocates one double, so the pointer is never null for an empty block;
    // the memory is not cleared.
    return TAlignedDoubles(static_cast<double*>(::operator new[](std::max<size_t>(Count, 1) * sizeof(double),
                                                                 std::align_val_t(64))));
}
