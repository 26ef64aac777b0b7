/*
 * Provides the page arithmetic, page readers, trace geometry and settings file of the signals
 * view. A recording is split into pages of FramesPerPage frames. Each reader fills a
 * Frames-by-columns matrix for one page, from an EEG text file, a raw float source-image file or a
 * set of cross-spectral matrices. The trace helpers turn rows and values into pixel positions with
 * half-even rounding, and the settings pair reads and writes a fourteen-line text file in a fixed
 * order.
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

// ---------------------------------------------------------------- pages

void ComputePageCount(int32_t TotalFrames, int32_t FramesPerPage, int32_t& PageCount, int32_t& LastPageFrames) {
    // Zero frames or a zero page size gives no pages, instead of dividing by zero.
    if (TotalFrames < 1 || FramesPerPage < 1) {
        PageCount = 0;
        LastPageFrames = 0;
        return;
    }
    // For example, 1000 frames at 256 per page leaves 1000 % 256 = 232 frames, so there are 3 full
    // pages plus 1 = 4 pages, the last holding 232 frames; 1024 frames gives 4 pages and
    // LastPageFrames 0.
    LastPageFrames = TotalFrames % FramesPerPage;
    PageCount = TotalFrames / FramesPerPage + (LastPageFrames > 0 ? 1 : 0);
}

int32_t FramesOfPage(int32_t p, int32_t FramesPerPage, int32_t PageCount, int32_t LastPageFrames) {
    // Pages count from 1, and only the last page can be short, and only when there is a remainder;
    // with 4 pages and 232 left over, page 4 gives 232 and pages 1..3 give 256.
    return (p == PageCount && LastPageFrames > 0) ? LastPageFrames : FramesPerPage;
}

void ReadEEGTextPage(const std::string& FileName, int32_t NE, int64_t FirstFrame, int32_t Frames, int32_t Cols,
                     TMatrix& Page) {
    // Cols may exceed NE; the extra columns stay zero from the fill below.
    if (NE < 1 || Frames < 0 || Cols < NE || FirstFrame < 0) throw DimensionError("ReadEEGTextPage");
    TMatrix page;
    AllocMatrix(Frames, Cols, page);
    FillMatrix(page, 0);
    TNumberTextReader reader(FileName);
    // The frames before the page are passed over without reading them as
    // numbers: the whole file was counted when it was loaded.
    const int64_t skip = FirstFrame * NE;
    std::string_view token;
    // For example, a page starting at frame 512 with 32 electrodes passes over 16384 tokens.
    for (int64_t i = 0; i < skip; ++i)
        if (!reader.NextToken(token)) throw StmxError("Too few numbers in " + FileName);
    for (int32_t f = 1; f <= Frames; ++f) {
        float* row = page.Row(f);
        // The numbers are read frame by frame: all NE values of frame 1, then those of frame 2,
        // and so on.
        for (int32_t e = 0; e < NE; ++e) row[e] = static_cast<float>(reader.NextRequired());
    }
    // The page is built locally and moved in at the end, so a throw leaves the caller's Page
    // untouched.
    Page = std::move(page);
}

int64_t StmxFrameCount(const std::string& FileName, int32_t NumVoxels) {
    if (NumVoxels < 1) return 0;
    const int64_t size = FileSizeOf(FileName);
    // Each frame holds one 4-byte float per voxel, and a trailing partial frame is not counted;
    // for example, 10000 bytes with 1000 voxels gives 2 frames.
    return size > 0 ? size / (static_cast<int64_t>(NumVoxels) * 4) : 0;
}

void ReadStmxFramesPage(const std::string& FileName, int32_t NumVoxels, int64_t FirstFrame, int32_t Frames,
                        TMatrix& Series) {
    if (NumVoxels < 1 || Frames < 0 || FirstFrame < 0) throw DimensionError("ReadStmxFramesPage");
    TBinaryInput in(FileName);
    const int64_t frameBytes = static_cast<int64_t>(NumVoxels) * 4;
    // The whole page must lie inside the file before any read; for example, 1000 voxels, first
    // frame 5 and 3 frames need (5 + 3) × 4000 = 32000 bytes.
    if (in.Size() < (FirstFrame + Frames) * frameBytes) throw StmxError("Can't read " + FileName);
    TMatrix series;
    AllocMatrix(Frames, NumVoxels, series);
    // Frames are stored back to back, so frame FirstFrame starts at FirstFrame × frameBytes.
    in.Seek(FirstFrame * frameBytes);
    for (int32_t f = 1; f <= Frames; ++f) in.ReadFloats(series.Row(f), static_cast<size_t>(NumVoxels));
    Series = std::move(series);
}

void ReadCrssPowerPage(const TMatrixArray& Matrices, int32_t NE, int64_t FirstMatrix, int32_t Frames, int32_t Cols,
                       TMatrix& Page) {
    // Page row f takes matrix FirstMatrix + f, up to FirstMatrix + Frames, which is why that sum
    // is checked against Count.
    if (NE < 0 || Frames < 0 || Cols < NE || FirstMatrix < 0 || FirstMatrix + Frames > Matrices.Count())
        throw DimensionError("ReadCrssPowerPage");
    TMatrix page;
    AllocMatrix(Frames, Cols, page);
    FillMatrix(page, 0);
    for (int32_t f = 1; f <= Frames; ++f) {
        const TMatrix& m = Matrices[static_cast<int>(FirstMatrix + f)];
        if (m.Rows < NE || m.Cols < NE) throw DimensionError("ReadCrssPowerPage");
        // Only the diagonal of each matrix is copied: column e of row f takes m[e][e].
        for (int32_t e = 1; e <= NE; ++e) page[f][e] = m[e][e];
    }
    Page = std::move(page);
}

float LargestAbsValue(const TMatrix& Page, int32_t NE) {
    float mx = 0;
    // Only the first NE columns count, never more than the page has. Non-finite values are
    // skipped, so one NaN cannot set the scale, and an all-zero page gives 0.
    const int32_t n = NE < Page.Cols ? NE : Page.Cols;
    for (int32_t r = 1; r <= Page.Rows; ++r) {
        const float* row = Page.Row(r);
        for (int32_t e = 0; e < n; ++e)
            if (std::isfinite(row[e]) && std::fabs(row[e]) > mx) mx = std::fabs(row[e]);
    }
    return mx;
}

// ---------------------------------------------------------------- traces

double TraceRowHeight(int32_t ImageHeight, int32_t Shown) { return static_cast<double>(ImageHeight) / (Shown + 1); }

int32_t TraceRow(int32_t Channel, int32_t FirstChannel, int32_t NE) {
    // Channels past NE are drawn one row further down, leaving an empty row after the electrodes;
    // for example, with NE 19 and first channel 1, channel 19 is row 19 and channel 20 is row 21.
    return Channel <= NE ? Channel - FirstChannel + 1 : Channel - FirstChannel + 2;
}

double TraceScale(float AmplitudeFactor, double RowHeight, float SignalMax) {
    // A zero, negative, NaN or infinite maximum gives a scale of 0, which flattens every trace
    // onto its baseline.
    if (!(SignalMax > 0) || !std::isfinite(SignalMax)) return 0;
    // At an AmplitudeFactor of 1 the largest value reaches 90% of a row; for example, a 100 px row
    // with a maximum of 50 gives 1.8 px per unit.
    const double s = static_cast<double>(AmplitudeFactor) * 0.9 * RowHeight / SignalMax;
    return std::isfinite(s) ? s : 0;
}

namespace {
// Farther than any picture's edge; keeps the rounding within 32 bits.
constexpr double kFarAway = 1e7;
}  // namespace

bool TraceY(int32_t Row, double RowHeight, float Value, double Scale, int32_t& Y) {
    // The value is subtracted because screen y grows downward, so positive values rise above the
    // baseline.
    const double y = Row * RowHeight - static_cast<double>(Value) * Scale;
    if (!std::isfinite(y)) return false;
    // Clamped to ±1e7 before rounding so a huge value still fits int32; a NaN or infinite y
    // returns false and leaves Y unchanged.
    Y = static_cast<int32_t>(RoundHalfEvenE(y < -kFarAway ? -kFarAway : (y > kFarAway ? kFarAway : y)));
    return true;
}

int32_t TraceBaseline(int32_t Row, double RowHeight) {
    return static_cast<int32_t>(RoundHalfEvenE(static_cast<long double>(Row) * RowHeight));
}

int32_t FrameX(int32_t Frame, float PixelsPerFrame, int32_t Margin) {
    // Frame 1 sits at the margin; for example, frame 11 at 2.5 px per frame with a margin of 8
    // lands at 10 × 2.5 + 8 = 33.
    return static_cast<int32_t>(RoundHalfEvenE(static_cast<long double>(Frame - 1) * PixelsPerFrame + Margin));
}

std::string ScaleBoxWidthText(int32_t BoxWidth, float PixelsPerFrame, int32_t DataType, float SamplingRateHz,
                              float FreqResHz, float Offset) {
    // A zero or negative pixel rate, or a time type with no sampling rate, gives no text instead
    // of dividing by zero.
    if (!(PixelsPerFrame > 0)) return std::string();
    const bool time = DataType == 0 || DataType == 2;
    if (time && !(SamplingRateHz > 0)) return std::string();
    // The span is the box width minus 8 px; for example, a 108 px box at 2 px per frame and 500 Hz
    // covers 50 frames = 100 ms, plus Offset.
    const long double x = time ? (BoxWidth - 8) * 1000.0L / (static_cast<long double>(PixelsPerFrame) * SamplingRateHz) + Offset
                               : (BoxWidth - 8) * static_cast<long double>(FreqResHz) / PixelsPerFrame + Offset;
    if (!std::isfinite(x)) return std::string();
    return GeneralText(x, 6) + (time ? "ms" : "Hz");
}

// ---------------------------------------------------------------- settings

namespace {

std::string_view FirstValue(const std::string& line) {
    std::vector<std::string_view> tokens = SplitBlanks(line);
    for (std::string_view t : tokens)
        if (!TrimBlanks(t).empty()) return TrimBlanks(t);
    return std::string_view();
}

bool LineInteger(const std::string& line, int64_t& n) { return ParseInteger(FirstValue(line), n); }

bool LineColor(const std::string& line, TColorRef& c) {
    int64_t n;
    // Colours must fit in 32 unsigned bits; anything else fails the line.
    if (!LineInteger(line, n) || n < 0 || n > 0xFFFFFFFFLL) return false;
    c = static_cast<TColorRef>(n);
    return true;
}

bool LineFlag(const std::string& line, bool& b) {
    int64_t n;
    if (!LineInteger(line, n)) return false;
    // Only 1 counts as true; any other integer gives false, but the line still succeeds.
    b = n == 1;
    return true;
}

bool LineCount(const std::string& line, int32_t lo, int32_t hi, int32_t& v) {
    int64_t n;
    if (!LineInteger(line, n)) return false;
    // Out-of-range counts are clamped rather than refused: a size of 0 becomes 1, and a page of
    // 5000 frames becomes 2048.
    v = static_cast<int32_t>(n < lo ? lo : (n > hi ? hi : n));
    return true;
}

bool LineReal(const std::string& line, float& x) {
    double d;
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
    lines.resize(14);  // missing lines read as bad lines
    TSignalsSettings r;
    TFontChoice& f = r.Font;
    // The flags are cleared first, so a reading that stops before their lines leaves them off.
    f.Bold = f.Italic = f.Underline = f.StrikeOut = false;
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
    // Whatever was read before the first bad line is kept, the rest stays at its defaults, and
    // true is returned; only an unreadable file returns false, with all defaults.
    S = r;
    return true;
}

bool SaveSignalsSettings(const std::string& FileName, const TSignalsSettings& S) {
    try {
        TTextWriter w(FileName);
        const TFontChoice& f = S.Font;
        // Written in the fourteen-line order LoadSignalsSettings reads: three colours, font
        // colour, family, size, four flags, frames per page, pen width, then the two filter
        // limits.
        w.PutInt(S.EEGColor).EndLine().PutInt(S.GFPColor).EndLine().PutInt(S.BackgroundColor).EndLine();
        w.PutInt(f.Color).EndLine().Line(f.Family).PutInt(f.Size).EndLine();
        w.PutInt(f.Bold ? 1 : 0).EndLine().PutInt(f.Italic ? 1 : 0).EndLine();
        w.PutInt(f.Underline ? 1 : 0).EndLine().PutInt(f.StrikeOut ? 1 : 0).EndLine();
        w.PutInt(S.FramesPerPage).EndLine().PutInt(S.PenWidth).EndLine();
        w.Line(SciText23(S.FilterLowHz)).Line(SciText23(S.FilterHighHz));
        w.Commit();
        return true;
    } catch (const StmxError&) {
        // A write failure is reported only through the false return; no message is shown here.
        return false;
    }
}
