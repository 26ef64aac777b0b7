/*
 * Refuses a planned grouped batch whose outputs would overwrite one of its inputs or each other.
 * CheckGroupOutputs pairs every output with the folder, file or list that writes it and gathers
 * every input. It then compares pairs through SameFilePath and returns the first clash as a
 * message, or an empty string.
 */
#include "OldBatchChecks.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace OldEngine {

// Names that both exist match on device and inode, so hard links and different spellings of one
// file agree. Otherwise their weakly canonical paths are compared, and if either can't be
// resolved, the strings as given.
bool SameFilePath(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec1, ec2;
    auto pa = std::filesystem::weakly_canonical(a, ec1);
    auto pb = std::filesystem::weakly_canonical(b, ec2);
    if (ec1 || ec2) return a == b;
    return pa == pb;
}

std::string CheckGroupOutputs(const TGroupBatch& batch, const std::vector<TGroupPlan>& plan) {
    struct TKnown {
        std::string Output, Source;  // the source: the group's output or the input that writes it
    };
    std::vector<TKnown> outputs;
    std::vector<std::string> inputs;
    for (const auto& g : plan) {
        // In AllFilesToOne mode a group without inputs adds no output.
        if (!g.Inputs.empty() || batch.Mode != TGroupMode::AllFilesToOne) {
            // What writes the group: its folder, its one file, or the whole list.
            const std::string source = batch.Mode == TGroupMode::EachFolderToOne ? g.Folder
                                       : batch.Mode == TGroupMode::EachFileToOwn   ? g.Inputs.front()
                                                                                    : g.Output;
            if (batch.GroupOutputsOf)
                for (const auto& out : batch.GroupOutputsOf(g.Output)) outputs.push_back({out, source});
            else
                outputs.push_back({g.Output, source});
        }
        for (const auto& in : g.Inputs) {
            inputs.push_back(in);
            if (batch.OwnOutputsOf)
                for (const auto& own : batch.OwnOutputsOf(in)) outputs.push_back({own, in});
        }
    }
    // Empty names among the other inputs are skipped.
    for (const auto& other : batch.OtherInputs)
        if (!other.empty()) inputs.push_back(other);
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (const auto& in : inputs)
            if (SameFilePath(outputs[i].Output, in))
                return "The output file " + outputs[i].Output + " would replace the input file " + in +
                       ". Nothing was done.";
        // Only earlier outputs are compared, so each pair is checked once.
        for (size_t j = 0; j < i; ++j) {
            // A file or folder listed twice writes the same output twice: allowed.
            if (SameFilePath(outputs[i].Source, outputs[j].Source)) continue;
            if (SameFilePath(outputs[i].Output, outputs[j].Output))
                return "Two outputs of this job would be written to " + outputs[i].Output + ". Nothing was done.";
        }
    }
    return std::string();
}

}  // namespace OldEngine
