#pragma once
// The fixed solution space: every source image holds one value per voxel of
// the 6239-voxel cortical grid, in the order of the voxel table.
#include <cstdint>

inline constexpr int32_t VoxelCount = 6239;
