/*
 * Tests the conversions between numbers and text. It covers the fixed-width scientific forms of
 * 15, 16 and 23 characters, the fixed and general forms, and the grammar ParseNumber and
 * ParseInteger accept. It also checks that a comma locale leaves both directions unchanged, that
 * conversion to int32 rounds halves to even, and that RoundHeaderField throws StmxError carrying
 * the given message. Every expectation compares the exact text, so the widths, the blank sign
 * column and the four-digit exponent are all fixed here.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "NumRound.h"
#include "TextNum.h"

namespace {

// One row of the table: a value and the exact text it must produce.
struct SciCase {
    long double value;
    const char* text;  // the 15-character form
};

TEST(NumberText, ScientificFormTable) {
    // Positive values take a blank in the sign column, and -0.0 prints as plain zero. 9.9999996e1
    // rounds its mantissa to 10.000000, so the result renormalises to 1.000000 and the exponent
    // steps from +0001 to +0002.
    const SciCase cases[] = {
        {12.5L, " 1.250000E+0001"},
        {-12.5L, "-1.250000E+0001"},
        {0.0L, " 0.000000E+0000"},
        {-0.0L, " 0.000000E+0000"},
        {1.0L, " 1.000000E+0000"},
        {-1e-7L, "-1.000000E-0007"},
        {1e30L, " 1.000000E+0030"},
        {3.4028234663852886e38L, " 3.402823E+0038"},  // largest float
        {1.401298464324817e-45L, " 1.401298E-0045"},  // smallest float
        {1.23456749L, " 1.234567E+0000"},             // below the half: down
        {1.23456751L, " 1.234568E+0000"},             // above the half: up
        {9.9999996e1L, " 1.000000E+0002"},            // rounding carries into the exponent
        {-9.99999949e-3L, "-9.999999E-0003"},
        {1e300L, " 1.000000E+0300"},
        {1e-4000L, " 1.000000E-4000"},  // long double range still fits four digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SciText15(c.value), c.text) << static_cast<double>(c.value);
        // SciField is the 15-character form after one extra blank, making 16 characters.
        EXPECT_EQ(SciField(c.value), std::string(" ") + c.text);
    }
}

TEST(NumberText, ScientificTextReadsBackToSevenDigits) {
    const float values[] = {12.5f, -3.14159265f, 1e-20f, 6.02e23f, 0.1f, -7.0f, 123456.78f};
    for (float v : values) {
        double back;
        // The padding is trimmed first because ParseNumber refuses a leading blank (see " 1" in
        // the grammar table).
        ASSERT_TRUE(ParseNumber(TrimBlanks(SciField(v)), back));
        // Seven significant digits leave an error of at most half a unit in the seventh digit,
        // which is 5e-7 of the magnitude; for 12.5 that allows 6.25e-6.
        EXPECT_NEAR(back, v, std::fabs(v) * 5e-7) << v;
    }
}

TEST(NumberText, NonFiniteValuesAreMarkedNotWrittenAsNumbers) {
    // Non-finite values are right-aligned in the same 15 columns. The parser refuses these words,
    // so such a field never reads back as a number.
    EXPECT_EQ(SciText15(std::numeric_limits<long double>::quiet_NaN()), "            NAN");
    EXPECT_EQ(SciText15(std::numeric_limits<long double>::infinity()), "            INF");
    EXPECT_EQ(SciText15(-std::numeric_limits<long double>::infinity()), "           -INF");
    double x;
    EXPECT_FALSE(ParseNumber("NAN", x));
    EXPECT_FALSE(ParseNumber("INF", x));
}

TEST(NumberText, FixedAndGeneralForms) {
    // FixedField is 16 characters wide with six decimals; -1234.5678916 rounds its sixth decimal
    // up to ...892.
    EXPECT_EQ(FixedField(12.5L), "       12.500000");
    EXPECT_EQ(FixedField(-0.0L), "        0.000000");
    EXPECT_EQ(FixedField(-1234.5678916L), "    -1234.567892");
    // The general form drops trailing zeros and writes the exponent with no padding and no plus
    // sign.
    EXPECT_EQ(GeneralText(1e30L), "1E30");
    EXPECT_EQ(GeneralText(1e-7L), "1E-7");
    EXPECT_EQ(GeneralText(10.0L), "10");
    EXPECT_EQ(GeneralText(-2.5L), "-2.5");
    EXPECT_EQ(GeneralText(0.0001L), "0.0001");
    EXPECT_EQ(GeneralText(0.0L), "0");
    EXPECT_EQ(GeneralText(125.0L), "125");
    // Captions show six significant digits.
    EXPECT_EQ(GeneralText(1234567.0L, 6), "1.23457E6");
    EXPECT_EQ(GeneralText(123456.0L, 6), "123456");
    EXPECT_EQ(GeneralText(3.14159265L, 6), "3.14159");
}

TEST(NumberText, TwentyThreeCharacterSettingsForm) {
    // The 23-character form keeps 14 decimals and the same sign column and four-digit exponent.
    EXPECT_EQ(SciText23(1.5L), " 1.50000000000000E+0000");
    EXPECT_EQ(SciText23(-0.00123L), "-1.23000000000000E-0003");
    EXPECT_EQ(SciText23(0.0L), " 0.00000000000000E+0000");
    EXPECT_EQ(SciText23(1e300L).size(), 23u);
    long double back;
    ASSERT_TRUE(ParseNumber(TrimBlanks(SciText23(0.1L)), back));
    // Reading the text back and writing it again must give identical text, so this form
    // round-trips 0.1.
    EXPECT_EQ(SciText23(back), SciText23(0.1L));
}

// Accepted tokens are an optional sign, digits with at most one point and at least one digit, and
// an optional exponent that has digits. Blanks, commas, hex, words and doubled signs are refused.
// 1e400 overflows and fails, while 1e-400 underflows and reads as 0.
TEST(NumberText, GrammarOfReadNumbers) {
    struct {
        const char* token;
        bool ok;
        double value;
    } cases[] = {
        {"1", true, 1},        {"+1.5", true, 1.5},   {"-.5e3", true, -500},  {"2.", true, 2},
        {"1E-0007", true, 1e-7}, {" 1", false, 0},     {".", false, 0},        {"1e", false, 0},
        {"1e+", false, 0},     {"e5", false, 0},      {"1,5", false, 0},      {"0x10", false, 0},
        {"inf", false, 0},     {"nan", false, 0},     {"--1", false, 0},      {"1.2.3", false, 0},
        {"", false, 0},        {"1e400", false, 0},   {"1e-400", true, 0},
    };
    for (const auto& c : cases) {
        double x = -99;
        EXPECT_EQ(ParseNumber(c.token, x), c.ok) << c.token;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(x, c.value) << c.token;
        }
    }
    int64_t n;
    // ParseInteger fills an int64_t. It refuses a fraction and the 20-digit value, which lies
    // beyond the int64 range.
    EXPECT_TRUE(ParseInteger("-42", n));
    EXPECT_EQ(n, -42);
    EXPECT_FALSE(ParseInteger("2.5", n));
    EXPECT_FALSE(ParseInteger("99999999999999999999", n));
}

TEST(NumberText, CommaLocaleChangesNothing) {
    // The text is copied into a string because the next setlocale call may overwrite the buffer
    // the returned pointer refers to.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must be installed";
    // The de_DE locale uses a comma as its decimal separator, yet both output and input must keep
    // the point.
    EXPECT_EQ(SciField(12.5L), "  1.250000E+0001");
    EXPECT_EQ(FixedField(0.25L), "        0.250000");
    EXPECT_EQ(GeneralText(2.5L), "2.5");
    double x;
    EXPECT_TRUE(ParseNumber("2.5", x));
    EXPECT_EQ(x, 2.5);
    EXPECT_FALSE(ParseNumber("2,5", x));
    // Restores the saved locale so later tests run under the locale they started with.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        long double x;
        int32_t n;
    } cases[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {-3.5L, -4}, {0.5L, 0}, {1.5L, 2},
                 {127.5L, 128}, {300.5L, 300}, {2.4999L, 2}, {2.5001L, 3}, {-0.4L, 0}};
    for (const auto& c : cases) {
        int32_t n;
        ASSERT_TRUE(TryRoundToInt32(c.x, n));
        EXPECT_EQ(n, c.n) << static_cast<double>(c.x);
    }
}

TEST(Rounding, HeaderFieldsStoredAsFloat) {
    // 31.999998f rounds to 32, and the tie 18.5f goes to the even 18.
    EXPECT_EQ(RoundHeaderField(31.999998f, "bad"), 32);
    EXPECT_EQ(RoundHeaderField(6239.0f, "bad"), 6239);
    EXPECT_EQ(RoundHeaderField(18.5f, "bad"), 18);
    // NaN, 3e9 (beyond int32) and infinity all throw StmxError.
    EXPECT_THROW(RoundHeaderField(std::numeric_limits<float>::quiet_NaN(), "bad header"), StmxError);
    EXPECT_THROW(RoundHeaderField(3e9f, "bad header"), StmxError);
    try {
        RoundHeaderField(std::numeric_limits<float>::infinity(), "Bad header in f.crss");
        // Reached only if no exception was thrown.
        FAIL();
    } catch (const StmxError& e) {
        // The exception's text is exactly the message passed in.
        EXPECT_STREQ(e.what(), "Bad header in f.crss");
    }
}

}  // namespace
