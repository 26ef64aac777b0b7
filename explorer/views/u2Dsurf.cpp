/*
 * Builds the scalp map window: a bar of colour, reset and save buttons above the flat-map frame,
 * with contrast and transparency groups and a bottom bar below it, each control connected to a
 * handler. FormCreate loads the flat skin mesh, which must match the scalp curvature values, and
 * the settings file, creating that file from defaults when it is absent. The interpolation members
 * take the scalp vertices and electrodes from 3D window 1 of the main form, fill the scalp values
 * and recolour the views that show them. Colour and contrast changes are written to the settings
 * file at once; transparency is not part of that file.
 */
#include "u2Dsurf.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "FileNames.h"
#include "NumRound.h"
#include "PictureFile.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "ToolBarRows.h"
#include "UserInterface.h"
#include "f3Dsurf1.h"
#include "uInitDir01.h"
#include "uScalpStuff.h"
#include "uTOMIRAexplorer.h"

namespace {

// With a null bar the button is only created, to be placed in a group box.
QToolButton* Button(QToolBar* bar, const char* name, const char* caption, const char* hint) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    if (bar) bar->addWidget(b);
    return b;
}

TEndScrollBar* ScrollBar(const char* name, int min, int max, int position) {
    auto* s = new TEndScrollBar(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(position);
    s->setPageStep(10);
    return s;
}

QGroupBox* Group(const char* name, const char* caption, TEndScrollBar* bar, QToolButton* reset) {
    auto* g = new QGroupBox(caption);
    g->setObjectName(name);
    auto* l = new QHBoxLayout(g);
    l->setContentsMargins(4, 0, 4, 0);
    l->addWidget(bar, 1);
    l->addWidget(reset);
    return g;
}

void Show(const StmxError& e) { ShowError(e.what()); }

}  // namespace

TTwoDsurfForm::TTwoDsurfForm(QWidget* parent) : TTwoDsurf(parent) {
    setObjectName("TwoDsurf");
    setWindowTitle("Scalp map");
    HideWhileMinimised();
    KeepMinimumSize();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    Frame = new Tf2DsurfGL(this);
    Frame->setToolTip("LeftHold&Move:rotate; +Ctrl:zoom; +Alt:pan; Wheel:zoom");

    ToolBar4 = new QToolBar;
    ToolBar4->setObjectName("ToolBar4");
    ScalpColButt = Button(ToolBar4, "ScalpColButt", "SclpC", "Scalp color");
    BgrColButt = Button(ToolBar4, "BgrColButt", "BgrC", "Background color");
    Scalp0Butt = Button(ToolBar4, "Scalp0Butt", "Sclp0", "Set scalp values to 0");
    SaveButt = Button(ToolBar4, "SaveButt", "Save", "Save as image");
    ResetButt = Button(ToolBar4, "ResetButt", "Reset", "Reset");
    RepaintButt = Button(ToolBar4, "RepaintButt", "Rpnt", "Repaint");
    ToolButton2 = Button(ToolBar4, "ToolButton2", "Max", "Maximize window");
    ToolButton1 = Button(ToolBar4, "ToolButton1", "Help", "");
    ToolBar1 = new QToolBar;
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->addWidget(DeltaVlab);
    DeltaVlab->setEnabled(false);
    ToolButton4 = Button(ToolBar1, "ToolButton4", "Defaults", "");

    // The position is twice the scalp contrast, as FormCreate sets it from the settings. The
    // default contrast 5 is position 10, and 1..100 spans the contrast limits 0.5..50.
    ScalpGammaScrl = ScrollBar("ScalpGammaScrl", 1, 100, 10);
    ScalpGammaButt = Button(nullptr, "ScalpGammaButt", "Rst", "Reset");
    GroupBox2 = Group("GroupBox2", "Scalp contrast", ScalpGammaScrl, ScalpGammaButt);
    // Transparency runs 0..255 and starts at 0.
    ScalpTransparencyScrl = ScrollBar("ScalpTransparencyScrl", 0, 255, 0);
    ScalpTransparencyButt = Button(nullptr, "ScalpTransparencyButt", "Rst", "Reset");
    GroupBox3 = Group("GroupBox3", "Scalp transparency", ScalpTransparencyScrl, ScalpTransparencyButt);

    // Frame 292 x 281 at (0, 29) at the design size 292 x 382.
    ToolBar4->setFixedHeight(29);
    // Condensed captions: all eight buttons on the bar at the design width.
    ToolBar4->setStyleSheet(
        "QToolBar { spacing: 0px; padding: 0px; }"
        " QToolButton { padding: 0px; margin: 0px; font-size: 8pt; font-family: \"DejaVu Sans Condensed\"; }");
    // The bottom bar leaves the two groups the height they need.
    ToolBar1->setFixedHeight(28);
    ToolBar1->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; }");
    auto* bottom = new QWidget;
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    bl->addWidget(GroupBox2, 1);
    bl->addWidget(GroupBox3, 1);
    auto* lower = new QWidget;
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    ll->addWidget(bottom);
    ll->addWidget(new TWrappingToolBar(ToolBar1));
    // The lower part takes the design height left under the 29-pixel bar and the frame's design
    // height. Only the frame stretches when the window grows.
    lower->setFixedHeight(ClientHeight - 29 - Tf2DsurfGL::DesignHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TWrappingToolBar(ToolBar4));
    layout->addWidget(Frame, 1);
    layout->addWidget(lower);

    connect(ScalpColButt, &QToolButton::clicked, this, [this] { ScalpColButtClick(); });
    connect(BgrColButt, &QToolButton::clicked, this, [this] { BgrColButtClick(); });
    connect(Scalp0Butt, &QToolButton::clicked, this, [this] { Scalp0ButtClick(); });
    connect(SaveButt, &QToolButton::clicked, this, [this] { SaveButtClick(); });
    connect(ResetButt, &QToolButton::clicked, this, [this] { ResetButtClick(); });
    connect(RepaintButt, &QToolButton::clicked, this, [this] { RepaintButtClick(); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(); });
    // Contrast and transparency handlers receive the bar's position through EndScroll.
    connect(ScalpGammaScrl, &TEndScrollBar::EndScroll, this, [this](int p) { ScalpGammaScrlScroll(p); });
    connect(ScalpGammaButt, &QToolButton::clicked, this, [this] { ScalpGammaButtClick(); });
    connect(ScalpTransparencyScrl, &TEndScrollBar::EndScroll, this, [this](int p) { ScalpTransparencyScrlScroll(p); });
    connect(ScalpTransparencyButt, &QToolButton::clicked, this, [this] { ScalpTransparencyButtClick(); });
    FormCreate();
}

void TTwoDsurfForm::FormCreate() {
    // The minimum size is the design size, so the window never shrinks below it.
    SetClientSize(ClientWidth, ClientHeight);
    setMinimumSize(ClientWidth, ClientHeight);
    const std::string mesh = SysDir + "NewFlatSkinT.asc";
    try {
        Frame->LoadMesh(mesh, 1, 330);
        // The flat mesh must have exactly one vertex per scalp curvature value. Otherwise the mesh
        // is dropped, so the frame holds none, and the error is shown like a read error.
        if (Frame->FlatVerts.Rows != ScalpCurvature.Count) {
            FreeMatrix(Frame->FlatVerts);
            FreeIntMatrix(Frame->FlatFaces);
            throw StmxError("The values of " + SysDir + "ScalpCurv.txt do not fit the vertices of " + mesh);
        }
    } catch (const StmxError& e) {
        Show(e);
    }
    SettingsFileName = SysDir + "2Dsurf.Info";
    // An existing file is read and the contrast bar is moved to match. Contrast 7.25 gives
    // round(14.5) = 14 with half-to-even rounding.
    if (std::filesystem::exists(SettingsFileName)) {
        Frame->LoadSettings(SettingsFileName);
        ScalpGammaScrl->setValue(int(RoundHalfEvenE(2.0L * Frame->Settings.ScalpContrast)));
    } else {
        // Without a file the defaults are written, so the file exists from then on.
        Frame->SaveSettings(SettingsFileName);
    }
    // Colouring runs even after a failed mesh load.
    Frame->ColorScalp();
}

// ---------------------------------------------------------------- interpolation

namespace {
// Returns null when the window is missing or its frame is not the GL frame.
Tf3DsurfGL* Frame3D(TThreeDsurf* w) { return w ? dynamic_cast<Tf3DsurfGL*>(&w->f3Dsurf()) : nullptr; }
}  // namespace

void TTwoDsurfForm::BuildScalpWeights() {
    // Without the main form or 3D window 1's GL frame, the weight tables are left as they were.
    if (!MainTOMIRAForm) return;
    const Tf3DsurfGL* f = Frame3D(MainTOMIRAForm->ThreeDsurf1);
    if (!f) return;
    BuildScalpWeightTables(f->ScalpVerts, f->ElectrodePos, MainTOMIRAForm->Session.NumElectrodes);
}

void TTwoDsurfForm::InterpolateScalp() {
    // Both needs are read before interpolating, and nothing is computed when neither the 3D scalps
    // nor the map need it.
    const bool scalp3D = Scalp3DNeedsRedraw(), map = ScalpMapNeedsRedraw();
    if (!scalp3D && !map) return;
    InterpolateScalpValues();
    // Minimised 3D windows are not recoloured.
    if (scalp3D)
        for (TThreeDsurf* w : {MainTOMIRAForm->ThreeDsurf1, MainTOMIRAForm->ThreeDsurf2})
            if (w && !w->IsMinimised()) {
                w->f3Dsurf().ColorScalp();
                w->f3Dsurf().ColorElectrodes();
            }
    if (map) {
        Frame->ColorScalp();
        // With an auto-save base set, the window is raised before the map is captured and saved.
        if (!MainTOMIRAForm->Session.AutoSaveBase.empty()) {
            BringToFront();
            SaveAutoScalp();
        }
    }
}

void TTwoDsurfForm::SaveAutoScalp() {
    const std::string base = MainTOMIRAForm ? MainTOMIRAForm->Session.AutoSaveBase : std::string();
    // Without a base, no picture is saved.
    if (base.empty()) return;
    SavePictureShown(Frame->CaptureBitmap(), ChangeFileExt(base, "-scalp.bmp"), CurrentSessionFiles());
}

void TTwoDsurfForm::Scalp0ButtClick() {
    // ScalpValues is cleared, but only this map is recoloured.
    FillVector(ScalpValues, 0);
    Frame->ColorScalp();
}

// ---------------------------------------------------------------- controls

void TTwoDsurfForm::SaveButtClick() {
    ChooseAndSavePicture(Frame->CaptureBitmap(), "Save image file", BmpPictureFilter, CurrentSessionFiles());
}

void TTwoDsurfForm::ResetButtClick() {
    // The window returns to normal size before shrinking, so a maximised window also resets.
    if (QMdiSubWindow* w = MdiWindow()) {
        w->showNormal();
        w->adjustSize();
    }
    resize(minimumSize());
    // The layout is activated at once so the frame has its reset size before SetFixedFrustum and
    // ViewTop run.
    if (layout()) layout()->activate();
    Frame->SetFixedFrustum();
    Frame->ViewTop();
}

void TTwoDsurfForm::ToolButton2Click() {
    if (QMdiSubWindow* w = MdiWindow()) w->showMaximized();
}

void TTwoDsurfForm::ScalpColButtClick() {
    // The current colour preselects the dialog. A cancelled dialog changes and saves nothing.
    const TRgb& c0 = Frame->Settings.ScalpColor;
    TColorRef c = TTmxColorScale::RgbToColor({c0.R, c0.G, c0.B});
    if (!UI().ChooseColor(c)) return;
    Frame->SetScalpColor(c);
    Frame->SaveSettings(SettingsFileName);
}

void TTwoDsurfForm::BgrColButtClick() {
    const TRgb& c0 = Frame->Settings.BackgroundColor;
    TColorRef c = TTmxColorScale::RgbToColor({c0.R, c0.G, c0.B});
    if (!UI().ChooseColor(c)) return;
    Frame->SetBackgroundColor(c);
    Frame->SaveSettings(SettingsFileName);
}

void TTwoDsurfForm::ScalpGammaScrlScroll(int position) {
    // The new contrast is saved at once.
    Frame->SetScalpContrast(position);
    Frame->SaveSettings(SettingsFileName);
}

void TTwoDsurfForm::ScalpGammaButtClick() {
    ScalpGammaScrl->setValue(10);
    Frame->SetScalpContrast(10);
    Frame->SaveSettings(SettingsFileName);
}

// Transparency is not a field of TSurfaceSettings, so it is never saved; its bar starts at 0.
void TTwoDsurfForm::ScalpTransparencyScrlScroll(int position) { Frame->SetScalpTransparency(position); }

void TTwoDsurfForm::ScalpTransparencyButtClick() {
    // Bar and frame are set together so the bar shows the value the frame uses.
    ScalpTransparencyScrl->setValue(0);
    Frame->SetScalpTransparency(0);
}

// Reloads the frame's settings, resets contrast and transparency through their own handlers, then
// writes the settings file.
void TTwoDsurfForm::ToolButton4Click() {
    Frame->LoadSettings("123!@#$%%$*");
    ScalpGammaButtClick();
    ScalpTransparencyButtClick();
    Frame->SaveSettings(SettingsFileName);
}
