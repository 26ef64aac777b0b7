/*
 * Opens a regular file for reading float32 values, taking its size once at opening; Seek checks
 * offsets against that size, ReadFloats and ReadFloat throw StmxError naming the file on a short
 * read, and TryReadFloats reports it instead. FileSizeOf gives -1 for an empty name, a failed stat
 * or anything not a regular file.
 */
#include "BinaryInput.h"

#include <sys/stat.h>

#include <bit>

#include "StmxErrors.h"

static_assert(std::endian::native == std::endian::little,
              "the file formats are little-endian and read without swapping");

TBinaryInput::TBinaryInput(const std::string& fileName) : name_(fileName) {
    size_ = FileSizeOf(fileName);
    // A missing path or a folder gives a negative size, so no open is tried and the constructor
    // throws.
    if (size_ >= 0) file_ = std::fopen(fileName.c_str(), "rb");
    if (!file_) throw StmxError("Can't open " + fileName);
}

TBinaryInput::~TBinaryInput() {
    if (file_) std::fclose(file_);
}

void TBinaryInput::Seek(int64_t offset) {
    // An offset equal to the size is allowed; one beyond it throws before any seek.
    if (offset < 0 || offset > size_ || ::fseeko(file_, offset, SEEK_SET) != 0)
        throw StmxError("Can't read " + name_);
}

int64_t TBinaryInput::Position() const { return ::ftello(file_); }

bool TBinaryInput::TryReadFloats(float* values, size_t count) {
    return std::fread(values, sizeof(float), count, file_) == count;
}

void TBinaryInput::ReadFloats(float* values, size_t count) {
    if (!TryReadFloats(values, count)) throw StmxError("Can't read " + name_);
}

float TBinaryInput::ReadFloat() {
    float v;
    ReadFloats(&v, 1);
    return v;
}

int64_t FileSizeOf(const std::string& fileName) {
    struct stat st;
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}
