#pragma once
// Output files written under a temporary name beside their target and renamed
// over it on success: a Stop, an Abort or an error leaves no partial file and
// an existing target untouched until the new one is complete.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TSafeOutputFile {
public:
    // Creates the temporary file; throws StmxError("Can't write " + target)
    // when the folder does not take it.
    explicit TSafeOutputFile(std::string target);
    ~TSafeOutputFile();  // removes the temporary file unless committed
    TSafeOutputFile(const TSafeOutputFile&) = delete;
    TSafeOutputFile& operator=(const TSafeOutputFile&) = delete;

    void Write(const void* data, size_t bytes);  // throws on a write error
    // Flushes, closes and renames onto the target; throws on failure (the
    // temporary file is then removed).
    void Commit();
    // Drops what was written; the target is left as it was.
    void Discard();
    int64_t BytesWritten() const { return written_; }
    const std::string& Target() const { return target_; }
    bool Committed() const { return committed_; }

private:
    std::string target_, temp_;
    FILE* file_ = nullptr;
    int64_t written_ = 0;
    bool committed_ = false;
    [[noreturn]] void Fail();
};

// Buffered text output with CR LF line ends, on a safe output file.
class TTextWriter {
public:
    explicit TTextWriter(const std::string& target);
    TTextWriter& Put(std::string_view text);
    TTextWriter& PutSci(long double x);    // " " + 15-character scientific form
    TTextWriter& PutFixed(long double x);  // " %15.6f"
    TTextWriter& PutInt(int64_t n);        // plain integer
    TTextWriter& EndLine();                // "\r\n"
    TTextWriter& Line(std::string_view text) { return Put(text).EndLine(); }
    void Commit();
    void Discard();
    const std::string& Target() const { return out_.Target(); }

private:
    TSafeOutputFile out_;
    std::string buf_;
    void FlushIfFull();
};

// Binary little-endian float32 output on a safe output file.
class TBinaryWriter {
public:
    explicit TBinaryWriter(const std::string& target) : out_(target) {}
    void WriteFloats(const float* values, size_t count);
    void WriteFloat(float value) { WriteFloats(&value, 1); }
    void Commit() { out_.Commit(); }
    void Discard() { out_.Discard(); }
    int64_t BytesWritten() const { return out_.BytesWritten(); }
    const std::string& Target() const { return out_.Target(); }

private:
    TSafeOutputFile out_;
};
