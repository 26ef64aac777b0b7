/*
 * Each engine reads its whole input into a matrix with frames as rows, transforms it, and only
 * then writes the output through a writer that publishes it on Commit; the text import and export
 * of source images stream one frame at a time instead. Source-image files are raw float32 frames
 * of VoxelCount values, their frame count taken from the file size. The two baseline engines for
 * source images share one routine, which takes each voxel's mean over the baseline frames and
 * subtracts it or divides by it.
 */
#include "uCrsStuff17Convert.h"

#include <cmath>

#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "VoxelGrid.h"
#include "uMatToolsDynSingle33.h"

namespace {

void RefuseSameFile(const std::string& in, const std::string& out) {
    if (SameFilePath(in, out)) throw StmxError("Output would replace the input " + in);
}

// Frames of NVox floats that a file holds (whole frames only).
int64_t FramesInFile(const TBinaryInput& in, int32_t nVox) {
    // Integer division drops a partial frame: with nVox = 6239 a frame takes 24956 bytes, so a
    // file of 50000 bytes holds 2 frames.
    return in.Size() / (static_cast<int64_t>(nVox) * 4);
}

// Reads `frames` frames of nVox floats from the start of the file.
void ReadFrames(TBinaryInput& in, int32_t frames, int32_t nVox, TMatrix& M) {
    // Reads from the reader's current position, which is the file start for a reader just opened.
    AllocMatrix(frames, nVox, M);
    for (int32_t f = 0; f < frames; ++f) in.ReadFloats(M.Items[f], static_cast<size_t>(nVox));
}

void WriteFrames(const std::string& outFile, const TMatrix& M) {
    TBinaryWriter out(outFile);
    for (int32_t f = 0; f < M.Rows; ++f) out.WriteFloats(M.Items[f], static_cast<size_t>(M.Cols));
    out.Commit();
}

// The whole source-image file as frames x 6239; a file shorter than one
// frame is refused.
void ReadStmxFile(const std::string& fileName, TMatrix& M) {
    TBinaryInput in(fileName);
    const int64_t frames = FramesInFile(in, VoxelCount);
    if (frames < 1 || frames > INT32_MAX) throw StmxError("Can't read " + fileName);
    ReadFrames(in, static_cast<int32_t>(frames), VoxelCount, M);
}

std::string At(const std::string& file, int32_t frame, int32_t voxel) {
    return file + " at frame " + std::to_string(frame) + ", voxel " + std::to_string(voxel);
}

// Marked noreturn, so callers need no path after the call.
[[noreturn]] void ZeroAverage(const std::string& file, int32_t frame, int32_t voxel) {
    throw StmxError("Can't divide by a zero average in " + At(file, frame, voxel));
}

enum class TBaselineOp { Subtract, Divide };

void BaselineStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox, int32_t FramesFlag,
                  int32_t FirstBL, int32_t LastBL, TBaselineOp op) {
    if (NVox < 1) throw DimensionError("Baseline correction: no voxels");
    RefuseSameFile(InFile, OutFile);
    TBinaryInput in(InFile);
    int64_t frames = FramesInFile(in, NVox);
    // Leaves out the last frame, the wide band of a classical-band file.
    if (FramesFlag == -1) frames -= 1;
    // With 11 frames and FramesFlag = -1, 10 frames remain: a LastBL of 10 is accepted and 11 is
    // refused.
    if (frames < FirstBL || frames < LastBL || FirstBL < 1 || LastBL < FirstBL || frames > INT32_MAX)
        throw StmxError("Incorrect values for time frames and baselines: " + InFile);
    TMatrix M;
    ReadFrames(in, static_cast<int32_t>(frames), NVox, M);
    // Sums and count in long double keep the rounding small over long baselines.
    const long double count = LastBL - FirstBL + 1;
    for (int32_t v = 0; v < NVox; ++v) {
        long double s = 0;
        // Baseline frames are 1-based; matrix rows are 0-based.
        for (int32_t f = FirstBL - 1; f < LastBL; ++f) s += M.Items[f][v];
        const float m = static_cast<float>(s / count);
        if (op == TBaselineOp::Subtract) {
            for (int32_t f = 0; f < M.Rows; ++f) M.Items[f][v] -= m;
        } else {
            // The message names the first baseline frame and the voxel, 1-based.
            if (m == 0) ZeroAverage(InFile, FirstBL, v + 1);
            for (int32_t f = 0; f < M.Rows; ++f) M.Items[f][v] /= m;
        }
    }
    WriteFrames(OutFile, M);
    FreeMatrix(M);
}

}  // namespace

void BaselineCorrectErp(const std::string& InFile, const std::string& OutFile, int32_t NE, int32_t NTF,
                        int32_t FirstBL, int32_t LastBL) {
    if (NE < 1 || NTF < 1) throw DimensionError("BaselineCorrectErp");
    if (FirstBL < 1 || LastBL < FirstBL || LastBL > NTF)
        throw StmxError("Incorrect values for time frames and baselines: " + InFile);
    RefuseSameFile(InFile, OutFile);
    TMatrix M;
    AllocMatrix(NTF, NE, M);
    {
        // The inner scope closes the reader before the output is opened.
        TNumberTextReader in(InFile);
        for (int32_t t = 0; t < NTF; ++t)
            for (int32_t e = 0; e < NE; ++e)
                if (!in.Next(M.Items[t][e])) throw StmxError("Too few numbers in " + InFile);
    }
    std::vector<float> m(static_cast<size_t>(NE));
    for (int32_t e = 0; e < NE; ++e) {
        float s = 0;  // single precision, as the stored baselines always were
        for (int32_t t = FirstBL - 1; t < LastBL; ++t) s += M.Items[t][e];
        // With a single baseline frame the sum already is the mean.
        if (LastBL > FirstBL) s /= static_cast<float>(LastBL - FirstBL + 1);
        m[static_cast<size_t>(e)] = s;
    }
    TTextWriter out(OutFile);
    for (int32_t t = 0; t < NTF; ++t) {
        for (int32_t e = 0; e < NE; ++e) out.PutFixed(M.Items[t][e] - m[static_cast<size_t>(e)]);
        out.EndLine();
    }
    out.Commit();
    FreeMatrix(M);
}

void BaselineSubtractStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox, int32_t FramesFlag,
                          int32_t FirstBL, int32_t LastBL) {
    BaselineStmx(InFile, OutFile, NVox, FramesFlag, FirstBL, LastBL, TBaselineOp::Subtract);
}

void BaselineDivideStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox, int32_t FramesFlag,
                        int32_t FirstBL, int32_t LastBL) {
    BaselineStmx(InFile, OutFile, NVox, FramesFlag, FirstBL, LastBL, TBaselineOp::Divide);
}

void TransformStmxSpecial(const std::string& InFile, const std::string& OutFile, bool LogTransf, bool DivTimeAve,
                          bool DivCrtxAve, bool DivTimeCrtxAve) {
    RefuseSameFile(InFile, OutFile);
    TMatrix M;
    ReadStmxFile(InFile, M);
    const int32_t frames = M.Rows;
    if (LogTransf) {
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t v = 0; v < VoxelCount; ++v) {
                const float x = M.Items[f][v];
                if (!(x > 0))
                    throw StmxError("Can't take the logarithm of a value <= 0 in " + At(InFile, f + 1, v + 1));
                // The logarithm is taken in long double and stored as float.
                M.Items[f][v] = static_cast<float>(std::log(static_cast<long double>(x)));
            }
    }
    // The time average comes first, so the cortex average below is taken over the time-normalised
    // values.
    if (DivTimeAve || DivTimeCrtxAve) {
        for (int32_t v = 0; v < VoxelCount; ++v) {
            long double s = 0;
            for (int32_t f = 0; f < frames; ++f) s += M.Items[f][v];
            const float a = static_cast<float>(s / frames);
            if (LogTransf) {
                // After the logarithm, subtracting the mean of the logs equals dividing by the
                // geometric mean.
                for (int32_t f = 0; f < frames; ++f) M.Items[f][v] -= a;
            } else {
                // The average spans all frames, so frame 1 is named.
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
            const float c = static_cast<float>(s / VoxelCount);
            if (LogTransf) {
                for (int32_t v = 0; v < VoxelCount; ++v) row[v] -= c;
            } else {
                // The average spans all voxels, so voxel 1 is named.
                if (c == 0) ZeroAverage(InFile, f + 1, 1);
                for (int32_t v = 0; v < VoxelCount; ++v) row[v] /= c;
            }
        }
    }
    WriteFrames(OutFile, M);
    FreeMatrix(M);
}

void ImportStmxText(const std::string& InFile, const std::string& OutFile) {
    RefuseSameFile(InFile, OutFile);
    // Numbers are counted first, and only whole frames are kept: 12500 numbers give 2 frames of
    // 6239, and the last 22 numbers are ignored.
    const int64_t frames = CountNumbersInFile(InFile) / VoxelCount;
    if (frames < 1) throw StmxError("Too few numbers in " + InFile);
    // A second pass over the file reads the numbers that were counted.
    TNumberTextReader in(InFile);
    TBinaryWriter out(OutFile);
    std::vector<float> frame(static_cast<size_t>(VoxelCount));
    for (int64_t f = 0; f < frames; ++f) {
        for (auto& x : frame)
            if (!in.Next(x)) throw StmxError("Too few numbers in " + InFile);
        out.WriteFloats(frame.data(), frame.size());
    }
    out.Commit();
}

void ExportStmxText(const std::string& InFile, const std::string& OutFile) {
    RefuseSameFile(InFile, OutFile);
    TBinaryInput in(InFile);
    // A trailing partial frame is not exported.
    const int64_t frames = FramesInFile(in, VoxelCount);
    if (frames < 1) throw StmxError("Can't read " + InFile);
    std::vector<float> frame(static_cast<size_t>(VoxelCount));
    TTextWriter out(OutFile);
    for (int64_t f = 0; f < frames; ++f) {
        in.ReadFloats(frame.data(), frame.size());
        for (float x : frame) out.PutSci(x);
        out.EndLine();
    }
    out.Commit();
}

void ExportStmxTextTransposed(const std::string& InFile, const std::string& OutFile) {
    RefuseSameFile(InFile, OutFile);
    TMatrix M;
    ReadStmxFile(InFile, M);
    TTextWriter out(OutFile);
    // The output is transposed, one line per voxel, so the whole file is held in memory first.
    for (int32_t v = 0; v < VoxelCount; ++v) {
        for (int32_t f = 0; f < M.Rows; ++f) out.PutSci(M.Items[f][v]);
        out.EndLine();
    }
    out.Commit();
    FreeMatrix(M);
}
