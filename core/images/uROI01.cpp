/*
 * Loads the voxel table into the shared VoxelXyz and VoxelBA and keeps its raw lines, then reads
 * and writes the files that define ROIs on those voxels. ReadRoiSeeds and ReadUserRoiCsv fill the
 * shared job state: RoiSeeds, RoiNames, RoiOfVoxel and RoiCentroids. The writers turn that state
 * into a centroid list, a "-ROI.csv" table, a "-ROI.stmx" mask image and a transformation matrix.
 * LoadRoiDefinitions reduces a user table to the averaging matrix RoiMatrix and frees the rest;
 * StmxToRoiText then applies RoiMatrix frame by frame. LoadVoxelTable must succeed before any
 * function that calls RequireVoxelTable.
 */
#include "uROI01.h"

#include <cmath>
#include <utility>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxBlocks.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uInitDir01.h"

TMatrix VoxelXyz;
TIntVector VoxelBA;
TMatrix RoiSeeds;
std::string RoiNames[MaxRois + 1];
TMatrix RoiCentroids;
TIntVector RoiOfVoxel;
TMatrix SourceTransfMatrix;
TMatrix RoiTransfMatrix;
TMatrix RoiMatrix;

namespace {

// The voxel table lines exactly as read. WriteRoiCsv and WriteBlankRoiCsv copy them unchanged, and
// their count together with VoxelXyz.Rows shows that the table is loaded.
std::vector<std::string> VoxelTableLines;

std::string Int(int64_t n) { return std::to_string(n); }

// The integer at the start of a line (after blanks); the rest is ignored.
bool LeadingInteger(const std::string& line, int64_t& n) {
    // Skips blanks, then takes an optional sign and a run of digits; only that run reaches
    // ParseInteger, so "7 seeds" reads as 7.
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t s = i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return ParseInteger(std::string_view(line).substr(s, i - s), n);
}

// The whole field, trimmed, is handed to ParseInteger, not only a leading run of digits as in
// LeadingInteger.
bool FieldInteger(const std::string& field, int64_t& n) { return ParseInteger(TrimBlanks(field), n); }

void RequireVoxelTable() {
    // Both counts are checked because LoadVoxelTable assigns VoxelXyz and the lines together, and
    // only after every line has parsed.
    if (VoxelXyz.Rows != VoxelCount || VoxelTableLines.size() != static_cast<size_t>(VoxelCount))
        throw StmxError("The voxel table is not loaded");
}

// Drops empty last lines (a final line end, blank lines after the data).
void DropTrailingBlankLines(std::vector<std::string>& lines) {
    while (!lines.empty() && TrimBlanks(lines.back()).empty()) lines.pop_back();
}

}  // namespace

// Example: for N = 2 and " a, b ,c ", the line is cut to "a, b ,c" and the result is " b ", with
// its blanks kept; N = 4 gives "".
std::string CsvField(int N, const std::string& Line) {
    size_t b = 0, e = Line.size();
    while (b < e && static_cast<unsigned char>(Line[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(Line[e - 1]) <= ' ') --e;
    // A field number of zero or below yields an empty field rather than an error.
    if (N < 1) return std::string();
    size_t start = b;
    for (int k = 1; k < N; ++k) {
        size_t comma = Line.find(',', start);
        if (comma == std::string::npos || comma >= e) return std::string();
        start = comma + 1;
    }
    size_t comma = Line.find(',', start);
    size_t stop = (comma == std::string::npos || comma >= e) ? e : comma;
    return Line.substr(start, stop - start);
}

std::vector<std::string> ReadVoxelTableLines() {
    const std::string path = SysDir + VoxelTableName;
    // A missing table is fatal, not a recoverable StmxError, because every ROI function depends on
    // it.
    if (!FileExistsNonEmpty(path)) throw StmxFatalError("TOMIRA system file " + path + " not found. Aborting");
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(path);
    } catch (const StmxError& e) {
        // A read failure is rethrown as fatal with the same message.
        throw StmxFatalError(e.what());
    }
    DropTrailingBlankLines(lines);
    // A final line end or trailing blank lines do not count, but any other line count is fatal;
    // the table has no header, so voxel v is line v.
    if (lines.size() != static_cast<size_t>(VoxelCount))
        throw StmxFatalError("TOMIRA system file " + path + " has " + Int(static_cast<int64_t>(lines.size())) +
                             " lines; " + Int(VoxelCount) + " required. Aborting");
    return lines;
}

StmxFatalError VoxelTableFieldError(const std::string& path, int32_t line, const std::string& what) {
    return StmxFatalError("Error in TOMIRA system file " + path + " at line " + Int(line) + ": " + what +
                          ". Aborting");
}

// Parses into local matrices and assigns the shared state only at the end, so a bad line leaves
// any earlier table in place.
void LoadVoxelTable() {
    const std::string path = SysDir + VoxelTableName;
    std::vector<std::string> lines = ReadVoxelTableLines();
    TMatrix xyz;
    TIntVector ba;
    AllocMatrix(VoxelCount, 3, xyz);
    AllocIntVector(VoxelCount, ba);
    for (int32_t v = 1; v <= VoxelCount; ++v) {
        const std::string& line = lines[static_cast<size_t>(v - 1)];
        // Captures v, which is also the file's line number because the table has no header.
        auto bad = [&](const std::string& what) { return VoxelTableFieldError(path, v, what); };
        for (int c = 1; c <= 3; ++c) {
            int64_t n;
            // Coordinates must be whole numbers within plus or minus 100000; they are stored as
            // float.
            if (!FieldInteger(CsvField(c, line), n) || n < -100000 || n > 100000)
                throw bad("coordinate " + Int(c) + " is not an integer");
            xyz[v][c] = static_cast<float>(n);
        }
        const std::string area = CsvField(6, line);
        int64_t n;
        // The first 14 characters are skipped without being checked, and the rest must be an
        // integer from 0 to 1000. For example, "Brodmann area 17" gives 17.
        if (area.size() < 15 || !FieldInteger(area.substr(14), n) || n < 0 || n > 1000)
            throw bad("field 6 is not \"Brodmann area\" and a number");
        ba[v] = static_cast<int32_t>(n);
    }
    VoxelXyz = std::move(xyz);
    VoxelBA = std::move(ba);
    VoxelTableLines = std::move(lines);
}

// Voxel numbers are 1-based, matching both the file lines and the rows of VoxelXyz.
const std::string& VoxelTableLine(int32_t v) {
    RequireVoxelTable();
    if (v < 1 || v > VoxelCount) throw DimensionError("Voxel number out of range");
    return VoxelTableLines[static_cast<size_t>(v - 1)];
}

void ReadBrodmannAreaSet(TAreaSet& Set) {
    const std::string path = ExeDir + BrodmannListName;
    std::vector<std::string> lines = ReadTextLines(path);
    DropTrailingBlankLines(lines);
    TAreaSet s;
    for (size_t i = 1; i < lines.size(); ++i) {
        int64_t n;
        if (!LeadingInteger(lines[i], n))
            throw StmxError("Error in " + path + " at line " + Int(static_cast<int64_t>(i + 1)));
        // Values outside 0..255 do not fit TAreaSet and are dropped without an error.
        if (n >= 0 && n <= 255) s.set(static_cast<size_t>(n));
    }
    // Set is replaced only after every line has parsed.
    Set = s;
}

void ReadRoiSeeds(const std::string& FileName) {
    std::vector<std::string> lines = ReadTextLines(FileName);
    int64_t count;
    if (lines.empty() || !LeadingInteger(lines[0], count))
        throw StmxError("Can't read the number of seeds in " + FileName);
    // The count is checked against MaxRois before it is cast to int32_t, so a huge count cannot
    // wrap.
    if (count > MaxRois) throw StmxError("Too many ROIs. MaxRois=" + Int(MaxRois) + ". Aborting.");
    if (count < 1) throw StmxError("No seeds in " + FileName);
    TMatrix seeds;
    AllocMatrix(static_cast<int32_t>(count), 3, seeds);
    std::vector<std::string> names(static_cast<size_t>(count));
    size_t li = 1;
    for (int32_t s = 1; s <= count; ++s) {
        while (li < lines.size() && TrimBlanks(lines[li]).empty()) ++li;
        if (li >= lines.size())
            throw StmxError("Too few seeds in " + FileName + ": " + Int(s - 1) + " of " + Int(count));
        const std::string& line = lines[li];
        size_t pos = 0;
        // Coordinates are separated by blanks or tabs, not commas. For example, "10 -20 5.5 Left
        // V1" gives (10, -20, 5.5) and the name "Left V1".
        for (int c = 1; c <= 3; ++c) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
            size_t start = pos;
            while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
            float x;
            if (!ParseNumber(std::string_view(line).substr(start, pos - start), x) || !std::isfinite(x))
                throw StmxError("Too few numbers for seed " + Int(s) + " at line " + Int(static_cast<int64_t>(li + 1)) +
                                " of " + FileName);
            seeds[s][c] = x;
        }
        names[static_cast<size_t>(s - 1)] = std::string(TrimBlanks(std::string_view(line).substr(pos)));
        ++li;
    }
    // RoiSeeds and RoiNames change only once all seeds have parsed.
    RoiSeeds = std::move(seeds);
    // Clears every slot, so a name left from an earlier job cannot appear beyond the new count.
    for (auto& n : RoiNames) n.clear();
    for (int32_t s = 1; s <= count; ++s) RoiNames[s] = std::move(names[static_cast<size_t>(s - 1)]);
}

void WriteRoiCentroids(const std::string& FileName) {
    // Uses the centroid rows rather than NumRois(), so it works whatever filled RoiCentroids.
    const int32_t m = RoiCentroids.Rows;
    TTextWriter w(FileName);
    w.PutInt(m).EndLine();
    for (int32_t r = 1; r <= m; ++r) {
        for (int c = 1; c <= 3; ++c) w.PutSci(RoiCentroids[r][c]);
        // The r <= MaxRois test keeps the index inside RoiNames; an unnamed ROI is written as its
        // number.
        w.Put(" ").Put(r <= MaxRois && !RoiNames[r].empty() ? RoiNames[r] : Int(r)).EndLine();
    }
    w.Commit();
}

int32_t NearestVoxel(long double X, long double Y, long double Z) {
    RequireVoxelTable();
    long double best = 1e30L;
    int32_t found = 1;
    // Uses 0-based rows of Items and returns v + 1. A strict < keeps the first voxel on a tie; if
    // no distance falls below 1e30 (for example, NaN input), voxel 1 is returned.
    for (int32_t v = 0; v < VoxelCount; ++v) {
        const float* p = VoxelXyz.Items[v];
        long double dx = p[0] - X, dy = p[1] - Y, dz = p[2] - Z;
        long double d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            found = v + 1;
        }
    }
    return found;
}

void WriteRoiCsv(const std::string& Base) {
    RequireVoxelTable();
    const int32_t m = NumRois();
    // The assignment and the centroids must describe the same NumRois() ROIs.
    if (RoiOfVoxel.Count != VoxelCount || RoiCentroids.Rows != m)
        throw DimensionError("WriteRoiCsv: ROI assignment and centroids do not agree");
    TTextWriter csv(ChangeFileExt(Base, "-ROI.csv"));
    csv.Line(Int(VoxelCount) + " = number of voxels");
    csv.Line(Int(m) + " = number of ROIs");
    csv.Line("X-MNI,Y-MNI,Z-MNI,Lobe,Structure,Brodmann area,ROI-number [1..." + Int(m) +
             "] (if zero then not included in any ROI)");
    // Each table line gets the ROI number appended as field 7, the field ReadUserRoiCsv reads
    // back.
    for (int32_t v = 1; v <= VoxelCount; ++v)
        csv.Put(VoxelTableLines[static_cast<size_t>(v - 1)]).Put(",").PutInt(RoiOfVoxel[v]).EndLine();

    TBinaryWriter stmx(ChangeFileExt(Base, "-ROI.stmx"));
    std::vector<float> frame(static_cast<size_t>(VoxelCount));
    // Frame r is 1.0 on the voxels of ROI r and 0 elsewhere, so the image has m + 1 frames
    // counting the centroid frame.
    for (int32_t r = 1; r <= m; ++r) {
        for (int32_t v = 1; v <= VoxelCount; ++v) frame[static_cast<size_t>(v - 1)] = RoiOfVoxel[v] == r ? 1.0f : 0.0f;
        stmx.WriteFloats(frame.data(), frame.size());
    }
    // The last frame marks the voxel nearest to each centroid.
    std::vector<int32_t> marks(static_cast<size_t>(VoxelCount), 0);
    // Two centroids nearest to the same voxel mark it only once.
    for (int32_t r = 1; r <= m; ++r)
        marks[static_cast<size_t>(NearestVoxel(RoiCentroids[r][1], RoiCentroids[r][2], RoiCentroids[r][3]) - 1)] = 1;
    for (int32_t v = 0; v < VoxelCount; ++v) frame[static_cast<size_t>(v)] = static_cast<float>(marks[static_cast<size_t>(v)]);
    stmx.WriteFloats(frame.data(), frame.size());
    // Both files are committed only after every frame has been written.
    csv.Commit();
    stmx.Commit();
    // The assignment is replaced by the centroid marks, so any step that needs the real ROI
    // membership must run before this call.
    for (int32_t v = 1; v <= VoxelCount; ++v) RoiOfVoxel[v] = marks[static_cast<size_t>(v - 1)];
}

bool WriteTransfMatrixSingle(const std::string& FileName, const TMatrix& M, std::string* Why) {
    try {
        // Every value is checked before the file is opened, so a NaN or an infinity leaves no file
        // behind.
        for (int32_t i = 0; i < M.Rows; ++i)
            for (int32_t j = 0; j < M.Cols; ++j)
                if (!std::isfinite(M.Items[i][j])) {
                    if (Why) *Why = CantWriteMessage(FileName, "");
                    return false;
                }
        TBinaryWriter out(FileName);
        // The header holds the row count divided by 3 (integer division) and the column count. For
        // example, 18717 x 32 is written as 6239 and 32.
        out.WriteFloat(static_cast<float>(M.Rows / 3));
        out.WriteFloat(static_cast<float>(M.Cols));
        for (int32_t i = 0; i < M.Rows; ++i) out.WriteFloats(M.Items[i], static_cast<size_t>(M.Cols));
        out.Commit();
    } catch (const StmxError& e) {
        // Write errors become a false result with their message instead of propagating.
        if (Why) *Why = e.what();
        return false;
    }
    return true;
}

void WriteBlankRoiCsv(const std::string& FileName) {
    RequireVoxelTable();
    TTextWriter csv(FileName);
    csv.Line(Int(VoxelCount) + " = number of voxels");
    csv.Line("0 = number of ROIs");
    csv.Line("X-MNI,Y-MNI,Z-MNI,Lobe,Structure,Brodmann area,ROI-number [1...0] (if zero then not included in any ROI)");
    for (const std::string& line : VoxelTableLines) csv.Put(line).Put(",0").EndLine();
    csv.Commit();
}

void ComputeRoiCentroids(int32_t Count) {
    RequireVoxelTable();
    if (RoiOfVoxel.Count != VoxelCount) throw DimensionError("ComputeRoiCentroids: no ROI assignment");
    // Index 0 is unused, so ROI r maps straight to members[r] and to sums[3r..3r+2].
    std::vector<int32_t> members(static_cast<size_t>(Count) + 1, 0);
    std::vector<float> sums(3 * (static_cast<size_t>(Count) + 1), 0.0f);
    for (int32_t v = 1; v <= VoxelCount; ++v) {
        int32_t r = RoiOfVoxel[v];
        // Voxels with 0 or a number above Count belong to no ROI and are left out of every mean.
        if (r < 1 || r > Count) continue;
        ++members[static_cast<size_t>(r)];
        for (int c = 0; c < 3; ++c) {
            float& s = sums[3 * static_cast<size_t>(r) + static_cast<size_t>(c)];
            s = s + VoxelXyz[v][c + 1];
        }
    }
    TMatrix centroids;
    AllocMatrix(Count, 3, centroids);
    for (int32_t r = 1; r <= Count; ++r) {
        const int32_t n = members[static_cast<size_t>(r)];
        // The check runs before RoiCentroids is assigned, so an empty ROI leaves the previous
        // centroids in place.
        if (n == 0) throw StmxError("ROI# " + Int(r) + " has no voxels! Aborting.");
        for (int c = 0; c < 3; ++c)
            centroids[r][c + 1] =
                static_cast<float>(static_cast<long double>(sums[3 * static_cast<size_t>(r) + static_cast<size_t>(c)]) / n);
    }
    RoiCentroids = std::move(centroids);
}

void ReadUserRoiCsv(const std::string& FileName) {
    const std::string err = "Error in User-defined ROIs: ";
    // The job state is cleared first and again on any failure, so a bad table leaves nothing
    // half-filled.
    FreeRoiJobState();
    std::vector<std::string> lines = ReadTextLines(FileName);
    int64_t n;
    if (lines.empty() || !LeadingInteger(lines[0], n) || n != VoxelCount)
        throw StmxError(err + "wrong number of voxels");
    int64_t m;
    if (lines.size() < 2 || !LeadingInteger(lines[1], m))
        throw StmxError(err + "can't read the number of ROIs in line 2 of " + FileName);
    if (m > MaxRois) throw StmxError(err + "too many ROIs, max=" + Int(MaxRois));
    if (m < 1) throw StmxError(err + "the number of ROIs in " + FileName + " is " + Int(m) + "; at least 1 is needed");
    DropTrailingBlankLines(lines);
    // Lines beyond the 3 + VoxelCount needed are ignored.
    if (lines.size() < 3 + static_cast<size_t>(VoxelCount))
        throw StmxError(err + FileName + " has " + Int(static_cast<int64_t>(lines.size() > 3 ? lines.size() - 3 : 0)) +
                        " voxel lines; " + Int(VoxelCount) + " required");
    RequireVoxelTable();
    try {
        AllocIntVector(VoxelCount, RoiOfVoxel);
        for (int32_t v = 1; v <= VoxelCount; ++v) {
            // Voxel v is at index v + 2, that is, file line v + 3.
            const size_t li = static_cast<size_t>(v) + 2;
            const std::string where = " at line " + Int(static_cast<int64_t>(li + 1)) + " of " + FileName;
            const std::string field = CsvField(7, lines[li]);
            int64_t r;
            if (TrimBlanks(field).empty()) throw StmxError(err + "no ROI number (field 7)" + where);
            if (!FieldInteger(field, r)) throw StmxError(err + "the ROI number is not an integer" + where);
            if (r > m) throw StmxError(err + "ROI number " + Int(r) + " is above the number of ROIs (" + Int(m) + ")" + where);
            // A zero or negative ROI number means the voxel belongs to no ROI.
            RoiOfVoxel[v] = r <= 0 ? 0 : static_cast<int32_t>(r);
        }
        ComputeRoiCentroids(static_cast<int32_t>(m));
        // m rows of zeros, so that NumRois() reports m for BuildRoiMatrix and the writers.
        AllocMatrix(static_cast<int32_t>(m), 3, RoiSeeds);
        FillMatrix(RoiSeeds, 0);
        for (auto& name : RoiNames) name.clear();
    } catch (...) {
        FreeRoiJobState();
        throw;
    }
}

void BuildRoiMatrix() {
    // The ROI count comes from RoiSeeds, so seeds or zero rows must already be set for m ROIs.
    const int32_t m = NumRois();
    if (RoiOfVoxel.Count != VoxelCount) throw DimensionError("BuildRoiMatrix: no ROI assignment");
    std::vector<int32_t> members(static_cast<size_t>(m) + 1, 0);
    for (int32_t v = 1; v <= VoxelCount; ++v)
        if (RoiOfVoxel[v] >= 1 && RoiOfVoxel[v] <= m) ++members[static_cast<size_t>(RoiOfVoxel[v])];
    TMatrix w;
    AllocMatrix(m, VoxelCount, w);
    FillMatrix(w, 0);
    for (int32_t v = 1; v <= VoxelCount; ++v) {
        int32_t r = RoiOfVoxel[v];
        // The weight is computed in long double and stored as float; a ROI of 4 voxels gets 0.25
        // on each of them. An empty ROI keeps a row of zeros, and no division by zero occurs.
        if (r >= 1 && r <= m) w[r][v] = static_cast<float>(1.0L / members[static_cast<size_t>(r)]);
    }
    RoiMatrix = std::move(w);
}

void LoadRoiDefinitions(const std::string& FileName) {
    // The old matrix is freed first, so if reading fails no definitions are loaded at all.
    FreeRoiDefinitions();
    ReadUserRoiCsv(FileName);
    BuildRoiMatrix();
    // Only RoiMatrix is kept; the seeds, centroids and assignment were needed only to build it.
    FreeMatrix(RoiSeeds);
    FreeMatrix(RoiCentroids);
    FreeIntVector(RoiOfVoxel);
}

void FreeRoiDefinitions() { FreeMatrix(RoiMatrix); }

// RoiMatrix is left alone so that loaded definitions outlive a job.
void FreeRoiJobState() {
    FreeMatrix(RoiSeeds);
    for (auto& name : RoiNames) name.clear();
    FreeMatrix(RoiCentroids);
    FreeIntVector(RoiOfVoxel);
    FreeMatrix(SourceTransfMatrix);
    FreeMatrix(RoiTransfMatrix);
}

std::string StmxToRoiText(TProgress& Progress, const std::string& StmxFile, const std::string& OutFile) {
    if (RoiMatrix.Rows == 0 || RoiMatrix.Cols != VoxelCount) throw StmxError("No ROI definitions loaded");
    // Refused before the input is opened, so the input can never be truncated by the output.
    if (SameFilePath(OutFile, StmxFile)) throw StmxRefusal("The output " + OutFile + " would replace its input");
    TBinaryInput in(StmxFile);
    // Only whole frames count: with 6239 voxels a frame is 24956 bytes, so a 50000-byte file gives
    // 2 frames and 88 bytes left over, which the returned notice reports.
    const int64_t frames = in.Size() / (static_cast<int64_t>(VoxelCount) * 4);
    if (frames == 0) throw StmxError(StmxFile + " holds no whole source image of " + Int(VoxelCount) + " voxels");
    // The nonzero weights of each ROI in voxel order: the sums below are
    // those of the full product RoiMatrix * frame, without the zero terms.
    const int32_t m = RoiMatrix.Rows;
    // Rows and voxels are 0-based here; each list holds voxel index and weight.
    std::vector<std::vector<std::pair<int32_t, float>>> members(static_cast<size_t>(m));
    for (int32_t r = 0; r < m; ++r)
        for (int32_t v = 0; v < VoxelCount; ++v)
            if (RoiMatrix.Items[r][v] != 0) members[static_cast<size_t>(r)].emplace_back(v, RoiMatrix.Items[r][v]);
    std::vector<float> frame(static_cast<size_t>(VoxelCount));
    TTextWriter out(OutFile);
    for (int64_t f = 1; f <= frames; ++f) {
        Progress.LetEventsRun();
        in.ReadFloats(frame.data(), frame.size());
        // f is the 1-based frame number, so the message points at the bad frame.
        if (!AllFiniteValues(frame.data(), frame.size())) throw StmxError(NotANumberMessage(StmxFile, f));
        for (int32_t r = 0; r < m; ++r) {
            long double s = 0;
            for (const auto& [v, w] : members[static_cast<size_t>(r)])
                s += static_cast<long double>(w) * frame[static_cast<size_t>(v)];
            out.PutSci(static_cast<float>(s));
        }
        out.EndLine();
    }
    out.Commit();
    return PartialFrameNotice(StmxFile, in.Size(), static_cast<int64_t>(VoxelCount) * 4);
}
