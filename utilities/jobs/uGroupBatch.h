#pragma once
// The grouped batch of the utilities pages: files are gathered into groups,
// each group gives one output (an average, a cross-spectrum, ...). Free of
// widgets so that tests can drive it.
//
// Groups are all listed files into one named output, each listed file into
// its own output, or each listed folder into the folder's name plus an
// extension (its files found by the mask text as given, no subfolders).
// Before anything runs, every output the job knows of (the groups' outputs
// and what the hooks write of their own per input) is checked against every
// input: an output that would replace an input, or two sources written to
// one output, refuses the job (in time about linear in the names). The
// progress window shows from the start, over the plan and the check. The
// plan, the check and the looks at what a group or an add wrote run on a
// worker beside the events of the job's scope (see BesideEvents.h): the hooks
// that name outputs (OutputOf, GroupOutputsOf, and OwnOutputsOf unless it
// reads the inputs) may be called there. Then the page's hooks run: begin a
// group, add each of its files (the count grows by what the add returns: 1,
// or the epochs of a long file), write the group. One progress step per line;
// with Stop and Abort, Stop is read after every add and every group
// written, and the engines read it inside long files (StmxStopped): the
// output in work is not written (the open group's among them) and the job
// ends with "You forced a Stop!" (or the Stop's own message, when it was read
// in a commit), unless nothing is left (no group output in work, no planned
// file still to come; see StopLeavesNothing), when it ends as a finished one.
// The message of a stopped job names the complete files it keeps: those of
// the groups written, and the own outputs of the inputs done. A Stop
// confirmed in any phase holds to the job's end.
// A group to which nothing was added is not written. An error ends the job with its message;
// a file refused by its add (StmxFileRefusal) becomes a notice and the job
// goes on. A listed line that names nothing existing, and a file gone when
// its turn comes (deleted after the plan), are skipped and named in a
// notice ("<file>: not found, skipped"; blank lines are not named); when
// not one line was found the job ends with its own message alone. Cleanup
// frees the open group and what the job loaded on every way out. The
// progress window stays up to the end of the job.
#include <functional>
#include <string>
#include <vector>

#include "uFileBatch.h"

class TProgress;

enum class TGroupMode {
    AllFilesToOne,   // every listed file into OutputName
    EachFileToOwn,   // each listed file into OutputOf(file)
    EachFolderToOne  // each listed folder into FolderOutputName(folder, FolderExt)
};

struct TGroupBatch {
    std::vector<std::string> Lines;  // files, or folders in folder mode
    TGroupMode Mode = TGroupMode::AllFilesToOne;
    std::string OutputName;                                     // AllFilesToOne
    std::function<std::string(const std::string& input)> OutputOf;  // EachFileToOwn
    std::string FolderExt;   // EachFolderToOne: appended to the folder's name
    std::string FolderMask;  // EachFolderToOne: the folder's files (mask text as given)
    // What the hooks write of their own for one input ("-MinusAve.txt", the
    // per-epoch files of a long recording); may be empty.
    std::function<std::vector<std::string>(const std::string& input)> OwnOutputsOf;
    // AddFile writes the input's own outputs (complete once it returns);
    // else WriteGroup writes them with the group's.
    bool OwnOutputsByAdd = false;
    // OwnOutputsOf reads each input to name its outputs (slow for long
    // recordings): that pass then comes first, with a gauge of its own, one
    // step per line, and Stop when the job has it (a stop there writes
    // nothing); the window stays up through the check until the run.
    bool OwnOutputsReadInputs = false;
    // The files WriteGroup writes for a group's output name, when they are
    // not that name itself (results named after it); may be empty.
    std::function<std::vector<std::string>(const std::string& output)> GroupOutputsOf;
    // Further inputs of the job (a matrix, a band file).
    std::vector<std::string> OtherInputs;
    // PerLine (Stop and Abort) or PerLineSimple.
    TBatchProgressKind ProgressKind = TBatchProgressKind::PerLineSimple;
    // AddFile only opens and checks its file and WriteGroup reads the
    // group's files together, block by block (source images): in
    // AllFilesToOne mode the lines' progress steps are then WriteGroup's to
    // take as its work goes, one per line, not the adds'. (The pages with
    // such groups have no Stop.)
    bool ReadsInWrite = false;

    std::function<void()> Prepare;  // after the check, before the first line; may be empty
    std::function<void(const std::string& output)> BeginGroup;
    // Adds one file to the open group; returns what it counts for (0: nothing).
    std::function<int(const std::string& input, TProgress& progress)> AddFile;
    // Writes the open group (count > 0) and closes it.
    std::function<void(const std::string& output, int count, const std::vector<std::string>& inputs,
                       TProgress& progress)>
        WriteGroup;
    std::function<void()> Cleanup;  // may be empty
    std::function<void(int lineIndex)> Highlight;  // may be empty
    std::function<void()> Refresh;                 // may be empty
};

// The progress steps WriteGroup takes (one per line): the lines' count when
// the reads are in the write of one average of all files, else 0 (the
// batch steps per line).
int GroupWriteSteps(const TGroupBatch& batch);

// One group as the job plans it from the files that exist now.
struct TGroupPlan {
    int FirstLine = 0;                // the line that opens the group
    std::string Folder;               // folder mode: the folder line
    std::string Output;
    std::vector<int> Lines;           // per input, its line (folder mode: the folder's)
    std::vector<std::string> Inputs;  // existing files, in order
};

// The folder's path without a trailing "/", followed by ext.
std::string FolderOutputName(const std::string& folder, const std::string& ext);
std::vector<TGroupPlan> PlanGroups(const TGroupBatch& batch);
// The message of the first conflict among outputs and inputs, or "".
std::string CheckGroupOutputs(const TGroupBatch& batch, const std::vector<TGroupPlan>& plan);

// Runs the job; shows exactly one message at its end, as the job's end
// message (see ShowJobEndMessage).
TBatchReport RunGroupBatch(const TGroupBatch& batch, TProgress& progress);

inline const char* const NoFilesProcessedMsg = "No files were processed. No output!";
