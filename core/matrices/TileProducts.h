#pragma once
// Double-precision block products for the engines that turn scalp data into
// source images: C += A·B with A held row by row and B held with its columns
// side by side (each row of B a run of Cols values), computed in register
// tiles of six rows of A by up to 32 columns of B with the widest fused
// multiply-add the processor has (AVX-512, AVX2, or plain code), chosen at
// run time.
//
// The engines use these sums only where the order of the additions does not
// matter: products of two single-precision values are exact in double, and a
// double sum of such terms, in any order, lies within DoubleSumRelBound
// times the sum of their magnitudes of the exact sum (SingleRounding.h).
#include <cstddef>
#include <cstdint>
#include <memory>

// C[r][j] += Σ_{k<K} A[r][k]·B[k][j] for r < Rows, j < Cols; row r of A starts
// at A + r·LdA, row k of B at B + k·LdB, row r of C at C + r·LdC. Cols must
// be a multiple of 8.
void TileProductAdd(int32_t Rows, int32_t Cols, int32_t K, const double* A, size_t LdA, const double* B, size_t LdB,
                    double* C, size_t LdC);

// The instruction set TileProductAdd uses ("avx512", "avx2" or "plain").
const char* TileProductKind();
// Tests force a narrower code than the machine's widest (AVX2 where the
// processor has it, or the plain code) to compare it with the others; the
// engines' other vector code follows the choice.
enum class TTileCode { Widest, Avx2, Plain };
void ForceTileCode(TTileCode Code);
TTileCode ForcedTileCode();

// Storage for the blocks: 64-byte aligned, not cleared.
struct TAlignedFree {
    void operator()(double* p) const;
};
using TAlignedDoubles = std::unique_ptr<double[], TAlignedFree>;
TAlignedDoubles AllocAlignedDoubles(size_t Count);

// Count rounded up to a multiple of 8 (a row of B or C).
inline int32_t RoundUp8(int32_t Count) { return (Count + 7) & ~7; }
