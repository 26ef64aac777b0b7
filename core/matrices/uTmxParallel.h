#pragma once
// Multi-threaded forms of the few large extended-precision products of the
// transformation-matrix routes. Every result element is one sum accumulated
// from zero in long double in ascending k, exactly as the serial routines of
// uMatToolsDyn33 do, so the results are bit-identical whatever the number of
// threads; threads only share out whole elements.
#include <cstdint>
#include <functional>

#include "uMatToolsDyn33.h"

// Number of worker threads the routes use (default: the machine's cores, as
// read at the job's start: JobProcessors in Progress.h).
int TmxThreadCount();
// 0 restores the default. Tests use 1 to compare against many threads.
void SetTmxThreadCount(int n);
// The threads a work of `items` independent items takes, each thread holding
// `bytesEach` of work of its own: as many as a quarter of `room` (the memory
// it may take) holds, one at least, no more than TmxThreadCount() and the
// items.
int ThreadsFitting(long double bytesEach, long double room, int items);
// True: the products use their plain C++ tile instead of the x87 register
// kernel (tests compare the two; the results are the same).
void UsePlainTmxKernel(bool Plain);

// Runs Body(first, last) over [0, Count) split into contiguous chunks of at
// least MinChunk items, on up to TmxThreadCount() threads. An exception in
// any chunk is rethrown in the caller (the one of the lowest chunk). On a
// thread in a TEventsScope (a job's), the caller computes nothing: it lets
// the job's events run while the workers compute, one worker too (on threads
// of its own while another loop has the pool's); only where no thread can be
// started does it take the chunks itself, the events running between them.
void ParallelRanges(int64_t Count, int64_t MinChunk, const std::function<void(int64_t, int64_t)>& Body);

// A long double matrix prepared as the left operand of the products: its
// rows as pairs of doubles (hi, lo) with hi + lo the value exactly, which the
// products' x87 kernel loads faster than the 80-bit values. The products
// prepare it themselves; a left operand that many products read (the lead
// field in the exact iteration) is prepared once by its owner, who prepares
// it again after changing it. Not ready (the products then take their plain tile)
// when the kernel does not run or a value lies outside 2^-900..2^900 (0
// aside), where the split is not exact.
class TTmxOperand {
public:
    // Splits M on all cores, reusing the storage of an earlier split of the
    // same size.
    void Prepare(const TMatrixE& M);
    void Clear();
    bool Ready() const { return ready_; }
    // Prepared from M, as it is allocated now.
    bool Matches(const TMatrixE& M) const {
        return ready_ && source_ == static_cast<const void*>(M.Items) && rows_ == M.Rows && cols_ == M.Cols;
    }
    // Row i (0-based): 2·Cols doubles.
    const double* Row(int32_t i) const { return pairs_.Items[i]; }

private:
    // Begin: false when the kernel does not run (nothing to split);
    // SplitRow: false when a value cannot be split.
    bool Begin(const TMatrixE& M);
    bool SplitRow(const TMatrixE& M, int32_t Row);
    TMatrixT<double> pairs_;
    const void* source_ = nullptr;
    int32_t rows_ = 0, cols_ = 0;
    bool ready_ = false;
};

// C := A·Bᵀ, C[i][j] = Σ_{k=1..A.Cols} A[i][k]·B[j][k] (the order of
// MatMatTMultE). Allocates C (A.Rows x B.Rows) when empty. PreparedA, when
// given and prepared from A, spares the product its preparation; B is read
// as it is.
void ParMatMatTMultE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, const TTmxOperand* PreparedA = nullptr);
// C := A·Bᵀ as ParMatMatTMultE, the rows of C made in groups of RowGroup
// (even); Done(i0, i1) runs on the thread that made rows [i0, i1) (0-based)
// right after them, while they are in cache.
void ParMatMatTMultGroupsE(TMatrixE& C, const TMatrixE& A, const TMatrixE& B, const TTmxOperand* PreparedA,
                           int32_t RowGroup, const std::function<void(int32_t i0, int32_t i1)>& Done);
// Makes the values B[j][k0..k1) of rows j0..j1-1 of a right operand into
// Rows[j - j0][0..k1-k0).
using TMakeRows = std::function<void(int32_t j0, int32_t j1, int32_t k0, int32_t k1, long double* const* Rows)>;
// C := A·Bᵀ as ParMatMatTMultE, for a B (BRows x A.Cols) that is never
// stored whole: each thread makes its share of B's rows a block of terms at
// a time (MakeB, called from the threads) and passes all of A's rows over
// them. The sums are those of ParMatMatTMultE.
void ParMatMatTMultMadeE(TMatrixE& C, const TMatrixE& A, int32_t BRows, const TTmxOperand* PreparedA,
                         const TMakeRows& MakeB);
// C := A·Aᵀ with the upper triangle computed and mirrored (MatSelfTMultE).
void ParMatSelfTMultE(TMatrixE& C, const TMatrixE& A);
// B := Aᵀ (allocated when empty), bands of B's rows on all cores.
void ParTransposeE(TMatrixE& B, const TMatrixE& A);
