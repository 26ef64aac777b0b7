#pragma once
// The window "All axial slices": the current source image over the MRI
// template as a montage of axial slices in rows and columns, with a
// settings panel for the slices and the layout ("SliceInfo.txt"), zoom
// 25 % .. 300 % (B-spline resampling) and saving. It draws when the slice
// viewer asks (DrawAllSlices).
#include <QImage>
#include <string>

#include "DrawnTexts.h"
#include "ExplorerViews.h"
#include "uSliceLayout.h"
#include "uSliceVolumes.h"

class QAction;
class QMenu;
class QScrollArea;
class QToolButton;
class TLabeledEdit;
class TMainTOMIRAForm;
class TPictureBox;

class TAllAxialSlicesWindow : public TAllAxialSlices {
    Q_OBJECT
public:
    explicit TAllAxialSlicesWindow(TMainTOMIRAForm& main);

    // Draws every tile from the slice viewer's volumes, zooms and repaints.
    void DrawAllSlices(const TSliceViewerData& d, const TSliceColoring& c, TColorRef BackColor, TColorRef ForeColor,
                       const std::string& MarkLabel);
    void ZoomImage(int NewW, int NewH);
    int ZoomPercent() const;

    // Handlers.
    void Settings1Click();
    void Cancel1Click();
    void Accept1Click();
    void ToolButton14Click();  // DefaultSettings
    void AutoArrngClick();
    void N100mClick(int tag);
    void Save1Click();
    void ToolButton11Click();  // maximise
    void LoadSliceInfo();
    void SaveSliceInfo();

    TSliceLayout Layout;
    QImage SliceBitmap;  // the montage at 100 %
    QImage Picture;      // what is shown (and saved): the montage, zoomed
    TDrawnTexts DrawnTexts;  // the montage's texts, where the last drawing put them
    TPictureBox* Image;
    QScrollArea* ImageScroll;
    QToolButton *Save, *Settings, *Zoom, *ToolButton11, *HelpButt, *AutoArrng, *Accept1, *ToolButton14, *Cancel1;
    QMenu* PopupZoom;
    QAction *N100m, *N75m, *N50m, *N25m, *N200m, *N300m;
    QWidget* SlicePanel;
    TLabeledEdit *LowZ1, *HiZ1, *DeltaSlice, *Nslices1, *Nrows1, *Ncols1;

private:
    TMainTOMIRAForm& main_;
    int zoomInForce_ = 100;  // the zoom checked before a refused one
    TSliceLayoutTexts Texts() const;
    void ShowTexts(const TSliceLayoutTexts& t);
    // The checks of Accept and DefaultSettings, then the success step.
    void AcceptChecked();
};
