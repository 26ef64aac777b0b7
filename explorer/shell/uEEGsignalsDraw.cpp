// The signals window's drawing, display settings and the commands that
// change what is shown (part of uEEGsignals).
#include <QFontMetrics>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "AppUserInterface.h"
#include "FontFamilies.h"
#include "JobNotices.h"
#include "SafeOutput.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "uEEGsignals.h"
#include "uGetValModal.h"
#include "uInitDir01.h"
#include "uScalpStuff.h"
#include "uSignalsPage.h"
#include "uTOMIRAexplorer.h"

namespace {

// Kept in ExeDir. ReadUserMode treats a missing file or a leading 1 as true. SaveUserMode writes 1
// while the button reads "Advanced", which is the text ShowUserMode(true) sets, so the mode
// round-trips.
const std::string kUserModeName = "Novice.txt";

QFont FontOf(const TFontChoice& f) {
    QFont font = PictureFont(f.Family, f.Size);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.StrikeOut);
    return font;
}

}  // namespace

// ---------------------------------------------------------------- drawing

void TEEGsignals::ClearTraceImage() {
    // Fills the background and outlines the image with a one-pixel EEGColor border; width - 1
    // keeps the outline inside the image.
    if (TraceBitmap.isNull()) return;
    QPainter p(&TraceBitmap);
    p.setPen(QPen(ColorOfRef(EEGColor), 1));
    p.setBrush(ColorOfRef(BackgroundColor));
    p.drawRect(0, 0, TraceBitmap.width() - 1, TraceBitmap.height() - 1);
}

// A new image discards every earlier drawing, including cursor inversions. Redraw then repaints
// the traces and re-inverts cursors from the current pixels, so those pixels must already be up to
// date.
void TEEGsignals::RebuildTraceBitmap() {
    TraceBitmap = QImage(Image->size(), QImage::Format_RGB32);
    Image->SetPicture(&TraceBitmap);
    ClearTraceImage();
    if (HasDataFile()) Redraw();
}

void TEEGsignals::Redraw() {
    const TSession& s = main_.Session;
    // The file checked follows DataType: 0 EEG, 1 Crss, anything else Stmx.
    const std::string& file = s.DataType == 0 ? s.EEGFileName : (s.DataType == 1 ? s.CrssFileName : s.StmxFileName);
    if (file.empty()) return;
    ClearTraceImage();
    if (Page.Rows > 0) {
        QPainter p(&TraceBitmap);
        const int32_t NE = s.NumElectrodes;
        const int32_t n = NeShownTrackBar->value();
        const double rowH = TraceRowHeight(TraceBitmap.height(), n);
        const double scale = TraceScale(AmplitudeFactor, rowH, SignalMax);
        const QColor eeg = ColorOfRef(EEGColor), gfp = ColorOfRef(GFPColor), back = ColorOfRef(BackgroundColor);
        const int32_t last = std::min(FirstChannel + n - 1, Page.Cols);
        const int32_t xLast = FrameX(Page.Rows, PixelsPerFrame, Margin);
        for (int32_t c = FirstChannel; c <= last; ++c) {
            const int32_t k = TraceRow(c, FirstChannel, NE);
            p.setPen(QPen(c <= NE ? eeg : gfp, PenWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            // A value that cannot be drawn breaks the trace.
            bool drawing = false;
            QPoint from;
            for (int32_t f = 1; f <= Page.Rows; ++f) {
                int32_t y;
                if (!TraceY(k, rowH, Page[f][c], scale, y)) {
                    drawing = false;
                    continue;
                }
                const QPoint to(FrameX(f, PixelsPerFrame, Margin), y);
                // A one-frame page has no lines to draw, so each point becomes a filled dot of
                // radius 3. The brush goes back to the background afterwards.
                if (Page.Rows == 1) {
                    p.setBrush(eeg);
                    p.drawEllipse(to, 3, 3);
                    p.setBrush(back);
                } else if (drawing) {
                    p.drawLine(from, to);
                }
                from = to;
                drawing = true;
            }
            // The button's text doubles as the zero-line state.
            if (ZeroButt->text() == "ZeroIsOn") {
                const int32_t y0 = TraceBaseline(k, rowH);
                p.drawLine(Margin, y0, xLast, y0);
            }
        }
        p.setPen(gfp);
    }
    DrawChannelLabels();
    // Cursors are inverted after traces and labels. Drawing over an inverted column later would
    // break the erase-by-reinversion.
    DrawCursors();
    Image->update();
    DrawScales();
}

void TEEGsignals::DrawChannelLabels() {
    if (TraceBitmap.isNull() || Page.Rows == 0) return;
    const int32_t NE = main_.Session.NumElectrodes;
    const int32_t n = NeShownTrackBar->value();
    const double rowH = TraceRowHeight(TraceBitmap.height(), n);
    QPainter p(&TraceBitmap);
    p.setFont(FontOf(ImageFont));
    p.setPen(ColorOfRef(ImageFont.Color));
    p.setBackground(ColorOfRef(BackgroundColor));
    // The opaque background lets labels cover the traces beneath them.
    p.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics fm(p.font());
    for (int32_t c = FirstChannel; c <= FirstChannel + n - 1; ++c) {
        const QString text = QStr(ElectrodeLabels[c]);
        const int w = fm.horizontalAdvance(text), h = fm.height();
        const int y = TraceBaseline(TraceRow(c, FirstChannel, NE), rowH);
        // Electrode labels are centred on their baseline, while later channels sit above theirs.
        // Electrodes and the first extra channel are right-aligned against Margin; the rest start
        // at x 5.
        const int dy = c <= NE ? h / 2 : h + 2;
        const int x = c <= NE + 1 ? Margin - w - 2 : 5;
        p.drawText(QRect(x, y - dy, w, h), Qt::AlignLeft | Qt::AlignTop, text);
    }
}

void TEEGsignals::DrawScales() {
    if (ScaleBitmap.isNull()) return;
    const TSession& s = main_.Session;
    const int W = ScaleBitmap.width(), H = ScaleBitmap.height();
    QPainter p(&ScaleBitmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, W - 1, H - 1);
    p.drawLine(4, H - 4, W - 4, H - 4);
    p.drawLine(4, H - 4, 4, 4);
    if (HasDataFile()) {
        p.setFont(PictureFont("MS Sans Serif", 8));
        const QFontMetrics fm(p.font());
        auto text = [&](int x, int y, const std::string& t) { p.drawText(x, y + fm.ascent(), QStr(t)); };
        const bool time = s.DataType == 0 || s.DataType == 2;
        const std::string width =
            ScaleBoxWidthText(W, PixelsPerFrame, s.DataType, s.SamplingRateHz, s.FreqResHz, s.Offset);
        if (!width.empty()) text(20, H - 18, width);
        // The height of the box in the traces' units.
        const double rowH = TraceRowHeight(TraceBitmap.height(), NeShownTrackBar->value());
        const double unit = static_cast<double>(AmplitudeFactor) * 0.9 * rowH;
        // AmplitudeFactor * 0.9 * rowH pixels stand for SignalMax, and the box is H - 8 pixels
        // tall. With H 108, SignalMax 50, factor 1 and rowH 100, the unit is 90 px and the box
        // shows 100 * 50 / 90 ≈ 55.6.
        const double amplitude = unit > 0 ? (H - 8) * std::max(0.0f, SignalMax) / unit : 0;
        if (std::isfinite(amplitude) && (s.DataType == 0 || s.DataType == 1)) {
            text(8, 2, s.DataType == 0 ? "microV" : "microV^2/Hz");
            text(8, 14, GeneralText(amplitude, 6));
        }
        // A second amplitude, based on the slice viewer's PageMax, is shown when a TM or Stmx file
        // is open.
        if ((!s.TMFileName.empty() || !s.StmxFileName.empty()) && SliceViewer()) {
            const double amplitude2 = unit > 0 ? (H - 8) * static_cast<double>(SliceViewer()->Data.PageMax) / unit : 0;
            if (std::isfinite(amplitude2)) {
                text(8, 36, time ? "StdCrDn^2" : "StdCrDn^2/Hz");
                text(8, 48, GeneralText(amplitude2, 6));
            }
        }
    }
    p.end();
    Image2->update();
}

// ---------------------------------------------------------------- settings

TSignalsSettings TEEGsignals::CurrentSettings() const {
    // CurrentSettings and ApplySettings mirror the same eight fields; a new setting must be added
    // to both to persist.
    TSignalsSettings s;
    s.EEGColor = EEGColor;
    s.GFPColor = GFPColor;
    s.BackgroundColor = BackgroundColor;
    s.Font = ImageFont;
    s.FramesPerPage = FramesPerPage;
    s.PenWidth = PenWidth;
    s.FilterLowHz = FilterLowHz;
    s.FilterHighHz = FilterHighHz;
    return s;
}

void TEEGsignals::ApplySettings(const TSignalsSettings& s) {
    EEGColor = s.EEGColor;
    GFPColor = s.GFPColor;
    BackgroundColor = s.BackgroundColor;
    ImageFont = s.Font;
    FramesPerPage = s.FramesPerPage;
    PenWidth = s.PenWidth;
    FilterLowHz = s.FilterLowHz;
    FilterHighHz = s.FilterHighHz;
}

void TEEGsignals::LoadSettings() {
    TSignalsSettings s;
    LoadSignalsSettings(SettingsFileName, s);
    ApplySettings(s);
    ShowPageCaptions();
}

void TEEGsignals::SaveSettings() { SaveSignalsSettings(SettingsFileName, CurrentSettings()); }

bool TEEGsignals::ReadUserMode() {
    const std::string name = ExeDir + kUserModeName;
    // A missing or empty file means true. A read error gives false.
    if (!FileExistsNonEmpty(name)) return true;
    try {
        TNumberTextReader r(name);
        std::string_view token;
        int64_t n;
        return r.NextToken(token) && ParseInteger(token, n) && n == 1;
    } catch (const StmxError&) {
        return false;
    }
}

void TEEGsignals::SaveUserMode() {
    try {
        TSafeOutputFile out(ExeDir + kUserModeName);
        out.Write(AdvButt->text() == "Advanced" ? "1" : "0", 1);
        out.Commit();
    } catch (const std::exception&) {
        // Not reported (nor a Stop read in its commit): the next start
        // opens in the default mode.
    }
}

// ---------------------------------------------------------------- commands

void TEEGsignals::FormResize() {
    // Width 540, Margin 40 and 200 frames give 2.5 px per frame. Marks are re-pixelled before the
    // rebuild so the redrawn cursors use the new scale.
    PixelsPerFrame = static_cast<float>(Image->width() - Margin) / FramesPerPage;
    MarksToPixels();
    RebuildTraceBitmap();
    NeShownTrackBar->resize(NeShownTrackBar->width(), Panel1NeShown->height() / 2);
}

void TEEGsignals::FormMouseWheel(int delta, QPoint pos) {
    // The test is in this widget's coordinates, so the image's origin is mapped into them.
    const QRect r(Image->mapTo(this, QPoint(0, 0)), Image->size());
    // Edges included: left .. left + width, top .. top + height.
    if (pos.x() < r.left() || pos.x() > r.left() + r.width() || pos.y() < r.top() || pos.y() > r.top() + r.height())
        return;
    // A delta of 1 or more enlarges; zero or negative shrinks.
    if (delta >= 1)
        AmplitudeFactor *= 1.1f;
    else
        AmplitudeFactor /= 1.1f;
    Redraw();
}

void TEEGsignals::VoltScale1Click(bool up) {
    if (up)
        AmplitudeFactor *= 1.1f;
    else
        AmplitudeFactor /= 1.1f;
    Redraw();
}

void TEEGsignals::VoltScale2Click(bool up) {
    // A coarser step than VoltScale1's 1.1.
    if (up)
        AmplitudeFactor *= 3.1f;
    else
        AmplitudeFactor /= 3.1f;
    Redraw();
}

void TEEGsignals::ScrollBarElctrdsScroll(int32_t position) {
    FirstChannel = position;
    Redraw();
}

// Keeps the shown window inside 1..channels. With 32 channels, 10 shown and FirstChannel 28, 28 +
// 9 > 32, so FirstChannel becomes 23 and the scroll range becomes 1..23.
void TEEGsignals::NeShownTrackBarScroll(int32_t shown) {
    const int32_t channels = NeShownTrackBar->maximum();
    ScrollBarElctrds->setRange(1, std::max(1, channels - shown + 1));
    if (FirstChannel + shown - 1 > channels) FirstChannel = std::max(1, channels - shown + 1);
    ScrollBarElctrds->setValue(FirstChannel);
    Redraw();
}

namespace {
// A cancelled dialog leaves the field unchanged; the callers still save and redraw.
void ChooseAndSet(TColorRef& field) {
    TColorRef c = field;
    if (UI().ChooseColor(c)) field = c;
}
}  // namespace

void TEEGsignals::EEGcolClick() {
    ChooseAndSet(EEGColor);
    SaveSettings();
    Redraw();
}

void TEEGsignals::GFPcolClick() {
    ChooseAndSet(GFPColor);
    SaveSettings();
    Redraw();
}

void TEEGsignals::BgrColClick() {
    ChooseAndSet(BackgroundColor);
    SaveSettings();
    Redraw();
}

void TEEGsignals::Font1Click() {
    TFontChoice f = ImageFont;
    if (UI().ChooseFont(f)) {
        // A size below 1 is raised to 1.
        if (f.Size < 1) f.Size = 1;
        ImageFont = f;
    }
    SaveSettings();
    Redraw();
}

void TEEGsignals::PenPlusClick() {
    ++PenWidth;
    SaveSettings();
    Redraw();
}

void TEEGsignals::PenMinusClick() {
    // Pen width never goes below 1.
    if (PenWidth <= 1) return;
    --PenWidth;
    SaveSettings();
    Redraw();
}

// Reloads the current page for the DataType. A failure is shown as the end of the page's job
// instead of escaping the handler.
void TEEGsignals::ReprocessPage() {
    const int32_t p = ScrollBarTime->value();
    try {
        switch (main_.Session.DataType) {
        case 0: ProcessEEGPage(p); break;
        case 1: ProcessCrssPage(p); break;
        default: LoadStmxPage(p); break;
        }
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));  // the page's job ended with it
    }
}

void TEEGsignals::ZeroButtClick() {
    // Toggling reprocesses the page rather than only redrawing it.
    ZeroButt->setText(ZeroButt->text() == "ZeroIsOff" ? "ZeroIsOn" : "ZeroIsOff");
    ReprocessPage();
}

void TEEGsignals::ToolButton10Click() {
    if (MdiWindow()) MdiWindow()->showMaximized();
}

// The caption is set and saved, then the pixel scale is recomputed from the new FramesPerPage
// before the file of the current DataType is reloaded.
void TEEGsignals::ReloadForNewPageSize() {
    TFsPerPageTxt->setText(QString::number(FramesPerPage));
    SaveSettings();
    PixelsPerFrame = static_cast<float>(Image->width() - Margin) / FramesPerPage;
    const TSession& s = main_.Session;
    if (s.DataType == 0 && !s.EEGFileName.empty())
        LoadEEGFile();
    else if (s.DataType == 1 && !s.CrssFileName.empty())
        LoadCrssFile();
    else if (s.DataType >= 2)
        LoadStmxFile();
}

void TEEGsignals::TFsPerPageTxtClick() {
    ClearallTOMIRAsignals1Click();
    // The modal accepts 3..2048 frames per page.
    FramesPerPage = GetIntValueModal("Type in value", "Number of time frames per page", FramesPerPage, 3, 2048);
    ReloadForNewPageSize();
}

void TEEGsignals::AdjustTFsPerPageClick() {
    // Fits the whole recording on one page, but only when it has 2..2047 frames and the page size
    // differs.
    if (Page.Rows == 0 || TotalFrames == FramesPerPage || TotalFrames <= 1 || TotalFrames >= 2048) return;
    ClearallTOMIRAsignals1Click();
    FramesPerPage = TotalFrames;
    ReloadForNewPageSize();
}

void TEEGsignals::ShowUserMode(bool novice) {
    AdvButt->setText(novice ? "Advanced" : "Novice");
    SetToolButtonVisible(ExtrasButt, !novice);
    SetToolButtonVisible(StmxExtraButt, !novice);
}

void TEEGsignals::AdvButtClick() {
    // The button toggles: its text "Novice" means advanced mode is on, so clicking switches to
    // novice. Extras are reset to None, the page is reprocessed, and the mode is saved.
    ShowUserMode(AdvButt->text() == "Novice");
    SetEEGExtra(TEEGExtra::None);
    SetStmxExtra(TStmxExtra::None);
    try {
        ProcessEEGPage(ScrollBarTime->value());
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));  // the page's job ended with it
    }
    SaveUserMode();
}
