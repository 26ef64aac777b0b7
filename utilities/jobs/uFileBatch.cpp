#include "uFileBatch.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "BesideEvents.h"
#include "FileNames.h"
#include "OutputSet.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uInitDir01.h"

namespace {
struct TLinePlan {
    int Index;
    std::string Input, Output;
};

std::vector<TLinePlan> PlanLines(const TFileBatch& batch) {
    std::vector<TLinePlan> plan;
    for (int i = 0; i < static_cast<int>(batch.Lines.size()); ++i) {
        const std::string& line = batch.Lines[static_cast<size_t>(i)];
        if (!FileExistsNonEmpty(line)) continue;
        for (const auto& out : BatchOutputsOf(batch, line)) plan.push_back({i, line, out});
    }
    return plan;
}
}  // namespace

TMessageKind BatchEndKind(TBatchOutcome outcome) {
    switch (outcome) {
        case TBatchOutcome::Finished: return TMessageKind::Information;
        case TBatchOutcome::Failed: return TMessageKind::Error;
        default: return TMessageKind::Warning;
    }
}

std::vector<std::string> BatchOutputsOf(const TFileBatch& batch, const std::string& input) {
    if (batch.OutputsOf) return batch.OutputsOf(input);
    return {batch.OutputOf(input)};
}

std::string CheckBatchOutputs(const TFileBatch& batch) {
    const std::vector<TLinePlan> plan = PlanLines(batch);
    std::vector<TPlannedOutput> outputs;
    std::vector<std::string> inputs;
    for (const auto& p : plan) {
        outputs.push_back({p.Output, p.Input});
        inputs.push_back(p.Input);
    }
    for (const auto& other : batch.OtherInputs)
        if (!other.empty()) inputs.push_back(other);
    return OutputConflictMessage(outputs, inputs);
}

TBatchReport RunFileBatch(const TFileBatch& batch, TProgress& progress) {
    TBatchReport report;
    // The check looks at every listed file and output (seconds over a slow
    // file system): on a worker, beside the events of the job's scope, as a
    // commit's work.
    RunBesideEvents(nullptr, [&] { report.Message = CheckBatchOutputs(batch); });
    if (!report.Message.empty()) {
        report.Outcome = TBatchOutcome::Refused;
        if (batch.Cleanup) batch.Cleanup();
        ShowJobEndMessage(report.Message, TMessageKind::Warning);
        return report;
    }

    const int count = static_cast<int>(batch.Lines.size());
    const bool pageProgress = batch.ProgressKind != TBatchProgressKind::ByEngine;
    TBatchOutcome outcome = TBatchOutcome::NothingWritten;
    std::string message;
    bool ended = false;  // stopped or failed
    StmxStopped stop;  // with a message of its own when read in an engine's commit
    TMessageKind failureKind = TMessageKind::Error;  // an engine's refusal (StmxRefusal) warns
    std::exception_ptr failure;  // what ended the batch, said once the outputs kept are known
    int named = 0, missing = 0;  // lines naming something; of them, not found
    // The outputs that took their names once a Stop was confirmed: in work
    // as it came (the engine finishes its file all the same, as the converter
    // and the filter do), finished after it.
    std::set<std::string> placedAfterStop;
    const TPlacedOutputs placed(progress, [&](const std::string& target, bool afterStop) {
        if (afterStop) placedAfterStop.insert(target);
    });
    std::vector<std::string> folderNotices;  // folders listed, skipped
    // A Stop confirmed in any file holds to the batch's end.
    const TProgressJob job(progress);
    // Engines that show their own progress show it in the batch's window,
    // which stays from the first file to the last.
    TItemProgress itemProgress(progress);
    TProgress& engineProgress = pageProgress ? progress : itemProgress;
    // The line after the one in work: a failure there leaves the listed
    // files from it on untried. A failure before the first line (in
    // Prepare) tried none: its message says why on its own.
    std::optional<size_t> nextLine;
    try {
        if (batch.Prepare) batch.Prepare();
        if (count > 0) {
            // The window stays up to the end of the batch, so that Stop can be
            // asked for during the last files too (closing at the last steps
            // would leave a one-file batch without Stop).
            const bool buttons = batch.ProgressKind != TBatchProgressKind::PerLineSimple;
            progress.StartListProgress(count, buttons, buttons);
        }
        bool finishing = false;  // a Stop was read with nothing left: no engine runs any more
        for (int i = 0; i < count && !ended; ++i) {
            nextLine = static_cast<size_t>(i) + 1;
            const std::string& line = batch.Lines[static_cast<size_t>(i)];
            if (pageProgress) progress.StepProgress();
            if (batch.Highlight) batch.Highlight(i);
            if (!IsBlankLine(line)) ++named;
            if (!FileExistsNonEmpty(line)) {
                // Skipped, and named unless the line names nothing.
                if (!IsBlankLine(line)) {
                    ++missing;
                    report.Notices.push_back(NotFoundNotice(line));
                    std::error_code ec;
                    if (std::filesystem::is_directory(line, ec)) folderNotices.push_back(report.Notices.back());
                }
            } else if (!finishing) {
                const std::vector<std::string> outputs = BatchOutputsOf(batch, line);
                bool stopped = false;
                TLineResult result;
                try {
                    if (batch.ConvertAll)
                        result = batch.ConvertAll(line, outputs, engineProgress, stopped);
                    else
                        result = batch.Convert(line, outputs.front(), engineProgress, stopped);
                } catch (const StmxStopped& e) {
                    stopped = true;
                    stop = e;
                } catch (const StmxFileRefusal& e) {
                    result = TLineResult{false, e.what()};
                } catch (const StmxError&) {
                    // A file deleted between the look and the engine's open
                    // is skipped as one not found; anything else ends the job.
                    if (FileExistsNonEmpty(line)) throw;
                    ++missing;
                    result = TLineResult{false, NotFoundNotice(line)};
                }
                if (stopped) {
                    // The engine left its output unwritten.
                    ended = true;
                    break;
                }
                if (result.Written) report.Written.insert(report.Written.end(), outputs.begin(), outputs.end());
                if (!result.Notice.empty()) report.Notices.push_back(result.Notice);
            }
            // The flag is read after the line: the file being converted when
            // Stop was pressed is finished first (when its engine does not
            // end it itself).
            if (progress.Stopped() && !finishing) {
                if (StopLeavesNothing(false, ItemsFrom(batch.Lines, static_cast<size_t>(i) + 1)))
                    finishing = true;
                else
                    ended = true;
            }
        }
        if (ended) outcome = TBatchOutcome::Stopped;
    } catch (const StmxStopped& e) {
        // Read while the job's own files were loaded (Prepare).
        ended = true;
        outcome = TBatchOutcome::Stopped;
        stop = e;
    } catch (const std::exception& e) {
        // StmxError carries the user's message; anything else is reported as
        // it comes rather than leaving the window disabled.
        ended = true;
        outcome = TBatchOutcome::Failed;
        failure = std::current_exception();
        failureKind = JobEndKindOf(e);
    }
    // The outputs complete at a Stop or a failure stay: the message names
    // those on disk, written before it and finished after a Stop.
    // Looked at beside the events of the job's scope: thousands of outputs
    // take seconds over a slow file system.
    std::vector<std::string> writtenBeforeStop, finishedAfterStop;
    RunBesideEvents(nullptr, [&] {
        for (const std::string& out : report.Written) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(out, ec))
                (placedAfterStop.count(out) ? finishedAfterStop : writtenBeforeStop).push_back(out);
        }
    });
    if (outcome == TBatchOutcome::Failed) {
        std::vector<std::string> kept = writtenBeforeStop;
        kept.insert(kept.end(), finishedAfterStop.begin(), finishedAfterStop.end());
        const std::vector<std::string> notTried =
            nextLine ? ListedFilesFrom(batch.Lines, *nextLine) : std::vector<std::string>{};
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            message = FailedJobMessage(e, report.Notices, kept, notTried);
        }
    }
    if (outcome == TBatchOutcome::Stopped)
        message = StoppedJobMessage(stop, report.Notices, writtenBeforeStop, finishedAfterStop);
    if (!ended) {
        if (report.Written.empty()) {
            outcome = TBatchOutcome::NothingWritten;
            // When not one listed file was found, the message says so alone
            // (but for folders listed, named as such); a list of folders only
            // names them.
            const bool onlyFolders = missing > 0 && folderNotices.size() == static_cast<size_t>(missing);
            message = missing == named && !onlyFolders ? BatchFinalMessage(NoListedFileMsg, folderNotices)
                                                       : BatchFinalMessage("", report.Notices);
        } else {
            outcome = TBatchOutcome::Finished;
            message = FinishedJobMessage(FinishedMsg, report.Notices, progress.Stopped(), finishedAfterStop);
        }
    }

    if (batch.Cleanup) batch.Cleanup();
    // Ends the progress window on every way out (after a confirmed Abort this
    // ends the program, the partial output being already removed).
    progress.EndProgress();
    if (batch.Refresh) batch.Refresh();
    report.Outcome = outcome;
    report.Message = message;
    ShowJobEndMessage(message, outcome == TBatchOutcome::Failed ? failureKind : BatchEndKind(outcome));
    return report;
}
