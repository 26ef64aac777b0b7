#pragma once
// Reading text files: whitespace-separated numbers (blanks, tabs, CR, LF) read
// in large blocks, and lines ended by CR LF or LF. A read error, or a file
// that holds fewer bytes at its end than when it was opened (cut short while
// the job read it), throws StmxError("Can't read <file>: <what went wrong>").
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TProgress;

// The block a text reader reads at a time (its memory, but for a token
// longer than a block).
inline constexpr size_t TextReaderBlockBytes = size_t(1) << 20;

class TNumberTextReader {
public:
    // Throws StmxError("Can't open " + fileName) when the file does not open.
    explicit TNumberTextReader(const std::string& fileName);
    ~TNumberTextReader();
    TNumberTextReader(const TNumberTextReader&) = delete;
    TNumberTextReader& operator=(const TNumberTextReader&) = delete;

    // The next whitespace-separated token; false at the end of the file.
    bool NextToken(std::string_view& token);
    // The next number; false at the end of the file. A token that is not a
    // number throws StmxError: "Not a number in <file>: <token>".
    bool Next(double& x);
    bool Next(long double& x);
    bool Next(float& x);
    // Like Next, but the end of the file is an error too:
    // "Too few numbers in <file>".
    double NextRequired();
    // Number of tokens still to come (each checked to be a number); the
    // reader is at the end afterwards.
    int64_t CountRemaining();
    // Tokens read so far.
    int64_t TokensRead() const { return tokens_; }
    const std::string& FileName() const { return name_; }
    // The job's events run at every block read (a megabyte of text) while
    // Progress is set; null stops it.
    void SetProgress(TProgress* Progress) { progress_ = Progress; }

private:
    std::string name_;
    TProgress* progress_ = nullptr;
    FILE* file_ = nullptr;
    int64_t sizeAtOpen_ = 0;  // a file cut short while it is read is an error
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    int64_t tokens_ = 0;
    bool Fill();
    template <typename T>
    bool NextNumber(T& x);
};

// What a text of numbers holds up to its end or up to its first token that
// is not a single-precision number (the EEG/ERP text rule: such a token ends
// the data), with the line shape of those numbers.
struct TNumberTextScan {
    int64_t Count = 0;          // numbers before the end or the stop token
    int64_t Lines = 0;          // whole lines holding numbers (the stop token's line is not whole)
    int64_t ValuesPerLine = 0;  // the count of every such line when all hold the same, else -1
    std::string StopToken;      // the token that ended the numbers ("" at the end of the file; 40 characters at most)
    // The stop token looks like a value (NaN, an infinity, a number beyond
    // the single-precision range) or a number comes after it: the data do
    // not really end there.
    bool DataAfterStop = false;
};
// Throws StmxError("Can't open " + fileName) when the file does not open.
// With a Progress, the job's events run at every block of the file.
TNumberTextScan ScanNumberText(const std::string& fileName, TProgress* Progress = nullptr);
// The same scan keeping the numbers it counts (as singles) in Values, up to
// MaxValues of them; Values then holds min(Count, MaxValues) numbers, so a
// single pass both counts and reads a text that fits.
TNumberTextScan ScanNumberText(const std::string& fileName, std::vector<float>& Values, int64_t MaxValues,
                               TProgress* Progress = nullptr);

// Counts the numbers of a text file; throws on a token that is no number.
int64_t CountNumbersInFile(const std::string& fileName, TProgress* Progress = nullptr);
// Reads every number of a text file.
std::vector<double> ReadAllNumbers(const std::string& fileName);
// The lines of a text file without their CR LF / LF ends; throws
// StmxError("Can't open " + fileName).
std::vector<std::string> ReadTextLines(const std::string& fileName);
// Splits a line at blanks and tabs.
std::vector<std::string_view> SplitBlanks(std::string_view line);
