#pragma once
// The slice viewer "SliceViewer": the current source image blended over an
// MRI template on three orthogonal slices through the slice cursor, with
// rulers, cursor markers and a read-out; the cursor moves by click, drag,
// wheel, the position up-downs or typed MNI/Talairach coordinates, and a
// memo lists the atlas labels nearest to it. It computes the image series
// of the signals window's page and shows any of its frames here, on the
// axial montage and on the 3D cortex.
#include <QImage>
#include <string>

#include "DrawnTexts.h"
#include "ExplorerViews.h"
#include "ShiftState.h"
#include "uSliceVolumes.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TMainTOMIRAForm;
class TPictureBox;

// Held modifiers and buttons of a mouse or key event.

class TSliceViewerWindow : public TSliceViewer {
    Q_OBJECT
public:
    // Reads the remembered template and the voxel list (main.Session.NumVoxels
    // := its count). Throws StmxFatalError when the voxel list or the template
    // is missing or unusable.
    explicit TSliceViewerWindow(TMainTOMIRAForm& main);

    // ---- the shell's operations
    void DrawSlices() override;
    void RefreshAllSlices() override;
    void CursorToGridIndex() override;
    void SyncCursorUpDowns() override;
    void ComputeImageFromScalp() override;
    void ShowCurrentImage() override;
    void ShowSeriesFrame(int32_t frame) override;
    void ComputeSeriesFromEEG() override;
    void ComputeSeriesFromCrss(int32_t p) override;
    void ComputeSeriesSummaries() override;
    void Voxel0ButtClick() override;
    void AllSlicesButtClick() override;
    void AnatColsButtClick() override;

    // ---- templates, cursor, image
    // False when the template was not loaded (message shown).
    bool LoadMRITemplate(const std::string& path);
    void TemplateClick(int index);  // the seven template items
    int CheckedTemplate() const;
    void GridIndexToCursor();
    void ReadCursorUpDowns();
    void ClearViewCanvas();
    void InterpolateImage();
    void RenderSeriesRow(int32_t row);
    void DrawSlicesAuto();
    void JMaxButtClick();
    void JMinButtClick();
    // The colours of the current-density and MRI scales for drawing.
    TSliceColoring Coloring() const;

    // ---- navigation
    void ImageMouseDown(TShiftState shift, int X, int Y);
    void ImageMouseMove(TShiftState shift, int X, int Y);
    void ImageMouseUp();
    void ImageMouseLeave();
    void ImageClick();
    void FormMouseWheel(TShiftState shift, int delta, int X, int Y);  // X, Y in the picture
    void FormKeyDown(int key, TShiftState shift);
    void FormKeyUp(int key, TShiftState shift);
    void UpdateTalLabels();
    void J2ButtClick();
    void CloseButtClick();
    void MNIbuttClick();
    void TalButtClick();
    void ClearButtClick();
    void JumpButtClick();
    void ToolButton23Click();  // copy the labels
    void ToolButton17Click();  // save the labels
    void ToolButton9Click();   // maximise
    void SpeedButton1Click();  // the supra-threshold window
    void SaveImage1Click();
    void SaveImage2xyzClick();

    QImage ViewBitmap;  // 730 x 255, 32 bits a pixel
    TDrawnTexts DrawnTexts;  // the picture's texts, where the last drawing put them
    TPictureBox* Image;
    QToolButton *SaveButt, *AnatColsButt, *InitVoxButt, *JMaxButt, *JMinButt, *J2Butt, *ToolButton9, *HelpButt,
        *MRItemplateButt, *AllSlicesButt, *Voxel0Butt, *ToolButton23, *ToolButton17, *SpeedButton1;
    QMenu *PopupMenuSave, *PopupMenuInitVoxel, *PopupMenuMNI;
    QAction *SaveImage1, *SaveImage2xyz;
    QAction *Jumptomaximum1, *Jumptominimum1, *Jumptoabsoluteextreme1, *Fixedslices1, *Volumecenter1;
    QAction* TemplateItems[MriTemplateCount];
    QSpinBox *zUpDown1, *yFrontBack1, *xRightLeft1, *NumHits;
    QGroupBox* GroupBox1;
    QPlainTextEdit* MemoTal;
    QCheckBox *TrackLabels, *Append;
    QWidget* JumpPanel;
    QRadioButton *MNIbutt, *TalButt;
    QLineEdit *xmnitxt, *ymnitxt, *zmnitxt, *xtaltxt, *ytaltxt, *ztaltxt;
    QToolButton *JumpButt, *ClearButt, *CloseButt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainTOMIRAForm& main_;
    bool syncing_ = false;
    bool releaseEndsDoubleClick_ = false;  // the next left release is not a click
    void CreateComponents();
    void FormCreate();
    int32_t NumVoxels() const;
    void StatusText(const std::string& text);
    void AutoSaveAllSlices();
    void Save(const std::string& title, bool withXyz);
    // 0 outside, 1 axial, 2 sagittal, 3 coronal; the MNI point under (X, Y).
    int Region(int X, int Y, int32_t& x, int32_t& y, int32_t& z) const;
    // What a press and a move share: the stored mouse position, the cursor
    // shape, the atlas pop-up and a plain left click. Returns the region.
    int TrackMouse(TShiftState shift, int X, int Y, int32_t& x, int32_t& y, int32_t& z);
    void ShowAtlasPopUp(int X, int Y, int32_t x, int32_t y, int32_t z);
    void HidePopUp();
    float VolumeValueAt(int32_t x, int32_t y, int32_t z) const;
    void DrawPaneTexts(class QPainter& p);
    void MoveCursorToIdx(const int32_t idx[3]);
};
