#pragma once
// What a commit waits for on the disk, done with the job's events running.
//
// On ext4 a rename over an existing name first writes out the new file's
// pending data: for an output of gigabytes that is seconds on the thread
// that renames, the job's window standing still meanwhile. A large output
// that replaces a file is therefore written out (fdatasync) before its
// rename, on a thread of its own, while the calling thread lets the events
// of its TEventsScope run; the rename then finds nothing left to write.
// Where no events scope lives on the calling thread (a worker, a headless
// run) the commit renames at once, as the file system would have it.
//
// The kit's own header (the outputs and result sets use it).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct TPendingFile;

// How often the events run while the job's thread waits (as often as the
// progress window lets them).
inline constexpr std::chrono::milliseconds WaitEventsInterval{50};

// Outputs of at least this many bytes are written out before they replace
// an earlier file.
inline constexpr long long WrittenOutBeforeReplacingFromBytes = 64LL << 20;

// Runs work (which must not throw) on a thread of its own while the calling
// thread lets the events of its scope run every WaitEventsInterval; inline
// when no TEventsScope lives on the calling thread or no thread can be
// started. An exception of the events (a Stop read there) is thrown once
// work has ended.
void RunLettingEventsRun(const std::function<void()>& work);

// The output `f`, open as `fd` with `bytes` written, is written out when it
// will replace an earlier file, it is large, the calling thread has an
// events scope and it is no result set's (the set's commit does that): 0,
// or the system's reason it could not be. Takes the
// table's lock for a moment (not held by the caller).
int WriteOutBeforeReplacing(const TPendingFile& f, int fd, long long bytes);

// The same for the complete files of a result set, before its commit: 0, or
// the system's reason with the target of the file that could not be.
int WriteOutSetBeforeReplacing(const std::vector<TPendingFile*>& files, std::string& failedTarget);
