#pragma once
// Size estimates of large work spaces against the machine's memory, so that
// a job too big for it is refused with a message naming the size instead of
// failing half-way.
#include <cstdint>
#include <string>

// Physical memory of the machine in bytes (a large value when unknown).
int64_t PhysicalMemoryBytes();
// "1,234 MB" (rounded up to whole megabytes).
std::string MegabytesText(long double bytes);
// Throws StmxError(what + " need " + MegabytesText(bytes) + ", more than the
// memory of this computer") when bytes exceed the physical memory.
void CheckFitsInMemory(long double bytes, const std::string& what);

// The most a window's pictures may hold at the peak of a redraw (the bytes
// of every picture it keeps and of every working copy the redraw makes):
// such pictures are redrawn at every change of the image shown, so they are
// held far below the machine's memory.
inline constexpr int64_t PictureBudgetBytes = 512LL * 1024 * 1024;
