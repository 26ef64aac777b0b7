#pragma once
// The statistics program's reading of its text exports, line-aware: a number
// is the next whitespace-separated token (blanks, tabs and line ends before
// it skipped), and a header line is read as its first number with the rest
// of the line skipped.
#include <cstdint>
#include <string>

class TProgress;

class TStatTextReader {
public:
    // The whole file is read at once (with events, the program's events run
    // per block read); false from Opened() when it does not open.
    explicit TStatTextReader(const std::string& fileName, TProgress* events = nullptr);
    bool Opened() const { return opened_; }
    // The next number; false at the end of the file or on a token that is no
    // finite number.
    bool Number(double& x);
    bool Number(float& x);
    // The next token as a whole number; false otherwise.
    bool Integer(int64_t& n);
    // Passes the rest of the current line and its line end.
    void NextLine();
    // Integer(n), then NextLine(): a header line that starts with a number.
    bool HeaderInteger(int64_t& n);

private:
    std::string text_;
    size_t pos_ = 0;
    bool opened_ = false;
    bool Token(size_t& start, size_t& len);
};
