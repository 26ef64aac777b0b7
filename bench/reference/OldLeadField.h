#pragma once
// The lead field of the user's electrodes as it was computed before its speed
// rewrite (see uMakeLeadField1.h for the routine it stands for).
#include <string>

#include "Progress.h"
#include "uMatToolsDyn33.h"

namespace OldEngine {
void MakeLeadField(TProgress& Owner, const std::string& ElectrodeFileName, TMatrixE& K);
}
