#pragma once
// The signals window's pages without widgets: page geometry, the page
// readers of the three data kinds, the trace geometry of the drawing, and
// the display settings file "EEG.Info".
//
// A file of TotalFrames frames shown FramesPerPage frames a page has
// TotalFrames div FramesPerPage pages, one more holding the LastPageFrames
// (= TotalFrames mod FramesPerPage) last frames when that is > 0. Frame f
// (1-based) of page p is frame (p - 1) * FramesPerPage + f of the file.
#include <cstdint>
#include <string>

#include "Progress.h"
#include "UserInterface.h"
#include "uMatToolsDynSingle33.h"

// ---------------------------------------------------------------- pages

void ComputePageCount(int32_t TotalFrames, int32_t FramesPerPage, int32_t& PageCount, int32_t& LastPageFrames);
// Frames of page p (1..PageCount).
int32_t FramesOfPage(int32_t p, int32_t FramesPerPage, int32_t PageCount, int32_t LastPageFrames);
// The file's frame number (0-based) of the first frame of page p.
inline int64_t FirstFrameOfPage(int32_t p, int32_t FramesPerPage) {
    return static_cast<int64_t>(p - 1) * FramesPerPage;
}

// Page := frames x Cols zeros, columns 1..NE of row f holding frame
// FirstFrame + f of an EEG/ERP text (NE whitespace-separated numbers a
// frame; line breaks are blanks). Throws StmxError naming the file when it
// does not open, ends early or holds a token that is not a number in the
// frames read; Page is unchanged then. The job's events run at every block
// of the file read (the frames before the page are read through).
void ReadEEGTextPage(const std::string& FileName, int32_t NE, int64_t FirstFrame, int32_t Frames, int32_t Cols,
                     TMatrix& Page, TProgress& Progress);
// Frames of NumVoxels float32 values in a source-image file (size div
// NumVoxels * 4; a trailing incomplete frame does not count); 0 when
// NumVoxels < 1. Throws StmxError naming the file when it does not open.
int64_t StmxFrameCount(const std::string& FileName, int32_t NumVoxels);
// Series := frames x NumVoxels, row f holding frame FirstFrame + f of a
// source-image file (read from byte FirstFrame * NumVoxels * 4). Throws
// StmxError naming the file when it does not open or is too short; Series
// is unchanged then. The job's events run at every frame read.
void ReadStmxFramesPage(const std::string& FileName, int32_t NumVoxels, int64_t FirstFrame, int32_t Frames,
                        TMatrix& Series, TProgress& Progress);
// Page := frames x Cols zeros, column e of row f holding the power (the
// diagonal element (e, e)) of matrix FirstMatrix + f (1-based matrices) of
// Matrices, e = 1..NE.
void ReadCrssPowerPage(const TMatrixArray& Matrices, int32_t NE, int64_t FirstMatrix, int32_t Frames, int32_t Cols,
                       TMatrix& Page);
// The largest absolute finite value of columns 1..NE over the rows of Page
// (0 when there is none).
float LargestAbsValue(const TMatrix& Page, int32_t NE);

// ---------------------------------------------------------------- pipeline

// Time derivative over the rows of the first NE columns. Order 1: row r :=
// row r - row r-1 (r = rows down to 2), row 1 := 0. Order 2: row r := row r
// + row r-2 - 2 row r-1 (r = rows down to 3), rows 1 and 2 := 0. Other
// orders change nothing.
void TimeDerivativePage(TMatrix& Page, int32_t NE, int32_t Order);
// Band-pass of each of the first NE columns over the rows (zero-phase, by
// FFT bins). Low below 0 becomes 0, High above the Nyquist frequency of the
// padded length becomes that frequency (both handed back). Nothing at a
// rate that is not > 0.
void BandPassPage(int32_t NE, TMatrix& M, float& Rate, float& Low, float& High);
// Each of the first Rows rows: its first N values minus their mean. Each of
// the first N columns: minus its mean over the first Rows rows. Means in
// extended precision; the columns after N are left as they are.
void SubtractRowMeans(int32_t Rows, int32_t N, TMatrix& M);
void SubtractColumnMeans(int32_t Rows, int32_t N, TMatrix& M);
// Per frame of an EEG/ERP page (electrodes v_1..v_NE): m := the mean, GFP :=
// sqrt(sum (v_e - m)^2 / NE); with AvRef the values become v_e - m; mx :=
// the largest absolute value (after the reference). Column NE+1 := GFP,
// NE+2 := mx; SignalMaxGFP and SignalMax := their page maxima. With AvRef
// and UnitGFP each frame is then divided by its GFP (a frame of GFP 0,
// which is all zeros then, stays). Then column NE+1 is scaled so that its
// page maximum is SignalMax.
void EEGFrameSummaries(TMatrix& Page, int32_t NE, bool AvRef, bool UnitGFP, float& SignalMax, float& SignalMaxGFP);
// Per frame of a cross-spectrum page: column NE+1 := the mean power, NE+2 :=
// the largest power; the page maxima; column NE+1 scaled to SignalMax.
void CrssFrameSummaries(TMatrix& Page, int32_t NE, float& SignalMax, float& SignalMaxGFP);
// Column Col of every row := value * Target / PageMax (extended precision);
// all 0 when PageMax is 0 or not finite.
void ScaleColumn(TMatrix& Page, int32_t Col, float Target, float PageMax);
// Column Col of every row := Series[row][Voxel] * Target / PageMax; all 0
// when PageMax is 0 or not finite, or the series has no such voxel or row.
void SourceTraceColumn(TMatrix& Page, int32_t Col, const TMatrix& Series, int32_t Voxel, float Target, float PageMax);

// ---------------------------------------------------------------- traces

// The trace drawing: n channels shown on an image H pixels high get rows of
// height H / (n + 1). The electrode channel c (c <= NE) is drawn on row
// k = c - FirstChannel + 1; the other channels leave one empty row, k =
// c - FirstChannel + 2. A value v is drawn at y = Round(k * rowH - v *
// scale), scale = AmplitudeFactor * 0.9 * rowH / SignalMax (0 when
// SignalMax is not > 0: flat traces); frame f at x = Round((f - 1) *
// PixelsPerFrame + Margin).
double TraceRowHeight(int32_t ImageHeight, int32_t Shown);
int32_t TraceRow(int32_t Channel, int32_t FirstChannel, int32_t NE);
double TraceScale(float AmplitudeFactor, double RowHeight, float SignalMax);
// False (y untouched) when the value cannot be drawn (it is not finite, or
// lies beyond any picture).
bool TraceY(int32_t Row, double RowHeight, float Value, double Scale, int32_t& Y);
int32_t TraceBaseline(int32_t Row, double RowHeight);
int32_t FrameX(int32_t Frame, float PixelsPerFrame, int32_t Margin);
// The scale box's width in time ("222.609ms": (BoxWidth - 8) * 1000 /
// (PixelsPerFrame * SamplingRateHz) + Offset, data types 0 and 2) or in
// frequency ((BoxWidth - 8) * FreqResHz / PixelsPerFrame + Offset, "Hz",
// data types 1 and 3); "" without a sampling rate (time) or pixel width.
std::string ScaleBoxWidthText(int32_t BoxWidth, float PixelsPerFrame, int32_t DataType, float SamplingRateHz,
                              float FreqResHz, float Offset);

// ---------------------------------------------------------------- settings

// The display settings kept in SysDir + "EEG.Info": 14 lines, one value a
// line (the first value of the line is read; line 5 is the whole line):
// trace, summary and background colours (red in the low byte), font colour,
// font name, size, bold, italic, underline, strikeout (1 or 0), frames per
// page, pen width, then the filter limits in the 23-character real form.
struct TSignalsSettings {
    TColorRef EEGColor = 0;
    TColorRef GFPColor = 16711680;          // blue
    TColorRef BackgroundColor = 16777215;  // white
    TFontChoice Font = DefaultTraceFont();
    int32_t FramesPerPage = 512;  // 3..2048
    int32_t PenWidth = 1;         // >= 1
    float FilterLowHz = 1.5f;
    float FilterHighHz = 30.0f;

    static TFontChoice DefaultTraceFont() {
        TFontChoice f;
        f.Family = "MS Sans Serif";
        f.Size = 8;
        return f;
    }
};

inline const std::string SignalsSettingsName = "EEG.Info";

// Reads a settings file into S. False (S := the defaults) when it does not
// open. Values are clamped (frames per page 3..2048, pen width and font size
// at least 1); from the first line that cannot be read on, the defaults
// stay, without an error.
bool LoadSignalsSettings(const std::string& FileName, TSignalsSettings& S);
// Writes the 14 lines (CR LF); false, without a message, when the file
// cannot be written.
bool SaveSignalsSettings(const std::string& FileName, const TSignalsSettings& S);
