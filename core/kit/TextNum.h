#pragma once
// Numbers as text, independent of the process locale.
//
// Writing:
//   SciText15(x)   the 15-character scientific form: sign column (blank or
//                  "-"), one digit, point, six digits, "E", exponent sign and
//                  four exponent digits, rounded to 7 significant digits.
//                  12.5 -> " 1.250000E+0001". NaN and infinities are written
//                  right-aligned as "NAN", "INF", "-INF" (engines refuse to
//                  write them; the readers do not accept them).
//   SciField(x)    a blank, then SciText15(x): one number of a text file.
//   SciText23(x)   the 23-character form of the settings files: the same
//                  layout with 15 significant digits,
//                  1.5 -> " 1.50000000000000E+0000".
//   FixedField(x)  a blank, then the value right-aligned in 15 characters
//                  with 6 decimals (" %15.6f").
//   GeneralText(x, digits) the general form of messages and fields: up to
//                  `digits` (default 15) significant digits, shortest; fixed
//                  when the decimal exponent is within -5..digits-1, else
//                  "1E30", "1E-7" (captions use 6 digits: 1234567 -> "1.23457E6").
// Reading (grammar: optional sign, digits with optional fraction or a
// fraction alone, optional exponent "E"/"e" with optional sign and digits):
//   ParseNumber(token, x)  the whole token must match.
//   ParseInteger(token, n) optional sign and decimal digits only.
#include <cstdint>
#include <string>
#include <string_view>

std::string SciText15(long double x);
std::string SciText23(long double x);
std::string SciField(long double x);
std::string FixedField(long double x);
std::string GeneralText(long double x, int significantDigits = 15);

// Appends the same forms to a buffer without a temporary string.
void AppendSciField(std::string& out, long double x);
void AppendFixedField(std::string& out, long double x);

bool ParseNumber(std::string_view token, double& x);
bool ParseNumber(std::string_view token, long double& x);
bool ParseNumber(std::string_view token, float& x);
bool ParseInteger(std::string_view token, int64_t& n);
// True when the token has the number grammar whatever its range ("1e39",
// "1e5000"), or names a NaN or an infinity ("nan", "-INF", "Infinity"):
// a value, though not necessarily one the readers take.
bool LooksLikeNumber(std::string_view token);

// Trims blanks, tabs, CR and LF at both ends.
std::string_view TrimBlanks(std::string_view s);
