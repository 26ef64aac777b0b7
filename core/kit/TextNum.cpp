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

// Exact powers of ten of a double.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The usual number forms, fast: a token of the grammar with at most 19
// significant digits read as an integer m and a power of ten e. Where m and
// 10^|e| are exact doubles (m <= 2^53, |e| <= 22) one double operation gives
// the correctly rounded double, which is then the parse's result; a single
// is its rounding unless the double lies exactly halfway between two singles
// or outside the normal singles. False: the general route decides.
bool FastDecimal(std::string_view t, bool& negative, uint64_t& m, int& e) {
    size_t i = 0;
    const size_t n = t.size();
    negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    m = 0;
    e = 0;
    int significant = 0, digits = 0;
    auto digit = [&](char c) {
        ++digits;
        if (m == 0 && c == '0') return;  // leading zeros
        if (++significant > 19) return;
        m = m * 10 + static_cast<uint64_t>(c - '0');
    };
    while (i < n && t[i] >= '0' && t[i] <= '9') {
        digit(t[i++]);
        if (significant > 19) return false;
    }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9') {
            digit(t[i++]);
            if (significant > 19) return false;
            --e;
        }
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
        int ex = 0, expDigits = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9') {
            if (++expDigits > 6) return false;
            ex = ex * 10 + (t[i++] - '0');
        }
        if (expDigits == 0) return false;
        e += expNegative ? -ex : ex;
    }
    return i == n;
}

bool FastDouble(uint64_t m, int e, double& d) {
    if (m > (uint64_t{1} << 53) || e < -22 || e > 22) return false;
    d = e < 0 ? static_cast<double>(m) / kExactPow10[-e] : static_cast<double>(m) * kExactPow10[e];
    return true;
}

// The token's magnitude as a double when the fast route takes it exactly (0
// for a zero), and its sign.
bool FastMagnitude(std::string_view t, bool& negative, double& d) {
    uint64_t m;
    int e;
    if (!FastDecimal(t, negative, m, e)) return false;
    if (m == 0) {
        d = 0;
        return true;
    }
    return FastDouble(m, e, d);
}

bool FastParse(std::string_view t, double& x) {
    bool negative;
    double d;
    if (!FastMagnitude(t, negative, d)) return false;
    x = negative ? -d : d;
    return true;
}

bool FastParse(std::string_view t, float& x) {
    bool negative;
    double d;
    if (!FastMagnitude(t, negative, d)) return false;
    if (d != 0) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // A midpoint between singles has its 25th significant bit set and all
        // below it clear.
        if (!(d >= 0x1p-126 && d <= 0x1.fffffep127) || (bits & 0x1FFFFFFFu) == 0x10000000u) return false;
    }
    const float f = static_cast<float>(d);
    x = negative ? -f : f;
    return true;
}

bool FastParse(std::string_view, long double&) { return false; }

template <typename T>
bool ParseAny(std::string_view token, T& x) {
    if (FastParse(token, x)) return true;
    size_t mantStart;
    if (token.empty() || !MatchesGrammar(token, mantStart)) return false;
    return ConvertChecked(token, mantStart, x);
}

}  // namespace

namespace {

// The 15-character form of a single-precision value, fast: the value is
// scaled into [1e6, 1e7) by a double power of ten (the scaled value lies
// within 3e-9 of the exact one: one rounding of the power, one of the
// product), and rounded to an integer. Where it lies within 1e-7 of a half
// the exact value decides: an exact half goes to the even neighbour, as the
// general route does; anything else near a half is left to it (false).
constexpr double kPow10[] = {1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20,
                             1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,
                             1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,
                             1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,
                             1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,
                             1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,
                             1e46,  1e47,  1e48,  1e49,  1e50,  1e51,  1e52,  1e53};
constexpr int kPow10Zero = 32;  // kPow10[kPow10Zero + p] = 10^p

// True when |f| * 10^p lies exactly halfway between two integers. With
// |f| = m * 2^q, m odd: for p >= 0 the product is m 5^p 2^(q+p), a half
// exactly when q + p + 1 = 0; for p < 0 it is m 2^(q+p) / 5^-p, a half
// exactly when q + p + 1 = 0 and 5^-p divides m.
bool ExactHalf(float f, int p) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    const int biased = static_cast<int>((w >> 23) & 0xFF);
    uint32_t m = w & 0x7FFFFF;
    int q = -149;
    if (biased != 0) {
        m |= 0x800000;
        q = biased - 150;
    }
    const int zeros = __builtin_ctz(m);
    m >>= zeros;
    q += zeros;
    if (q + p + 1 != 0) return false;
    if (p >= 0) return true;
    uint32_t five = 1;
    for (int i = 0; i < -p; ++i) {
        if (five > m) return false;
        five *= 5;
    }
    return m % five == 0;
}

// The 16 bytes of a field (a blank, then the 15-character form), as two
// little-endian words, so that they are stored in two moves.
struct TFieldBytes {
    uint64_t Lo, Hi;
};

constexpr uint64_t Byte(uint32_t c, int at) { return static_cast<uint64_t>(c) << (8 * at); }

// "  0.000000E+0000"
constexpr TFieldBytes ZeroField() {
    return {Byte(' ', 0) | Byte(' ', 1) | Byte('0', 2) | Byte('.', 3) | Byte('0', 4) | Byte('0', 5) | Byte('0', 6) |
                Byte('0', 7),
            Byte('0', 0) | Byte('0', 1) | Byte('E', 2) | Byte('+', 3) | Byte('0', 4) | Byte('0', 5) | Byte('0', 6) |
                Byte('0', 7)};
}

// The field of a finite non-zero single; false when the fast route cannot
// decide the rounding.
bool FastSciField(float f, TFieldBytes& out) {
    const double a = std::fabs(static_cast<double>(f));
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int e2 = static_cast<int>(bits >> 52) - 1023;  // a single is a normal double
    int e10 = (e2 * 78913) >> 18;                        // floor(e2 log10 2): the decimal exponent or one below
    double y = a * kPow10[kPow10Zero + 6 - e10];
    if (y >= 1e7) {
        ++e10;
        y = a * kPow10[kPow10Zero + 6 - e10];
    }
    uint32_t n = static_cast<uint32_t>(y);  // y < 1e7 + 1: its whole part
    const double frac = y - n;
    if (std::fabs(frac - 0.5) < 1e-7) {
        if (!ExactHalf(f, 6 - e10)) return false;
        n += n & 1;
    } else if (frac > 0.5) {
        ++n;
    }
    if (n >= 10000000) {  // rounded up to the next power of ten
        n /= 10;
        ++e10;
    }
    if (n < 1000000) return false;
    // Digits d0 . d1 .. d6, then E, the exponent's sign and 00 and its two
    // digits (at most 45).
    const uint32_t d0 = n / 1000000, d12 = n / 10000 % 100, d34 = n / 100 % 100, d56 = n % 100;
    const uint32_t ae = static_cast<uint32_t>(e10 < 0 ? -e10 : e10);
    out.Lo = Byte(' ', 0) | Byte(f < 0 ? '-' : ' ', 1) | Byte('0' + d0, 2) | Byte('.', 3) | Byte('0' + d12 / 10, 4) |
             Byte('0' + d12 % 10, 5) | Byte('0' + d34 / 10, 6) | Byte('0' + d34 % 10, 7);
    out.Hi = Byte('0' + d56 / 10, 0) | Byte('0' + d56 % 10, 1) | Byte('E', 2) | Byte(e10 < 0 ? '-' : '+', 3) |
             Byte('0', 4) | Byte('0', 5) | Byte('0' + ae / 10, 6) | Byte('0' + ae % 10, 7);
    return true;
}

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

std::string SciText15(long double x) {
    std::string out;
    AppendSciField(out, x);
    return out.substr(1);
}
std::string SciText23(long double x) { return SciText(x, 15); }

std::string SciField(long double x) {
    std::string out;
    AppendSciField(out, x);
    return out;
}

void AppendSciField(std::string& out, long double x) {
    // Values held in single precision (every value of the binary files)
    // take the fast route; zero is written as the general route writes it.
    const float f = static_cast<float>(x);
    if (static_cast<long double>(f) == x && std::isfinite(f)) {
        TFieldBytes field = ZeroField();
        if (f == 0 || FastSciField(f, field)) {
            const size_t at = out.size();
            out.resize(at + 16);
            std::memcpy(out.data() + at, &field.Lo, 8);
            std::memcpy(out.data() + at + 8, &field.Hi, 8);
            return;
        }
    }
    out.push_back(' ');
    out.append(SciText(x, 7));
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
