/*
 * Binary-volume operations built on two primitives: an exact squared distance transform and
 * breadth-first labelling of 6-connected components. SquaredDistance makes one pass per axis, and
 * each pass reads the previous pass's result. Within a pass, EnvelopeLine rewrites every grid line
 * in place, and the lines are split into chunks over threads. LargestComponent and FillCavities
 * rest on the component labels, while CloseWithBall and SignedDistance each run two distance
 * transforms.
 */
#include "SysMorphology.h"

#include <cmath>

namespace {

// One line of the transform: f[q] the squared distance so far (NoDistance
// for none), src[q] its feature index; rewrites both in place. v, z, fs, ss
// are scratch of length n (+1).
void EnvelopeLine(int n, int32_t* f, int32_t* src, std::vector<int>& v, std::vector<double>& z,
                  std::vector<int32_t>& fs, std::vector<int32_t>& ss) {
    // k indexes the last parabola of the lower envelope, and v holds the parabolas' apexes.
    // Parabola k is the lowest between z[k] and z[k+1]. k stays -1 until a cell with a distance is
    // seen.
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (f[q] == NoDistance) continue;
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -1e300;
            z[1] = 1e300;
            continue;
        }
        // z[0] is minus infinity, so the loop stops at k = 0 at the latest.
        double s;
        for (;;) {
            const int p = v[k];
            // Where the parabolas rooted at q and p cross. With f[0] = f[3] = 0, p = 0 and q = 3,
            // this gives (9 - 0) / 6 = 1.5. The 64-bit terms keep q·q from overflowing. If s does
            // not lie beyond z[k], parabola k is hidden and is popped.
            s = (double(int64_t(f[q]) + int64_t(q) * q) - double(int64_t(f[p]) + int64_t(p) * p)) / (2.0 * (q - p));
            if (s > z[k]) break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e300;
    }
    if (k < 0) return;  // no feature on this line: all stays NoDistance
    // The old values are copied because the loop below overwrites f and src while still reading
    // them at apexes p that may lie behind q.
    for (int q = 0; q < n; ++q) {
        fs[q] = f[q];
        ss[q] = src[q];
    }
    int j = 0;
    // In the example, q = 0 and q = 1 stay below 1.5 and take p = 0, giving distances 0 and 1. q =
    // 2 and q = 3 pass z[1] and take p = 3, giving 1 and 0. src carries along the feature index of
    // the chosen apex.
    for (int q = 0; q < n; ++q) {
        while (z[j + 1] < q) ++j;
        const int p = v[j];
        f[q] = static_cast<int32_t>(int64_t(q - p) * (q - p) + fs[p]);
        src[q] = ss[p];
    }
}

}  // namespace

std::vector<int32_t> SquaredDistance(const TMask& feature, const TGrid& g, int threads, std::vector<int32_t>* nearest) {
    std::vector<int32_t> d(g.Cells()), idx(g.Cells());
    for (size_t c = 0; c < d.size(); ++c) {
        d[c] = feature[c] ? 0 : NoDistance;
        idx[c] = feature[c] ? static_cast<int32_t>(c) : -1;
    }
    const int len[3] = {g.Nx, g.Ny, g.Nz};
    const size_t stride[3] = {1, size_t(g.Nx), size_t(g.Nx) * g.Ny};
    // The passes must run in order. After x, each cell knows the nearest feature in its row; after
    // y, in its plane; after z, in the whole grid.
    for (int axis = 0; axis < 3; ++axis) {
        // Lines along `axis`, numbered over the other two axes.
        const int a1 = axis == 0 ? 1 : 0, a2 = axis == 2 ? 1 : 2;
        const int n = len[axis], lines = len[a1] * len[a2];
        // Each line belongs to exactly one chunk, and each chunk has its own scratch, so
        // scheduling cannot change the result.
        const int chunks = std::min(lines, 64 * std::max(1, threads));
        ParallelFor(chunks, threads, [&](int chunk) {
            std::vector<int> v(n + 1);
            std::vector<double> z(n + 2);
            std::vector<int32_t> fs(n), ss(n), f(n), s(n);
            const int from = static_cast<int>(int64_t(lines) * chunk / chunks),
                      to = static_cast<int>(int64_t(lines) * (chunk + 1) / chunks);
            for (int line = from; line < to; ++line) {
                const size_t base = size_t(line % len[a1]) * stride[a1] + size_t(line / len[a1]) * stride[a2];
                for (int q = 0; q < n; ++q) {
                    f[q] = d[base + q * stride[axis]];
                    s[q] = idx[base + q * stride[axis]];
                }
                EnvelopeLine(n, f.data(), s.data(), v, z, fs, ss);
                for (int q = 0; q < n; ++q) {
                    d[base + q * stride[axis]] = f[q];
                    idx[base + q * stride[axis]] = s[q];
                }
            }
        });
    }
    if (nearest) *nearest = std::move(idx);
    return d;
}

namespace {

// Labels the 6-connected components of cells equal to `value`; returns the
// label per cell (0 for other cells) and the size of each label (1-based).
std::vector<int32_t> Components(const TMask& mask, uint8_t value, const TGrid& g, std::vector<size_t>& sizes) {
    std::vector<int32_t> label(g.Cells(), 0);
    std::vector<size_t> queue;
    // Label 0 is kept for cells not equal to value, so sizes[0] is a placeholder. Labels are then
    // handed out in the scan order of each component's first cell.
    sizes.assign(1, 0);
    const ptrdiff_t step[3] = {1, g.Nx, ptrdiff_t(g.Nx) * g.Ny};
    for (size_t start = 0; start < label.size(); ++start) {
        if (mask[start] != value || label[start]) continue;
        const int32_t id = static_cast<int32_t>(sizes.size());
        sizes.push_back(0);
        queue.assign(1, start);
        label[start] = id;
        for (size_t head = 0; head < queue.size(); ++head) {
            const size_t c = queue[head];
            ++sizes[id];
            const int pos[3] = {int(c % g.Nx), int(c / g.Nx % g.Ny), int(c / step[2])};
            const int len[3] = {g.Nx, g.Ny, g.Nz};
            for (int a = 0; a < 3; ++a)
                for (int dir = -1; dir <= 1; dir += 2) {
                    const int p = pos[a] + dir;
                    if (p < 0 || p >= len[a]) continue;
                    const size_t nb = c + dir * step[a];
                    if (mask[nb] == value && !label[nb]) {
                        label[nb] = id;
                        queue.push_back(nb);
                    }
                }
        }
    }
    return label;
}

}  // namespace

TMask LargestComponent(const TMask& mask, const TGrid& g) {
    std::vector<size_t> sizes;
    const std::vector<int32_t> label = Components(mask, 1, g, sizes);
    int32_t best = 0;
    // Strict > keeps the earlier label when two components are the same size. With no set cell,
    // best stays 0 and every cell comes out unset.
    for (size_t id = 1; id < sizes.size(); ++id)
        if (sizes[id] > sizes[best]) best = static_cast<int32_t>(id);
    TMask out(mask.size(), 0);
    if (best == 0) return out;
    for (size_t c = 0; c < out.size(); ++c) out[c] = label[c] == best;
    return out;
}

void FillCavities(TMask& mask, const TGrid& g) {
    std::vector<size_t> sizes;
    const std::vector<int32_t> label = Components(mask, 0, g, sizes);
    // open marks the components of unset cells that have a cell on one of the grid's six faces.
    std::vector<uint8_t> open(sizes.size(), 0);
    for (int k = 0; k < g.Nz; ++k)
        for (int j = 0; j < g.Ny; ++j)
            for (int i = 0; i < g.Nx; ++i) {
                if (i != 0 && j != 0 && k != 0 && i != g.Nx - 1 && j != g.Ny - 1 && k != g.Nz - 1) continue;
                open[label[g.Index(i, j, k)]] = 1;
            }
    for (size_t c = 0; c < mask.size(); ++c)
        if (!mask[c] && !open[label[c]]) mask[c] = 1;
}

TMask CloseWithBall(const TMask& mask, const TGrid& g, double radius, int threads) {
    // Dilation then erosion, both comparing squared distances with radius². With radius 2, a cell
    // at squared distance 4 from the mask joins the dilation. A dilation cell is kept only if its
    // squared distance to the outside exceeds 4.
    const double r2 = radius * radius;
    const std::vector<int32_t> toMask = SquaredDistance(mask, g, threads);
    TMask outside(mask.size());
    for (size_t c = 0; c < mask.size(); ++c) outside[c] = !(toMask[c] <= r2);
    const std::vector<int32_t> toOutside = SquaredDistance(outside, g, threads);
    TMask closed(mask.size());
    for (size_t c = 0; c < mask.size(); ++c) closed[c] = !outside[c] && toOutside[c] > r2;
    return closed;
}

TFloatVolume SignedDistance(const TMask& mask, const TGrid& g, int threads) {
    TMask outside(mask.size());
    for (size_t c = 0; c < mask.size(); ++c) outside[c] = !mask[c];
    const std::vector<int32_t> toInside = SquaredDistance(mask, g, threads);
    const std::vector<int32_t> toOutside = SquaredDistance(outside, g, threads);
    TFloatVolume sd(mask.size());
    // Subtracting half a cell gives neighbours across the boundary +0.5 and -0.5, which puts the
    // zero level between them. A cell gets 1e6 or -1e6 when the other side has no cell at all.
    for (size_t c = 0; c < mask.size(); ++c) {
        if (mask[c])
            sd[c] = toOutside[c] == NoDistance ? 1e6f : static_cast<float>(std::sqrt(double(toOutside[c])) - 0.5);
        else
            sd[c] = toInside[c] == NoDistance ? -1e6f : static_cast<float>(-(std::sqrt(double(toInside[c])) - 0.5));
    }
    return sd;
}
