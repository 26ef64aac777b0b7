/*
 * Checks the memory room the program may take, as computed from memory-group files: the tightest
 * limit on the process's group and its ancestors, less what that group already holds, or the
 * physical memory when no readable limit is lower. Each case installs its own copies of those
 * files through TMemoryGroupFiles. It then compares MemoryRoom, AllowedMemoryBytes and the
 * messages of CheckFitsInMemory, for a need equal to the room and for one a megabyte above it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ErrorText.h"
#include "MemoryBudget.h"
#include "MemoryGroups.h"

namespace {

// One megabyte in bytes; every room figure below is a whole multiple of it.
constexpr int64_t MB = 1024 * 1024;

// Decimal byte text for a number of megabytes, in the form the group files hold.
std::string Bytes(int64_t mb) { return std::to_string(mb * MB); }

// The room a memory group leaves, read from copies of the group files of
// either version, and the message of a job one megabyte too big for it.
TEST(MemoryBudget, RoomIsWhatTheTightestGroupLimitLeaves) {
    const int64_t physical = PhysicalMemoryBytes();
    // The physical memory shown in messages is rounded down to whole megabytes before formatting,
    // while the need one megabyte above it is not rounded.
    const std::string physicalText = MegabytesText(std::floor(static_cast<long double>(physical) / MB) * MB);
    const std::string v2 = "0::/user.slice/app.scope\n";
    // A group file in the older layout, whose memory line names the group /jobs/a1; the newer
    // layout has a single 0:: line.
    const std::string v1 = "5:cpu,cpuacct:/\n4:memory:/jobs/a1\n1:name=systemd:/\n0::/\n";
    // A huge value that the older layout holds where no limit is set.
    const std::string noLimitV1 = "9223372036854771712\n";
    // Worked rooms: the first case holds 100 MB of usage less 50 MB of file cache, leaving 1536 -
    // 50 = 1486 MB. The older layout holds 200 - (60 + 40) = 100 MB, leaving 1024 - 100 = 924. An
    // ancestor's 1024 - 300 = 724 binds over the group's own 4096 - 100. Usage above the limit
    // gives 0, not a negative room. A group path absent from the mount falls back to the mount's
    // own files, 2048 - 48 = 2000.
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int64_t room;         // -1: the physical memory
        std::string message;  // for a need one megabyte above the room
    } cases[] = {
        {"v2 limit, file cache not held",
         {{"proc/self/cgroup", v2},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", Bytes(1536) + "\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", Bytes(100) + "\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.stat",
           "anon 41943040\nfile " + Bytes(50) + "\nactive_file " + Bytes(20) + "\ninactive_file " + Bytes(30) +
               "\nshmem 0\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
         1486 * MB,
         "J need 1,487 MB, more than this program may take: 1,486 MB (the limit of its memory group, 1,536 MB, less "
         "the 50 MB the group holds already)"},
        {"v2 ancestor's lower limit binds",
         {{"proc/self/cgroup", v2},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", Bytes(4096)},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", Bytes(100)},
          {"sys/fs/cgroup/user.slice/memory.max", Bytes(1024)},
          {"sys/fs/cgroup/user.slice/memory.current", Bytes(300)}},
         724 * MB,
         "J need 725 MB, more than this program may take: 724 MB (the limit of the memory group /user.slice above "
         "its own, 1,024 MB, less the 300 MB the group holds already)"},
        {"v2 limit, usage unreadable",
         {{"proc/self/cgroup", v2}, {"sys/fs/cgroup/user.slice/app.scope/memory.max", Bytes(800)}},
         800 * MB,
         "J need 801 MB, more than this program may take: 800 MB (the limit of its memory group)"},
        {"v2 usage above the limit",
         {{"proc/self/cgroup", v2},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", Bytes(512)},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", Bytes(600)}},
         0,
         "J need 1 MB, more than this program may take: 0 MB (the limit of its memory group, 512 MB, less the 600 MB "
         "the group holds already)"},
        {"v2 group outside the mount: the mount's own",
         {{"proc/self/cgroup", "0::/system.slice/docker-1.scope\n"},
          {"sys/fs/cgroup/memory.max", Bytes(2048)},
          {"sys/fs/cgroup/memory.current", Bytes(48)}},
         2000 * MB,
         "J need 2,001 MB, more than this program may take: 2,000 MB (the limit of its memory group, 2,048 MB, less "
         "the 48 MB the group holds already)"},
        {"v1 memory controller, huge values no limit",
         {{"proc/self/cgroup", v1},
          {"sys/fs/cgroup/memory/jobs/a1/memory.limit_in_bytes", Bytes(1024)},
          {"sys/fs/cgroup/memory/jobs/a1/memory.usage_in_bytes", Bytes(200)},
          {"sys/fs/cgroup/memory/jobs/a1/memory.stat",
           "cache 1\ntotal_active_file " + Bytes(60) + "\ntotal_inactive_file " + Bytes(40) + "\n"},
          {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", noLimitV1},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", noLimitV1},
          {"sys/fs/cgroup/memory.max", Bytes(1)}},  // no group of this process
         924 * MB,
         "J need 925 MB, more than this program may take: 924 MB (the limit of its memory group, 1,024 MB, less the "
         "100 MB the group holds already)"},
        {"v2 max everywhere", {{"proc/self/cgroup", v2}, {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
                               {"sys/fs/cgroup/user.slice/memory.max", "max"}}, -1, ""},
        {"v1 no limit", {{"proc/self/cgroup", v1},
                         {"sys/fs/cgroup/memory/jobs/a1/memory.limit_in_bytes", noLimitV1}}, -1, ""},
        {"no group files", {{"elsewhere", ""}}, -1, ""},
        {"unreadable limits",
         {{"proc/self/cgroup", "garbage\n0::/a\n"},
          {"sys/fs/cgroup/a/memory.max", "12abc\n"},
          {"sys/fs/cgroup/memory.max", "-5"}},
         -1, ""},
        {"a limit above the physical memory",
         {{"proc/self/cgroup", v2}, {"sys/fs/cgroup/user.slice/memory.max", std::to_string(physical + MB)}}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's files are in place while group lives, for every call below.
        const TMemoryGroupFiles group(c.files);
        const TMemoryRoom room = MemoryRoom();
        // Cases marked -1 expect the physical memory and no group bound.
        const int64_t expected = c.room < 0 ? physical : c.room;
        EXPECT_EQ(room.Bytes, expected);
        // GroupBound says whether a group limit, rather than the physical memory, set the room.
        EXPECT_EQ(room.GroupBound, c.room >= 0);
        EXPECT_EQ(AllowedMemoryBytes(), expected);
        // A need exactly equal to the room passes.
        EXPECT_EQ(MessageOf([&] { CheckFitsInMemory(static_cast<long double>(expected), "J"); }), "(no error)");
        // One megabyte more fails. When a group bound the room, its message names the group limit
        // and the memory the group holds; otherwise it names the physical memory.
        const std::string message = MessageOf([&] { CheckFitsInMemory(static_cast<long double>(expected) + MB, "J"); });
        if (c.room >= 0)
            EXPECT_EQ(message, c.message);
        else
            EXPECT_EQ(message, "J need " + MegabytesText(static_cast<long double>(physical) + MB) +
                                   ", more than the memory of this computer: " + physicalText);
    }
}

}  // namespace
