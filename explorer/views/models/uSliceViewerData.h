#pragma once
// The slice viewer's data record and the system voxel list it reads.
//
// The explorer works with one slice viewer; its record is shared with the
// shell, which loads the transformation matrix into TMMatrix, reads the
// source images of a page into ImageSeries, sizes and fills CurrentImage and
// reads the page maxima. Every item is absent while its Rows or Count is 0.
#include <cstdint>
#include <string>
#include <vector>

#include "uMatToolsDynSingle33.h"

// The 1 mm grid of the slice viewer: grid indices = MNI mm + this offset.
inline constexpr int32_t GridOffsetX = 91, GridOffsetY = 127, GridOffsetZ = 73;
// 181 x 217 x 181 cells on MNI x -90..90, y -126..90, z -72..108 mm, x
// fastest; cell of 1-based indices (xi, yi, zi): (zi-1)*39277 + (yi-1)*181 + xi-1.
inline constexpr int32_t GridNX = 181, GridNY = 217, GridNZ = 181;
inline constexpr int32_t GridSliceCells = GridNX * GridNY;  // 39277
inline constexpr int32_t GridCells = GridSliceCells * GridNZ;  // 7109137
inline constexpr int32_t GridCell(int32_t xi, int32_t yi, int32_t zi) {
    return (zi - 1) * GridSliceCells + (yi - 1) * GridNX + (xi - 1);
}

struct TSliceViewerData {
    // The slice cursor in MNI mm (x, y, z); the signals window moves it when
    // it adds a source trace.
    int32_t CursorMm[3] = {0, -18, 18};
    // 3 x NumVoxels values: the image being shown in the first NumVoxels
    // entries (voxel order), the three current components per voxel as work
    // space behind them.
    TVector CurrentImage;
    // The loaded transformation matrix, 3 x NumVoxels rows by NumElectrodes
    // columns: rows 3v-2, 3v-1, 3v are the x, y, z components of voxel v.
    TMatrix TMMatrix;
    // One source image per frame of the signals window's page (frames x
    // NumVoxels); 0 rows: no source images for the page.
    TMatrix ImageSeries;
    // NumVoxels x 3: MNI x, y, z (mm) of each voxel, in voxel order.
    TIntMatrix VoxelCoords;
    // The page maxima of the image series: of the per-frame largest value
    // and of the per-frame mean.
    float PageMax = 0;
    float MeanMax = 0;

    // The slice viewer's own part (the shell does not use it).
    // Pen, text and marker colour, and the panes' fill (red in the low byte).
    uint32_t ForeColor = 0, BackColor = 0xFFFFFF;
    // The cursor as 1-based grid indices xi, yi, zi (= CursorMm + offsets).
    int32_t CursorIdx[3] = {91, 109, 91};
    // The picture pixel of the last mouse press or move on the slices.
    int32_t MouseX = 0, MouseY = 0;
    // Grid indices zi, yi, xi of the voxels of ImageMax and ImageMin (0: none).
    int32_t MaxIdx[3] = {0, 0, 0};
    int32_t MinIdx[3] = {0, 0, 0};
    // GridCells each, allocated by the slice viewer: the template (stored
    // inverted, 255 - the file's byte), 255 inside the 5 x 5 x 5 block of
    // every voxel, and the image filled into the blocks (0 elsewhere).
    std::vector<uint8_t> MRIVolume;
    std::vector<uint8_t> CortexMask;
    std::vector<float> ImageVolume;
    // The extremes of the last image filled, at the voxel centres.
    float ImageMax = 0, ImageMin = 0;
    // Set by an Alt+left press: the click that follows leaves the cursor.
    bool SkipNextClick = false;
};

// The system voxel list "MNI-6239-voxels.sxyz".
inline const std::string VoxelListName = "MNI-6239-voxels.sxyz";

// Reads a voxel list: line 1 starts with the voxel count (the rest of the
// line is skipped), then per voxel x, y, z (integer MNI mm) and a fourth
// number that is dropped. Returns the count; VoxelCoords := count x 3.
// A missing file throws StmxFatalError("Can't find system file: " + path);
// another count than VoxelCount, too few numbers, a coordinate that is not
// an integer or a voxel less than 2 mm inside the 1 mm grid throw
// StmxFatalError naming the file. VoxelCoords is unchanged on failure.
int32_t ReadVoxelList(const std::string& FileName, TIntMatrix& VoxelCoords);
