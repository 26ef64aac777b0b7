/*
 * Writes the float32 images of ".stmx" work: the frame count of a source file from its size, one
 * row or one block of work data as a headerless file, the four regression maps per variable with
 * the FDR maps and r table, and each subject's residual images. VariableRange chooses the
 * variables for the maps, the planned residual names and the residual writer alike, so the names
 * ResidualImages plans are the ones WriteResidualImages writes.
 */
#include "SourceImages.h"

#include "BinaryInput.h"
#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "VoxelGrid.h"
#include "uFDR01.h"
#include "uMatToolsDynSingle33Stats.h"

namespace {
// The input's extension is replaced: "subj.stmx" with kind "-RawRes-" and k 2 gives
// "subj-RawRes-2.stmx".
std::string ResidualName(const std::string& input, const char* kind, int32_t k) {
    return ChangeFileExt(input, std::string(kind) + std::to_string(k) + ".stmx");
}

// IndVarIndex 0 stands for every variable: K 3 gives 1..3, while IndVarIndex 2 gives 2..2.
void VariableRange(int32_t IndVarIndex, int32_t K, int32_t& first, int32_t& last) {
    first = IndVarIndex == 0 ? 1 : IndVarIndex;
    last = IndVarIndex == 0 ? K : IndVarIndex;
}
}  // namespace

void StmxFrameCount(const std::string& fileName, int32_t& Nt, int32_t& Ne) {
    const int64_t size = FileSizeOf(fileName);
    if (size < 0) throw StmxError("Can't read " + fileName + "\r\nAborting");
    // A frame is VoxelCount float32 values of 4 bytes each; the integer division drops a trailing
    // partial frame, and the count is capped at INT32_MAX.
    const int64_t frames = size / (int64_t{VoxelCount} * 4);
    Nt = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    Ne = VoxelCount;
}

void WriteStmxFromMatrixRow(const std::string& fileName, int32_t frames, int32_t voxels, const TMatrix& M,
                            int32_t k, TProgress* events) {
    const int64_t n = static_cast<int64_t>(frames) * voxels;
    // n values are taken from the start of row k, so n may not exceed the row length; rows count
    // from 1.
    if (k < 1 || k > M.Rows || n > M.Cols || n < 0)
        throw DimensionError("Matrix dimensions do not agree: WriteStmxFromMatrixRow");
    WriteFloatFile(fileName, M.Row(k), n, events);
}

void WriteStmxFromVectorBlock(const std::string& fileName, int32_t frames, int32_t voxels, const TVector& V,
                              int32_t k, TProgress* events) {
    const int64_t n = static_cast<int64_t>(frames) * voxels;
    // Block k starts at k*n: with 10 frames of 100 voxels, block 2 is values 2000..2999 counted
    // from 0, which needs at least 3000 values in V.
    if (k < 0 || n < 0 || (k + 1) * n > V.Count)
        throw DimensionError("Matrix dimensions do not agree: WriteStmxFromVectorBlock");
    WriteFloatFile(fileName, V.Items + k * n, n, events);
}

void WriteStmxRegressionResults(const TRunNames& names, bool RandMissing, int32_t IndVarIndex, int32_t Nvox,
                                const TMatrix& CorrCoeff, const TMatrix& Intercept, const TMatrix& Slope,
                                const TMatrix& StandDev, const TRandResult& r, const TMatrix& ExcThresholds,
                                const TMatrix& ExcProbs) {
    if (Nvox < 1) throw DimensionError("Block length below 1");
    int32_t first, last;
    VariableRange(IndVarIndex, CorrCoeff.Rows, first, last);
    // Only whole frames of Nvox values are written; columns past the last multiple of Nvox are
    // left out.
    const int32_t frames = CorrCoeff.Cols / Nvox;
    for (int32_t k = first; k <= last; ++k) {
        const std::string tail = RegressionTail(k, ".stmx");
        WriteStmxFromMatrixRow(names.Name("-CorrCoeff-" + tail), frames, Nvox, CorrCoeff, k, names.Events);
        WriteStmxFromMatrixRow(names.Name("-Intercept-" + tail), frames, Nvox, Intercept, k, names.Events);
        WriteStmxFromMatrixRow(names.Name("-Slope-" + tail), frames, Nvox, Slope, k, names.Events);
        WriteStmxFromMatrixRow(names.Name("-StandDev-" + tail), frames, Nvox, StandDev, k, names.Events);
        if (FdrOn) {
            // The FDR vectors hold one block per variable written, in order, so the first variable
            // written takes block 0 even when it is variable 3.
            WriteStmxFromVectorBlock(names.Name("-p1tailed-" + tail), frames, Nvox, FdrP1Tailed, k - first,
                                     names.Events);
            WriteStmxFromVectorBlock(names.Name("-p2tailed-" + tail), frames, Nvox, FdrP2Tailed, k - first,
                                     names.Events);
        }
    }
    if (FdrOn) {
        // Once every map is written the FDR vectors are freed, so nothing may read them after this
        // call.
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    if (!RandMissing)
        WriteThresholdsTable(names.Name("-Thresholds&ExtremePs.txt"), TThresholdTable::R, r, ExcThresholds, ExcProbs);
}

std::vector<TPlannedOutput> ResidualImages(const std::vector<std::string>& listA, int32_t IndVarIndex, int32_t K,
                                           bool raw, bool standardized) {
    std::vector<TPlannedOutput> images;
    int32_t first, last;
    VariableRange(IndVarIndex, K, first, last);
    for (const char* kind : {"-RawRes-", "-StdRes-"}) {
        // kind[1] is 'R' for "-RawRes-" and 'S' for "-StdRes-". The loops put raw images first,
        // then variable by variable, subject by subject; RefuseConflicts relies on this order.
        if (kind[1] == 'R' ? !raw : !standardized) continue;
        for (int32_t k = first; k <= last; ++k)
            for (const std::string& input : listA) images.push_back({ResidualName(input, kind, k), input});
    }
    return images;
}

TResidualImages WriteResidualImages(const TTestWork& w, const std::vector<std::string>& listA, bool raw,
                                    bool standardized, TProgress* events) {
    TResidualImages images;
    if (!raw && !standardized) return images;
    const int32_t J = w.MatData.Cols, n = w.NumFiles;
    // Each subject s (1..n) needs a data row, a List A name and a row of independent variables,
    // and every map row needs J values.
    if (w.MatData.Rows < n || static_cast<int32_t>(listA.size()) < n || w.MatB.Rows < n ||
        w.Slope.Cols != J || w.Intercept.Cols != J || w.StandDev.Cols != J)
        throw DimensionError("Matrix dimensions do not agree: residual images");
    int32_t first, last;
    VariableRange(w.IndVarIndex, w.CorrCoeff.Rows, first, last);
    if (first < 1 || last > w.MatB.Cols || last > w.Slope.Rows || last > w.Intercept.Rows || last > w.StandDev.Rows)
        throw DimensionError("Matrix dimensions do not agree: residual images");
    // One buffer of J values is reused for every image.
    TVector v;
    AllocVector(J, v);
    for (const char* kind : {"-RawRes-", "-StdRes-"}) {
        const bool standard = kind[1] == 'S';
        if (standard ? !standardized : !raw) continue;
        for (int32_t k = first; k <= last; ++k) {
            const float* slope = w.Slope.Row(k);
            const float* intercept = w.Intercept.Row(k);
            const float* sd = w.StandDev.Row(k);
            for (int32_t s = 1; s <= n; ++s) {
                const float* y = w.MatData.Row(s);
                // Row pointers count from 0, so variable k is at index k - 1.
                const long double x = w.MatB.Row(s)[k - 1];
                LetEventsRun(events);
                for (int32_t j = 0; j < J; ++j) {
                    // Worked: slope 2, x 3, intercept 1 and y 10 give prediction 7 and residual 3;
                    // with StandDev 1.5 the standardized value is 2.
                    const float prediction = static_cast<float>(slope[j] * x + intercept[j]);
                    const float residual = static_cast<float>(static_cast<long double>(y[j]) - prediction);
                    v.Items[j] = !standard ? residual
                                 : sd[j] == 0 ? 0.0f
                                              : static_cast<float>(static_cast<long double>(residual) / sd[j]);
                }
                const std::string name = ResidualName(listA[static_cast<size_t>(s - 1)], kind, k);
                // Only a StmxError from the write is caught, so a failed image records its message
                // and the loop goes on; any other exception ends the call.
                try {
                    WriteFloatFile(name, v.Items, v.Count, events);
                    images.Written.push_back(name);
                } catch (const StmxError& e) {
                    images.Failed.push_back(e.what());
                }
            }
        }
    }
    FreeVector(v);
    return images;
}
