/*
 * Maps template byte volumes onto regular 1 mm grids and processes float volumes on those grids. A
 * TGrid holds cell counts and the integer MNI position of cell (0, 0, 0), so a cell's MNI
 * coordinate is that origin plus its integer offsets. BytesOnGrid reads the template that way, and
 * BoundingGrid cuts a smaller grid whose origin moves with it. Smooth, SampleTrilinear and
 * ClassifyTissues index flat vectors through TGrid::Index, x fastest.
 */
#include "SysGrid.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "SysData.h"

// Inverts Index. For example, with Nx = 181 and Ny = 217, index 181 * 217 + 182 gives k = 1, j =
// 1, i = 1, which is the origin plus (1, 1, 1) mm.
TVec3 TGrid::Mni(size_t index) const {
    const size_t i = index % Nx, j = index / Nx % Ny, k = index / (size_t(Nx) * Ny);
    return {double(X0 + int(i)), double(Y0 + int(j)), double(Z0 + int(k))};
}

// Cell (0, 0, 0) sits at MNI (-90, -126, -72), so 1-based cell (1, 1, 1) agrees with the header's
// xi - 91 rule.
TGrid SystemGrid() { return {VolNx, VolNy, VolNz, -90, -126, -72}; }

std::vector<uint8_t> BytesOnGrid(const TByteVolume& src, const TGrid& grid) {
    std::vector<uint8_t> out(grid.Cells());
    // Running k outermost and i innermost follows the x-fastest layout, so out is filled in memory
    // order.
    for (int k = 0; k < grid.Nz; ++k)
        for (int j = 0; j < grid.Ny; ++j)
            for (int i = 0; i < grid.Nx; ++i)
                out[grid.Index(i, j, k)] = src.AtMni(grid.X0 + i, grid.Y0 + j, grid.Z0 + k);
    return out;
}

TFloatVolume FloatsOnGrid(const TByteVolume& src, const TGrid& grid) {
    const std::vector<uint8_t> b = BytesOnGrid(src, grid);
    return TFloatVolume(b.begin(), b.end());
}

TGrid BoundingGrid(const TMask& mask, const TGrid& grid, int margin) {
    // lo starts above any valid index and hi at -1, so after the scan hi[0] < 0 holds only when no
    // cell was set.
    int lo[3] = {grid.Nx, grid.Ny, grid.Nz}, hi[3] = {-1, -1, -1};
    for (int k = 0; k < grid.Nz; ++k)
        for (int j = 0; j < grid.Ny; ++j)
            for (int i = 0; i < grid.Nx; ++i)
                if (mask[grid.Index(i, j, k)]) {
                    const int p[3] = {i, j, k};
                    for (int a = 0; a < 3; ++a) {
                        lo[a] = std::min(lo[a], p[a]);
                        hi[a] = std::max(hi[a], p[a]);
                    }
                }
    if (hi[0] < 0) throw std::runtime_error("empty mask");
    // Example: set cells at i = 3..5 with margin 2 give Nx = 3 + 4 = 7 and X0 = grid.X0 + 1. The
    // origin moves in MNI, so Resample can line the two grids up.
    return {hi[0] - lo[0] + 1 + 2 * margin, hi[1] - lo[1] + 1 + 2 * margin, hi[2] - lo[2] + 1 + 2 * margin,
            grid.X0 + lo[0] - margin, grid.Y0 + lo[1] - margin, grid.Z0 + lo[2] - margin};
}

TFloatVolume MaskToFloats(const TMask& mask) { return TFloatVolume(mask.begin(), mask.end()); }

TFloatVolume Smooth(const TFloatVolume& in, const TGrid& grid, double sigma, int threads) {
    // Taps beyond 3 sigma are dropped. For example, sigma = 1.5 gives radius 5 and 11 weights,
    // normalised to sum 1.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& w : k) w /= sum;
    // Each pass reads a and writes b, and the swap then makes b the input for the next axis, so
    // after three passes a holds the result.
    TFloatVolume a = in, b(grid.Cells());
    const ptrdiff_t stride[3] = {1, grid.Nx, ptrdiff_t(grid.Nx) * grid.Ny};
    const int len[3] = {grid.Nx, grid.Ny, grid.Nz};
    for (int axis = 0; axis < 3; ++axis) {
        // Each task owns one z slice of b and only reads a, so no two threads ever write the same
        // cell.
        ParallelFor(grid.Nz, threads, [&](int z) {
            for (int y = 0; y < grid.Ny; ++y)
                for (int x = 0; x < grid.Nx; ++x) {
                    const int pos[3] = {x, y, z};
                    const size_t c = grid.Index(x, y, z);
                    // The kernel is clipped at the grid edge without renormalising, which is how
                    // cells beyond the grid act as zeros.
                    const int from = std::max(-radius, -pos[axis]), to = std::min(radius, len[axis] - 1 - pos[axis]);
                    double s = 0;
                    for (int i = from; i <= to; ++i) s += k[i + radius] * a[c + i * stride[axis]];
                    b[c] = static_cast<float>(s);
                }
        });
        std::swap(a, b);
    }
    return a;
}

double SampleTrilinear(const TFloatVolume& v, const TGrid& grid, const TVec3& p) {
    // Positions are in cells relative to the origin. For example, p.x = X0 + 2.25 gives i = 2 and
    // u = 0.25, weighting corner i = 2 by 0.75 and i = 3 by 0.25.
    const double fx = p.x - grid.X0, fy = p.y - grid.Y0, fz = p.z - grid.Z0;
    const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy)),
              k = static_cast<int>(std::floor(fz));
    const double u = fx - i, w = fy - j, t = fz - k;
    double s = 0;
    for (int c = 0; c < 8; ++c) {
        // The bits of c select the corner offset along x, y and z; the Contains check is what
        // gives off-grid corners no weight.
        const int di = c & 1, dj = (c >> 1) & 1, dk = (c >> 2) & 1;
        if (!grid.Contains(i + di, j + dj, k + dk)) continue;
        const double weight = (di ? u : 1 - u) * (dj ? w : 1 - w) * (dk ? t : 1 - t);
        s += weight * v[grid.Index(i + di, j + dj, k + dk)];
    }
    return s;
}

TTissueClasses ClassifyTissues(const TFloatVolume& t1, const TFloatVolume& brain) {
    std::array<double, 256> hist{};
    double total = 0;
    for (size_t i = 0; i < t1.size(); ++i)
        if (brain[i] > 0) {
            // Intensities are truncated to whole grey levels and clamped to 0..255.
            hist[std::clamp(static_cast<int>(t1[i]), 0, 255)] += 1;
            total += 1;
        }
    if (total == 0) throw std::runtime_error("empty brain mask");
    // Returns the first grey level at which the cumulative count reaches the fraction p of the
    // brain cells.
    auto percentile = [&](double p) {
        double acc = 0;
        for (int g = 0; g < 256; ++g)
            if ((acc += hist[g]) >= p * total) return double(g);
        return 255.0;
    };
    // Starting from the 10th, 50th and 90th percentiles spreads the centres out in increasing
    // order.
    std::array<double, 3> centre = {percentile(0.1), percentile(0.5), percentile(0.9)};
    for (int iter = 0; iter < 100; ++iter) {
        std::array<double, 3> sum{}, n{};
        for (int g = 0; g < 256; ++g) {
            int best = 0;
            // The strict < gives a grey level equally near two centres to the lower-numbered one.
            // A centre that wins no counts keeps its previous value.
            for (int c = 1; c < 3; ++c)
                if (std::fabs(g - centre[c]) < std::fabs(g - centre[best])) best = c;
            sum[best] += g * hist[g];
            n[best] += hist[g];
        }
        for (int c = 0; c < 3; ++c)
            if (n[c] > 0) centre[c] = sum[c] / n[c];
    }
    std::sort(centre.begin(), centre.end());
    // Throws when any two centres end at the same value.
    if (!(centre[0] < centre[1] && centre[1] < centre[2])) throw std::runtime_error("tissue classes not separable");
    return {centre[0], centre[1], centre[2]};
}
