/*
 * Sorting, centering, scaling and file input/output for single-precision vectors and matrices. Two
 * heapsorts order values in place or through an index vector. The centering and normalizing
 * routines sum in long double, and GuardDivisor replaces a sum below SmallValueTol with 1 so that
 * row, column or matrix is left unscaled. The text and binary readers fill a matrix the caller has
 * already sized and run the job's events while reading. On failure they return false with m
 * possibly part-filled.
 */
#include "uMatToolsDynSingle33Stats.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "BinaryInput.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"

// Heapsort on a min-heap: each pass moves the current minimum to the last unsorted position.
// [3,1,2] heapifies to [1,3,2], then becomes [2,3,1] and finally [3,2,1].
void SortDescending(TVector& v) {
    const int32_t n = v.Count;
    if (n < 2) return;  // an empty vector has no storage to index
    // Heap positions are 1-based: position k is Items[k - 1] (no pointer is
    // formed before the first element).
    float* const items = v.Items;
    auto a = [items](int32_t k) -> float& { return items[k - 1]; };
    // Sift the value x down from position i within i..r of a min-heap.
    auto sift = [&a](int32_t i, int32_t r, float x) {
        int32_t j = 2 * i;
        while (j <= r) {
            if (j < r && a(j) > a(j + 1)) ++j;
            if (x > a(j)) {
                a(i) = a(j);
                i = j;
                j = 2 * i;
            } else {
                break;
            }
        }
        a(i) = x;
    };
    for (int32_t l = n / 2; l >= 1; --l) sift(l, n, a(l));
    for (int32_t r = n; r >= 2; --r) {
        const float x = a(r);
        a(r) = a(1);
        sift(1, r - 1, x);
    }
}

// v is left unchanged while idx is permuted so that v[idx[1]] ≤ v[idx[2]] ≤ …, with 1-based
// indices into v. Equal values come out in no guaranteed order, and an empty idx is allocated
// first.
void IndexSortAscending(const TVector& v, TIntVector& idx) {
    if (idx.Count == 0) AllocIntVector(v.Count, idx);
    if (idx.Count != v.Count) throw DimensionError("Matrix dimensions do not agree: IndexSortAscending");
    const int32_t n = v.Count;
    for (int32_t k = 1; k <= n; ++k) idx[k] = k;
    if (n < 2) return;
    // 1-based heap positions (holding 1-based indices of v), without a
    // pointer formed before the first element.
    int32_t* const idxItems = idx.Items;
    const float* const valItems = v.Items;
    auto ix = [idxItems](int32_t k) -> int32_t& { return idxItems[k - 1]; };
    auto val = [valItems](int32_t k) { return valItems[k - 1]; };
    // While l > 1 the max-heap is being built. After that, each pass swaps the largest remaining
    // index to position r and shrinks r, ending when r reaches 1.
    int32_t l = n / 2 + 1, r = n;
    for (;;) {
        int32_t t;
        if (l > 1) {
            t = ix(--l);
        } else {
            t = ix(r);
            ix(r) = ix(1);
            if (--r == 1) {
                ix(1) = t;
                return;
            }
        }
        int32_t i = l, j = 2 * l;
        while (j <= r) {
            if (j < r && val(ix(j)) < val(ix(j + 1))) ++j;
            if (val(t) < val(ix(j))) {
                ix(i) = ix(j);
                i = j;
                j *= 2;
            } else {
                break;
            }
        }
        ix(i) = t;
    }
}

namespace {
long double GuardDivisor(long double s) { return s < SmallValueTol ? 1.0L : s; }
}  // namespace

// Each row's mean is formed in long double and subtracted from every element of that row.
void CenterRows(TMatrix& m) {
    for (int32_t i = 0; i < m.Rows; ++i) {
        float* row = m.Items[i];
        long double sum = 0;
        for (int32_t j = 0; j < m.Cols; ++j) sum += row[j];
        const long double mean = sum / m.Cols;
        for (int32_t j = 0; j < m.Cols; ++j) row[j] = static_cast<float>(row[j] - mean);
    }
}

void CenterColumns(TMatrix& m) {
    for (int32_t j = 0; j < m.Cols; ++j) {
        long double sum = 0;
        for (int32_t i = 0; i < m.Rows; ++i) sum += m.Items[i][j];
        const long double mean = sum / m.Rows;
        for (int32_t i = 0; i < m.Rows; ++i) m.Items[i][j] = static_cast<float>(m.Items[i][j] - mean);
    }
}

// Each column is scaled to unit Euclidean length, and an all-zero column is left as it is.
void NormalizeColumnsL2(TMatrix& m) {
    for (int32_t j = 0; j < m.Cols; ++j) {
        long double s = 0;
        for (int32_t i = 0; i < m.Rows; ++i) s += static_cast<long double>(m.Items[i][j]) * m.Items[i][j];
        const long double norm = std::sqrt(GuardDivisor(s));
        for (int32_t i = 0; i < m.Rows; ++i) m.Items[i][j] = static_cast<float>(m.Items[i][j] / norm);
    }
}

void NormalizeRowsL2(TMatrix& m) {
    for (int32_t i = 0; i < m.Rows; ++i) {
        float* row = m.Items[i];
        long double s = 0;
        for (int32_t j = 0; j < m.Cols; ++j) s += static_cast<long double>(row[j]) * row[j];
        const long double norm = std::sqrt(GuardDivisor(s));
        for (int32_t j = 0; j < m.Cols; ++j) row[j] = static_cast<float>(row[j] / norm);
    }
}

// Each row is scaled so it sums to 1; for example, [1, 3] becomes [0.25, 0.75].
void NormalizeRowsBySum(TMatrix& m) {
    for (int32_t i = 0; i < m.Rows; ++i) {
        float* row = m.Items[i];
        long double s = 0;
        for (int32_t j = 0; j < m.Cols; ++j) s += row[j];
        s = GuardDivisor(s);
        for (int32_t j = 0; j < m.Cols; ++j) row[j] = static_cast<float>(row[j] / s);
    }
}

namespace {
void DivideAll(TMatrix& m, long double s) {
    for (int32_t i = 0; i < m.Rows; ++i)
        for (int32_t j = 0; j < m.Cols; ++j) m.Items[i][j] = static_cast<float>(m.Items[i][j] / s);
}
long double ElementCount(const TMatrix& m) { return static_cast<long double>(m.Rows) * m.Cols; }
}  // namespace

// The whole matrix is divided by its root mean square: a 2x2 of 2s gives √(16/4) = 2, so every
// element becomes 1. An empty matrix returns early, before 0/0.
void NormalizeByRms(TMatrix& m) {
    if (m.Rows == 0 || m.Cols == 0) return;
    long double s = 0;
    for (int32_t i = 0; i < m.Rows; ++i)
        for (int32_t j = 0; j < m.Cols; ++j) s += static_cast<long double>(m.Items[i][j]) * m.Items[i][j];
    DivideAll(m, std::sqrt(GuardDivisor(s / ElementCount(m))));
}

void NormalizeByMean(TMatrix& m) {
    if (m.Rows == 0 || m.Cols == 0) return;
    long double s = 0;
    for (int32_t i = 0; i < m.Rows; ++i)
        for (int32_t j = 0; j < m.Cols; ++j) s += m.Items[i][j];
    DivideAll(m, GuardDivisor(s / ElementCount(m)));
}

// The whole file is read in 64 KiB chunks, with events run after each chunk, and is then parsed
// into the caller-sized m.
bool ReadTextMatrix(const std::string& fileName, TMatrix& m, TProgress* Events, std::string* Why) {
    if (Why) Why->clear();
    std::string text;
    {
        if (FileSizeOf(fileName) < 0) return false;
        FILE* f = std::fopen(fileName.c_str(), "rb");
        if (!f) return false;
        const int64_t sizeAtOpen = OpenFileSize(f);
        char buf[1 << 16];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
            text.append(buf, got);
            LetEventsRun(Events);
        }
        const std::string reason = ShortReadReason(f, errno, sizeAtOpen);
        std::fclose(f);
        // Why is filled only for a read that stopped short; parse failures return false with Why
        // empty.
        if (!reason.empty()) {
            if (Why) *Why = reason;
            return false;
        }
    }
    const size_t n = text.size();
    size_t pos = 0;
    for (int32_t i = 0; i < m.Rows; ++i) {
        LetEventsRun(Events);
        for (int32_t j = 0; j < m.Cols; ++j) {
            while (pos < n && static_cast<unsigned char>(text[pos]) <= 32) ++pos;
            if (pos == n) return false;  // too few numbers
            const size_t start = pos;
            while (pos < n && static_cast<unsigned char>(text[pos]) > 32) ++pos;
            float x;
            // A token that does not parse, or parses to an infinity or NaN, fails the read.
            if (!ParseNumber(std::string_view(text).substr(start, pos - start), x) || !std::isfinite(x))
                return false;
            m.Items[i][j] = x;
        }
        // The rest of the line of the row's last number.
        while (pos < n && text[pos] != '\n' && text[pos] != '\r') ++pos;
        if (pos < n && text[pos] == '\r') ++pos;
        if (pos < n && text[pos] == '\n') ++pos;
    }
    return true;
}

bool ReadFloatMatrix(const std::string& fileName, TMatrix& m, TProgress* Events, std::string* Why) {
    if (Why) Why->clear();
    try {
        TBinaryInput in(fileName);
        std::string why;
        for (int32_t i = 0; i < m.Rows; ++i) {
            // A short read stops at its row, and its reason goes to Why. A thrown StmxError
            // instead returns false with Why left empty.
            if (!in.TryReadFloats(m.Items[i], static_cast<size_t>(m.Cols), why)) {
                if (Why) *Why = why;
                return false;
            }
            LetEventsRun(Events);
        }
        return true;
    } catch (const StmxError&) {
        return false;
    }
}

// The Count float32 values are written with no header and committed; any StmxError turns into
// false.
bool WriteFloatVector(const std::string& fileName, const TVector& v) {
    try {
        TBinaryWriter w(fileName);
        w.WriteFloats(v.Items, static_cast<size_t>(v.Count));
        w.Commit();
        return true;
    } catch (const StmxError&) {
        return false;
    }
}
