#pragma once
// Five ways of defining ROIs on the voxel grid, all ending in the same files
// named from OutBase with its extension replaced: "-ROIcentroids.txt",
// "-ROI.csv", "-ROI.stmx" and, when a transformation matrix is given,
// ".ROIspinv" (per ROI the means of the source matrix's x, y and z rows over
// the ROI's voxels). Needs the voxel table (LoadVoxelTable).
//
// Every input is read and checked before the first output is written; a bad
// input throws StmxError with its message and ends only the job. The files
// are one result: when one cannot be written, none of them stays ("The
// files this job had written were removed." ends the message). The job
// state of uROI01 is released on every way out. The job's events run as
// the makers read, assign and write (Progress.LetEventsRun).
#include <string>
#include <vector>

#include "uROI01.h"

class TProgress;

// Each seed's nearest voxel is a ROI of one voxel.
void MakeRoisSingleVoxel(TProgress& Progress, const std::string& SeedFile, const std::string& SpinvFile,
                         const std::string& OutBase);
// Every voxel belongs to its nearest seed (the first seed wins a tie).
void MakeRoisNearestSeed(TProgress& Progress, const std::string& SeedFile, const std::string& SpinvFile,
                         const std::string& OutBase);
// Every voxel within Radius mm of its nearest seed belongs to that seed.
void MakeRoisRadius(TProgress& Progress, const std::string& SeedFile, const std::string& SpinvFile,
                    const std::string& OutBase, long double Radius);
// ROI r (1..NumRois) holds the voxels whose area index is in Sets[r - 1] (and
// in no earlier set): index = Brodmann area for x >= 0, area + 47 for x < 0.
// With SingleVoxel each ROI becomes the one voxel nearest to its centroid.
void MakeRoisFromBrodmannAreas(TProgress& Progress, int32_t NumRois, const std::vector<TAreaSet>& Sets,
                               bool SingleVoxel, const std::string& SpinvFile, const std::string& OutBase);
// The ROIs of a user "-ROI.csv"; the transformation matrix is required.
void MakeRoisFromUserCsv(TProgress& Progress, const std::string& CsvFile, const std::string& SpinvFile,
                         const std::string& OutBase);

// The seed assignments (seeds from ReadRoiSeeds): RoiOfVoxel and
// RoiCentroids from RoiSeeds.
// Each seed's nearest voxel becomes its ROI's only voxel and centroid; a
// voxel nearest to two seeds throws "Aborting! Voxel# <v> shared by two
// ROIs: <r> and <s>".
void AssignSeedVoxels();
// Every voxel to its nearest seed (the first wins a tie); centroids the
// member means ("ROI# <r> has no voxels! Aborting." for an empty ROI).
void AssignNearestSeed();
// As AssignNearestSeed, but a voxel whose squared distance to its nearest
// seed exceeds Radius squared is in no ROI.
void AssignWithinRadius(long double Radius);

// Reads SpinvFile as SourceTransfMatrix; it must describe the 6239 voxels.
void ReadSourceTransfMatrix(const std::string& SpinvFile);
// RoiTransfMatrix := the ROI means of the rows of SourceTransfMatrix, row
// 3(r-1)+c the mean of rows 3(v-1)+c over the voxels v of ROI r, with the
// weight 1/|ROI r| held in single precision and the sum in extended.
void BuildRoiTransfMatrix();
