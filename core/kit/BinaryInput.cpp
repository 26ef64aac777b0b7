/*
 * Reads little-endian float32 values from a named file and offers helpers that size files, explain
 * short reads and compute the sizes a header announces. The constructor takes the size from stat
 * before opening, so a path that is not a regular file is never opened. Each read compares fread's
 * count with the request; ShortReadReason tells a read error apart from a file that shrank after
 * opening. The announced sizes are computed in 128 bits, so untrusted header counts cannot
 * overflow.
 */
#include "BinaryInput.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "StmxErrors.h"
#include "TextNum.h"

static_assert(std::endian::native == std::endian::little,
              "the file formats are little-endian and read without swapping");

TBinaryInput::TBinaryInput(const std::string& fileName) : name_(fileName) {
    size_ = FileSizeOf(fileName);
    // FileSizeOf gives -1 for a missing or non-regular path; file_ then stays null and the
    // constructor throws "Can't open".
    if (size_ >= 0) file_ = std::fopen(fileName.c_str(), "rb");
    if (!file_) throw StmxError("Can't open " + fileName);
}

TBinaryInput::~TBinaryInput() {
    if (file_) std::fclose(file_);
}

void TBinaryInput::Seek(int64_t offset) {
    // An offset equal to size_ (the end) is accepted; fseeko takes the 64-bit offset.
    if (offset < 0 || offset > size_ || ::fseeko(file_, offset, SEEK_SET) != 0)
        throw StmxError("Can't read " + name_);
}

int64_t TBinaryInput::Position() const { return ::ftello(file_); }

bool TBinaryInput::TryReadFloats(float* values, size_t count) {
    return std::fread(values, sizeof(float), count, file_) == count;
}

bool TBinaryInput::TryReadFloats(float* values, size_t count, std::string& why) {
    why.clear();
    if (std::fread(values, sizeof(float), count, file_) == count) return true;
    // errno is saved before any further call can overwrite it.
    const int error = errno;
    why = ShortReadReason(file_, error, size_);
    return false;
}

void TBinaryInput::ReadFloats(float* values, size_t count) {
    std::string why;
    if (!TryReadFloats(values, count, why)) throw StmxError(CantReadMessage(name_, why));
}

float TBinaryInput::ReadFloat() {
    float v;
    ReadFloats(&v, 1);
    return v;
}

int64_t OpenFileSize(FILE* file) {
    struct stat st;
    if (!file || ::fstat(::fileno(file), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::string ShortReadReason(FILE* file, int error, int64_t sizeAtOpen) {
    // EIO stands in when fread left errno at zero.
    if (std::ferror(file)) return std::strerror(error ? error : EIO);
    const int64_t now = OpenFileSize(file);
    // With 1000 bytes at open and 600 now, this gives "it ended early (600 bytes, 1000 expected)";
    // an unchanged size gives "".
    if (now >= 0 && now < sizeAtOpen)
        return "it ended early (" + std::to_string(now) + " bytes, " + std::to_string(sizeAtOpen) + " expected)";
    return "";
}

std::string CantReadMessage(const std::string& file, const std::string& reason) {
    return reason.empty() ? "Can't read " + file : "Can't read " + file + ": " + reason;
}

std::string NotAFileReason(const std::string& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return S_ISREG(st.st_mode) ? "" : "it is not a regular file";
}

std::string NamedFileRefusal(const std::string& what, const std::string& file) {
    if (TrimBlanks(file).empty()) return what + ": no file named";
    const std::string reason = NotAFileReason(file);
    return what + " " + file + (reason.empty() ? "" : ": " + reason);
}

int64_t FileSizeOf(const std::string& fileName) {
    struct stat st;
    // An empty name and a non-regular file both give -1, like a missing one.
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace {

// HeaderBytes + 4 * product, exact; false when a count is negative or the
// value passes 2^126 (the product of up to four 31-bit counts fits).
bool ExactAnnouncedSize(int64_t headerBytes, std::initializer_list<int64_t> counts, unsigned __int128& bytes) {
    constexpr unsigned __int128 limit = static_cast<unsigned __int128>(1) << 126;
    unsigned __int128 p = 4;
    for (int64_t c : counts) {
        if (c < 0) return false;
        // Checks p * c > limit without overflowing. For counts {2, 3}: p goes 4, 8, 24, and a
        // header of 16 makes 40. A zero count makes the product 0.
        if (c != 0 && p > limit / static_cast<unsigned __int128>(c)) return false;
        p *= static_cast<unsigned __int128>(c);
    }
    if (headerBytes < 0) return false;
    bytes = p + static_cast<unsigned __int128>(headerBytes);
    return true;
}

}  // namespace

int64_t AnnouncedFileSize(int64_t HeaderBytes, std::initializer_list<int64_t> Counts) {
    unsigned __int128 bytes;
    // Anything at or past INT64_MAX becomes INT64_MAX, the value no file size can match.
    if (!ExactAnnouncedSize(HeaderBytes, Counts, bytes) || bytes >= static_cast<unsigned __int128>(INT64_MAX))
        return INT64_MAX;
    return static_cast<int64_t>(bytes);
}

std::string AnnouncedFileSizeText(int64_t HeaderBytes, std::initializer_list<int64_t> Counts) {
    unsigned __int128 bytes;
    if (!ExactAnnouncedSize(HeaderBytes, Counts, bytes)) return "?";
    std::string digits;
    // std::to_string has no overload for unsigned __int128, so the digits are built here; do-while
    // turns 0 into "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(bytes % 10)));
        bytes /= 10;
    } while (bytes != 0);
    return digits;
}

int64_t BytesAfterWholeRecords(int64_t FileBytes, int64_t HeaderBytes, int64_t RecordBytes) {
    // With 1000 file bytes, a 16-byte header and 64-byte records: 984 % 64 = 24. A record size
    // below 1, or no bytes past the header, gives 0.
    if (RecordBytes < 1 || FileBytes <= HeaderBytes) return 0;
    return (FileBytes - HeaderBytes) % RecordBytes;
}

std::string IgnoredTailNotice(const std::string& FileName, int64_t Count, const std::string& Unit,
                              const std::string& Whole) {
    if (Count <= 0) return std::string();
    // One unit gets the singular wording; more get the count and a plural "s".
    if (Count == 1) return FileName + ": the last " + Unit + " is not " + Whole + " and was ignored";
    return FileName + ": the last " + std::to_string(Count) + " " + Unit + "s are not " + Whole + " and were ignored";
}

std::string PartialFrameNotice(const std::string& FileName, int64_t FileBytes, int64_t FrameBytes,
                               int64_t HeaderBytes) {
    // The leftover byte count is passed as the Count, with "byte" as the unit.
    return IgnoredTailNotice(FileName, BytesAfterWholeRecords(FileBytes, HeaderBytes, FrameBytes), "byte",
                             "a whole frame");
}
