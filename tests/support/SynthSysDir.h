#pragma once
// Small synthetic system data written at test time.
//
// The synthetic voxel table has 6239 voxels on a 5 mm lattice: x = -70..70
// (29 columns, x = 0 included), y = -100..65 (34 rows), z = -5..25 (layers
// of 29 x 34 = 986 voxels; the z = 25 layer holds the last 323), filled layer
// by layer, row by row, x fastest. Every voxel has a lobe and structure text holding blanks and
// a field "Brodmann area <n>" from a spread of 42 distinct areas over both
// hemispheres (SynthAreas()).
#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"

struct TSynthVoxel {
    int x, y, z;  // MNI mm
    int area;     // Brodmann area
};

// Voxel v (1..6239) of the synthetic table.
TSynthVoxel SynthVoxel(int v);
// The 42 distinct areas used, ascending.
const std::vector<int>& SynthAreas();
// Line v of the synthetic table, without its line end.
std::string SynthVoxelLine(int v);
// Writes folder + "MNI-BAs-6239-voxels.csv" (CR LF line ends).
void WriteSynthVoxelTable(const std::string& folder);
// Writes folder + "!!BrodmannAreasList42Distinct.txt": a title line, then
// one area per line.
void WriteSynthBrodmannList(const std::string& folder);
// Writes folder + "MNI-6239-voxels.sxyz", the voxel list of the same
// voxels: the count, then per voxel x, y, z and its number.
void WriteSynthVoxelList(const std::string& folder);

// The synthetic "MNI152T2.raw" (181 x 217 x 181 bytes, x fastest): the byte
// of 0-based voxel (x, y, z) is (x + 3y + 7z) mod 256, so that a grey tells
// where it came from (and some bytes are 0).
uint8_t SynthT2Value(int x, int y, int z);
// Makes folder + "MNI152T2.raw" a link to one such volume written once per
// test run.
void LinkSynthT2Volume(const std::string& folder);

// A temporary system folder holding the synthetic voxel table, voxel list
// and area list;
// Install() points SysDir and ExeDir at it (restored by the destructor) and
// loads the voxel table.
class TSynthSysDir {
public:
    TSynthSysDir();
    ~TSynthSysDir();
    const std::string& Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    void Install();

private:
    TTempDir dir_;
    std::string oldSys_, oldExe_;
    bool installed_ = false;
};
