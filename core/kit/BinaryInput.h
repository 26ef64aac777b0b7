#pragma once
// Read-only binary files of little-endian float32 values, with 64-bit sizes
// and offsets.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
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
    // Reads count values; throws StmxError("Can't read " + name) on a short
    // read, followed by what went wrong when it is known (ShortReadReason).
    void ReadFloats(float* values, size_t count);
    float ReadFloat();
    bool TryReadFloats(float* values, size_t count);
    // The same; a short read leaves in why what went wrong (ShortReadReason).
    bool TryReadFloats(float* values, size_t count, std::string& why);
    const std::string& FileName() const { return name_; }

private:
    std::string name_;
    FILE* file_ = nullptr;
    int64_t size_ = 0;
};

// Size of a file in bytes, -1 when it does not exist or is not a file.
int64_t FileSizeOf(const std::string& fileName);
// The size of an open file in bytes (-1 when the system does not tell).
int64_t OpenFileSize(FILE* file);

// Why a read of an open file came short (fread gave less than asked, with
// errno `error` just after it): the system's reason for a read error, "it
// ended early (N bytes, M expected)" when the file now holds fewer bytes
// than sizeAtOpen (it was cut short while the job read it), else "" (it
// was short from the start: its reader says what it missed).
std::string ShortReadReason(FILE* file, int error, int64_t sizeAtOpen);
// "Can't read <file>", followed by ": " and the reason when there is one.
std::string CantReadMessage(const std::string& file, const std::string& reason);
// Why a file named for reading is not one to read: "" for a regular file,
// else the system's reason ("No such file or directory", "Is a directory")
// or "it is not a regular file".
std::string NotAFileReason(const std::string& file);
// A refusal of a file named in a field (`what`: "Can't read transformation
// matrix"): what + ": no file named" when the field is empty (or blank), else
// what + " " + file + ": " + NotAFileReason(file).
std::string NamedFileRefusal(const std::string& what, const std::string& file);

// The size a file header announces: HeaderBytes plus 4 bytes (one float32)
// times the product of Counts, computed exactly whatever the counts (headers
// are untrusted). INT64_MAX, which no file matches, when a count is negative
// or the size is beyond any file.
int64_t AnnouncedFileSize(int64_t HeaderBytes, std::initializer_list<int64_t> Counts);
// The same size as exact decimal text, also beyond INT64_MAX (messages);
// "?" when a count is negative.
std::string AnnouncedFileSizeText(int64_t HeaderBytes, std::initializer_list<int64_t> Counts);
// The bytes of a file after its last whole record of RecordBytes bytes
// (after a header of HeaderBytes): what a reader of whole records ignores.
int64_t BytesAfterWholeRecords(int64_t FileBytes, int64_t HeaderBytes, int64_t RecordBytes);
// The notice of the tail of a file that a reader of whole records ignores:
// "<file>: the last 5 values are not a whole time frame of 64 values and
// were ignored" for (5, "value", "a whole time frame of 64 values"), "the
// last value is ... and was ignored" for one; "" for a Count of 0.
std::string IgnoredTailNotice(const std::string& FileName, int64_t Count, const std::string& Unit,
                              const std::string& Whole);
// The same for the bytes after the last whole frame of FrameBytes bytes
// (after a header of HeaderBytes): "<file>: the last 12478 bytes are not a
// whole frame and were ignored".
std::string PartialFrameNotice(const std::string& FileName, int64_t FileBytes, int64_t FrameBytes,
                               int64_t HeaderBytes = 0);
