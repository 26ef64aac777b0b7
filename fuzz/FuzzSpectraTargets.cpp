// Cross-spectra files: ".crss" (text export, average, source images), old
// ".crs" (conversion, then the export of the result), ".tvcrss" (text
// exports, average, source images) and user band files.
#include <cmath>
#include <cstring>

#include "BinaryInput.h"
#include "FuzzTargetList.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Average.h"
#include "uCrsStuff17Convert.h"
#include "uDFT.h"
#include "uEEG2Tmx15.h"
#include "uTvCrsStuff31.h"

namespace {

// The electrode count of a header, when a small matrix can serve it.
bool SmallElectrodeCount(const std::string& bytes, int32_t& ne) {
    // The count is the float at byte offset 4, the second header float, so an input of fewer than
    // 8 bytes has none.
    if (bytes.size() < 8) return false;
    float x;
    std::memcpy(&x, bytes.data() + 4, 4);
    // The negated test also turns NaN away. An accepted count is rounded to the nearest integer,
    // so 3.4 is served by a 3-electrode matrix.
    if (!(x >= 1 && x <= 32)) return false;
    ne = static_cast<int32_t>(std::nearbyint(x));
    return true;
}

// The loaded matrix lives in shared state (TransfFileName, CrssMatrix). It is reloaded only when
// the file name or its row count differs, so inputs with the same count reuse it.
void LoadSmallMatrix(int32_t ne) {
    const std::string matrix = SysMatrixFile(3, ne);
    if (TransfFileName != matrix || CrssMatrix.Rows != ne) LoadCrssTransfMatrix(matrix);
}

// Row-major ne x ne floats with diagonal 2 + k and element (i, j) equal to 0.25(i - j) elsewhere.
// For example, ne 2 and k 0 give 2, -0.25, 0.25, 2.
std::vector<float> Hermitian(int ne, int k) {
    std::vector<float> m;
    for (int i = 0; i < ne; ++i)
        for (int j = 0; j < ne; ++j) m.push_back(i == j ? 2.0f + static_cast<float>(k) : 0.25f * static_cast<float>(i - j));
    return m;
}

}  // namespace

// The flag byte is read before the file bytes, and the seeds' leading byte follows this order. The
// file is capped at 64 KiB, and every engine reads the same written copy.
void FuzzCrss(TFuzzInput& In) {
    const uint8_t engines = In.Byte();  // 1 export, 2 average (4: the file twice), 8 images
    const std::string bytes = In.FileBytes(64 * 1024);
    In.WriteInput("c.crss", bytes);
    const std::string file = In.File("c.crss");
    if (engines & 1) In.Step([&] { ExportCrssText(FuzzProgress(), file, In.File("c-crss.txt")); });
    if (engines & 2) {
        TCrssAverage A;
        BeginCrssAverage(A);
        In.Step([&] {
            AddCrssToAverage(A, file);
            if (engines & 4) AddCrssToAverage(A, file);
            WriteCrssAverage(A, In.File("ave.crss"));
        });
        WriteCrssAverage(A, "");
    }
    int32_t ne;
    // Images are made only when the header's electrode count fits a small matrix; that matrix is
    // loaded inside the step, before the conversion reads the file.
    if ((engines & 8) && SmallElectrodeCount(bytes, ne)) {
        In.Step([&] {
            LoadSmallMatrix(ne);
            THeadlessProgress progress;
            bool stopped = false;
            Crss2Stmx(progress, file, In.File("c.stmx"), stopped);
        });
    }
}

// There is no flag byte, so the input is the bare file. The export reads the converter's output,
// so it sees what the conversion wrote.
void FuzzOldCrs(TFuzzInput& In) {
    In.WriteInput("o.crs", In.FileBytes(64 * 1024));
    In.Step([&] {
        ConvertOldCrs(FuzzProgress(), In.File("o.crs"), In.File("o.crss"));
        ExportCrssText(FuzzProgress(), In.File("o.crss"), In.File("o-crss.txt"));
    });
}

// Reads the flags, then type (0 to 4) and index (0 to 9), then the file; SeedsTvCrss builds its
// prefix in the same order. Bit 16 is passed as a flag to the image conversion, together with
// index.
void FuzzTvCrss(TFuzzInput& In) {
    const uint8_t engines = In.Byte();  // 1 export, 2 average (4: twice), 8 images (16: one time frame)
    const int32_t type = In.Range(0, 4), index = In.Range(0, 9);
    const std::string bytes = In.FileBytes(64 * 1024);
    In.WriteInput("t.tvcrss", bytes);
    const std::string file = In.File("t.tvcrss");
    if (engines & 1) In.Step([&] { ExportTvCrssText(FuzzProgress(), file, In.File("t.txt"), type); });
    if (engines & 2) {
        TTvCrssAverage A;
        BeginTvCrssAverage(A);
        In.Step([&] {
            AddTvCrssToAverage(A, file);
            if (engines & 4) AddTvCrssToAverage(A, file);
            WriteTvCrssAverage(A, In.File("ave.tvcrss"));
        });
        WriteTvCrssAverage(A, "");
    }
    int32_t ne;
    if ((engines & 8) && SmallElectrodeCount(bytes, ne)) {
        In.Step([&] {
            LoadSmallMatrix(ne);
            THeadlessProgress progress;
            bool stopped = false;
            TvCrss2Stmx(progress, file, In.File("t.stmx"), stopped, (engines & 16) != 0, index);
        });
    }
}

void FuzzBands(TFuzzInput& In) {
    const int32_t maxFreq = In.Range(1, 512);
    const int32_t ntf = In.Range(1, 64);
    In.WriteInput("bands.txt", In.FileBytes(64 * 1024, 70000));
    // Two electrodes, ntf frames: the cross-spectra of the user's bands.
    std::string eeg;
    for (int t = 0; t < ntf; ++t) eeg += std::to_string(t % 7) + " " + std::to_string((t * 3) % 5) + "\r\n";
    In.WriteInput("e.txt", eeg);
    const int32_t ntf2 = NextPowerOfTwo(ntf);
    // The sampling rate is twice the top frequency, and res is that rate over the padded frame
    // count. For example, maxFreq 64 with ntf2 32 gives fs 128 and res 4.
    const float fs = static_cast<float>(2 * maxFreq), res = fs / static_cast<float>(ntf2);
    TCrssWork w;
    // Only a band file that parses reaches the work, and its bins are checked against res and ntf2
    // before allocation.
    if (ReadUserBands(w.Bands, In.File("bands.txt"), static_cast<float>(maxFreq))) {
        In.Step([&] {
            CheckBandBins(w.Bands, res, ntf2);
            AllocCrssWork(w, 2, ntf2);
            AddEegFileToCrss(FuzzProgress(), w, In.File("e.txt"), ntf, ntf2, 2, false, res);
            WriteCrssFile(FuzzProgress(), w, In.File("e.crss"), 1, 2, ntf, ntf2, UserDefinedBands, fs, 0,
                          static_cast<float>(maxFreq), res);
        });
    }
    // Runs whether or not the bands were read.
    FreeCrssWork(w);
}

// Each seed is a flag byte, then a file of ten header floats followed by nm matrices of ne x ne.
// Flags 15 run every engine and add the file twice; 6 only averages, twice; 3 exports and averages
// once; 8 only makes images.
TFuzzSeeds SeedsCrss(const std::string&) {
    auto crss = [](float numFiles, int ne, int nm) {
        std::vector<float> v = {numFiles, static_cast<float>(ne), 100, 128, static_cast<float>(nm), 3, 128, 1, 2, 1};
        for (int k = 0; k < nm; ++k) {
            const auto m = Hermitian(ne, k);
            v.insert(v.end(), m.begin(), m.end());
        }
        return FloatBytes(v);
    };
    // A 2-electrode, 1-matrix file whose seventh header float, at offset 24, is overwritten with
    // NaN.
    std::string nanRate = crss(1, 2, 1);
    const float nan = std::nanf("");
    std::memcpy(nanRate.data() + 24, &nan, 4);
    // 2147483520 is the largest float below 2^31, so that count converts to int32 without
    // overflow. The extra-bytes seed leaves three bytes after the matrices.
    return {
        {"crss-3x2", std::string{15} + RawFile(crss(3, 3, 2))},
        {"crss-1x1-big-count", std::string{6} + RawFile(crss(2147483520.0f, 1, 1))},
        {"crss-nan-rate", std::string{3} + RawFile(nanRate)},
        {"crss-extra-bytes", std::string{8} + RawFile(crss(1, 2, 2) + "abc")},
    };
}

// A 57-byte header: int32s at offsets 0, 4, 8 and 20 (bytes 12 to 19 stay zero), four doubles from
// offset 24, and a band flag at 56. The matrices follow as doubles. FuzzOldCrs reads no flag byte,
// so these seeds are bare files.
TFuzzSeeds SeedsOldCrs(const std::string&) {
    auto old = [](int ne, int nm, bool bands) {
        std::string h(57, '\0');
        const int32_t ints[4] = {2, ne, 100, nm};
        std::memcpy(h.data(), &ints[0], 4);
        std::memcpy(h.data() + 4, &ints[1], 4);
        std::memcpy(h.data() + 8, &ints[2], 4);
        std::memcpy(h.data() + 20, &ints[3], 4);
        const double reals[4] = {128, 1, 30, 1};
        std::memcpy(h.data() + 24, reals, 32);
        h[56] = bands ? 1 : 0;
        for (int k = 0; k < nm; ++k)
            for (float x : Hermitian(ne, k)) {
                const double d = x;
                h.append(reinterpret_cast<const char*>(&d), 8);
            }
        return h;
    };
    return {
        {"crs-2x3-discrete", RawFile(old(2, 3, false))},
        {"crs-1x8-bands", RawFile(old(1, 8, true))},
    };
}

// Twelve header floats, then for each frame t its nm matrices Hermitian(ne, t + k), so the
// diagonals differ from frame to frame.
TFuzzSeeds SeedsTvCrss(const std::string&) {
    auto tv = [](int ne, int ntf, int nm) {
        std::vector<float> v = {1, static_cast<float>(ne), static_cast<float>(ntf), 16, static_cast<float>(nm), 3, 2, 8,
                                64, 4, 8, 4};
        for (int t = 0; t < ntf; ++t)
            for (int k = 0; k < nm; ++k) {
                const auto m = Hermitian(ne, t + k);
                v.insert(v.end(), m.begin(), m.end());
            }
        return FloatBytes(v);
    };
    auto params = [](uint8_t engines, int type, int index) {
        return TSeedBytes().Byte(engines).Range(0, 4, type).Range(0, 9, index).Bytes;
    };
    // Flags 15 mean export, average twice and images; 27 means export, average once and images
    // with bit 16 set; 9 means export and images.
    return {
        {"tvcrss-2x3x2-spectra", params(15, 1, 2) + RawFile(tv(2, 3, 2))},
        {"tvcrss-3x2x2-log-gfp-frame", params(27, 4, 1) + RawFile(tv(3, 2, 2))},
        {"tvcrss-1x4x1-full", params(9, 0, 1) + RawFile(tv(1, 4, 1))},
    };
}

// The prefix matches FuzzBands' reads: top frequency, then frame count. The 100-band seed starts
// with a text line, and its bands (0 to 100 Hz) lie under its top frequency of 128.
TFuzzSeeds SeedsBands(const std::string&) {
    auto params = [](int maxFreq, int ntf) { return TSeedBytes().Range(1, 512, maxFreq).Range(1, 64, ntf).Bytes; };
    std::string many = "100 bands of 1 Hz\n";
    for (int b = 0; b < 100; ++b) many += std::to_string(b) + " " + std::to_string(b + 1) + "\n";
    return {
        {"bands-3", params(64, 32) + RawFile("3\r\n1 4\r\n4 8\r\n8 30\r\n")},
        {"bands-100", params(128, 64) + RawFile(many)},
    };
}
