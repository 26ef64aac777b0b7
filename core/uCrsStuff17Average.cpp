/*
 * Each kind of average keeps a running sum in its record, with the names of the files added. Begin
 * sizes or resets the record, each add reads one whole file into the sum, and the write divides or
 * writes the mean and then frees the record. For text matrices the division is a separate step,
 * FinishTextAverage, which must come before WriteFileMinusAverage and WriteTextAverage so that
 * both see the mean. The kept names let every write refuse an output that would land on an
 * averaged input.
 */
#include "uCrsStuff17Average.h"

#include <cstdint>

#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "VoxelGrid.h"

namespace {

// Checked against every averaged input before anything is written, so the output can never replace
// a file whose data is in the sum.
void RefuseInputAsOutput(const std::vector<std::string>& inputs, const std::string& out) {
    for (const auto& in : inputs)
        if (SameFilePath(in, out)) throw StmxError("Output would replace the input " + in);
}

// Reads the first Rows x Cols numbers of a text file row by row, handing
// each to f(i, j, value) with 0-based indices.
template <typename F>
void ReadTextMatrix(const std::string& fileName, int32_t rows, int32_t cols, F&& f) {
    TNumberTextReader in(fileName);
    // Numbers fill the matrix row by row: with 3 columns the 5th number goes to (1, 1), 0-based.
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) {
            float v;
            if (!in.Next(v)) throw StmxError("Too few numbers in " + fileName);
            f(i, j, v);
        }
}

// 64-bit product, so dividing a file size by it stays in range.
constexpr int64_t StmxFrameBytes = static_cast<int64_t>(VoxelCount) * 4;

}  // namespace

// ---------------------------------------------------------------------------
// Text matrices

void BeginTextAverage(TTextAverage& A, int32_t Rows, int32_t Cols) {
    if (Rows < 1 || Cols < 1) throw DimensionError("BeginTextAverage");
    // An earlier sum is freed, so a used record can be begun again.
    FreeMatrix(A.TextSum);
    AllocMatrix(Rows, Cols, A.TextSum);
    FillMatrix(A.TextSum, 0);
    A.AveCount = 0;
    A.Inputs.clear();
}

void AddTextToAverage(TTextAverage& A, const std::string& FileName) {
    // A sum with no rows means BeginTextAverage has not sized the record.
    if (A.TextSum.Rows == 0) throw DimensionError("AddTextToAverage before BeginTextAverage");
    // Read into a scratch copy so that a short or malformed file leaves the
    // sum as it was.
    TMatrix file;
    AllocMatrix(A.TextSum.Rows, A.TextSum.Cols, file);
    ReadTextMatrix(FileName, file.Rows, file.Cols, [&](int32_t i, int32_t j, float v) { file.Items[i][j] = v; });
    for (int32_t i = 0; i < file.Rows; ++i)
        for (int32_t j = 0; j < file.Cols; ++j) A.TextSum.Items[i][j] += file.Items[i][j];
    FreeMatrix(file);
    // The count and the name change only after the whole file was added.
    A.AveCount += 1;
    A.Inputs.push_back(FileName);
}

void FinishTextAverage(TTextAverage& A) {
    // With no file added the sum stays zeros, and WriteTextAverage then writes nothing.
    if (A.AveCount < 1) return;
    for (int32_t i = 0; i < A.TextSum.Rows; ++i)
        for (int32_t j = 0; j < A.TextSum.Cols; ++j) A.TextSum.Items[i][j] /= static_cast<float>(A.AveCount);
}

void WriteFileMinusAverage(TTextAverage& A, const std::string& FileName) {
    const std::string outName = ChangeFileExt(FileName, "-MinusAve.txt");
    RefuseInputAsOutput(A.Inputs, outName);
    // The file is read while the output is written, so they must differ.
    if (SameFilePath(FileName, outName)) throw StmxError("Output would replace the input " + FileName);
    const int32_t cols = A.TextSum.Cols;
    TTextWriter out(outName);
    // Each value is written as soon as it is read, minus the mean at the same place; the line ends
    // after the last column.
    ReadTextMatrix(FileName, A.TextSum.Rows, cols, [&](int32_t i, int32_t j, float v) {
        out.PutFixed(v - A.TextSum.Items[i][j]);
        if (j == cols - 1) out.EndLine();
    });
    // The output appears only here, complete.
    out.Commit();
}

void WriteTextAverage(TTextAverage& A, const std::string& FileName) {
    if (A.AveCount >= 1 && !FileName.empty()) {
        RefuseInputAsOutput(A.Inputs, FileName);
        TTextWriter out(FileName);
        for (int32_t i = 0; i < A.TextSum.Rows; ++i) {
            for (int32_t j = 0; j < A.TextSum.Cols; ++j) out.PutFixed(A.TextSum.Items[i][j]);
            out.EndLine();
        }
        out.Commit();
    }
    // The record is freed whether or not anything was written, so the next job starts with a
    // Begin.
    FreeMatrix(A.TextSum);
    A.AveCount = 0;
    A.Inputs.clear();
}

// ---------------------------------------------------------------------------
// Source images

void BeginStmxAverage(TStmxAverage& A) {
    A.AveCount = 0;
    // The sum stays empty until the first added file fixes the frame count.
    FreeMatrix(A.StmxSum);
    AllocVector(VoxelCount, A.Frame);
    A.Inputs.clear();
}

void AddStmxToAverage(TStmxAverage& A, const std::string& FileName) {
    TBinaryInput in(FileName);
    // Whole frames only: a file of 3 frames plus 10 bytes counts as 3 frames.
    const int64_t frames64 = in.Size() / StmxFrameBytes;
    if (frames64 < 1 || frames64 > INT32_MAX) throw StmxError("Can't read " + FileName);
    const int32_t frames = static_cast<int32_t>(frames64);
    // Re-allocated when an earlier write freed the frame buffer and no Begin followed.
    if (A.Frame.Count != VoxelCount) AllocVector(VoxelCount, A.Frame);
    if (A.AveCount == 0) {
        // The first file fixes the frame count; later files must match it.
        AllocMatrix(frames, VoxelCount, A.StmxSum);
        FillMatrix(A.StmxSum, 0);
    }
    if (frames != A.StmxSum.Rows) throw StmxError("Can't average sTOMIRA files unequal sizes. Aborting!");
    // A read error half-way leaves a sum that no later write may use: the
    // record is emptied and the job ends.
    try {
        for (int32_t f = 0; f < frames; ++f) {
            in.ReadFloats(A.Frame.Items, VoxelCount);
            float* row = A.StmxSum.Items[f];
            for (int32_t v = 0; v < VoxelCount; ++v) row[v] += A.Frame.Items[v];
        }
    } catch (...) {
        FreeMatrix(A.StmxSum);
        A.AveCount = 0;
        A.Inputs.clear();
        throw;
    }
    // Counted only after every frame was added.
    A.AveCount += 1;
    A.Inputs.push_back(FileName);
}

void WriteStmxAverage(TStmxAverage& A, const std::string& FileName) {
    if (A.AveCount > 0 && !FileName.empty()) {
        RefuseInputAsOutput(A.Inputs, FileName);
        const float n = static_cast<float>(A.AveCount);
        TBinaryWriter out(FileName);
        for (int32_t f = 0; f < A.StmxSum.Rows; ++f) {
            float* row = A.StmxSum.Items[f];
            // Divided in place; the sum is not needed again, since the record is freed below.
            for (int32_t v = 0; v < VoxelCount; ++v) row[v] /= n;
            out.WriteFloats(row, VoxelCount);
        }
        out.Commit();
    }
    FreeMatrix(A.StmxSum);
    FreeVector(A.Frame);
    A.AveCount = 0;
    A.Inputs.clear();
}
