#include "JobNotices.h"

#include "TextNum.h"

std::string BatchFinalMessage(const std::string& head, const std::vector<std::string>& notices) {
    std::string message = head;
    for (const auto& n : notices) message += (message.empty() ? "" : "\n") + n;
    return message;
}

std::string NotFoundNotice(const std::string& file) { return file + ": not found, skipped"; }

bool IsBlankLine(const std::string& line) { return TrimBlanks(line).empty(); }
