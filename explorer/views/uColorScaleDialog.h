#pragma once
// The palette editor "Scale colors": fifteen anchor buttons -7..+7 coloured
// as their anchors with an "Enable" box under each, shown modally to edit a
// scale's palette; and the palette routines through which every scale reads,
// writes, creates and edits its palette (they also show it here).
#include <QDialog>
#include <array>
#include <string>

#include "uColScaleMapping.h"

class QCheckBox;
class QToolButton;
class QMenuBar;

class TColScaleDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TColScaleDialogForm(QWidget* parent = nullptr);

    // Writes Pal to FileName; when it could be written, WorkPalette := Pal
    // and shown. False when the file cannot be written (Why, when given,
    // then receives the message).
    bool WritePalette(const TColScalePalette& Pal, const std::string& FileName, std::string* Why = nullptr);
    // Reads Pal from FileName; when it could be read, WorkPalette := Pal and
    // shown. False, Pal unchanged, when the file cannot be opened; a file
    // shorter than a palette throws StmxError "Can't read <file>", Pal and
    // WorkPalette unchanged.
    bool ReadPalette(TColScalePalette& Pal, const std::string& FileName);
    // Pal := the default palette (-1 blue, 0 black, +1 red), then read from
    // FileName when it exists (a damaged file is reported and Pal stays the
    // default), else written to it.
    void LoadOrCreatePalette(TColScalePalette& Pal, const std::string& FileName);
    // Edits Pal in this window (modal): after "OK" or a confirmed close Pal
    // holds the edit, else it stays; written to FileName when it is not
    // empty. "LastPal.Info" keeps the last confirmed edit where it can.
    void EditPalette(TColScalePalette& Pal, const std::string& FileName);

    // Handlers.
    void p2buttClick(int k);
    void p2chkClick(int k);
    void OK1Click();
    void Cancel1Click();

    TColScalePalette WorkPalette;
    bool ClosingByButton = false;
    std::string LastPalFileName;
    // Entry k + 7 belongs to anchor k.
    std::array<QToolButton*, 15> Buttons{};
    std::array<QCheckBox*, 15> Boxes{};
    QMenuBar* MainMenu;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery

private:
    bool accepted_ = false;
    void FormCreate();
    void ShowPalette();
    void SetButtonColor(int k, TColorRef c);
    // ReadPalette at start-up: a damaged file is reported, Pal kept.
    void ReadOrReport(TColScalePalette& Pal, const std::string& FileName);
};
