#pragma once
// The lead field of the user's electrodes, interpolated from the template
// lead field "AllExesIn1.res" of the template electrodes
// "QuibMNI-316-electrodes.sxyz" (both in SysDir) by spherical splines over
// the electrodes' directions seen from the template's centre, then
// re-referenced to the average of the user's electrodes.
#include <cstdint>
#include <string>

#include "Progress.h"
#include "VoxelGrid.h"
#include "uMatToolsDyn33.h"

constexpr int32_t LeadFieldColumns = 3 * VoxelCount;  // 18717: x, y, z per voxel

extern const char* const TemplateLeadFieldName;       // "AllExesIn1.res"

// The electrode files the routes accept have at least this many electrodes.
constexpr int32_t MinLeadFieldElectrodes = 3;

// K := the NE x 18717 lead field of the electrodes of ElectrodeFileName (rows
// in file order; every column sums to zero). K must be empty; it is empty
// again when the job fails. Shows three progress phases on Owner (no Stop, no
// Abort). Throws StmxError with the message of the failure (unreadable or
// short files, too few electrodes, a singular spline matrix).
void MakeLeadField(TProgress& Owner, const std::string& ElectrodeFileName, TMatrixE& K);

// Throws StmxError("Output would replace the input " + name) when OutputName
// names the electrode file or one of the template files the lead field reads.
void RefuseOutputOverLeadFieldInputs(const std::string& OutputName, const std::string& ElectrodeFileName);

// The spline weights alone: row p of W (NE x N1) interpolates template values
// to user electrode p (every row sums to 1). TemplateXyz and UserXyz are N1 x
// 3 and NE x 3 coordinates; the template's centre is taken from TemplateXyz.
void MakeInterpolationWeights(TProgress& Owner, const TMatrixE& TemplateXyz, const TMatrixE& UserXyz, TMatrixE& W);
