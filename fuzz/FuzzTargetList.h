/*
 * Declares each target's pair through a macro: FuzzName, which runs one input, and SeedsName,
 * which makes named seed files from a system folder. The macro is undefined after the list, so it
 * stays local to this header.
 */
#pragma once
// The targets' entry points and seed makers (one pair per reader).
#include <string>
#include <utility>
#include <vector>

#include "FuzzHarness.h"

using TFuzzSeeds = std::vector<std::pair<std::string, std::string>>;

#define STOMIRA_FUZZ_TARGET(Name)       \
    void Fuzz##Name(TFuzzInput& In);    \
    TFuzzSeeds Seeds##Name(const std::string& SysDir);

STOMIRA_FUZZ_TARGET(EegText)
STOMIRA_FUZZ_TARGET(EegBinary)
STOMIRA_FUZZ_TARGET(Spinv)
STOMIRA_FUZZ_TARGET(RoiSpinv)
STOMIRA_FUZZ_TARGET(Crss)
STOMIRA_FUZZ_TARGET(OldCrs)
STOMIRA_FUZZ_TARGET(TvCrss)
STOMIRA_FUZZ_TARGET(Bands)
STOMIRA_FUZZ_TARGET(Stmx)
STOMIRA_FUZZ_TARGET(Electrodes)
STOMIRA_FUZZ_TARGET(Landmarks)
STOMIRA_FUZZ_TARGET(Rois)
STOMIRA_FUZZ_TARGET(VoxelTable)
STOMIRA_FUZZ_TARGET(SysData)

#undef STOMIRA_FUZZ_TARGET
