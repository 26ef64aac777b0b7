/*
 * Reads connectivity text exports into test data and writes connectivity statistics back as
 * matrices. CheckConnFile vets the first List A file's header against the file's size and returns
 * the sizes that each later ReadConnText must match. The reader keeps only the pairs above each
 * matrix's diagonal, one file's matrices per row span. The DataRow functions fill 1-based rows of
 * MatData from MatA and MatB, and the writers rebuild symmetric matrices from a statistic vector
 * or a matrix row.
 */
#include "ConnTexts.h"

#include <limits>

#include "BinaryInput.h"
#include "SafeOutput.h"
#include "Progress.h"
#include "StatTextReader.h"
#include "StmxErrors.h"
#include "uCrsStuff17Convert.h"
#include "uFDR01.h"

namespace {

// Never returns: each reading failure here surfaces as this same StmxError.
[[noreturn]] void CantRead(const std::string& name) { throw StmxError("Can't read " + name + "\r\nAborting"); }

// Lines 3, 5 and 8 of a new-format header, line 1 already read.
bool ReadSizes(TStatTextReader& in, TConnHeader& h) {
    int64_t T = 0, N = 0, M = 0;
    in.NextLine();  // line 2
    if (!in.HeaderInteger(T)) return false;
    in.NextLine();  // line 4
    if (!in.HeaderInteger(N)) return false;
    in.NextLine();  // line 6
    in.NextLine();  // line 7
    if (!in.HeaderInteger(M)) return false;
    constexpr int64_t big = std::numeric_limits<int32_t>::max();
    if (T < 1 || M < 1 || N < 2 || T > big || M > big || N > 65536 || T * M > big) return false;
    h.T = static_cast<int32_t>(T);
    h.N = static_cast<int32_t>(N);
    h.M = static_cast<int32_t>(M);
    return true;
}

// The product is taken in 64 bits, so a large Nt x Ne is compared without wrapping.
void CheckRows(const TTestWork& w) {
    const int64_t n = static_cast<int64_t>(w.Nt) * w.Ne;
    if (w.MatA.Rows < w.Nt || w.MatA.Cols < w.Ne || w.MatData.Cols < n)
        throw DimensionError("Matrix dimensions do not agree: data row");
}

template <class F>
void ForEachValue(TTestWork& w, int32_t Row, F f) {
    CheckRows(w);
    if (Row < 1 || Row > w.MatData.Rows) throw DimensionError("Row " + std::to_string(Row) + " is beyond the data");
    float* R = w.MatData.Row(Row);
    for (int32_t t = 1; t <= w.Nt; ++t)
        for (int32_t e = 0; e < w.Ne; ++e) f(R[static_cast<int64_t>(t - 1) * w.Ne + e], t, e);
}

void CheckB(const TTestWork& w) {
    if (w.MatB.Rows < w.Nt || w.MatB.Cols < w.Ne) throw DimensionError("Matrix dimensions do not agree: MatB");
}

// The symmetric matrices of values[0 .. NumMat * pairs), zero diagonal.
void WriteMatrices(TTextWriter& out, int32_t NumMat, int32_t N, const float* values, TProgress* events) {
    TMatrix S;
    AllocMatrix(N, N, S);
    FillMatrix(S, 0);
    int64_t next = 0;
    for (int32_t m = 1; m <= NumMat; ++m) {
        for (int32_t p = 1; p < N; ++p)
            for (int32_t q = p + 1; q <= N; ++q) S[p][q] = S[q][p] = values[next++];
        for (int32_t p = 1; p <= N; ++p) {
            LetEventsRun(events);
            for (int32_t q = 1; q <= N; ++q) out.PutSci(S[p][q]);
            out.EndLine();
        }
        out.EndLine();
    }
}

// The count is computed in 64 bits and must not exceed what is available; NumMat 2 with N 4 needs
// 12 values.
void CheckValues(int32_t NumMat, int32_t N, int64_t available) {
    if (N < 2 || NumMat < 1 || static_cast<int64_t>(NumMat) * (static_cast<int64_t>(N) * (N - 1) / 2) > available)
        throw DimensionError("Matrix dimensions do not agree: connectivity statistic");
}

}  // namespace

std::string MismatchMessage(const std::string& name) {
    return "File " + name + " does not match the first file of List A";
}

TConnHeader CheckConnFile(const std::string& Name) {
    TStatTextReader in(Name);
    int64_t code = 0;
    if (!in.Opened() || !in.HeaderInteger(code)) CantRead(Name);
    if (code != NewTextFormatCode) throw StmxError("These are not connectivity files.");
    TConnHeader h;
    if (!ReadSizes(in, h)) CantRead(Name);
    // Each number takes a character and a separator: a header announcing
    // more numbers than that is damaged, whatever its sizes.
    const long double numbers = static_cast<long double>(h.NumMat()) * h.N * h.N;
    if (2 * numbers - 1 > static_cast<long double>(FileSizeOf(Name))) CantRead(Name);
    // The pair count, not the N x N count, must fit int32 to become a test's variables.
    const int64_t values = static_cast<int64_t>(h.NumMat()) * h.Pairs();
    if (values > std::numeric_limits<int32_t>::max())
        throw StmxError("Too many variables per subject: " + std::to_string(values));
    return h;
}

bool ReadConnText(const std::string& Name, TMatrix& Mat, const TConnHeader& first, TProgress* events) {
    TStatTextReader in(Name, events);
    int64_t code = 0;
    if (!in.Opened() || !in.HeaderInteger(code)) return false;
    if (code == NewTextFormatCode) {
        TConnHeader h;
        if (!ReadSizes(in, h)) return false;
        if (h.T != first.T || h.N != first.N || h.M != first.M) throw StmxError(MismatchMessage(Name));
        for (int line = 9; line <= 14; ++line) in.NextLine();
    } else {
        for (int line = 2; line <= 11; ++line) in.NextLine();
    }
    const int32_t N = first.N;
    // The caller sizes Mat with one column per pair. Its row count, not the file's, sets how many
    // matrices are read.
    if (Mat.Cols != first.Pairs()) throw DimensionError("Matrix dimensions do not agree: connectivity");
    for (int32_t r = 1; r <= Mat.Rows; ++r) {
        LetEventsRun(events);
        float* row = Mat.Row(r);
        int32_t j = 0;
        // Every N x N number is read, but only p < q is kept: N 3 reads 9 numbers and keeps 3.
        for (int32_t p = 1; p <= N; ++p)
            for (int32_t q = 1; q <= N; ++q) {
                float x;
                if (!in.Number(x)) return false;
                if (p < q) row[j++] = x;
            }
    }
    return true;
}

void ReadConnFile(const std::string& Name, TMatrix& Mat, const TConnHeader& first, TProgress* events) {
    if (!ReadConnText(Name, Mat, first, events)) CantRead(Name);
}

void DataRowFromDiff(TTestWork& w, int32_t Row) {
    CheckB(w);
    ForEachValue(w, Row, [&](float& r, int32_t t, int32_t e) { r = w.MatA.Row(t)[e] - w.MatB.Row(t)[e]; });
}

// MatB is checked only when it is the source.
void DataRowFromMatrix(TTestWork& w, int32_t Row, bool FromA) {
    if (!FromA) CheckB(w);
    const TMatrix& M = FromA ? w.MatA : w.MatB;
    ForEachValue(w, Row, [&](float& r, int32_t t, int32_t e) { r = M.Row(t)[e]; });
}

// The difference and the subtraction are done in long double and rounded to float once, on store.
void DataRowMinusDiff(TTestWork& w, int32_t Row) {
    CheckB(w);
    ForEachValue(w, Row, [&](float& r, int32_t t, int32_t e) {
        r = static_cast<float>(static_cast<long double>(r) -
                               (static_cast<long double>(w.MatA.Row(t)[e]) - w.MatB.Row(t)[e]));
    });
}

void DataRowFromA(TTestWork& w, int32_t Row) { DataRowFromMatrix(w, Row, true); }

// Stat must hold at least NumMat x N(N-1)/2 values; any extra ones are ignored.
void WriteConnStatFile(int32_t NumMat, int32_t N, const std::string& Name, const TVector& Stat, TProgress* events) {
    CheckValues(NumMat, N, Stat.Count);
    TTextWriter out(Name);
    out.Line("t-statistics");
    out.PutInt(NumMat).Line(" = Number of matrices");
    out.PutInt(N).Line(" = Number of regions of interest (ROIs)");
    out.EndLine();
    WriteMatrices(out, NumMat, N, Stat.Items, events);
    out.Commit();
}

void WriteConnStatRow(int32_t NumMat, int32_t N, const std::string& Name, const TMatrix& M, int32_t k,
                      TProgress* events) {
    // k is 1-based and is checked before its row is taken.
    if (k < 1 || k > M.Rows) throw DimensionError("Matrix dimensions do not agree: WriteConnStatRow");
    CheckValues(NumMat, N, M.Cols);
    TTextWriter out(Name);
    out.PutInt(NumMat).Line(" = Number of matrices");
    out.PutInt(N).Line(" = Number of regions of interest (ROIs)");
    out.EndLine();
    WriteMatrices(out, NumMat, N, M.Row(k), events);
    out.Commit();
}

void WriteConnResults(int32_t NumMat, int32_t N, const TRunNames& names, bool RandMissing, const TVector& Stat,
                      const TRandResult& r, const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    WriteConnStatFile(NumMat, N, names.Name(".txt"), Stat, names.Events);
    if (!RandMissing)
        WriteThresholdsTable(names.Name("-Thresholds&ExtremePs.txt"), TThresholdTable::T, r, ExcThresholds, ExcProbs);
}

void WriteConnRegressionResults(int32_t NumMat, int32_t N, const TRunNames& names, bool RandMissing,
                                int32_t IndVarIndex, const TMatrix& CorrCoeff, const TMatrix& Intercept,
                                const TMatrix& Slope, const TMatrix& StandDev, const TRandResult& r,
                                const TMatrix& ExcThresholds, const TMatrix& ExcProbs) {
    // IndVarIndex 0 writes every row of CorrCoeff, and any other value writes only that row. For
    // example, 0 with 3 rows writes k 1 to 3, four files each.
    const int32_t first = IndVarIndex == 0 ? 1 : IndVarIndex, last = IndVarIndex == 0 ? CorrCoeff.Rows : IndVarIndex;
    for (int32_t k = first; k <= last; ++k) {
        const std::string tail = RegressionTail(k, ".txt");
        WriteConnStatRow(NumMat, N, names.Name("-CorrCoeff-" + tail), CorrCoeff, k, names.Events);
        WriteConnStatRow(NumMat, N, names.Name("-Intercept-" + tail), Intercept, k, names.Events);
        WriteConnStatRow(NumMat, N, names.Name("-Slope-" + tail), Slope, k, names.Events);
        WriteConnStatRow(NumMat, N, names.Name("-StandDev-" + tail), StandDev, k, names.Events);
    }
    // The FDR p vectors are shared globals. When FDR is on they are freed here, so nothing after
    // this call may read them.
    if (FdrOn) {
        FreeVector(FdrP1Tailed);
        FreeVector(FdrP2Tailed);
    }
    if (!RandMissing)
        WriteThresholdsTable(names.Name("-Thresholds&ExtremePs.txt"), TThresholdTable::R, r, ExcThresholds, ExcProbs);
}
