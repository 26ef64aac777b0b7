/*
 * Reads whitespace-separated numbers from text files in blocks of TextReaderBlockBytes, and splits
 * whole files into lines. TNumberTextReader keeps one buffer whose unread part runs from pos_ to
 * end_. Fill compacts and refills that buffer, NextToken hands out views into it, and the Next
 * overloads parse those views with ParseNumber. ScanNumberText makes a single pass with a fixed
 * block and a carry string instead, counting single-precision numbers and the line shape up to the
 * first token that is not one. Every reader checks a zero-byte read against the size at open, so a
 * file cut short throws StmxError rather than ending quietly.
 */
#include "TextInput.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "BinaryInput.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextNum.h"

namespace {
constexpr size_t kBlock = TextReaderBlockBytes;
// The six C whitespace characters; in ScanNumberText a '\n' among them also ends a line.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

TNumberTextReader::TNumberTextReader(const std::string& fileName) : name_(fileName) {
    file_ = fileName.empty() ? nullptr : std::fopen(fileName.c_str(), "rb");
    if (!file_) throw StmxError("Can't open " + fileName);
    // Kept so that Fill can tell a real end of file from a file shortened while it is being read.
    sizeAtOpen_ = OpenFileSize(file_);
    buf_.resize(kBlock);
}

TNumberTextReader::~TNumberTextReader() {
    if (file_) std::fclose(file_);
}

// Moves the unread tail to the front and reads more; false when nothing new came.
bool TNumberTextReader::Fill() {
    if (eof_) return false;
    LetEventsRun(progress_);
    // After compaction the unread tail starts at index 0, so offsets from pos_ survive a Fill but
    // absolute indices do not.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // Grows only when one unfinished token fills the whole buffer, for example 1 MiB of non-blank
    // bytes at pos_ 0; the buffer doubles and never shrinks.
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a token longer than a block
    size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    // An empty reason means a real end; eof_ then makes every later Fill return false without
    // reading.
    if (got == 0) {
        const std::string reason = ShortReadReason(file_, errno, sizeAtOpen_);
        if (!reason.empty()) throw StmxError(CantReadMessage(name_, reason));
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool TNumberTextReader::NextToken(std::string_view& token) {
    for (;;) {
        while (pos_ < end_ && IsBlank(buf_[pos_])) ++pos_;
        if (pos_ < end_) break;
        if (!Fill()) return false;
    }
    size_t i = pos_;
    for (;;) {
        while (i < end_ && !IsBlank(buf_[i])) ++i;
        if (i < end_ || eof_) break;
        // The token may go on in the next block, so its length is saved before Fill moves it to
        // the front, and scanning resumes at the same point.
        size_t offset = i - pos_;
        if (!Fill()) {
            i = end_;
            break;
        }
        i = pos_ + offset;
    }
    // The view points into buf_ and holds only until the next call, which may move or reallocate
    // the buffer.
    token = std::string_view(buf_.data() + pos_, i - pos_);
    pos_ = i;
    ++tokens_;
    return true;
}

template <typename T>
bool TNumberTextReader::NextNumber(T& x) {
    std::string_view tok;
    if (!NextToken(tok)) return false;
    if (!ParseNumber(tok, x))
        throw StmxError("Not a number in " + name_ + ": " + std::string(tok.substr(0, 40)));
    return true;
}

bool TNumberTextReader::Next(double& x) { return NextNumber(x); }
bool TNumberTextReader::Next(long double& x) { return NextNumber(x); }
bool TNumberTextReader::Next(float& x) { return NextNumber(x); }

double TNumberTextReader::NextRequired() {
    double x;
    if (!Next(x)) throw StmxError("Too few numbers in " + name_);
    return x;
}

// Each token is parsed as a double, so a token that is not a number throws instead of being
// counted.
int64_t TNumberTextReader::CountRemaining() {
    int64_t n = 0;
    double x;
    while (Next(x)) ++n;
    return n;
}

int64_t CountNumbersInFile(const std::string& fileName, TProgress* Progress) {
    TNumberTextReader r(fileName);
    r.SetProgress(Progress);
    return r.CountRemaining();
}

std::vector<double> ReadAllNumbers(const std::string& fileName) {
    TNumberTextReader r(fileName);
    std::vector<double> v;
    double x;
    while (r.Next(x)) v.push_back(x);
    return v;
}

std::vector<std::string> ReadTextLines(const std::string& fileName) {
    FILE* f = fileName.empty() ? nullptr : std::fopen(fileName.c_str(), "rb");
    if (!f) throw StmxError("Can't open " + fileName);
    const int64_t sizeAtOpen = OpenFileSize(f);
    std::string all;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) all.append(block, got);
    const std::string reason = ShortReadReason(f, errno, sizeAtOpen);
    std::fclose(f);
    if (!reason.empty()) throw StmxError(CantReadMessage(fileName, reason));
    std::vector<std::string> lines;
    size_t start = 0;
    // For example "a\r\n\nb" gives "a", "" and "b"; a final '\n' adds no empty line, and an empty
    // file gives no lines.
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        size_t stop = nl == std::string::npos ? all.size() : nl;
        size_t len = stop - start;
        if (len > 0 && all[start + len - 1] == '\r') --len;
        lines.emplace_back(all, start, len);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// IsBlank also splits at CR, LF, form feed and vertical tab.
std::vector<std::string_view> SplitBlanks(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        size_t s = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > s) out.push_back(line.substr(s, i - s));
    }
    return out;
}

TNumberTextScan ScanNumberText(const std::string& fileName, TProgress* Progress) {
    // With MaxValues 0, no value is stored.
    std::vector<float> none;
    return ScanNumberText(fileName, none, 0, Progress);
}

TNumberTextScan ScanNumberText(const std::string& fileName, std::vector<float>& Values, int64_t MaxValues,
                               TProgress* Progress) {
    Values.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(fileName.empty() ? nullptr : std::fopen(fileName.c_str(), "rb"),
                                               &std::fclose);
    FILE* const f = file.get();
    if (!f) throw StmxError("Can't open " + fileName);
    const int64_t sizeAtOpen = OpenFileSize(f);
    TNumberTextScan scan;
    bool stopped = false;
    int64_t lineCount = 0;  // numbers on the current line
    std::string token;      // a token that runs across blocks
    auto endLine = [&] {
        if (stopped || lineCount == 0) return;
        ++scan.Lines;
        if (scan.Lines == 1)
            scan.ValuesPerLine = lineCount;
        else if (scan.ValuesPerLine != lineCount)
            scan.ValuesPerLine = -1;
        lineCount = 0;
    };
    // The first token that is not a single ends the numbers, and later tokens only decide
    // DataAfterStop; "1 2\nx 3" stops at x with Count 2, and the 3 then sets DataAfterStop.
    auto takeToken = [&](std::string_view tok) {
        if (!stopped) {
            float x;
            if (ParseNumber(tok, x)) {
                if (scan.Count < MaxValues) Values.push_back(x);
                ++scan.Count;
                ++lineCount;
                return;
            }
            stopped = true;
            scan.StopToken = std::string(tok.substr(0, 40));
            scan.DataAfterStop = LooksLikeNumber(tok);
            return;
        }
        if (!scan.DataAfterStop && LooksLikeNumber(tok)) scan.DataAfterStop = true;
    };
    // Not cleared: every byte used is read first.
    const std::unique_ptr<char[]> block(new char[kBlock]);
    const char* const buf = block.get();
    size_t got;
    for (;;) {
        LetEventsRun(Progress);
        if ((got = std::fread(block.get(), 1, kBlock, f)) == 0) {
            const std::string reason = ShortReadReason(f, errno, sizeAtOpen);
            if (!reason.empty()) throw StmxError(CantReadMessage(fileName, reason));
            break;
        }
        size_t i = 0;
        while (i < got) {
            const char c = buf[i];
            if (IsBlank(c)) {
                if (!token.empty()) {
                    takeToken(token);
                    token.clear();
                }
                if (c == '\n') endLine();
                ++i;
                continue;
            }
            size_t s = i;
            while (i < got && !IsBlank(buf[i])) ++i;
            // A run that ends inside the block with nothing carried is taken in place. A run that
            // reaches the block's end, or that continues a carried token, is appended to token
            // until a blank ends it.
            if (i < got && token.empty()) {
                takeToken(std::string_view(buf + s, i - s));
            } else {
                token.append(buf + s, i - s);
            }
        }
        // After the data have ended, only whether more data follow matters.
        if (stopped && scan.DataAfterStop) break;
    }
    file.reset();
    // The last token and the last line may have no blank or newline after them.
    if (!token.empty()) takeToken(token);
    endLine();
    return scan;
}
