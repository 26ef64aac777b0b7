// The source-image averaging, pair and baseline engines as they were before
// they read their files in blocks of frames, copied from the product: the
// reference that the byte-comparison tests and the benchmarks compare the
// product's engines with. Not part of any program.
#include "OldStreams.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "VoxelGrid.h"

namespace OldEngine {

namespace {

// Bytes of one source-image frame: VoxelCount single-precision values of 4 bytes each. The product
// is taken in 64 bits, so dividing a file size by it gives whole frames without int32 overflow.
constexpr int64_t StmxFrameBytes = static_cast<int64_t>(VoxelCount) * 4;
constexpr int64_t kStmxFrameBytes = StmxFrameBytes;
// Thrown by the pair operands when a file's frame count differs from the row count of the record's
// matrix.
const char* const kUnequalStmx = "Can't average sTOMIRA files unequal sizes. Aborting!";

std::string Int(int64_t n) { return std::to_string(n); }

[[noreturn]] void BeyondSingle(const std::string& what) {
    throw StmxError(what + " beyond the single-precision range: nothing written");
}

// Stops at the first NaN or infinity. A count of zero gives true.
bool AllFinite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Walks the matrix through its 1-based Row accessor while k runs through the flat, frame-major
// vector, so values must hold Rows x Cols entries. ReadStmxOperand ensures this by matching frames
// to Rows. f gets the current matrix value and the operand value, and its result replaces the
// matrix value.
template <typename F>
void Combine(TMatrix& sum, const std::vector<float>& values, F&& f) {
    size_t k = 0;
    for (int32_t i = 1; i <= sum.Rows; ++i) {
        float* row = sum.Row(i);
        for (int32_t j = 0; j < sum.Cols; ++j, ++k) row[j] = f(row[j], values[k]);
    }
}

// The frames of a source-image file, all read.
std::vector<float> ReadStmxOperand(const TStmxAverage& A, const std::string& fileName) {
    // Integer division drops a partial last frame: a file of 2.5 frames counts as 2. The count
    // must equal the record's rows before the whole file is read into one vector.
    TBinaryInput in(fileName);
    const int64_t frames = in.Size() / kStmxFrameBytes;
    if (frames < 1) throw StmxError("Can't read " + fileName);
    if (frames != A.StmxSum.Rows) throw StmxError(kUnequalStmx);
    std::vector<float> values(static_cast<size_t>(frames) * VoxelCount);
    in.ReadFloats(values.data(), values.size());
    return values;
}

// Sizes the record from the file size alone. The read that follows checks the count again against
// the allocated rows.
int32_t StmxFrames(const std::string& fileName) {
    const int64_t frames = FileSizeOf(fileName) / kStmxFrameBytes;
    if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + fileName);
    return static_cast<int32_t>(frames);
}

// Frames of NVox floats that a file holds (whole frames only).
int64_t FramesInFile(const TBinaryInput& in, int32_t nVox) {
    return in.Size() / (static_cast<int64_t>(nVox) * 4);
}

// Reads `frames` frames of nVox floats from the start of the file.
void ReadFrames(TBinaryInput& in, int32_t frames, int32_t nVox, TMatrix& M) {
    // AllocMatrix gives M a fresh frames x nVox shape. Each row is read through its own Items
    // pointer, so reading goes one frame at a time in file order.
    AllocMatrix(frames, nVox, M);
    for (int32_t f = 0; f < frames; ++f) in.ReadFloats(M.Items[f], static_cast<size_t>(nVox));
}

void WriteFrames(const std::string& outFile, const TMatrix& M) {
    // Commit is reached only after every row has been written, so a throw from a write never gets
    // there.
    TBinaryWriter out(outFile);
    for (int32_t f = 0; f < M.Rows; ++f) out.WriteFloats(M.Items[f], static_cast<size_t>(M.Cols));
    out.Commit();
}

// Refuses a frame holding a value that is not a finite number: it would pass
// silently into a binary output.
void CheckFiniteFrames(const TMatrix& M, const std::string& fileName) {
    // Frames are reported 1-based in the message.
    for (int32_t f = 0; f < M.Rows; ++f)
        for (int32_t v = 0; v < M.Cols; ++v)
            if (!std::isfinite(M.Items[f][v]))
                throw StmxError("A value that is not a number in frame " + std::to_string(f + 1) + " of " + fileName);
}

// Refuses results that are not finite (sums, quotients and differences of
// finite values near the single-precision limit): what names them.
void CheckFiniteResults(const TMatrix& M, const std::string& what) {
    for (int32_t f = 0; f < M.Rows; ++f)
        for (int32_t v = 0; v < M.Cols; ++v)
            if (!std::isfinite(M.Items[f][v]))
                throw StmxError(what + " beyond the single-precision range: nothing written");
}

// The whole source-image file as frames x 6239; a file shorter than one
// frame is refused. Returns the notice of a partial last frame.
std::string ReadStmxFile(const std::string& fileName, TMatrix& M) {
    // The frame count is taken as whole frames of VoxelCount floats, so bytes past the last whole
    // frame are neither read nor refused. They are only reported through the returned notice.
    TBinaryInput in(fileName);
    const int64_t frames = FramesInFile(in, VoxelCount);
    if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + fileName);
    ReadFrames(in, static_cast<int32_t>(frames), VoxelCount, M);
    return PartialFrameNotice(fileName, in.Size(), static_cast<int64_t>(VoxelCount) * 4);
}

// Callers pass 1-based frame and voxel numbers.
std::string At(const std::string& file, int32_t frame, int32_t voxel) {
    return file + " at frame " + std::to_string(frame) + ", voxel " + std::to_string(voxel);
}

[[noreturn]] void ZeroAverage(const std::string& file, int32_t frame, int32_t voxel) {
    throw StmxError("Can't divide by a zero average in " + At(file, frame, voxel));
}

enum class TBaselineOp { Subtract, Divide };

// Refuses output over the input before opening it. With FramesFlag -1 the last whole frame is left
// out of both the baseline check and the output. The baselines are 1-based and must satisfy 1 <=
// FirstBL <= LastBL <= frames. Example: a file of 10 frames, flag -1, FirstBL 2 and LastBL 4 uses
// 9 frames. Each voxel's mean of frames 2 to 4 (rows 1 to 3) is then subtracted from, or divides,
// all 9 frames, baseline frames included.
std::string BaselineStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox, int32_t FramesFlag,
                         int32_t FirstBL, int32_t LastBL, TBaselineOp op) {
    if (NVox < 1) throw DimensionError("Baseline correction: no voxels");
    RefuseOutputOverInputs(OutFile, {InFile});
    TBinaryInput in(InFile);
    int64_t frames = FramesInFile(in, NVox);
    if (FramesFlag == -1) frames -= 1;
    if (frames < FirstBL || frames < LastBL || FirstBL < 1 || LastBL < FirstBL || frames > INT32_MAX)
        throw StmxFileRefusal("Incorrect values for time frames and baselines: " + InFile);
    TMatrix M;
    ReadFrames(in, static_cast<int32_t>(frames), NVox, M);
    CheckFiniteFrames(M, InFile);
    // FirstBL 3 and LastBL 5 give a count of 3.
    const long double count = LastBL - FirstBL + 1;
    for (int32_t v = 0; v < NVox; ++v) {
        long double s = 0;
        // Rows are 0-based and baselines 1-based, so row FirstBL-1 is the first baseline frame.
        for (int32_t f = FirstBL - 1; f < LastBL; ++f) s += M.Items[f][v];
        // The mean is rounded to float once, so every frame of the voxel is corrected by the same
        // value.
        const float m = static_cast<float>(s / count);
        if (op == TBaselineOp::Subtract) {
            for (int32_t f = 0; f < M.Rows; ++f) M.Items[f][v] -= m;
        } else {
            // Only an exact zero is refused here, reported at FirstBL and the 1-based voxel. A
            // tiny nonzero mean can still give infinities, which the check after the loop catches.
            if (m == 0) ZeroAverage(InFile, FirstBL, v + 1);
            for (int32_t f = 0; f < M.Rows; ++f) M.Items[f][v] /= m;
        }
    }
    // The check runs over every voxel before anything is written, so an overflow leaves no output.
    CheckFiniteResults(M, "The baseline-corrected images of " + InFile + " are");
    WriteFrames(OutFile, M);
    FreeMatrix(M);
    // The notice is computed from the whole file size, so a partial trailing frame is reported
    // whatever FramesFlag was.
    return PartialFrameNotice(InFile, in.Size(), static_cast<int64_t>(NVox) * 4);
}

}  // namespace

// The sum matrix is freed here and reallocated by the first AddStmxToAverage, once that file's
// frame count is known.
void BeginStmxAverage(TStmxAverage& A) {
    A.AveCount = 0;
    FreeMatrix(A.StmxSum);
    AllocVector(VoxelCount, A.Frame);
    A.Inputs.clear();
}

// The first file added (AveCount 0) fixes the frame count and zeroes the sum. Each later file must
// have the same count. Frames are read one at a time into A.Frame, checked, then added into the
// sum's matching row.
std::string AddStmxToAverage(TStmxAverage& A, const std::string& FileName) {
    TBinaryInput in(FileName);
    const int64_t frames64 = in.Size() / StmxFrameBytes;
    if (frames64 < 1 || frames64 > INT32_MAX) throw StmxError("Can't read " + FileName);
    const int32_t frames = static_cast<int32_t>(frames64);
    // Re-sizes the scratch frame when BeginStmxAverage was skipped or WriteStmxAverage freed it.
    if (A.Frame.Count != VoxelCount) AllocVector(VoxelCount, A.Frame);
    if (A.AveCount == 0) {
        AllocMatrix(frames, VoxelCount, A.StmxSum);
        FillMatrix(A.StmxSum, 0);
    }
    // This refusal is outside the try, so the record keeps the sum of the files already added.
    if (frames != A.StmxSum.Rows) throw StmxError("Can't average sTOMIRA files unequal sizes. Aborting!");
    // A read error or a bad value half-way leaves a sum that no later write
    // may use: the record is emptied and the job ends.
    try {
        for (int32_t f = 0; f < frames; ++f) {
            in.ReadFloats(A.Frame.Items, VoxelCount);
            if (!AllFinite(A.Frame.Items, VoxelCount))
                throw StmxError("A value that is not a number in frame " + Int(f + 1) + " of " + FileName);
            float* row = A.StmxSum.Items[f];
            for (int32_t v = 0; v < VoxelCount; ++v) row[v] += A.Frame.Items[v];
        }
    } catch (...) {
        FreeMatrix(A.StmxSum);
        A.AveCount = 0;
        A.Inputs.clear();
        throw;
    }
    // The count and the input list grow only after the whole file has been added.
    A.AveCount += 1;
    A.Inputs.push_back(FileName);
    return PartialFrameNotice(FileName, in.Size(), StmxFrameBytes);
}

// Each row is divided in place by the file count and written; three files divide every sum by
// 3.0f. The record is released on success and on failure alike, so a new average must start again
// with BeginStmxAverage. With no files or an empty name nothing is written, but the record is
// still released.
void WriteStmxAverage(TStmxAverage& A, const std::string& FileName) {
    auto release = [&] {
        FreeMatrix(A.StmxSum);
        FreeVector(A.Frame);
        A.AveCount = 0;
        A.Inputs.clear();
    };
    try {
        if (A.AveCount > 0 && !FileName.empty()) {
            // The output may not be any of the averaged files.
            RefuseOutputOverInputs(FileName, A.Inputs);
            const float n = static_cast<float>(A.AveCount);
            TBinaryWriter out(FileName);
            for (int32_t f = 0; f < A.StmxSum.Rows; ++f) {
                float* row = A.StmxSum.Items[f];
                for (int32_t v = 0; v < VoxelCount; ++v) row[v] /= n;
                // Sums of finite values near the single-precision limit overflow.
                if (!AllFinite(row, VoxelCount)) BeyondSingle("The average for " + FileName + " is");
                out.WriteFloats(row, VoxelCount);
            }
            out.Commit();
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

// When AveCount is 0 the sum is sized from this file and zeroed. Otherwise the existing rows must
// match the file's frame count. Either way the values are copied over the sum, AveCount grows, and
// the input list becomes just this file.
void LoadStmxOperand(TStmxAverage& A, const std::string& FileName) {
    if (A.AveCount == 0) {
        FreeMatrix(A.StmxSum);
        AllocMatrix(StmxFrames(FileName), VoxelCount, A.StmxSum);
        FillMatrix(A.StmxSum, 0);
    }
    const std::vector<float> values = ReadStmxOperand(A, FileName);
    A.AveCount += 1;
    Combine(A.StmxSum, values, [](float, float b) { return b; });
    A.Inputs.assign(1, FileName);
}

// Subtracts the file's values from the record element by element. The frame count must match the
// record's rows.
void SubtractStmxOperand(TStmxAverage& A, const std::string& FileName) {
    const std::vector<float> values = ReadStmxOperand(A, FileName);
    Combine(A.StmxSum, values, [](float a, float b) { return a - b; });
    A.Inputs.push_back(FileName);
}

// Each element becomes the float mean of the record's value and the file's: 3 and 5 give 4.
void MeanStmxOperand(TStmxAverage& A, const std::string& FileName) {
    const std::vector<float> values = ReadStmxOperand(A, FileName);
    Combine(A.StmxSum, values, [](float a, float b) { return (a + b) / 2; });
    A.Inputs.push_back(FileName);
}

// Writes the rows as they stand and does not release the record, so further operands can still be
// applied after writing.
void WriteStmxOperand(TStmxAverage& A, const std::string& FileName) {
    RefuseOutputOverInputs(FileName, A.Inputs);
    TBinaryWriter out(FileName);
    for (int32_t f = 1; f <= A.StmxSum.Rows; ++f) out.WriteFloats(A.StmxSum.Row(f), VoxelCount);
    out.Commit();
}

std::string BaselineSubtractStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                                 int32_t FramesFlag, int32_t FirstBL, int32_t LastBL) {
    return BaselineStmx(InFile, OutFile, NVox, FramesFlag, FirstBL, LastBL, TBaselineOp::Subtract);
}

std::string BaselineDivideStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                               int32_t FramesFlag, int32_t FirstBL, int32_t LastBL) {
    return BaselineStmx(InFile, OutFile, NVox, FramesFlag, FirstBL, LastBL, TBaselineOp::Divide);
}

// The steps run in a fixed order: logarithm first, then each voxel's average over time, then each
// frame's average over all voxels. After a logarithm the averages are subtracted; otherwise they
// divide. DivTimeCrtxAve turns on both averaging steps.
std::string TransformStmxSpecial(const std::string& InFile, const std::string& OutFile, bool LogTransf,
                                 bool DivTimeAve, bool DivCrtxAve, bool DivTimeCrtxAve) {
    RefuseOutputOverInputs(OutFile, {InFile});
    TMatrix M;
    const std::string notice = ReadStmxFile(InFile, M);
    CheckFiniteFrames(M, InFile);
    const int32_t frames = M.Rows;
    if (LogTransf) {
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t v = 0; v < VoxelCount; ++v) {
                const float x = M.Items[f][v];
                // The values are already known to be finite, so this refuses zero and negatives.
                // The logarithm is taken in long double and rounded to float.
                if (!(x > 0))
                    throw StmxError("Can't take the logarithm of a value <= 0 in " + At(InFile, f + 1, v + 1));
                M.Items[f][v] = static_cast<float>(std::log(static_cast<long double>(x)));
            }
    }
    if (DivTimeAve || DivTimeCrtxAve) {
        for (int32_t v = 0; v < VoxelCount; ++v) {
            long double s = 0;
            for (int32_t f = 0; f < frames; ++f) s += M.Items[f][v];
            // Example: a voxel with values 2, 4 and 6 over three frames has average 4. Dividing
            // gives 0.5, 1 and 1.5; after a logarithm the average is subtracted instead.
            const float a = static_cast<float>(s / frames);
            if (LogTransf) {
                for (int32_t f = 0; f < frames; ++f) M.Items[f][v] -= a;
            } else {
                // Reported at frame 1 because this average spans all frames.
                if (a == 0) ZeroAverage(InFile, 1, v + 1);
                for (int32_t f = 0; f < frames; ++f) M.Items[f][v] /= a;
            }
        }
    }
    if (DivCrtxAve || DivTimeCrtxAve) {
        for (int32_t f = 0; f < frames; ++f) {
            float* row = M.Items[f];
            long double s = 0;
            for (int32_t v = 0; v < VoxelCount; ++v) s += row[v];
            // When both averaging steps are on, this averages values already corrected by the time
            // step.
            const float c = static_cast<float>(s / VoxelCount);
            if (LogTransf) {
                for (int32_t v = 0; v < VoxelCount; ++v) row[v] -= c;
            } else {
                // Reported at voxel 1 because this average spans all voxels.
                if (c == 0) ZeroAverage(InFile, f + 1, 1);
                for (int32_t v = 0; v < VoxelCount; ++v) row[v] /= c;
            }
        }
    }
    CheckFiniteResults(M, "The transformed images of " + InFile + " are");
    WriteFrames(OutFile, M);
    FreeMatrix(M);
    return notice;
}

}  // namespace OldEngine
