#pragma once
// The check every job that writes several outputs makes before it writes
// the first: no output may replace one of the job's inputs (in any spelling,
// through links too), and no two sources may write one file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An output a job will write, and what writes it: its input, folder or group.
struct TPlannedOutput {
    std::string Output, Source;
};

// The first conflict among a job's planned outputs, taken in their order:
// for each output, first the inputs in their order (an output that is one of
// them would replace it), then the earlier outputs (two sources that would
// write one file; a source listed twice writes its outputs twice, which is
// allowed). Names compare as SameFilePath compares them; each name is
// resolved once, so the check takes time about linear in the names.
struct TOutputConflict {
    static constexpr size_t None = SIZE_MAX;
    size_t Output = None;         // the output in conflict; None when there is none
    size_t ReplacedInput = None;  // the input it would replace
    size_t EarlierOutput = None;  // else the earlier output of another source on its file
};
TOutputConflict FindOutputConflict(const std::vector<TPlannedOutput>& outputs, const std::vector<std::string>& inputs);
// "The output file ... would replace the input file ... Nothing was done."
std::string OutputReplacesInputMessage(const std::string& output, const std::string& input);
// The refusal of a job's plan: the message of its first conflict ("The output
// file ... would replace the input file ..." or "The files <source> and
// <source> would both be written to <output>. Nothing was done."), or ""
// when there is none.
std::string OutputConflictMessage(const std::vector<TPlannedOutput>& outputs, const std::vector<std::string>& inputs);
// The check of a job with one output: throws StmxError with that message
// when output names one of inputs (empty names are skipped).
void RefuseOutputReplacingInput(const std::string& output, const std::vector<std::string>& inputs);
