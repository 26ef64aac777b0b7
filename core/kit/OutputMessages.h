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
// exchanging renames or links, too full for them), with the room the result
// needs there in all, its new files and the copies (`bytes`), against what
// is free: "no room beside <target> for a copy of its earlier version, kept
// until the new result is in place: the new file and the copy need 36 MB,
// 20 MB free", or for several files of one result "no room beside <target>
// for copies of the earlier versions of 3 files of this result, kept until
// the new result is in place: its 5 new files and the copies need 120 MB,
// 20 MB free". Where the free room is not known (freeBytes < 0), the
// system's reason takes its place ("...need 120 MB: No space left on
// device"); where it is no less than the need (room taken only while the
// copies were made), the system's reason follows it ("..., 130 MB free now
// (No space left on device as the copies were made)").
std::string NoRoomForEarlierCopiesReason(const std::string& target, int copies, int newFiles, int64_t bytes,
                                         int64_t freeBytes, const std::string& systemReason);
