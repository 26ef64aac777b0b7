/*
 * Holds the whole text file in memory and hands out its tokens through a single read position, so
 * Number, Integer and NextLine all advance the same cursor and must be called in the file's order.
 */
#include "StatTextReader.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "Progress.h"
#include "TextNum.h"

TStatTextReader::TStatTextReader(const std::string& fileName, TProgress* events) {
    FILE* f = std::fopen(fileName.c_str(), "rb");
    // When the file does not open, the text stays empty and every read returns false.
    if (!f) return;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text_.append(buf, got);
        LetEventsRun(events);
    }
    // A read error also makes Opened() false, while the bytes already read are kept.
    opened_ = std::ferror(f) == 0;
    std::fclose(f);
}

bool TStatTextReader::Token(size_t& start, size_t& len) {
    const size_t n = text_.size();
    while (pos_ < n && static_cast<unsigned char>(text_[pos_]) <= 32) ++pos_;
    if (pos_ == n) return false;
    start = pos_;
    while (pos_ < n && static_cast<unsigned char>(text_[pos_]) > 32) ++pos_;
    len = pos_ - start;
    return true;
}

bool TStatTextReader::Number(double& x) {
    size_t start, len;
    if (!Token(start, len)) return false;
    // The token is consumed even when it does not parse.
    return ParseNumber(std::string_view(text_).substr(start, len), x) && std::isfinite(x);
}

bool TStatTextReader::Number(float& x) {
    size_t start, len;
    if (!Token(start, len)) return false;
    return ParseNumber(std::string_view(text_).substr(start, len), x) && std::isfinite(x);
}

bool TStatTextReader::Integer(int64_t& n) {
    size_t start, len;
    if (!Token(start, len)) return false;
    return ParseInteger(std::string_view(text_).substr(start, len), n);
}

void TStatTextReader::NextLine() {
    const size_t n = text_.size();
    while (pos_ < n && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
    // CR LF, a lone CR or a lone LF each end one line.
    if (pos_ < n && text_[pos_] == '\r') ++pos_;
    if (pos_ < n && text_[pos_] == '\n') ++pos_;
}

bool TStatTextReader::HeaderInteger(int64_t& n) {
    // Without an integer the rest of the line is not skipped.
    if (!Integer(n)) return false;
    NextLine();
    return true;
}
