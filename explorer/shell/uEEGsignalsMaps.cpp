// What the other views show at the signals window's cursors: the scalp
// values and source images of one frame, of the difference of two frames or
// of the average of an interval; the animation from cursor to cursor; the
// source traces (part of uEEGsignals).
#include <QAction>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "ShellWidgets.h"
#include "uEEGsignals.h"
#include "uScalpStuff.h"
#include "uSignalsPage.h"
#include "uTOMIRAexplorer.h"

namespace {

// Pads the decimal text with leading zeros to at least three characters: 7 gives "007", 42 gives
// "042", and 1234 stays "1234". The animation uses it to number the saved image of each frame.
std::string Padded3(int32_t n) {
    std::string s = std::to_string(n);
    while (s.size() < 3) s = "0" + s;
    return s;
}

// dest[1..n] := row r of m (columns 1..n).
void CopyRow(float* dest, const TMatrix& m, int32_t r, int32_t n) {
    // Row(r) is read as the start of n consecutive floats. The caller must already have checked r
    // and n with HasRows, because nothing here checks bounds.
    const float* row = m.Row(r);
    std::copy(row, row + n, dest);
}

// dest[1..n] := row r1 - row r2.
void DifferenceOfRows(float* dest, const TMatrix& m, int32_t r1, int32_t r2, int32_t n) {
    // The order is row r1 minus row r2, so the map is cursor 1 minus cursor 2. For example, 3 at
    // cursor 1 and 5 at cursor 2 give -2. dest may be the live image or electrode buffer, and it
    // is overwritten in place.
    const float* a = m.Row(r1);
    const float* b = m.Row(r2);
    for (int32_t i = 0; i < n; ++i) dest[i] = a[i] - b[i];
}

// dest[1..n] := the mean of rows a..b, summed in single precision in dest.
void MeanOfRows(float* dest, const TMatrix& m, int32_t a, int32_t b, int32_t n) {
    // dest is zeroed first because it is also the accumulator. The divisor b - a + 1 counts both
    // ends: rows 3..5 give 3. Callers pass a <= b by sorting the two cursors with min and max.
    std::fill(dest, dest + n, 0.0f);
    for (int32_t r = a; r <= b; ++r) {
        const float* row = m.Row(r);
        for (int32_t i = 0; i < n; ++i) dest[i] += row[i];
    }
    const float count = static_cast<float>(b - a + 1);
    for (int32_t i = 0; i < n; ++i) dest[i] /= count;
}

// Because both ends are checked against 1..Rows, every row between them is also in range. When the
// check fails, the callers skip the copy and the destination keeps what it held. For example, with
// Rows = 100 and r2 = 120, the previous map stays.
bool HasRows(const TMatrix& m, int32_t r1, int32_t r2, int32_t cols) {
    return r1 >= 1 && r2 >= 1 && r1 <= m.Rows && r2 <= m.Rows && cols <= m.Cols;
}

}  // namespace

void TEEGsignals::ConnectMaps() {
    // The popup items are found by object name. A pointer-to-member lets one lambda wire each of
    // the three Clear handlers.
    auto item = [this](const char* name, void (TEEGsignals::*handler)()) {
        QAction* a = ClearTomirasPopUp->findChild<QAction*>(name);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    item("ClearfirstTOMIRAsignal1", &TEEGsignals::ClearfirstTOMIRAsignal1Click);
    item("ClearlastTOMIRAsignal1", &TEEGsignals::ClearlastTOMIRAsignal1Click);
    item("ClearallTOMIRAsignals1", &TEEGsignals::ClearallTOMIRAsignals1Click);
    connect(AnimationButt, &QToolButton::clicked, this, [this] { AnimationButtClick(); });
    connect(AnimationTimer, &QTimer::timeout, this, [this] { AnimationTimerTimer(); });
}

// ---------------------------------------------------------------- common steps

void TEEGsignals::HideMapCaptions() {
    SetToolButtonVisible(AnimationButt, false);
    // Hides the captions of the up to five views. Any view that is not open (null) is skipped.
    for (TImageViewForm* w : std::initializer_list<TImageViewForm*>{main_.ThreeDsurf1, main_.ThreeDsurf2,
                                                                     main_.TwoDsurf, main_.AllAxialSlices,
                                                                     main_.SliceViewer})
        if (w) SetToolButtonVisible(w->DeltaVlab, false);
}

void TEEGsignals::ShowMapCaption(const std::string& caption, const std::string& scalpMapCaption) {
    for (TImageViewForm* w : std::initializer_list<TImageViewForm*>{main_.ThreeDsurf1, main_.ThreeDsurf2,
                                                                     main_.TwoDsurf, main_.AllAxialSlices,
                                                                     main_.SliceViewer})
        if (w) {
            // The 2D scalp view gets the scalp caption, and every other view gets the image
            // caption. The Crss case uses this split to label "Difference TOMIRA" and "Difference
            // scalp map" at the same time.
            w->DeltaVlab->setText(QStr(w == main_.TwoDsurf ? scalpMapCaption : caption));
            SetToolButtonVisible(w->DeltaVlab, true);
        }
}

void TEEGsignals::ScaleTheScalp() {
    // Runs only when the colour scale exists and its self-max box is ticked. Otherwise the scale
    // keeps whatever maximum it had.
    if (!main_.EEGColorScale || !main_.EEGColorScale->SelfMaxChk->isChecked()) return;
    // Only the first min(NumElectrodes, Count) values are scanned, using 1-based indexing.
    const int32_t n = std::min(S().NumElectrodes, ElectrodeValues.Count);
    float m = 0;
    for (int32_t e = 1; e <= n; ++e)
        if (std::fabs(ElectrodeValues[e]) > m) m = std::fabs(ElectrodeValues[e]);
    // The scale maximum is the largest absolute value, so {-3, 2} gives 3. If the maximum is zero
    // or not finite, 1 is used in its place.
    main_.EEGColorScale->SetScaleMax(m == 0 || !std::isfinite(m) ? 1.0f : m);
}

void TEEGsignals::EnsureCurrentImage() {
    TSliceViewer* viewer = SliceViewer();
    const int32_t nv = S().NumVoxels;
    // The buffer is reallocated only when it is smaller than the voxel count. A buffer that is
    // already large enough keeps its size and contents.
    if (!viewer || viewer->Data.CurrentImage.Count >= nv) return;
    FreeVector(viewer->Data.CurrentImage);
    // The new buffer holds three times the voxel count and is zeroed. For example, 1000 voxels
    // gives 3000 zeroed floats.
    AllocVector(3 * nv, viewer->Data.CurrentImage);
    FillVector(viewer->Data.CurrentImage, 0);
}

// ---------------------------------------------------------------- maps

void TEEGsignals::UpdateMaps() {
    // Between the button press and the first tick, the timer is active but Started is still false,
    // so nothing is drawn.
    if (AnimationRunning()) {
        // Cursor 2 is set aside while the animation runs: its frame (cursor 1)
        // is the map, and "Stop animation" and the "Animating" captions stay.
        if (anim_.Started) ShowMapsAtMark1();
        return;
    }
    // DataType 0 goes to the EEG maps, 1 goes to the Crss maps, and any other value goes to the
    // Stmx maps.
    switch (S().DataType) {
    case 0: ComputeEEGMaps(); break;
    case 1: ComputeCrssMaps(); break;
    default: ComputeStmxMaps(); break;
    }
}

void TEEGsignals::ComputeEEGMaps() {
    const int32_t NE = S().NumElectrodes;
    // A zero pixel position for cursor 1 means no cursor is placed, so only the captions are
    // hidden.
    if (Mark1X == 0 || Page.Rows == 0 || NE < 1) {
        HideMapCaptions();
        return;
    }
    EnsureElectrodeValues(NE);
    TSliceViewer* viewer = SliceViewer();
    // There are three cases. With one cursor, the frame is shown. With two cursors and
    // IntervalMode 0, the difference is shown and animation is offered. With two cursors and any
    // other mode, the inclusive average is shown.
    if (Mark2X == 0) {
        HideMapCaptions();
        if (HasRows(Page, Mark1Frame, Mark1Frame, NE)) CopyRow(ElectrodeValues.Items, Page, Mark1Frame, NE);
        // With a single cursor, the viewer shows its stored series frame, not an image computed
        // from the scalp values.
        if (viewer) viewer->ShowSeriesFrame(Mark1Frame);
    } else if (IntervalMode == 0) {
        SetToolButtonVisible(AnimationButt, true);
        ShowMapCaption("Difference scalp map", "Difference scalp map");
        if (HasRows(Page, Mark1Frame, Mark2Frame, NE))
            DifferenceOfRows(ElectrodeValues.Items, Page, Mark1Frame, Mark2Frame, NE);
        if (viewer) viewer->ComputeImageFromScalp();
    } else {
        SetToolButtonVisible(AnimationButt, false);
        ShowMapCaption("Average scalp map", "Average scalp map");
        // The cursors may be set in either order. Cursors at frames 40 and 12 average frames
        // 12..40.
        const int32_t a = std::min(Mark1Frame, Mark2Frame), b = std::max(Mark1Frame, Mark2Frame);
        if (HasRows(Page, a, b, NE)) MeanOfRows(ElectrodeValues.Items, Page, a, b, NE);
        if (viewer) viewer->ComputeImageFromScalp();
    }
    // Scaling comes before interpolation so the interpolated scalp is drawn against the new
    // maximum.
    ScaleTheScalp();
    InterpolateScalp();
}

void TEEGsignals::ComputeCrssMaps() {
    const TSession& s = S();
    const int32_t NE = s.NumElectrodes, NV = s.NumVoxels;
    if (Mark1X == 0 || Page.Rows == 0) {
        HideMapCaptions();
        return;
    }
    EnsureElectrodeValues(NE);
    // The buffer must be ensured before its Items pointer is taken below. A reallocation
    // afterwards would leave that pointer dangling.
    EnsureCurrentImage();
    TSliceViewer* viewer = SliceViewer();
    const TMatrix* series = viewer ? &viewer->Data.ImageSeries : nullptr;
    float* image = viewer ? viewer->Data.CurrentImage.Items : nullptr;
    // The image and the scalp are gated independently. The image needs a TM file and a buffer. The
    // scalp needs an electrode file and at least one electrode.
    const bool withImage = !s.TMFileName.empty() && image;
    const bool withScalp = !s.ElectrodeFileName.empty() && NE >= 1;
    if (Mark2X == 0) {
        HideMapCaptions();
        if (withImage && HasRows(*series, Mark1Frame, Mark1Frame, NV)) CopyRow(image, *series, Mark1Frame, NV);
        if (withScalp && HasRows(Page, Mark1Frame, Mark1Frame, NE))
            CopyRow(ElectrodeValues.Items, Page, Mark1Frame, NE);
    } else if (IntervalMode == 0) {
        SetToolButtonVisible(AnimationButt, true);
        ShowMapCaption("Difference TOMIRA", "Difference scalp map");
        if (withImage && HasRows(*series, Mark1Frame, Mark2Frame, NV))
            DifferenceOfRows(image, *series, Mark1Frame, Mark2Frame, NV);
        if (withScalp && HasRows(Page, Mark1Frame, Mark2Frame, NE))
            DifferenceOfRows(ElectrodeValues.Items, Page, Mark1Frame, Mark2Frame, NE);
    } else {
        SetToolButtonVisible(AnimationButt, false);
        ShowMapCaption("Average TOMIRA", "Average scalp map");
        const int32_t a = std::min(Mark1Frame, Mark2Frame), b = std::max(Mark1Frame, Mark2Frame);
        // The image is cleared before the average. If the interval lies outside the series, the
        // view then shows zeros rather than the previous map.
        if (image) std::fill(image, image + NV, 0.0f);
        if (withImage && HasRows(*series, a, b, NV)) MeanOfRows(image, *series, a, b, NV);
        if (withScalp && HasRows(Page, a, b, NE)) MeanOfRows(ElectrodeValues.Items, Page, a, b, NE);
    }
    if (viewer) viewer->ShowCurrentImage();
    ScaleTheScalp();
    InterpolateScalp();
}

void TEEGsignals::ComputeStmxMaps() {
    const int32_t NV = S().NumVoxels;
    if (Mark1X == 0) {
        HideMapCaptions();
        return;
    }
    TSliceViewer* viewer = SliceViewer();
    // Without a slice viewer there is nothing to draw. In that case even the captions are left as
    // they were.
    if (!viewer) return;
    EnsureCurrentImage();
    const TMatrix& series = viewer->Data.ImageSeries;
    // This pointer is taken after EnsureCurrentImage for the same reason as in ComputeCrssMaps.
    float* image = viewer->Data.CurrentImage.Items;
    if (Mark2X == 0) {
        HideMapCaptions();
        if (HasRows(series, Mark1Frame, Mark1Frame, NV)) CopyRow(image, series, Mark1Frame, NV);
    } else if (IntervalMode == 0) {
        SetToolButtonVisible(AnimationButt, true);
        ShowMapCaption("Difference TOMIRA", "Difference TOMIRA");
        if (HasRows(series, Mark1Frame, Mark2Frame, NV)) DifferenceOfRows(image, series, Mark1Frame, Mark2Frame, NV);
    } else {
        SetToolButtonVisible(AnimationButt, false);
        ShowMapCaption("Average TOMIRA", "Average TOMIRA");
        const int32_t a = std::min(Mark1Frame, Mark2Frame), b = std::max(Mark1Frame, Mark2Frame);
        if (HasRows(series, a, b, NV)) MeanOfRows(image, series, a, b, NV);
    }
    viewer->ShowCurrentImage();
}

// Draws the map for cursor 1 alone. Each animation tick calls it, and UpdateMaps calls it while a
// run is in progress.
void TEEGsignals::ShowMapsAtMark1() {
    const TSession& s = S();
    const int32_t NE = s.NumElectrodes, NV = s.NumVoxels;
    TSliceViewer* viewer = SliceViewer();
    // Data types 0 and 1 take the scalp values from the page row. Type 0 then computes its image
    // from the scalp. Type 1 also copies the frame's row from the image series, as does any other
    // type.
    if (s.DataType <= 1 && NE >= 1) {
        EnsureElectrodeValues(NE);
        if (HasRows(Page, Mark1Frame, Mark1Frame, NE)) CopyRow(ElectrodeValues.Items, Page, Mark1Frame, NE);
    }
    if (s.DataType == 0) {
        if (viewer) viewer->ComputeImageFromScalp();
        ScaleTheScalp();
        InterpolateScalp();
        return;
    }
    if (s.DataType == 1) {
        ScaleTheScalp();
        InterpolateScalp();
    }
    if (!viewer) return;
    EnsureCurrentImage();
    if (HasRows(viewer->Data.ImageSeries, Mark1Frame, Mark1Frame, NV))
        CopyRow(viewer->Data.CurrentImage.Items, viewer->Data.ImageSeries, Mark1Frame, NV);
    viewer->ShowCurrentImage();
}

// ---------------------------------------------------------------- animation

bool TEEGsignals::AnimationRunning() const { return AnimationTimer->isActive() || anim_.Started; }

void TEEGsignals::AnimationButtClick() {
    // The button text doubles as the state. Any text other than "Animation" means a run is active,
    // so a click stops it.
    if (AnimationButt->text() != "Animation") {
        // Stop: the cursors come back and the maps show them again.
        AnimationTimer->stop();
        AnimationButt->setText("Animation");
        // Clearing the save base stops any further frame images from being written.
        S().AutoSaveBase.clear();
        // FinishAnimation restores both cursors and redraws their maps.
        FinishAnimation();
        return;
    }
    // A run needs two placed cursors. It walks from frame Mark1Frame to frame Mark2Frame.
    if (Mark1Frame < 1 || Mark2Frame < 1) return;
    if (UI().Confirm("Save all images?")) {
        const std::string name = ChooseSaveName(1, "Save image files", "bmp");
        // If the dialog is cancelled, the base stays empty and no images are saved.
        if (!name.empty()) S().AutoSaveBase = name;
    }
    AnimationButt->setText("Stop animation");
    // The 1 ms interval makes ticks come as fast as the event loop allows. Each tick draws one
    // frame.
    AnimationTimer->setInterval(1);
    for (TThreeDsurf* w : {main_.ThreeDsurf1, main_.ThreeDsurf2})
        if (w) w->DeltaVlab->setText("Animating");
    for (TImageViewForm* w : std::initializer_list<TImageViewForm*>{main_.TwoDsurf, main_.AllAxialSlices,
                                                                     main_.SliceViewer})
        if (w) {
            w->DeltaVlab->setText("Animating");
            SetToolButtonVisible(w->DeltaVlab, true);
        }
    // Spinning 3D views are stopped so they do not redraw between the animation's frames.
    for (TThreeDsurf* w : {main_.ThreeDsurf1, main_.ThreeDsurf2})
        if (w) w->StopSpinClick();
    // Resetting anim_ leaves Started false. The first tick then records the cursors, not this
    // click.
    anim_ = TAnimation();
    AnimationTimer->start();
}

void TEEGsignals::AnimationTimerTimer() {
    // A job holding the window (a recompute of the page started by an
    // option, a scale or a new matrix) runs the event queue at each step of
    // its progress: its ticks do nothing, so no frame is drawn from a series
    // half computed and the run goes on from its frame once the job ended.
    if (JobRunning() || !isEnabled()) return;
    // First tick only. It records both frames, erases both cursor lines by inverting them again,
    // and zeroes cursor 2. UpdateMaps and other code then see only cursor 1.
    if (!anim_.Started) {
        anim_.Started = true;
        anim_.Base = S().AutoSaveBase;
        anim_.M1 = Mark1Frame;
        anim_.M2 = Mark2Frame;
        // The run steps by 1 from M1 toward M2. With M1 = 10 and M2 = 7, the frames are 10, 9, 8,
        // 7. With M1 = M2, one frame is drawn and the run ends.
        anim_.Next = anim_.M1;
        if (Mark2X > 0) InvertLine(Mark2X);
        if (Mark1X > 0) InvertLine(Mark1X);
        Mark2X = Mark1X = Mark2Frame = 0;
    }
    const int32_t f = anim_.Next;
    // Each frame gets its own save name: the base after ChangeFileExt with an empty extension,
    // plus the padded frame. Frame 12 appends "012".
    if (!anim_.Base.empty()) S().AutoSaveBase = ChangeFileExt(anim_.Base, "") + Padded3(f);
    // The previous frame's line is erased, except on the first frame. That line was already erased
    // during setup, and Mark1X is 0 there.
    if (f != anim_.M1) InvertLine(Mark1X);
    Mark1Frame = f;
    // Mark1X is recomputed from the new frame before the line is drawn there.
    MarksToPixels();
    InvertLine(Mark1X);
    Image->update();
    ShowMapsAtMark1();
    // Reaching M2 ends the run on its own, the same way a Stop click does.
    if (f == anim_.M2) {
        AnimationTimer->stop();
        AnimationButt->setText("Animation");
        S().AutoSaveBase.clear();
        FinishAnimation();
        return;
    }
    anim_.Next = f + (anim_.M2 > anim_.M1 ? 1 : -1);
}

// Both cursors back where the animation started, drawn, and their maps.
void TEEGsignals::FinishAnimation() {
    // Does nothing unless a run actually started. A Stop click before the first tick leaves the
    // cursors untouched.
    if (!anim_.Started) return;
    if (Mark1X > 0) InvertLine(Mark1X);
    Mark1Frame = anim_.M1;
    Mark2Frame = anim_.M2;
    // anim_ is reset before UpdateMaps, and the timer is already stopped by both callers.
    // AnimationRunning is then false, so UpdateMaps draws the two-cursor maps again.
    anim_ = TAnimation();
    MarksToPixels();
    DrawCursors();
    UpdateMaps();
    ShowJobEndMessage("Animation finished");
}

void TEEGsignals::AbandonAnimationIf(bool running) {
    // Unlike StopAnimation, this does not restore the cursor frames. It only stops the timer and
    // forgets the run.
    if (!running) return;
    AnimationTimer->stop();
    AnimationButt->setText("Animation");
    S().AutoSaveBase.clear();
    anim_ = TAnimation();
}

void TEEGsignals::StopAnimation() {
    if (!AnimationRunning()) return;
    AnimationTimer->stop();
    AnimationButt->setText("Animation");
    S().AutoSaveBase.clear();
    // The frames and pixel positions are restored, but nothing is redrawn and the maps are not
    // updated here.
    if (anim_.Started) {
        Mark1Frame = anim_.M1;
        Mark2Frame = anim_.M2;
        MarksToPixels();
    }
    anim_ = TAnimation();
}

// ---------------------------------------------------------------- source traces

void TEEGsignals::ShowAllChannelsAfterTraceChange() {
    FirstChannel = 1;
    // Collapsing the scroll range to 1..1 pins the view to the first channel.
    ScrollBarElctrds->setRange(1, 1);
    ScrollBarElctrds->setValue(1);
}

void TEEGsignals::ShowChannelsAfterTraceChange(int32_t channels) {
    ShowAllChannelsAfterTraceChange();
    // The shown-channel count is set to its maximum, so every channel up to `channels` is visible.
    NeShownTrackBar->setRange(1, channels);
    NeShownTrackBar->setValue(channels);
    Redraw();
    // The Clear button is visible only while at least one trace exists.
    SetToolButtonVisible(ClearTomirasButt, SourceSignalCount > 0);
}

void TEEGsignals::AddSourceSignal(int32_t x, int32_t y, int32_t z) {
    const TSession& s = S();
    TSliceViewer* viewer = SliceViewer();
    if (!viewer) return;
    // After the electrodes, data types 0 and 1 carry 4 extra page columns and the other types
    // carry 2. Traces follow those columns.
    const int32_t offset = s.DataType <= 1 ? 4 : 2;
    // The limit is checked before the count is incremented, so the voxel list never receives more
    // than MaxSourceSignals entries.
    if (SourceSignalCount == MaxSourceSignals) {
        ShowWarning("Too many TOMIRA signals");
        return;
    }
    const TIntMatrix& coords = viewer->Data.VoxelCoords;
    const int32_t nv = std::min(s.NumVoxels, coords.Rows);
    if (nv < 1 || coords.Cols < 3) return;
    // Picks the voxel nearest by the sum of absolute coordinate differences. The sum is computed
    // in 64 bits so that it cannot overflow. Ties keep the lowest voxel index because the
    // comparison is strict. For example, a click at (10,0,0) picks (8,0,0) (distance 2) over
    // (12,1,0) (distance 3).
    int32_t k = 1;
    int64_t best = INT64_MAX;
    for (int32_t v = 1; v <= nv; ++v) {
        const int32_t* c = coords.Row(v);
        const int64_t d = std::llabs(static_cast<int64_t>(x) - c[0]) + std::llabs(static_cast<int64_t>(y) - c[1]) +
                          std::llabs(static_cast<int64_t>(z) - c[2]);
        if (d < best) {
            best = d;
            k = v;
        }
    }
    const int32_t q = ++SourceSignalCount;
    SourceSignalVoxels[q] = k;
    const int32_t* c = coords.Row(k);
    // The viewer's cursor jumps to the chosen voxel, which may differ from the clicked point.
    for (int i = 0; i < 3; ++i) viewer->Data.CursorMm[i] = c[i];
    viewer->CursorToGridIndex();
    viewer->DrawSlices();
    viewer->SyncCursorUpDowns();
    const int32_t NE = s.NumElectrodes;
    // The trace is written into column NE + offset + q. With 19 electrodes, data type 0 and a
    // third trace, that is column 26.
    SourceTraceColumn(Page, NE + offset + q, viewer->Data.ImageSeries, k, SignalMax, viewer->Data.PageMax);
    ElectrodeLabels.Set(NE + offset + q, "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                                             std::to_string(c[2]) + ")");
    ShowChannelsAfterTraceChange(NE + offset + q);
}

namespace {
// The electrode columns plus the 4 or 2 extra columns. The same offsets are used by
// AddSourceSignal and FillSourceTraces.
int32_t ChannelsWithoutTraces(const TSession& s) { return s.DataType <= 1 ? s.NumElectrodes + 4 : s.NumElectrodes + 2; }
}  // namespace

void TEEGsignals::ClearallTOMIRAsignals1Click() {
    FillIntVector(SourceSignalVoxels, 0);
    SourceSignalCount = 0;
    ShowChannelsAfterTraceChange(std::max(1, ChannelsWithoutTraces(S())));
}

void TEEGsignals::ClearlastTOMIRAsignal1Click() {
    // Only the count drops. The removed trace's page column and label are not cleared.
    if (SourceSignalCount > 0) --SourceSignalCount;
    ShowChannelsAfterTraceChange(std::max(1, ChannelsWithoutTraces(S())));
}

void TEEGsignals::ClearfirstTOMIRAsignal1Click() {
    // Shifts the voxel list, the labels and the page columns left by one, so trace i + 1 becomes
    // trace i. For example, traces in columns 24, 25 and 26 end up with 25 copied to 24, 26 copied
    // to 25, and a count of 2.
    if (SourceSignalCount > 0) {
        const int32_t first = ChannelsWithoutTraces(S()) + 1;  // the column of trace 1
        for (int32_t i = 1; i < SourceSignalCount; ++i) {
            SourceSignalVoxels[i] = SourceSignalVoxels[i + 1];
            ElectrodeLabels.Set(first + i - 1, ElectrodeLabels[first + i]);
            const int32_t col = first + i - 1;
            // A column is copied only if its right neighbour lies inside the page.
            if (col + 1 <= Page.Cols)
                for (int32_t r = 1; r <= Page.Rows; ++r) Page[r][col] = Page[r][col + 1];
        }
        --SourceSignalCount;
    }
    ShowChannelsAfterTraceChange(std::max(1, ChannelsWithoutTraces(S())));
}
