/*
 * Builds and drives the 3D window that shows cortex hemispheres, scalp and electrodes. Two narrow
 * vertical bars of view and colour buttons flank the GL frame, contrast groups and a spin pad sit
 * under it, and a cortex menu picks the brain, the inflation style and the hemispheres shown.
 * FormCreate loads the settings, the scalp, the Colin normal cortex pair with its voxel links, and
 * the electrodes, in that order. A brain change reloads meshes, links and values, while a style
 * change reloads only the meshes. The frame's timer drives spinning, whose state is StopSpin's
 * visibility. The composite views step the frame through fixed views and paste its captures into
 * one image.
 */
#include "u3Dsurf.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "NumRound.h"
#include "PictureFile.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "ToolBarRows.h"
#include "UserInterface.h"
#include "uEEGsignals.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uPaint5.h"
#include "uPaint6.h"
#include "uScalpStuff.h"
#include "uTOMIRAexplorer.h"

namespace {

// Text-only buttons, since their captions are their only content.
QToolButton* Button(QToolBar* bar, const char* name, const char* caption, const char* hint) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (bar) bar->addWidget(b);
    return b;
}

// A disabled button of underscores serves as a separator in the vertical bars.
void Separator(QToolBar* bar) {
    QToolButton* b = Button(bar, "", "____", "");
    b->setEnabled(false);
}

// The page step is the larger of the two sizes: (5, 10) gives 10 and (5, 1) gives 5.
TEndScrollBar* ScrollBar(const char* name, int min, int max, int position, int large, int page) {
    auto* s = new TEndScrollBar(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(position);
    s->setPageStep(std::max(large, page));
    s->setSingleStep(1);
    return s;
}

QGroupBox* Group(const char* name, const char* caption, TEndScrollBar* bar, QToolButton* reset) {
    auto* g = new QGroupBox(caption);
    g->setObjectName(name);
    auto* l = new QHBoxLayout(g);
    l->setContentsMargins(4, 2, 4, 2);
    l->addWidget(bar, 1);
    l->addWidget(reset);
    return g;
}

// Actions in one group are exclusive by default, so each of the menu's three groups keeps one
// checked item.
QAction* Item(QMenu* menu, QActionGroup* group, const char* name, const char* caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    group->addAction(a);
    return a;
}

std::string Sys(const std::string& name) { return SysDir + name; }

void Show(const StmxError& e) { ShowError(e.what()); }

}  // namespace

TThreeDsurfForm::TThreeDsurfForm(int number, QWidget* parent) : TThreeDsurf(parent) {
    setObjectName(QString("ThreeDsurf%1").arg(number));
    setWindowTitle("3D cortex/scalp/electrodes");
    setToolTip("(Alt+LeftRightArrowKeys): scroll cursor");
    BuildComponents();
    FormCreate();
    HideWhileMinimised();
    KeepMinimumSize();
}

TThreeDsurfForm::~TThreeDsurfForm() = default;

void TThreeDsurfForm::BuildComponents() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    Frame = new Tf3DsurfGL(this);
    Frame->setToolTip(
        "LeftHold&Move:rotate; +Ctrl:zoom; +Alt:pan; Wheel:zoom; (Alt+LeftRightArrowKeys): scroll through time");

    ToolBar2 = new QToolBar;
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setOrientation(Qt::Vertical);
    LeftButt = Button(ToolBar2, "LeftButt", "Left", "Left view");
    RightButt = Button(ToolBar2, "RightButt", "Right", "Right view");
    TopButt = Button(ToolBar2, "TopButt", "Top", "Top view");
    BottomButt = Button(ToolBar2, "BottomButt", "Bottm", "Bottom view");
    FrontButt = Button(ToolBar2, "FrontButt", "Front", "Front view");
    BackButt = Button(ToolBar2, "BackButt", "Back", "Back view");
    Separator(ToolBar2);
    ResetButt = Button(ToolBar2, "ResetButt", "Reset", "Reset");
    RepaintButt = Button(ToolBar2, "RepaintButt", "Rpnt", "Repaint");
    Separator(ToolBar2);
    FiveViewsButt = Button(ToolBar2, "FiveViewsButt", "5Vws", "5 Views");
    SixViewsButt = Button(ToolBar2, "SixViewsButt", "6Vws", "6 views");
    Separator(ToolBar2);
    SaveButt = Button(ToolBar2, "SaveButt", "Save", "Save as image");

    ToolBar3 = new QToolBar;
    ToolBar3->setObjectName("ToolBar3");
    ToolBar3->setOrientation(Qt::Vertical);
    CortexColButt = Button(ToolBar3, "CortexColButt", "CrtxC", "Cortex color");
    ScalpColButt = Button(ToolBar3, "ScalpColButt", "SclpC", "Scalp color");
    ElectrColButt = Button(ToolBar3, "ElectrColButt", "ElctrC", "Electrode color");
    BgrColButt = Button(ToolBar3, "BgrColButt", "BgrC", "Background color");
    Separator(ToolBar3);
    ScalpOnOffButt = Button(ToolBar3, "ScalpOnOffButt", "SclpOn", "Show/Hide scalp");
    Cortex0Butt = Button(ToolBar3, "Cortex0Butt", "Crtx0", "Set cortex values to 0");
    Scalp0Butt = Button(ToolBar3, "Scalp0Butt", "Sclp0", "Set scalp values to 0");
    Electrode0Butt = Button(ToolBar3, "Electrode0Butt", "Elctr0", "Set electrode values to 0");
    ElctrOnOffButt->setAutoRaise(true);
    ToolBar3->addWidget(ElctrOnOffButt);
    Separator(ToolBar3);
    ToolButton6 = Button(ToolBar3, "ToolButton6", "Max", "Maximize window");
    DefltButt = Button(ToolBar3, "DefltButt", "Deflts", "Defaults");

    ToolBar1 = new QToolBar;
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->addWidget(DeltaVlab);
    DeltaVlab->setEnabled(false);
    // The label is added to the bar but kept hidden in this window.
    SetToolButtonVisible(DeltaVlab, false);
    CortexButt = Button(ToolBar1, "CortexButt", "Cortex", "Select cortex, style, hemispheres, show/hide");
    ToolButton4 = Button(ToolBar1, "ToolButton4", "Help", "");

    PopupMenuCortex = new QMenu(this);
    PopupMenuCortex->setObjectName("PopupMenuCortex");
    auto* g1 = new QActionGroup(this);
    vanEssenAverage1 = Item(PopupMenuCortex, g1, "vanEssenAverage1", "van Essen average");
    Colin1 = Item(PopupMenuCortex, g1, "Colin1", "Colin");
    PopupMenuCortex->addSeparator();
    auto* g2 = new QActionGroup(this);
    Normal1 = Item(PopupMenuCortex, g2, "Normal1", "Normal");
    Inflated1 = Item(PopupMenuCortex, g2, "Inflated1", "Inflated");
    Veryinflated1 = Item(PopupMenuCortex, g2, "Veryinflated1", "Very inflated");
    PopupMenuCortex->addSeparator();
    auto* g3 = new QActionGroup(this);
    Bothhemispheres1 = Item(PopupMenuCortex, g3, "Bothhemispheres1", "Show both hemispheres");
    Lefthemisphere1 = Item(PopupMenuCortex, g3, "Lefthemisphere1", "Show left hemisphere");
    Righthemisphere1 = Item(PopupMenuCortex, g3, "Righthemisphere1", "Show right hemisphere");
    None1 = Item(PopupMenuCortex, g3, "None1", "Hide cortex");
    // Only the hemisphere item is checked here; FormCreate checks the brain and style items.
    Bothhemispheres1->setChecked(true);
    CortexButt->setMenu(PopupMenuCortex);
    // The button only opens the menu and has no click action of its own.
    CortexButt->setPopupMode(QToolButton::InstantPopup);

    // The cortex position is 100 times the contrast, so the default 0.1 is 10 and 1..100 spans
    // 0.01..1. The scalp position is twice the contrast, as FormCreate sets them.
    CortexGammaScrl = ScrollBar("CortexGammaScrl", 1, 100, 10, 5, 10);
    CortexGammaButt = Button(nullptr, "CortexGammaButt", "Rst", "Reset");
    GroupBox1 = Group("GroupBox1", "Cortex contrast", CortexGammaScrl, CortexGammaButt);
    ScalpGammaScrl = ScrollBar("ScalpGammaScrl", 1, 100, 10, 5, 10);
    ScalpGammaButt = Button(nullptr, "ScalpGammaButt", "Rst", "Reset");
    GroupBox2 = Group("GroupBox2", "Scalp contrast", ScalpGammaScrl, ScalpGammaButt);
    ScalpTransparencyScrl = ScrollBar("ScalpTransparencyScrl", 0, 255, 0, 5, 10);
    ScalpTransparencyButt = Button(nullptr, "ScalpTransparencyButt", "Rst", "Reset");
    GroupBox3 = Group("GroupBox3", "Scalp transparency", ScalpTransparencyScrl, ScalpTransparencyButt);

    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    auto* pad = new QGridLayout;
    pad->setSpacing(0);
    const char* spinHint = "Spin (click, or use Alt+Shift+ArrowKeys)";
    SpinLU = Button(nullptr, "SpinLU", "\u2196", spinHint);
    SpinU = Button(nullptr, "SpinU", "\u2191", spinHint);
    SpinRU = Button(nullptr, "SpinRU", "\u2197", spinHint);
    SpinL = Button(nullptr, "SpinL", "\u2190", spinHint);
    StopSpin = Button(nullptr, "StopSpin", "\u25a0", "Stop spinning");
    SpinR = Button(nullptr, "SpinR", "\u2192", spinHint);
    SpinLD = Button(nullptr, "SpinLD", "\u2199", spinHint);
    SpinD = Button(nullptr, "SpinD", "\u2193", spinHint);
    SpinRD = Button(nullptr, "SpinRD", "\u2198", spinHint);
    // The buttons are laid out row by row in a 3 x 3 grid. Index 5, SpinR, goes to row 1, column
    // 2, with StopSpin in the centre.
    QToolButton* padButtons[9] = {SpinLU, SpinU, SpinRU, SpinL, StopSpin, SpinR, SpinLD, SpinD, SpinRD};
    for (int i = 0; i < 9; ++i) {
        padButtons[i]->setFixedSize(22, 22);
        padButtons[i]->setStyleSheet("QToolButton { padding: 0px; font-size: 8pt; }");  // the arrow whole in its square
        pad->addWidget(padButtons[i], i / 3, i % 3);
    }
    // StopSpin's visibility is the spinning state that Spinning reads. It, the speed bar and
    // SaveSpin appear only while spinning.
    StopSpin->hide();
    // The speed runs 1..100 and starts at 1. It is the step passed to the frame's spin and sets
    // SaveSpin's picture count.
    SpinSpeed = ScrollBar("SpinSpeed", 1, 100, 1, 5, 1);
    SpinSpeed->setToolTip("Spin speed");
    SpinSpeed->hide();
    SaveSpin = Button(nullptr, "SaveSpin", "Save spin", "Save image sequence");
    SaveSpin->setStyleSheet("color: red");
    SaveSpin->hide();
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(2);
    panelLayout->addLayout(pad);
    panelLayout->addWidget(SpinSpeed);
    panelLayout->addWidget(SaveSpin);
    panelLayout->addStretch(1);

    // Frame 260 x 260 at (44, 0) at the design size 348 x 450.
    auto* controls = new QWidget;
    auto* cl = new QHBoxLayout(controls);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(2);
    auto* groups = new QVBoxLayout;
    groups->setSpacing(0);
    groups->addWidget(GroupBox1);
    groups->addWidget(GroupBox2);
    groups->addWidget(GroupBox3);
    groups->addStretch(1);
    cl->addLayout(groups, 1);
    cl->addWidget(Panel1);
    // The control strip takes the design height left under the frame and above the 28-pixel bottom
    // bar.
    controls->setFixedHeight(ClientHeight - Tf3DsurfGL::DesignHeight - 28);
    ToolBar1->setFixedHeight(28);
    ToolBar1->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; }");
    ToolBar2->setFixedWidth(44);
    ToolBar3->setFixedWidth(44);
    // Narrow side bars: small condensed captions, no padding, so that the
    // longest ("ElctrOff") shows whole.
    for (QToolBar* bar : {ToolBar2, ToolBar3}) {
        bar->setStyleSheet(
            "QToolBar { spacing: 0px; padding: 0px; }"
            " QToolButton { padding: 0px; margin: 0px; font-size: 7pt; font-family: \"DejaVu Sans Condensed\"; }");
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The side bars span the frame row and the control row, and the bottom bar spans all three
    // columns. Only the frame's row and column stretch.
    grid->addWidget(ToolBar2, 0, 0, 2, 1);
    grid->addWidget(Frame, 0, 1);
    grid->addWidget(ToolBar3, 0, 2, 2, 1);
    grid->addWidget(controls, 1, 1);
    grid->addWidget(new TWrappingToolBar(ToolBar1), 2, 0, 1, 3);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Handlers.
    connect(LeftButt, &QToolButton::clicked, this, [this] { LeftButtClick(); });
    connect(RightButt, &QToolButton::clicked, this, [this] { RightButtClick(); });
    connect(TopButt, &QToolButton::clicked, this, [this] { TopButtClick(); });
    connect(BottomButt, &QToolButton::clicked, this, [this] { BottomButtClick(); });
    connect(FrontButt, &QToolButton::clicked, this, [this] { FrontButtClick(); });
    connect(BackButt, &QToolButton::clicked, this, [this] { BackButtClick(); });
    connect(ResetButt, &QToolButton::clicked, this, [this] { ResetButtClick(); });
    connect(RepaintButt, &QToolButton::clicked, this, [this] { RepaintButtClick(); });
    connect(FiveViewsButt, &QToolButton::clicked, this, [this] { FiveViewsButtClick(); });
    connect(SixViewsButt, &QToolButton::clicked, this, [this] { SixViewsButtClick(); });
    connect(SaveButt, &QToolButton::clicked, this, [this] { SaveButtClick(); });
    connect(CortexColButt, &QToolButton::clicked, this, [this] { CortexColButtClick(); });
    connect(ScalpColButt, &QToolButton::clicked, this, [this] { ScalpColButtClick(); });
    connect(ElectrColButt, &QToolButton::clicked, this, [this] { ElectrColButtClick(); });
    connect(BgrColButt, &QToolButton::clicked, this, [this] { BgrColButtClick(); });
    connect(ScalpOnOffButt, &QToolButton::clicked, this, [this] { ScalpOnOffButtClick(); });
    connect(Cortex0Butt, &QToolButton::clicked, this, [this] { Cortex0ButtClick(); });
    connect(Scalp0Butt, &QToolButton::clicked, this, [this] { Scalp0ButtClick(); });
    connect(Electrode0Butt, &QToolButton::clicked, this, [this] { Electrode0ButtClick(); });
    connect(ElctrOnOffButt, &QToolButton::clicked, this, [this] { ElctrOnOffButtClick(); });
    connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(DefltButt, &QToolButton::clicked, this, [this] { DefltButtClick(); });
    connect(CortexGammaScrl, &TEndScrollBar::EndScroll, this, [this](int p) { CortexGammaScrlScroll(p); });
    connect(ScalpGammaScrl, &TEndScrollBar::EndScroll, this, [this](int p) { ScalpGammaScrlScroll(p); });
    connect(ScalpTransparencyScrl, &TEndScrollBar::EndScroll, this, [this](int p) { ScalpTransparencyScrlScroll(p); });
    connect(SpinSpeed, &TEndScrollBar::EndScroll, this, [this](int p) { SpinSpeedScroll(p); });
    connect(CortexGammaButt, &QToolButton::clicked, this, [this] { CortexGammaButtClick(); });
    connect(ScalpGammaButt, &QToolButton::clicked, this, [this] { ScalpGammaButtClick(); });
    connect(ScalpTransparencyButt, &QToolButton::clicked, this, [this] { ScalpTransparencyButtClick(); });
    // BeginSpin takes (vertical, horizontal): up is (1, 0), right is (0, 1) and up-left is (1,
    // -1).
    connect(SpinU, &QToolButton::clicked, this, [this] { BeginSpin(1, 0); });
    connect(SpinD, &QToolButton::clicked, this, [this] { BeginSpin(-1, 0); });
    connect(SpinL, &QToolButton::clicked, this, [this] { BeginSpin(0, -1); });
    connect(SpinR, &QToolButton::clicked, this, [this] { BeginSpin(0, 1); });
    connect(SpinLU, &QToolButton::clicked, this, [this] { BeginSpin(1, -1); });
    connect(SpinRU, &QToolButton::clicked, this, [this] { BeginSpin(1, 1); });
    connect(SpinLD, &QToolButton::clicked, this, [this] { BeginSpin(-1, -1); });
    connect(SpinRD, &QToolButton::clicked, this, [this] { BeginSpin(-1, 1); });
    connect(StopSpin, &QToolButton::clicked, this, [this] { StopSpinClick(); });
    connect(SaveSpin, &QToolButton::clicked, this, [this] { SaveSpinClick(); });
    connect(vanEssenAverage1, &QAction::triggered, this, [this] { vanEssenAverage1Click(); });
    connect(Colin1, &QAction::triggered, this, [this] { Colin1Click(); });
    connect(Normal1, &QAction::triggered, this, [this] { Normal1Click(); });
    connect(Inflated1, &QAction::triggered, this, [this] { Inflated1Click(); });
    connect(Veryinflated1, &QAction::triggered, this, [this] { Veryinflated1Click(); });
    connect(Bothhemispheres1, &QAction::triggered, this, [this] { Bothhemispheres1Click(); });
    connect(Lefthemisphere1, &QAction::triggered, this, [this] { Lefthemisphere1Click(); });
    connect(Righthemisphere1, &QAction::triggered, this, [this] { Righthemisphere1Click(); });
    connect(None1, &QAction::triggered, this, [this] { None1Click(); });
    // The scroll bars route their events through eventFilter. That filter hands Alt key
    // combinations to the window's key handlers instead of letting the bar act on them.
    for (QWidget* w : {static_cast<QWidget*>(CortexGammaScrl), static_cast<QWidget*>(ScalpGammaScrl),
                       static_cast<QWidget*>(ScalpTransparencyScrl), static_cast<QWidget*>(SpinSpeed)})
        w->installEventFilter(this);
}

// ---------------------------------------------------------------- creation

void TThreeDsurfForm::FormCreate() {
    SetClientSize(ClientWidth, ClientHeight);
    setMinimumSize(ClientWidth, ClientHeight);
    SettingsFileName = Sys("3Dsurf.Info");
    if (std::filesystem::exists(SettingsFileName)) {
        Frame->LoadSettings(SettingsFileName);
        // Positions come from the loaded contrasts: cortex 0.25 gives 25 and scalp 5 gives 10.
        CortexGammaScrl->setValue(int(RoundHalfEvenE(100.0L * Frame->Settings.CortexContrast)));
        ScalpGammaScrl->setValue(int(RoundHalfEvenE(2.0L * Frame->Settings.ScalpContrast)));
    } else {
        // Without a file the defaults are written to create it.
        SaveSettings();
    }
    LoadScalp();
    // The checked brain and style must agree with the pair loaded next, since later menu choices
    // read the other setting from these items.
    Colin1->setChecked(true);
    Normal1->setChecked(true);
    LoadCortexPair(TBrain::Colin, TStyle::Normal);
    // PrepareCortexData sizes colours and values from the depth counts LoadCortexPair has just
    // read, so it must come after it.
    PrepareCortexData(TBrain::Colin);
    Frame->ColorCortex();
    try {
        // A failed electrode read is only shown, and colouring still runs.
        Frame->LoadElectrodes(Sys(LeadFieldElectrodesFile));
    } catch (const StmxError& e) {
        Show(e);
    }
    Frame->ColorElectrodes();
}

void TThreeDsurfForm::LoadScalp() {
    try {
        // Curvature is read before the mesh, whose vertex count is checked against it. A failed
        // read leaves the curvature empty, so a non-empty mesh is then dropped too.
        LoadShadingFile(Sys("ScalpCurv.txt"), ScalpCurvature);
    } catch (const StmxError& e) {
        Show(e);
    }
    try {
        Frame->LoadMesh(Sys("NewSkinT.asc"), Frame->ScalpVerts, Frame->ScalpFaces, 1, 400);
        // Mesh and curvature must match one to one; otherwise the mesh is freed and the scalp is
        // left without one.
        if (Frame->ScalpVerts.Rows != ScalpCurvature.Count) {
            FreeMatrix(Frame->ScalpVerts);
            FreeIntMatrix(Frame->ScalpFaces);
            throw StmxError("The values of " + Sys("ScalpCurv.txt") + " do not fit the vertices of " +
                            Sys("NewSkinT.asc"));
        }
    } catch (const StmxError& e) {
        Show(e);
    }
    Frame->ColorScalp();
}

TThreeDsurfForm::TBrain TThreeDsurfForm::Brain() const {
    // Any state other than van Essen average checked counts as Colin.
    return vanEssenAverage1->isChecked() ? TBrain::Average : TBrain::Colin;
}

TThreeDsurfForm::TStyle TThreeDsurfForm::Style() const {
    if (Inflated1->isChecked()) return TStyle::Inflated;
    if (Veryinflated1->isChecked()) return TStyle::VeryInflated;
    return TStyle::Normal;
}

void TThreeDsurfForm::LoadCortexPair(TBrain brain, TStyle style) {
    const std::string b = brain == TBrain::Colin ? "Colin" : "Average";
    // Both arrays are indexed by TStyle's value, so their order must follow the enum: Normal,
    // Inflated, VeryInflated.
    const char* styles[] = {"Normal", "Inflated", "VeryInflated"};
    const int si = static_cast<int>(style);
    // Hemispheres are pushed further apart along x as the style inflates. Colin inflated moves the
    // left one by -33 and the right one by +33.
    const float colinShift[] = {0, 33, 40}, averageShift[] = {0, 30, 35};
    const float shift = brain == TBrain::Colin ? colinShift[si] : averageShift[si];
    const float distance = brain == TBrain::Colin ? 400 : 350;
    Tf3DsurfGL& f = *Frame;
    auto load = [&](const std::string& side, float xShift, TVector& depth, TMatrix& verts, TIntMatrix& faces) {
        // The depth file does not name the style, so all styles of a brain share one depth file.
        // For Colin inflated, the left files are LeftColinSulcalDepth.asc and
        // LeftColinInflated.asc in the system folder.
        const std::string depthFile = Sys(side + b + "SulcalDepth.asc");
        const std::string meshFile = Sys(side + b + styles[si] + ".asc");
        try {
            f.LoadShading(depthFile, depth);
            f.LoadMesh(meshFile, verts, faces, xShift, distance);
            // The mesh must have one vertex per depth value.
            if (verts.Rows != depth.Count) {
                FreeMatrix(verts);
                FreeIntMatrix(faces);
                throw StmxError("The values of " + depthFile + " do not fit the vertices of " + meshFile);
            }
        } catch (const StmxError& e) {
            // Any failure frees the mesh, so a hemisphere has either a mesh that matches its depth
            // or no mesh.
            FreeMatrix(verts);
            FreeIntMatrix(faces);
            Show(e);
        }
    };
    load("Left", -shift, f.LeftDepth, f.LeftVerts, f.LeftFaces);
    load("Right", shift, f.RightDepth, f.RightVerts, f.RightFaces);
}

void TThreeDsurfForm::PrepareCortexData(TBrain brain) {
    Tf3DsurfGL& f = *Frame;
    // Colours and values are sized to the depth counts, which the meshes match whenever a mesh
    // exists.
    FreeMatrix(f.LeftColors);
    FreeMatrix(f.RightColors);
    AllocMatrix(f.LeftDepth.Count, 3, f.LeftColors);
    AllocMatrix(f.RightDepth.Count, 3, f.RightColors);
    for (TVector* v : {&f.LeftValues, &f.RightValues}) FreeVector(*v);
    AllocVector(f.LeftDepth.Count, f.LeftValues);
    AllocVector(f.RightDepth.Count, f.RightValues);
    // New values start at 0, so a mapped image is gone until it is mapped again.
    FillVector(f.LeftValues, 0);
    FillVector(f.RightValues, 0);
    try {
        // These are the links of the chosen brain. A failure is shown and the remaining steps
        // still run.
        f.LoadCortexLinks(Sys(brain == TBrain::Colin ? "InterpolTmx2ColinCortex.bin" : "InterpolTmx2AverageCortex.bin"));
    } catch (const StmxError& e) {
        Show(e);
    }
    f.MeshesChanged();
}

void TThreeDsurfForm::LoadAverageNormal() { LoadCortexPair(TBrain::Average, TStyle::Normal); }
void TThreeDsurfForm::LoadAverageInflated() { LoadCortexPair(TBrain::Average, TStyle::Inflated); }
void TThreeDsurfForm::LoadAverageVeryInflated() { LoadCortexPair(TBrain::Average, TStyle::VeryInflated); }
void TThreeDsurfForm::LoadColinNormal() { LoadCortexPair(TBrain::Colin, TStyle::Normal); }
void TThreeDsurfForm::LoadColinInflated() { LoadCortexPair(TBrain::Colin, TStyle::Inflated); }
void TThreeDsurfForm::LoadColinVeryInflated() { LoadCortexPair(TBrain::Colin, TStyle::VeryInflated); }

void TThreeDsurfForm::vanEssenAverage1Click() {
    vanEssenAverage1->setChecked(true);
    LoadCortexPair(TBrain::Average, Style());
    PrepareCortexData(TBrain::Average);
    // PrepareCortexData has zeroed the values, so the slice viewer's current image is mapped again
    // when a 3D viewer needs redrawing.
    if ((Viewer3D1NeedsRedraw() || Viewer3D2NeedsRedraw()) && MainTOMIRAForm && MainTOMIRAForm->SliceViewer)
        Frame->MapImageToCortex(MainTOMIRAForm->SliceViewer->Data.CurrentImage);
    Frame->ColorCortex();
}

void TThreeDsurfForm::Colin1Click() {
    Colin1->setChecked(true);
    LoadCortexPair(TBrain::Colin, Style());
    PrepareCortexData(TBrain::Colin);
    if ((Viewer3D1NeedsRedraw() || Viewer3D2NeedsRedraw()) && MainTOMIRAForm && MainTOMIRAForm->SliceViewer)
        Frame->MapImageToCortex(MainTOMIRAForm->SliceViewer->Data.CurrentImage);
    Frame->ColorCortex();
}

void TThreeDsurfForm::Normal1Click() {
    Normal1->setChecked(true);
    // A style change keeps values and links, because every style of a brain uses the same depth
    // file and so the same vertex count.
    LoadCortexPair(Brain(), TStyle::Normal);
    Frame->ColorCortex();
}

void TThreeDsurfForm::Inflated1Click() {
    Inflated1->setChecked(true);
    LoadCortexPair(Brain(), TStyle::Inflated);
    Frame->ColorCortex();
}

void TThreeDsurfForm::Veryinflated1Click() {
    Veryinflated1->setChecked(true);
    LoadCortexPair(Brain(), TStyle::VeryInflated);
    Frame->ColorCortex();
}

void TThreeDsurfForm::Bothhemispheres1Click() {
    Bothhemispheres1->setChecked(true);
    // Hemisphere choices only change what is drawn and repaint; no data is reloaded.
    Frame->ShowLeft = Frame->ShowRight = true;
    Frame->PaintGL();
}

void TThreeDsurfForm::Lefthemisphere1Click() {
    Lefthemisphere1->setChecked(true);
    Frame->ShowLeft = true;
    Frame->ShowRight = false;
    Frame->PaintGL();
}

void TThreeDsurfForm::Righthemisphere1Click() {
    Righthemisphere1->setChecked(true);
    Frame->ShowLeft = false;
    Frame->ShowRight = true;
    Frame->PaintGL();
}

void TThreeDsurfForm::None1Click() {
    None1->setChecked(true);
    Frame->ShowLeft = Frame->ShowRight = false;
    Frame->PaintGL();
}

// ---------------------------------------------------------------- shell operations

void TThreeDsurfForm::Cortex0ButtClick() {
    FillVector(Frame->LeftValues, 0);
    FillVector(Frame->RightValues, 0);
    Frame->ColorCortex();
}

void TThreeDsurfForm::Scalp0ButtClick() {
    // The values are cleared, but only this frame's scalp is recoloured.
    FillVector(ScalpValues, 0);
    Frame->ColorScalp();
}

void TThreeDsurfForm::Electrode0ButtClick() {
    FillVector(ElectrodeValues, 0);
    Frame->ColorElectrodes();
}

void TThreeDsurfForm::ElctrOnOffButtClick() {
    // The caption decides what happens. Any caption other than ElctrOn becomes ElctrOn and toggles
    // the display. ElctrOn becomes ElctrOff and toggles only when electrodes are loaded; otherwise
    // nothing changes.
    if (ElctrOnOffButt->text() != "ElctrOn")
        ElctrOnOffButt->setText("ElctrOn");
    else if (Frame->ElectrodePos.Rows > 0)
        ElctrOnOffButt->setText("ElctrOff");
    else
        return;
    Frame->ShowElectrodes = !Frame->ShowElectrodes;
    Frame->PaintGL();
}

void TThreeDsurfForm::ScalpOnOffButtClick() {
    ScalpOnOffButt->setText(ScalpOnOffButt->text() == "SclpOn" ? "SclpOff" : "SclpOn");
    Frame->ShowScalp = !Frame->ShowScalp;
    Frame->PaintGL();
}

void TThreeDsurfForm::SaveAutoImage(const std::string& Suffix) {
    // Without the main form or an auto-save base nothing is saved. Suffix is passed to
    // ChangeFileExt together with the base.
    const std::string base = MainTOMIRAForm ? MainTOMIRAForm->Session.AutoSaveBase : std::string();
    if (base.empty()) return;
    SavePictureShown(Frame->CaptureBitmap(), ChangeFileExt(base, Suffix), CurrentSessionFiles());
}

void TThreeDsurfForm::SaveButtClick() {
    ChooseAndSavePicture(Frame->CaptureBitmap(), "Save image file", BmpPictureFilter, CurrentSessionFiles());
}

// ---------------------------------------------------------------- window, colours, contrasts

void TThreeDsurfForm::ToolButton6Click() {
    if (QMdiSubWindow* w = MdiWindow()) w->showMaximized();
}

void TThreeDsurfForm::ResetButtClick() {
    // The window returns to normal size first, so a maximised window also shrinks. The layout is
    // activated at once so the frame has its reset size before the frustum and the top view are
    // set.
    if (QMdiSubWindow* w = MdiWindow()) {
        w->showNormal();
        w->adjustSize();
    }
    resize(minimumSize());
    if (layout()) layout()->activate();
    Frame->SetFixedFrustum();
    Frame->ViewTop();
}

void TThreeDsurfForm::ChooseColour(const TRgb& current, void (TThreeDsurfForm::*apply)(uint32_t)) {
    // The current colour preselects the dialog. apply is one of the Apply*Color members and runs
    // only when a colour was chosen, and the settings are saved after it.
    TColorRef c = TTmxColorScale::RgbToColor({current.R, current.G, current.B});
    if (!UI().ChooseColor(c)) return;
    (this->*apply)(c);
    SaveSettings();
}

void TThreeDsurfForm::CortexColButtClick() {
    ChooseColour(Frame->Settings.CortexColor, &TThreeDsurfForm::ApplyCortexColor);
}
void TThreeDsurfForm::ScalpColButtClick() {
    ChooseColour(Frame->Settings.ScalpColor, &TThreeDsurfForm::ApplyScalpColor);
}
void TThreeDsurfForm::ElectrColButtClick() {
    ChooseColour(Frame->Settings.ElectrodeColor, &TThreeDsurfForm::ApplyElectrodeColor);
}
void TThreeDsurfForm::BgrColButtClick() {
    ChooseColour(Frame->Settings.BackgroundColor, &TThreeDsurfForm::ApplyBackgroundColor);
}

void TThreeDsurfForm::CortexGammaScrlScroll(int position) {
    Frame->SetCortexContrast(position);
    SaveSettings();
}

void TThreeDsurfForm::ScalpGammaScrlScroll(int position) {
    Frame->SetScalpContrast(position);
    SaveSettings();
}

// Transparency is not among the settings, so it is never saved.
void TThreeDsurfForm::ScalpTransparencyScrlScroll(int position) { Frame->SetScalpTransparency(position); }

void TThreeDsurfForm::CortexGammaButtClick() {
    // Bar and frame are set together so the bar shows the value the frame uses.
    CortexGammaScrl->setValue(10);
    Frame->SetCortexContrast(10);
    SaveSettings();
}

void TThreeDsurfForm::ScalpGammaButtClick() {
    ScalpGammaScrl->setValue(10);
    Frame->SetScalpContrast(10);
    SaveSettings();
}

void TThreeDsurfForm::ScalpTransparencyButtClick() {
    ScalpTransparencyScrl->setValue(0);
    Frame->SetScalpTransparency(0);
}

void TThreeDsurfForm::DefltButtClick() {
    // Reloads the frame's settings and recolours the electrodes with them.
    Frame->LoadSettings("123456789!@#$%");
    Frame->ColorElectrodes();
    CortexGammaButtClick();
    ScalpGammaButtClick();
    ScalpTransparencyButtClick();
    // Normal must be checked before Colin1Click, which reads the style from the menu. Colin1Click
    // then reloads the Colin normal pair, its links and its values.
    Normal1->setChecked(true);
    Bothhemispheres1->setChecked(true);
    Frame->ShowLeft = Frame->ShowRight = true;
    Colin1Click();
    // A final save writes the reloaded colours; the contrast resets above have already saved their
    // own values.
    SaveSettings();
}

// ---------------------------------------------------------------- spin

bool TThreeDsurfForm::Spinning() const { return !StopSpin->isHidden(); }

void TThreeDsurfForm::BeginSpin(int32_t vertical, int32_t horizontal) {
    const Tf3DsurfGL& f = *Frame;
    // When nothing is visible there is nothing to spin, and the controls stay hidden.
    if (!(f.ShowLeft || f.ShowRight || f.ShowScalp || f.ShowElectrodes)) return;
    StopSpin->show();
    SpinSpeed->show();
    SaveSpin->show();
    // The speed bar's current value goes to the frame as the step of the new spin.
    Frame->StartSpin(vertical, horizontal, SpinSpeed->value());
}

// A speed change applies to a running spin at once.
void TThreeDsurfForm::SpinSpeedScroll(int position) { Frame->SpinStep = position; }

void TThreeDsurfForm::StopSpinClick() {
    StopSpin->hide();
    SpinSpeed->hide();
    SaveSpin->hide();
    // The timer stops before CommitView, so no spin tick follows the commit.
    Frame->Timer1->stop();
    Frame->CommitView();
}

void TThreeDsurfForm::SaveSpinClick() {
    // The live spin stops first, and the sequence is then stepped one picture at a time.
    StopSpinClick();
    std::string name;
    if (!ChoosePictureName("Save image file", name)) return;
    const std::string file = ExtractFileName(name);
    const size_t dot = file.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    // One full turn is taken: speed 7 gives round(360 / 7) = 51 pictures and speed 1 gives 360.
    // The bar's minimum of 1 keeps the divisor above 0.
    const int n = int(RoundHalfEvenE(360.0L / SpinSpeed->value()));
    if (JobRunning()) return;
    // A job: each picture's commit may wait, with Stop and Abort.
    TJobGuard guard(window());
    std::vector<std::string> saved;  // complete: a Stop leaves them
    try {
        for (int k = 1; k <= n; ++k) {
            std::string s = std::to_string(k);
            // Numbers are padded to three digits, so picture 7 gets -007 plus the chosen
            // extension. n never exceeds 360, so three digits always suffice.
            if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
            Frame->SpinOneStep();
            const std::string picture = ChangeFileExt(name, "-" + s + ext);
            // A failed save ends the sequence without the finish message.
            if (!SavePictureShown(Frame->CaptureBitmap(), picture, CurrentSessionFiles())) return;
            saved.push_back(picture);
        }
    } catch (const StmxStopped& e) {
        // A stop reports the pictures already saved.
        ShowJobEndMessage(StoppedJobMessage(e, {}, saved), TMessageKind::Warning);
        return;
    }
    ShowJobEndMessage("Finished saving spinning images.");
}

// ---------------------------------------------------------------- keys

void TThreeDsurfForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad flag is dropped so keypad arrows act like the main ones.
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers == (Qt::AltModifier | Qt::ShiftModifier)) {
        switch (key) {
        case Qt::Key_Left: BeginSpin(0, -1); break;
        case Qt::Key_Right: BeginSpin(0, 1); break;
        case Qt::Key_Up: BeginSpin(1, 0); break;
        case Qt::Key_Down: BeginSpin(-1, 0); break;
        // Home, End, PageUp and PageDown give the diagonals: Home is up-left, End down-left,
        // PageUp up-right and PageDown down-right.
        case Qt::Key_Home: BeginSpin(1, -1); break;
        case Qt::Key_End: BeginSpin(-1, -1); break;
        case Qt::Key_PageUp: BeginSpin(1, 1); break;
        case Qt::Key_PageDown: BeginSpin(-1, 1); break;
        default: break;
        }
    } else if (modifiers == Qt::AltModifier && MainTOMIRAForm && MainTOMIRAForm->EEGsignals) {
        TEEGsignals& s = *MainTOMIRAForm->EEGsignals;
        if (key == Qt::Key_Left) {
            s.CursorStep = 1;
            s.StepCursorLeft();
        } else if (key == Qt::Key_Right) {
            s.CursorStep = 1;
            s.StepCursorRight();
        }
    }
}

void TThreeDsurfForm::FormKeyUp(int, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    // Releasing any key while Alt and Shift are held stops the spin.
    if (modifiers == (Qt::AltModifier | Qt::ShiftModifier)) {
        StopSpinClick();
    } else if (modifiers == Qt::AltModifier && MainTOMIRAForm && MainTOMIRAForm->EEGsignals) {
        // Alt releases stop both cursor timers.
        MainTOMIRAForm->EEGsignals->TimerLeftCursor->stop();
        MainTOMIRAForm->EEGsignals->TimerRightCursor->stop();
    }
}

void TThreeDsurfForm::keyPressEvent(QKeyEvent* event) { FormKeyDown(event->key(), event->modifiers()); }

void TThreeDsurfForm::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases are ignored, so a held key does not stop the spin or the cursor between
    // repeats.
    if (!event->isAutoRepeat()) FormKeyUp(event->key(), event->modifiers());
}

bool TThreeDsurfForm::eventFilter(QObject* watched, QEvent* event) {
    // Minimising the sub-window stops the spin, and the event still goes on to the sub-window.
    if (watched == MdiWindow() && event->type() == QEvent::WindowStateChange) {
        if (MdiWindow()->isMinimized()) StopSpinClick();
        return false;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Key events with Alt from the filtered scroll bars go to the window's handlers and are
        // consumed, so the bar does not act on them.
        if (k->modifiers() & Qt::AltModifier) {
            if (event->type() == QEvent::KeyPress)
                keyPressEvent(k);
            else
                keyReleaseEvent(k);
            return true;
        }
    }
    return TThreeDsurf::eventFilter(watched, event);
}

void TThreeDsurfForm::showEvent(QShowEvent* event) {
    TThreeDsurf::showEvent(event);
    // The sub-window is there only once the form is shown inside it, and the flag installs the
    // filter a single time.
    if (!watchingSubWindow_ && MdiWindow()) {
        MdiWindow()->installEventFilter(this);
        watchingSubWindow_ = true;
    }
}

// ---------------------------------------------------------------- composites

TView5* TThreeDsurfForm::View5Window() {
    // The main form's composite window is used when it has the right type. Otherwise one is
    // created once and owned by this form.
    if (MainTOMIRAForm)
        if (auto* v = qobject_cast<TView5*>(MainTOMIRAForm->View5)) return v;
    if (!ownView5_) ownView5_ = new TView5(this);
    return ownView5_;
}

TView6* TThreeDsurfForm::View6Window() {
    if (MainTOMIRAForm)
        if (auto* v = qobject_cast<TView6*>(MainTOMIRAForm->View6)) return v;
    if (!ownView6_) ownView6_ = new TView6(this);
    return ownView6_;
}

void TThreeDsurfForm::FiveViewsButtClick() {
    // Composites are refused without a left mesh or while spinning, because composing changes the
    // view and the hemispheres shown.
    if (Frame->LeftVerts.Rows == 0 || Spinning()) return;
    TView5* v = View5Window();
    ComposeFiveViews(v->Image);
    v->ShowModal();
}

void TThreeDsurfForm::SixViewsButtClick() {
    if (Frame->LeftVerts.Rows == 0 || Spinning()) return;
    TView6* v = View6Window();
    ComposeSixViews(v->Image);
    v->ShowModal();
}

void LabelPane(QImage& bitmap, const QRect& r, char left, char right, char top, char bottom,
               const std::string& caption, const QColor& ink) {
    QPainter p(&bitmap);
    p.setFont(QFont("Arial", 10, QFont::Bold));
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    auto text = [&](int x, int y, const QString& s) { p.drawText(QRect(x, y, 200, 40), flags, s); };
    // midX is the pane's centre: for a pane spanning 0..259, (0 + 259 + 1) / 2 = 130.
    const int midX = (r.left() + r.right() + 1) / 2;
    // Direction letters go top-left, top-right, top centre and bottom centre, and the caption sits
    // at the bottom-right, 3 pixels in. right() + 1 is the pane's outer edge.
    text(r.left() + 8, r.top() + 8, QString(QChar(left)));
    text(r.right() + 1 - 20, r.top() + 8, QString(QChar(right)));
    text(midX, r.top() + 8, QString(QChar(top)));
    text(midX, r.bottom() + 1 - 20, QString(QChar(bottom)));
    const QString c = QString::fromStdString(caption);
    text(r.right() + 1 - p.fontMetrics().horizontalAdvance(c) - 3, r.bottom() + 1 - 20, c);
    // The border is drawn inside the pane's W x H rectangle.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

namespace {

// Fills the composite with the background and returns the ink of its texts.
QColor PrepareComposite(QImage& bitmap, const TRgb& bg) {
    // Channels are clamped to 0..1 and scaled to 0..255: 0.75 gives 191.25, stored as 191.
    auto channel = [](float f) { return int(RoundHalfEvenE(255.0L * std::clamp(f, 0.0f, 1.0f))); };
    bitmap.fill(QColor(channel(bg.R), channel(bg.G), channel(bg.B)));
    // Texts are black on a light background and white on a dark one, so the default grey of 0.75
    // gets black.
    return (bg.R + bg.G + bg.B) / 3 > 0.5f ? Qt::black : Qt::white;
}

void PutPane(QImage& bitmap, const QImage& capture, QPoint at) {
    QPainter p(&bitmap);
    p.drawImage(at, capture);
}

// The tag sits 20 pixels above the bottom of the first pane.
void Tag(QImage& bitmap, int h, const QColor& ink) {
    QPainter p(&bitmap);
    p.setFont(QFont("Arial", 10, QFont::Bold));
    p.setPen(ink);
    p.drawText(QRect(4, h - 20, 200, 40), Qt::AlignLeft | Qt::AlignTop, "sTOMIRA");
}

}  // namespace

void TThreeDsurfForm::ComposeFiveViews(QImage& bitmap) {
    const QColor ink = PrepareComposite(bitmap, Frame->Settings.BackgroundColor);
    // The reset comes first, so the frame is at its design size and in top view before its width
    // and height fix the pane size.
    ResetButtClick();
    const int W = Frame->width(), H = Frame->height();
    struct TPane {
        void (TThreeDsurfForm::*view)();
        void (TThreeDsurfForm::*hemispheres)();
        char l, r, t, b;
        const char* caption;
    };
    // Panes sit side by side at x = i * W, so the image must be at least 5W wide and H high. Each
    // row pairs a view with the hemispheres shown and that view's four direction letters.
    const TPane panes[5] = {
        {&TThreeDsurfForm::LeftButtClick, &TThreeDsurfForm::Lefthemisphere1Click, 'A', 'P', 'S', 'I', "(LH)(LV)"},
        {&TThreeDsurfForm::RightButtClick, &TThreeDsurfForm::Lefthemisphere1Click, 'P', 'A', 'S', 'I', "(LH)(RV)"},
        {&TThreeDsurfForm::RightButtClick, &TThreeDsurfForm::Righthemisphere1Click, 'P', 'A', 'S', 'I', "(RH)(RV)"},
        {&TThreeDsurfForm::LeftButtClick, &TThreeDsurfForm::Righthemisphere1Click, 'A', 'P', 'S', 'I', "(RH)(LV)"},
        {&TThreeDsurfForm::BottomButtClick, &TThreeDsurfForm::Bothhemispheres1Click, 'R', 'L', 'A', 'P', "(BH)(BV)"},
    };
    for (int i = 0; i < 5; ++i) {
        const TPane& p = panes[i];
        for (int twice = 0; twice < 2; ++twice) {
            (this->*p.view)();
            (this->*p.hemispheres)();
        }
        const QRect r(i * W, 0, W, H);
        PutPane(bitmap, Frame->CaptureBitmap(), r.topLeft());
        LabelPane(bitmap, r, p.l, p.r, p.t, p.b, p.caption, ink);
        // The window is left in the last pane's state: bottom view with both hemispheres.
        if (i == 0) Tag(bitmap, H, ink);
    }
}

void TThreeDsurfForm::ComposeSixViews(QImage& bitmap) {
    const QColor ink = PrepareComposite(bitmap, Frame->Settings.BackgroundColor);
    ResetButtClick();
    // Both hemispheres are shown for every pane.
    Bothhemispheres1Click();
    Bothhemispheres1Click();
    const int W = Frame->width(), H = Frame->height();
    struct TPane {
        void (TThreeDsurfForm::*view)();
        QPoint at;
        char l, r, t, b;
        const char* caption;
    };
    // Panes form a 3 x 2 grid with 3-pixel gaps, at x = 0, W + 3, 2W + 6 and y = 0, H + 3. The
    // image must therefore be at least 3W + 6 by 2H + 3. The first pane uses the top view left by
    // the reset and needs no view call.
    const TPane panes[6] = {
        {nullptr, QPoint(0, 0), 'L', 'R', 'A', 'P', "top"},
        {&TThreeDsurfForm::BackButtClick, QPoint(W + 3, 0), 'L', 'R', 'S', 'I', "back"},
        {&TThreeDsurfForm::LeftButtClick, QPoint(2 * W + 6, 0), 'A', 'P', 'S', 'I', "left"},
        {&TThreeDsurfForm::BottomButtClick, QPoint(0, H + 3), 'R', 'L', 'A', 'P', "bottom"},
        {&TThreeDsurfForm::FrontButtClick, QPoint(W + 3, H + 3), 'R', 'L', 'S', 'I', "front"},
        {&TThreeDsurfForm::RightButtClick, QPoint(2 * W + 6, H + 3), 'P', 'A', 'S', 'I', "right"},
    };
    for (int i = 0; i < 6; ++i) {
        const TPane& p = panes[i];
        if (p.view) {
            (this->*p.view)();
            (this->*p.view)();
        }
        const QRect r(p.at, QSize(W, H));
        PutPane(bitmap, Frame->CaptureBitmap(), r.topLeft());
        LabelPane(bitmap, r, p.l, p.r, p.t, p.b, p.caption, ink);
        // The tag goes at the bottom of the top-left pane.
        if (i == 0) Tag(bitmap, H, ink);
    }
}
