#pragma once
// Large files freed later.
//
// The file system frees a file's blocks when its last name and its last
// handle go: for an image of several gigabytes that takes seconds (4 s for
// 12 GB here), and when it happens in the rename that puts a new output in
// place, or as a stopped output is removed, the job's window stands still
// meanwhile. A large file about to be replaced or removed is therefore held
// by a handle while its name goes, and the handle is closed by a thread of
// its own.
//
// The kit's own header (the safe outputs and result sets use it).

// Files smaller than this are freed at once: their blocks go in moments.
constexpr long long FreedLaterFromBytes = 64LL << 20;
// Held handles not yet closed by the thread, at most: each is an open file
// of the program. Past them a large file is freed at once, as a small one is.
constexpr int MostFilesHeld = 8;

// A handle on the large regular file `name` of the folder, or -1.
int HoldLargeFile(int folder, const char* name);
// Hands a held handle (or -1) to the closing thread; where none can be
// started, the pipe is full or MostFilesHeld are held, it is closed here.
void FreeLater(int fd) noexcept;

// Tests only: while paused, the closing thread closes no handle (those
// handed to it stay held).
void PauseLateClosing(bool pause);
