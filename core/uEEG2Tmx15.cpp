/*
 * Loads a binary transformation matrix into shared globals and uses it to turn text EEG frames
 * into binary files of voxel currents or voxel powers. The matrix file holds two float counts
 * (voxels, electrodes), followed by 3 × voxels rows of electrode floats. LoadEegTransfMatrix must
 * run before Eeg2Stmx or Eeg2Stmx3: it fills the globals and sizes the three work vectors that
 * ConvertEeg reuses for every frame. Each frame is multiplied by FrameProduct, which sums in
 * double under an error bound and calls DotProduct only when that bound cannot settle the
 * single-precision result. A Stop frees the globals, so the matrix has to be loaded again
 * afterwards.
 */
#include "uEEG2Tmx15.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "BinaryInput.h"
#include "FileNames.h"
#include "NumRound.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"

// TransfRows is 3 × TransfNumVoxels; a value of 0 means no matrix is loaded, and ConvertEeg
// refuses to run.
int32_t TransfNumVoxels = 0;
int32_t TransfNumElectrodes = 0;
int32_t TransfRows = 0;
TMatrix TransfMatrix;
// These work vectors are sized by LoadEegTransfMatrix to electrodes, rows and voxels; every frame
// overwrites them.
TVector EegFrameVector;
TVector CurrentVector;
TVector ComponentVector;
std::string TransfFileName;

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// A header count: a whole number of at least 1 that fits 32 bits.
bool WholeCount(float stored, int32_t& n) {
    // Rejects 0, negative counts and fractions: 2.5 rounds to an integer that differs from the
    // stored value.
    if (!TryRoundToInt32(stored, n)) return false;
    return n >= 1 && static_cast<long double>(n) == static_cast<long double>(stored);
}

typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));

// Per row: the double sum of the exact products a[k]*x[k] (a float times a
// float is exact in double).
__attribute__((target_clones("avx2", "default")))
void DoubleRowSums(const float* const* rows, int32_t nRows, const double* x, int32_t n, double* sums) {
    for (int32_t i = 0; i < nRows; ++i) {
        const float* a = rows[i];
        V4d s0 = {0, 0, 0, 0}, s1 = s0;
        int32_t k = 0;
        for (; k + 8 <= n; k += 8) {
            V4f a0, a1;
            V4d x0, x1;
            std::memcpy(&a0, a + k, sizeof a0);
            std::memcpy(&a1, a + k + 4, sizeof a1);
            std::memcpy(&x0, x + k, sizeof x0);
            std::memcpy(&x1, x + k + 4, sizeof x1);
            s0 += __builtin_convertvector(a0, V4d) * x0;
            s1 += __builtin_convertvector(a1, V4d) * x1;
        }
        V4d s = s0 + s1;
        double sum = (s[0] + s[1]) + (s[2] + s[3]);
        for (; k < n; ++k) sum += static_cast<double>(a[k]) * x[k];
        sums[i] = sum;
    }
}

// Squared length of each voxel's current vector: squares in extended, each
// partial sum rounded to single, in the order x, y, z.
void VoxelPowers(const TVector& J, float* out, int32_t n) {
    const float* j = J.Items;
    for (int32_t v = 0; v < n; ++v) {
        float s = 0;
        for (int c = 0; c < 3; ++c) {
            long double q = j[3 * v + c];
            s = static_cast<float>(s + q * q);
        }
        out[v] = s;
    }
}

int64_t CountNumbersIn(TNumberTextReader& reader) {
    int64_t n = 0;
    std::string_view tok;
    double x;
    while (reader.NextToken(tok) && ParseNumber(tok, x)) ++n;
    return n;
}

TEegConversion ConvertEeg(TProgress& progress, const std::string& eegFile, const std::string& outFile,
                          int64_t firstTF, int64_t lastTF, bool& stopped, bool threeComponents) {
    stopped = false;
    TEegConversion result;
    if (TransfRows == 0 || EegFrameVector.Count == 0)
        throw StmxError("No transformation matrix loaded");
    if (SameFilePath(outFile, eegFile) || (!TransfFileName.empty() && SameFilePath(outFile, TransfFileName)))
        throw StmxError("The output " + outFile + " would replace an input file");
    const int32_t ne = TransfNumElectrodes;
    const int32_t nv = TransfNumVoxels;

    {
        TNumberTextReader counter(eegFile);
        result.NumbersInFile = CountNumbersIn(counter);
    }
    // Leftover numbers are dropped: 1000 numbers over 19 electrodes give 52 frames, with 12
    // numbers left.
    const int64_t frames = result.NumbersInFile / ne;
    int64_t first = firstTF, last = lastTF;
    // A first frame of 0 means every frame, and lastTF is then ignored.
    if (firstTF == 0) {
        first = 1;
        last = frames;
    }
    // These cases return a Notice with nothing written rather than throwing.
    if (frames == 0) {
        result.Notice = eegFile + " holds no whole time frame of " + Int(ne) + " values";
        return result;
    }
    if (first < 1 || last < first) {
        result.Notice = "No time frames " + Int(firstTF) + " to " + Int(lastTF) + " in " + eegFile;
        return result;
    }
    if (first > frames) {
        result.Notice = "Time frame " + Int(first) + " is beyond the " + Int(frames) + " time frames of " + eegFile;
        return result;
    }
    if (last > frames) last = frames;
    // The progress calls take an int, so the last frame must fit in one.
    if (last > std::numeric_limits<int>::max())
        throw StmxError("Too many time frames in " + eegFile);

    TNumberTextReader in(eegFile);
    float skip;
    // The numbers of every frame before the first are skipped.
    for (int64_t k = (first - 1) * ne; k > 0; --k)
        if (!in.Next(skip)) throw StmxError("Too few numbers in " + eegFile);
    TBinaryWriter out(outFile);
    std::vector<double> rowAbs;
    // The row magnitudes depend only on the matrix, so they are computed once per conversion.
    RowAbsSums(TransfMatrix, rowAbs);

    progress.StartProgress(static_cast<int>(first), static_cast<int>(last), true, true, true);
    try {
        for (int64_t f = first; f <= last; ++f) {
            progress.StepProgress();
            // Stopping frees the globals and discards the output; a new LoadEegTransfMatrix is
            // needed before converting again.
            if (progress.Stopped()) {
                FreeEegTransfMatrix();
                out.Discard();
                progress.EndProgress();
                stopped = true;
                return result;
            }
            for (int32_t e = 0; e < ne; ++e)
                if (!in.Next(EegFrameVector.Items[e])) throw StmxError("Too few numbers in " + eegFile);
            FrameProduct(CurrentVector, TransfMatrix, EegFrameVector, rowAbs);
            for (int32_t i = 0; i < TransfRows; ++i)
                if (!std::isfinite(CurrentVector.Items[i]))
                    throw StmxError("Time frame " + Int(f) + " of " + eegFile +
                                    " gives currents beyond the single-precision range");
            // Each frame writes nv x values, then nv y values, then nv z values.
            if (threeComponents) {
                for (int c = 0; c < 3; ++c) {
                    for (int32_t v = 0; v < nv; ++v) ComponentVector.Items[v] = CurrentVector.Items[3 * v + c];
                    out.WriteFloats(ComponentVector.Items, static_cast<size_t>(nv));
                }
            } else {
                VoxelPowers(CurrentVector, ComponentVector.Items, nv);
                for (int32_t v = 0; v < nv; ++v)
                    if (!std::isfinite(ComponentVector.Items[v]))
                        throw StmxError("Time frame " + Int(f) + " of " + eegFile +
                                        " gives powers beyond the single-precision range");
                out.WriteFloats(ComponentVector.Items, static_cast<size_t>(nv));
            }
            ++result.FramesWritten;
        }
        out.Commit();
    } catch (...) {
        // The window closes and frees its owner whatever went wrong.
        progress.EndProgress();
        throw;
    }
    result.Written = true;
    return result;
}

}  // namespace

// Each row's sum of absolute values, in double, for the error bound in FrameProduct.
void RowAbsSums(const TMatrix& A, std::vector<double>& Sums) {
    Sums.assign(static_cast<size_t>(A.Rows), 0.0);
    for (int32_t i = 0; i < A.Rows; ++i) {
        double s = 0;
        for (int32_t k = 0; k < A.Cols; ++k) s += std::fabs(static_cast<double>(A.Items[i][k]));
        Sums[static_cast<size_t>(i)] = s;
    }
}

void FrameProduct(TVector& Y, const TMatrix& A, const TVector& X, const std::vector<double>& RowAbs) {
    if (A.Cols != X.Count || (Y.Count != 0 && Y.Count != A.Rows) || RowAbs.size() != static_cast<size_t>(A.Rows))
        throw DimensionError("Matrix dimensions do not agree: FrameProduct");
    // An empty Y is allocated to A.Rows entries; any other size must already match.
    if (Y.Count == 0) AllocVector(A.Rows, Y);
    const int32_t n = A.Cols;
    std::vector<double> xd(X.Items, X.Items + n);
    double xmax = 0;
    for (double v : xd) xmax = std::max(xmax, std::fabs(v));
    // |sum - extended sum| <= (errors of both sums) <= about n * 2^-53 *
    // sum |a_k x_k| <= n * 2^-53 * sum|a_k| * max|x_k|. The factor below is
    // twice that and also covers the rounding of the magnitudes and of the
    // interval ends.
    const double rel = (static_cast<double>(n) + 4) * 0x1p-52 * xmax;
    // Rows are processed 256 at a time, so the sums buffer stays a fixed-size local array.
    constexpr int32_t kBlock = 256;
    double sums[kBlock];
    for (int32_t i0 = 0; i0 < A.Rows; i0 += kBlock) {
        const int32_t m = std::min(kBlock, A.Rows - i0);
        DoubleRowSums(A.Items + i0, m, xd.data(), n, sums);
        for (int32_t i = 0; i < m; ++i) {
            // With n = 19, xmax = 100 and a row magnitude of 2, the bound is about 23 × 2^-52 ×
            // 200, roughly 1e-12, far below the spacing of floats near 3.
            const double bound = RowAbs[static_cast<size_t>(i0 + i)] * rel;
            const double lo = sums[i] - bound, hi = sums[i] + bound;
            float y;
            // Rounding to single is monotonic: when both ends of an interval
            // holding the extended sum round alike, so does the extended sum.
            if (std::isfinite(bound) && static_cast<float>(lo) == static_cast<float>(hi))
                y = static_cast<float>(lo);
            else
                y = static_cast<float>(DotProduct(n, A.Items[i0 + i], X.Items));
            Y.Items[i0 + i] = y;
        }
    }
}

void FrameProduct(TVector& Y, const TMatrix& A, const TVector& X) {
    std::vector<double> rowAbs;
    RowAbsSums(A, rowAbs);
    FrameProduct(Y, A, X, rowAbs);
}

// The file size must equal 8 + 3 × nv × ne × 4 bytes exactly: 2 voxels and 3 electrodes need 80
// bytes. The matrix is built locally and moved into M only when every value is finite, so M is
// untouched on any error.
void ReadTransfMatrixChecked(const std::string& FileName, TMatrix& M) {
    TBinaryInput in(FileName);
    float header[2] = {0, 0};
    if (in.Size() < 8) throw StmxError("Transformation matrix " + FileName + " is too short");
    in.ReadFloats(header, 2);
    int32_t nv, ne;
    if (!WholeCount(header[0], nv) || !WholeCount(header[1], ne))
        throw StmxError("Transformation matrix " + FileName +
                        " has a bad header: the voxel and electrode counts must be whole numbers of at least 1");
    const int64_t rows = 3 * static_cast<int64_t>(nv);
    const int64_t need = 8 + rows * ne * 4;
    if (rows > std::numeric_limits<int32_t>::max() || in.Size() != need)
        throw StmxError("Transformation matrix " + FileName + " has " + Int(in.Size()) + " bytes; its header (" +
                        Int(nv) + " voxels, " + Int(ne) + " electrodes) needs " + Int(need));
    TMatrix m;
    AllocMatrix(static_cast<int32_t>(rows), ne, m);
    for (int32_t i = 0; i < m.Rows; ++i) {
        in.ReadFloats(m.Items[i], static_cast<size_t>(ne));
        for (int32_t j = 0; j < ne; ++j)
            if (!std::isfinite(m.Items[i][j]))
                throw StmxError("Transformation matrix " + FileName + " holds a value that is not a number");
    }
    M = std::move(m);
}

// Sets the globals only after a successful read; it neither frees a previous matrix's vectors nor
// allocates new ones.
void ReadUnitTransfMatrix(const std::string& FileName) {
    TMatrix m;
    ReadTransfMatrixChecked(FileName, m);
    TransfNumVoxels = m.Rows / 3;
    TransfNumElectrodes = m.Cols;
    TransfRows = m.Rows;
    TransfMatrix = std::move(m);
    TransfFileName = FileName;
}

// Freeing first means a failed load leaves nothing loaded, not the previous matrix.
void LoadEegTransfMatrix(const std::string& FileName) {
    FreeEegTransfMatrix();
    ReadUnitTransfMatrix(FileName);
    // A matrix that reads correctly but is for a different voxel count is freed again before the
    // error.
    if (TransfNumVoxels != VoxelCount) {
        const int32_t found = TransfNumVoxels;
        FreeEegTransfMatrix();
        throw StmxError("Transformation matrix " + FileName + " is for " + Int(found) + " voxels; " +
                        Int(VoxelCount) + " are required");
    }
    AllocVector(TransfNumElectrodes, EegFrameVector);
    AllocVector(TransfRows, CurrentVector);
    AllocVector(TransfNumVoxels, ComponentVector);
}

void FreeEegTransfMatrix() {
    FreeVector(ComponentVector);
    FreeVector(CurrentVector);
    FreeVector(EegFrameVector);
    FreeMatrix(TransfMatrix);
    // The zero counts are what ConvertEeg reads as "no matrix loaded".
    TransfNumVoxels = TransfNumElectrodes = TransfRows = 0;
    TransfFileName.clear();
}

int64_t CountNumbers(const std::string& FileName) {
    // Any StmxError from opening or reading gives 0, the same result as a file with no numbers.
    try {
        TNumberTextReader reader(FileName);
        return CountNumbersIn(reader);
    } catch (const StmxError&) {
        return 0;
    }
}

// Writes one power per voxel and frame.
TEegConversion Eeg2Stmx(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                        int64_t FirstTF, int64_t LastTF, bool& Stopped) {
    return ConvertEeg(Progress, EegFile, OutFile, FirstTF, LastTF, Stopped, false);
}

// Writes the three current components of each voxel per frame.
TEegConversion Eeg2Stmx3(TProgress& Progress, const std::string& EegFile, const std::string& OutFile,
                         int64_t FirstTF, int64_t LastTF, bool& Stopped) {
    return ConvertEeg(Progress, EegFile, OutFile, FirstTF, LastTF, Stopped, true);
}
