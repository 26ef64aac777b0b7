#pragma once
// The message that ends a list job (utilities pages, the explorer's file
// lists): the outcome first, then one notice per line for what the job
// left out or said of single files.
#include <string>
#include <vector>

// head, then the notices one per line ("" head: the notices alone).
std::string BatchFinalMessage(const std::string& head, const std::vector<std::string>& notices);
// A listed file that did not exist when its turn came, and was skipped:
// "<file>: not found, skipped".
std::string NotFoundNotice(const std::string& file);
// A line that names nothing (empty, or blanks only): skipped without notice.
bool IsBlankLine(const std::string& line);
