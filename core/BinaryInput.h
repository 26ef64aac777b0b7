#pragma once
// Read-only binary files of little-endian float32 values, with 64-bit sizes
// and offsets.
#include <cstdint>
#include <cstdio>
#include <string>

class TBinaryInput {
public:
    // Throws StmxError("Can't open " + fileName) when the file does not open.
    explicit TBinaryInput(const std::string& fileName);
    ~TBinaryInput();
    TBinaryInput(const TBinaryInput&) = delete;
    TBinaryInput& operator=(const TBinaryInput&) = delete;

    int64_t Size() const { return size_; }
    void Seek(int64_t offset);  // throws when beyond the end
    int64_t Position() const;
    // Reads count values; throws StmxError("Can't read " + name) on a short read.
    void ReadFloats(float* values, size_t count);
    float ReadFloat();
    bool TryReadFloats(float* values, size_t count);
    const std::string& FileName() const { return name_; }

private:
    std::string name_;
    FILE* file_ = nullptr;
    int64_t size_ = 0;
};

// Size of a file in bytes, -1 when it does not exist or is not a file.
int64_t FileSizeOf(const std::string& fileName);
