#pragma once
// Multi-threaded forms of the few large extended-precision products of the
// transformation-matrix routes. Every result element is one sum accumulated
// from zero in long double in ascending k, exactly as the serial routines of
// uMatToolsDyn33 do, so the results are bit-identical whatever the number of
// threads; threads only share out whole elements.
#include <cstdint>
#include <functional>

#include "uMatToolsDyn33.h"

// Number of worker threads the routes use (default: the machine's cores).
int TmxThreadCount();
// 0 restores the default. Tests use 1 to compare against many threads.
void SetTmxThreadCount(int n);
// True: the products use their plain C++ tile instead of the x87 register
// kernel (tests compare the two; the results are the same).
void UsePlainTmxKernel(bool Plain);

// Runs Body(first, last) over [0, Count) split into contiguous chunks of at
// least MinChunk items, on up to TmxThreadCount() threads. An exception in
// any chunk is rethrown in the caller (the one of the lowest chunk).
void ParallelRanges(int64_t Count, int64_t MinChunk, const std::function<void(int64_t, int64_t)>& Body);

// C := A·Bᵀ, C[i][j] = Σ_{k=1..A.Cols} A[i][k]·B[j][k] (the order of
// MatMatTMultE). Allocates C (A.Rows x B.Rows) when empty.
void ParMatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B);
// C := A·Aᵀ with the upper triangle computed and mirrored (MatSelfTMultE).
void ParMatSelfTMultE(TMatrixE& C, const TMatrixE& A);
