#pragma once
// The words of the outputs' refusals and failures, shared by the outputs,
// the work files and the commits beneath them.
#include <cstdint>
#include <string>

// The reason given for an existing file that may not be replaced.
inline constexpr const char* WriteProtectedReason = "it is write-protected";

// A refusal message with the reason of a file check: Message + ": " + Reason,
// or Message alone when there is no reason.
std::string WithReason(const std::string& Message, const std::string& Reason);
// "Can't write <file>", followed by ": " and the reason when there is one.
std::string CantWriteMessage(const std::string& file, const std::string& reason);
// The same with the system's wording of an error number (none for 0).
std::string CantWriteMessageFor(const std::string& file, int error);

// Why copies of earlier versions cannot be made (a file system without
// exchanging renames or links, too full for them): "no room beside <target>
// for a copy of its earlier version (35 MB), kept until the new result is in
// place: 20 MB free", or for several files of one result "no room beside
// <target> for copies of the earlier versions of 3 files of this result
// (105 MB), kept until the new result is in place: 20 MB free". Where the
// free room is not known (freeBytes < 0), the system's reason takes the
// place of the free room: "...: No space left on device".
std::string NoRoomForEarlierCopiesReason(const std::string& target, int files, int64_t bytes, int64_t freeBytes,
                                         const std::string& systemReason = "");
