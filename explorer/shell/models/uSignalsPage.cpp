/*
 * Reads pages of frames from EEG text, source-image and cross-spectrum data and transforms them
 * with derivatives, band pass and mean removal. It appends per-frame summary columns, maps values
 * to pixel positions for traces, and reads and writes the signals window's settings file. A page
 * is a matrix with frames as 1-based rows and electrodes in the first NE columns.
 * EEGFrameSummaries and CrssFrameSummaries fill the two columns after the electrodes, and TraceRow
 * places those one row below the electrode traces. The readers build into a local matrix and move
 * it into the caller's only after every read has succeeded.
 */
#include "uSignalsPage.h"

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "BinaryInput.h"
#include "NumRound.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "ufilter1.h"

// ---------------------------------------------------------------- pages

void ComputePageCount(int32_t TotalFrames, int32_t FramesPerPage, int32_t& PageCount, int32_t& LastPageFrames) {
    if (TotalFrames < 1 || FramesPerPage < 1) {
        PageCount = 0;
        LastPageFrames = 0;
        return;
    }
    // For 1000 frames at 256 per page this gives LastPageFrames 232 and PageCount 4; for 1024
    // frames it gives 0 and 4, with every page full.
    LastPageFrames = TotalFrames % FramesPerPage;
    PageCount = TotalFrames / FramesPerPage + (LastPageFrames > 0 ? 1 : 0);
}

int32_t FramesOfPage(int32_t p, int32_t FramesPerPage, int32_t PageCount, int32_t LastPageFrames) {
    // Pages are 1-based, and only the last page of a partial split is short: in the example above,
    // page 4 gives 232.
    return (p == PageCount && LastPageFrames > 0) ? LastPageFrames : FramesPerPage;
}

void ReadEEGTextPage(const std::string& FileName, int32_t NE, int64_t FirstFrame, int32_t Frames, int32_t Cols,
                     TMatrix& Page, TProgress& Progress) {
    if (NE < 1 || Frames < 0 || Cols < NE || FirstFrame < 0) throw DimensionError("ReadEEGTextPage");
    TMatrix page;
    AllocMatrix(Frames, Cols, page);
    // Columns past NE stay zero until the summary columns are filled.
    FillMatrix(page, 0);
    TNumberTextReader reader(FileName);
    reader.SetProgress(&Progress);
    // The frames before the page are passed over without reading them as
    // numbers: the whole file was counted when it was loaded.
    const int64_t skip = FirstFrame * NE;
    std::string_view token;
    for (int64_t i = 0; i < skip; ++i)
        if (!reader.NextToken(token)) throw StmxError("Too few numbers in " + FileName);
    for (int32_t f = 1; f <= Frames; ++f) {
        float* row = page.Row(f);
        for (int32_t e = 0; e < NE; ++e) row[e] = static_cast<float>(reader.NextRequired());
    }
    Page = std::move(page);
}

int64_t StmxFrameCount(const std::string& FileName, int32_t NumVoxels) {
    if (NumVoxels < 1) return 0;
    const TBinaryInput in(FileName);  // a missing or unreadable file is an error, not an empty one
    // A frame is NumVoxels floats of 4 bytes each, and a trailing partial frame is dropped: 10
    // voxels in 130 bytes give 3 frames.
    return in.Size() / (static_cast<int64_t>(NumVoxels) * 4);
}

void ReadStmxFramesPage(const std::string& FileName, int32_t NumVoxels, int64_t FirstFrame, int32_t Frames,
                        TMatrix& Series, TProgress& Progress) {
    if (NumVoxels < 1 || Frames < 0 || FirstFrame < 0) throw DimensionError("ReadStmxFramesPage");
    TBinaryInput in(FileName);
    const int64_t frameBytes = static_cast<int64_t>(NumVoxels) * 4;
    // The size is checked before allocating, so a short file fails without touching Series.
    if (in.Size() < (FirstFrame + Frames) * frameBytes) throw StmxError("Can't read " + FileName);
    TMatrix series;
    AllocMatrix(Frames, NumVoxels, series);
    in.Seek(FirstFrame * frameBytes);
    for (int32_t f = 1; f <= Frames; ++f) {
        Progress.LetEventsRun();
        in.ReadFloats(series.Row(f), static_cast<size_t>(NumVoxels));
    }
    Series = std::move(series);
}

void ReadCrssPowerPage(const TMatrixArray& Matrices, int32_t NE, int64_t FirstMatrix, int32_t Frames, int32_t Cols,
                       TMatrix& Page) {
    if (NE < 0 || Frames < 0 || Cols < NE || FirstMatrix < 0 || FirstMatrix + Frames > Matrices.Count())
        throw DimensionError("ReadCrssPowerPage");
    TMatrix page;
    AllocMatrix(Frames, Cols, page);
    FillMatrix(page, 0);
    for (int32_t f = 1; f <= Frames; ++f) {
        // Matrices is indexed from 1, so FirstMatrix 0 takes matrices 1 to Frames; the bound
        // FirstMatrix + Frames <= Count keeps this in range.
        const TMatrix& m = Matrices[static_cast<int>(FirstMatrix + f)];
        if (m.Rows < NE || m.Cols < NE) throw DimensionError("ReadCrssPowerPage");
        // Only the diagonal is kept: each electrode's entry with itself.
        for (int32_t e = 1; e <= NE; ++e) page[f][e] = m[e][e];
    }
    Page = std::move(page);
}

float LargestAbsValue(const TMatrix& Page, int32_t NE) {
    float mx = 0;
    const int32_t n = NE < Page.Cols ? NE : Page.Cols;
    for (int32_t r = 1; r <= Page.Rows; ++r) {
        const float* row = Page.Row(r);
        for (int32_t e = 0; e < n; ++e)
            if (std::isfinite(row[e]) && std::fabs(row[e]) > mx) mx = std::fabs(row[e]);
    }
    return mx;
}

// ---------------------------------------------------------------- pipeline

void TimeDerivativePage(TMatrix& Page, int32_t NE, int32_t Order) {
    const int32_t rows = Page.Rows;
    const int32_t n = NE < Page.Cols ? NE : Page.Cols;
    if (Order == 1) {
        // Rows run from last to first so each difference uses the previous row before that row is
        // changed; the first row has no predecessor and is zeroed.
        for (int32_t r = rows; r >= 2; --r) {
            float* row = Page.Row(r);
            const float* prev = Page.Row(r - 1);
            for (int32_t e = 0; e < n; ++e) row[e] -= prev[e];
        }
        if (rows >= 1)
            for (int32_t e = 0; e < n; ++e) Page.Row(1)[e] = 0;
    } else if (Order == 2) {
        for (int32_t r = rows; r >= 3; --r) {
            float* row = Page.Row(r);
            const float* p1 = Page.Row(r - 1);
            const float* p2 = Page.Row(r - 2);
            // This is the second difference x[r] - 2x[r-1] + x[r-2], and the first two rows are
            // zeroed; an order other than 1 or 2 leaves the page as it was.
            for (int32_t e = 0; e < n; ++e) row[e] = row[e] + p2[e] - 2 * p1[e];
        }
        for (int32_t r = 1; r <= 2 && r <= rows; ++r)
            for (int32_t e = 0; e < n; ++e) Page.Row(r)[e] = 0;
    }
}

void BandPassPage(int32_t NE, TMatrix& M, float& Rate, float& Low, float& High) {
    // The negated test also skips a NaN rate.
    if (!(Rate > 0) || M.Rows < 1) return;
    FilterEegMatrix(M, NE, Rate, Low, High);
}

void SubtractRowMeans(int32_t Rows, int32_t N, TMatrix& M) {
    const int32_t rows = Rows < M.Rows ? Rows : M.Rows;
    const int32_t n = N < M.Cols ? N : M.Cols;
    if (n < 1) return;
    // Each frame loses the mean of its first n columns, which removes an offset common to all
    // electrodes.
    for (int32_t r = 1; r <= rows; ++r) {
        float* row = M.Row(r);
        long double sum = 0;
        for (int32_t e = 0; e < n; ++e) sum += row[e];
        const float mean = static_cast<float>(sum / n);
        for (int32_t e = 0; e < n; ++e) row[e] -= mean;
    }
}

void SubtractColumnMeans(int32_t Rows, int32_t N, TMatrix& M) {
    const int32_t rows = Rows < M.Rows ? Rows : M.Rows;
    const int32_t n = N < M.Cols ? N : M.Cols;
    if (rows < 1 || n < 1) return;
    std::vector<long double> sums(static_cast<size_t>(n), 0.0L);
    // The means need every row, so they are found in a first pass and subtracted in a second.
    for (int32_t r = 1; r <= rows; ++r) {
        const float* row = M.Row(r);
        for (int32_t e = 0; e < n; ++e) sums[static_cast<size_t>(e)] += row[e];
    }
    std::vector<float> means(static_cast<size_t>(n));
    for (int32_t e = 0; e < n; ++e) means[static_cast<size_t>(e)] = static_cast<float>(sums[static_cast<size_t>(e)] / rows);
    for (int32_t r = 1; r <= rows; ++r) {
        float* row = M.Row(r);
        for (int32_t e = 0; e < n; ++e) row[e] -= means[static_cast<size_t>(e)];
    }
}

namespace {

// A zero or non-finite maximum cannot serve as a divisor, and in that case the scaling zeroes the
// column.
bool UsableMax(float m) { return m != 0 && std::isfinite(m); }

}  // namespace

void ScaleColumn(TMatrix& Page, int32_t Col, float Target, float PageMax) {
    if (Col < 1 || Col > Page.Cols) return;
    const bool usable = UsableMax(PageMax);
    for (int32_t r = 1; r <= Page.Rows; ++r) {
        float& v = Page.Row(r)[Col - 1];
        // The page maximum maps to Target: with Target 50 and PageMax 10, a value of 2 becomes 10.
        v = usable ? static_cast<float>(static_cast<long double>(v) * Target / PageMax) : 0.0f;
    }
}

void SourceTraceColumn(TMatrix& Page, int32_t Col, const TMatrix& Series, int32_t Voxel, float Target,
                       float PageMax) {
    if (Col < 1 || Col > Page.Cols) return;
    // A voxel outside Series, or rows beyond its length, give zeros in the column.
    const bool usable = UsableMax(PageMax) && Voxel >= 1 && Voxel <= Series.Cols;
    for (int32_t r = 1; r <= Page.Rows; ++r) {
        float& v = Page.Row(r)[Col - 1];
        v = usable && r <= Series.Rows
                ? static_cast<float>(static_cast<long double>(Series.Row(r)[Voxel - 1]) * Target / PageMax)
                : 0.0f;
    }
}

void EEGFrameSummaries(TMatrix& Page, int32_t NE, bool AvRef, bool UnitGFP, float& SignalMax, float& SignalMaxGFP) {
    SignalMax = 0;
    SignalMaxGFP = 0;
    // Two spare columns are needed: v[NE] takes the frame's GFP and v[NE + 1] its largest absolute
    // value.
    if (NE < 1 || Page.Cols < NE + 2) return;
    for (int32_t r = 1; r <= Page.Rows; ++r) {
        float* v = Page.Row(r);
        long double sum = 0;
        for (int32_t e = 0; e < NE; ++e) sum += v[e];
        const float m = static_cast<float>(sum / NE);
        long double ss = 0;
        for (int32_t e = 0; e < NE; ++e) {
            const long double d = static_cast<long double>(v[e]) - m;
            ss += d * d;
        }
        // GFP is the standard deviation across electrodes, so it does not depend on the reference:
        // values 1, 2, 3 give mean 2 and GFP sqrt(2/3), about 0.816.
        const float gfp = static_cast<float>(std::sqrt(ss / NE));
        float mx = 0;
        for (int32_t e = 0; e < NE; ++e) {
            if (AvRef) v[e] -= m;
            if (std::fabs(v[e]) > mx) mx = std::fabs(v[e]);
        }
        v[NE] = gfp;
        v[NE + 1] = mx;
        if (gfp > SignalMaxGFP) SignalMaxGFP = gfp;
        if (mx > SignalMax) SignalMax = mx;
        // The division comes after mx and SignalMax are taken, so both keep the values from before
        // the unit-GFP scaling.
        if (AvRef && UnitGFP && gfp > 0)
            for (int32_t e = 0; e < NE; ++e) v[e] = static_cast<float>(static_cast<long double>(v[e]) / gfp);
    }
    // Column NE + 1, which holds the GFP, is rescaled so that the page's largest GFP is drawn as
    // high as SignalMax.
    ScaleColumn(Page, NE + 1, SignalMax, SignalMaxGFP);
}

void CrssFrameSummaries(TMatrix& Page, int32_t NE, float& SignalMax, float& SignalMaxGFP) {
    SignalMax = 0;
    SignalMaxGFP = 0;
    if (NE < 1 || Page.Cols < NE + 2) return;
    for (int32_t r = 1; r <= Page.Rows; ++r) {
        float* v = Page.Row(r);
        long double sum = 0;
        // Here the maximum is signed and starts from the first electrode, and the mean takes the
        // place of the GFP.
        float mx = v[0];
        for (int32_t e = 0; e < NE; ++e) {
            sum += v[e];
            if (v[e] > mx) mx = v[e];
        }
        const float m = static_cast<float>(sum / NE);
        v[NE] = m;
        v[NE + 1] = mx;
        if (m > SignalMaxGFP) SignalMaxGFP = m;
        if (mx > SignalMax) SignalMax = mx;
    }
    ScaleColumn(Page, NE + 1, SignalMax, SignalMaxGFP);
}

// ---------------------------------------------------------------- traces

double TraceRowHeight(int32_t ImageHeight, int32_t Shown) { return static_cast<double>(ImageHeight) / (Shown + 1); }

int32_t TraceRow(int32_t Channel, int32_t FirstChannel, int32_t NE) {
    // Channels past NE skip a row: with FirstChannel 1 and NE 4, channel 4 is on row 4 and channel
    // 5 is on row 6.
    return Channel <= NE ? Channel - FirstChannel + 1 : Channel - FirstChannel + 2;
}

double TraceScale(float AmplitudeFactor, double RowHeight, float SignalMax) {
    if (!(SignalMax > 0) || !std::isfinite(SignalMax)) return 0;
    // With a factor of 1, a signal at SignalMax spans 0.9 of a row: RowHeight 100 and SignalMax 50
    // give a scale of 1.8.
    const double s = static_cast<double>(AmplitudeFactor) * 0.9 * RowHeight / SignalMax;
    return std::isfinite(s) ? s : 0;
}

namespace {
// Farther than any picture's edge; keeps the rounding within 32 bits.
constexpr double kFarAway = 1e7;
}  // namespace

bool TraceY(int32_t Row, double RowHeight, float Value, double Scale, int32_t& Y) {
    // Screen y grows downward, so positive values rise above the row's baseline.
    const double y = Row * RowHeight - static_cast<double>(Value) * Scale;
    if (!std::isfinite(y)) return false;
    // y is clamped to 1e7 in either direction before rounding so that the int32 cast stays in
    // range; when false is returned, Y is left unchanged.
    Y = static_cast<int32_t>(RoundHalfEvenE(y < -kFarAway ? -kFarAway : (y > kFarAway ? kFarAway : y)));
    return true;
}

int32_t TraceBaseline(int32_t Row, double RowHeight) {
    return static_cast<int32_t>(RoundHalfEvenE(static_cast<long double>(Row) * RowHeight));
}

int32_t FrameX(int32_t Frame, float PixelsPerFrame, int32_t Margin) {
    // Frame 1 sits at Margin, and each later frame adds PixelsPerFrame.
    return static_cast<int32_t>(RoundHalfEvenE(static_cast<long double>(Frame - 1) * PixelsPerFrame + Margin));
}

std::string ScaleBoxWidthText(int32_t BoxWidth, float PixelsPerFrame, int32_t DataType, float SamplingRateHz,
                              float FreqResHz, float Offset) {
    if (!(PixelsPerFrame > 0)) return std::string();
    const bool time = DataType == 0 || DataType == 2;
    if (time && !(SamplingRateHz > 0)) return std::string();
    // For DataType 0 or 2 the width is read as time: BoxWidth 108, 2 pixels per frame and 250 Hz
    // give 100 x 1000 / 500 = 200 ms plus Offset. For other types it is read as frequency, in
    // steps of FreqResHz per frame.
    const long double x = time ? (BoxWidth - 8) * 1000.0L / (static_cast<long double>(PixelsPerFrame) * SamplingRateHz) + Offset
                               : (BoxWidth - 8) * static_cast<long double>(FreqResHz) / PixelsPerFrame + Offset;
    if (!std::isfinite(x)) return std::string();
    return GeneralText(x, 6) + (time ? "ms" : "Hz");
}

// ---------------------------------------------------------------- settings

namespace {

std::string_view FirstValue(const std::string& line) {
    // Returns the first token that is not blank once trimmed, or an empty view when there is none.
    std::vector<std::string_view> tokens = SplitBlanks(line);
    for (std::string_view t : tokens)
        if (!TrimBlanks(t).empty()) return TrimBlanks(t);
    return std::string_view();
}

bool LineInteger(const std::string& line, int64_t& n) { return ParseInteger(FirstValue(line), n); }

bool LineColor(const std::string& line, TColorRef& c) {
    int64_t n;
    // A color accepts any value that fits in 32 unsigned bits.
    if (!LineInteger(line, n) || n < 0 || n > 0xFFFFFFFFLL) return false;
    c = static_cast<TColorRef>(n);
    return true;
}

bool LineFlag(const std::string& line, bool& b) {
    int64_t n;
    if (!LineInteger(line, n)) return false;
    // Only 1 gives true; any other integer gives false rather than a failure.
    b = n == 1;
    return true;
}

bool LineCount(const std::string& line, int32_t lo, int32_t hi, int32_t& v) {
    int64_t n;
    if (!LineInteger(line, n)) return false;
    // Out-of-range counts are clamped rather than refused: a frames-per-page value of 5000 reads
    // as 2048.
    v = static_cast<int32_t>(n < lo ? lo : (n > hi ? hi : n));
    return true;
}

bool LineReal(const std::string& line, float& x) {
    double d;
    // A value too large for float, such as 1e300, fails here even though it parsed as a double.
    if (!ParseNumber(FirstValue(line), d) || !std::isfinite(static_cast<float>(d))) return false;
    x = static_cast<float>(d);
    return true;
}

}  // namespace

bool LoadSignalsSettings(const std::string& FileName, TSignalsSettings& S) {
    S = TSignalsSettings();
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(FileName);
    } catch (const StmxError&) {
        return false;
    }
    // A short file is padded with empty lines, which fail to parse; lines past the fourteenth are
    // ignored.
    lines.resize(14);  // missing lines read as bad lines
    TSignalsSettings r;
    TFontChoice& f = r.Font;
    // The style flags start as false, so any flag the reading does not reach stays false.
    f.Bold = f.Italic = f.Underline = f.StrikeOut = false;
    // The lines are: 0 to 3 colors, 4 the font family, 5 the size, 6 to 9 bold, italic, underline
    // and strike-out, 10 frames per page, 11 pen width, and 12 and 13 the filter bounds. The &&
    // chain stops at the first bad line and leaves the fields after it at their defaults. The
    // family is set only when its line is not blank.
    const std::string& name = lines[4];
    // Each step applies one line; the first that fails ends the reading.
    const bool complete = LineColor(lines[0], r.EEGColor) && LineColor(lines[1], r.GFPColor) &&
                          LineColor(lines[2], r.BackgroundColor) && LineColor(lines[3], f.Color) &&
                          !TrimBlanks(name).empty() && (f.Family = name, true) &&
                          LineCount(lines[5], 1, 32767, f.Size) && LineFlag(lines[6], f.Bold) &&
                          LineFlag(lines[7], f.Italic) && LineFlag(lines[8], f.Underline) &&
                          LineFlag(lines[9], f.StrikeOut) && LineCount(lines[10], 3, 2048, r.FramesPerPage) &&
                          LineCount(lines[11], 1, 1000, r.PenWidth) && LineReal(lines[12], r.FilterLowHz) &&
                          LineReal(lines[13], r.FilterHighHz);
    (void)complete;
    S = r;
    return true;
}

bool SaveSignalsSettings(const std::string& FileName, const TSignalsSettings& S) {
    try {
        TTextWriter w(FileName);
        const TFontChoice& f = S.Font;
        // The lines follow the order in which LoadSignalsSettings reads them, one value per line.
        w.PutInt(S.EEGColor).EndLine().PutInt(S.GFPColor).EndLine().PutInt(S.BackgroundColor).EndLine();
        w.PutInt(f.Color).EndLine().Line(f.Family).PutInt(f.Size).EndLine();
        w.PutInt(f.Bold ? 1 : 0).EndLine().PutInt(f.Italic ? 1 : 0).EndLine();
        w.PutInt(f.Underline ? 1 : 0).EndLine().PutInt(f.StrikeOut ? 1 : 0).EndLine();
        w.PutInt(S.FramesPerPage).EndLine().PutInt(S.PenWidth).EndLine();
        w.Line(SciText23(S.FilterLowHz)).Line(SciText23(S.FilterHighHz));
        w.Commit();
        return true;
    } catch (const std::exception&) {  // a failure, or a Stop read in its commit
        return false;
    }
}
