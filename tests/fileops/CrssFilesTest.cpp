/*
 * Checks the cross-spectra jobs: weighted averaging of .crss and .tvcrss files, export of a .crss
 * to text, conversion of the old .crs layout, and electrode removal, band-pass filtering and
 * resampling of EEG. Test files are built in memory: Crss gives a 10-float header and 2 x 2
 * matrices of predictable values, and OldCrs gives the 57-byte old header with a double body. An
 * average runs on one accumulator in a fixed order: Begin, one Add per file, then Write. The
 * failure cases check exact messages and check that a refused job leaves no output, or leaves an
 * input unchanged.
 */
#include <gtest/gtest.h>

#include "ErrorText.h"

#include <cmath>
#include <cstring>

#include "StmxErrors.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Average.h"
#include "uCrsStuff17Convert.h"
#include "ufilter1.h"

namespace {

// A ".crss" of nm matrices 2 x 2 with values base + k*10 + i*2 + j.
std::vector<float> Crss(float numFiles, float sr, float base, int nm = 2, float bandType = 3) {
    // The ten header floats follow the order the text export labels them: EEG files, electrodes
    // (2), time frames (100), their power of 2 (128), matrices, band type, sampling rate, two
    // frequencies and resolution. With base 1, matrix 1 row 0 is 11, 12.
    std::vector<float> v = {numFiles, 2, 100, 128, static_cast<float>(nm), bandType, sr, 1, 2, 0.5f};
    for (int k = 0; k < nm; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) v.push_back(base + 10.0f * k + 2.0f * i + j);
    return v;
}

// Appends the value's raw bytes in the machine's byte order, with no padding between fields.
void PutInt32(std::string& s, int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void PutDouble(std::string& s, double v) { s.append(reinterpret_cast<const char*>(&v), 8); }

// Six int32 fields, four doubles and one band flag byte make 57 bytes. After conversion the third
// int32 (200) appears as both frame counts, and body value k is 1/3 + k.
std::string OldCrs(int32_t ne, int32_t nm, bool isBands) {
    std::string s;
    PutInt32(s, 5);
    PutInt32(s, ne);
    PutInt32(s, 200);
    PutInt32(s, 0);
    PutInt32(s, 0);  // reserved
    PutInt32(s, nm);
    PutDouble(s, 128.0);
    PutDouble(s, 0.5);
    PutDouble(s, 30.0);
    PutDouble(s, 0.625);
    s.push_back(isBands ? 1 : 0);
    for (int k = 0; k < nm * ne * ne; ++k) PutDouble(s, 1.0 / 3.0 + k);
    return s;
}

}  // namespace

TEST(CrssAverage, WeightedByNumFiles) {
    TTempDir dir;
    WriteFloatFile(dir.File("a.crss"), Crss(3, 256, 1));
    WriteFloatFile(dir.File("b.crss"), Crss(1, 256, 5));
    TCrssAverage A;
    // a counts 3 files with a body starting at 1, and b counts one file with a body starting at 5.
    // The first body value therefore averages (3*1 + 5)/4 = 2.
    BeginCrssAverage(A);
    AddCrssToAverage(A, dir.File("a.crss"));
    AddCrssToAverage(A, dir.File("b.crss"));
    WriteCrssAverage(A, dir.File("ave.crss"));
    const auto m = ReadFloatFile(dir.File("ave.crss"));
    // 10 header floats plus 2 matrices of 4 values each.
    ASSERT_EQ(m.size(), 18u);
    EXPECT_EQ(m[0], 4.0f);  // NumFiles = total epochs
    EXPECT_EQ(m[4], 2.0f);
    EXPECT_EQ(m[6], 256.0f);
    const auto a = Crss(3, 256, 1), b = Crss(1, 256, 5);
    for (size_t i = 10; i < m.size(); ++i) EXPECT_FLOAT_EQ(m[i], (3 * a[i] + b[i]) / 4) << i;
}

TEST(CrssAverage, MismatchesAndBadFilesEndTheJob) {
    TTempDir dir;
    WriteFloatFile(dir.File("a.crss"), Crss(3, 256, 1));
    // Each of these files differs from a.crss in one point only: sampling rate off by 0.001, band
    // type 1, zero files, or one body value missing.
    WriteFloatFile(dir.File("sr.crss"), Crss(3, 256.001f, 1));
    WriteFloatFile(dir.File("bt.crss"), Crss(3, 256, 1, 2, 1));
    WriteFloatFile(dir.File("zero.crss"), Crss(0, 256, 1));
    auto shortFile = Crss(3, 256, 1);
    shortFile.pop_back();
    WriteFloatFile(dir.File("short.crss"), shortFile);
    const std::string unequal = "Can't average Crss files unequal sizes. Aborting!";
    TCrssAverage A;
    BeginCrssAverage(A);
    EXPECT_EQ(MessageOf([&] { AddCrssToAverage(A, dir.File("zero.crss")); }),
              "Wrong number of EEG files in cross-spectra file " + dir.File("zero.crss"));
    EXPECT_EQ(MessageOf([&] { AddCrssToAverage(A, dir.File("short.crss")); }),
              "Wrong size of cross-spectra file " + dir.File("short.crss"));
    AddCrssToAverage(A, dir.File("a.crss"));
    EXPECT_EQ(MessageOf([&] { AddCrssToAverage(A, dir.File("sr.crss")); }), unequal);
    EXPECT_EQ(MessageOf([&] { AddCrssToAverage(A, dir.File("bt.crss")); }), unequal);
    EXPECT_EQ(MessageOf([&] { AddCrssToAverage(A, dir.File("zero.crss")); }),
              "Wrong number of EEG files in cross-spectra file " + dir.File("zero.crss"));
    // Refused files, whether before or after an accepted one, leave the accumulator as it was.
    // Only a.crss counts, so AveCount is its file count, 3.
    EXPECT_EQ(A.AveCount, 3);
    EXPECT_THROW(WriteCrssAverage(A, dir.File("a.crss")), StmxError);  // would replace an input
    // The refused write leaves a.crss as it was.
    EXPECT_EQ(ReadFloatFile(dir.File("a.crss")), Crss(3, 256, 1));
}

TEST(TvCrssAverage, WeightedMeanAndHeader) {
    TTempDir dir;
    auto make = [](float numFiles, float base, float winWidth) {
        // NE 2, NTF 3, 2 bands.
        std::vector<float> v = {numFiles, 2, 3, 4, 2, 3, 2, winWidth, 100, 1, 2, 25};
        for (int i = 0; i < 3 * 2 * 4; ++i) v.push_back(base + static_cast<float>(i));
        return v;
    };
    // Weights 2 and 6 on bodies x and x + 8 give (2x + 6(x+8))/8 = x + 6. c differs in one header
    // value (7 against 5) and is refused.
    WriteFloatFile(dir.File("a.tvcrss"), make(2, 0, 5));
    WriteFloatFile(dir.File("b.tvcrss"), make(6, 8, 5));
    WriteFloatFile(dir.File("c.tvcrss"), make(6, 8, 7));
    TTvCrssAverage A;
    BeginTvCrssAverage(A);
    AddTvCrssToAverage(A, dir.File("a.tvcrss"));
    AddTvCrssToAverage(A, dir.File("b.tvcrss"));
    EXPECT_EQ(MessageOf([&] { AddTvCrssToAverage(A, dir.File("c.tvcrss")); }),
              "Can't average Crss files unequal sizes. Aborting!");
    WriteTvCrssAverage(A, dir.File("ave.tvcrss"));
    const auto m = ReadFloatFile(dir.File("ave.tvcrss"));
    const auto a = make(2, 0, 5);
    ASSERT_EQ(m.size(), a.size());
    // The header is that of the first file, except the total file count 2 + 6 = 8.
    EXPECT_EQ(m[0], 8.0f);
    for (size_t i = 1; i < 12; ++i) EXPECT_EQ(m[i], a[i]) << i;
    for (size_t i = 12; i < m.size(); ++i) EXPECT_FLOAT_EQ(m[i], a[i] + 6.0f) << i;  // (2x + 6(x+8))/8
}

TEST(ExportCrssText, GoldenTwoElectrodesOneMatrix) {
    TTempDir dir;
    // Header: 10 files, 2 electrodes, 256 frames twice, one matrix, band type 5, then four real
    // values. The body 1.5, -0.25, 0, 2e-7 is written one matrix row per line in 16-character
    // scientific fields, while the header's real values take 15.
    WriteFloatFile(dir.File("s.crss"), {10, 2, 256, 256, 1, 5, 128, -100, 12.5f, 0.5f, 1.5f, -0.25f, 0, 2e-7f});
    ExportCrssText(IdleProgress(), dir.File("s.crss"), dir.File("s-crss.txt"));
    EXPECT_EQ(ReadWholeFile(dir.File("s-crss.txt")),
              "6661999 = Ignore first line (new format code)\r\n"
              "File name: " + dir.File("s-crss.txt") + "\r\n"
              "1 = Number of time frames in Time X Frequency decomposition\r\n"
              "10 = Number of EEG files\r\n"
              "2 = Number Electrodes\r\n"
              "256 = Number of time frames in EEG files\r\n"
              "256 = Number of time frames in EEG files power of 2\r\n"
              "1 = Number of matrices\r\n"
              "5 = Band type (1=Classical1; 2=Classical2; 3=DiscreteFreqs; 4=AllDiscreteFreqs; 5=UserDefinedBands)\r\n"
              " 1.280000E+0002 = Sampling rate Hz\r\n"
              "-1.000000E+0002 = Freq1 Hz\r\n"
              " 1.250000E+0001 = Freq2 Hz\r\n"
              " 5.000000E-0001 = Frequency resolution Hz\r\n"
              "\r\n"
              "  1.500000E+0000 -2.500000E-0001\r\n"
              "  0.000000E+0000  2.000000E-0007\r\n");
    // Two matrices are declared, but only one 2 x 2 body follows.
    WriteFloatFile(dir.File("bad.crss"), {10, 2, 256, 256, 2, 5, 128, -100, 12.5f, 0.5f, 1, 2, 3, 4});
    EXPECT_EQ(MessageOf([&] { ExportCrssText(IdleProgress(), dir.File("bad.crss"), dir.File("bad-crss.txt")); }),
              "Wrong size of cross-spectra file " + dir.File("bad.crss"));
    EXPECT_FALSE(FileExists(dir.File("bad-crss.txt")));
    // A damaged body value would reach the statistics program as text it cannot read.
    WriteFloatFile(dir.File("nan.crss"), {10, 2, 256, 256, 1, 5, 128, -100, 12.5f, 0.5f, 1, NAN, 3, 4});
    EXPECT_EQ(MessageOf([&] { ExportCrssText(IdleProgress(), dir.File("nan.crss"), dir.File("nan-crss.txt")); }),
              "Not a number in " + dir.File("nan.crss"));
    EXPECT_FALSE(FileExists(dir.File("nan-crss.txt")));
}

TEST(ConvertOldCrs, HeaderBandTypesAndBody) {
    TTempDir dir;
    struct Case {
        int32_t nm;
        bool isBands;
        float bandType;
    } cases[] = {{7, true, 2}, {8, true, 1}, {3, false, 3}};
    for (const auto& c : cases) {
        // With the band flag set, 7 matrices give band type 2 and 8 give band type 1. Without the
        // flag, band type is 3. Body doubles are narrowed to float, so 1/3 + k is compared after
        // the same cast.
        WriteTextFile(dir.File("old.crs"), OldCrs(2, c.nm, c.isBands));
        ConvertOldCrs(IdleProgress(), dir.File("old.crs"), dir.File("old.crss"));
        const auto m = ReadFloatFile(dir.File("old.crss"));
        ASSERT_EQ(m.size(), 10u + 4u * c.nm);
        const std::vector<float> header = {5, 2, 200, 200, static_cast<float>(c.nm), c.bandType, 128, 0.5f, 30, 0.625f};
        EXPECT_EQ(std::vector<float>(m.begin(), m.begin() + 10), header) << c.nm;
        for (int k = 0; k < 4 * c.nm; ++k) EXPECT_EQ(m[10 + k], static_cast<float>(1.0 / 3.0 + k));
    }
    std::string cut = OldCrs(2, 3, false);
    // Dropping the last double leaves the body one value short.
    cut.resize(cut.size() - 8);
    WriteTextFile(dir.File("cut.crs"), cut);
    EXPECT_EQ(MessageOf([&] { ConvertOldCrs(IdleProgress(), dir.File("cut.crs"), dir.File("cut.crss")); }),
              "Wrong size of old cross-spectra file " + dir.File("cut.crs"));
    EXPECT_FALSE(FileExists(dir.File("cut.crss")));
}

TEST(FilterResampleEeg, ElectrodeDeletionFilterAndResample) {
    TTempDir dir;
    // 19 electrodes by 64 frames, one line per frame. The data is written both as text through
    // SciField and as raw float32, so either input form can be fed to the job.
    const int ne = 19, ntf = 64;
    std::string text;
    std::vector<float> values;
    for (int t = 0; t < ntf; ++t) {
        for (int e = 0; e < ne; ++e) {
            const float v = static_cast<float>(std::sin(0.3 * t + e) + 0.1 * e);
            values.push_back(v);
            text += SciField(v);
        }
        text += "\n";
    }
    WriteTextFile(dir.File("eeg.txt"), text);
    WriteFloatFile(dir.File("eeg.eegb"), values);
    std::vector<bool> exclude(ne, false);
    exclude[2] = exclude[6] = true;  // electrodes 3 and 7

    // Neither filter nor resampling: the reduced data as they are.
    FilterResampleEeg(IdleProgress(), dir.File("eeg.txt"), dir.File("kept-flt.txt"), ne, 128, 1, 20, exclude, false, 64,
                      32, false);
    auto lines = ReadTextLines(dir.File("kept-flt.txt"));
    // 64 frame lines, plus the empty piece after the final line break.
    ASSERT_EQ(lines.size(), static_cast<size_t>(ntf + 1));
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(SplitBlanks(lines[0]).size(), 17u);
    EXPECT_EQ(lines[5].substr(0, 32), SciField(values[5 * ne]) + SciField(values[5 * ne + 1]));
    // Electrode 3 (index 2) is dropped, so the third field, at offset 32, holds electrode 4.
    EXPECT_EQ(lines[5].substr(32, 16), SciField(values[5 * ne + 3]));

    // Filtering equals the band-pass of the kept channels; text and float32 agree.
    FilterResampleEeg(IdleProgress(), dir.File("eeg.eegb"), dir.File("f-flt.txt"), ne, 128, 1, 20, exclude, true, 64,
                      32, false);
    // Reference: the 17 kept channels in a matrix, filtered by FilterEegMatrix with the same rate
    // and band.
    TMatrix m;
    AllocMatrix(ntf, 17, m);
    for (int t = 0; t < ntf; ++t)
        for (int e = 0, c = 0; e < ne; ++e)
            if (!exclude[e]) m.Items[t][c++] = values[static_cast<size_t>(t * ne + e)];
    float fs = 128, lo = 1, hi = 20;
    FilterEegMatrix(m, fs, lo, hi);
    lines = ReadTextLines(dir.File("f-flt.txt"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(ntf + 1));
    std::string row10;
    for (int c = 1; c <= 17; ++c) row10 += SciField(m[11][c]);
    EXPECT_EQ(lines[10], row10);

    // Resampling wins over filtering: 64 frames at 128 Hz to 32 frames at 64 Hz.
    FilterResampleEeg(IdleProgress(), dir.File("eeg.txt"), dir.File("r-flt.txt"), ne, 128, 1, 20, exclude, true, 64, 32,
                      true);
    lines = ReadTextLines(dir.File("r-flt.txt"));
    // 32 resampled frames, plus the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0].substr(0, 16), SciField(values[0]));  // first sample kept
    // Asking for 40 frames from 64 is refused with this message, and no output file remains.
    EXPECT_EQ(MessageOf([&] {
                  FilterResampleEeg(IdleProgress(), dir.File("eeg.txt"), dir.File("x-flt.txt"), ne, 128, 1, 20, exclude,
                                    false, 64, 40, true);
              }),
              "Resampling parameters imply extrapolation. Aborting!");
    EXPECT_FALSE(FileExists(dir.File("x-flt.txt")));
    // Releases what AllocMatrix took.
    FreeMatrix(m);
}
