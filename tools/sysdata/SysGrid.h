#pragma once
// Volumes on a regular 1 mm grid in MNI space: the grid itself, byte and
// float volumes on it, the separable Gaussian, trilinear sampling, and the
// three tissue classes of a brain's T1 intensities.
//
// The system grid is 181 x 217 x 181 cells, x fastest, cell (xi, yi, zi)
// (1-based) at MNI (xi - 91, yi - 127, zi - 73). Work on parts of the head
// uses smaller grids cut from it (or synthetic ones in the tests).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "SysHeadModel.h"

struct TByteVolume;

struct TGrid {
    int Nx = 0, Ny = 0, Nz = 0;
    int X0 = 0, Y0 = 0, Z0 = 0;  // MNI mm of cell (0, 0, 0)

    size_t Cells() const { return size_t(Nx) * Ny * Nz; }
    size_t Index(int i, int j, int k) const { return (size_t(k) * Ny + j) * Nx + i; }
    bool Contains(int i, int j, int k) const { return i >= 0 && j >= 0 && k >= 0 && i < Nx && j < Ny && k < Nz; }
    // MNI mm of a cell given by its index.
    TVec3 Mni(size_t index) const;
};

TGrid SystemGrid();

using TMask = std::vector<uint8_t>;      // 0 or 1 per cell
using TFloatVolume = std::vector<float>;

// A template volume on a grid (cells beyond the template are 0).
std::vector<uint8_t> BytesOnGrid(const TByteVolume& src, const TGrid& grid);
TFloatVolume FloatsOnGrid(const TByteVolume& src, const TGrid& grid);

// The box of cells where `mask` is set, grown by `margin` cells on every side
// (it may reach beyond `grid`); throws when the mask is empty.
TGrid BoundingGrid(const TMask& mask, const TGrid& grid, int margin);
// Values of `src` (on `from`) on the grid `to`; 0 where `from` has no cell.
template <class T>
std::vector<T> Resample(const std::vector<T>& src, const TGrid& from, const TGrid& to);

// Separable Gaussian of standard deviation `sigma` cells (kernel radius
// ceil(3 sigma)), zero beyond the grid. The result does not depend on the
// number of threads.
TFloatVolume Smooth(const TFloatVolume& in, const TGrid& grid, double sigma, int threads = 1);
TFloatVolume MaskToFloats(const TMask& mask);

// Trilinear value at an MNI point; cells beyond the grid count as 0.
double SampleTrilinear(const TFloatVolume& v, const TGrid& grid, const TVec3& p);

// Three-class k-means of the T1 intensities where `brain` is non-zero
// (histogram based, 100 rounds); the centres in increasing order.
struct TTissueClasses {
    double Csf = 0, Grey = 0, White = 0;
};
TTissueClasses ClassifyTissues(const TFloatVolume& t1, const TFloatVolume& brain);

// Runs body(i) for i in [0, n) on up to `threads` threads, each taking a
// contiguous block; body must write only its own outputs.
template <class F>
void ParallelFor(int n, int threads, F&& body);

// ---- implementation of the templates

template <class T>
std::vector<T> Resample(const std::vector<T>& src, const TGrid& from, const TGrid& to) {
    std::vector<T> out(to.Cells(), T{});
    const int di = to.X0 - from.X0, dj = to.Y0 - from.Y0, dk = to.Z0 - from.Z0;
    for (int k = 0; k < to.Nz; ++k)
        for (int j = 0; j < to.Ny; ++j)
            for (int i = 0; i < to.Nx; ++i)
                if (from.Contains(i + di, j + dj, k + dk)) out[to.Index(i, j, k)] = src[from.Index(i + di, j + dj, k + dk)];
    return out;
}

template <class F>
void ParallelFor(int n, int threads, F&& body) {
    threads = std::max(1, std::min(threads, n));
    if (threads == 1) {
        for (int i = 0; i < n; ++i) body(i);
        return;
    }
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            const int a = static_cast<int>(int64_t(n) * t / threads), b = static_cast<int>(int64_t(n) * (t + 1) / threads);
            for (int i = a; i < b; ++i) body(i);
        });
    for (auto& th : pool) th.join();
}
