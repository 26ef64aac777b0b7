#pragma once
// Shared pieces of the system-data generator.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SysHeadModel.h"

// The 1 mm template volumes: 181 x 217 x 181 bytes, x fastest. The packaged
// NIfTI files put their voxel (0, 0, 0) at MNI (-90, -125, -71).
constexpr int VolNx = 181, VolNy = 217, VolNz = 181;
constexpr size_t VolCells = size_t(VolNx) * VolNy * VolNz;
constexpr int NiftiOrigin[3] = {-90, -125, -71};

struct TByteVolume {
    std::vector<uint8_t> V;
    // The byte at MNI mm (x, y, z); 0 outside the volume.
    uint8_t AtMni(int x, int y, int z) const {
        const int i = x - NiftiOrigin[0], j = y - NiftiOrigin[1], k = z - NiftiOrigin[2];
        if (i < 0 || j < 0 || k < 0 || i >= VolNx || j >= VolNy || k >= VolNz) return 0;
        return V[(size_t(k) * VolNy + j) * VolNx + i];
    }
};

// Reads an 8-bit 181 x 217 x 181 NIfTI-1 volume on the 1 mm MNI grid above;
// throws std::runtime_error naming the file otherwise.
TByteVolume ReadTemplateVolume(const std::string& fileName);

// ---- voxel grid and atlas (SysAtlas.cpp)
constexpr int SysVoxelCount = 6239;

struct TSysVoxel {
    int X = 0, Y = 0, Z = 0;  // MNI mm
    int Aal = 0;              // AAL region index of the voxel
    std::string Lobe, Structure;
    int Area = 0;             // Brodmann area
};

struct TAalRegion {
    std::string Name;       // e.g. "Frontal_Sup_L"
    std::string Lobe, Structure;
    bool Cortical = false;  // part of the solution space
};

// Region table from "aal.nii.txt" (lines "index name code").
std::map<int, TAalRegion> ReadAalRegions(const std::string& fileName);
std::vector<TSysVoxel> SelectVoxels(const TByteVolume& aal, const std::map<int, TAalRegion>& regions);
void AssignBrodmannAreas(std::vector<TSysVoxel>& voxels, const TByteVolume& brodmann,
                         const std::map<int, TAalRegion>& regions);
// The 42 Brodmann areas of the voxel table.
const std::vector<int>& SystemBrodmannAreas();

// ---- electrodes (SysElectrodes.cpp)
struct TSysElectrode {
    std::string Name;
    TVec3 Pos;  // MNI mm
};
std::vector<TSysElectrode> ReadElcFile(const std::string& fileName);

struct TElectrodeSets {
    std::vector<TSysElectrode> Set316, Set71, Set21, Landmarks;
    std::vector<std::string> Dropped;  // names left out of the 316, in file order
    TVec3 Centroid;                    // of the 316
};
TElectrodeSets SelectElectrodes(const std::vector<TSysElectrode>& all);
// Unit directions from the 316-set's centroid, in the order of `set`.
std::vector<TVec3> SphereDirections(const std::vector<TSysElectrode>& set, const TVec3& centroid);
// Empty when every electrode has its own cell of the maker's 35 x 35 name
// grid; else the two names that share one.
std::string GridCollision(const std::vector<TSysElectrode>& set, const std::vector<TVec3>& sphere);
// Turns electrodes that share a cell (the later one of a pair) to the centre
// of the nearest free neighbouring cell; returns how many were turned.
int SeparateOnNameGrid(std::vector<TVec3>& sphere);
void WriteElectrodeFile(const std::string& fileName, const std::vector<TSysElectrode>& set);
void WriteSphereFile(const std::string& fileName, const std::vector<TSysElectrode>& set,
                     const std::vector<TVec3>& dirs);

// ---- MRI volumes (SysVolumes.cpp)
struct TMriSummary {
    double CsfLevel = 0, GreyLevel = 0, WhiteLevel = 0;
};
// Writes the seven ".raw" templates into `sysDir`.
TMriSummary WriteMriTemplates(const std::string& sysDir, const TByteVolume& t1, const TByteVolume& brainMask,
                              int threads);
