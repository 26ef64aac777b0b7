/*
 * Builds the refusal and failure texts for outputs: a message with an optional reason after a
 * colon, and the longer reason given when copies of earlier versions find no room, whose sizes are
 * put into words by MegabytesText.
 */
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

// An error number of 0 gives an empty reason, so the message ends at the file name.
std::string CantWriteMessageFor(const std::string& file, int error) {
    return CantWriteMessage(file, error ? std::strerror(error) : "");
}

std::string NoRoomForEarlierCopiesReason(const std::string& target, int copies, int newFiles, int64_t bytes,
                                         int64_t freeBytes, const std::string& systemReason) {
    // The need rounded up, the free room down: what is to be freed is never
    // said smaller than it is.
    constexpr long double mb = 1024.0L * 1024.0L;
    const std::string what = copies == 1 ? "a copy of its earlier version"
                                         : "copies of the earlier versions of " + std::to_string(copies) +
                                               " files of this result";
    // The wording follows both counts: for example, newFiles 3 and copies 1 give "its 3 new files
    // and the copy".
    const std::string whose = newFiles == 1 && copies == 1 ? "the new file and the copy"
                              : newFiles == 1              ? "its new file and the copies"
                                                           : "its " + std::to_string(newFiles) + " new files and " +
                                                    (copies == 1 ? "the copy" : "the copies");
    const std::string need = whose + " need " + MegabytesText(static_cast<long double>(bytes));
    std::string said;
    // The free room is floored to whole megabytes before MegabytesText rounds up. For example,
    // 21,495,808 free bytes (20.5 MB) are shown as 20 MB.
    if (freeBytes < 0)
        said = need + ": " + systemReason;
    else if (freeBytes < bytes)
        said = need + ", " + MegabytesText(std::floor(freeBytes / mb) * mb) + " free";
    else
        said = need + ", " + MegabytesText(std::floor(freeBytes / mb) * mb) + " free now (" + systemReason +
               " as the copies were made)";
    return "no room beside " + target + " for " + what + ", kept until the new result is in place: " + said;
}
