#pragma once
// The 3D window "3D cortex/scalp/electrodes": one cortex/scalp/electrode
// frame with its controls (cortex choice, view presets, colours, contrasts,
// scalp transparency, show/hide switches, zero buttons, spinning with an
// image-sequence export, saving, the five- and six-view composites).
//
// The window is made with its system files read (SysDir + name); a file
// that cannot be read or does not fit its mesh gives a message naming it
// and leaves that mesh empty, and creation goes on.
#include <QImage>
#include <string>

#include "ExplorerViews.h"
#include "f3Dsurf1.h"

class QAction;
class QActionGroup;
class QGroupBox;
class QMenu;
class QToolBar;
class QWidget;
class TEndScrollBar;
class TView5;
class TView6;

class TThreeDsurfForm : public TThreeDsurf {
    Q_OBJECT
public:
    // number 1 or 2 (names the window's object).
    explicit TThreeDsurfForm(int number, QWidget* parent = nullptr);
    ~TThreeDsurfForm() override;

    static constexpr int ClientWidth = 348, ClientHeight = 450;
    std::string SettingsFileName;

    Tf3Dsurf& f3Dsurf() override { return *Frame; }
    Tf3DsurfGL* Frame;

    // ---- components
    QToolBar *ToolBar1, *ToolBar2, *ToolBar3;
    QToolButton *CortexButt, *ToolButton4;
    QToolButton *LeftButt, *RightButt, *TopButt, *BottomButt, *FrontButt, *BackButt, *ResetButt, *RepaintButt,
        *FiveViewsButt, *SixViewsButt, *SaveButt;
    QToolButton *CortexColButt, *ScalpColButt, *ElectrColButt, *BgrColButt, *ScalpOnOffButt, *Cortex0Butt,
        *Scalp0Butt, *Electrode0Butt, *ToolButton6, *DefltButt;
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
    TEndScrollBar *CortexGammaScrl, *ScalpGammaScrl, *ScalpTransparencyScrl, *SpinSpeed;
    QToolButton *CortexGammaButt, *ScalpGammaButt, *ScalpTransparencyButt;
    QWidget* Panel1;
    QToolButton *SpinLU, *SpinU, *SpinRU, *SpinL, *StopSpin, *SpinR, *SpinLD, *SpinD, *SpinRD, *SaveSpin;
    QMenu* PopupMenuCortex;
    QAction *vanEssenAverage1, *Colin1, *Normal1, *Inflated1, *Veryinflated1, *Bothhemispheres1, *Lefthemisphere1,
        *Righthemisphere1, *None1;

    // ---- shell operations
    void Cortex0ButtClick() override;
    void Scalp0ButtClick() override;
    void Electrode0ButtClick() override;
    void ElctrOnOffButtClick() override;
    void StopSpinClick() override;
    void SaveAutoImage(const std::string& Suffix) override;

    // ---- cortex
    void LoadAverageNormal();
    void LoadAverageInflated();
    void LoadAverageVeryInflated();
    void LoadColinNormal();
    void LoadColinInflated();
    void LoadColinVeryInflated();
    void vanEssenAverage1Click();
    void Colin1Click();
    void Normal1Click();
    void Inflated1Click();
    void Veryinflated1Click();
    void Bothhemispheres1Click();
    void Lefthemisphere1Click();
    void Righthemisphere1Click();
    void None1Click();

    // ---- views, colours, switches
    void TopButtClick() { Frame->ViewTop(); }
    void BackButtClick() { Frame->ViewBack(); }
    void LeftButtClick() { Frame->ViewLeft(); }
    void BottomButtClick() { Frame->ViewBottom(); }
    void FrontButtClick() { Frame->ViewFront(); }
    void RightButtClick() { Frame->ViewRight(); }
    void RepaintButtClick() { Frame->PaintGL(); }
    void ToolButton6Click();
    // Normal state at the minimum size, the design projection, top view.
    void ResetButtClick();
    void CortexColButtClick();
    void ScalpColButtClick();
    void ElectrColButtClick();
    void BgrColButtClick();
    void CortexGammaScrlScroll(int position);
    void ScalpGammaScrlScroll(int position);
    void ScalpTransparencyScrlScroll(int position);
    void CortexGammaButtClick();
    void ScalpGammaButtClick();
    void ScalpTransparencyButtClick();
    void ScalpOnOffButtClick();
    void DefltButtClick();
    void SaveButtClick();

    // ---- spin
    void BeginSpin(int32_t vertical, int32_t horizontal);
    bool Spinning() const;
    void SpinSpeedScroll(int position);
    void SaveSpinClick();

    // ---- composites
    void FiveViewsButtClick();
    void SixViewsButtClick();
    void ComposeFiveViews(QImage& bitmap);
    void ComposeSixViews(QImage& bitmap);

    // ---- keys (exact modifier states)
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TBrain { Average, Colin };
    enum class TStyle { Normal, Inflated, VeryInflated };
    TView5* ownView5_ = nullptr;
    TView6* ownView6_ = nullptr;
    bool watchingSubWindow_ = false;
    void BuildComponents();
    void FormCreate();
    TBrain Brain() const;
    TStyle Style() const;
    // Loads the hemisphere pair with its depths (system folder); a file that
    // cannot be read or does not fit empties that hemisphere, with a message.
    void LoadCortexPair(TBrain brain, TStyle style);
    // Colours sized to the depths, links read, values zeroed.
    void PrepareCortexData(TBrain brain);
    void LoadScalp();
    void ChooseColour(const TRgb& current, void (TThreeDsurfForm::*apply)(uint32_t));
    void ApplyCortexColor(uint32_t c) { Frame->SetCortexColor(c); }
    void ApplyScalpColor(uint32_t c) { Frame->SetScalpColor(c); }
    void ApplyElectrodeColor(uint32_t c) { Frame->SetElectrodeColor(c); }
    void ApplyBackgroundColor(uint32_t c) { Frame->SetBackgroundColor(c); }
    void SaveSettings() { Frame->SaveSettings(SettingsFileName); }
    TView5* View5Window();
    TView6* View6Window();
};

// The orientation letters and caption of one composite pane: left, right,
// top and bottom letters, the caption at the bottom right, the outline.
void LabelPane(QImage& bitmap, const QRect& r, char left, char right, char top, char bottom,
               const std::string& caption, const QColor& ink);
