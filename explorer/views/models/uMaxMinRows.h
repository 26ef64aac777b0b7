#pragma once
// The supra-threshold voxel table without its window: collecting the voxels
// beyond a threshold, the three heap sorts and the text of the list lines.
#include <cstdint>
#include <string>
#include <vector>

#include "uMatToolsDynSingle33.h"

struct TMaxMinRow {
    float X = 0, Y = 0, Z = 0;  // MNI mm
    float Value = 0;            // bit for bit the image value
};

enum class TMaxMinMode { Both, Positive, Negative };

// The voxels v = 1..NumVoxels of Image beyond Threshold (> 0), compared in
// extended precision: >= Threshold (Positive), <= -Threshold (Negative),
// |value| >= Threshold (Both); sorted most extreme first.
std::vector<TMaxMinRow> CollectMaxMinRows(const TVector& Image, const TIntMatrix& VoxelCoords, int32_t NumVoxels,
                                          double Threshold, TMaxMinMode Mode);
// The heap sorts on rows[1..n] (1-based through rows[0..n-1]).
void SortRowsDescending(std::vector<TMaxMinRow>& rows);
void SortRowsAscending(std::vector<TMaxMinRow>& rows);
void SortRowsByMagnitude(std::vector<TMaxMinRow>& rows);

extern const std::string MaxMinHeader;
// One list line; throws StmxError("'<text>' is not a valid integer value")
// when the Brodmann-area label does not end in a number.
std::string MaxMinLine(const TMaxMinRow& row);
