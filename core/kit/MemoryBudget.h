#pragma once
// Size estimates of large work spaces against the memory this program may
// still take, so that a job too big for it is refused with a message naming
// the sizes instead of failing half-way or being killed by the system.
#include <cstdint>
#include <string>

// Physical memory of the machine in bytes (a large value when unknown).
int64_t PhysicalMemoryBytes();

// What this program may still take. A program run in a memory group (a
// container, a service slice, a sandbox) is killed by the system when its
// group, or a group above it, reaches its limit: the room is the least that
// any such limit leaves beside what its group already holds, or the
// physical memory when that is less or no limit can be read. The group's
// file cache is not counted as held: the system gives it back first.
struct TMemoryRoom {
    int64_t Bytes = 0;
    bool GroupBound = false;  // Bytes comes from the limit of a memory group
    int64_t GroupLimit = 0;   // that limit, and what its group held (GroupBound)
    int64_t GroupHeld = 0;
    // The group whose limit binds, when it is one above the program's own
    // (its path in the group hierarchy); "" when it is the program's own.
    std::string AboveGroup;
};
TMemoryRoom MemoryRoom();
// MemoryRoom().Bytes: what work spaces sized to the memory are sized from.
int64_t AllowedMemoryBytes();

// The folder under which the memory group files (proc/self/cgroup and the
// groups under sys/fs/cgroup) are read: "/" unless a test points it at
// copies of them.
void SetMemoryGroupRoot(const std::string& Root);

// "1,234 MB" (rounded up to whole megabytes).
std::string MegabytesText(long double bytes);
// Throws StmxError when bytes exceed MemoryRoom(): what + " need " +
// MegabytesText(bytes) + ", more than the memory of this computer: 16,000 MB"
// or ", more than this program may take: 1,536 MB (the limit of its memory
// group, 2,048 MB, less the 512 MB the group holds already)", a group above
// the program's own named: "(the limit of the memory group /user.slice above
// its own, ...)" (the room rounded down, so that the two figures differ).
void CheckFitsInMemory(long double bytes, const std::string& what);

// What each thread of a job holds beside its work, as the system counts it:
// its stack and its heap's own, as far as they are touched.
inline constexpr int64_t ThreadOwnBytes = 512LL * 1024;

// The most a window's pictures may hold at the peak of a redraw (the bytes
// of every picture it keeps and of every working copy the redraw makes):
// such pictures are redrawn at every change of the image shown, so they are
// held far below the machine's memory.
inline constexpr int64_t PictureBudgetBytes = 512LL * 1024 * 1024;
