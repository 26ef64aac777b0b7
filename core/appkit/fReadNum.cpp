/*
 * Builds a group box holding one line edit inside a frame with no margins. Each Read method parses
 * the trimmed edit text and checks it against Max and Min through CheckRange. On any failure it
 * warns and focuses the edit through Refuse, leaves X unchanged and returns false.
 */
#include "fReadNum.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "TextNum.h"
#include "UserInterface.h"

TReadNum::TReadNum(QWidget* parent, const QString& caption, const QString& text) : QFrame(parent) {
    NumBox = new QGroupBox(caption, this);
    NumBox->setObjectName("NumBox");
    NumEdit = new QLineEdit(text, NumBox);
    NumEdit->setObjectName("NumEdit");
    auto* inner = new QVBoxLayout(NumBox);
    inner->setContentsMargins(4, 2, 4, 4);
    inner->addWidget(NumEdit);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(NumBox);
}

void TReadNum::Refuse(const std::string& message) {
    ShowWarning(message);
    NumEdit->setFocus();
}

bool TReadNum::CheckRange(long double value, long double Max, long double Min) {
    // Written negated so that a value that compares false with Max, such as a NaN, is refused here
    // as greater than Max.
    if (!(value <= Max)) {
        Refuse("Number greater than " + GeneralText(Max));
        return false;
    }
    // Max is tested first, so when Min exceeds Max every value is refused by one of the two tests.
    if (value < Min) {
        Refuse("Number less than " + GeneralText(Min));
        return false;
    }
    return true;
}

bool TReadNum::ReadExtValue(long double& X, long double Max, long double Min) {
    long double v;
    if (!ParseNumber(TrimBlanks(StdStr(NumEdit->text())), v)) {
        Refuse("Invalid number");
        return false;
    }
    if (!CheckRange(v, Max, Min)) return false;
    X = v;
    return true;
}

bool TReadNum::ReadSingleValue(float& X, long double Max, long double Min) {
    long double v;
    if (!ReadExtValue(v, Max, Min)) return false;
    // The range is checked on the long double value, before it is narrowed to float.
    X = static_cast<float>(v);
    return true;
}

bool TReadNum::ReadIntValue(int& X, long double Max, long double Min) {
    int64_t v;
    // Parsed as 64-bit so text beyond the int range is refused as invalid rather than wrapped:
    // "3000000000" is refused even when Max is larger.
    if (!ParseInteger(TrimBlanks(StdStr(NumEdit->text())), v) || v < INT32_MIN || v > INT32_MAX) {
        Refuse("Invalid number");
        return false;
    }
    if (!CheckRange(static_cast<long double>(v), Max, Min)) return false;
    X = static_cast<int>(v);
    return true;
}
