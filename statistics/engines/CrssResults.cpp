/*
 * Writes test results as ".crss" files whose header is copied from a template cross-spectra file.
 * Each writer rereads the template header with ReadTemplate and trims the value count to whole NE
 * x NE matrices. It copies those values into a fresh vector and matrix array and hands them to
 * WriteCrssStatistic, which lays them out row-major and writes the header and the matrices. The
 * FDR p-value vectors FdrP1Tailed and FdrP2Tailed are shared state: each result writer frees them
 * once its maps are written, so one filled pair serves one call.
 */
#include "CrssResults.h"

#include "BinaryInput.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "uCrsStuff17.h"
#include "uFDR01.h"

namespace {

// The template's header fields, written unchanged into every output file except the matrix count,
// which WriteValues derives from the values.
struct TTemplate {
    int32_t NumFiles = 0, NE = 0, NTF = 0, NTF2 = 0, NumMatrices = 0, BandType = 0;
    float SamplingRate = 0, Freq1 = 0, Freq2 = 0, FreqRes = 0;
};

TTemplate ReadTemplate(const std::string& name) {
    TTemplate t;
    TBinaryInput in(name);
    ReadCrssHeader(in, t.NumFiles, t.NE, t.NTF, t.NTF2, t.NumMatrices, t.BandType, t.SamplingRate, t.Freq1,
                   t.Freq2, t.FreqRes);
    // A header with fewer than one electrode is refused here, so the NE * NE divisor in
    // FilledMatrices is never zero.
    if (t.NE < 1) throw StmxError("Wrong header in cross-spectra file " + name);
    return t;
}

// The matrices count values fill.
int32_t FilledMatrices(const TTemplate& t, int64_t values) {
    // Integer division drops a partial matrix: with NE = 19 (361 values per matrix), 1000 values
    // fill 2 matrices and the last 278 are not written.
    return static_cast<int32_t>(values / (static_cast<int64_t>(t.NE) * t.NE));
}

// Writes values[0 .. NumMatrices NE^2) under the template's header.
void WriteValues(const TTemplate& t, const std::string& fileName, const float* values, int64_t count,
                 TProgress* events) {
    const int32_t nm = FilledMatrices(t, count);
    TVector v;
    // Only nm NE^2 values are copied, so count may exceed the vector's length but never falls
    // short of it.
    AllocVector(static_cast<int32_t>(static_cast<int64_t>(nm) * t.NE * t.NE), v);
    std::copy(values, values + v.Count, v.Items);
    TMatrixArray A;
    // A is scratch space for WriteCrssStatistic's layout and is freed once the file is written.
    AllocMatrixArray(nm, t.NE, t.NE, A);
    WriteCrssStatistic(fileName, nm, t.NE, t.NumFiles, t.NTF, t.NTF2, t.BandType, t.SamplingRate, t.Freq1, t.Freq2,
                       t.FreqRes, A, v, events);
    FreeMatrixArray(nm, A);
    FreeVector(v);
}

// File-name suffix of the thresholds table, shared by the t and r result writers.
const char* const kTable = "-Thresholds&ExtremePs.txt";

}  // namespace

void WriteCrssStatistic(const std::string& fileName, int32_t NumMatrices, int32_t NE, int32_t NumFiles, int32_t NTF,
                        int32_t NTF2, int32_t BandType, float SamplingRate, float Freq1, float Freq2, float FreqRes,
                        TMatrixArray& A, const TVector& V, TProgress* events) {
    // Both size checks run before the writer is constructed, so a size mismatch throws before any
    // output file is opened.
    if (NumMatrices > A.Count() || static_cast<int64_t>(NumMatrices) * NE * NE > V.Count)
        throw DimensionError("Matrix dimensions do not agree: WriteCrssStatistic");
    int64_t next = 0;
    // Values are laid 1-based and row-major: with NE = 2, V[0..3] become A[1][1][1], A[1][1][2],
    // A[1][2][1], A[1][2][2], and V[4] starts matrix 2.
    for (int32_t m = 1; m <= NumMatrices; ++m) {
        if (A[m].Rows != NE || A[m].Cols != NE) throw DimensionError("Matrix dimensions do not agree: WriteCrssStatistic");
        for (int32_t j = 1; j <= NE; ++j)
            for (int32_t k = 1; k <= NE; ++k) A[m][j][k] = V.Items[next++];
    }
    TBinaryWriter out(fileName);
    WriteCrssHeaderAll(out, NumFiles, NE, NTF, NTF2, NumMatrices, BandType, SamplingRate, Freq1, Freq2, FreqRes);
    for (int32_t m = 1; m <= NumMatrices; ++m) {
        // Events run once per matrix, before its rows are written.
        LetEventsRun(events);
        for (int32_t j = 1; j <= NE; ++j) out.WriteFloats(A[m].Row(j), static_cast<size_t>(NE));
    }
    out.Commit();
}

void WriteCrssResults(const std::string& templateName, const TRunNames& names, bool RandMissing, const TVector& Stat,
                      const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    // The template is read first, so a bad template header ends the job before any result file is
    // written.
    const TTemplate t = ReadTemplate(templateName);
    WriteValues(t, names.Name(".crss"), Stat.Items, Stat.Count, names.Events);
    if (FdrOn) {
        WriteValues(t, names.Name("-p1tailed.crss"), FdrP1Tailed.Items, FdrP1Tailed.Count, names.Events);
        WriteValues(t, names.Name("-p2tailed.crss"), FdrP2Tailed.Items, FdrP2Tailed.Count, names.Events);
        // The FDR vectors are freed once both maps are written; any later writer needs them filled
        // again.
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    // With RandMissing there is no randomization result, so no table is written.
    if (!RandMissing) WriteThresholdsTable(names.Name(kTable), TThresholdTable::CrssT, r, ExcThresholds, ExcProbs);
}

void WriteCrssFromRow(const std::string& templateName, const std::string& fileName, const TMatrix& M, int32_t k,
                      TProgress* events) {
    // k is 1-based; the whole row (M.Cols values) goes to WriteValues, which keeps only the whole
    // matrices it fills.
    if (k < 1 || k > M.Rows) throw DimensionError("Matrix dimensions do not agree: WriteCrssFromRow");
    WriteValues(ReadTemplate(templateName), fileName, M.Row(k), M.Cols, events);
}

void WriteCrssFromVectorBlock(int32_t b, int32_t values, const std::string& templateName,
                              const std::string& fileName, const TVector& V, TProgress* events) {
    // Block b covers V[b values .. (b + 1) values): with values = 361 and b = 2 that is V[722 ..
    // 1083).
    if (b < 0 || values < 0 || static_cast<int64_t>(b + 1) * values > V.Count)
        throw DimensionError("Matrix dimensions do not agree: WriteCrssFromVectorBlock");
    WriteValues(ReadTemplate(templateName), fileName, V.Items + static_cast<int64_t>(b) * values, values, events);
}

void WriteCrssRegressionResults(const std::string& templateName, const TRunNames& names, bool RandMissing,
                                int32_t IndVarIndex, const TMatrix& CorrCoeff, const TMatrix& Intercept,
                                const TMatrix& Slope, const TMatrix& StandDev, const TRandResult& r,
                                const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    // IndVarIndex 0 writes every variable (rows 1..CorrCoeff.Rows); any other value writes that
    // row alone.
    const int32_t first = IndVarIndex == 0 ? 1 : IndVarIndex, last = IndVarIndex == 0 ? CorrCoeff.Rows : IndVarIndex;
    for (int32_t k = first; k <= last; ++k) {
        const std::string tail = RegressionTail(k, ".crss");
        // Each of the four maps rereads the template header through WriteCrssFromRow.
        WriteCrssFromRow(templateName, names.Name("-CorrCoeff-" + tail), CorrCoeff, k, names.Events);
        WriteCrssFromRow(templateName, names.Name("-Intercept-" + tail), Intercept, k, names.Events);
        WriteCrssFromRow(templateName, names.Name("-Slope-" + tail), Slope, k, names.Events);
        WriteCrssFromRow(templateName, names.Name("-StandDev-" + tail), StandDev, k, names.Events);
        if (FdrOn) {
            // FDR blocks count from the first variable written, so a single variable (IndVarIndex
            // = 3) takes block 0, not block 2.
            WriteCrssFromVectorBlock(k - first, CorrCoeff.Cols, templateName, names.Name("-p1tailed-" + tail),
                                     FdrP1Tailed, names.Events);
            WriteCrssFromVectorBlock(k - first, CorrCoeff.Cols, templateName, names.Name("-p2tailed-" + tail),
                                     FdrP2Tailed, names.Events);
        }
    }
    if (FdrOn) {
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    if (!RandMissing) WriteThresholdsTable(names.Name(kTable), TThresholdTable::CrssR, r, ExcThresholds, ExcProbs);
}
