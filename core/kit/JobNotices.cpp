#include "JobNotices.h"

#include "TextNum.h"
#include "uInitDir01.h"

std::string BatchFinalMessage(const std::string& head, const std::vector<std::string>& notices) {
    std::string message = head;
    for (const auto& n : notices) message += (message.empty() ? "" : "\n") + n;
    return message;
}

std::string NotFoundNotice(const std::string& file) { return file + ": not found, skipped"; }

bool IsBlankLine(const std::string& line) { return TrimBlanks(line).empty(); }

bool StopLeavesNothing(bool outputInWork, size_t itemsLeft) { return !outputInWork && itemsLeft == 0; }

size_t ItemsFrom(const std::vector<std::string>& files, size_t from) {
    size_t items = 0;
    for (size_t i = from; i < files.size(); ++i)
        if (FileExistsNonEmpty(files[i])) ++items;
    return items;
}
