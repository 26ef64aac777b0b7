// The main window's colour-scale events, redraw predicates, tool bar, tool
// and window menus (part of uTOMIRAexplorer).
#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>

#include <algorithm>
#include <vector>

#include "uEEGsignals.h"
#include "uTOMIRAexplorer.h"
#include "uTree3.h"

// ---------------------------------------------------------------- predicates

namespace {

// Returns the global form, which is null until it is created, so every public predicate tests it
// first.
const TMainTOMIRAForm* Main() { return MainTOMIRAForm; }

// True for a view that exists and is not minimised.
bool Shown(const TMdiChildForm* w) { return w && !w->IsMinimised(); }

// A Mark1X of 0 counts as no cursor placed.
bool FirstCursorSet() { return Main() && Main()->EEGsignals && Main()->EEGsignals->Mark1X != 0; }

bool SeriesHasRows() { return Main() && Main()->SliceViewer && Main()->SliceViewer->Data.ImageSeries.Rows > 0; }

// Needs EEG or cross-spectrum, and electrodes. It does not test Main() for null; it is only
// reached after a Main() test earlier in the same && chain.
bool ScalpDataSet() {
    const TSession& s = Main()->Session;
    return (!s.EEGFileName.empty() || !s.CrssFileName.empty()) && !s.ElectrodeFileName.empty();
}

}  // namespace

// Each redraw predicate requires its view shown, its data present and the first cursor set;
// AppMessage uses them to skip views with nothing to draw.
bool SliceViewerNeedsRedraw() { return Main() && Shown(Main()->SliceViewer) && SeriesHasRows() && FirstCursorSet(); }

bool AllSlicesNeedsRedraw() { return Main() && Shown(Main()->AllAxialSlices) && SeriesHasRows() && FirstCursorSet(); }

bool ScalpMapNeedsRedraw() { return Main() && Shown(Main()->TwoDsurf) && ScalpDataSet() && FirstCursorSet(); }

bool Viewer3D1NeedsRedraw() { return Main() && Shown(Main()->ThreeDsurf1) && FirstCursorSet() && SeriesHasRows(); }

bool Viewer3D2NeedsRedraw() { return Main() && Shown(Main()->ThreeDsurf2) && FirstCursorSet() && SeriesHasRows(); }

bool Scalp3DNeedsRedraw() {
    // True when either 3D viewer is shown; AppMessage then recolours only the shown ones.
    return Main() && (Shown(Main()->ThreeDsurf1) || Shown(Main()->ThreeDsurf2)) && ScalpDataSet() &&
           FirstCursorSet();
}

bool HasEEGFile() { return Main() && !Main()->Session.EEGFileName.empty(); }

bool HasCrssFile() { return Main() && !Main()->Session.CrssFileName.empty(); }

// ---------------------------------------------------------------- colour-scale events

void TMainTOMIRAForm::customEvent(QEvent* event) {
    const int type = event->type();
    // The three scale messages are taken as a range of event types. A value inside the range but
    // outside the three cases reaches AppMessage and does nothing there.
    if (type >= WM_ANATSCALECHANGED && type <= WM_SOURCESCALECHANGED) {
        AppMessage(type);
        event->accept();
        return;
    }
    QMainWindow::customEvent(event);
}

void TMainTOMIRAForm::AppMessage(int message) {
    // Views not created yet have nothing to redraw.
    switch (message) {
    case WM_ANATSCALECHANGED:
        // The anatomy scale redraws the slices and all slices whenever the slice viewer exists,
        // with no data or cursor test.
        if (SliceViewer) {
            SliceViewer->DrawSlices();
            SliceViewer->RefreshAllSlices();
        }
        break;
    case WM_SCALPSCALECHANGED:
        // The scalp scale recolours the scalp and electrodes in each shown 3D viewer, then the 2D
        // map.
        if (Scalp3DNeedsRedraw())
            for (TThreeDsurf* w : {ThreeDsurf1, ThreeDsurf2})
                if (Shown(w)) {
                    w->f3Dsurf().ColorScalp();
                    w->f3Dsurf().ColorElectrodes();
                }
        if (ScalpMapNeedsRedraw()) TwoDsurf->f2Dsurf().ColorScalp();
        break;
    case WM_SOURCESCALECHANGED:
        // The source scale recolours slices, all slices and the cortex of each 3D viewer, each
        // behind its own predicate.
        if (SliceViewerNeedsRedraw()) SliceViewer->DrawSlices();
        if (AllSlicesNeedsRedraw()) SliceViewer->RefreshAllSlices();
        if (Viewer3D1NeedsRedraw()) ThreeDsurf1->f3Dsurf().ColorCortex();
        if (Viewer3D2NeedsRedraw()) ThreeDsurf2->f3Dsurf().ColorCortex();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- tool bar, colour-scale and tool menus

void TMainTOMIRAForm::ImageUpdate() {
    if (!SliceViewer) return;
    // In DataType 0 the image is computed from the scalp values; every other type shows the stored
    // current image.
    if (Session.DataType == 0)
        SliceViewer->ComputeImageFromScalp();
    else
        SliceViewer->ShowCurrentImage();
}

void TMainTOMIRAForm::EEGColorScale1Click() {
    if (!EEGColorScale) return;
    EEGColorScale->SetNormalState();
    EEGColorScale->BringToFront();
}

void TMainTOMIRAForm::TOMIRAcolorscale1Click() {
    if (!TmxColorScale) return;
    TmxColorScale->SetNormalState();
    TmxColorScale->BringToFront();
}

void TMainTOMIRAForm::AnatColButtClick() {
    if (SliceViewer) SliceViewer->AnatColsButtClick();
}

void TMainTOMIRAForm::Forceglobalscale1Click() {
    if (TmxColorScale) TmxColorScale->GlobalMaxButtClick();
}

void TMainTOMIRAForm::ForceGlobalScaleEClick() {
    if (EEGColorScale) EEGColorScale->GlobalMaxButtClick();
}

void TMainTOMIRAForm::Selfscale1Click() {
    if (!TmxColorScale) return;
    // Only the check box is ticked and focused; nothing is recomputed here.
    TmxColorScale->SelfMaxChk->setChecked(true);
    TmxColorScale->SelfMaxChk->setFocus();
}

void TMainTOMIRAForm::SelfScaleEClick() {
    if (!EEGColorScale) return;
    EEGColorScale->SelfMaxChk->setChecked(true);
    EEGColorScale->SelfMaxChk->setFocus();
}

void TMainTOMIRAForm::Sliceviewer1mClick() {
    if (!SliceViewer) return;
    SliceViewer->SetNormalState();
    SliceViewer->BringToFront();
    // Refreshes the image after showing the view, so it does not show a stale picture.
    ImageUpdate();
}

void TMainTOMIRAForm::N3Dviewer1Click() {
    if (!ThreeDsurf1) return;
    ThreeDsurf1->SetNormalState();
    ThreeDsurf1->BringToFront();
    ImageUpdate();
}

void TMainTOMIRAForm::N3Dviewer2Click() {
    if (!ThreeDsurf2) return;
    ThreeDsurf2->SetNormalState();
    ThreeDsurf2->BringToFront();
    ImageUpdate();
}

void TMainTOMIRAForm::N3Dviewer3Click() {
    // Neither viewer is shown unless both exist.
    if (!ThreeDsurf1 || !ThreeDsurf2) return;
    for (TThreeDsurf* w : {ThreeDsurf1, ThreeDsurf2}) {
        w->SetNormalState();
        w->BringToFront();
    }
    ImageUpdate();
}

void TMainTOMIRAForm::Scalpmaps1Click() {
    if (!TwoDsurf) return;
    TwoDsurf->SetNormalState();
    TwoDsurf->BringToFront();
    // The scalp is interpolated again after the map is shown.
    InterpolateScalp();
}

void TMainTOMIRAForm::EEGsignals1Click() {
    if (!EEGsignals) return;
    EEGsignals->SetNormalState();
    EEGsignals->BringToFront();
}

void TMainTOMIRAForm::AllSlicesButtClick() {
    if (SliceViewer) SliceViewer->AllSlicesButtClick();
}

void TMainTOMIRAForm::Openfileexplorer1Click() {
    if (!TreeForm) return;
    TreeForm->SetNormalState();
    TreeForm->BringToFront();
}

// ---------------------------------------------------------------- window menu

void TMainTOMIRAForm::MinimiseColorScales() {
    // The colour scales are minimised first, so cascading and tiling give them no tile.
    for (TColorScaleForm* w : std::initializer_list<TColorScaleForm*>{EEGColorScale, TmxColorScale})
        if (w && !w->IsMinimised()) w->SetMinimisedState();
}

void TMainTOMIRAForm::WindowCascadeItemClick() {
    MinimiseColorScales();
    MdiArea->cascadeSubWindows();
}

// Rows (Tile Horizontally) or columns (Tile Vertically) over the whole area,
// one per child that is not minimised, in the order the children were made;
// the minimised children keep their row of icons at the bottom.
void TMainTOMIRAForm::TileChildren(bool rows) {
    std::vector<QMdiSubWindow*> tiles;
    int iconRow = 0;
    for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::CreationOrder)) {
        // Hidden children are left out of both the tiles and the icon row.
        if (w->isHidden()) continue;
        if (w->isMinimized())
            iconRow = std::max(iconRow, w->height());
        else
            tiles.push_back(w);
    }
    if (tiles.empty()) return;
    QRect area = MdiArea->viewport()->rect();
    // At least 1 pixel high, even when the icons fill the area.
    area.setHeight(std::max(1, area.height() - iconRow));
    const int n = static_cast<int>(tiles.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = tiles[static_cast<size_t>(i)];
        if (w->isMaximized()) w->showNormal();
        if (rows) {
            // Edges come from integer division of the whole height, so the tiles meet without
            // gaps. For example, a height of 571 with 3 tiles gives tops at 0, 190 and 380; the
            // last tile is 191 high.
            const int top = area.top() + i * area.height() / n, bottom = area.top() + (i + 1) * area.height() / n;
            w->setGeometry(area.left(), top, area.width(), bottom - top);
        } else {
            const int left = area.left() + i * area.width() / n, right = area.left() + (i + 1) * area.width() / n;
            w->setGeometry(left, area.top(), right - left, area.height());
        }
    }
}

void TMainTOMIRAForm::WindowTileItemClick() {
    MinimiseColorScales();
    TileChildren(true);
}

void TMainTOMIRAForm::WindowTileItem2Click() {
    MinimiseColorScales();
    TileChildren(false);
}

void TMainTOMIRAForm::WindowMinimizeItemClick() {
    QList<QMdiSubWindow*> all = MdiArea->subWindowList(QMdiArea::CreationOrder);
    // Every child is minimised, in reverse creation order.
    for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->showMinimized();
}

void TMainTOMIRAForm::RestoreAll1Click() {
    for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (w->isMinimized()) w->showNormal();
    MinimiseColorScales();
    // The image is computed from the scalp whatever the DataType, unlike ImageUpdate.
    if (SliceViewer) SliceViewer->ComputeImageFromScalp();
    InterpolateScalp();
}

// The children's captions below the menu's own items.
void TMainTOMIRAForm::FillWindowList() {
    // The actions from the last fill, including the separator, are removed and deleted, so
    // repeated fills do not pile up.
    for (QAction* a : windowListActions_) {
        Window1->removeAction(a);
        delete a;
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow*> all = MdiArea->subWindowList(QMdiArea::CreationOrder);
    if (all.isEmpty()) return;
    windowListActions_.push_back(Window1->addSeparator());
    for (QMdiSubWindow* w : all) {
        QAction* a = Window1->addAction(w->windowTitle());
        a->setCheckable(true);
        // Only the active child's entry is checked.
        a->setChecked(w == MdiArea->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] {
            // Picking an entry first restores a minimised child, then activates it.
            if (w->isMinimized()) w->showNormal();
            MdiArea->setActiveSubWindow(w);
        });
        windowListActions_.push_back(a);
    }
}
