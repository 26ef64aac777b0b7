#pragma once
// The message that ends a list job (utilities pages, the explorer's file
// lists): the outcome first, then one notice per line for what the job
// left out or said of single files; and the rule by which a Stop ends it.
#include <cstddef>
#include <string>
#include <vector>

// head, then the notices one per line ("" head: the notices alone).
std::string BatchFinalMessage(const std::string& head, const std::vector<std::string>& notices);
// A listed file that did not exist when its turn came, and was skipped:
// "<file>: not found, skipped".
std::string NotFoundNotice(const std::string& file);
// A line that names nothing (empty, or blanks only): skipped without notice.
bool IsBlankLine(const std::string& line);

// The one rule of every list job for a confirmed Stop read between its
// items: the job ends as a finished one only when nothing is left, that is
// no output in work (begun and not complete: an average still to be
// written) and no item still to come. Else it writes nothing more and ends
// with "You forced a Stop!". Items are what gives an output: a line naming
// an existing file, not a blank line or a file not found.
bool StopLeavesNothing(bool outputInWork, size_t itemsLeft);
// The items among files[from], files[from + 1], ...: the names of existing
// files.
size_t ItemsFrom(const std::vector<std::string>& files, size_t from);
