#include "JobNotices.h"

std::string BatchFinalMessage(const std::string& head, const std::vector<std::string>& notices) {
    std::string message = head;
    for (const auto& n : notices) message += (message.empty() ? "" : "\n") + n;
    return message;
}

std::string NotFoundNotice(const std::string& file) { return file + ": not found, skipped"; }

bool IsBlankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}
