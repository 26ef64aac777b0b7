#pragma once
// The weight blocks of the exact (eTOMIRA) route: one 3 x 3 block per voxel,
// B_v the inverse of voxel v's weight matrix, found by fixed-point iteration.
#include "uMatToolsDyn33.h"
#include "uTmxParallel.h"

// Every block := the 3 x 3 identity.
void InitWeightBlocks(TMatrixArrayE& B);

// Rows 3v−2..3v of A (3N x NE) := B_v·(those rows), for every voxel v. Work1
// and Work2 are 3 x NE work records (allocated when empty).
void ApplyWeightBlocks(const TMatrixArrayE& B, TMatrixE& A, TMatrixE& Work1, TMatrixE& Work2);

// M := K·Kw with Kw = B⊙Kᵀ (3N x NE, ApplyWeightBlocks on Kᵀ) for the lead
// field K (NE x 3N), Kw never stored: M[i][j] = Σ_k K[i][k]·Kwᵀ[j][k], k
// ascending, where Kwᵀ[j][3v−3+a] = Σ_{b=1..3} B_v[a][b]·K[j][3v−3+b], b
// ascending: the very sums of ApplyWeightBlocks and MatMatTMultE. KReady,
// when prepared from K, spares its preparation. Allocates M when empty.
void WeightedLeadFieldProduct(const TMatrixArrayE& B, const TMatrixE& K, const TTmxOperand* KReady, TMatrixE& M);

// For every voxel v: B_v := (T_v·K_v)^(−1/2) (eigenvalues below 1e-6 times
// the block's largest dropped), T_v the rows 3v−2..3v of T (3N x NE) and K_v
// the columns 3v−2..3v of K (NE x 3N). Mean := Σ_v Σ_i B_v[i][i] / 3N,
// summed in voxel order. Voxels run on all cores, each with its own work
// records; the blocks are those of the serial order. Throws StmxError
// ("Eigen-stuff ERROR") when a block's decomposition fails.
// KT, when given, is Kᵀ: its rows are read in place of K's columns (the
// same values, read contiguously); KTReady, when given and prepared from KT,
// is read in their place.
void UpdateWeightBlocks(const TMatrixE& T, const TMatrixE& K, TMatrixArrayE& B, long double& Mean,
                        const TMatrixE* KT = nullptr, const TTmxOperand* KTReady = nullptr);

// The pieces of UpdateWeightBlocks, for a caller that updates the blocks of
// voxels First..Last (1-based) as soon as their rows of T are made: the
// dimension checks, one range of blocks (on the calling thread) and the mean
// of the diagonals of all blocks.
void CheckUpdateInputs(const TMatrixE& T, const TMatrixE& K, const TMatrixArrayE& B, const TMatrixE* KT);
void UpdateWeightBlocksOf(const TMatrixE& T, const TMatrixE& K, TMatrixArrayE& B, int32_t First, int32_t Last,
                          const TMatrixE* KT, const TTmxOperand* KTReady);
long double WeightBlockMean(const TMatrixArrayE& B);
