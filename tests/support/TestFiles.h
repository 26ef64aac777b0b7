#pragma once
// Temporary folders and small file helpers for tests.
#include <cstdint>
#include <string>
#include <vector>

#include "Progress.h"

// A progress nobody watches, for engines called outside a job.
inline THeadlessProgress& IdleProgress() {
    static THeadlessProgress p;
    return p;
}

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    // The folder, ending in "/".
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

void WriteTextFile(const std::string& fileName, const std::string& text);
std::string ReadWholeFile(const std::string& fileName);
void WriteFloatFile(const std::string& fileName, const std::vector<float>& values);
std::vector<float> ReadFloatFile(const std::string& fileName);
// EEG text: frames of ne numbers, one frame per CR LF line, with nine
// significant digits so that the text reads back as these very singles;
// tail is appended as it is.
void WriteFrames(const std::string& fileName, int ne, const std::vector<float>& values, const std::string& tail = "");
bool FileExists(const std::string& fileName);
// The names of the entries of a folder, hidden ones included, sorted.
std::vector<std::string> FolderNames(const std::string& folder);
// Sets SysDir for the lifetime of the object.
class TSysDirScope {
public:
    explicit TSysDirScope(const std::string& dir);
    ~TSysDirScope();
    TSysDirScope(const TSysDirScope&) = delete;
    TSysDirScope& operator=(const TSysDirScope&) = delete;

private:
    std::string old_;
};

// The generated system folder (ending in "/"), or "" when it has not been made.
std::string GeneratedSysDir();
