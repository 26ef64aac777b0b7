#pragma once
// A fresh folder under the system's temporary folder for a benchmark's files,
// removed with everything in it at the end; and the plain reading and copying
// of a file that benchmarks set beside their engines.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Progress.h"

// A progress nobody watches, for the engines that take one.
inline THeadlessProgress& BenchProgress() {
    static THeadlessProgress p;
    return p;
}

struct TBenchFolder {
    std::string path;  // ends in "/"
    // Under base when given (big files go to a disk of their own), else
    // under the system's temporary folder.
    explicit TBenchFolder(const std::string& prefix, const std::string& base = std::string()) {
        const std::filesystem::path parent =
            base.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(base);
        std::string pattern = (parent / (prefix + "-XXXXXX")).string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("can't make a folder for the benchmark");
        path = std::string(buf.data()) + "/";
    }
    ~TBenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;
};

// Reads a whole file in blocks of block.size() bytes, doing nothing with
// them; returns the bytes read.
inline size_t ReadInBlocks(const std::string& fileName, std::vector<char>& block) {
    FILE* in = std::fopen(fileName.c_str(), "rb");
    if (!in) throw std::runtime_error("can't open " + fileName);
    size_t total = 0, got;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) total += got;
    std::fclose(in);
    return total;
}

// Copies a file in blocks of 1 MB: the least any job on its bytes does.
inline void CopyFile(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!in || !out) throw std::runtime_error("can't copy " + from + " to " + to);
    std::vector<char> block(1 << 20);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, got, out);
    std::fclose(in);
    std::fclose(out);
}
