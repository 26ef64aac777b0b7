#include "MemoryBudget.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

#include "StmxErrors.h"

namespace {

std::mutex rootMutex;
std::string groupRoot = "/";

std::string GroupRoot() {
    const std::lock_guard<std::mutex> lock(rootMutex);
    return groupRoot;
}

// The text of a small file, or nothing when it can't be read.
bool ReadSmallFile(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad()) return false;
    text = s.str();
    return true;
}

// A whole non-negative number of bytes, blanks around it allowed ("max" and
// anything else is not one).
bool ParseBytes(std::string_view text, int64_t& value) {
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool ReadBytesFile(const std::string& path, int64_t& value) {
    std::string text;
    return ReadSmallFile(path, text) && ParseBytes(text, value);
}

// The sum of the named lines ("name value") of a memory.stat file; 0 when
// unreadable.
int64_t StatSum(const std::string& path, const std::array<std::string_view, 2>& names) {
    std::string text;
    if (!ReadSmallFile(path, text)) return 0;
    int64_t sum = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        for (std::string_view name : names) {
            int64_t v;
            if (line.compare(0, space, name) == 0 && ParseBytes(std::string_view(line).substr(space + 1), v))
                sum += v;
        }
    }
    return sum;
}

// Limits at or above this are the "no limit" of the first version's files
// (the largest page count in bytes).
constexpr int64_t kNoLimitFrom = int64_t(1) << 60;

// The files of a memory group in either version of the group hierarchy.
struct TGroupFiles {
    std::string Mount;  // the folder the memory groups are mounted at
    const char* Limit;
    const char* Usage;
    std::array<std::string_view, 2> Cache;  // the lines of the file cache in memory.stat
};

// The memory group of this process (its path under the mount) from
// proc/self/cgroup: the memory controller's line of the first version, else
// the line of the second ("0::path").
bool FindGroup(const std::string& root, TGroupFiles& files, std::string& path) {
    std::string text;
    if (!ReadSmallFile(root + "/proc/self/cgroup", text)) return false;
    std::string unified;
    bool haveUnified = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1), at = line.substr(b + 1);
        if (id == "0" && controllers.empty()) {
            unified = at;
            haveUnified = true;
            continue;
        }
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            if (name == "memory") {
                files = {root + "/sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes",
                         {"total_active_file", "total_inactive_file"}};
                path = at;
                return true;
            }
    }
    if (!haveUnified) return false;
    files = {root + "/sys/fs/cgroup", "memory.max", "memory.current", {"active_file", "inactive_file"}};
    path = unified;
    return true;
}

}  // namespace

int64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return INT64_MAX;
    return static_cast<int64_t>(pages) * pageSize;
}

void SetMemoryGroupRoot(const std::string& Root) {
    const std::lock_guard<std::mutex> lock(rootMutex);
    groupRoot = Root.empty() ? "/" : Root;
}

TMemoryRoom MemoryRoom() {
    TMemoryRoom room;
    room.Bytes = PhysicalMemoryBytes();
    std::string root = GroupRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root == "/") root.clear();
    TGroupFiles files;
    std::string path;
    if (!FindGroup(root, files, path)) return room;
    // A process whose group lies outside what is mounted here (a container
    // without a group namespace of its own) sees its own group at the mount.
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || path.front() != '/' || !fs::is_directory(files.Mount + path, ec)) path = "/";
    // The group and every group above it: each limit binds what is below.
    for (bool own = true;; own = false) {
        const std::string dir = files.Mount + (path == "/" ? std::string() : path) + "/";
        int64_t limit;
        if (ReadBytesFile(dir + files.Limit, limit) && limit < kNoLimitFrom) {
            int64_t usage = 0;
            if (!ReadBytesFile(dir + files.Usage, usage)) usage = 0;
            const int64_t held = std::max<int64_t>(0, usage - StatSum(dir + "memory.stat", files.Cache));
            const int64_t left = std::max<int64_t>(0, limit - held);
            if (left < room.Bytes) room = {left, true, limit, held, own ? std::string() : path};
        }
        if (path == "/") break;
        const size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return room;
}

int64_t AllowedMemoryBytes() { return MemoryRoom().Bytes; }

std::string MegabytesText(long double bytes) {
    const long double mb = std::ceil(bytes / (1024.0L * 1024.0L));
    std::string digits = mb < 1e18L ? std::to_string(static_cast<long long>(mb)) : std::string("1000000000000000000");
    std::string out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[static_cast<size_t>(i)]);
    }
    return out + " MB";
}

void CheckFitsInMemory(long double bytes, const std::string& what) {
    const TMemoryRoom room = MemoryRoom();
    if (bytes <= static_cast<long double>(room.Bytes)) return;
    constexpr long double mb = 1024.0L * 1024.0L;
    const std::string roomText = MegabytesText(std::floor(room.Bytes / mb) * mb);
    const std::string need = what + " need " + MegabytesText(bytes);
    if (!room.GroupBound) throw StmxError(need + ", more than the memory of this computer: " + roomText);
    std::string source = room.AboveGroup.empty() ? "the limit of its memory group"
                                                 : "the limit of the memory group " + room.AboveGroup + " above its own";
    if (room.GroupHeld > 0)
        source += ", " + MegabytesText(room.GroupLimit) + ", less the " + MegabytesText(room.GroupHeld) +
                  " the group holds already";
    throw StmxError(need + ", more than this program may take: " + roomText + " (" + source + ")");
}
