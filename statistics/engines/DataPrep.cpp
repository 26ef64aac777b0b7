/*
 * Reads subject files into frame matrices, applies their options, and builds each subject's data
 * row for the test designs. The readers fill an allocated matrix and send unreadable or non-finite
 * input to CantRead. They then normalise, and for .stmx files can take logarithms. CorrectBaseline
 * and CheckIntervals come between reading and row building. The row builders copy, subtract or
 * average rows of MatA and MatB into a row of MatData (or of MatDataA and MatDataB), first
 * checking that the row holds ComputeNumVars values. Sums are kept in float, with divisions and
 * some differences done in long double and rounded back to float.
 */
#include "DataPrep.h"

#include <cmath>
#include <limits>

#include "BinaryInput.h"
#include "Progress.h"
#include "RandEngines.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "uMatToolsDynSingle33Stats.h"

namespace {

using E = long double;

// why: what went wrong in the reading itself ("" when the file is short or
// holds something else than numbers from the start).
[[noreturn]] void CantRead(const std::string& fileName, const std::string& why = "") {
    // Every read failure ends with CR LF and "Aborting" after the text from CantReadMessage.
    throw StmxError(CantReadMessage(fileName, why) + "\r\nAborting");
}

void ReadBinary(const std::string& fileName, TMatrix& m, TProgress* events) {
    std::string why;
    // why carries the reader's own reason into the message; a value that reads but is not finite
    // (NaN or infinity) is refused below with an empty reason.
    if (!ReadFloatMatrix(fileName, m, events, &why)) CantRead(fileName, why);
    for (int32_t i = 0; i < m.Rows; ++i)
        for (int32_t j = 0; j < m.Cols; ++j)
            if (!std::isfinite(m.Items[i][j])) CantRead(fileName);
}

// stmx picks NormalizeRowsBySum and NormalizeByMean instead of NormalizeRowsL2 and NormalizeByRms;
// RelPowNorm calls NormalizeColumnsL2 for both file kinds, and None leaves the matrix untouched.
void ApplyNormalisation(TMatrix& m, TNormalisation n, bool stmx) {
    switch (n) {
        case TNormalisation::None:
            break;
        case TNormalisation::TFNorm:
            stmx ? NormalizeRowsBySum(m) : NormalizeRowsL2(m);
            break;
        case TNormalisation::SubjectNorm:
            stmx ? NormalizeByMean(m) : NormalizeByRms(m);
            break;
        case TNormalisation::RelPowNorm:
            NormalizeColumnsL2(m);
            break;
    }
}

// The frame range of an interval of time frames: matrix rows first..last.
struct TRows {
    // Both bounds are 1-based and inclusive.
    int32_t first, last;
    int32_t count() const { return last - first + 1; }
};

// Time frames start..end map to rows g(start-1)+1 .. g end: with g = 3, frames 2..4 are rows
// 4..12, nine rows.
TRows IntervalRows(int32_t start, int32_t end, int32_t g) { return {g * (start - 1) + 1, g * end}; }

// Interval lengths in time frames.
int32_t Length(int32_t start, int32_t end) { return end - start + 1; }

float* DataRow(TMatrix& M, int32_t row) {
    // row is 1-based; a row outside MatData throws instead of indexing past the matrix.
    if (row < 1 || row > M.Rows) throw DimensionError("Row " + std::to_string(row) + " is beyond the data");
    return M.Row(row);
}

void CheckRowLength(const TMatrix& M, int64_t needed) {
    // needed is the design's variable count; a shorter data row cannot take the frames.
    if (needed > M.Cols) throw DimensionError("Matrix dimensions do not agree: data row");
}

// The rows must lie in the matrix and fit the data row (of rowLen values).
void CheckRows(const TMatrix& M, TRows rows, int64_t rowLen) {
    // Besides lying in M, the rows times M's width must fit the rowLen values of the destination,
    // so the copy loops below need no checks of their own.
    if (rows.first < 1 || rows.last > M.Rows || rows.last < rows.first ||
        static_cast<int64_t>(rows.count()) * M.Cols > rowLen)
        throw DimensionError("Frames beyond the matrix or the data row");
}

// R[(k-1)*Ne + e] := M[rows.first + k - 1][e] for the rows taken.
void CopyRows(float* R, int64_t rowLen, const TMatrix& M, TRows rows) {
    CheckRows(M, rows, rowLen);
    const int32_t Ne = M.Cols;
    for (int32_t k = 0; k < rows.count(); ++k) {
        const float* src = M.Row(rows.first + k);
        // Taken row k starts at R[k Ne] (0-based k), so the output row is frame-major.
        for (int32_t e = 0; e < Ne; ++e) R[static_cast<int64_t>(k) * Ne + e] = src[e];
    }
}

// R -= (sign -1) or += (sign +1) the rows taken, each result stored single.
void AddRows(float* R, int64_t rowLen, const TMatrix& M, TRows rows, float sign) {
    CheckRows(M, rows, rowLen);
    const int32_t Ne = M.Cols;
    for (int32_t k = 0; k < rows.count(); ++k) {
        const float* src = M.Row(rows.first + k);
        float* r = R + static_cast<int64_t>(k) * Ne;
        for (int32_t e = 0; e < Ne; ++e) r[e] = sign > 0 ? r[e] + src[e] : r[e] - src[e];
    }
}

// Float running sums of component c (0-based) over time frames start..end,
// added into R[0..Ne).
void SumComponent(float* R, const TMatrix& M, int32_t start, int32_t end, int32_t g, int32_t c, float sign) {
    const int32_t Ne = M.Cols;
    for (int32_t f = start; f <= end; ++f) {
        // Row g(f-1)+1+c is component c of frame f: with g = 3, f = 2 and c = 1 that is row 5.
        // This loop has no bounds checks, so callers check the rows with CheckRows first.
        const float* src = M.Row(g * (f - 1) + 1 + c);
        for (int32_t e = 0; e < Ne; ++e) R[e] = sign > 0 ? R[e] + src[e] : R[e] - src[e];
    }
}

// The single-test row of one matrix: per component the mean over the
// interval.
void MeanRow(float* R, int64_t rowLen, const TMatrix& M, int32_t start, int32_t end, int32_t g) {
    // The rowLen given to CheckRows is exactly the interval's size, so this only checks that the
    // frames lie in M; the next line checks that the g Ne results fit R.
    CheckRows(M, IntervalRows(start, end, g), static_cast<int64_t>(Length(start, end)) * g * M.Cols);
    if (static_cast<int64_t>(g) * M.Cols > rowLen) throw DimensionError("Frames beyond the data row");
    const int32_t Ne = M.Cols, n = Length(start, end);
    for (int32_t c = 0; c < g; ++c) {
        float* r = R + static_cast<int64_t>(c) * Ne;
        for (int32_t e = 0; e < Ne; ++e) r[e] = 0;
        SumComponent(r, M, start, end, g, c, 1);
        // Each component's float sum is divided once, in long double: 4 frames summing to 10 give
        // 2.5.
        for (int32_t e = 0; e < Ne; ++e) r[e] = static_cast<float>(static_cast<E>(r[e]) / n);
    }
}

// The single-test difference of means: sum of A over the A interval, times
// nB / nA, minus the sum of B over the B interval, over nB.
void MeanDifferenceRow(float* R, int64_t rowLen, const TTestWork& w, int32_t g) {
    const int32_t Ne = w.MatA.Cols, nA = Length(w.WinAStart, w.WinAEnd), nB = Length(w.WinBStart, w.WinBEnd);
    // Both sides must have the same width and the g Ne results must fit the row; each side's
    // interval is checked against its own matrix.
    if (w.MatB.Cols != Ne || static_cast<int64_t>(g) * Ne > rowLen) throw DimensionError("Frames beyond the data row");
    CheckRows(w.MatA, IntervalRows(w.WinAStart, w.WinAEnd, g), static_cast<int64_t>(nA) * g * Ne);
    CheckRows(w.MatB, IntervalRows(w.WinBStart, w.WinBEnd, g), static_cast<int64_t>(nB) * g * Ne);
    for (int32_t c = 0; c < g; ++c) {
        float* r = R + static_cast<int64_t>(c) * Ne;
        for (int32_t e = 0; e < Ne; ++e) r[e] = 0;
        SumComponent(r, w.MatA, w.WinAStart, w.WinAEnd, g, c, 1);
        // Scaling A's sum by nB/nA, subtracting B's sum and dividing by nB gives meanA - meanB:
        // with nA = 2, nB = 4, sumA = 6 and sumB = 8, r = (4*6/2 - 8)/4 = 1 = 3 - 2.
        for (int32_t e = 0; e < Ne; ++e) r[e] = static_cast<float>(static_cast<E>(nB) * r[e] / nA);
        SumComponent(r, w.MatB, w.WinBStart, w.WinBEnd, g, c, -1);
        for (int32_t e = 0; e < Ne; ++e) r[e] = static_cast<float>(static_cast<E>(r[e]) / nB);
    }
}

void CheckSameShape(const TMatrix& A, const TMatrix& B) {
    // Needed wherever A and B frames are read at the same row indices.
    if (A.Rows != B.Rows || A.Cols != B.Cols) throw DimensionError("Matrix dimensions do not agree: MatA, MatB");
}

}  // namespace

void ReadErpFile(const std::string& fileName, TMatrix& m, const TPrepChoices& c, TProgress* events) {
    std::string why;
    if (!ReadTextMatrix(fileName, m, events, &why)) CantRead(fileName, why);
    // The average reference is applied only here, to ERP text files; the binary readers ignore
    // c.Reference.
    if (c.Reference == TReference::AveRef) CenterRows(m);
    ApplyNormalisation(m, c.Normalisation, false);
}

void ReadStmx3File(const std::string& fileName, TMatrix& m, const TPrepChoices& c, TProgress* events) {
    ReadBinary(fileName, m, events);
    LetEventsRun(events);
    // .stmx3 files take the non-.stmx normalisations and have no logarithm option.
    ApplyNormalisation(m, c.Normalisation, false);
}

void ReadStmxFile(const std::string& fileName, TMatrix& m, const TPrepChoices& c, TProgress* events) {
    ReadBinary(fileName, m, events);
    LetEventsRun(events);
    ApplyNormalisation(m, c.Normalisation, true);
    if (c.TTestOnLogs)
        for (int32_t i = 0; i < m.Rows; ++i) {
            LetEventsRun(events);
            for (int32_t j = 0; j < m.Cols; ++j) {
                const float x = m.Items[i][j];
                // !(x > 0) refuses zero and negative values, and also NaN, although ReadBinary has
                // already refused non-finite values; the message names the 1-based frame and
                // voxel.
                if (!(x > 0))
                    throw StmxError(InvalidFloatMessage("Logarithm of " + GeneralText(x, 7) + " in " + fileName +
                                                        ", frame " + std::to_string(i + 1) + ", voxel " +
                                                        std::to_string(j + 1)));
                // The logarithm is taken in long double and rounded back to float.
                m.Items[i][j] = static_cast<float>(std::log(static_cast<E>(x)));
            }
        }
}

void MeanOverFrames(int32_t first, int32_t last, const TMatrix& m, TVector& v) {
    // first..last are 1-based matrix rows, not time frames.
    if (first < 1 || last > m.Rows || last < first) throw DimensionError("Frames beyond the matrix");
    FillVector(v, 0);
    // Only the first min(v.Count, m.Cols) elements are summed; any further elements of v stay zero
    // through the division.
    const int32_t n = std::min(v.Count, m.Cols);
    for (int32_t f = first; f <= last; ++f) {
        const float* row = m.Row(f);
        for (int32_t e = 0; e < n; ++e) v.Items[e] += row[e];
    }
    for (int32_t e = 0; e < v.Count; ++e) v.Items[e] = static_cast<float>(static_cast<E>(v.Items[e]) / (last - first + 1));
}

void SubtractFromRows(TMatrix& m, const TVector& v) {
    // Columns past v's length are left unchanged.
    const int32_t n = std::min(v.Count, m.Cols);
    for (int32_t i = 0; i < m.Rows; ++i)
        for (int32_t e = 0; e < n; ++e) m.Items[i][e] -= v.Items[e];
}

void CorrectBaseline(const TTestWork& w, const TPrepChoices& c, TListSide side, TMatrix& m, TVector& base) {
    const bool on = side == TListSide::A ? c.BaselineA : c.BaselineB;
    // A side whose baseline is off leaves both m and base untouched.
    if (!on) return;
    const int32_t start = side == TListSide::A ? w.BaseAStart : w.BaseBStart;
    const int32_t end = side == TListSide::A ? w.BaseAEnd : w.BaseBEnd;
    const int32_t g = RowsPerTimeFrame(c.Kind);
    // The baseline's last frame must lie within the matrix: with g = 3 and end = 10 the matrix
    // needs at least 30 rows.
    if (start < 1 || end < start || g * end > m.Rows) throw DimensionError("Baseline beyond the frames");
    // base is overwritten with each component's mean in turn, so it must hold one value per
    // column.
    if (base.Count < m.Cols) throw DimensionError("Matrix dimensions do not agree: baseline");
    for (int32_t comp = 0; comp < g; ++comp) {
        FillVector(base, 0);
        for (int32_t f = start; f <= end; ++f) {
            const float* row = m.Row(g * (f - 1) + 1 + comp);
            for (int32_t e = 0; e < m.Cols; ++e) base.Items[e] += row[e];
        }
        for (int32_t e = 0; e < base.Count; ++e)
            base.Items[e] = static_cast<float>(static_cast<E>(base.Items[e]) / (end - start + 1));
        // i is a 0-based row index, so rows comp, comp+g, ... are exactly that component's rows:
        // with g = 3 and comp = 1 they are 1, 4, 7, ..., the second row of each frame.
        for (int32_t i = comp; i < m.Rows; i += g)
            for (int32_t e = 0; e < m.Cols; ++e) m.Items[i][e] -= base.Items[e];
    }
}

int32_t ComputeNumVars(const TTestWork& w, const TPrepChoices& c) {
    // Computed in 64 bits, so an oversized product is caught below instead of wrapping.
    const int64_t g = RowsPerTimeFrame(c.Kind);
    int64_t n = 0;
    switch (c.TimeFrames) {
        case TTimeFrameOption::AllTFs:
            // Nt counts matrix rows, so for .stmx3 it already includes all three components: Nt =
            // 300 and Ne = 100 give 30000 variables.
            n = static_cast<int64_t>(w.Nt) * w.Ne;
            break;
        case TTimeFrameOption::AllTFsInWindow:
            // Window length times g rows times Ne: frames 10..19 with g = 3 and Ne = 100 give 3000
            // variables.
            n = static_cast<int64_t>(Length(w.WinAStart, w.WinAEnd)) * g * w.Ne;
            break;
        case TTimeFrameOption::SingleTest:
            n = g * w.Ne;
            break;
    }
    if (n < 0 || n > std::numeric_limits<int32_t>::max())
        throw StmxError("Too many variables per subject: " + std::to_string(n));
    return static_cast<int32_t>(n);
}

void CheckIntervals(const TTestWork& w, const TPrepChoices& c, TBSide b, const std::string& firstFileName) {
    // Integer division drops a trailing partial frame: Nt = 301 rows with g = 3 gives 100 time
    // frames.
    const int32_t T = w.Nt / RowsPerTimeFrame(c.Kind);
    auto check = [&](int32_t start, int32_t end) {
        if (start < 1 || end < start || end > T)
            throw StmxError("Interval " + std::to_string(start) + "..." + std::to_string(end) + " is beyond the " +
                            std::to_string(T) + " time frames of " + firstFileName);
    };
    // When all frames are tested the window intervals are unused and unchecked; baselines are
    // checked whenever they are on.
    const bool windowed = c.TimeFrames != TTimeFrameOption::AllTFs;
    if (windowed) check(w.WinAStart, w.WinAEnd);
    if (windowed && b == TBSide::Present) check(w.WinBStart, w.WinBEnd);
    if (c.BaselineA) check(w.BaseAStart, w.BaseAEnd);
    if (c.BaselineB) check(w.BaseBStart, w.BaseBEnd);
    // This runs after the interval checks, which already fail against T = 0 whenever an interval
    // is in use, so this catches the case with none in use.
    if (T < 1) CantRead(firstFileName);
    // Only in-window tests need equal lengths, because A and B frames are subtracted element by
    // element; single tests compare means, so their intervals may differ.
    if (c.TimeFrames == TTimeFrameOption::AllTFsInWindow && b == TBSide::Present &&
        Length(w.WinAStart, w.WinAEnd) != Length(w.WinBStart, w.WinBEnd))
        throw StmxError("Interval sizes for A and B must be equal");
}

void BuildPairedRow(TTestWork& w, const TPrepChoices& c, int32_t row, TBSide b) {
    const int32_t g = RowsPerTimeFrame(c.Kind);
    float* R = DataRow(w.MatData, row);
    const int64_t L = w.MatData.Cols;
    // The row must have room for every variable of the design before anything is copied into it.
    CheckRowLength(w.MatData, ComputeNumVars(w, c));
    switch (c.TimeFrames) {
        case TTimeFrameOption::AllTFs:
            CopyRows(R, L, w.MatA, {1, w.Nt});
            // B's frames are subtracted from the copy of A, and each difference is rounded to
            // float.
            if (b == TBSide::Present) AddRows(R, L, w.MatB, {1, w.Nt}, -1);
            break;
        case TTimeFrameOption::AllTFsInWindow:
            CopyRows(R, L, w.MatA, IntervalRows(w.WinAStart, w.WinAEnd, g));
            if (b == TBSide::Present) AddRows(R, L, w.MatB, IntervalRows(w.WinBStart, w.WinBEnd, g), -1);
            break;
        case TTimeFrameOption::SingleTest:
            // With B present the row is A's interval mean minus B's; without B it is A's mean
            // alone.
            if (b == TBSide::Present)
                MeanDifferenceRow(R, L, w, g);
            else
                MeanRow(R, L, w.MatA, w.WinAStart, w.WinAEnd, g);
            break;
    }
}

void SubtractPairedRow(TTestWork& w, const TPrepChoices& c, int32_t row, TBSide b) {
    const int32_t g = RowsPerTimeFrame(c.Kind);
    float* R = DataRow(w.MatData, row);
    const int64_t L = w.MatData.Cols;
    CheckRowLength(w.MatData, ComputeNumVars(w, c));
    switch (c.TimeFrames) {
        case TTimeFrameOption::AllTFs: {
            // A and B must match in shape; a - b is formed in long double and subtracted from the
            // existing row once, so the row ends as previous - (A - B).
            CheckSameShape(w.MatA, w.MatB);
            CheckRows(w.MatA, {1, w.Nt}, L);
            const int32_t Ne = w.MatA.Cols;
            for (int32_t f = 1; f <= w.Nt; ++f) {
                const float* a = w.MatA.Row(f);
                const float* bb = w.MatB.Row(f);
                float* r = R + static_cast<int64_t>(f - 1) * Ne;
                for (int32_t e = 0; e < Ne; ++e)
                    r[e] = static_cast<float>(static_cast<E>(r[e]) - (static_cast<E>(a[e]) - (b == TBSide::Present ? bb[e] : 0.0f)));
            }
            break;
        }
        case TTimeFrameOption::AllTFsInWindow:
            // Subtracting A and then adding B gives the same previous - (A - B), rounded to float
            // after each step.
            AddRows(R, L, w.MatA, IntervalRows(w.WinAStart, w.WinAEnd, g), -1);
            if (b == TBSide::Present) AddRows(R, L, w.MatB, IntervalRows(w.WinBStart, w.WinBEnd, g), 1);
            break;
        case TTimeFrameOption::SingleTest: {
            const int32_t n = g * w.MatA.Cols;
            // BaseA is scratch space for the mean row: it is reallocated when shorter than g Ne,
            // and afterwards it holds that row in place of its earlier contents.
            if (w.BaseA.Count < n) {
                FreeVector(w.BaseA);
                AllocVector(n, w.BaseA);
            }
            if (b == TBSide::Present)
                MeanDifferenceRow(w.BaseA.Items, n, w, g);
            else
                MeanRow(w.BaseA.Items, n, w.MatA, w.WinAStart, w.WinAEnd, g);
            for (int32_t e = 0; e < n; ++e) R[e] -= w.BaseA.Items[e];
            break;
        }
    }
}

void BuildContrastRow(TTestWork& w, const TPrepChoices& c, int32_t row) {
    const int32_t g = RowsPerTimeFrame(c.Kind);
    float* R = DataRow(w.MatData, row);
    const int64_t L = w.MatData.Cols;
    CheckRowLength(w.MatData, ComputeNumVars(w, c));
    // Both sides are read at A's rows, so their matrices must have the same shape; the B interval
    // is not used.
    CheckSameShape(w.MatA, w.MatB);
    switch (c.TimeFrames) {
        case TTimeFrameOption::AllTFs:
            CopyRows(R, L, w.MatA, {1, w.Nt});
            AddRows(R, L, w.MatB, {1, w.Nt}, -1);
            break;
        case TTimeFrameOption::AllTFsInWindow: {
            const TRows rows = IntervalRows(w.WinAStart, w.WinAEnd, g);
            CopyRows(R, L, w.MatA, rows);
            AddRows(R, L, w.MatB, rows, -1);
            break;
        }
        case TTimeFrameOption::SingleTest: {
            const int32_t Ne = w.MatA.Cols, nA = Length(w.WinAStart, w.WinAEnd);
            CheckRows(w.MatA, IntervalRows(w.WinAStart, w.WinAEnd, g), static_cast<int64_t>(nA) * g * Ne);
            if (static_cast<int64_t>(g) * Ne > L) throw DimensionError("Frames beyond the data row");
            for (int32_t comp = 0; comp < g; ++comp) {
                float* r = R + static_cast<int64_t>(comp) * Ne;
                for (int32_t e = 0; e < Ne; ++e) r[e] = 0;
                for (int32_t f = w.WinAStart; f <= w.WinAEnd; ++f) {
                    const float* a = w.MatA.Row(g * (f - 1) + 1 + comp);
                    const float* bb = w.MatB.Row(g * (f - 1) + 1 + comp);
                    for (int32_t e = 0; e < Ne; ++e)
                        r[e] = static_cast<float>(static_cast<E>(r[e]) + a[e] - bb[e]);
                }
                for (int32_t e = 0; e < Ne; ++e) r[e] = static_cast<float>(static_cast<E>(r[e]) / nA);
            }
            break;
        }
    }
}

void BuildSingleRow(TTestWork& w, const TPrepChoices& c, int32_t row) {
    // A paired row with no B side: A's rows alone, or A's interval mean.
    BuildPairedRow(w, c, row, TBSide::Absent);
}

namespace {
// One side's row over its own interval: all frames, the interval's frames, or
// the interval's mean.
void SideRow(float* R, int64_t L, const TMatrix& M, const TPrepChoices& c, int32_t Nt, int32_t start, int32_t end) {
    const int32_t g = RowsPerTimeFrame(c.Kind);
    // All-frames tests ignore start and end and take rows 1..Nt.
    switch (c.TimeFrames) {
        case TTimeFrameOption::AllTFs:
            CopyRows(R, L, M, {1, Nt});
            break;
        case TTimeFrameOption::AllTFsInWindow:
            CopyRows(R, L, M, IntervalRows(start, end, g));
            break;
        case TTimeFrameOption::SingleTest:
            MeanRow(R, L, M, start, end, g);
            break;
    }
}
}  // namespace

void BuildLogRatioRows(TTestWork& w, const TPrepChoices& c, int32_t row) {
    // Both data matrices must hold the design's variable count; the same row index is filled in
    // each.
    const int32_t n = ComputeNumVars(w, c);
    CheckRowLength(w.MatDataA, n);
    CheckRowLength(w.MatDataB, n);
    SideRow(DataRow(w.MatDataA, row), w.MatDataA.Cols, w.MatA, c, w.Nt, w.WinAStart, w.WinAEnd);
    SideRow(DataRow(w.MatDataB, row), w.MatDataB.Cols, w.MatB, c, w.Nt, w.WinBStart, w.WinBEnd);
}

void BuildIndependentRows(TTestWork& w, const TPrepChoices& c, int32_t row, bool IsA) {
    CheckRowLength(w.MatData, ComputeNumVars(w, c));
    float* R = DataRow(w.MatData, row);
    // The caller's row index decides where this subject lands in MatData; IsA picks the matrix and
    // its interval.
    if (IsA)
        SideRow(R, w.MatData.Cols, w.MatA, c, w.Nt, w.WinAStart, w.WinAEnd);
    else
        SideRow(R, w.MatData.Cols, w.MatB, c, w.Nt, w.WinBStart, w.WinBEnd);
}
