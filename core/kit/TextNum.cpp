#include "TextNum.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// Digits and decimal exponent of |x| rounded to `digits` significant digits.
// Returns the digit string (no point) and sets exp10 so that
// |x| ~= d.ddd * 10^exp10.
std::string SignificantDigits(long double x, int digits, int& exp10) {
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                             digits - 1);
    std::string_view s(buf, res.ptr - buf);  // d.dddde[+-]xx
    size_t e = s.find('e');
    std::string mant;
    for (char c : s.substr(0, e))
        if (c != '.') mant.push_back(c);
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    return mant;
}

std::string NonFiniteText(long double x) {
    if (std::isnan(x)) return "NAN";
    return x < 0 ? "-INF" : "INF";
}

void AppendRightAligned(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out.append(text);
}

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

// from_chars takes neither a leading '+' nor a '.' without digits before
// it in every library version; the grammar check has run, so rebuild the
// token in a canonical form when needed.
template <typename T>
bool ConvertChecked(std::string_view t, size_t mantStart, T& x) {
    bool negative = mantStart > 0 && t[0] == '-';
    std::string_view body = t.substr(mantStart);
    char buf[512];
    const char* first = body.data();
    const char* last = body.data() + body.size();
    if (!body.empty() && body[0] == '.' && body.size() + 1 < sizeof buf) {
        buf[0] = '0';
        std::memcpy(buf + 1, body.data(), body.size());
        first = buf;
        last = buf + body.size() + 1;
    }
    T v{};
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the type's range: huge values are refused, tiny ones
        // become zero or subnormal as the wider type narrows them.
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

namespace {
// Sign column, one digit, point, digits - 1 digits, "E", exponent sign and
// four exponent digits: 8 + digits characters.
std::string SciText(long double x, int digits) {
    const size_t width = static_cast<size_t>(8 + digits);
    std::string out;
    out.reserve(width + 1);
    if (!std::isfinite(x)) {
        AppendRightAligned(out, NonFiniteText(x), width);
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
    std::snprintf(ebuf, sizeof ebuf, "%04d", exp10 < 0 ? -exp10 : exp10);
    out.append(ebuf);
    return out;
}
}  // namespace

std::string SciText15(long double x) { return SciText(x, 7); }
std::string SciText23(long double x) { return SciText(x, 15); }

std::string SciField(long double x) {
    std::string out;
    AppendSciField(out, x);
    return out;
}

void AppendSciField(std::string& out, long double x) {
    out.push_back(' ');
    out.append(SciText15(x));
}

std::string FixedField(long double x) {
    std::string out;
    AppendFixedField(out, x);
    return out;
}

void AppendFixedField(std::string& out, long double x) {
    out.push_back(' ');
    if (!std::isfinite(x)) {
        AppendRightAligned(out, NonFiniteText(x), 15);
        return;
    }
    if (x == 0) x = 0;  // no "-0.000000" for a negative zero
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
    AppendRightAligned(out, std::string_view(buf, res.ptr - buf), 15);
}

std::string GeneralText(long double x, int significantDigits) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    if (x == 0) return "0";
    if (significantDigits < 1) significantDigits = 1;
    if (significantDigits > 18) significantDigits = 18;
    int exp10 = 0;
    std::string mant = SignificantDigits(x, significantDigits, exp10);
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    std::string out = x < 0 ? "-" : "";
    if (exp10 >= -5 && exp10 < significantDigits) {
        if (exp10 < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exp10 - 1), '0');
            out += mant;
        } else {
            size_t intLen = static_cast<size_t>(exp10) + 1;
            if (mant.size() <= intLen) {
                out += mant;
                out.append(intLen - mant.size(), '0');
            } else {
                out.append(mant, 0, intLen);
                out.push_back('.');
                out.append(mant, intLen, std::string::npos);
            }
        }
    } else {
        out.push_back(mant[0]);
        if (mant.size() > 1) {
            out.push_back('.');
            out.append(mant, 1, std::string::npos);
        }
        out.push_back('E');
        out += std::to_string(exp10);
    }
    return out;
}

bool ParseNumber(std::string_view token, double& x) { return ParseAny(token, x); }
bool ParseNumber(std::string_view token, long double& x) { return ParseAny(token, x); }
bool ParseNumber(std::string_view token, float& x) { return ParseAny(token, x); }

bool ParseInteger(std::string_view token, int64_t& n) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i == token.size()) return false;
    for (size_t k = i; k < token.size(); ++k)
        if (token[k] < '0' || token[k] > '9') return false;
    uint64_t v = 0;
    auto res = std::from_chars(token.data() + i, token.data() + token.size(), v);
    if (res.ec != std::errc() || res.ptr != token.data() + token.size()) return false;
    if (!negative && v > static_cast<uint64_t>(INT64_MAX)) return false;
    if (negative && v > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    n = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

bool LooksLikeNumber(std::string_view token) {
    size_t mantStart;
    if (!token.empty() && MatchesGrammar(token, mantStart)) return true;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
    auto is = [&](std::string_view word) {
        if (token.size() != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if ((token[i] | 0x20) != word[i]) return false;
        return true;
    };
    return is("nan") || is("inf") || is("infinity");
}

std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
