/*
 * Clamps the default before showing it, then clamps whatever parses; the Max test comes last, so
 * Min above Max gives Max.
 */
#include "uGetValModal.h"

#include <cstdint>

#include "TextNum.h"
#include "UserInterface.h"

int GetIntValueModal(const std::string& Caption, const std::string& Prompt, int Default, int Min, int Max) {
    int v = Default;
    if (v < Min) v = Min;
    if (v > Max) v = Max;
    std::string text = std::to_string(v);
    UI().PromptText(Caption, Prompt, text);
    int64_t typed;
    // Parsed as 64-bit so big input clamps rather than overflows: "99999999999" with Max 100 gives
    // 100.
    if (ParseInteger(TrimBlanks(text), typed)) {
        if (typed < Min) typed = Min;
        if (typed > Max) typed = Max;
        v = static_cast<int>(typed);
    }
    return v;
}

long double GetRealValueModal(const std::string& Caption, const std::string& Prompt, long double Default,
                              long double Min, long double Max) {
    long double d = Default;
    if (Min > d) d = Min;
    if (d > Max) d = Max;
    std::string text = GeneralText(d);
    UI().PromptText(Caption, Prompt, text);
    long double x;
    if (!ParseNumber(TrimBlanks(text), x)) return d;
    if (Min > x) x = Min;
    if (x > Max) x = Max;
    return x;
}
