#pragma once
// What the explorer's shell and signals window use of the image views: one
// abstract class per view window with the operations and shared items the
// shell calls, the events the colour scales post, and the factory that makes
// the views' windows. The views implement these classes; the shell reaches
// each window through the main window's references (TMainTOMIRAForm).
//
// Every view window is an MDI child of the main window: its window state
// (normal, minimised) lives in the QMdiSubWindow that holds it, and the
// redraw predicates read it through IsMinimised.
#include <QToolButton>
#include <QWidget>
#include <string>

#include "UserInterface.h"
#include "uColScaleMapping.h"
#include "uMatToolsDynSingle33.h"
#include "uSliceViewerData.h"

class QMdiSubWindow;
class QRadioButton;

// The colour-scale events, posted (never sent) to the main window with
// PostViewEvent after a scale bar was redrawn; the main window's AppMessage
// redraws the views that show that scale.
inline constexpr int WM_ANATSCALECHANGED = 1125;    // the structural MRI scale
inline constexpr int WM_SCALPSCALECHANGED = 1126;   // the scalp scale
inline constexpr int WM_SOURCESCALECHANGED = 1127;  // the current-density scale

// Posts event `type` to the main window; nothing before it exists.
void PostViewEvent(int type);

// An MDI child window of the explorer (the widget its QMdiSubWindow holds).
class TMdiChildForm : public QWidget {
    Q_OBJECT
public:
    explicit TMdiChildForm(QWidget* parent = nullptr) : QWidget(parent) {}
    // The client size of the window's design; the sub-window opens with it.
    void SetClientSize(int width, int height);
    QSize sizeHint() const override;
    // True for windows that start minimised (the colour scales).
    virtual bool StartsMinimised() const { return false; }
    // The sub-window holding this form; null before the main window added it.
    QMdiSubWindow* MdiWindow() const;
    bool IsMinimised() const;
    // Window state normal (from minimised or maximised).
    void SetNormalState();
    void SetMinimisedState();
    // Shown, raised above the other children and made the active one.
    void BringToFront();
    // Hidden while the sub-window is minimised, so that it leaves no icon in
    // the main window (until the main window restores it); shown otherwise.
    void FollowMinimisedState();
    // From now on, once the form sits in its sub-window, every change of the
    // sub-window's state, however made (code, title-bar button, system
    // menu), is followed by FollowMinimisedState.
    void HideWhileMinimised();
    // From now on, the sub-window (in its normal state) is never left smaller
    // than the form's minimum size: a tile or a resize that would cut the
    // form off (its tool bars among it) makes the sub-window that large
    // again, inside the main window's area as far as it fits.
    void KeepMinimumSize();

private:
    QSize clientSize_;
};

// A view window with the caption-only tool button DeltaVlab, which the
// signals window shows, hides and captions to name the kind of map shown
// (hidden at creation).
class TImageViewForm : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TImageViewForm(QWidget* parent = nullptr);
    QToolButton* DeltaVlab;
};

// The slice viewer: three orthogonal slices of an MRI template with the
// current source image. Created once by the main window's first activation;
// its creation reads the voxel list into VoxelCoords and sets the session's
// NumVoxels.
class TSliceViewer : public TImageViewForm {
    Q_OBJECT
public:
    using TImageViewForm::TImageViewForm;
    // The record the shell shares (see uSliceViewerData.h).
    TSliceViewerData Data;

    // Full redraw of the three slice panes (the anatomy alone when there is
    // no image).
    virtual void DrawSlices() = 0;
    // Redraw of the all-axial-slices window from the slice viewer's volumes.
    virtual void RefreshAllSlices() = 0;
    // Grid indices := Data.CursorMm + (91, 127, 73).
    virtual void CursorToGridIndex() = 0;
    // The three position up-downs := the grid indices.
    virtual void SyncCursorUpDowns() = 0;
    // With a matrix loaded (TMFileName set) and ElectrodeValues filled:
    // CurrentImage := TMMatrix x ElectrodeValues, the value of voxel v :=
    // the sum of squares of its three components (first NumVoxels entries),
    // then shown under SliceViewerNeedsRedraw / AllSlicesNeedsRedraw.
    virtual void ComputeImageFromScalp() = 0;
    // Shows CurrentImage (nothing while it is empty).
    virtual void ShowCurrentImage() = 0;
    // With a matrix loaded and ImageSeries filled: CurrentImage := row
    // `frame` of ImageSeries, then as ShowCurrentImage.
    virtual void ShowSeriesFrame(int32_t frame) = 0;
    // The image series of the signals window's EEG/ERP page (its Page
    // columns 1..NumElectrodes), with the source option of StmxExtraButt;
    // writes Page columns NE+3, NE+4 and MeanMax, PageMax.
    virtual void ComputeSeriesFromEEG() = 0;
    // The image series of cross-spectrum page p: for page frame f the
    // matrix (p - 1) * FramesPerPage + f of the signals window's
    // CrssMatrices; writes Page columns NE+3, NE+4 and MeanMax, PageMax.
    virtual void ComputeSeriesFromCrss(int32_t p) = 0;
    // Per row of ImageSeries the mean and the largest absolute voxel value
    // into Page columns NE+1 and NE+2; MeanMax, PageMax := their maxima;
    // both columns rescaled to the signals window's SignalMax.
    virtual void ComputeSeriesSummaries() = 0;
    // The 1 mm image volume := 0, then DrawSlices and the all-slices redraw.
    virtual void Voxel0ButtClick() = 0;
    // The all-axial-slices window normal, in front and redrawn.
    virtual void AllSlicesButtClick() = 0;
    // Shows the structural MRI colour scale modally.
    virtual void AnatColsButtClick() = 0;
};

// The montage of all axial slices (drawn by the slice viewer's
// RefreshAllSlices).
class TAllAxialSlices : public TImageViewForm {
    Q_OBJECT
public:
    using TImageViewForm::TImageViewForm;
};

// The two colour scales with a maximum: scalp (TEEGColorScale) and current
// density (TTmxColorScale).
class TColorScaleForm : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TColorScaleForm(QWidget* parent = nullptr);
    bool StartsMinimised() const override { return true; }
    // The scale's colour of a value, with its palette, segments, "Patch"
    // state and exponent (the scalp scale colours scalps and electrodes, the
    // current-density scale the cortex).
    virtual TRgbFractions ValueToRgb(long double value) const = 0;
    // The value that reaches the last enabled anchor (> 0), and the exponent.
    virtual long double ScaleMax() const = 0;
    virtual long double Gamma() const = 0;
    // The scale's maximum := value, shown, the bar redrawn and the scale's
    // event posted.
    virtual void SetScaleMax(float value) = 0;
    // With the page maximum of this scale's data > 0: SetScaleMax with it,
    // FixedMaxChk checked and focused; otherwise nothing.
    virtual void GlobalMaxButtClick() = 0;
    // Checked: each new map or image sets the maximum to its own; the
    // signals window reads it. Clicking it calls TEEGsignals::UpdateMaps.
    QRadioButton* SelfMaxChk;
    QRadioButton* FixedMaxChk;
};

// The scalp colour scale: posts WM_SCALPSCALECHANGED; its page maximum is
// the signals window's SignalMax.
class TEEGColorScale : public TColorScaleForm {
    Q_OBJECT
public:
    using TColorScaleForm::TColorScaleForm;
};

// The current-density colour scale: posts WM_SOURCESCALECHANGED; its page
// maximum is the slice viewer's PageMax.
class TTmxColorScale : public TColorScaleForm {
    Q_OBJECT
public:
    using TColorScaleForm::TColorScaleForm;
    // RGB fractions as a colour: each channel Round(255 * fraction), halves
    // to even, red in the low byte (the colour buttons of the 3D windows).
    static TColorRef RgbToColor(TRgbFractions rgb);
};

// The OpenGL frame of a 3D window: cortex, scalp and electrodes.
class Tf3Dsurf {
public:
    virtual ~Tf3Dsurf() = default;
    // Reads an electrode coordinate file (".sxyz"): ElectrodePos := N x 3
    // positions, ElectrodeColors := N x 3 zeros, ElectrodeValues := N zeros,
    // ElectrodeLabels 1..N := the names (16 characters, trimmed) followed by
    // "eegGFP", "maxEEG", "tmxGFP", "maxTMX". Throws StmxError naming the
    // file, changing nothing, when it cannot be read.
    virtual void LoadElectrodes(const std::string& FileName) = 0;
    // Colour the electrodes from ElectrodeValues, the scalp from ScalpValues,
    // the cortex from its values (through the colour scales), then repaint.
    virtual void ColorElectrodes() = 0;
    virtual void ColorScalp() = 0;
    virtual void ColorCortex() = 0;
    // Repaints with the current colours.
    virtual void PaintGL() = 0;
    // The cortex values of both hemispheres from a source image (one value
    // per voxel, at least NumVoxels values); no repaint.
    virtual void MapImageToCortex(const TVector& Image) = 0;
    // The loaded electrodes: one row per electrode (x, y, z; red, green,
    // blue); the frame's electrode count is ElectrodePos.Rows.
    TMatrix ElectrodePos;
    TMatrix ElectrodeColors;
};

// A 3D window (two instances; the second starts minimised).
class TThreeDsurf : public TImageViewForm {
    Q_OBJECT
public:
    explicit TThreeDsurf(QWidget* parent = nullptr);
    virtual Tf3Dsurf& f3Dsurf() = 0;
    // Both hemispheres' values := 0 and the cortex recoloured.
    virtual void Cortex0ButtClick() = 0;
    // ScalpValues := 0 and the scalp recoloured.
    virtual void Scalp0ButtClick() = 0;
    // ElectrodeValues := 0 and the electrodes recoloured.
    virtual void Electrode0ButtClick() = 0;
    // Not "ElctrOn": caption "ElctrOn" (spheres hidden); "ElctrOn" with
    // electrodes loaded: caption "ElctrOff" (spheres shown); "ElctrOn"
    // without electrodes: nothing. Then repaint.
    virtual void ElctrOnOffButtClick() = 0;
    // Hides the spin controls and stops spinning.
    virtual void StopSpinClick() = 0;
    // Saves the window's picture as ChangeFileExt(AutoSaveBase, Suffix).
    virtual void SaveAutoImage(const std::string& Suffix) = 0;
    // "ElctrOn" (the spheres are hidden) or "ElctrOff" (shown).
    QToolButton* ElctrOnOffButt;
};

// The OpenGL frame of the scalp map window: the flat scalp.
class Tf2Dsurf {
public:
    virtual ~Tf2Dsurf() = default;
    // Colour the flat scalp from ScalpValues, then repaint.
    virtual void ColorScalp() = 0;
    virtual void PaintGL() = 0;
};

// The scalp map window; it also holds the scalp interpolation from the
// electrodes to the scalp mesh (BuildScalpWeights, InterpolateScalp below).
class TTwoDsurf : public TImageViewForm {
    Q_OBJECT
public:
    using TImageViewForm::TImageViewForm;
    virtual Tf2Dsurf& f2Dsurf() = 0;
    // ScalpValues := 0 and the flat map recoloured.
    virtual void Scalp0ButtClick() = 0;
    // Per scalp vertex of 3D window 1 the three nearest loaded electrodes
    // and their weights; ScalpValues (re)allocated with zeros.
    virtual void BuildScalpWeights() = 0;
    // Under Scalp3DNeedsRedraw or ScalpMapNeedsRedraw: ScalpValues from
    // ElectrodeValues, then the scalps and electrodes of the non-minimised
    // 3D windows and the flat map recoloured.
    virtual void InterpolateScalp() = 0;
};

// The scalp interpolation, run by the scalp map window (nothing before it
// exists).
void BuildScalpWeights();
void InterpolateScalp();

class TMainTOMIRAForm;

// Makes the view windows. The program block asks for the first five at
// start-up (top-level windows, hidden, owned by the main window); the main
// window's first activation asks for the others in the order below and adds
// them as its MDI children.
class TViewFactory {
public:
    virtual ~TViewFactory() = default;
    // The palette editor ("Scale colors").
    virtual QWidget* CreateColScaleDialogForm(TMainTOMIRAForm& main) = 0;
    // The composite views ("5 orthogonal views", "6 orthogonal views").
    virtual QWidget* CreateView5(TMainTOMIRAForm& main) = 0;
    virtual QWidget* CreateView6(TMainTOMIRAForm& main) = 0;
    // The structural MRI colour scale (shown modally).
    virtual QWidget* CreateAnatColorScale(TMainTOMIRAForm& main) = 0;
    // The supra-threshold voxel table ("Find supra-threshold voxels").
    virtual QWidget* CreateMaxMinWindow(TMainTOMIRAForm& main) = 0;

    virtual TEEGColorScale* CreateEEGColorScale(TMainTOMIRAForm& main) = 0;
    virtual TTmxColorScale* CreateTmxColorScale(TMainTOMIRAForm& main) = 0;
    // number: 1 or 2.
    virtual TThreeDsurf* CreateThreeDsurf(TMainTOMIRAForm& main, int number) = 0;
    virtual TTwoDsurf* CreateTwoDsurf(TMainTOMIRAForm& main) = 0;
    virtual TAllAxialSlices* CreateAllAxialSlices(TMainTOMIRAForm& main) = 0;
    // Reads the voxel list and sets main.Session.NumVoxels; throws
    // StmxFatalError when the list is missing or bad.
    virtual TSliceViewer* CreateSliceViewer(TMainTOMIRAForm& main) = 0;
};
