#include "uGroupBatch.h"

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "BesideEvents.h"
#include "FileNames.h"
#include "OutputSet.h"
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
    std::vector<TPlannedOutput> outputs;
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
                for (auto& own : batch.OwnOutputsOf(in)) outputs.push_back({std::move(own), in});
        }
    }
    for (const auto& other : batch.OtherInputs)
        if (!other.empty()) inputs.push_back(other);
    const TOutputConflict c = FindOutputConflict(outputs, inputs);
    if (c.Output == TOutputConflict::None) return std::string();
    if (c.ReplacedInput != TOutputConflict::None)
        return OutputReplacesInputMessage(outputs[c.Output].Output, inputs[c.ReplacedInput]);
    return "Two outputs of this job would be written to " + outputs[c.Output].Output + ". Nothing was done.";
}

namespace {
// Names the inputs' own outputs, one progress step per line (the window is
// started for the lines); false when the user stopped it. The batch checked
// afterwards looks the names up instead of reading the inputs again.
bool NameOwnOutputs(TGroupBatch& checked, const std::vector<TGroupPlan>& plan, bool withStop, TProgress& progress) {
    auto names = std::make_shared<std::map<std::string, std::vector<std::string>>>();
    // The plan's inputs come in the order of their lines.
    size_t g = 0, k = 0;
    for (int line = 0; line < static_cast<int>(checked.Lines.size()); ++line) {
        progress.StepProgress();
        if (withStop && progress.Stopped()) return false;
        for (; g < plan.size(); ++g, k = 0) {
            const TGroupPlan& group = plan[g];
            for (; k < group.Inputs.size() && group.Lines[k] == line; ++k)
                if (!names->count(group.Inputs[k])) (*names)[group.Inputs[k]] = checked.OwnOutputsOf(group.Inputs[k]);
            if (k < group.Inputs.size()) break;  // the group goes on at a later line
        }
    }
    // A Stop during the last line's naming: nothing was written yet.
    if (withStop && progress.Stopped()) return false;
    checked.OwnOutputsOf = [names](const std::string& in) {
        auto found = names->find(in);
        return found == names->end() ? std::vector<std::string>() : found->second;
    };
    return true;
}
}  // namespace

int GroupWriteSteps(const TGroupBatch& batch) {
    return batch.ReadsInWrite && batch.Mode == TGroupMode::AllFilesToOne ? static_cast<int>(batch.Lines.size()) : 0;
}

TBatchReport RunGroupBatch(const TGroupBatch& batch, TProgress& progress) {
    TBatchReport report;
    const int count = static_cast<int>(batch.Lines.size());
    const bool withStop = batch.ProgressKind == TBatchProgressKind::PerLine;
    // A Stop confirmed in any phase holds to the job's end.
    const TProgressJob job(progress);
    const bool namesByReading = batch.OwnOutputsReadInputs && batch.OwnOutputsOf;
    // Everything before the first output runs under the progress window: the
    // plan (folder searches), the naming of the inputs' own outputs and the
    // check. Without a naming pass the window is the run's from the start.
    // The naming pass reads every input and has a gauge of its own, with Stop
    // where the job has it, until the run starts its gauge. The window stays
    // up to the end of the job (no closing by itself), so that Stop can be
    // asked for during the last files too.
    if (count > 0) progress.StartListProgress(count, withStop, withStop);
    // The plan and the check look at every listed file and output (seconds
    // over a slow file system): on a worker, beside the events of the job's
    // scope, as a commit's work.
    std::vector<TGroupPlan> plan;
    RunBesideEvents(nullptr, [&] { plan = PlanGroups(batch); });
    TGroupBatch checked = batch;
    if (namesByReading && !NameOwnOutputs(checked, plan, withStop, progress)) {
        report.Outcome = TBatchOutcome::Stopped;
        report.Message = ForcedStopMsg;
        if (batch.Cleanup) batch.Cleanup();
        progress.EndProgress();
        ShowJobEndMessage(report.Message, BatchEndKind(report.Outcome));
        return report;
    }
    RunBesideEvents(nullptr, [&] { report.Message = CheckGroupOutputs(checked, plan); });
    if (!report.Message.empty()) {
        report.Outcome = TBatchOutcome::Refused;
        if (batch.Cleanup) batch.Cleanup();
        progress.EndProgress();
        ShowJobEndMessage(report.Message, BatchEndKind(report.Outcome));
        return report;
    }

    // The lines the plan takes (their files, or their folders); a line it
    // leaves out named nothing that existed.
    std::vector<bool> planned(static_cast<size_t>(count), false);
    for (const auto& g : plan) {
        if (batch.Mode != TGroupMode::AllFilesToOne) planned[static_cast<size_t>(g.FirstLine)] = true;
        for (const int line : g.Lines) planned[static_cast<size_t>(line)] = true;
    }
    // The plan's inputs in the order they are added: the items a Stop may
    // leave out.
    std::vector<std::string> planInputs;
    for (const auto& g : plan) planInputs.insert(planInputs.end(), g.Inputs.begin(), g.Inputs.end());
    size_t inputsTaken = 0;
    const bool folderMode = batch.Mode == TGroupMode::EachFolderToOne;
    const bool stepLines = GroupWriteSteps(batch) == 0;
    int named = 0, missing = 0;  // lines naming something; of them, not found
    int totalCount = 0;
    bool stopped = false, failed = false;
    std::string message;
    StmxStopped stop;  // with a message of its own when read in a group's commit
    // The job's complete files: written before a Stop, and in work as it
    // came and finished after it (put in place once it was confirmed).
    std::vector<std::string> kept, finishedAfterStop;
    std::set<std::string> placedAfterStop;
    const TPlacedOutputs placed(progress, [&](const std::string& target, bool afterStop) {
        if (withStop && afterStop) placedAfterStop.insert(target);
    });
    std::vector<std::string> folderNotices;  // folders listed where files are, skipped
    TMessageKind failureKind = TMessageKind::Error;  // a hook's refusal (StmxRefusal) warns
    size_t next = 0;  // the next group to run
    try {
        if (batch.Prepare) batch.Prepare();
        if (namesByReading && count > 0) progress.StartListProgress(count, withStop, withStop);
        bool groupOpen = false;
        TGroupPlan current;
        size_t nextInput = 0;  // the open group's next input (they come in line order)
        int currentCount = 0;
        std::vector<std::string> added;
        // The open group writes a file of its own once written (a group whose
        // adds write its outputs writes none).
        auto groupWritesFile = [&] {
            return currentCount > 0 && (!batch.GroupOutputsOf || !batch.GroupOutputsOf(current.Output).empty());
        };
        const auto ownOutputs = [&checked](const std::string& in) {
            return checked.OwnOutputsOf ? checked.OwnOutputsOf(in) : std::vector<std::string>();
        };
        // The complete files of the job so far, which a Stop leaves in place:
        // those of the groups written, and the inputs' own outputs once
        // written (by their add, or with their group). Named and looked at
        // beside the job's events: a group's own outputs are one or more per
        // input, seconds for thousands over a slow file system.
        const auto keepExisting = [&](const std::function<std::vector<std::string>()>& filesOf) {
            std::vector<std::string> existing;
            RunBesideEvents(nullptr, [&] {
                for (std::string& f : filesOf()) {
                    std::error_code ec;
                    if (std::filesystem::is_regular_file(f, ec)) existing.push_back(std::move(f));
                }
            });
            for (std::string& f : existing)
                (placedAfterStop.count(f) ? finishedAfterStop : kept).push_back(std::move(f));
        };
        // The Stop is read after every add and every group written.
        auto stopEndsJob = [&] {
            return withStop && progress.Stopped() &&
                   !StopLeavesNothing(groupOpen && groupWritesFile(), ItemsFrom(planInputs, inputsTaken));
        };
        auto closeGroup = [&] {
            groupOpen = false;
            if (currentCount > 0) {
                batch.WriteGroup(current.Output, currentCount, added, progress);
                report.Written.push_back(current.Output);
                keepExisting([&] {
                    std::vector<std::string> files = batch.GroupOutputsOf ? batch.GroupOutputsOf(current.Output)
                                                                          : std::vector<std::string>{current.Output};
                    if (!batch.OwnOutputsByAdd)
                        for (const std::string& in : added)
                            for (std::string& own : ownOutputs(in)) files.push_back(std::move(own));
                    return files;
                });
            } else if (!current.Folder.empty()) {
                report.Notices.push_back("No matching files in " + current.Folder);
            }
        };
        for (int i = 0; i < count && !stopped; ++i) {
            const std::string& line = batch.Lines[static_cast<size_t>(i)];
            if (stepLines) progress.StepProgress();
            if (batch.Highlight) batch.Highlight(i);
            if (!IsBlankLine(line)) {
                ++named;
                if (!planned[static_cast<size_t>(i)]) {
                    ++missing;
                    report.Notices.push_back(NotFoundNotice(line));
                    std::error_code ec;
                    if (std::filesystem::is_directory(line, ec)) folderNotices.push_back(report.Notices.back());
                }
            }
            if (batch.Mode != TGroupMode::AllFilesToOne || i == 0) {
                // A line opens a group only when the plan has one for it.
                if (next < plan.size() && (batch.Mode == TGroupMode::AllFilesToOne || plan[next].FirstLine == i)) {
                    current = plan[next++];
                    nextInput = 0;
                    currentCount = 0;
                    added.clear();
                    groupOpen = true;
                    batch.BeginGroup(current.Output);
                }
            }
            if (!groupOpen) continue;
            for (; nextInput < current.Inputs.size() && current.Lines[nextInput] == i && !stopped; ++nextInput) {
                const std::string& input = current.Inputs[nextInput];
                ++inputsTaken;
                // Deleted since the plan: skipped and named, as a file not
                // found when its turn comes.
                bool gone = !FileExistsNonEmpty(input);
                if (!gone) {
                    try {
                        const int n = batch.AddFile(input, progress);
                        if (batch.OwnOutputsByAdd) keepExisting([&] { return ownOutputs(input); });
                        if (n > 0) {
                            currentCount += n;
                            added.push_back(input);
                        }
                    } catch (const StmxStopped& e) {
                        stopped = true;  // the file's own outputs in work unwritten, the group too
                        stop = e;
                        break;
                    } catch (const StmxFileRefusal& e) {
                        report.Notices.push_back(e.what());
                    } catch (const StmxError&) {
                        // Deleted between the look and the open.
                        if (FileExistsNonEmpty(input)) throw;
                        gone = true;
                    }
                }
                if (gone) {
                    if (!folderMode) ++missing;
                    report.Notices.push_back(NotFoundNotice(input));
                }
                if (stopEndsJob()) stopped = true;
            }
            if (stopped) break;
            if (batch.Mode != TGroupMode::AllFilesToOne) {
                try {
                    closeGroup();
                } catch (const StmxStopped& e) {
                    stopped = true;  // the group's output unwritten
                    stop = e;
                    break;
                }
                if (stopEndsJob()) stopped = true;
            }
        }
        if (!stopped && groupOpen) {
            try {
                closeGroup();
            } catch (const StmxStopped& e) {
                stopped = true;
                stop = e;
            }
        }
        totalCount = static_cast<int>(report.Written.size());
    } catch (const StmxStopped& e) {
        stopped = true;  // read while the job's own files were loaded (Prepare)
        stop = e;
    } catch (const std::exception& e) {
        failed = true;
        // The outputs complete before the failure stay, named with what the
        // user listed and was not tried (none when it came before the first:
        // its message says why on its own): the files, or in folder mode the
        // folders not begun.
        std::vector<std::string> complete = kept;
        complete.insert(complete.end(), finishedAfterStop.begin(), finishedAfterStop.end());
        std::vector<std::string> notTried;
        if (folderMode && next > 0) {
            RunBesideEvents(nullptr, [&] {
                for (size_t g = next; g < plan.size(); ++g)
                    if (IsFolder(plan[g].Folder)) notTried.push_back(plan[g].Folder);
            });
        } else if (!folderMode && inputsTaken > 0) {
            notTried = ListedFilesFrom(planInputs, inputsTaken);
        }
        message = FailedJobMessage(e, report.Notices, complete, notTried, folderMode ? "listed folder" : "listed file");
        failureKind = JobEndKindOf(e);
    }

    if (stopped) {
        report.Outcome = TBatchOutcome::Stopped;
        // The groups written before the Stop are complete, and stay.
        message = StoppedJobMessage(stop, report.Notices, kept, finishedAfterStop);
    } else if (failed) {
        report.Outcome = TBatchOutcome::Failed;
    } else if (totalCount == 0) {
        report.Outcome = TBatchOutcome::NothingWritten;
        // When not one listed line was found, the message says so alone.
        message = missing == named ? BatchFinalMessage(NoFilesProcessedMsg, folderNotices)
                                   : BatchFinalMessage(NoFilesProcessedMsg, report.Notices);
    } else {
        report.Outcome = TBatchOutcome::Finished;
        message = FinishedJobMessage(FinishedMsg, report.Notices, withStop && progress.Stopped(), finishedAfterStop);
    }
    if (batch.Cleanup) batch.Cleanup();
    progress.EndProgress();
    if (batch.Refresh) batch.Refresh();
    report.Message = message;
    ShowJobEndMessage(message,
                      report.Outcome == TBatchOutcome::Failed ? failureKind : BatchEndKind(report.Outcome));
    return report;
}
