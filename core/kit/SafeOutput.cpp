#include "SafeOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "StmxErrors.h"
#include "TextNum.h"

namespace {
mode_t CurrentUmask() {
    static const mode_t mask = [] {
        mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}
}  // namespace

TSafeOutputFile::TSafeOutputFile(std::string target) : target_(std::move(target)) {
    if (target_.empty()) throw StmxError("Can't write " + target_);
    std::string pattern = target_ + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw StmxError("Can't write " + target_);
    temp_ = name.data();
    ::fchmod(fd, 0666 & ~CurrentUmask());
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        throw StmxError("Can't write " + target_);
    }
}

TSafeOutputFile::~TSafeOutputFile() { Discard(); }

void TSafeOutputFile::Fail() {
    Discard();
    throw StmxError("Can't write " + target_);
}

void TSafeOutputFile::Write(const void* data, size_t bytes) {
    if (!file_) Fail();
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) Fail();
    written_ += static_cast<int64_t>(bytes);
}

void TSafeOutputFile::Commit() {
    if (committed_) return;
    if (!file_) Fail();
    bool ok = std::fflush(file_) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (!ok || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        temp_.clear();
        throw StmxError("Can't write " + target_);
    }
    temp_.clear();
    committed_ = true;
}

void TSafeOutputFile::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

TTextWriter::TTextWriter(const std::string& target) : out_(target) { buf_.reserve(1 << 20); }

void TTextWriter::FlushIfFull() {
    if (buf_.size() >= (1u << 20)) {
        out_.Write(buf_.data(), buf_.size());
        buf_.clear();
    }
}

TTextWriter& TTextWriter::Put(std::string_view text) {
    buf_.append(text);
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::PutSci(long double x) {
    AppendSciField(buf_, x);
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::PutFixed(long double x) {
    AppendFixedField(buf_, x);
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::PutInt(int64_t n) {
    buf_.append(std::to_string(n));
    FlushIfFull();
    return *this;
}

TTextWriter& TTextWriter::EndLine() {
    buf_.append("\r\n");
    FlushIfFull();
    return *this;
}

void TTextWriter::Commit() {
    if (!buf_.empty()) out_.Write(buf_.data(), buf_.size());
    buf_.clear();
    out_.Commit();
}

void TTextWriter::Discard() {
    buf_.clear();
    out_.Discard();
}

void TBinaryWriter::WriteFloats(const float* values, size_t count) {
    static_assert(sizeof(float) == 4);
    // The host is little-endian (checked in BinaryInput.cpp), as the files are.
    out_.Write(values, count * sizeof(float));
}
