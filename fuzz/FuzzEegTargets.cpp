// EEG/ERP input: text ("e.txt") and float32 (".eegb"/".erpb"), through the
// engines that read them: source images, filtering and resampling, ERP
// baseline, text averages, cross-spectra, time-varying cross-spectra and the
// text import of source images. All parameters come before the file.
#include <cmath>
#include <cstdio>

#include "FuzzTargetList.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "VoxelGrid.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Average.h"
#include "uCrsStuff17Convert.h"
#include "uDFT.h"
#include "uEEG2Tmx15.h"
#include "uTvCrsStuff31.h"

namespace {

// Filter and resampling settings read before the file; Write emits the same fields in the same
// order and ranges, so a seed made with Write decodes to the same values.
struct TFilterParams {
    uint8_t Mask = 0, Mode = 0;  // electrodes deleted; 1 filter, 2 resample
    int32_t Fs = 100, Low = 1, High = 30, NewFs = 50, NewNtf = 8;
    void Read(TFuzzInput& In) {
        Mask = In.Byte();
        Mode = In.Byte();
        // Range(1, 1000) spans 1000 values and so reads two bytes: 0x63 then 0x00 give 99, and Fs
        // = 1 + 99 = 100.
        Fs = In.Range(1, 1000);
        Low = In.Range(0, 300);
        High = In.Range(0, 600);
        NewFs = In.Range(1, 1000);
        NewNtf = In.Range(0, 64);
    }
    void Write(TSeedBytes& s) const {
        s.Byte(Mask).Byte(Mode).Range(1, 1000, Fs).Range(0, 300, Low).Range(0, 600, High).Range(1, 1000, NewFs)
            .Range(0, 64, NewNtf);
    }
    void Run(TFuzzInput& In, const std::string& file, int32_t ne) const {
        // Bit e of Mask excludes electrode e: Mask 0b0101 with ne 4 drops electrodes 0 and 2; ne
        // is at most 8, so the byte covers every electrode.
        std::vector<bool> exclude(static_cast<size_t>(ne));
        for (int32_t e = 0; e < ne; ++e) exclude[static_cast<size_t>(e)] = (Mask >> e) & 1;
        // Bit 1 of Mode is passed as the filtering switch and bit 2 as the resampling switch.
        In.Step([&] {
            FilterResampleEeg(FuzzProgress(), file, In.File("e-flt.txt"), ne, static_cast<float>(Fs),
                              static_cast<float>(Low), static_cast<float>(High), exclude, (Mode & 1) != 0,
                              static_cast<float>(NewFs), NewNtf, (Mode & 2) != 0);
        });
    }
};

// Cross-spectra of consecutive epochs (all discrete frequencies), and the
// time-varying cross-spectra of the first epoch.
struct TSpectraParams {
    // Each takes one byte, read in this order by Read and written the same way by Write.
    int32_t Ntf = 8, WinType = 2, Width = 4;
    uint8_t Flags = 0;  // 1 average reference
    void Read(TFuzzInput& In) {
        Ntf = In.Range(1, 16);
        WinType = In.Range(0, 5);
        Width = In.Range(1, 8);
        Flags = In.Byte();
    }
    void Write(TSeedBytes& s) const { s.Range(1, 16, Ntf).Range(0, 5, WinType).Range(1, 8, Width).Byte(Flags); }
    void RunCrss(TFuzzInput& In, const std::string& file, int32_t ne) const {
        const int32_t ntf2 = NextPowerOfTwo(Ntf);
        const float fs = 64;
        // The rate is fixed at 64, so with ntf2 of 8 the resolution is 64 / 8 = 8 and the discrete
        // bands run from 0 to 32.
        float res = fs / static_cast<float>(ntf2), f1 = 0, f2 = fs / 2;
        TCrssWork w;
        In.Step([&] {
            MakeDiscreteFreqBands(w.Bands, f1, f2, res);
            AllocCrssWork(w, ne, ntf2);
            int32_t epochs = 0;
            AddBigEegFileToCrss(FuzzProgress(), w, file, Ntf, ntf2, ne, Flags & 1, res, epochs);
            // The crss file is written only when at least one epoch was added.
            if (epochs >= 1)
                WriteCrssFile(FuzzProgress(), w, In.File("e.crss"), epochs, ne, Ntf, ntf2, AllDiscreteFreqs, fs, f1, f2,
                              res);
        });
        // Freed outside Step, so the buffers are also released when Step has absorbed an StmxError
        // part way through.
        FreeCrssWork(w);
    }
    void RunTvCrss(TFuzzInput& In, const std::string& file, int32_t ne) const {
        // Capped at 8, so Ntf 16 gives ntf 8; the result is written as a single epoch.
        const int32_t ntf = std::min(Ntf, 8);
        const int32_t ntf2 = NextPowerOfTwo(ntf);
        const float fs = 64;
        float res = fs / static_cast<float>(ntf2), f1 = 0, f2 = fs / 2;
        TTvCrssWork w;
        In.Step([&] {
            MakeDiscreteFreqBands(w.Bands, f1, f2, res);
            AllocTvCrssWork(w, ntf, ne, ntf2);
            AddEegFileToTvCrss(FuzzProgress(), w, file, WinType, Width, ntf, ntf2, ne, Flags & 1, res);
            WriteTvCrssFile(FuzzProgress(), w, In.File("e.tvcrss"), 1, ne, ntf, ntf2, AllDiscreteFreqs, WinType, Width,
                            fs, f1, f2, res);
        });
        FreeTvCrssWork(w, ntf);
    }
};

// Source images with a 6239-voxel matrix of ne electrodes (loaded once).
struct TImageParams {
    uint8_t Mode = 0;  // %3: 0 all frames (a range for long files), 1 a range, 2 an empty range;
                       // 8 ".stmx3"; >> 4: the step that presses Stop (0 none)
    int32_t First = 1, Count = 2;
    void Read(TFuzzInput& In) {
        Mode = In.Byte();
        First = In.Range(1, 12);
        Count = In.Range(0, 3);
    }
    void Write(TSeedBytes& s) const { s.Byte(Mode).Range(1, 12, First).Range(0, 3, Count); }
    void Run(TFuzzInput& In, const std::string& file, int32_t ne) const {
        const std::string matrix = SysMatrixFile(VoxelCount, ne);
        In.Step([&] {
            // Reloaded only when another matrix or electrode count is current, so runs with the
            // same ne reuse the loaded one.
            if (TransfFileName != matrix || EegFrameVector.Count != ne) LoadEegTransfMatrix(matrix);
            // Every frame only for short files: each frame writes 25 kB.
            const int64_t frames = CountNumbers(file) / ne;
            int64_t from = 0, to = 0;
            // Mode 0 takes the range First to First + Count once the file holds more than 6
            // frames, as 40 numbers at ne 4 give 10; Mode 8 is 8 % 3 = 2 and 0x20 is 32 % 3 = 2,
            // both an empty range.
            if (Mode % 3 == 1 || (Mode % 3 == 0 && frames > 6)) {
                from = First;
                to = First + Count;
            } else if (Mode % 3 == 2) {
                from = 3;
                to = 2;
            }
            // A private progress that presses Stop at step Mode >> 4, so 0x20 stops at step 2.
            THeadlessProgress progress;
            progress.StopAtStep(Mode >> 4);
            bool stopped = false;
            // Bit 8 picks the .stmx3 writer; from and to stay 0 when every frame is wanted.
            if (Mode & 8)
                Eeg2Stmx3(progress, file, In.File("e.stmx3"), from, to, stopped);
            else
                Eeg2Stmx(progress, file, In.File("e.stmx"), from, to, stopped);
        });
    }
};

struct TEegTextParams {
    int32_t Ne = 4;
    uint8_t Engines = 0xFF;  // 1 images, 2 filter, 4 baseline, 8 average, 16 cross-spectra, 32 import
    int32_t Ntf = 4, Bl1 = 1, Bl2 = 2;  // frames of the baseline and the average
    TImageParams Images;
    TFilterParams Filter;
    TSpectraParams Spectra;
    void Read(TFuzzInput& In) {
        Ne = In.Range(1, 8);
        Engines = In.Byte();
        Ntf = In.Range(1, 16);
        Bl1 = In.Range(1, 4);
        Bl2 = In.Range(1, 8);
        Images.Read(In);
        Filter.Read(In);
        Spectra.Read(In);
    }
    // Only the parameter bytes; a seed appends the file part, which FileBytes takes from whatever
    // input is left.
    std::string Seed() const {
        TSeedBytes s;
        s.Range(1, 8, Ne).Byte(Engines).Range(1, 16, Ntf).Range(1, 4, Bl1).Range(1, 8, Bl2);
        Images.Write(s);
        Filter.Write(s);
        Spectra.Write(s);
        return s.Bytes;
    }
};

struct TEegBinaryParams {
    int32_t Ne = 4;
    uint8_t Engines = 0xFF;  // 1 filter, 2 cross-spectra, 4 time-varying; 128 ".ERPB"
    TFilterParams Filter;
    TSpectraParams Spectra;
    void Read(TFuzzInput& In) {
        Ne = In.Range(1, 8);
        Engines = In.Byte();
        Filter.Read(In);
        Spectra.Read(In);
    }
    std::string Seed() const {
        TSeedBytes s;
        s.Range(1, 8, Ne).Byte(Engines);
        Filter.Write(s);
        Spectra.Write(s);
        return s.Bytes;
    }
};

}  // namespace

// Runs each engine whose bit is set in Engines, lowest bit first, all on the same e.txt; every
// engine call sits in its own Step, so a user message from one does not keep the later ones from
// running.
void FuzzEegText(TFuzzInput& In) {
    TEegTextParams p;
    p.Read(In);
    // The caps bound only the stretched forms; a raw file keeps every remaining byte.
    In.WriteInput("e.txt", In.FileBytes(64 * 1024, 8000));
    const std::string file = In.File("e.txt");
    const int32_t ne = p.Ne;
    if (p.Engines & 1) p.Images.Run(In, file, ne);
    if (p.Engines & 2) p.Filter.Run(In, file, ne);
    if (p.Engines & 4) In.Step([&] { BaselineCorrectErp(file, In.File("e-BLC.txt"), ne, p.Ntf, p.Bl1, p.Bl2); });
    if (p.Engines & 8) {
        TTextAverage A;
        // Adds the same file twice before finishing, then writes the file minus the average and
        // the average itself.
        In.Step([&] {
            BeginTextAverage(A, p.Ntf, ne);
            AddTextToAverage(A, file);
            AddTextToAverage(A, file);
            FinishTextAverage(A);
            WriteFileMinusAverage(A, file);
            WriteTextAverage(A, In.File("ave.txt"));
        });
        WriteTextAverage(A, "");
    }
    if (p.Engines & 16) p.Spectra.RunCrss(In, file, ne);
    // The import takes no ne; the stmx-text-one-frame seed gives it 6239 lines of one value each.
    if (p.Engines & 32) In.Step([&] { ImportStmxText(FuzzProgress(), file, In.File("e.stmx")); });
}

// Bit 128 only picks the extension; the low three bits pick filtering, cross-spectra and
// time-varying cross-spectra.
void FuzzEegBinary(TFuzzInput& In) {
    TEegBinaryParams p;
    p.Read(In);
    const std::string name = (p.Engines & 128) ? "e.ERPB" : "e.eegb";
    In.WriteInput(name, In.FileBytes(16 * 1024));
    const std::string file = In.File(name);
    if (p.Engines & 1) p.Filter.Run(In, file, p.Ne);
    if (p.Engines & 2) p.Spectra.RunCrss(In, file, p.Ne);
    if (p.Engines & 4) p.Spectra.RunTvCrss(In, file, p.Ne);
}

namespace {

// A smooth test signal: a sine in t shifted by e, plus 0.5 e, so Sample(0, 1) = 10 sin 1 + 0.5 ≈
// 8.91.
double Sample(int t, int e) { return 10 * std::sin(0.7 * t + e) + 0.5 * e; }

// One frame per line, values split by single spaces, each frame ended by sep; with sep " " all
// frames share one long line.
std::string Text(int frames, int ne, const char* sep = "\r\n") {
    std::string s;
    char buf[32];
    for (int t = 0; t < frames; ++t) {
        for (int e = 0; e < ne; ++e) {
            std::snprintf(buf, sizeof buf, "%s%.6g", e ? " " : "", Sample(t, e));
            s += buf;
        }
        s += sep;
    }
    return s;
}

std::vector<float> Values(int frames, int ne) {
    std::vector<float> v;
    for (int t = 0; t < frames; ++t)
        for (int e = 0; e < ne; ++e) v.push_back(static_cast<float>(Sample(t, e)));
    return v;
}

}  // namespace

TFuzzSeeds SeedsEegText(const std::string&) {
    auto params = [](int ne, uint8_t engines, int ntf, uint8_t imageMode, uint8_t filterMode) {
        TEegTextParams p;
        p.Ne = ne;
        p.Engines = engines;
        p.Ntf = ntf;
        p.Images.Mode = imageMode;
        p.Filter.Mode = filterMode;
        return p.Seed();
    };
    // Engines 63 sets all six engine bits; the partial-frame seed ends with a frame of 2 values
    // for 4 electrodes, and word-at-end ends with a word in place of a number.
    return {
        {"erp-4x8", params(4, 63, 8, 0, 1) + RawFile(Text(8, 4))},
        {"erp-2x16-resample", params(2, 2, 1, 0, 2) + RawFile(Text(16, 2))},
        {"eeg-frames-across-lines", params(3, 1, 1, 0, 0) + RawFile(Text(5, 3, " "))},
        {"eeg-one-channel-many-lines", params(1, 31, 8, 8, 1) + StretchedLines(300, "1.5\n-2.25e-1\n3E2\n")},
        {"eeg-partial-frame", params(4, 7, 3, 1, 1) + RawFile(Text(3, 4) + "1 2\r\n")},
        {"eeg-word-at-end", params(2, 1, 1, 0, 0) + RawFile(Text(4, 2) + "end\r\n")},
        {"eeg-stop-at-step-2", params(2, 1, 1, 0x20, 0) + RawFile(Text(4, 2))},
        {"stmx-text-one-frame", params(1, 32, 1, 0, 0) + StretchedLines(6239, "0.5\r\n")},
    };
}

TFuzzSeeds SeedsEegBinary(const std::string&) {
    TEegBinaryParams p;
    p.Ne = 4;
    p.Engines = 7;
    p.Filter.Mode = 1;
    // q copies p and changes ne to 2, the name to .ERPB with filtering and cross-spectra only, and
    // Filter.Mode to resampling; its 2 trailing bytes are not a whole float.
    TEegBinaryParams q = p;
    q.Ne = 2;
    q.Engines = 128 | 3;
    q.Filter.Mode = 2;
    return {
        {"eegb-4x16", p.Seed() + RawFile(FloatBytes(Values(16, 4)))},
        {"erpb-2x8-extra-bytes", q.Seed() + RawFile(FloatBytes(Values(8, 2)) + "xy")},
    };
}
