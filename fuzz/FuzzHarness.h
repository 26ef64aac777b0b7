#pragma once
// The fuzz targets: one per reader of a user file (and of the system files).
// Each target turns one input (a byte string) into one or more files in a
// work folder and runs the engines that read them. A message of the
// project's own error types (StmxError and kin) is a correct answer; a
// crash, a sanitizer report, a hang, a memory blow-up, any other exception,
// a temporary file left behind, "NAN"/"INF" in a text output or a value that
// is not finite in a binary output is a failure.
//
// The same entry points serve libFuzzer (fuzz/FuzzMain.cpp, clang build with
// STOMIRA_FUZZ=1) and the regression test of the normal suite, which
// replays every committed seed and reproducer (fuzz/corpus/<target>/,
// fuzz/reproducers/<target>/).
//
// Input layout: each target first takes its parameter bytes (Byte, Range,
// Flag; zeros once the input is used up), then the file content (FileBytes),
// which the first byte of the rest chooses:
//   mode & 3 == 1  stretched bytes: a 3-byte little-endian length L (capped
//                  by the target), then a pattern repeated to L bytes;
//   mode & 3 == 2  stretched lines: a 2-byte line count N, then lines
//                  repeated to N lines (files of thousands of lines);
//   mode & 3 == 3  a head and stretched lines: a byte H, a 2-byte count N,
//                  then lines of which the first H are kept once and the
//                  others repeated to N lines;
//   otherwise      the rest of the input as it is.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class THeadlessProgress;
// A progress nobody watches, for the engines that take one.
THeadlessProgress& FuzzProgress();

class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size, std::string folder);

    uint8_t Byte();
    bool Flag() { return (Byte() & 1) != 0; }
    // A value in Lo..Hi from the next byte (Hi - Lo < 256) or two bytes.
    int32_t Range(int32_t Lo, int32_t Hi);
    float Float();  // four raw bytes
    // The file content (see the layout above); stretched content is at most
    // MaxBytes bytes and MaxLines lines.
    std::string FileBytes(size_t MaxBytes = 1 << 20, size_t MaxLines = 8000);

    // The work folder (ending in "/") and a file in it.
    const std::string& Folder() const { return folder_; }
    std::string File(const std::string& name) const { return folder_ + name; }
    // Writes an input file; inputs are not checked as outputs.
    void WriteInput(const std::string& name, const std::string& bytes);
    const std::vector<std::string>& Inputs() const { return inputs_; }
    // Runs one engine call: a StmxError (the user's message) is a correct
    // answer and the next step runs; anything else escapes as a failure.
    void Step(const std::function<void()>& f);

private:
    const uint8_t* data_;
    size_t size_, pos_ = 0;
    std::string folder_;
    std::vector<std::string> inputs_;
};

struct TFuzzTarget {
    const char* Name;
    const char* Reads;                  // what it fuzzes
    void (*Run)(TFuzzInput& In);
    // Seeds: small inputs made from tiny synthetic files and, when SysDir is
    // not empty, from the generated system data there.
    std::vector<std::pair<std::string, std::string>> (*Seeds)(const std::string& SysDir);
};

const std::vector<TFuzzTarget>& FuzzTargets();
const TFuzzTarget* FindFuzzTarget(const std::string& Name);

// Runs one input on a fresh work folder; "" when the answer was correct,
// else what failed. Sets up the synthetic system folder on first use.
std::string RunFuzzInput(const TFuzzTarget& Target, const uint8_t* Data, size_t Size);

// The synthetic system folder of the targets (ending in "/"): voxel table,
// Brodmann list, a 12-electrode template head with its lead field and
// landmarks, and the small matrices the targets apply.
const std::string& FuzzSysFolder();

// A transformation matrix of the synthetic system folder: Voxels sources,
// NE electrodes, small deterministic weights (written on first use).
std::string SysMatrixFile(int32_t Voxels, int32_t NE);

// Parameter bytes of a seed, in the order the target reads them: Range
// writes what TFuzzInput::Range reads back as Value.
class TSeedBytes {
public:
    TSeedBytes& Byte(uint8_t b) {
        Bytes += static_cast<char>(b);
        return *this;
    }
    TSeedBytes& Range(int32_t Lo, int32_t Hi, int32_t Value);
    std::string Bytes;
};

// Helpers for the seeds.
std::string FloatBytes(const std::vector<float>& values);
// The file-content forms of the layout above.
std::string RawFile(const std::string& bytes);
std::string StretchedBytes(uint32_t length, const std::string& pattern);
std::string StretchedLines(uint16_t lines, const std::string& pattern);
std::string HeadAndStretchedLines(uint8_t head, uint16_t lines, const std::string& pattern);
// The first `lines` lines of a file ("" when it cannot be read).
std::string FileHead(const std::string& fileName, int lines);
