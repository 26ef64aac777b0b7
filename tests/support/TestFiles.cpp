/*
 * Test file helpers: a self-removing temporary folder, whole-file text and raw float reads and
 * writes in binary mode, EEG frame text, sorted folder listings, and a scope that sets SysDir for
 * its lifetime.
 */
#include "TestFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "uInitDir01.h"

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stomira-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp fills in the XXXXXX in place, so it needs a writable, zero-terminated copy of the
    // pattern.
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    // The trailing "/" lets File() append a name directly.
    path_ = std::string(buf.data()) + "/";
}

TTempDir::~TTempDir() {
    std::error_code ec;
    // Owner permissions are restored first so that a folder a test made read-only or unreadable
    // can still be removed. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteTextFile(const std::string& fileName, const std::string& text) {
    // Binary mode writes CR LF and every other byte exactly as given.
    std::ofstream f(fileName, std::ios::binary);
    f << text;
}

std::string ReadWholeFile(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFloatFile(const std::string& fileName, const std::vector<float>& values) {
    std::ofstream f(fileName, std::ios::binary);
    f.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
}

std::vector<float> ReadFloatFile(const std::string& fileName) {
    std::string bytes = ReadWholeFile(fileName);
    std::vector<float> v(bytes.size() / 4);
    // Whole floats only, in native byte order: any trailing bytes short of 4 are dropped.
    std::copy(bytes.data(), bytes.data() + v.size() * 4, reinterpret_cast<char*>(v.data()));
    return v;
}

void WriteFrames(const std::string& fileName, int ne, const std::vector<float>& values, const std::string& tail) {
    std::string text;
    char buf[40];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%.9g ", static_cast<double>(values[i]));
        text += buf;
        // Every number is followed by a blank, and a line end comes after every ne values. With ne
        // = 2 and values {1, 2, 3} the text is "1 2 \r\n3 ", so a partial last frame gets no line
        // end.
        if ((i + 1) % static_cast<size_t>(ne) == 0) text += "\r\n";
    }
    WriteTextFile(fileName, text + tail);
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Sorted because directory_iterator gives no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::string& fileName) {
    struct stat st;
    return ::stat(fileName.c_str(), &st) == 0;
}

TSysDirScope::TSysDirScope(const std::string& dir) : old_(SysDir) { SysDir = dir; }
TSysDirScope::~TSysDirScope() { SysDir = old_; }

std::string GeneratedSysDir() {
    // STOMIRA_SYSDATA_DIR comes from the build. The folder counts as made only if the voxel table
    // is in it.
    std::string dir = STOMIRA_SYSDATA_DIR;
    return FileExists(dir + "MNI-BAs-6239-voxels.csv") ? dir : std::string();
}
