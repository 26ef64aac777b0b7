/*
 * Builds and runs the palette editor: a 15-column grid of anchor buttons and "Enable" boxes,
 * column k + 7 for anchor k from -7 to +7, over a work palette that the routines below show after
 * each change. The read and write routines copy a palette into WorkPalette only after the file
 * operation succeeds, and ShowPalette repaints the buttons and boxes from it. EditPalette runs the
 * dialog modally. OK, Cancel and the close box set accepted_, which decides whether the edit or
 * the starting palette goes back to the caller; a confirmed edit is also saved to the last-palette
 * file.
 */
#include "uColorScaleDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "FontFamilies.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uColScaleFiles.h"
#include "uInitDir01.h"

namespace {

// The window's design: -3 fuchsia .. +3 lime, only -1, 0, +1 enabled.
TColScalePalette DesignPalette() {
    // Anchors ±4..±7 keep the shared filler colour set in this loop; ±2 and ±3 get their own
    // colours but stay disabled.
    TColScalePalette p;
    for (int k = -7; k <= 7; ++k) p[k] = {0xC0C0C0, false};
    p[-3].Color = 0xFF00FF;
    p[-2].Color = 0xFFFF00;
    p[-1] = {0xFF0000, true};
    p[0] = {0, true};
    p[1] = {0x0000FF, true};
    p[2].Color = 0x00FFFF;
    p[3].Color = 0x00FF00;
    return p;
}

// Examples: 0 gives "0", 3 gives "+3", and -3 gives "-3" because the minus sign comes from
// QString::number.
QString Caption(int k) { return k == 0 ? "0" : (k > 0 ? "+" : "") + QString::number(k); }

// Examples: (-2, "butt") gives "m2butt", (0, "butt") gives "zerobutt", and (5, "chk") gives
// "p5chk".
QString Name(int k, const char* kind) {
    if (k == 0) return QString("zero") + kind;
    return QString(k > 0 ? "p" : "m") + QString::number(std::abs(k)) + kind;
}

}  // namespace

TColScaleDialogForm::TColScaleDialogForm(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("ColScaleDialogForm");
    setWindowTitle("Scale colors");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    MainMenu = new QMenuBar(this);
    MainMenu->addAction("OK", this, [this] { OK1Click(); })->setObjectName("OK1");
    MainMenu->addAction("Cancel", this, [this] { Cancel1Click(); })->setObjectName("Cancel1");
    MainMenu->addAction("Help")->setObjectName("Help1");
    layout->setMenuBar(MainMenu);
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    // Fifteen columns in the window's design width: captions in sizes that
    // fit the design's 55 x 41 buttons.
    QFont buttonFont = PictureFont("MS Sans Serif", 24);
    // The pixel size set here overrides the point size just given, so captions are bold 20 px
    // whatever the font call chose.
    buttonFont.setPixelSize(20);
    buttonFont.setBold(true);
    const QFont boxFont = PictureFont("MS Sans Serif", 8);
    for (int k = -7; k <= 7; ++k) {
        auto* b = new QToolButton(panel);
        b->setObjectName(Name(k, "butt"));
        b->setText(Caption(k));
        b->setFixedSize(55, 41);
        b->setFont(buttonFont);
        b->setToolTip("Click to define new color, but first mark \"Enable\". Don't skip over unenabled boxes.");
        connect(b, &QToolButton::clicked, this, [this, k] { p2buttClick(k); });
        auto* c = new QCheckBox("Enable", panel);
        c->setFont(boxFont);
        c->setObjectName(Name(k, "chk"));
        // Anchors -1, 0 and +1 are always on, so their boxes cannot be changed; p2chkClick ignores
        // them as well.
        if (k >= -1 && k <= 1) c->setEnabled(false);
        connect(c, &QCheckBox::toggled, this, [this, k] { p2chkClick(k); });
        // Column k + 7 puts anchor -7 in column 0 and +7 in column 14, with buttons on row 0 and
        // boxes on row 1.
        grid->addWidget(b, 0, k + 7);
        grid->addWidget(c, 1, k + 7);
        Buttons[static_cast<size_t>(k + 7)] = b;
        Boxes[static_cast<size_t>(k + 7)] = c;
    }
    layout->addWidget(panel);
    resize(1010, 153);
    FormCreate();
}

void TColScaleDialogForm::FormCreate() {
    ClosingByButton = false;
    // The design palette is shown first. A non-empty last-palette file then replaces it; a missing
    // or empty one is created from it.
    WorkPalette = DesignPalette();
    ShowPalette();
    LastPalFileName = SysDir + LastPalName;
    if (FileExistsNonEmpty(LastPalFileName))
        ReadOrReport(WorkPalette, LastPalFileName);
    else
        WritePalette(WorkPalette, LastPalFileName);
}

void TColScaleDialogForm::SetButtonColor(int k, TColorRef c) {
    QPalette p = Buttons[static_cast<size_t>(k + 7)]->palette();
    p.setColor(QPalette::ButtonText, ColorOfRef(c));
    Buttons[static_cast<size_t>(k + 7)]->setPalette(p);
}

void TColScaleDialogForm::ShowPalette() {
    // The walk goes outward from 0, both signs per step. Checking a box emits toggled, and
    // p2chkClick accepts an anchor only when its inner neighbour is already checked, so inner
    // boxes must be set first. A palette with a gap (+2 off, +3 on) comes out with +3 unchecked
    // and disabled.
    for (int k = 0; k <= 7; ++k)
        for (int a : {k, -k}) {
            SetButtonColor(a, WorkPalette[a].Color);
            Boxes[static_cast<size_t>(a + 7)]->setChecked(WorkPalette[a].Enabled);
        }
}

bool TColScaleDialogForm::WritePalette(const TColScalePalette& Pal, const std::string& FileName, std::string* Why) {
    // WorkPalette and the buttons change only after the file is written; on failure both stay as
    // they were.
    if (!WritePaletteFile(Pal, FileName, Why)) return false;
    WorkPalette = Pal;
    ShowPalette();
    return true;
}

bool TColScaleDialogForm::ReadPalette(TColScalePalette& Pal, const std::string& FileName) {
    if (!ReadPaletteFile(Pal, FileName)) return false;
    WorkPalette = Pal;
    ShowPalette();
    return true;
}

void TColScaleDialogForm::LoadOrCreatePalette(TColScalePalette& Pal, const std::string& FileName) {
    // The default is shown and held before the read, so a damaged file leaves Pal at the default.
    WorkPalette = DefaultScalePalette();
    ShowPalette();
    Pal = WorkPalette;
    if (FileExistsNonEmpty(FileName))
        ReadOrReport(Pal, FileName);
    else
        WritePalette(Pal, FileName);
}

void TColScaleDialogForm::ReadOrReport(TColScalePalette& Pal, const std::string& FileName) {
    // Only a damaged file raises StmxError, which is shown here; a file that will not open makes
    // ReadPalette return false without a message.
    try {
        ReadPalette(Pal, FileName);
    } catch (const StmxError& e) {
        ShowError(e.what());
    }
}

void TColScaleDialogForm::EditPalette(TColScalePalette& Pal, const std::string& FileName) {
    // The palette held on entry is written to the last-palette file before the dialog opens.
    const TColScalePalette before = Pal;
    WorkPalette = Pal;
    ShowPalette();
    WritePalette(Pal, LastPalFileName);
    accepted_ = false;
    exec();
    // The edit goes to the scale from memory: a system folder that cannot
    // be written must not swap in the palette of an older edit.
    Pal = accepted_ ? WorkPalette : before;
    // The window is reset to whatever the caller now holds, whether edited or not.
    WorkPalette = Pal;
    ShowPalette();
    // With an empty FileName nothing is written beyond the last-palette file.
    if (!FileName.empty()) WritePalette(Pal, FileName);
}

void TColScaleDialogForm::p2buttClick(int k) {
    // Disabled anchors ignore clicks. The colour goes to the chooser with its top byte cleared and
    // changes only when the chooser returns true.
    if (!WorkPalette[k].Enabled) return;
    TColorRef c = WorkPalette[k].Color & 0xFFFFFFu;
    if (!UI().ChooseColor(c)) return;
    WorkPalette[k].Color = c;
    SetButtonColor(k, c);
}

void TColScaleDialogForm::p2chkClick(int k) {
    auto box = [this](int a) { return Boxes[static_cast<size_t>(a + 7)]; };
    // Enabled anchors must run unbroken outward from 0. Unchecking +3 unchecks and disables
    // +3..+7; checking +4 while +3 is off is undone at once.
    if (k >= -1 && k <= 1) return;
    const int s = k > 0 ? 1 : -1, a = std::abs(k);
    if (!box(k)->isChecked()) {
        for (int j = a; j <= 7; ++j) {
            WorkPalette[s * j].Enabled = false;
            box(s * j)->setChecked(false);
        }
        return;
    }
    if (box(s * (a - 1))->isChecked()) {
        WorkPalette[k].Enabled = true;
    } else {
        WorkPalette[k].Enabled = false;
        box(k)->setChecked(false);
    }
}

void TColScaleDialogForm::OK1Click() {
    // ClosingByButton tells closeEvent not to ask the user.
    ClosingByButton = true;
    accepted_ = true;
    WritePalette(WorkPalette, LastPalFileName);
    close();
}

void TColScaleDialogForm::Cancel1Click() {
    ClosingByButton = true;
    accepted_ = false;
    close();
}

void TColScaleDialogForm::closeEvent(QCloseEvent* event) {
    // A close from the window's close box asks "Use these colors?". Yes keeps and saves the edit
    // as OK does; no discards it as Cancel does.
    if (ClosingByButton) {
        ClosingByButton = false;
    } else if (UI().Confirm("Use these colors?")) {
        accepted_ = true;
        WritePalette(WorkPalette, LastPalFileName);
    } else {
        accepted_ = false;
    }
    event->accept();
    // done hands accepted_ to exec as its result.
    done(accepted_ ? Accepted : Rejected);
}
