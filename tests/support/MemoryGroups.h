#pragma once
// A copy of the files that tell a process's memory group (proc/self/cgroup
// and the groups under sys/fs/cgroup) in a folder of the test's own; the
// memory checks read them instead of the system's while it lives.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "MemoryBudget.h"
#include "TestFiles.h"

struct TMemoryGroupFiles {
    TTempDir dir;
    // Each file: its path below the root, and its text.
    explicit TMemoryGroupFiles(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [path, text] : files) {
            std::filesystem::create_directories(std::filesystem::path(dir.File(path)).parent_path());
            WriteTextFile(dir.File(path), text);
        }
        SetMemoryGroupRoot(dir.Path());
    }
    ~TMemoryGroupFiles() { SetMemoryGroupRoot("/"); }
    TMemoryGroupFiles(const TMemoryGroupFiles&) = delete;
    TMemoryGroupFiles& operator=(const TMemoryGroupFiles&) = delete;
};
