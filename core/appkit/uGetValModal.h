#pragma once
// Modal prompts for a number clamped to [Min, Max]. Whichever button closes
// the box, its text is used; a text that is not a number (or a cancelled,
// emptied box) gives the clamped default.
#include <string>

int GetIntValueModal(const std::string& Caption, const std::string& Prompt, int Default, int Min, int Max);
long double GetRealValueModal(const std::string& Caption, const std::string& Prompt, long double Default,
                              long double Min, long double Max);
