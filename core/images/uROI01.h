#pragma once
// The voxel table and the files that define regions of interest (ROIs) on
// the voxels: seed files, ROI tables ("-ROI.csv"), centroid lists
// ("-ROIcentroids.txt"), ROI mask images ("-ROI.stmx"), ROI transformation
// matrices (".ROIspinv") and ROI activity texts ("-sTmxRoi.txt").
//
// Voxel table SysDir + "MNI-BAs-6239-voxels.csv": 6239 lines, no header,
// comma-separated fields x, y, z (integer MNI mm), lobe, structure, and
// "Brodmann area <n>" (the number from character 15 of the field).
//
// The ROI job state below is filled and released within one job (the makers
// of uRoiMakers); RoiMatrix lives from LoadRoiDefinitions to
// FreeRoiDefinitions. The number of ROIs of a job is RoiSeeds.Rows.
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "StmxErrors.h"
#include "VoxelGrid.h"
#include "uMatToolsDynSingle33.h"

class TProgress;

inline constexpr int32_t MaxRois = 500;
inline const std::string VoxelTableName = "MNI-BAs-6239-voxels.csv";
inline const std::string BrodmannListName = "!!BrodmannAreasList42Distinct.txt";

// A set of area indexes 0..255.
using TAreaSet = std::bitset<256>;

extern TMatrix VoxelXyz;      // 6239 x 3: x, y, z of each voxel
extern TIntVector VoxelBA;    // 6239: Brodmann area of each voxel
extern TMatrix RoiSeeds;      // NumRois x 3
extern std::string RoiNames[MaxRois + 1];  // 1-based; empty = unnamed
extern TMatrix RoiCentroids;  // NumRois x 3
extern TIntVector RoiOfVoxel; // 6239: ROI number of each voxel, 0 = none
extern TMatrix SourceTransfMatrix;  // an input transformation matrix, 3N x NE
extern TMatrix RoiTransfMatrix;     // its ROI version, 3*NumRois x NE
extern TMatrix RoiMatrix;     // NumRois x 6239: 1/|ROI r| at the voxels of ROI r

inline int32_t NumRois() { return RoiSeeds.Rows; }

// Field N (1-based) of a comma-separated line: blanks and control characters
// are removed from both ends of the line first, the field itself is not
// trimmed; a field past the last comma is "".
std::string CsvField(int N, const std::string& Line);

// The lines of the system voxel table SysDir + VoxelTableName, trailing
// blank lines dropped: exactly VoxelCount of them. A missing or unreadable
// file or another number of lines throws StmxFatalError naming the file.
std::vector<std::string> ReadVoxelTableLines();
// The error of a bad field at line `line` of the voxel table at `path`.
StmxFatalError VoxelTableFieldError(const std::string& path, int32_t line, const std::string& what);

// Loads VoxelXyz and VoxelBA from SysDir + VoxelTableName (start-up of the
// utilities program). A missing file throws StmxFatalError("TOMIRA system
// file <path> not found. Aborting"); a table with another number of lines or
// a bad field throws StmxFatalError naming the file and the line. Nothing
// changes on failure.
void LoadVoxelTable();
// The voxel table's lines as loaded (6239, without line ends).
const std::string& VoxelTableLine(int32_t v);

// Set := the areas listed in ExeDir + BrodmannListName (line 1 skipped, the
// first integer of every further line; values outside 0..255 ignored).
void ReadBrodmannAreaSet(TAreaSet& Set);

// Seed file: line 1 the count (1..500), then per seed x, y, z and an
// optional name (the rest of the line, trimmed). Fills RoiSeeds, RoiNames.
void ReadRoiSeeds(const std::string& FileName);
// Line 1 the number of ROIs; per ROI its centroid (three scientific fields)
// and its name, or its number when it has none.
void WriteRoiCentroids(const std::string& FileName);
// Writes Base with its extension replaced by "-ROI.csv" and "-ROI.stmx" from
// RoiOfVoxel and RoiCentroids; afterwards RoiOfVoxel holds 1 at the voxel
// nearest to each centroid and 0 elsewhere.
void WriteRoiCsv(const std::string& Base);
// M in transformation-matrix layout with header (M.Rows div 3, M.Cols);
// false when the file cannot be written or M holds a value that is not finite
// (Why, when given, then receives "Can't write " and the file, with the
// system's reason when there is one).
bool WriteTransfMatrixSingle(const std::string& FileName, const TMatrix& M, std::string* Why = nullptr);
// A "-ROI.csv" template (no ROIs, every voxel in none) written to FileName.
void WriteBlankRoiCsv(const std::string& FileName);
// Reads a user "-ROI.csv": RoiOfVoxel from field 7, RoiCentroids the member
// means, RoiSeeds NumRois rows of zeros, names cleared. Throws StmxError on a
// bad table (nothing kept).
void ReadUserRoiCsv(const std::string& FileName);
// RoiCentroids := the mean coordinates of the voxels of each ROI 1..Count
// (single-precision running sums); a ROI without voxels throws
// "ROI# <r> has no voxels! Aborting.".
void ComputeRoiCentroids(int32_t Count);
// The voxel nearest to a point (squared distances in extended precision;
// the first voxel wins a tie).
int32_t NearestVoxel(long double X, long double Y, long double Z);

void LoadRoiDefinitions(const std::string& FileName);
void BuildRoiMatrix();
void FreeRoiDefinitions();
// Releases the job state (seeds, names, centroids, assignment, matrices but
// RoiMatrix).
void FreeRoiJobState();
// One line per frame of StmxFile, one mean per ROI (the loaded RoiMatrix);
// the job's events run at every frame.
// Throws StmxError when no definitions are loaded, the file holds no whole
// frame or a value that is not finite, or the output would replace the input.
// Returns the notice of bytes after the last whole frame ("" when none).
std::string StmxToRoiText(TProgress& Progress, const std::string& StmxFile, const std::string& OutFile);
