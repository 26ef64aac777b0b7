#include "JobNotices.h"

#include <filesystem>
#include <string_view>

#include "OutputSet.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uInitDir01.h"

namespace {
// A message's details begin after its first empty line.
constexpr std::string_view DetailsBreak = "\r\n\r\n";

// The line that counts the outputs a stopped job keeps.
std::string KeptOutputsLine(size_t kept) {
    if (kept == 1) return "1 output written before the Stop is complete and kept:";
    return std::to_string(kept) + " outputs written before the Stop are complete and kept:";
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

size_t ItemsFrom(const std::vector<std::string>& files, size_t from) {
    size_t items = 0;
    for (size_t i = from; i < files.size(); ++i)
        if (FileExistsNonEmpty(files[i])) ++items;
    return items;
}

std::string StoppedJobMessage(const std::string& stopMessage, const std::vector<std::string>& notices,
                              const std::vector<std::string>& kept) {
    std::string text = stopMessage.empty() ? std::string(ForcedStopMessage) : stopMessage, details;
    if (const size_t at = text.find(DetailsBreak); at != std::string::npos) {
        details = text.substr(at + DetailsBreak.size());
        text.erase(at);
    }
    text = BatchFinalMessage(text, notices);
    if (kept.empty()) return details.empty() ? text : text + std::string(DetailsBreak) + details;
    // A Stop read in the commit of the output in work took back that output
    // only: the outputs before it stay.
    const std::string nothing = std::string("\r\n") + NothingWrittenWords;
    if (const size_t at = text.find(nothing); at != std::string::npos)
        text.replace(at, nothing.size(), "\r\nThe output in work was not written");
    text += "\r\n" + KeptOutputsLine(kept.size());
    for (const std::string& file : kept) details += (details.empty() ? "" : "\r\n") + file;
    return text + std::string(DetailsBreak) + details;
}

std::string JobEndMessageOf(const std::exception& e) {
    if (const auto* stop = dynamic_cast<const StmxStopped*>(&e)) return StoppedJobMessage(stop->Message());
    return e.what();
}

TMessageKind JobEndKindOf(const std::exception& e) {
    if (dynamic_cast<const StmxStopped*>(&e) || dynamic_cast<const StmxRefusal*>(&e))
        return TMessageKind::Warning;
    return TMessageKind::Error;
}
