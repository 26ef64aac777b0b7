#pragma once
// Links from cortex vertices to solution-space voxels: one record of four
// little-endian int32 per vertex (count, then up to three 1-based voxel
// numbers, nearest first, unused ones 0).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "SysHeadModel.h"

struct TVoxelLink {
    int32_t Count = 0;
    std::array<int32_t, 3> Voxel{};  // 1-based numbers into the voxel list
};

// The links of one hemisphere's vertices. Only voxels on the hemisphere's
// side take part (x <= 0 left, x >= 0 right).
//  (a) each vertex takes its nearest voxels within 10 mm, at most two;
//  (b) each voxel still unlinked, in voxel order, takes a free slot of the
//      nearest vertex within 20 mm that has one (three slots per vertex);
//  (c) a vertex still without a link takes its nearest voxel.
// Every record lists its voxels nearest first; ties go to the lower voxel
// number, then to the lower vertex number.
std::vector<TVoxelLink> LinkVoxels(const std::vector<TVec3>& vertices, const std::vector<TVec3>& voxels, bool left);

// Voxels (of all) that no record of `links` names.
int CountUnlinked(const std::vector<TVoxelLink>& links, size_t voxelCount);

void WriteLinkFile(const std::string& fileName, const std::vector<TVoxelLink>& links);
