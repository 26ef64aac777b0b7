#pragma once
// The voxel atlas: the 6239 rows of the system voxel table
// "MNI-BAs-6239-voxels.csv" (x, y, z in MNI mm, lobe, structure, Brodmann
// area), loaded at start-up, and the nearest atlas labels of a point.
// Rows whose Brodmann area is "*" are kept but never reported.
#include <array>
#include <cstdint>
#include <string>

#include "VoxelGrid.h"

inline constexpr size_t AtlasLabelLength = 40;

struct TAtlasVoxel {
    int32_t X = 0, Y = 0, Z = 0;
    std::string Lobe, Structure, BrodmannArea;  // at most 40 characters each
};

struct TAtlasHit {
    float Dist = 0;  // mm
    std::string Lobe, Structure, BrodmannArea;
};

using TAtlasHits = std::array<TAtlasHit, 11>;  // hits 1..10 (entry 0 unused)

// AtlasTable[i], i = 1..6239 (entry 0 unused).
extern std::array<TAtlasVoxel, VoxelCount + 1> AtlasTable;

// Fills AtlasTable from SysDir + "MNI-BAs-6239-voxels.csv". A missing file
// throws StmxFatalError("TOMIRA system file <path> not found. Aborting"); a
// table with another number of lines, a line with fewer than six fields or
// a coordinate that is not an integer throws StmxFatalError naming the file
// and the line. The table is unchanged on failure.
void LoadAtlasTable();

// The labels of the atlas voxel nearest to (-|X|, Y, Z) among the voxels
// whose Brodmann area is not "*" (the first in table order on a tie), and
// its distance; empty labels and Dist 0 when there is none.
void FindNearestAtlasVoxel(int32_t X, int32_t Y, int32_t Z, float& Dist, std::string& BrodmannArea,
                           std::string& Structure, std::string& Lobe);
// Hits[1..N'], N' = N clamped to 1..10: the nearest voxels of N' distinct
// Brodmann areas (whole area texts compared), nearest first. A hit for which no eligible voxel is left has empty
// labels and Dist 0.
void FindNearestAtlasVoxels(int32_t N, int32_t X, int32_t Y, int32_t Z, TAtlasHits& Hits);
