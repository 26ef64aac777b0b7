#include "JobNotices.h"

#include <filesystem>
#include <string_view>
#include <utility>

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
// Stop, and from its work when it came.
std::string KeptOutputsLine(size_t kept) {
    if (kept == 1) return "1 output written before the Stop is complete and kept";
    return std::to_string(kept) + " outputs written before the Stop are complete and kept";
}
std::string FinishedAfterStopLine(size_t finished) {
    if (finished == 1) return "1 output in work when the Stop came was finished and kept";
    return std::to_string(finished) + " outputs in work when the Stop came were finished and kept";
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

// The heading of the lines of the output in work (the earlier files of its
// names left as they were, the files not taken back) among other lists.
constexpr const char* OutputInWorkHeading = "The output in work:";

// A list of a job's end message's details: the line of the message that
// counts it (none for the output in work's, which its words say), the
// heading it takes when the details hold another list, and its lines.
struct TDetailsList {
    std::string Count;
    const char* Heading;
    std::string Lines;
};

// Adds to a message's words the lines that count its lists (each closed by
// ":" when its list is the only one, else by "."), and to its details the
// lists, under a heading each when there are more than one.
void AddLists(const std::vector<TDetailsList>& lists, std::string& words, std::string& details) {
    const bool headed = lists.size() > 1;
    for (const TDetailsList& list : lists) {
        if (!list.Count.empty()) words += (words.empty() ? "" : "\r\n") + list.Count + (headed ? "." : ":");
        if (headed) details += (details.empty() ? "" : "\r\n") + std::string(list.Heading);
        details += (details.empty() ? "" : "\r\n") + list.Lines;
    }
}

// The lists of a failed list job: its complete outputs and the items not
// tried.
void AddFailedLists(std::vector<TDetailsList>& lists, const std::vector<std::string>& kept,
                    const std::vector<std::string>& notTried, const std::string& item) {
    if (!kept.empty())
        lists.push_back({kept.size() == 1 ? "1 output written before the failure is complete and kept"
                                          : std::to_string(kept.size()) +
                                                " outputs written before the failure are complete and kept",
                         "Written before the failure:", FileLines(kept)});
    if (!notTried.empty())
        lists.push_back({notTried.size() == 1 ? "1 " + item + " was not tried"
                                              : std::to_string(notTried.size()) + " " + item + "s were not tried",
                         "Not tried:", FileLines(notTried)});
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
    std::vector<TDetailsList> lists;
    AddFailedLists(lists, kept, notTried, item);
    if (lists.empty()) return "";
    std::string lines, details;
    AddLists(lists, lines, details);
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
    // The details of a result taken back are the output in work's lines:
    // a list among the others.
    std::vector<TDetailsList> lists;
    if (takenBack && !details.empty()) lists.push_back({"", OutputInWorkHeading, std::exchange(details, {})});
    AddFailedLists(lists, kept, notTried, item);
    AddLists(lists, text, details);
    return details.empty() ? text : text + std::string(DetailsBreak) + details;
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
    // The details of the Stop's words are the output in work's lines: a list
    // among the others.
    std::vector<TDetailsList> lists;
    if (!details.empty()) lists.push_back({"", OutputInWorkHeading, std::exchange(details, {})});
    if (!kept.empty()) lists.push_back({KeptOutputsLine(kept.size()), "Written before the Stop:", FileLines(kept)});
    if (!finishedAfterStop.empty())
        lists.push_back({FinishedAfterStopLine(finishedAfterStop.size()), "Finished after the Stop:",
                         FileLines(finishedAfterStop)});
    AddLists(lists, text, details);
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
