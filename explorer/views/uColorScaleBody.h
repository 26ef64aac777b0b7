#pragma once
// What the three colour-scale windows share: the scale's state (palette,
// segments, maximum, exponent, "Patch", "+Only", ticks, font), its files in
// the system folder, the 600 x 100 bar with ticks and numbers, the controls
// and their handlers. Each window holds one body; after every bar redraw the
// body posts the window's event to the main window.
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "DrawnTexts.h"
#include "uColScaleMapping.h"
#include "uIOfonts.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TColScaleDialogForm;
class TEndScrollBar;
class TPictureBox;
class TUpDown;

// What differs between the three scales.
struct TScaleKind {
    std::string FontFile, PaletteFile, GammaFile, DefaultPalette;
    int Event = 0;            // posted after each bar redraw
    bool Anatomy = false;     // the MRI scale: 0..ScaleMax, "Reset", no maximum modes
};

class TColorScaleBody : public QWidget {
    Q_OBJECT
public:
    // selfMax, fixedMax: the window's maximum-mode buttons (null for the
    // MRI scale); they are placed in the maximum group.
    TColorScaleBody(const TScaleKind& kind, TColScaleDialogForm& editor, QRadioButton* selfMax,
                    QRadioButton* fixedMax, QWidget* parent);

    // The state the mapping reads.
    TScaleState State;
    bool Symmetric = true;
    int32_t NumTicks = 9;
    TColScaleFont Font;
    QImage BarBitmap;  // 600 x 100, 32 bits a pixel
    TDrawnTexts DrawnTexts;  // the bar's numbers, where the last drawing put them
    std::string FontFileName, PaletteFileName, GammaFileName;
    std::vector<std::string> PaletteFiles;  // entry i - 1 of menu item i

    // Posts the scale's event (the main window's PostViewEvent by default).
    std::function<void(int)> PostEvent;
    // The page maximum that "GlobalMax" takes.
    std::function<float()> PageMaximum;
    // Clicking either maximum mode (the signals window's UpdateMaps).
    std::function<void()> MaxModeClicked;

    void SetScaleMax(float value);
    void GlobalMaxButtClick();
    void DrawScaleBar(bool Notify = true);
    void LoadPaletteList();

    // Handlers.
    void MaxUpDownClick(bool up);
    void MaxTxtKeyDown(int key);
    void GammaScrollScroll(int position);  // the end of a scroll
    void GammaTxtKeyDown(int key);
    void ResetGammaClick();
    void ResetMaxClick();
    void SpinEditChange();
    void OnlyPosClick();
    void PatchyClick();
    void FontButtClick();
    void SavImgClick();
    void SavPalClick();
    void LodPalClick();
    void DefPalClick();
    void Default1mClick(int tag);
    void NewPalClick();
    void SelfMaxChkClick();

    TPictureBox* Image;
    TEndScrollBar* GammaScroll;
    QLineEdit *GammaTxt, *MaxTxt;
    QToolButton *ResetGamma, *ResetMax, *SavImg, *SavPal, *LodSysPal, *LodPal, *DefPal, *NewPal, *FontButt,
        *GlobalMaxButt, *HelpButt;
    TUpDown* MaxUpDown;
    QMenu* PopupMenu1;
    QSpinBox* SpinEdit;
    QCheckBox *OnlyPos, *Patchy;
    QRadioButton *SelfMaxChk, *FixedMaxChk;
    QGroupBox *GammaGroup, *MaxGroup;

private:
    TScaleKind kind_;
    TColScaleDialogForm& editor_;
    void FormCreate();
    void ShowMax();
    void ShowGamma();
    void PaletteChanged();
    // A palette file into State.Palette. A damaged one (too short) is
    // reported as "Can't read <file>" and changes nothing, nor does one
    // that does not open (no message).
    enum class TPaletteRead { Read, NotOpened, Damaged };
    TPaletteRead ReadPaletteOrReport(const std::string& FileName);
    int checkedPalette_ = 0;  // the MRI scale's menu item in force (0: none)
};
