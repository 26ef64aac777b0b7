#pragma once
// The output check of the grouped batch as it was before it resolved each
// name once: every planned output against every input and every earlier
// output, each comparison going to the file system for both names. The
// reference of bench_batchchecks.
#include <string>
#include <vector>

#include "uGroupBatch.h"

namespace OldEngine {

bool SameFilePath(const std::string& a, const std::string& b);
std::string CheckGroupOutputs(const TGroupBatch& batch, const std::vector<TGroupPlan>& plan);

}  // namespace OldEngine
