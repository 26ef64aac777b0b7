// Numbers as text as they were before the fast routes: the scientific form
// through std::to_chars of the long double value, and every number read
// through the grammar check and std::from_chars.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "OldEngines.h"
#include "StmxErrors.h"
#include "TextNum.h"

namespace {

// Formats |x| with digits-1 decimals in scientific form, so the rounding is done by to_chars. The
// digits are returned without the point, and exp10 receives the exponent. Example: 1234.5678 with
// 7 digits gives "1.234568e+03", so the mantissa is "1234568" and exp10 is 3.
std::string SignificantDigits(long double x, int digits, int& exp10) {
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, digits - 1);
    std::string_view s(buf, res.ptr - buf);  // d.dddde[+-]xx
    size_t e = s.find('e');
    std::string mant;
    for (char c : s.substr(0, e))
        if (c != '.') mant.push_back(c);
    // from_chars for integers accepts a leading '-' but not '+', so a '+' is skipped.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    return mant;
}

// Text longer than the width is kept whole, not cut.
void AppendRightAligned(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

// The width is sign, leading digit, point, digits-1 decimals, 'E', exponent sign and four exponent
// digits, which comes to digits+8. Example: -1234.5678 with 7 digits gives "-1.234568E+0003", 15
// characters. Zero gives " 0.000000E+0000", and non-finite values are right-aligned in the same
// width.
std::string SciText(long double x, int digits) {
    const size_t width = static_cast<size_t>(8 + digits);
    std::string out;
    out.reserve(width + 1);
    if (!std::isfinite(x)) {
        AppendRightAligned(out, std::isnan(x) ? "NAN" : x < 0 ? "-INF" : "INF", width);
        return out;
    }
    int exp10 = 0;
    std::string mant = x == 0 ? std::string(static_cast<size_t>(digits), '0') : SignificantDigits(x, digits, exp10);
    out.push_back(x < 0 ? '-' : ' ');
    out.push_back(mant[0]);
    out.push_back('.');
    out.append(mant, 1, static_cast<size_t>(digits - 1));
    out.push_back('E');
    out.push_back(exp10 < 0 ? '-' : '+');
    char ebuf[16];
    // The exponent's sign is written above, so only its magnitude is printed, padded to at least
    // four digits.
    std::snprintf(ebuf, sizeof ebuf, "%04d", exp10 < 0 ? -exp10 : exp10);
    out.append(ebuf);
    return out;
}

// The whole token must be an optional sign, digits with an optional fraction holding at least one
// digit in all, and an optional exponent with at least one digit. "5.", ".5" and "-1e+3" pass;
// "inf", "nan", "1e" and "." fail. mantStart is set to the index just past the sign.
bool MatchesGrammar(std::string_view t, size_t& mantStart) {
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    mantStart = i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++intDigits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == n;
}

template <typename T>
bool ConvertChecked(std::string_view t, size_t mantStart, T& x) {
    // The sign is applied after conversion, so from_chars sees only the unsigned body.
    bool negative = mantStart > 0 && t[0] == '-';
    std::string_view body = t.substr(mantStart);
    char buf[512];
    const char* first = body.data();
    const char* last = body.data() + body.size();
    // A body starting with '.' is copied with a leading '0' into the local buffer, so ".5" is read
    // as "0.5". A body too long for the buffer is passed on as it is.
    if (!body.empty() && body[0] == '.' && body.size() + 1 < sizeof buf) {
        buf[0] = '0';
        std::memcpy(buf + 1, body.data(), body.size());
        first = buf;
        last = buf + body.size() + 1;
    }
    T v{};
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    // On out of range the value is read again as long double. A magnitude above T's maximum is
    // refused, while a smaller one is narrowed: "1e39" as float is refused, and "1e-50" as float
    // becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        long double w{};
        auto r2 = std::from_chars(first, last, w, std::chars_format::general);
        if (r2.ec != std::errc() || r2.ptr != last) return false;
        if (std::fabs(w) > static_cast<long double>(std::numeric_limits<T>::max())) return false;
        v = static_cast<T>(w);
    } else if (res.ec != std::errc() || res.ptr != last) {
        return false;
    }
    x = negative ? -v : v;
    return true;
}

template <typename T>
bool ParseAny(std::string_view token, T& x) {
    size_t mantStart;
    if (token.empty() || !MatchesGrammar(token, mantStart)) return false;
    return ConvertChecked(token, mantStart, x);
}

}  // namespace

namespace OldEngine {

std::string SciText15(long double x) { return SciText(x, 7); }
bool ParseNumber(std::string_view token, double& x) { return ParseAny(token, x); }
bool ParseNumber(std::string_view token, float& x) { return ParseAny(token, x); }

namespace {
// The reader's starting buffer size and ScanTextCount's read size.
constexpr size_t kBlock = 1 << 20;
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

TNumberTextReader::TNumberTextReader(const std::string& fileName) : name_(fileName) {
    file_ = fileName.empty() ? nullptr : std::fopen(fileName.c_str(), "rb");
    if (!file_) throw StmxError("Can't open " + fileName);
    buf_.resize(kBlock);
}

TNumberTextReader::~TNumberTextReader() {
    if (file_) std::fclose(file_);
}

// Moves the unread bytes to the front and doubles the buffer when it is full, which is how a token
// longer than the buffer fits. Then it reads as much as fits. Views into the buffer are invalid
// after a call. Once the end is reached it keeps returning false, and a read error throws.
bool TNumberTextReader::Fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    if (got == 0) {
        if (std::ferror(file_)) throw StmxError("Can't read " + name_);
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

// The returned view points into the buffer and is valid only until the next call.
bool TNumberTextReader::NextToken(std::string_view& token) {
    for (;;) {
        while (pos_ < end_ && IsBlank(buf_[pos_])) ++pos_;
        if (pos_ < end_) break;
        if (!Fill()) return false;
    }
    size_t i = pos_;
    for (;;) {
        while (i < end_ && !IsBlank(buf_[i])) ++i;
        // A blank inside the buffered data ends the token; at the end of the file the remaining
        // bytes do.
        if (i < end_ || eof_) break;
        size_t offset = i - pos_;
        if (!Fill()) {
            i = end_;
            break;
        }
        // Fill moved the token's start to 0, so the scan resumes after the bytes already checked.
        i = pos_ + offset;
    }
    token = std::string_view(buf_.data() + pos_, i - pos_);
    pos_ = i;
    return true;
}

template <typename T>
bool TNumberTextReader::NextNumber(T& x) {
    std::string_view tok;
    if (!NextToken(tok)) return false;
    if (!OldEngine::ParseNumber(tok, x))
        throw StmxError("Not a number in " + name_ + ": " + std::string(tok.substr(0, 40)));
    return true;
}

bool TNumberTextReader::Next(double& x) { return NextNumber(x); }
bool TNumberTextReader::Next(float& x) { return NextNumber(x); }

// Every token is parsed as a double, so the first non-number throws instead of being counted.
int64_t CountNumbersInFile(const std::string& fileName) {
    TNumberTextReader r(fileName);
    int64_t n = 0;
    double x;
    while (r.Next(x)) ++n;
    return n;
}

// Counts the leading tokens that parse as floats. The first token that does not parse stops the
// count. If LooksLikeNumber accepts that token or any later one, the call throws and names the
// stopping token; otherwise it returns the count. Example: "1 2 x" returns 2 unless
// LooksLikeNumber accepts "x".
int64_t ScanTextCount(const std::string& fileName) {
    FILE* f = fileName.empty() ? nullptr : std::fopen(fileName.c_str(), "rb");
    if (!f) throw StmxError("Can't open " + fileName);
    int64_t count = 0;
    bool stopped = false, dataAfterStop = false;
    std::string stopToken, token;
    auto takeToken = [&](std::string_view tok) {
        if (!stopped) {
            float x;
            if (OldEngine::ParseNumber(tok, x)) {
                ++count;
                return;
            }
            stopped = true;
            stopToken = std::string(tok.substr(0, 40));
            dataAfterStop = LooksLikeNumber(tok);
            return;
        }
        if (!dataAfterStop && LooksLikeNumber(tok)) dataAfterStop = true;
    };
    std::vector<char> block(kBlock);
    size_t got;
    while ((got = std::fread(block.data(), 1, kBlock, f)) > 0) {
        size_t i = 0;
        while (i < got) {
            const char c = block[i];
            if (IsBlank(c)) {
                if (!token.empty()) {
                    takeToken(token);
                    token.clear();
                }
                ++i;
                continue;
            }
            size_t s = i;
            while (i < got && !IsBlank(block[i])) ++i;
            // A token wholly inside this block with nothing carried over is taken straight from
            // the block. Otherwise it is appended to the carried token, which ends at the next
            // blank or after the last read.
            if (i < got && token.empty())
                takeToken(std::string_view(block.data() + s, i - s));
            else
                token.append(block.data() + s, i - s);
        }
        // Once a throw is certain, the rest of the file is not read.
        if (stopped && dataAfterStop) break;
    }
    std::fclose(f);
    // Takes a last token that has no blank after it.
    if (!token.empty()) takeToken(token);
    if (dataAfterStop) throw StmxError("Not a number in " + fileName + ": " + stopToken);
    return count;
}

}  // namespace OldEngine
