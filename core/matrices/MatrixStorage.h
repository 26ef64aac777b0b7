#pragma once
// Storage of the dynamic vectors and matrices: plain records with a count and
// a pointer, 1-based element access. A matrix keeps its elements in one
// block, row after row, and an array of row pointers into it (M[i][j] and
// M.Items[i] reach row i through its pointer); large blocks are aligned for
// the processor's huge pages, so that a big matrix costs few page faults.
// Records are owned by whoever declares them and are made and released only
// through the Alloc/Free routines of the numeric units; a record still
// allocated when it goes out of scope (an exception, an early return) releases
// its blocks itself. Records are moved, never copied.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "StmxErrors.h"

#ifdef STOMIRA_CHECKED
#define STOMIRA_INDEX_CHECK(i, n) \
    do { if ((i) < 1 || (i) > (n)) throw DimensionError("Index out of range"); } while (0)
#else
#define STOMIRA_INDEX_CHECK(i, n) do { } while (0)
#endif

template <typename T>
struct TVectorT {
    int32_t Count = 0;   // 0: not allocated
    T* Items = nullptr;  // Count values; element i (1-based) is Items[i-1]

    TVectorT() = default;
    TVectorT(const TVectorT&) = delete;
    TVectorT& operator=(const TVectorT&) = delete;
    TVectorT(TVectorT&& o) noexcept : Count(o.Count), Items(o.Items) { o.Count = 0; o.Items = nullptr; }
    TVectorT& operator=(TVectorT&& o) noexcept {
        if (this != &o) { Release(); std::swap(Count, o.Count); std::swap(Items, o.Items); }
        return *this;
    }
    ~TVectorT() { Release(); }

    T& operator[](int i) { STOMIRA_INDEX_CHECK(i, Count); return Items[i - 1]; }
    const T& operator[](int i) const { STOMIRA_INDEX_CHECK(i, Count); return Items[i - 1]; }
    T* begin() { return Items; }
    T* end() { return Items + Count; }
    const T* begin() const { return Items; }
    const T* end() const { return Items + Count; }

    // Allocation primitives used by the Alloc/Free routines.
    void Allocate(int32_t n) {
        Release();
        if (n < 0) throw DimensionError("Negative vector size");
        if (n == 0) return;
        Items = new T[static_cast<size_t>(n)];
        Count = n;
    }
    void Release() { delete[] Items; Items = nullptr; Count = 0; }
};

// The element block of a matrix: Bytes bytes (at least 1), 64-byte aligned,
// not cleared; blocks of several megabytes are placed for huge pages.
void* AllocMatrixBlock(size_t Bytes);
void FreeMatrixBlock(void* Block, size_t Bytes) noexcept;

// One row of a matrix, with 1-based element access: M[i][j].
template <typename T>
struct TRowRef {
    T* p;
    int32_t n;
    T& operator[](int j) const { STOMIRA_INDEX_CHECK(j, n); return p[j - 1]; }
    T* data() const { return p; }
};

template <typename T>
struct TMatrixT {
    int32_t Rows = 0;    // 0: not allocated (Cols is then 0 too)
    int32_t Cols = 0;
    T** Items = nullptr; // Rows row pointers into the element block, row i at i*Cols

    TMatrixT() = default;
    TMatrixT(const TMatrixT&) = delete;
    TMatrixT& operator=(const TMatrixT&) = delete;
    TMatrixT(TMatrixT&& o) noexcept : Rows(o.Rows), Cols(o.Cols), Items(o.Items), block_(o.block_), bytes_(o.bytes_) {
        o.Rows = o.Cols = 0;
        o.Items = nullptr;
        o.block_ = nullptr;
        o.bytes_ = 0;
    }
    TMatrixT& operator=(TMatrixT&& o) noexcept {
        if (this != &o) {
            Release();
            std::swap(Rows, o.Rows); std::swap(Cols, o.Cols); std::swap(Items, o.Items);
            std::swap(block_, o.block_); std::swap(bytes_, o.bytes_);
        }
        return *this;
    }
    ~TMatrixT() { Release(); }

    TRowRef<T> operator[](int i) { STOMIRA_INDEX_CHECK(i, Rows); return {Items[i - 1], Cols}; }
    TRowRef<const T> operator[](int i) const { STOMIRA_INDEX_CHECK(i, Rows); return {Items[i - 1], Cols}; }
    // Row i (1-based) as a 0-based pointer, for inner loops.
    T* Row(int i) { STOMIRA_INDEX_CHECK(i, Rows); return Items[i - 1]; }
    const T* Row(int i) const { STOMIRA_INDEX_CHECK(i, Rows); return Items[i - 1]; }

    void Allocate(int32_t rows, int32_t cols) {
        Release();
        if (rows < 0 || cols < 0) throw DimensionError("Negative matrix size");
        if (rows == 0) return;
        const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        const size_t bytes = (count == 0 ? 1 : count) * sizeof(T);
        T* block = static_cast<T*>(AllocMatrixBlock(bytes));
        try {
            Items = new T*[static_cast<size_t>(rows)];
        } catch (...) {
            FreeMatrixBlock(block, bytes);
            throw;
        }
        for (int32_t i = 0; i < rows; ++i) Items[i] = block + static_cast<size_t>(i) * static_cast<size_t>(cols);
        block_ = block;
        bytes_ = bytes;
        Rows = rows;
        Cols = cols;
    }
    void Release() {
        delete[] Items;
        if (block_) FreeMatrixBlock(block_, bytes_);
        Items = nullptr;
        block_ = nullptr;
        bytes_ = 0;
        Rows = Cols = 0;
    }

private:
    T* block_ = nullptr;  // the elements, row after row
    size_t bytes_ = 0;
};
