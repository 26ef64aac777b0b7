// Source images (".stmx") through the engines that read them, the ROI files
// (seed files and user "-ROI.csv" tables) through the ROI makers, and the
// voxel table.
#include <cmath>

#include "FuzzTargetList.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "VoxelGrid.h"
#include "uCrsStuff17Average.h"
#include "uCrsStuff17Convert.h"
#include "uInitDir01.h"
#include "uROI01.h"
#include "uRoiMakers.h"

namespace {

// FuzzStmx's parameters. Read takes them in a fixed order, and Seed writes them back in that same
// order, so a seed replays as exactly these values.
struct TStmxParams {
    uint8_t Engines = 0x7F;  // 1 export, 2 transposed export, 4 baseline -, 8 baseline /, 16 transform,
                             // 32 average, 64 ROI text
    int32_t NVox = VoxelCount, Bl1 = 1, Bl2 = 2;
    uint8_t Flags = 0;  // 1 classical bands (FramesFlag -1); 2 log, 4 time, 8 cortex, 16 both averages
    void Read(TFuzzInput& In) {
        Engines = In.Byte();
        // Range(1, 8192) spans more than 256 values, so it takes two bytes. Values above the grid
        // are clamped: 8000 becomes VoxelCount.
        NVox = In.Range(1, 8192);
        if (NVox > VoxelCount) NVox = VoxelCount;
        Bl1 = In.Range(1, 8);
        Bl2 = In.Range(1, 8);
        Flags = In.Byte();
    }
    // Seed must mirror Read byte for byte, so a new field needs a change in both.
    std::string Seed() const {
        return TSeedBytes().Byte(Engines).Range(1, 8192, NVox).Range(1, 8, Bl1).Range(1, 8, Bl2).Byte(Flags).Bytes;
    }
};

// Three ROIs of ten voxels each, weights 1/10.
void MakeRoiMatrix() {
    // The matrix is kept in the global RoiMatrix and built only when it does not yet have 3 rows
    // of VoxelCount columns.
    if (RoiMatrix.Rows == 3 && RoiMatrix.Cols == VoxelCount) return;
    AllocMatrix(3, VoxelCount, RoiMatrix);
    FillMatrix(RoiMatrix, 0);
    // Row r has 0.1 at voxels 2000r + 7v for v = 0..9. For example, ROI 2 covers voxels 4000,
    // 4007, …, 4063.
    for (int r = 0; r < 3; ++r)
        for (int v = 0; v < 10; ++v) RoiMatrix.Items[r][2000 * r + 7 * v] = 0.1f;
}

// The synthetic voxel table, as the targets expect it.
void RequireSynthVoxelTable() {
    // The first line identifies the synthetic table. A table of another row count or another first
    // line is replaced by reloading from SysDir.
    static std::string firstLine;
    if (VoxelXyz.Rows == VoxelCount && !firstLine.empty() && VoxelTableLine(1) == firstLine) return;
    LoadVoxelTable();
    firstLine = VoxelTableLine(1);
}

}  // namespace

// The parameter bytes come first, then content capped at 160 KiB. Each set engine bit runs one
// engine on the same file, in bit order.
void FuzzStmx(TFuzzInput& In) {
    TStmxParams p;
    p.Read(In);
    const std::string bytes = In.FileBytes(160 * 1024);
    In.WriteInput("s.stmx", bytes);
    const std::string file = In.File("s.stmx");
    const int32_t framesFlag = (p.Flags & 1) ? -1 : 0;
    // The text exports write 6239 numbers per frame: short files only.
    const bool shortFile = bytes.size() < 2 * VoxelCount * 4;
    if ((p.Engines & 1) && shortFile) In.Step([&] { ExportStmxText(FuzzProgress(), file, In.File("s-stmx.txt")); });
    if ((p.Engines & 2) && shortFile)
        In.Step([&] { ExportStmxTextTransposed(FuzzProgress(), file, In.File("s-stmxTransposed.txt")); });
    if (p.Engines & 4)
        In.Step([&] { BaselineSubtractStmx(file, In.File("s-BLC.stmx"), p.NVox, framesFlag, p.Bl1, p.Bl2); });
    if (p.Engines & 8)
        In.Step([&] { BaselineDivideStmx(file, In.File("s-BLD.stmx"), p.NVox, framesFlag, p.Bl1, p.Bl2); });
    if (p.Engines & 16)
        In.Step([&] {
            TransformStmxSpecial(file, In.File("s-Transf.stmx"), p.Flags & 2, p.Flags & 4, p.Flags & 8, p.Flags & 16);
        });
    // The average is begun outside the step and gets the same file twice.
    if (p.Engines & 32) {
        TStmxAverage A;
        BeginStmxAverage(A);
        In.Step([&] {
            AddStmxToAverage(A, file);
            AddStmxToAverage(A, file);
            WriteStmxAverage(A, In.File("ave.stmx"));
        });
        // The write with an empty name runs even when the step ended with an error. Being outside
        // Step, any exception it throws escapes as a failure.
        WriteStmxAverage(A, "");
    }
    if (p.Engines & 64) {
        // StmxToRoiText applies the global ROI matrix, so the matrix must exist first.
        MakeRoiMatrix();
        In.Step([&] { StmxToRoiText(FuzzProgress(), file, In.File("s-sTmxRoi.txt")); });
    }
}

// kind % 5 chooses the maker, and radius is used only by kind 2. withMatrix decides whether the
// seed makers get a matrix of VoxelCount sources and 2 electrodes or an empty name.
void FuzzRois(TFuzzInput& In) {
    const uint8_t kind = In.Byte();  // % 5: single voxel, nearest seed, radius, user table, ROI text
    const int32_t radius = In.Range(0, 120);
    const bool withMatrix = In.Flag();
    RequireSynthVoxelTable();
    const std::string spinv = withMatrix ? SysMatrixFile(VoxelCount, 2) : std::string();
    const std::string out = In.File("r.txt");
    // Kinds 0–2 read a seed file capped at 600 lines. Kinds 3–4 read a ROI table capped at 6300
    // lines, enough for 3 header lines and 6239 voxel lines.
    if (kind % 5 < 3) {
        In.WriteInput("seeds.txt", In.FileBytes(64 * 1024, 600));
        const std::string seeds = In.File("seeds.txt");
        In.Step([&] {
            if (kind % 5 == 0) MakeRoisSingleVoxel(FuzzProgress(), seeds, spinv, out);
            if (kind % 5 == 1) MakeRoisNearestSeed(FuzzProgress(), seeds, spinv, out);
            if (kind % 5 == 2) MakeRoisRadius(FuzzProgress(), seeds, spinv, out, radius);
        });
    } else {
        In.WriteInput("u-ROI.csv", In.FileBytes(1 << 20, 6300));
        const std::string csv = In.File("u-ROI.csv");
        if (kind % 5 == 3)
            In.Step([&] { MakeRoisFromUserCsv(FuzzProgress(), csv, SysMatrixFile(VoxelCount, 2), out); });
        if (kind % 5 == 4) {
            // The image is one frame in which voxel v has the value v % 13; for example, voxel 27
            // has 1.
            std::vector<float> image(static_cast<size_t>(VoxelCount));
            for (int v = 0; v < VoxelCount; ++v) image[static_cast<size_t>(v)] = static_cast<float>(v % 13);
            In.WriteInput("i.stmx", FloatBytes(image));
            In.Step([&] {
                LoadRoiDefinitions(csv);
                StmxToRoiText(FuzzProgress(), In.File("i.stmx"), In.File("i-sTmxRoi.txt"));
            });
            // The definitions are freed outside the step, so they are freed after an error too.
            FreeRoiDefinitions();
        }
    }
    // The ROI job state is freed after every kind.
    FreeRoiJobState();
}

void FuzzVoxelTable(TFuzzInput& In) {
    // The fuzzed table takes the system name in the work folder, and SysDir points there, so
    // LoadVoxelTable reads it.
    In.WriteInput(VoxelTableName, In.FileBytes(1 << 20, 6300));
    SysDir = In.Folder();
    In.Step([&] {
        LoadVoxelTable();
        // The nearest voxel and the blank ROI table both use the table just loaded.
        NearestVoxel(0, 0, 0);
        WriteBlankRoiCsv(In.File("blank-ROI.csv"));
    });
    // The other targets find the synthetic table again.
    SysDir = FuzzSysFolder();
    // This reload is outside Step, so a failure to load the synthetic table again escapes as a
    // failure.
    LoadVoxelTable();
}

namespace {

// A user ROI table: the three header lines, then voxel lines of ROI 1, 2
// and none, from the given voxel lines.
std::string UserRoiTable(const std::string& voxels) {
    // The header counts stay 6239 voxels and 2 ROIs, however many voxel lines are given.
    std::string csv = "6239 = number of voxels\r\n2 = number of ROIs\r\nX-MNI,Y-MNI,Z-MNI,Lobe,Structure,"
                      "Brodmann area,ROI-number\r\n";
    int roi = 0;
    for (size_t s = 0; s < voxels.size();) {
        const size_t nl = voxels.find('\n', s);
        std::string line = voxels.substr(s, nl - s);
        // A trailing '\r' is dropped, so each line ends in CRLF after its ROI number. ROI numbers
        // cycle 0, 1, 2 by line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        csv += line + "," + std::to_string(roi++ % 3) + "\r\n";
        s = nl + 1;
    }
    return csv;
}

}  // namespace

TFuzzSeeds SeedsStmx(const std::string&) {
    std::vector<float> frame;
    // The 97 floats run from 1.00 to 1.96. Since 6239 = 97 × 64 + 31, each stretched frame starts
    // at another point of the pattern.
    for (int i = 0; i < 97; ++i) frame.push_back(1 + 0.01f * static_cast<float>(i));
    const std::string pattern = FloatBytes(frame);
    TStmxParams all;
    all.Flags = 4;
    TStmxParams small = all;
    // This seed gives 15 floats, three frames of 5 voxels, with only the two baseline engines and
    // a baseline of frames 1 to 3.
    small.NVox = 5;
    small.Engines = 4 | 8;
    small.Bl2 = 3;
    TStmxParams bands = all;
    bands.Flags = 1 | 2 | 8;
    bands.Bl1 = 2;
    return {
        {"stmx-2-frames", all.Seed() + StretchedBytes(2 * VoxelCount * 4, pattern)},
        {"stmx-1.5-frames", bands.Seed() + StretchedBytes(VoxelCount * 6, pattern)},
        {"stmx-5-voxels", small.Seed() + RawFile(FloatBytes({1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 3, 4, 5, 6, 7}))},
    };
}

TFuzzSeeds SeedsRois(const std::string& sysDir) {
    // These bytes mirror FuzzRois' read order: kind, a Range for the radius, and one byte whose
    // bit 0 is the matrix flag.
    auto params = [](uint8_t kind, int radius, bool matrix) {
        return TSeedBytes().Byte(kind).Range(0, 120, radius).Byte(matrix ? 1 : 0).Bytes;
    };
    const std::string seeds = "3\r\n-30 -50 20 left\r\n30 -50 20 right\r\n0 40 10\r\n";
    // Three synthetic voxel lines become a table. HeadAndStretchedLines keeps its 3 header lines
    // once and repeats the voxel lines up to 6239 lines.
    const std::string csv = UserRoiTable(FileHead(FuzzSysFolder() + VoxelTableName, 3));
    TFuzzSeeds out = {
        {"seeds-single-voxel", params(0, 0, false) + RawFile(seeds)},
        {"seeds-nearest-with-matrix", params(1, 0, true) + RawFile(seeds)},
        {"seeds-radius-20", params(2, 20, false) + RawFile(seeds)},
        {"user-csv", params(3, 0, true) + HeadAndStretchedLines(3, 6239, csv)},
        {"user-csv-roi-text", params(4, 0, false) + HeadAndStretchedLines(3, 6239, csv)},
    };
    const std::string generated = sysDir.empty() ? std::string() : FileHead(sysDir + VoxelTableName, 3);
    if (!generated.empty())
        out.push_back({"generated-user-csv", params(3, 0, true) + HeadAndStretchedLines(3, 6239, UserRoiTable(generated))});
    return out;
}

TFuzzSeeds SeedsVoxelTable(const std::string& sysDir) {
    // Four synthetic lines are stretched to a full 6239-line table. The 2-line table tests a table
    // that is too short.
    const std::string synth = FileHead(FuzzSysFolder() + VoxelTableName, 4);
    TFuzzSeeds out = {
        {"table-6239-lines", StretchedLines(6239, synth)},
        {"table-short", RawFile(FileHead(FuzzSysFolder() + VoxelTableName, 2))},
    };
    const std::string generated = sysDir.empty() ? std::string() : FileHead(sysDir + VoxelTableName, 4);
    if (!generated.empty()) out.push_back({"generated-table-6239-lines", StretchedLines(6239, generated)});
    return out;
}
