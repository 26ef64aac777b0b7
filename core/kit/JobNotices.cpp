#include "JobNotices.h"

#include <filesystem>
#include <string_view>

#include "BesideEvents.h"
#include "OutputSet.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uInitDir01.h"

namespace {
// A message's details begin after its first empty line.
constexpr std::string_view DetailsBreak = "\r\n\r\n";

// The line that counts the outputs a stopped job keeps from before the
// Stop, and from its work when it came; `end` closes it.
std::string KeptOutputsLine(size_t kept, const char* end) {
    if (kept == 1) return std::string("1 output written before the Stop is complete and kept") + end;
    return std::to_string(kept) + " outputs written before the Stop are complete and kept" + end;
}
std::string FinishedAfterStopLine(size_t finished, const char* end) {
    if (finished == 1) return std::string("1 output in work when the Stop came was finished and kept") + end;
    return std::to_string(finished) + " outputs in work when the Stop came were finished and kept" + end;
}

// A job's end message apart: its words with the notices after them, one per
// line, and its details (after its first empty line).
void WordsWithNotices(const std::string& message, const std::vector<std::string>& notices, std::string& words,
                      std::string& details) {
    words = message;
    details.clear();
    if (const size_t at = words.find(DetailsBreak); at != std::string::npos) {
        details = words.substr(at + DetailsBreak.size());
        words.erase(at);
    }
    words = BatchFinalMessage(words, notices);
}

// The files one per line.
std::string FileLines(const std::vector<std::string>& files) {
    std::string lines;
    for (const std::string& file : files) lines += (lines.empty() ? "" : "\r\n") + file;
    return lines;
}
}  // namespace

std::string BatchFinalMessage(const std::string& head, const std::vector<std::string>& notices) {
    std::string message = head;
    for (const auto& n : notices) message += (message.empty() ? "" : "\n") + n;
    return message;
}

std::string NotFoundNotice(const std::string& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) return file + ": a folder, not a file, skipped";
    return file + ": not found, skipped";
}

bool IsBlankLine(const std::string& line) { return TrimBlanks(line).empty(); }

bool StopLeavesNothing(bool outputInWork, size_t itemsLeft) { return !outputInWork && itemsLeft == 0; }

size_t ItemsFrom(const std::vector<std::string>& files, size_t from) { return ListedFilesFrom(files, from).size(); }

std::vector<std::string> ListedFilesFrom(const std::vector<std::string>& files, size_t from) {
    std::vector<std::string> listed;
    // A look at each file: seconds for thousands on a slow file system.
    RunBesideEvents(nullptr, [&] {
        for (size_t i = from; i < files.size(); ++i)
            if (FileExistsNonEmpty(files[i])) listed.push_back(files[i]);
    });
    return listed;
}

std::string FailedListNote(const std::vector<std::string>& kept, const std::vector<std::string>& notTried,
                           const std::string& item) {
    if (kept.empty() && notTried.empty()) return "";
    const bool both = !kept.empty() && !notTried.empty();
    const char* end = both ? "." : ":";
    std::string lines, details;
    if (!kept.empty()) {
        lines = kept.size() == 1 ? "1 output written before the failure is complete and kept"
                                 : std::to_string(kept.size()) + " outputs written before the failure are complete and kept";
        lines += end;
        details = (both ? "Written before the failure:\r\n" : "") + FileLines(kept);
    }
    if (!notTried.empty()) {
        lines += (lines.empty() ? "" : "\r\n") +
                 (notTried.size() == 1 ? "1 " + item + " was not tried"
                                       : std::to_string(notTried.size()) + " " + item + "s were not tried") + end;
        details += (details.empty() ? "" : "\r\n") + std::string(both ? "Not tried:\r\n" : "") + FileLines(notTried);
    }
    return lines + std::string(DetailsBreak) + details;
}

std::string FailedJobMessage(const std::exception& e, const std::vector<std::string>& notices,
                             const std::vector<std::string>& kept, const std::vector<std::string>& notTried,
                             const std::string& item) {
    // A result taken back as the job failed is the output in work: the
    // outputs before it stay, and the words are of it alone.
    const TResultTakenBack* takenBack = ResultTakenBackOf(e);
    std::string text, details;
    WordsWithNotices(!kept.empty() && takenBack ? FailedOutputInWorkMessage(takenBack->Cause(), takenBack->Removal())
                                                : std::string(e.what()),
                     notices, text, details);
    if (!details.empty()) text += std::string(DetailsBreak) + details;
    return WithNoteAdded(text, FailedListNote(kept, notTried, item));
}

std::string FinishedJobMessage(const std::string& head, const std::vector<std::string>& notices, bool stopped,
                               const std::vector<std::string>& finishedAfterStop) {
    if (finishedAfterStop.empty()) {
        std::vector<std::string> all = notices;
        if (stopped) all.push_back(StopAfterLastOutputNotice);
        return BatchFinalMessage(head, all);
    }
    const std::string line = finishedAfterStop.size() == 1
                                 ? "The Stop came while 1 output was in work: it was finished and kept:"
                                 : "The Stop came while " + std::to_string(finishedAfterStop.size()) +
                                       " outputs were in work: they were finished and kept:";
    std::vector<std::string> all = notices;
    all.push_back(line);
    return BatchFinalMessage(head, all) + std::string(DetailsBreak) + FileLines(finishedAfterStop);
}

std::string StoppedJobMessage(const StmxStopped& stop, const std::vector<std::string>& notices,
                              const std::vector<std::string>& kept, const std::vector<std::string>& finishedAfterStop) {
    const bool keeps = !kept.empty() || !finishedAfterStop.empty();
    // A Stop read in the commit of the output in work took back that output
    // only: the outputs before it stay, and the words are of it alone.
    const std::string& words = keeps && !stop.InWorkMessage().empty() ? stop.InWorkMessage() : stop.Message();
    std::string text, details;
    WordsWithNotices(words.empty() ? std::string(ForcedStopMessage) : words, notices, text, details);
    if (!keeps) return details.empty() ? text : text + std::string(DetailsBreak) + details;
    const bool both = !kept.empty() && !finishedAfterStop.empty();
    const auto add = [&details](const std::string& more) {
        details += (details.empty() ? "" : "\r\n") + more;
    };
    if (!kept.empty()) {
        text += "\r\n" + KeptOutputsLine(kept.size(), both ? "." : ":");
        if (both) add("Written before the Stop:");
        add(FileLines(kept));
    }
    if (!finishedAfterStop.empty()) {
        text += "\r\n" + FinishedAfterStopLine(finishedAfterStop.size(), both ? "." : ":");
        if (both) add("Finished after the Stop:");
        add(FileLines(finishedAfterStop));
    }
    return text + std::string(DetailsBreak) + details;
}

std::string JobEndMessageOf(const std::exception& e) {
    if (const auto* stop = dynamic_cast<const StmxStopped*>(&e)) return StoppedJobMessage(*stop);
    return e.what();
}

TMessageKind JobEndKindOf(const std::exception& e) {
    if (dynamic_cast<const StmxStopped*>(&e) || dynamic_cast<const StmxRefusal*>(&e))
        return TMessageKind::Warning;
    return TMessageKind::Error;
}
