#pragma once
// Storage of the dynamic vectors and matrices: plain records with a count and
// a pointer, 1-based element access, each matrix row a block of its own.
// Records are owned by whoever declares them and are made and released only
// through the Alloc/Free routines of the numeric units; a record still
// allocated when it goes out of scope (an exception, an early return) releases
// its blocks itself. Records are moved, never copied.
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
    T** Items = nullptr; // Rows row pointers, each to its own block of Cols values

    TMatrixT() = default;
    TMatrixT(const TMatrixT&) = delete;
    TMatrixT& operator=(const TMatrixT&) = delete;
    TMatrixT(TMatrixT&& o) noexcept : Rows(o.Rows), Cols(o.Cols), Items(o.Items) {
        o.Rows = o.Cols = 0; o.Items = nullptr;
    }
    TMatrixT& operator=(TMatrixT&& o) noexcept {
        if (this != &o) {
            Release();
            std::swap(Rows, o.Rows); std::swap(Cols, o.Cols); std::swap(Items, o.Items);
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
        Items = new T*[static_cast<size_t>(rows)]();
        try {
            for (int32_t i = 0; i < rows; ++i) Items[i] = new T[static_cast<size_t>(cols)];
        } catch (...) {
            for (int32_t i = rows - 1; i >= 0; --i) delete[] Items[i];
            delete[] Items;
            Items = nullptr;
            throw;
        }
        Rows = rows;
        Cols = cols;
    }
    void Release() {
        if (Items) {
            for (int32_t i = Rows - 1; i >= 0; --i) delete[] Items[i];
            delete[] Items;
        }
        Items = nullptr;
        Rows = Cols = 0;
    }
};
