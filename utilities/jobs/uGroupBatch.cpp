#include "uGroupBatch.h"

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "FileNames.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uFileSearch1.h"
#include "uInitDir01.h"

namespace {
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
}  // namespace

std::string FolderOutputName(const std::string& folder, const std::string& ext) {
    return WithoutTrailingSlashes(folder) + ext;
}

std::vector<TGroupPlan> PlanGroups(const TGroupBatch& batch) {
    std::vector<TGroupPlan> plan;
    const int count = static_cast<int>(batch.Lines.size());
    if (batch.Mode == TGroupMode::AllFilesToOne) {
        TGroupPlan g;
        g.Output = batch.OutputName;
        for (int i = 0; i < count; ++i) {
            const std::string& line = batch.Lines[static_cast<size_t>(i)];
            if (!FileExistsNonEmpty(line)) continue;
            g.Lines.push_back(i);
            g.Inputs.push_back(line);
        }
        plan.push_back(g);
        return plan;
    }
    for (int i = 0; i < count; ++i) {
        const std::string& line = batch.Lines[static_cast<size_t>(i)];
        TGroupPlan g;
        g.FirstLine = i;
        if (batch.Mode == TGroupMode::EachFileToOwn) {
            if (!FileExistsNonEmpty(line)) continue;
            g.Output = batch.OutputOf(line);
            g.Lines.push_back(i);
            g.Inputs.push_back(line);
        } else {
            if (!IsFolder(line)) continue;
            g.Folder = line;
            g.Output = FolderOutputName(line, batch.FolderExt);
            std::vector<std::string> found;
            FindFilesByMask(line, batch.FolderMask, false, found);
            for (const auto& f : found)
                if (FileExistsNonEmpty(f)) {
                    g.Lines.push_back(i);
                    g.Inputs.push_back(f);
                }
        }
        plan.push_back(g);
    }
    return plan;
}

std::string CheckGroupOutputs(const TGroupBatch& batch, const std::vector<TGroupPlan>& plan) {
    struct TKnown {
        std::string Output, Source;  // the source: the group's output or the input that writes it
    };
    std::vector<TKnown> outputs;
    std::vector<std::string> inputs;
    for (const auto& g : plan) {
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
    for (const auto& other : batch.OtherInputs)
        if (!other.empty()) inputs.push_back(other);
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (const auto& in : inputs)
            if (SameFilePath(outputs[i].Output, in))
                return "The output file " + outputs[i].Output + " would replace the input file " + in +
                       ". Nothing was done.";
        for (size_t j = 0; j < i; ++j) {
            // A file or folder listed twice writes the same output twice: allowed.
            if (SameFilePath(outputs[i].Source, outputs[j].Source)) continue;
            if (SameFilePath(outputs[i].Output, outputs[j].Output))
                return "Two outputs of this job would be written to " + outputs[i].Output + ". Nothing was done.";
        }
    }
    return std::string();
}

namespace {
// Names the inputs' own outputs under the progress window, one step per input;
// false when the user stopped it. The batch checked afterwards looks the names
// up instead of reading the inputs again.
bool NameOwnOutputs(TGroupBatch& checked, const std::vector<TGroupPlan>& plan, bool withStop, TProgress& progress) {
    auto names = std::make_shared<std::map<std::string, std::vector<std::string>>>();
    int inputs = 0;
    for (const auto& g : plan) inputs += static_cast<int>(g.Inputs.size());
    if (inputs == 0) return true;
    progress.StartProgress(1, inputs, withStop, withStop, true);
    for (const auto& g : plan)
        for (const auto& in : g.Inputs) {
            progress.StepProgress();
            if (withStop && progress.Stopped()) return false;
            if (!names->count(in)) (*names)[in] = checked.OwnOutputsOf(in);
        }
    progress.EndProgress();
    checked.OwnOutputsOf = [names](const std::string& in) {
        auto found = names->find(in);
        return found == names->end() ? std::vector<std::string>() : found->second;
    };
    return true;
}
}  // namespace

TBatchReport RunGroupBatch(const TGroupBatch& batch, TProgress& progress) {
    TBatchReport report;
    const std::vector<TGroupPlan> plan = PlanGroups(batch);
    const bool withStop = batch.ProgressKind == TBatchProgressKind::PerLine;
    TGroupBatch checked = batch;
    if (batch.OwnOutputsReadInputs && batch.OwnOutputsOf && !NameOwnOutputs(checked, plan, withStop, progress)) {
        report.Outcome = TBatchOutcome::Stopped;
        report.Message = ForcedStopMsg;
        if (batch.Cleanup) batch.Cleanup();
        progress.EndProgress();
        ShowJobEndMessage(report.Message);
        return report;
    }
    report.Message = CheckGroupOutputs(checked, plan);
    if (!report.Message.empty()) {
        report.Outcome = TBatchOutcome::Refused;
        if (batch.Cleanup) batch.Cleanup();
        ShowJobEndMessage(report.Message);
        return report;
    }

    const int count = static_cast<int>(batch.Lines.size());
    int totalCount = 0;
    bool stopped = false, failed = false;
    std::string message;
    try {
        if (batch.Prepare) batch.Prepare();
        if (count > 0) progress.StartProgress(1, count, withStop, withStop, true);
        size_t next = 0;  // the next group to run
        bool groupOpen = false;
        TGroupPlan current;
        int currentCount = 0;
        std::vector<std::string> added;
        auto closeGroup = [&] {
            groupOpen = false;
            if (currentCount > 0) {
                batch.WriteGroup(current.Output, currentCount, added, progress);
                report.Written.push_back(current.Output);
            } else if (!current.Folder.empty()) {
                report.Notices.push_back("No matching files in " + current.Folder);
            }
        };
        for (int i = 0; i < count && !stopped; ++i) {
            progress.StepProgress();
            if (batch.Highlight) batch.Highlight(i);
            if (batch.Mode != TGroupMode::AllFilesToOne || i == 0) {
                // A line opens a group only when the plan has one for it.
                if (next < plan.size() && (batch.Mode == TGroupMode::AllFilesToOne || plan[next].FirstLine == i)) {
                    current = plan[next++];
                    currentCount = 0;
                    added.clear();
                    groupOpen = true;
                    batch.BeginGroup(current.Output);
                }
            }
            if (!groupOpen) continue;
            for (size_t k = 0; k < current.Inputs.size() && !stopped; ++k) {
                if (current.Lines[k] != i) continue;
                try {
                    const int n = batch.AddFile(current.Inputs[k], progress);
                    if (n > 0) {
                        currentCount += n;
                        added.push_back(current.Inputs[k]);
                    }
                } catch (const StmxFileRefusal& e) {
                    report.Notices.push_back(e.what());
                }
                if (withStop && progress.Stopped()) stopped = true;
            }
            if (stopped) break;
            if (batch.Mode != TGroupMode::AllFilesToOne) closeGroup();
        }
        if (!stopped && groupOpen) closeGroup();
        totalCount = static_cast<int>(report.Written.size());
    } catch (const std::exception& e) {
        failed = true;
        message = BatchFinalMessage(e.what(), report.Notices);
    }

    if (stopped) {
        report.Outcome = TBatchOutcome::Stopped;
        message = BatchFinalMessage(ForcedStopMsg, report.Notices);
    } else if (failed) {
        report.Outcome = TBatchOutcome::Failed;
    } else if (totalCount == 0) {
        report.Outcome = TBatchOutcome::NothingWritten;
        message = BatchFinalMessage(NoFilesProcessedMsg, report.Notices);
    } else {
        report.Outcome = TBatchOutcome::Finished;
        message = BatchFinalMessage(FinishedMsg, report.Notices);
    }
    if (batch.Cleanup) batch.Cleanup();
    progress.EndProgress();
    if (batch.Refresh) batch.Refresh();
    report.Message = message;
    ShowJobEndMessage(message);
    return report;
}
