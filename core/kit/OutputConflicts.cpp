#include "OutputConflicts.h"

#include <unordered_set>

#include "FileNames.h"
#include "StmxErrors.h"

std::string OutputReplacesInputMessage(const std::string& output, const std::string& input) {
    return "The output file " + output + " would replace the input file " + input + ". Nothing was done.";
}

std::string OutputConflictMessage(const std::vector<TPlannedOutput>& outputs, const std::vector<std::string>& inputs) {
    const TOutputConflict c = FindOutputConflict(outputs, inputs);
    if (c.Output == TOutputConflict::None) return std::string();
    const TPlannedOutput& out = outputs[c.Output];
    if (c.ReplacedInput != TOutputConflict::None) return OutputReplacesInputMessage(out.Output, inputs[c.ReplacedInput]);
    return "The files " + outputs[c.EarlierOutput].Source + " and " + out.Source + " would both be written to " +
           out.Output + ". Nothing was done.";
}

void RefuseOutputReplacingInput(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (!input.empty() && SameFilePath(output, input))
            throw StmxRefusal(OutputReplacesInputMessage(output, input));
}

TOutputConflict FindOutputConflict(const std::vector<TPlannedOutput>& outputs, const std::vector<std::string>& inputs) {
    // Each distinct name is resolved once: the outputs of one input share
    // their source and their folder, a list may repeat a file.
    TNameResolver names;
    TSameFileIndex inputIndex;
    for (const auto& in : inputs) inputIndex.Add(names.Resolve(in));

    // The earlier outputs with their sources. An output named as an earlier
    // one from a source named as that one's (the same line listed again)
    // finds nothing the earlier one does not, and is left out of the index.
    TSameFileIndex earlier;
    std::vector<size_t> earlierOutput;
    std::vector<const TResolvedName*> earlierSource;
    std::unordered_set<std::string> indexedPairs;
    TOutputConflict conflict;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const TResolvedName& output = names.Resolve(outputs[i].Output);
        const size_t input = inputIndex.FindFirst(output);
        if (input != TSameFileIndex::NoEntry) {
            conflict.Output = i;
            conflict.ReplacedInput = input;
            return conflict;
        }
        const TResolvedName& source = names.Resolve(outputs[i].Source);
        const size_t clash =
            earlier.FindFirst(output, [&](size_t e) { return !SameFile(*earlierSource[e], source); });
        if (clash != TSameFileIndex::NoEntry) {
            conflict.Output = i;
            conflict.EarlierOutput = earlierOutput[clash];
            return conflict;
        }
        if (indexedPairs.insert(outputs[i].Output + '\0' + outputs[i].Source).second) {
            earlier.Add(output);
            earlierOutput.push_back(i);
            earlierSource.push_back(&source);
        }
    }
    return conflict;
}

