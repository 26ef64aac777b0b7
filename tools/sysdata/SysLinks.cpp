/*
 * Links each cortex vertex of one hemisphere to up to three solution-space voxels in three passes,
 * counts voxels that no record names, and writes the records as 16-byte little-endian binary.
 * Voxels are referred to by 1-based number throughout, so each per-voxel flag array carries an
 * unused slot 0.
 */
#include "SysLinks.h"

#include <algorithm>
#include <cstring>

#include "SafeOutput.h"

namespace {

// Returns the squared distance. Thresholds are squared too, so 10 mm is compared as 100.
double Distance2(const TVec3& a, const TVec3& b) {
    const TVec3 d = Sub(a, b);
    return Dot(d, d);
}

// Inserts voxel number `voxel` (1-based) at its place by distance, then number.
void Insert(TVoxelLink& link, int32_t voxel, const TVec3& vertex, const std::vector<TVec3>& voxels) {
    // Shifts entries that are farther away, or equally near with a higher number, one slot right.
    // For example, voxels 5 (d = 4) and 9 (d = 16) plus 7 at d = 9 become 5, 7, 9. The caller
    // guarantees Count < 3.
    const double d = Distance2(vertex, voxels[voxel - 1]);
    int at = link.Count;
    while (at > 0) {
        const int32_t prev = link.Voxel[at - 1];
        const double dp = Distance2(vertex, voxels[prev - 1]);
        if (dp < d || (dp == d && prev < voxel)) break;
        link.Voxel[at] = prev;
        --at;
    }
    link.Voxel[at] = voxel;
    ++link.Count;
}

}  // namespace

std::vector<TVoxelLink> LinkVoxels(const std::vector<TVec3>& vertices, const std::vector<TVec3>& voxels, bool left) {
    std::vector<int32_t> side;  // 1-based numbers of this side's voxels, in order
    for (size_t v = 0; v < voxels.size(); ++v)
        if (left ? voxels[v].x <= 0 : voxels[v].x >= 0) side.push_back(static_cast<int32_t>(v + 1));
    std::vector<TVoxelLink> links(vertices.size());
    std::vector<uint8_t> linked(voxels.size() + 1, 0);
    constexpr double Near2 = 10.0 * 10.0, Far2 = 20.0 * 20.0;

    // (a)
    for (size_t i = 0; i < vertices.size(); ++i) {
        int32_t best[2] = {0, 0};
        double bestD[2] = {0, 0};
        int n = 0;
        for (int32_t v : side) {
            const double d = Distance2(vertices[i], voxels[v - 1]);
            if (d > Near2) continue;
            // Voxels come in increasing number, so a tie keeps the earlier one.
            if (n < 2 || d < bestD[1]) {
                // When two are already kept, the new voxel replaces the second and bubbles up. The
                // strict < keeps the earlier voxel ahead when distances are equal.
                int at = n < 2 ? n++ : 1;
                while (at > 0 && d < bestD[at - 1]) {
                    best[at] = best[at - 1];
                    bestD[at] = bestD[at - 1];
                    --at;
                }
                best[at] = v;
                bestD[at] = d;
            }
        }
        for (int k = 0; k < n; ++k) {
            links[i].Voxel[k] = best[k];
            linked[best[k]] = 1;
        }
        links[i].Count = n;
    }
    // (b)
    for (int32_t v : side) {
        // Voxels picked in pass (a) are skipped; only passes (a) and (b) set linked.
        if (linked[v]) continue;
        int bestVertex = -1;
        double bestD = Far2;
        for (size_t i = 0; i < vertices.size(); ++i) {
            if (links[i].Count >= 3) continue;
            const double d = Distance2(vertices[i], voxels[v - 1]);
            // The bestVertex < 0 clause lets a vertex at exactly 20 mm qualify. Later vertices at
            // equal distance lose to the first one found.
            if (d < bestD || (d == bestD && bestVertex < 0)) {
                bestD = d;
                bestVertex = static_cast<int>(i);
            }
        }
        // A voxel with no vertex within reach, or only full ones, stays unlinked.
        if (bestVertex < 0) continue;
        Insert(links[bestVertex], v, vertices[bestVertex], voxels);
        linked[v] = 1;
    }
    // (c)
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Pass (c) has no distance limit and does not mark its voxel as linked. When this side has
        // no voxels, the vertex keeps Count 0.
        if (links[i].Count > 0 || side.empty()) continue;
        int32_t best = side[0];
        double bestD = Distance2(vertices[i], voxels[best - 1]);
        for (int32_t v : side) {
            const double d = Distance2(vertices[i], voxels[v - 1]);
            if (d < bestD) {
                bestD = d;
                best = v;
            }
        }
        links[i].Voxel[0] = best;
        links[i].Count = 1;
    }
    return links;
}

int CountUnlinked(const std::vector<TVoxelLink>& links, size_t voxelCount) {
    std::vector<uint8_t> linked(voxelCount + 1, 0);
    for (const TVoxelLink& l : links)
        for (int k = 0; k < l.Count; ++k) linked[l.Voxel[k]] = 1;
    // Slot 0 is skipped, so only numbers 1..voxelCount are counted.
    return static_cast<int>(std::count(linked.begin() + 1, linked.end(), 0));
}

void WriteLinkFile(const std::string& fileName, const std::vector<TVoxelLink>& links) {
    std::vector<uint8_t> bytes(16 * links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        const int32_t rec[4] = {links[i].Count, links[i].Voxel[0], links[i].Voxel[1], links[i].Voxel[2]};
        for (int f = 0; f < 4; ++f)
            for (int b = 0; b < 4; ++b) bytes[16 * i + 4 * f + b] = static_cast<uint8_t>(uint32_t(rec[f]) >> (8 * b));
    }
    // The output is only opened after every record has been encoded, then written in one call and
    // committed.
    TSafeOutputFile out(fileName);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}
