#include "OutputMessages.h"

#include <cmath>
#include <cstring>

#include "MemoryBudget.h"

std::string WithReason(const std::string& Message, const std::string& Reason) {
    return Reason.empty() ? Message : Message + ": " + Reason;
}

std::string CantWriteMessage(const std::string& file, const std::string& reason) {
    return WithReason("Can't write " + file, reason);
}

std::string CantWriteMessageFor(const std::string& file, int error) {
    return CantWriteMessage(file, error ? std::strerror(error) : "");
}

std::string NoRoomForEarlierCopiesReason(const std::string& target, int files, int64_t bytes, int64_t freeBytes,
                                         const std::string& systemReason) {
    // The free room rounded down, the need up: the two figures differ.
    constexpr long double mb = 1024.0L * 1024.0L;
    const std::string what = files == 1 ? "a copy of its earlier version"
                                        : "copies of the earlier versions of " + std::to_string(files) +
                                              " files of this result";
    return "no room beside " + target + " for " + what + " (" + MegabytesText(static_cast<long double>(bytes)) +
           "), kept until the new result is in place: " +
           (freeBytes < 0 ? systemReason : MegabytesText(std::floor(freeBytes / mb) * mb) + " free");
}
