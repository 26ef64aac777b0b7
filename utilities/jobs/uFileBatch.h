#pragma once
// The file batch of the utilities pages, free of widgets so that it can be
// driven by tests: the page checks its own entries, then hands the list, the
// output naming and one engine call per line to RunFileBatch.
//
// The batch refuses to start when an output would replace one of the job's
// inputs or when two different inputs would be written to the same output
// (an input may have several outputs: all are checked); the check runs on a
// worker beside the events of the job's scope (see BesideEvents.h), and
// calls OutputOf or OutputsOf there. Then it walks the
// list top to bottom, highlights each line, skips lines that name no
// existing file when their turn comes (each named in a notice, "<file>: not
// found, skipped", but blank lines), calls the engine, and ends with
// "Finished" (only when something was written), "You forced a Stop!" after a
// Stop that leaves work undone (an engine that ends its file at the Stop, or
// a file still to come: see StopLeavesNothing; a Stop read in an engine's
// commit ends it with the Stop's own message), naming the outputs written
// before it (complete, they stay), or the engine's message after a failure.
// The message is of the information kind when the batch finished, of the
// error kind after a failure (but a refusal), else a warning. An engine that refuses one
// file (StmxFileRefusal) gives a notice, and the batch goes on with the next
// file; notices come with the final message, in the order of the lines. The
// shell views are refreshed at every end but a refusal. The progress window
// stays up to the end of the batch; engines that show their own progress
// (ByEngine) show it in that window, file after file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "JobNotices.h"
#include "OutputConflicts.h"

class TProgress;

enum class TBatchProgressKind {
    PerLine,        // the batch steps a progress with Stop and Abort, one step per line
    PerLineSimple,  // the same without Stop and Abort (closes itself at the end)
    ByEngine        // each engine call shows its own progress (in the batch's window) and reports a stop
};

enum class TBatchOutcome {
    Refused,         // an output would replace an input, or two inputs share an output
    Finished,        // at least one output was written, no stop
    NothingWritten,  // no line named an existing file
    Stopped,         // the user stopped the batch
    Failed           // an engine failed with a message
};

// What one engine call did: most engines write their output or throw; some
// write nothing for a file (an empty frame range) and say why.
struct TLineResult {
    bool Written = true;
    std::string Notice;  // shown with the final message when not empty
};

struct TFileBatch {
    std::vector<std::string> Lines;  // the list as shown, one file name per line
    // The output name of one input (the input with its extension replaced).
    std::function<std::string(const std::string& input)> OutputOf;
    // Instead, several outputs per input (may be empty); then ConvertAll
    // writes them in one call per input.
    std::function<std::vector<std::string>(const std::string& input)> OutputsOf;
    // Further inputs of the job (a transformation matrix, a ROI table): no
    // output may replace them either.
    std::vector<std::string> OtherInputs;
    TBatchProgressKind ProgressKind = TBatchProgressKind::PerLine;
    // One engine call; set Stopped (or throw StmxStopped) when the engine
    // ended its file at a Stop, its output unwritten. A failure throws
    // StmxError with its message.
    std::function<TLineResult(const std::string& input, const std::string& output, TProgress& progress,
                              bool& Stopped)>
        Convert;
    std::function<TLineResult(const std::string& input, const std::vector<std::string>& outputs,
                              TProgress& progress, bool& Stopped)>
        ConvertAll;
    std::function<void(int lineIndex)> Highlight;  // may be empty
    std::function<void()> Refresh;                 // may be empty
    // Loads what the whole job needs (a matrix), after the outputs were
    // checked and before the first line; may throw StmxError; may be empty.
    std::function<void()> Prepare;
    std::function<void()> Cleanup;  // frees what the job loaded, on every way out; may be empty
};

// The outputs of one input: OutputsOf, or the one of OutputOf.
std::vector<std::string> BatchOutputsOf(const TFileBatch& batch, const std::string& input);

struct TBatchReport {
    TBatchOutcome Outcome = TBatchOutcome::NothingWritten;
    std::vector<std::string> Written;  // outputs written, in list order
    std::vector<std::string> Notices;  // what the engines said of files they did not write
    std::string Message;               // the message shown at the end (or the refusal)
};

// Lines that name an existing file, with the output each would get, are
// checked before anything runs; the message of the first conflict, or "".
std::string CheckBatchOutputs(const TFileBatch& batch);


// Runs the batch; shows exactly one message at its end, as the job's end
// message (ShowJobEndMessage).
TBatchReport RunFileBatch(const TFileBatch& batch, TProgress& progress);
// The kind of a batch's end message: information when it finished, an
// error when it failed (a warning when an engine refused what the user
// gave, StmxRefusal), else (refused, stopped, nothing written) a warning.
TMessageKind BatchEndKind(TBatchOutcome outcome);

// The messages of the batch.
inline const char* const FinishedMsg = "Finished";
inline const char* const ForcedStopMsg = ForcedStopMessage;
inline const char* const NoListedFileMsg = "None of the listed files exists: nothing was written.";
