// Hostile inputs: for each fault the smallest file that showed it. A refused
// file gets its message and leaves the folder exactly as it was (no output,
// no temporary file, the inputs unchanged); a file with ignored parts is
// converted and the ignored part named in the notice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "BinaryInput.h"
#include "ErrorText.h"
#include "Progress.h"
#include "TestFiles.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Average.h"
#include "uCrsStuff17Convert.h"
#include "uEEG2Tmx15.h"
#include "uMatToolsDynSingle33.h"
#include "uRegisterElectrodes.h"
#include "uTvCrsStuff31.h"

namespace {

// Header and body values for the cases that test non-finite fields.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Copies each float's four bytes in host byte order, so {1, 2, 3, 4} becomes 16 bytes with no
// header.
std::string Bytes(const std::vector<float>& values) {
    std::string s(values.size() * 4, '\0');
    std::memcpy(s.data(), values.data(), s.size());
    return s;
}

// A ".crss" of NE electrodes and one matrix: the ten header fields, then
// the NE x NE values.
std::string Crss(float numFiles, int ne, const std::vector<float>& body, float rate = 256) {
    // Ten header floats make 40 bytes: file count first, electrodes second, rate seventh; Crss(1,
    // 1, {1}) is 44 bytes in all.
    std::vector<float> v = {numFiles, static_cast<float>(ne), 256, 256, 1, 3, rate, 8, 8, 1};
    v.insert(v.end(), body.begin(), body.end());
    return Bytes(v);
}

// A ".tvcrss" of one electrode, NTF time frames and NM matrices of value 1.
std::string TvCrss(int ntf, int nm, float freq1 = 8) {
    // Twelve header floats make 48 bytes, with frames third, matrices fifth and the first
    // frequency tenth; TvCrss(2, 3) adds six ones, 72 bytes in all.
    std::vector<float> v = {1, 1, static_cast<float>(ntf), 256, static_cast<float>(nm), 3, 2, 64, 256, freq1, 8, 1};
    v.resize(v.size() + static_cast<size_t>(ntf * nm), 1.0f);
    return Bytes(v);
}

// A 6239-voxel matrix of NE electrodes, every weight 1/8.
std::string VoxelMatrix(int ne) {
    // Two header floats, then three weights per voxel and electrode: for two electrodes that is 3
    // * 6239 * 2 = 37434 values.
    std::vector<float> v = {static_cast<float>(VoxelCount), static_cast<float>(ne)};
    v.resize(v.size() + static_cast<size_t>(3 * VoxelCount * ne), 0.125f);
    return Bytes(v);
}

// A matrix of 2 voxels and NE electrodes for the cross-spectra engines.
std::string SmallMatrix(int ne) {
    // The same layout as VoxelMatrix with 2 voxels, so 6 weights per electrode.
    std::vector<float> v = {2, static_cast<float>(ne)};
    v.resize(v.size() + static_cast<size_t>(6 * ne), 0.5f);
    return Bytes(v);
}

// A ".stmx" of whole frames of value x, then `extra` bytes.
std::string Stmx(int frames, float x, size_t extra = 0) {
    // A frame is VoxelCount floats; Stmx(1, 1, VoxelCount * 2) is one frame plus half a frame of
    // zero bytes.
    std::vector<float> v(static_cast<size_t>(frames) * VoxelCount, x);
    return Bytes(v) + std::string(extra, '\0');
}

// Maps each file name to its bytes, so comparing two snapshots detects any file that was added,
// removed or altered.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files[e.path().filename().string()] = ReadWholeFile(e.path().string());
    return files;
}

// One hostile input: the files to write, the call that feeds them to an engine, and the text that
// call must return.
struct THostileCase {
    const char* Fault;
    std::map<std::string, std::string> Inputs;
    // Runs the engine; returns its message (an error) or its notice.
    std::function<std::string(const TTempDir&)> Run;
    std::string Expected;     // "{dir}" stands for the folder
    // When true, the inputs must stay unchanged and at least one new file must appear; when false,
    // the folder must equal the inputs exactly.
    bool WritesOutput = false;  // a notice case: the output is written
};

// Replaces each "{dir}" with the case's folder path, so "{dir}m.spinv" becomes the file's full
// path.
std::string Expand(std::string text, const std::string& dir) {
    const std::string key = "{dir}";
    for (size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), dir);
    return text;
}

// The message of the StmxError f throws, else what it returns.
std::string MessageOrNotice(const std::function<std::string()>& f) {
    try {
        return f();
    } catch (const StmxError& e) {
        return e.what();
    }
}

// Each case gets a fresh folder, so one case's output cannot be mistaken for another's.
void RunCases(const std::vector<THostileCase>& cases) {
    for (const THostileCase& c : cases) {
        // Labels every failure inside this case with its fault text.
        SCOPED_TRACE(c.Fault);
        TTempDir dir;
        for (const auto& [name, bytes] : c.Inputs) WriteTextFile(dir.File(name), bytes);
        const std::string message = c.Run(dir);
        EXPECT_EQ(message, Expand(c.Expected, dir.Path()));
        const auto after = Snapshot(dir.Path());
        // A name containing ".part-" would be a temporary file that was left behind.
        for (const auto& [name, bytes] : after) EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
        if (c.WritesOutput) {
            EXPECT_GT(after.size(), c.Inputs.size());
            // at() also fails if an input file was removed.
            for (const auto& [name, bytes] : c.Inputs) EXPECT_EQ(after.at(name), bytes) << name;
        } else {
            EXPECT_EQ(after, c.Inputs);  // nothing written, nothing changed
        }
        // Both transformation matrices are freed after every case, so a matrix loaded for one case
        // never feeds the next.
        FreeEegTransfMatrix();
        FreeCrssTransfMatrix();
    }
}

// Shared by every conversion; stopped stays false, so no engine is asked to stop part way.
THeadlessProgress progress;
bool stopped = false;

// Loads m.spinv as the EEG matrix, converts the named file to e.stmx, and returns the notice or
// the StmxError message.
std::string ToStmx(const TTempDir& d, const char* in) {
    LoadEegTransfMatrix(d.File("m.spinv"));
    return MessageOrNotice([&] { return Eeg2Stmx(progress, d.File(in), d.File("e.stmx"), 0, 0, stopped).Notice; });
}

}  // namespace

// 1. Header counts whose file size passes 64 bits.
TEST(HostileInputs, TransformationMatrixSizeOverflow) {
    // An 8-byte file that holds only a header; the size it announces, 8 + 536870912 * 2147483520 *
    // 3 * 4 = 13835057230648442888, is above INT64_MAX (9223372036854775807), and the message must
    // print it in full.
    const std::string header("\x00\x00\x00\x4E\xFF\xFF\xFF\x4E", 8);
    RunCases({
        {"1: 8-byte matrix header of 2^29 voxels x 2^31-128 electrodes",
         {{"m.spinv", header}},
         [](const TTempDir& d) {
             TMatrix m;
             // The plain reader must report failure before the checked reader is asked for its
             // message.
             EXPECT_FALSE(ReadTransfMatrix(d.File("m.spinv"), m));
             return MessageOf([&] { ReadTransfMatrixChecked(d.File("m.spinv"), m); });
         },
         "Transformation matrix {dir}m.spinv has 8 bytes; its header (536870912 voxels, 2147483520 electrodes) "
         "needs 13835057230648442888"},
        {"1: cross-spectra header of 2^31-128 electrodes",
         {{"c.crss", Crss(1, 1, {}).replace(4, 4, std::string("\xFF\xFF\xFF\x4E", 4))}},
         [](const TTempDir& d) {
             // The file is the 40-byte header of Crss(1, 1, {}) with bytes 4 to 7, the electrode
             // count, replaced; no matrices follow, so the size check refuses it.
             return MessageOf([&] { ExportCrssText(IdleProgress(), d.File("c.crss"), d.File("c.txt")); });
         },
         "Wrong size of cross-spectra file {dir}c.crss"},
    });
    // The size routines saturate on their own, also for negative counts.
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Overflowing or negative counts give INT64_MAX instead of wrapping; (3, 2) gives 40 + 72 =
    // 112 bytes.
    EXPECT_EQ(CrssFileSize(big, big), INT64_MAX);
    EXPECT_EQ(CrssFileSize(-2, 3), INT64_MAX);
    EXPECT_EQ(CrssFileSize(3, 2), 40 + 4 * 2 * 9);
    EXPECT_EQ(TvCrssFileSize(big, big, big), INT64_MAX);
    // 48 + 4 * 3 * 4 * 4 = 240 bytes.
    EXPECT_EQ(TvCrssFileSize(2, 3, 4), 48 + 4 * 3 * 4 * 4);
    EXPECT_EQ(TvCrssMatrixOffset(big, big, big, big), INT64_MAX);
    // Out-of-range indices such as 0 or 4 also give INT64_MAX, while (2, 3, 2, 2) gives 48 + 64 =
    // 112.
    EXPECT_EQ(TvCrssMatrixOffset(2, 3, 0, 1), INT64_MAX);
    EXPECT_EQ(TvCrssMatrixOffset(2, 3, 2, 4), INT64_MAX);
    EXPECT_EQ(TvCrssMatrixOffset(2, 3, 2, 2), 48 + 4 * 4 * 4);
}

// 2. The running count of EEG files of a cross-spectra average.
TEST(HostileInputs, CrossSpectraAverageCount) {
    RunCases({
        {"2: two files of 2^31-128 EEG files each",
         {{"a.crss", Crss(2147483520.0f, 1, {1})}},
         [](const TTempDir& d) {
             TCrssAverage A;
             BeginCrssAverage(A);
             // The first addition fits; the second would reach 2147483520 * 2 = 4294967040, past
             // the int32 maximum of 2147483647.
             AddCrssToAverage(A, d.File("a.crss"));
             const std::string m = MessageOf([&] { AddCrssToAverage(A, d.File("a.crss")); });
             // The refused file leaves the count where the first addition put it.
             EXPECT_EQ(A.AveCount, 2147483520);
             WriteCrssAverage(A, "");
             return m;
         },
         "Can't average {dir}a.crss: its 2147483520 EEG files would take the total past 2147483647"},
        {"2: an average beyond single precision is not written",
         {{"a.crss", Crss(2147483520.0f, 1, {3e38f})}},
         [](const TTempDir& d) {
             TCrssAverage A;
             BeginCrssAverage(A);
             AddCrssToAverage(A, d.File("a.crss"));
             // The average is refused only when it is written; the folder check confirms that no
             // ave.crss appears.
             return MessageOf([&] { WriteCrssAverage(A, d.File("ave.crss")); });
         },
         "The average for {dir}ave.crss is beyond the single-precision range: nothing written"},
    });
}

// 5. Finite inputs whose results are not finite; header reals and
// coordinates that are not finite.
TEST(HostileInputs, ResultsBeyondSinglePrecisionAndNonFiniteFields) {
    // One flag for the file's single channel.
    const std::vector<bool> keepOne = {false};
    RunCases({
        {"5: band-pass of values near 3e38",
         {{"e.txt", "3e38\n3e38\n3e38\n3e38\n"}},
         [&](const TTempDir& d) {
             return MessageOf([&] {
                 // Filtering a constant run of 3e38 overflows single precision, so nothing is
                 // written.
                 FilterResampleEeg(IdleProgress(), d.File("e.txt"), d.File("e-flt.txt"), 1, 100, 1, 40, keepOne, true,
                                   0, 0, false);
             });
         },
         "The filtered values of {dir}e.txt are beyond the single-precision range: nothing written"},
        {"5: ERP baseline of 3e38 taken from -3e38",
         {{"e.txt", "3e38\n-3e38\n"}},
         [](const TTempDir& d) {
             // -3e38 - 3e38 = -6e38, past the single-precision maximum of about 3.4e38.
             return MessageOf([&] { BaselineCorrectErp(d.File("e.txt"), d.File("e-BLC.txt"), 1, 2, 1, 1); });
         },
         "The baseline-corrected values of {dir}e.txt are beyond the single-precision range: nothing written"},
        {"5: ERP baseline mean of two values 3e38 is summed in extended precision",
         {{"e.txt", "3e38\n3e38\n"}},
         [](const TTempDir& d) {
             // The baseline sum over both values is 6e38, which fits only in a wider type; the
             // mean of 3e38 minus each value gives the two zero lines.
             BaselineCorrectErp(d.File("e.txt"), d.File("e-BLC.txt"), 1, 2, 1, 2);
             return ReadWholeFile(d.File("e-BLC.txt"));
         },
         "        0.000000\r\n        0.000000\r\n",
         true},
        {"5: text average of 3e38 and 3e38, then a file minus an average of -1e38",
         {{"a.txt", "3e38"}, {"b.txt", "-3e38"}},
         [](const TTempDir& d) {
             TTextAverage A;
             BeginTextAverage(A, 1, 1);
             AddTextToAverage(A, d.File("a.txt"));
             AddTextToAverage(A, d.File("a.txt"));
             FinishTextAverage(A);
             // Two additions of 3e38 finish with a mean of 3e38 instead of overflowing.
             EXPECT_EQ(A.TextSum.Items[0][0], 3e38f);
             BeginTextAverage(A, 1, 1);
             // The second average is (-3e38 - 3e38 + 3e38) / 3 = -1e38, so a.txt minus it is 4e38,
             // outside the single-precision range.
             for (const char* f : {"b.txt", "b.txt", "a.txt"}) AddTextToAverage(A, d.File(f));
             FinishTextAverage(A);
             const std::string m = MessageOf([&] { WriteFileMinusAverage(A, d.File("a.txt")); });
             WriteTextAverage(A, "");
             return m;
         },
         "The values of {dir}a.txt minus the average are beyond the single-precision range: nothing written"},
        {"5: cross-spectra export of a file whose sampling rate is NaN",
         {{"c.crss", Crss(1, 1, {1}, NaN)}},
         [](const TTempDir& d) {
             // A NaN sampling rate is treated as a header fault and refused before anything is
             // written.
             return MessageOf([&] { ExportCrssText(IdleProgress(), d.File("c.crss"), d.File("c.txt")); });
         },
         "Wrong header in cross-spectra file {dir}c.crss"},
        {"5: the same file averaged alone",
         {{"c.crss", Crss(1, 1, {1}, NaN)}},
         [](const TTempDir& d) {
             TCrssAverage A;
             BeginCrssAverage(A);
             return MessageOf([&] { AddCrssToAverage(A, d.File("c.crss")); });
         },
         "Wrong header in cross-spectra file {dir}c.crss"},
        {"5: time-varying export of a file whose first frequency is infinite",
         {{"t.tvcrss", TvCrss(1, 1, Inf)}},
         [](const TTempDir& d) {
             // An infinite first frequency is refused in the same way as the NaN rate.
             return MessageOf([&] { ExportTvCrssText(IdleProgress(), d.File("t.tvcrss"), d.File("t.txt"), 3); });
         },
         "Wrong header in time-varying cross-spectra file {dir}t.tvcrss"},
        {"5: electrode coordinate 1e4000",
         {{"e.xyz", "1\n1e4000 2 3 A\n"}},
         [](const TTempDir& d) {
             std::string final, goodness;
             long double mean, worst;
             int32_t electrode;
             // 1e4000 is past the double maximum of about 1.8e308, and the message names the line
             // that holds it.
             return MessageOf([&] { RegisterOldXyzElectrodes(d.File("e.xyz"), final, goodness, mean, worst, electrode); });
         },
         "Can't read electrodes from {dir}e.xyz: line 2 holds a coordinate beyond the double-precision range"},
    });
}

// 7, 8. EEG text whose lines or tokens do not fit the matrix.
TEST(HostileInputs, EegTextLayoutAndTokens) {
    const std::string m2 = VoxelMatrix(2);
    // Five values on 2-electrode lines make two whole frames and one ignored value; 1e39 is past
    // the float maximum of about 3.4e38; a word after the numbers ends the data with an empty
    // notice, and the output is still written.
    RunCases({
        {"7: lines of 3 values for a 2-electrode matrix",
         {{"m.spinv", m2}, {"e.txt", "1 2 3\n4 5 6\n"}},
         [](const TTempDir& d) { return ToStmx(d, "e.txt"); },
         "{dir}e.txt has 3 values per line; the transformation matrix has 2 electrodes"},
        {"7: a value after the last whole frame",
         {{"m.spinv", m2}, {"e.txt", "1 2\n3 4\n5\n"}},
         [](const TTempDir& d) { return ToStmx(d, "e.txt"); },
         "{dir}e.txt: the last value is not a whole time frame of 2 values and was ignored",
         true},
        {"8: nan in frame 2 of 4",
         {{"m.spinv", m2}, {"e.txt", "1 2\nnan 4\n5 6\n7 8\n"}},
         [](const TTempDir& d) { return ToStmx(d, "e.txt"); },
         "Not a number in {dir}e.txt, time frame 2: nan"},
        {"8: inf first",
         {{"m.spinv", m2}, {"e.txt", "inf 1\n2 3\n"}},
         [](const TTempDir& d) { return ToStmx(d, "e.txt"); },
         "Not a number in {dir}e.txt, time frame 1: inf"},
        {"8: 1e39 in frame 2",
         {{"m.spinv", m2}, {"e.txt", "1 2\n1e39 4\n"}},
         [](const TTempDir& d) { return ToStmx(d, "e.txt"); },
         "A value beyond the single-precision range in {dir}e.txt, time frame 2: 1e39"},
        {"8: a word after the data still ends them",
         {{"m.spinv", m2}, {"e.txt", "1 2\n3 4\nend of file\n"}},
         [](const TTempDir& d) { return ToStmx(d, "e.txt"); },
         "",
         true},
        {"8: the cross-spectra engines' count of a filtered file",
         {{"e.txt", "1\n2\nnan\n4\n"}},
         [](const TTempDir& d) {
             // The filtering engine counts frames the same way: with one channel, the nan on the
             // third line is frame 3.
             return MessageOf([&] {
                 FilterResampleEeg(IdleProgress(), d.File("e.txt"), d.File("e-flt.txt"), 1, 100, 1, 40, {false}, true,
                                   0, 0, false);
             });
         },
         "Not a number in {dir}e.txt, time frame 3: nan"},
    });
}

// 9. Cross-spectra conversions say why they wrote nothing.
TEST(HostileInputs, CrossSpectraConversionReasons) {
    RunCases({
        {"9: electrode count differs",
         {{"m.spinv", SmallMatrix(2)}, {"c.crss", Crss(1, 1, {1})}},
         [](const TTempDir& d) {
             LoadCrssTransfMatrix(d.File("m.spinv"));
             const TCrssConversion c = Crss2Stmx(progress, d.File("c.crss"), d.File("c.stmx"), stopped);
             // The result converts to false when nothing was written, and its Notice gives the
             // reason.
             EXPECT_FALSE(c);
             return c.Notice;
         },
         "{dir}c.crss has 1 electrodes; the transformation matrix has 2 electrodes"},
        {"9: time frame beyond the file",
         {{"m.spinv", SmallMatrix(1)}, {"t.tvcrss", TvCrss(2, 3)}},
         [](const TTempDir& d) {
             LoadCrssTransfMatrix(d.File("m.spinv"));
             // The last two arguments choose a time frame (true) or a band (false) and give its
             // number; frames and bands count from 1, so frame 3 of 2 and band 0 are both outside.
             return TvCrss2Stmx(progress, d.File("t.tvcrss"), d.File("t.stmx"), stopped, true, 3).Notice;
         },
         "Time frame 3 is outside the 2 time frames of {dir}t.tvcrss"},
        {"9: band 0",
         {{"m.spinv", SmallMatrix(1)}, {"t.tvcrss", TvCrss(2, 3)}},
         [](const TTempDir& d) {
             LoadCrssTransfMatrix(d.File("m.spinv"));
             return TvCrss2Stmx(progress, d.File("t.tvcrss"), d.File("t.stmx"), stopped, false, 0).Notice;
         },
         "Band 0 is outside the 3 bands of {dir}t.tvcrss"},
    });
}

// 10. Values that are not numbers in binary inputs of binary outputs.
TEST(HostileInputs, NotANumberInBinaryInputs) {
    // The first float of one whole frame becomes NaN; the length stays one frame, 6239 * 4 = 24956
    // bytes.
    const std::string nanFrame = Bytes({NaN}) + Stmx(1, 1).substr(4);
    RunCases({
        {"10: cross-spectra average",
         {{"c.crss", Crss(1, 1, {NaN})}},
         [](const TTempDir& d) {
             TCrssAverage A;
             BeginCrssAverage(A);
             return MessageOf([&] { AddCrssToAverage(A, d.File("c.crss")); });
         },
         "A value that is not a number in matrix 1 of {dir}c.crss"},
        {"10: baseline correction",
         {{"s.stmx", nanFrame}},
         [](const TTempDir& d) {
             return MessageOf([&] { BaselineSubtractStmx(d.File("s.stmx"), d.File("b.stmx"), VoxelCount, 0, 1, 1); });
         },
         "A value that is not a number in frame 1 of {dir}s.stmx"},
        {"10: special transform",
         {{"s.stmx", nanFrame}},
         [](const TTempDir& d) {
             return MessageOf(
                 [&] { TransformStmxSpecial(d.File("s.stmx"), d.File("t.stmx"), false, true, false, false); });
         },
         "A value that is not a number in frame 1 of {dir}s.stmx"},
        {"10: source-image average",
         {{"s.stmx", nanFrame}},
         [](const TTempDir& d) {
             // The files are read when the average is written: nothing is.
             TStmxAverage A;
             BeginStmxAverage(A);
             AddStmxToAverage(A, d.File("s.stmx"));
             const std::string m = MessageOf([&] { WriteStmxAverage(A, d.File("ave.stmx")); });
             // Adding only records the file, so the NaN is found when writing; if ave.stmx exists,
             // the result becomes "written" and the case fails.
             return FileExists(d.File("ave.stmx")) ? std::string("written") : m;
         },
         "A value that is not a number in frame 1 of {dir}s.stmx"},
    });
}

// 11. Files that are not whole frames: the ignored bytes are named.
TEST(HostileInputs, PartialFramesAreNamed) {
    RunCases({
        {"11: 1.5 frames of a source image",
         {{"s.stmx", Stmx(1, 1, VoxelCount * 2)}},
         [](const TTempDir& d) { return ExportStmxText(IdleProgress(), d.File("s.stmx"), d.File("s-stmx.txt")); },
         "{dir}s.stmx: the last 12478 bytes are not a whole frame and were ignored",
         true},
        {"11: 2 extra bytes of a binary EEG file",
         {{"e.eegb", Bytes({1, 2, 3, 4}) + "xy"}},
         [](const TTempDir& d) {
             // 16 bytes are two whole frames of two 4-byte values; the 2 trailing bytes are
             // ignored and named.
             return FilterResampleEeg(IdleProgress(), d.File("e.eegb"), d.File("e-flt.txt"), 2, 100, 0, 0,
                                      {false, false}, false, 0, 0, false);
         },
         "{dir}e.eegb: the last 2 bytes are not a whole time frame of 2 values and were ignored",
         true},
        {"11: bytes after the last cross-spectral matrix",
         {{"m.spinv", SmallMatrix(1)}, {"c.crss", Crss(1, 1, {1}) + "abc"}},
         [](const TTempDir& d) {
             LoadCrssTransfMatrix(d.File("m.spinv"));
             // The 44 bytes of header and one 1 by 1 matrix are converted, and the 3 bytes after
             // them are named.
             return Crss2Stmx(progress, d.File("c.crss"), d.File("c.stmx"), stopped).Notice;
         },
         "{dir}c.crss: the last 3 bytes are not part of the matrices its header announces and were ignored",
         true},
    });
}

// 12. A resampling to no frames is a user's setting, not a programming error.
TEST(HostileInputs, ResamplingToNoFrames) {
    RunCases({
        {"12: new number of time frames 0",
         {{"e.txt", "1\n2\n3\n"}},
         [](const TTempDir& d) {
             return MessageOf([&] {
                 // Three one-channel frames resampled to none must give the refusal message and
                 // leave the folder unchanged.
                 FilterResampleEeg(IdleProgress(), d.File("e.txt"), d.File("e-flt.txt"), 1, 100, 0, 0, {false}, false,
                                   50, 0, true);
             });
         },
         "Can't resample {dir}e.txt to 0 time frames: at least 1 is needed"},
    });
}
