#pragma once
// The scalp map window "Scalp map": the flat-map frame with its colours,
// contrast and transparency controls; it also runs the scalp interpolation
// from the electrodes of 3D window 1 to the scalp mesh.
#include <QImage>
#include <string>

#include "ExplorerViews.h"
#include "f2Dsurf1.h"

class QGroupBox;
class QToolBar;
class TEndScrollBar;

class TTwoDsurfForm : public TTwoDsurf {
    Q_OBJECT
public:
    explicit TTwoDsurfForm(QWidget* parent = nullptr);
    static constexpr int ClientWidth = 292, ClientHeight = 382;
    std::string SettingsFileName;

    Tf2Dsurf& f2Dsurf() override { return *Frame; }
    Tf2DsurfGL* Frame;

    QToolBar *ToolBar4, *ToolBar1;
    QToolButton *ScalpColButt, *BgrColButt, *Scalp0Butt, *SaveButt, *ResetButt, *RepaintButt, *ToolButton2,
        *ToolButton1, *ToolButton4;
    QGroupBox *GroupBox2, *GroupBox3;
    TEndScrollBar *ScalpGammaScrl, *ScalpTransparencyScrl;
    QToolButton *ScalpGammaButt, *ScalpTransparencyButt;

    void Scalp0ButtClick() override;
    void BuildScalpWeights() override;
    void InterpolateScalp() override;
    // The flat map saved as ChangeFileExt(AutoSaveBase, "-scalp.bmp").
    void SaveAutoScalp();

    void SaveButtClick();
    void ResetButtClick();
    void RepaintButtClick() { Frame->PaintGL(); }
    void ToolButton2Click();
    void ScalpColButtClick();
    void BgrColButtClick();
    void ScalpGammaScrlScroll(int position);
    void ScalpGammaButtClick();
    void ScalpTransparencyScrlScroll(int position);
    void ScalpTransparencyButtClick();
    void ToolButton4Click();

private:
    void FormCreate();
};
