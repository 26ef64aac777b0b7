/*
 * Shows three orthogonal slices of the MRI template in one 730 x 255 bitmap, tinted through the
 * image and anatomy colour scales, with a single cursor that the three panes, the three position
 * spin boxes and the atlas memo all follow. The cursor lives in Data as grid indices (CursorIdx)
 * and millimetres (CursorMm); GridIndexToCursor and CursorToGridIndex convert between them, and
 * syncing_ keeps spin-box writes from redrawing mid-update. Images come from scalp values, the
 * current image or a series frame, pass through RenderSeriesRow into the image volume, and then
 * DrawSlicesAuto places the cursor by the "initial view" menu before AutoSaveAllSlices refreshes
 * the all-slices window. Mouse, wheel and key events reach the handlers through eventFilter, and
 * the jump panel turns typed MNI or Talairach coordinates into a cursor position.
 */
#include "uSliceViewer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "JobNotices.h"
#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "DrawnTexts.h"
#include "FontFamilies.h"
#include "NumRound.h"
#include "OutputConflicts.h"
#include "PictureFile.h"
#include "SafeOutput.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "ToolBarRows.h"
#include "UserInterface.h"
#include "uAllAxialSlices.h"
#include "uAnatColorScale.h"
#include "uEEGsignals.h"
#include "uEEG2Tmx15.h"
#include "uImageSeries.h"
#include "uInitDir01.h"
#include "uPopUpTal.h"
#include "uProgressForm1.h"
#include "uScalpStuff.h"
#include "uStructPM06.h"
#include "uTOMIRAexplorer.h"
#include "uTal2MNI2Tal.h"
#include "uTmxColorScale.h"

namespace {

constexpr int kViewW = 730, kViewH = 255;
constexpr int kBarH = 34;  // each tool bar row

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Int(int64_t n) { return std::to_string(n); }

// Returns whatever TryRoundToInt32 leaves in r, which starts at 0; its success flag is not looked
// at.
int32_t RoundInt(long double x) {
    int32_t r = 0;
    TryRoundToInt32(x, r);
    return r;
}

// The box wraps within 1..max, so stepping past max returns to 1; FormMouseWheel clamps on its own
// to avoid this.
QSpinBox* PositionUpDown(QWidget* parent, const char* name, int max, int value, const char* hint) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(1, max);
    s->setValue(value);
    s->setWrapping(true);
    s->setToolTip(hint);
    return s;
}

// The default colours of a stand-in scale: 0 black, +1 white over 0..255.
TScaleState GreyAnatomy() {
    TScaleState s;
    s.Palette = TColScalePalette();
    s.Palette[-1] = {0, true};
    s.Palette[0] = {0, true};
    s.Palette[1] = {0xFFFFFF, true};
    s.ScaleMax = 255;
    CountSegments(s);
    return s;
}

}  // namespace

// The widgets are built before FormCreate, which reads the spin boxes and draws into the picture
// box that CreateComponents made.
TSliceViewerWindow::TSliceViewerWindow(TMainTOMIRAForm& main) : main_(main) {
    CreateComponents();
    FormCreate();
    HideWhileMinimised();
    KeepMinimumSize();
}

void TSliceViewerWindow::CreateComponents() {
    setObjectName("SliceViewer");
    setWindowTitle("SliceViewer");
    // The two tool bars above and below the panes, in sight at any size of
    // the window (their buttons wrap to further rows when it is narrow); the
    // panes between them keep their design places and scroll.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(silver);
    setAutoFillBackground(true);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("SliceViewerScroll");
    // Without a frame the window's design size shows all of it unscrolled.
    scroll->setFrameShape(QFrame::NoFrame);
    // The body's places are the window's design places less the top bar.
    auto* body = new QWidget;
    body->setObjectName("SliceViewerBody");
    // The height is 611 - 2 * 34 = 543, the window's design height less both tool-bar rows,
    // because the bars sit outside the scrolled body.
    body->setFixedSize(784, 611 - 2 * kBarH);
    body->setAutoFillBackground(true);
    scroll->setWidget(body);

    auto* top = new QToolBar(this);
    top->setObjectName("ToolBar1");
    top->setFixedHeight(kBarH);
    SaveButt = AddViewToolButton(top, "SaveButt", "Save", "Save image");
    PopupMenuSave = new QMenu(SaveButt);
    SaveImage1 = PopupMenuSave->addAction("Save image as...", this, [this] { SaveImage1Click(); });
    SaveImage2xyz = PopupMenuSave->addAction("Save image with XYZ in file name", this, [this] { SaveImage2xyzClick(); });
    SaveButt->setMenu(PopupMenuSave);
    SaveButt->setPopupMode(QToolButton::MenuButtonPopup);
    AnatColsButt = AddViewToolButton(top, "AnatColsButt", "AnatColors", "Set colors for anatomy");
    InitVoxButt = AddViewToolButton(top, "InitVoxButt", "InitialView", "Set initial view");
    PopupMenuInitVoxel = new QMenu(InitVoxButt);
    auto* initGroup = new QActionGroup(PopupMenuInitVoxel);
    auto radio = [&](QMenu* menu, QActionGroup* group, const char* name, const char* caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        group->addAction(a);
        return a;
    };
    Jumptomaximum1 = radio(PopupMenuInitVoxel, initGroup, "Jumptomaximum1", "Jump to maximum");
    Jumptominimum1 = radio(PopupMenuInitVoxel, initGroup, "Jumptominimum1", "Jump to minimum");
    Jumptoabsoluteextreme1 = radio(PopupMenuInitVoxel, initGroup, "Jumptoabsoluteextreme1", "Jump to absolute extreme");
    Fixedslices1 = radio(PopupMenuInitVoxel, initGroup, "Fixedslices1", "Fixed slices");
    Volumecenter1 = radio(PopupMenuInitVoxel, initGroup, "Volumecenter1", "Volume center");
    Jumptoabsoluteextreme1->setChecked(true);
    InitVoxButt->setMenu(PopupMenuInitVoxel);
    InitVoxButt->setPopupMode(QToolButton::InstantPopup);
    JMaxButt = AddViewToolButton(top, "JMaxButt", "JumpMax", "Jump to maximum");
    JMinButt = AddViewToolButton(top, "JMinButt", "JumpMin", "Jump to minimum");
    J2Butt = AddViewToolButton(top, "J2Butt", "Jump to...", "Jump to user XYZ");
    ToolButton9 = AddViewToolButton(top, "ToolButton9", "Max", "Maximize window");
    HelpButt = AddViewToolButton(top, "HelpButt", "Help", "");

    Image = new TPictureBox(body);
    Image->setObjectName("Image");
    // Every design y inside the body is moved up by kBarH because the top bar sits outside it; the
    // picture lands at y = 43 - 34 = 9.
    Image->setGeometry(8, 43 - kBarH, kViewW, kViewH);
    Image->setMouseTracking(true);
    Image->setToolTip("LeftClick:jump, LeftHold&Move:scroll, Wheel:scroll; RightHold&Move:neuroanatomy info; "
                      "Left+Alt:draw TOMIRA signal");
    // The picture's mouse and wheel events go to eventFilter, which turns them into the
    // ImageMouse* handlers.
    Image->installEventFilter(this);

    // The ranges match the grid indices the panes use: 181 in X and Z, 217 in Y. The start values
    // 91 and 109 are the middles that Volumecenter1 also computes.
    zUpDown1 = PositionUpDown(body, "zUpDown1", 181, 91, "Scroll axial up/down (Z)");
    zUpDown1->move(80, 304 - kBarH);
    xRightLeft1 = PositionUpDown(body, "xRightLeft1", 181, 91, "Scroll saggital right/left (X)");
    xRightLeft1->move(368, 304 - kBarH);
    yFrontBack1 = PositionUpDown(body, "yFrontBack1", 217, 109, "Scroll coronal anterior/posterior (Y)");
    yFrontBack1->move(656, 304 - kBarH);
    for (auto [label, x] : {std::pair{"Z", 60}, {"X", 348}, {"Y", 636}}) {
        auto* l = new QLabel(label, body);
        l->move(x, 308 - kBarH);
    }

    GroupBox1 = new QGroupBox("Neuroanatomy (Talairach labels) : ", body);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 344 - kBarH, 368, 225);
    MemoTal = new QPlainTextEdit(GroupBox1);
    MemoTal->setObjectName("MemoTal");
    MemoTal->setReadOnly(true);
    MemoTal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoTal->setGeometry(8, 20, 352, 140);
    TrackLabels = new QCheckBox("Track", GroupBox1);
    TrackLabels->setObjectName("TrackLabels");
    TrackLabels->setToolTip("Track slice change");
    TrackLabels->setChecked(true);
    TrackLabels->move(8, 167);
    Append = new QCheckBox("Append", GroupBox1);
    Append->setObjectName("Append");
    Append->setToolTip("Append neuroanatomical information");
    Append->move(72, 167);
    NumHits = new QSpinBox(GroupBox1);
    NumHits->setObjectName("NumHits");
    NumHits->setRange(1, 5);
    NumHits->setValue(1);
    NumHits->setPrefix("Hits: ");
    NumHits->setToolTip("Number of labels");
    NumHits->move(148, 165);
    ToolButton23 = new QToolButton(GroupBox1);
    ToolButton23->setObjectName("ToolButton23");
    ToolButton23->setText("Copy2ClipBrd");
    ToolButton23->setToolTip("Copy to clipboard");
    // The two memo buttons on a row of their own: beside the hits they would
    // run past the group's edge.
    ToolButton23->move(148, 194);
    ToolButton17 = new QToolButton(GroupBox1);
    ToolButton17->setObjectName("ToolButton17");
    ToolButton17->setText("Save2TxtFile");
    ToolButton17->setToolTip("Save to text file");
    ToolButton17->move(148 + ToolButton23->sizeHint().width() + 4, 194);

    JumpPanel = new QWidget(body);
    JumpPanel->setObjectName("JumpPanel");
    JumpPanel->setGeometry(384, 352 - kBarH, 400, 120);  // to the window's edge: room for the Talairach caption
    JumpPanel->setAutoFillBackground(true);
    MNIbutt = new QRadioButton("Specify MNI coordinates", JumpPanel);
    MNIbutt->setObjectName("MNIbutt");
    MNIbutt->setChecked(true);
    MNIbutt->move(8, 4);
    TalButt = new QRadioButton("Specify Talairach coordinates", JumpPanel);
    TalButt->setObjectName("TalButt");
    TalButt->move(196, 4);
    auto edit = [&](const char* name, const char* caption, int x, int y) {
        auto* l = new QLabel(caption, JumpPanel);
        l->move(x, y);
        auto* e = new QLineEdit(JumpPanel);
        e->setObjectName(name);
        e->setGeometry(x + 40, y - 3, 50, 22);
        // Key presses in these edits also pass through eventFilter, so Alt+arrow steps the signal
        // cursor even while typing.
        e->installEventFilter(this);
        return e;
    };
    xmnitxt = edit("xmnitxt", "X-MNI", 8, 32);
    ymnitxt = edit("ymnitxt", "Y-MNI", 8, 60);
    zmnitxt = edit("zmnitxt", "Z-MNI", 8, 88);
    xtaltxt = edit("xtaltxt", "X-Tal", 196, 32);
    ytaltxt = edit("ytaltxt", "Y-Tal", 196, 60);
    ztaltxt = edit("ztaltxt", "Z-Tal", 196, 88);
    // The Talairach fields start disabled to match MNIbutt being checked.
    for (QLineEdit* e : {xtaltxt, ytaltxt, ztaltxt}) e->setEnabled(false);
    auto panelButton = [&](const char* name, const char* caption, const char* hint, int x) {
        auto* b = new QToolButton(JumpPanel);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setGeometry(x, 28, 50, 24);
        return b;
    };
    JumpButt = panelButton("JumpButt", "Jump", "Jump to the specified coordinates", 110);
    ClearButt = panelButton("ClearButt", "Clear", "Clear all coordinates", 110 + 0);
    ClearButt->move(110, 58);
    CloseButt = panelButton("CloseButt", "Close", "Close this panel", 110);
    CloseButt->move(110, 88);
    SpeedButton1 = new QToolButton(body);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("Find Max/Min");
    SpeedButton1->setToolTip("Find supra-threshold voxels");
    SpeedButton1->move(387, 479 - kBarH);

    auto* bottom = new QToolBar(this);
    bottom->setObjectName("ToolBar2");
    bottom->setFixedHeight(kBarH);
    MRItemplateButt = AddViewToolButton(bottom, "MRItemplateButt", "MRItemplate", "Select structural MRI template");
    PopupMenuMNI = new QMenu(MRItemplateButt);
    auto* templateGroup = new QActionGroup(PopupMenuMNI);
    for (int i = 0; i < MriTemplateCount; ++i) {
        const TMriTemplate& t = MriTemplates[static_cast<size_t>(i)];
        // There is one checkable item per template in an exclusive group, and index i goes to
        // TemplateClick.
        TemplateItems[i] = radio(PopupMenuMNI, templateGroup, t.Item, t.Caption);
        connect(TemplateItems[i], &QAction::triggered, this, [this, i] { TemplateClick(i); });
    }
    TemplateItems[1]->setChecked(true);  // the design's mark; start-up sets the shown one
    MRItemplateButt->setMenu(PopupMenuMNI);
    MRItemplateButt->setPopupMode(QToolButton::InstantPopup);
    AllSlicesButt = AddViewToolButton(bottom, "AllSlicesButt", "AllSlices", "Display all axial slices");
    Voxel0Butt = AddViewToolButton(bottom, "Voxel0Butt", "Voxel0", "Set voxels to zero");
    bottom->addWidget(DeltaVlab);
    SetToolButtonVisible(DeltaVlab, false);
    outer->addWidget(new TWrappingToolBar(top));
    outer->addWidget(scroll, 1);
    outer->addWidget(new TWrappingToolBar(bottom));

    connect(AnatColsButt, &QToolButton::clicked, this, [this] { AnatColsButtClick(); });
    connect(JMaxButt, &QToolButton::clicked, this, [this] { JMaxButtClick(); });
    connect(JMinButt, &QToolButton::clicked, this, [this] { JMinButtClick(); });
    connect(J2Butt, &QToolButton::clicked, this, [this] { J2ButtClick(); });
    connect(ToolButton9, &QToolButton::clicked, this, [this] { ToolButton9Click(); });
    connect(AllSlicesButt, &QToolButton::clicked, this, [this] { AllSlicesButtClick(); });
    connect(Voxel0Butt, &QToolButton::clicked, this, [this] { Voxel0ButtClick(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ToolButton23, &QToolButton::clicked, this, [this] { ToolButton23Click(); });
    connect(ToolButton17, &QToolButton::clicked, this, [this] { ToolButton17Click(); });
    connect(MNIbutt, &QRadioButton::clicked, this, [this] { MNIbuttClick(); });
    connect(TalButt, &QRadioButton::clicked, this, [this] { TalButtClick(); });
    connect(JumpButt, &QToolButton::clicked, this, [this] { JumpButtClick(); });
    connect(ClearButt, &QToolButton::clicked, this, [this] { ClearButtClick(); });
    connect(CloseButt, &QToolButton::clicked, this, [this] { CloseButtClick(); });
    connect(TrackLabels, &QCheckBox::clicked, this, [this] { UpdateTalLabels(); });
    connect(NumHits, &QSpinBox::valueChanged, this, [this] { UpdateTalLabels(); });
    // Any change to a spin box, whether from the user or from code, redraws unless syncing_ is
    // set. Code that writes several boxes sets it so that only one draw happens.
    for (QSpinBox* s : {zUpDown1, xRightLeft1, yFrontBack1})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (syncing_) return;
            ReadCursorUpDowns();
            DrawSlices();
        });
    MemoTal->installEventFilter(this);
    // The window filters its own events too, so key events delivered to it reach FormKeyDown and
    // FormKeyUp.
    installEventFilter(this);
    SetClientSize(784, 611);
}

int32_t TSliceViewerWindow::NumVoxels() const { return main_.Session.NumVoxels; }

void TSliceViewerWindow::FormCreate() {
    // Order matters here. The cursor comes from the spin boxes' start values before any draw, the
    // slice volumes are allocated before TemplateClick loads and draws, and the voxel list and
    // cortex mask come last.
    Data.SkipNextClick = false;
    JumpPanel->hide();
    Data.ForeColor = 0;
    Data.BackColor = 0xFFFFFF;
    ViewBitmap = QImage(kViewW, kViewH, QImage::Format_RGB32);
    Image->SetPicture(&ViewBitmap);
    ClearViewCanvas();
    ReadCursorUpDowns();
    GridIndexToCursor();
    AllocSliceVolumes(Data);
    const int chosen = ReadLastMRI();
    const std::string path = SysDir + MriTemplates[static_cast<size_t>(chosen)].FileName;
    // A missing remembered template is fatal here, whereas a later menu choice only reports the
    // problem and keeps the template in force.
    if (!FileExistsNonEmpty(path)) throw StmxFatalError("sTOMIRA system file " + path + " not found. Aborting");
    TemplateClick(chosen);
    // The voxel count read here is what NumVoxels hands to every image routine below.
    main_.Session.NumVoxels = ReadVoxelList(SysDir + VoxelListName, Data.VoxelCoords);
    BuildCortexMask(Data, main_.Session.NumVoxels);
}

// ---------------------------------------------------------------- templates

bool TSliceViewerWindow::LoadMRITemplate(const std::string& path) {
    // Returns false with a message when the file is absent, empty or unreadable. Only a successful
    // load redraws and is remembered through WriteLastMRI for the next start.
    if (!FileExistsNonEmpty(path)) {
        ShowError("sTOMIRA system file " + path + " not found. Aborting");
        return false;
    }
    if (!ReadMriTemplate(path, Data.MRIVolume)) {
        ShowError("Can't read " + path);
        return false;
    }
    DrawSlices();
    WriteLastMRI(ExtractFileName(path));
    return true;
}

void TSliceViewerWindow::TemplateClick(int index) {
    // When the load fails, the item that was checked on entry is checked again; -1 means none was.
    const int before = CheckedTemplate();
    if (LoadMRITemplate(SysDir + MriTemplates[static_cast<size_t>(index)].FileName))
        TemplateItems[index]->setChecked(true);
    else if (before >= 0)
        TemplateItems[before]->setChecked(true);
    // The all-slices window is redrawn either way, so it shows whichever template is in force.
    RefreshAllSlices();
}

int TSliceViewerWindow::CheckedTemplate() const {
    // Returns the first checked item, or -1 when none is checked.
    for (int i = 0; i < MriTemplateCount; ++i)
        if (TemplateItems[i]->isChecked()) return i;
    return -1;
}

// ---------------------------------------------------------------- cursor

void TSliceViewerWindow::GridIndexToCursor() {
    // Millimetres are the grid index minus the axis offset; CursorToGridIndex does the reverse.
    Data.CursorMm[0] = Data.CursorIdx[0] - GridOffsetX;
    Data.CursorMm[1] = Data.CursorIdx[1] - GridOffsetY;
    Data.CursorMm[2] = Data.CursorIdx[2] - GridOffsetZ;
}

void TSliceViewerWindow::CursorToGridIndex() {
    // A point off the grid takes the nearest grid cell.
    Data.CursorIdx[0] = std::clamp(Data.CursorMm[0] + GridOffsetX, 1, GridNX);
    Data.CursorIdx[1] = std::clamp(Data.CursorMm[1] + GridOffsetY, 1, GridNY);
    Data.CursorIdx[2] = std::clamp(Data.CursorMm[2] + GridOffsetZ, 1, GridNZ);
    // For example, a millimetre X below the grid gives index 1. The call then rewrites CursorMm
    // from the clamped indices, so both forms agree.
    GridIndexToCursor();
}

void TSliceViewerWindow::ReadCursorUpDowns() {
    // x is read from xRightLeft1, y from yFrontBack1 and z from zUpDown1.
    Data.CursorIdx[0] = xRightLeft1->value();
    Data.CursorIdx[1] = yFrontBack1->value();
    Data.CursorIdx[2] = zUpDown1->value();
}

void TSliceViewerWindow::SyncCursorUpDowns() {
    // syncing_ keeps each setValue from firing the valueChanged handler. That handler would read
    // all three boxes while some still hold old values and draw a mixed cursor.
    syncing_ = true;
    zUpDown1->setValue(Data.CursorIdx[2]);
    xRightLeft1->setValue(Data.CursorIdx[0]);
    yFrontBack1->setValue(Data.CursorIdx[1]);
    syncing_ = false;
}

void TSliceViewerWindow::MoveCursorToIdx(const int32_t idx[3]) {
    // idx: zi, yi, xi; 0 when the image had no extreme.
    if (idx[0] != 0) {
        // The indices are reordered from z, y, x into CursorIdx's x, y, z. When the first entry is
        // zero the cursor stays put, but the boxes are still synced and the slices redrawn.
        Data.CursorIdx[0] = idx[2];
        Data.CursorIdx[1] = idx[1];
        Data.CursorIdx[2] = idx[0];
    }
    SyncCursorUpDowns();
    DrawSlices();
}

// ---------------------------------------------------------------- drawing

TSliceColoring TSliceViewerWindow::Coloring() const {
    // From the full image-scale window the whole state is copied. From another implementation only
    // its maximum and gamma are set over a default state; with no image scale the defaults stand.
    // Anatomy tables come from the anatomy scale, or from the grey 0..255 palette when there is
    // none.
    TSliceColoring c;
    if (auto* tmx = dynamic_cast<const TTmxColorScaleWindow*>(main_.TmxColorScale)) {
        c.Tmx = tmx->Body->State;
    } else if (main_.TmxColorScale) {
        c.Tmx.ScaleMax = main_.TmxColorScale->ScaleMax();
        c.Tmx.Gamma = main_.TmxColorScale->Gamma();
    }
    if (auto* anat = dynamic_cast<const TAnatColorScale*>(main_.AnatColorScale))
        MakeAnatTables(anat->Body->State, c.Anat);
    else
        MakeAnatTables(GreyAnatomy(), c.Anat);
    return c;
}

void TSliceViewerWindow::ClearViewCanvas() {
    // Fills the bitmap with the background and outlines it in the foreground colour; a width of
    // kViewW - 1 puts the outline on the last column and row.
    QPainter p(&ViewBitmap);
    p.fillRect(0, 0, kViewW, kViewH, ColorOfRef(Data.BackColor));
    p.setPen(ColorOfRef(Data.ForeColor));
    p.drawRect(0, 0, kViewW - 1, kViewH - 1);
}

namespace {

// The canvas rectangle: outline in the pen colour, filled, right and bottom
// edges excluded.
void Rect(QPainter& p, int x1, int y1, int x2, int y2, QColor fill) {
    // For example, Rect(p, 1, 1, 230, 253) fills 229 x 252 pixels from (1, 1) and outlines x
    // 1..229, y 1..252.
    p.fillRect(x1, y1, x2 - x1, y2 - y1, fill);
    p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void Text(QPainter& p, int x, int y, const QString& s, TDrawnTexts& noted) {
    // Each text is drawn in a 400 x 40 box from its top-left corner and recorded in noted.
    DrawNotedText(p, QRect(x, y, 400, 40), s, &noted);
}

}  // namespace

void TSliceViewerWindow::DrawPaneTexts(QPainter& p) {
    // l and t are each pane's top-left corner: axial at (1, 1), sagittal at (231, 32), coronal at
    // (498, 32). The numbers label steps of 5 cm along each pane's axes.
    int l = 1, t = 1;
    Text(p, l + 43, t + 233, "-5", DrawnTexts);
    Text(p, l + 98, t + 233, "0", DrawnTexts);
    Text(p, l + 140, t + 233, "+5 cm   ( X )", DrawnTexts);
    Text(p, l + 197, t + 192, "-10", DrawnTexts);
    Text(p, l + 197, t + 142, "  -5", DrawnTexts);
    Text(p, l + 197, t + 92, "   0", DrawnTexts);
    Text(p, l + 197, t + 42, " +5", DrawnTexts);
    Text(p, l + 197, t + 12, "( Y )", DrawnTexts);
    l = 231, t = 32;
    Text(p, l + 192, t + 197, "-10 cm", DrawnTexts);
    Text(p, l + 142, t + 197, "-5", DrawnTexts);
    Text(p, l + 98, t + 197, "0", DrawnTexts);
    Text(p, l + 42, t + 197, "+5", DrawnTexts);
    Text(p, l + 8, t + 197, "( Y )", DrawnTexts);
    Text(p, l + 233, t + 161, " -5", DrawnTexts);
    Text(p, l + 233, t + 111, "  0", DrawnTexts);
    Text(p, l + 233, t + 61, "+5", DrawnTexts);
    Text(p, l + 233, t + 21, "( Z )", DrawnTexts);
    l = 498, t = 32;
    Text(p, l + 45, t + 197, "-5", DrawnTexts);
    Text(p, l + 98, t + 197, "0", DrawnTexts);
    Text(p, l + 141, t + 197, "+5 cm   ( X )", DrawnTexts);
    Text(p, l + 197, t + 161, " -5", DrawnTexts);
    Text(p, l + 197, t + 111, "  0", DrawnTexts);
    Text(p, l + 197, t + 61, "+5", DrawnTexts);
    Text(p, l + 197, t + 21, "( Z )", DrawnTexts);
}

void TSliceViewerWindow::DrawSlices() {
    // CursorMm is recomputed first because the callers change only CursorIdx.
    GridIndexToCursor();
    ClearViewCanvas();
    // DrawnTexts is cleared so it holds only what this drawing puts down.
    DrawnTexts.clear();
    const QColor fore = ColorOfRef(Data.ForeColor), back = ColorOfRef(Data.BackColor);
    {
        QPainter p(&ViewBitmap);
        p.setPen(fore);
        // Each pane gets an outer frame and then an inner frame around the slice area; the pixel
        // routines below fill the slice areas.
        Rect(p, 1, 1, 1 + 229, 1 + 252, back);
        Rect(p, 1 + 9, 1 + 9, 1 + 192, 1 + 228, back);
        Rect(p, 231, 32, 231 + 265, 32 + 221, back);
        Rect(p, 231 + 9, 32 + 9, 231 + 228, 32 + 192, back);
        Rect(p, 498, 32, 498 + 229, 32 + 221, back);
        Rect(p, 498 + 9, 32 + 9, 498 + 192, 32 + 192, back);
    }
    // This gives raw 32-bit access for the pixel routines, with a stride of bytesPerLine / 4 (2920
    // / 4 = 730 pixels per row). The painters end in their own blocks, so painted and directly
    // written layers come in the order shown.
    const TPixelTarget target{reinterpret_cast<uint32_t*>(ViewBitmap.bits()), kViewW, kViewH,
                              static_cast<int32_t>(ViewBitmap.bytesPerLine() / 4)};
    // Slices are coloured only when the template fills the whole grid; otherwise only the frames
    // and texts appear.
    if (Data.MRIVolume.size() == static_cast<size_t>(GridCells)) {
        const TSliceColoring c = Coloring();
        DrawAxialPixels(target, Data, c, Data.CursorIdx[2], 1, 1);
        DrawSagittalPixels(target, Data, c, Data.CursorIdx[0], 231, 32);
        DrawCoronalPixels(target, Data, c, Data.CursorIdx[1], 498, 32);
    }
    QFont font = PictureFont("MS Sans Serif", 8);
    {
        QPainter p(&ViewBitmap);
        p.setFont(font);
        p.setPen(fore);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(back);
        DrawPaneTexts(p);
    }
    // Ticks and markers go in after the pane numbers and before the orientation letters and the
    // read-out.
    DrawSliceTicksAndMarkers(target, Data);
    {
        QPainter p(&ViewBitmap);
        p.setFont(font);
        p.setPen(fore);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(back);
        for (auto [l, t, a, b] : {std::tuple{1, 1, "L", "R"}, {231, 32, "A", "P"}, {498, 32, "L", "R"}}) {
            Text(p, l + 12, t + 11, a, DrawnTexts);
            // The sagittal pane's right letter sits at 213 rather than 177 because that pane is
            // wider than the other two.
            Text(p, l + (std::string(b) == "P" ? 213 : 177), t + 11, b, DrawnTexts);
        }
        // The read-out value is 0 while no image volume exists.
        const float v = Data.ImageVolume.empty()
                            ? 0.0f
                            : Data.ImageVolume[static_cast<size_t>(
                                  GridCell(Data.CursorIdx[0], Data.CursorIdx[1], Data.CursorIdx[2]))];
        const QString readOut = Q("( X , Y , Z )=( " + Int(Data.CursorMm[0]) + " , " + Int(Data.CursorMm[1]) +
                                  " , " + Int(Data.CursorMm[2]) + " ) [mm]" + "  ;  (" + ReadOutText(v) + ")");
        Text(p, 235, 10, readOut, DrawnTexts);
        const TSession& s = main_.Session;
        // The opaque mark label keeps its place unless the read-out reaches
        // it; then it follows the read-out, so that the value stays whole.
        const int markX = std::max(460, 235 + p.fontMetrics().horizontalAdvance(readOut) + 8);
        // The mark label appears only when a data file is loaded, the signals window exists and
        // its first mark is past frame 0. A 200 px read-out gives 235 + 200 + 8 = 443, so the
        // label stays at 460; a 250 px one moves it to 493.
        if ((!s.EEGFileName.empty() || !s.StmxFileName.empty() || !s.CrssFileName.empty()) && main_.EEGsignals &&
            main_.EEGsignals->Mark1Frame > 0)
            Text(p, markX, 10, Q(s.MarkLabel), DrawnTexts);
        // The tag is bold 10-point Courier New in the top right corner.
        QFont tag = PictureFont("Courier New", 10);
        tag.setBold(true);
        p.setFont(tag);
        Text(p, 665, 5, "sTOMIRA", DrawnTexts);
    }
    // Labels are updated after the picture so the memo follows the new cursor. With an auto-save
    // base, each redraw is also saved under that base with "-slices.bmp".
    Image->update();
    UpdateTalLabels();
    if (!main_.Session.AutoSaveBase.empty())
        SavePictureShown(ViewBitmap, ChangeFileExt(main_.Session.AutoSaveBase, "-slices.bmp"),
                         SessionFiles(main_.Session));
}

void TSliceViewerWindow::RefreshAllSlices() {
    // Only the full all-slices window is redrawn; other implementations are left alone.
    if (auto* w = dynamic_cast<TAllAxialSlicesWindow*>(main_.AllAxialSlices))
        w->DrawAllSlices(Data, Coloring(), Data.BackColor, Data.ForeColor, main_.Session.MarkLabel);
}

void TSliceViewerWindow::AllSlicesButtClick() {
    if (!main_.AllAxialSlices) return;
    // The window is restored and raised before it is drawn into.
    main_.AllAxialSlices->SetNormalState();
    main_.AllAxialSlices->BringToFront();
    RefreshAllSlices();
}

void TSliceViewerWindow::Voxel0ButtClick() {
    // After zeroing the image, both views are redrawn so neither keeps the old values.
    ZeroImageVolume(Data);
    DrawSlices();
    RefreshAllSlices();
}

void TSliceViewerWindow::AnatColsButtClick() {
    // The anatomy scale runs modally only when it is a dialog; otherwise the button does nothing.
    if (auto* d = qobject_cast<QDialog*>(main_.AnatColorScale)) d->exec();
}

// ---------------------------------------------------------------- images

void TSliceViewerWindow::StatusText(const std::string& text) {
    if (!main_.StatusBar) return;
    // repaint rather than update makes the message appear at once, before the computation that
    // follows returns to the event loop.
    main_.StatusBar->showMessage(Q(text));
    main_.StatusBar->repaint();
}

// Row 0 means the current image.
void TSliceViewerWindow::InterpolateImage() { RenderSeriesRow(0); }

void TSliceViewerWindow::RenderSeriesRow(int32_t row) {
    const int32_t n = NumVoxels();
    // Row 0 renders CurrentImage. Row r >= 1 renders series row r - 1 and is copied into
    // CurrentImage below, so the cortex views map the same values.
    const float* values = row == 0 ? Data.CurrentImage.Items : Data.ImageSeries.Items[row - 1];
    StatusText(row == 0 ? "Interpolating sTOMIRA..." : "sTOMIRA image rendering...");
    // The largest finite magnitude: one infinite voxel must not set the scale.
    float m = 0;
    for (int32_t v = 0; v < n; ++v) {
        const float a = std::fabs(values[v]);
        if (std::isfinite(a) && a > m) m = a;
    }
    // With values {-3, 2, inf} the loop gives 3. An all-zero or all-infinite image leaves 0, which
    // becomes 1, so the maximum handed on is never zero.
    if (!(m > 0)) m = 1;
    // Only a self-scaling image scale takes this maximum; otherwise the user's maximum stays.
    if (main_.TmxColorScale && main_.TmxColorScale->SelfMaxChk->isChecked()) main_.TmxColorScale->SetScaleMax(m);
    FillImageVolume(Data, values, n);
    StatusText("");
    if (row != 0) std::copy_n(values, n, Data.CurrentImage.Items);
    const std::string& base = main_.Session.AutoSaveBase;
    // Each 3D surface window that needs a redraw gets the image mapped and coloured. With an
    // auto-save base, the window is also raised and saved under its own suffix.
    for (auto [window, needs, suffix] : {std::tuple{main_.ThreeDsurf1, Viewer3D1NeedsRedraw(), "-crtxA.bmp"},
                                         {main_.ThreeDsurf2, Viewer3D2NeedsRedraw(), "-crtxB.bmp"}}) {
        if (!window || !needs) continue;
        window->f3Dsurf().MapImageToCortex(Data.CurrentImage);
        window->f3Dsurf().ColorCortex();
        if (!base.empty()) {
            window->BringToFront();
            window->SaveAutoImage(suffix);
        }
    }
}

void TSliceViewerWindow::AutoSaveAllSlices() {
    // Nothing happens unless the all-slices window needs a redraw; its picture is saved as
    // "-allslices.bmp" beside the base only when a base is set.
    if (!AllSlicesNeedsRedraw()) return;
    RefreshAllSlices();
    if (main_.Session.AutoSaveBase.empty()) return;
    if (auto* w = dynamic_cast<TAllAxialSlicesWindow*>(main_.AllAxialSlices))
        SavePictureShown(w->Picture, ChangeFileExt(main_.Session.AutoSaveBase, "-allslices.bmp"),
                         SessionFiles(main_.Session));
}

void TSliceViewerWindow::ComputeImageFromScalp() {
    const int32_t n = NumVoxels(), ne = Data.TMMatrix.Cols;
    // Returns silently unless a transfer-matrix file is set, electrode values exist, the matrix
    // has three rows per voxel, and the image and electrode vectors are long enough. For example,
    // 5000 voxels need 15000 matrix rows and an image of at least 15000 entries.
    if (main_.Session.TMFileName.empty() || ElectrodeValues.Count == 0) return;
    if (Data.TMMatrix.Rows != 3 * n || ne < 1 || ElectrodeValues.Count < ne || Data.CurrentImage.Count < 3 * n) return;
    TVector x;
    AllocVector(ne, x);
    // Only the first ne electrode values enter the product, even when ElectrodeValues is longer.
    std::copy_n(ElectrodeValues.Items, ne, x.Items);
    FrameProduct(Data.CurrentImage, Data.TMMatrix, x);
    SquareComponents(Data.CurrentImage, n);
    InterpolateImage();
    // Cursor placement follows only when the slice view needs a redraw; AutoSaveAllSlices makes
    // its own check.
    if (SliceViewerNeedsRedraw()) DrawSlicesAuto();
    AutoSaveAllSlices();
}

void TSliceViewerWindow::ShowCurrentImage() {
    // A current image covering every voxel and at least one voxel are required.
    if (Data.CurrentImage.Count < NumVoxels() || NumVoxels() < 1) return;
    InterpolateImage();
    if (SliceViewerNeedsRedraw()) DrawSlicesAuto();
    AutoSaveAllSlices();
}

void TSliceViewerWindow::ShowSeriesFrame(int32_t frame) {
    if (main_.Session.TMFileName.empty() || Data.ImageSeries.Rows == 0) return;
    // Frames are 1-based, and frame f renders series row f - 1. Frames past the last row, a series
    // narrower than the voxel count, or a short current image are ignored.
    if (frame < 1 || frame > Data.ImageSeries.Rows || Data.ImageSeries.Cols < NumVoxels() ||
        Data.CurrentImage.Count < NumVoxels())
        return;
    RenderSeriesRow(frame);
    if (SliceViewerNeedsRedraw()) DrawSlicesAuto();
    AutoSaveAllSlices();
}

void TSliceViewerWindow::DrawSlicesAuto() {
    if (Jumptomaximum1->isChecked()) {
        JMaxButtClick();
    } else if (Jumptominimum1->isChecked()) {
        JMinButtClick();
    } else if (Jumptoabsoluteextreme1->isChecked()) {
        // The maximum wins only when its magnitude is strictly larger, so a tie goes to the
        // minimum (ImageMax 4 against ImageMin -4 jumps to the minimum).
        if (std::fabs(Data.ImageMax) > std::fabs(Data.ImageMin))
            JMaxButtClick();
        else
            JMinButtClick();
    } else if (Volumecenter1->isChecked()) {
        // The middles come out as (181 + 1) / 2 = 91 and (217 + 1) / 2 = 109. "Fixed slices" falls
        // to the last branch and keeps the cursor.
        Data.CursorIdx[0] = (xRightLeft1->maximum() + xRightLeft1->minimum()) / 2;
        Data.CursorIdx[1] = (yFrontBack1->maximum() + yFrontBack1->minimum()) / 2;
        Data.CursorIdx[2] = (zUpDown1->maximum() + zUpDown1->minimum()) / 2;
        SyncCursorUpDowns();
        DrawSlices();
    } else {
        DrawSlices();
    }
}

void TSliceViewerWindow::JMaxButtClick() {
    // Does nothing when the slice view needs no redraw.
    if (SliceViewerNeedsRedraw()) MoveCursorToIdx(Data.MaxIdx);
}

void TSliceViewerWindow::JMinButtClick() {
    if (SliceViewerNeedsRedraw()) MoveCursorToIdx(Data.MinIdx);
}

// ---------------------------------------------------------------- series

void TSliceViewerWindow::ComputeSeriesFromEEG() {
    TEEGsignals* s = main_.EEGsignals;
    // Without a signals window there is no series.
    if (!s) return;
    const TSeriesPage pg{&s->Page, main_.Session.NumElectrodes, NumVoxels(), s->SignalMax};
    // A job of its own: the main window stays disabled and refuses to close,
    // and the animation waits, until the series is whole.
    TJobGuard guard(&main_);
    ::ComputeSeriesFromEEG(Data, pg, SourceOptionOfCaption(s->StmxExtraButt->text().toStdString()), ElectrodeValues,
                           main_.JobProgress());
}

void TSliceViewerWindow::ComputeSeriesFromCrss(int32_t p) {
    TEEGsignals* s = main_.EEGsignals;
    if (!s) return;
    const TSeriesPage pg{&s->Page, main_.Session.NumElectrodes, NumVoxels(), s->SignalMax};
    // The same job guard applies here. Page p starts (p - 1) * FramesPerPage frames in, e.g. 1000
    // for page 3 with 500 frames a page.
    TJobGuard guard(&main_);
    ::ComputeSeriesFromCrss(Data, pg, s->CrssMatrices, (p - 1) * s->FramesPerPage, main_.JobProgress());
}

void TSliceViewerWindow::ComputeSeriesSummaries() {
    TEEGsignals* s = main_.EEGsignals;
    if (!s) return;
    const TSeriesPage pg{&s->Page, main_.Session.NumElectrodes, NumVoxels(), s->SignalMax};
    ::ComputeSeriesSummaries(Data, pg, main_.JobProgress());
}

// ---------------------------------------------------------------- navigation

int TSliceViewerWindow::Region(int X, int Y, int32_t& x, int32_t& y, int32_t& z) const {
    // Maps a picture point to millimetres and returns its pane: 1 axial (x and y from the point, z
    // from the cursor), 2 sagittal, 3 coronal, 0 outside. For example, (101, 101) in the axial
    // pane gives x = 0, y = 0; in the sagittal pane X = 241 gives y = 90 and Y = 222 gives z =
    // -72.
    if (X >= 11 && X <= 191 && Y >= 11 && Y <= 227) {
        x = X - 101, y = 101 - Y, z = Data.CursorMm[2];
        return 1;
    }
    if (X >= 241 && X <= 457 && Y >= 42 && Y <= 222) {
        x = Data.CursorMm[0], y = 331 - X, z = 150 - Y;
        return 2;
    }
    if (X >= 508 && X <= 688 && Y >= 42 && Y <= 222) {
        x = X - 598, y = Data.CursorMm[1], z = 150 - Y;
        return 3;
    }
    return 0;
}

float TSliceViewerWindow::VolumeValueAt(int32_t x, int32_t y, int32_t z) const {
    // Returns 0 for points off the grid and before any image volume exists.
    const int32_t xi = x + GridOffsetX, yi = y + GridOffsetY, zi = z + GridOffsetZ;
    if (Data.ImageVolume.empty() || xi < 1 || xi > GridNX || yi < 1 || yi > GridNY || zi < 1 || zi > GridNZ) return 0;
    return Data.ImageVolume[static_cast<size_t>(GridCell(xi, yi, zi))];
}

void TSliceViewerWindow::ShowAtlasPopUp(int X, int Y, int32_t x, int32_t y, int32_t z) {
    // Nothing happens without the popup window. The text uses \r between lines, and the box sits 5
    // px right of and below the pointer.
    if (!PopUpTal) return;
    float d = 0;
    std::string ba, structure, lobe;
    FindNearestAtlasVoxel(x, y, z, d, ba, structure, lobe);
    PopUpTal->SetText("Value= " + ReadOutText(VolumeValueAt(x, y, z)) + "\r(X= " + Int(x) + " , Y= " + Int(y) +
                      " , Z= " + Int(z) + ") (MNI coords)\rBest Match at " + Int(RoundInt(d)) + " mm\r" + ba + "\r" +
                      structure + "\r" + lobe);
    PopUpTal->move(Image->mapToGlobal(QPoint(X, Y)) + QPoint(5, 5));
    PopUpTal->show();
}

void TSliceViewerWindow::HidePopUp() {
    if (PopUpTal) PopUpTal->hide();
}

void TSliceViewerWindow::ImageMouseDown(TShiftState shift, int X, int Y) {
    int32_t x = 0, y = 0, z = 0;
    const int region = TrackMouse(shift, X, Y, x, y, z);
    // Only a press adds a trace (a double click's second press carries
    // ssDouble and adds none).
    if (region && Data.ImageSeries.Rows > 0 && shift == (ssAlt | ssLeft) && main_.EEGsignals) {
        // SkipNextClick stops the click on release from also moving the cursor.
        Data.SkipNextClick = true;
        main_.EEGsignals->AddSourceSignal(x, y, z);
    }
}

void TSliceViewerWindow::ImageMouseMove(TShiftState shift, int X, int Y) {
    int32_t x = 0, y = 0, z = 0;
    TrackMouse(shift, X, Y, x, y, z);
}

int TSliceViewerWindow::TrackMouse(TShiftState shift, int X, int Y, int32_t& x, int32_t& y, int32_t& z) {
    // Stores the pointer for ImageClick and shows a cross over any pane. The atlas popup shows
    // only while just the right button is held. With just the left button held it jumps on every
    // move, so dragging scrolls the slices.
    Data.MouseX = X;
    Data.MouseY = Y;
    const int region = Region(X, Y, x, y, z);
    Image->setCursor(region ? Qt::CrossCursor : Qt::ArrowCursor);
    if (!region) HidePopUp();
    if (shift == ssRight && region)
        ShowAtlasPopUp(X, Y, x, y, z);
    else
        HidePopUp();
    if (shift == ssLeft) ImageClick();
    return region;
}

void TSliceViewerWindow::ImageMouseUp() { HidePopUp(); }

void TSliceViewerWindow::ImageMouseLeave() { HidePopUp(); }

void TSliceViewerWindow::ImageClick() {
    // A click already used for an Alt+left trace is skipped once.
    if (Data.SkipNextClick) {
        Data.SkipNextClick = false;
        return;
    }
    const int X = Data.MouseX, Y = Data.MouseY;
    int32_t x, y, z;
    switch (Region(X, Y, x, y, z)) {
    // In the axial pane, X = 11 gives index 1 and X = 191 gives 181; Y = 227 gives 1 and Y = 11
    // gives 217, the spin boxes' ends.
    case 1:
        Data.CursorIdx[0] = X - 10;
        Data.CursorIdx[1] = 228 - Y;
        DrawSlices();
        break;
    case 2:
        // In the sagittal pane, Y sets z (Y = 42 gives 181, Y = 222 gives 1) and X sets y in
        // reverse (X = 241 gives 217).
        Data.CursorIdx[2] = 223 - Y;
        Data.CursorIdx[1] = 458 - X;
        DrawSlices();
        break;
    case 3:
        // In the coronal pane, X = 508 gives index 1 and X = 688 gives 181.
        Data.CursorIdx[2] = 223 - Y;
        Data.CursorIdx[0] = X - 507;
        DrawSlices();
        break;
    default:
        break;
    }
    // The boxes sync after drawing, even for clicks outside the panes; syncing_ keeps this from
    // drawing again.
    SyncCursorUpDowns();
}

void TSliceViewerWindow::FormMouseWheel(TShiftState shift, int delta, int X, int Y) {
    if (delta == 0) return;
    // One step per event whatever the delta size: +1 up, -1 down.
    const int step = delta > 0 ? 1 : -1;
    int32_t x, y, z;
    const int region = Region(X, Y, x, y, z);
    // Each pane scrolls its own slice axis: axial scrolls Z, sagittal X, coronal Y.
    QSpinBox* box = region == 1 ? zUpDown1 : region == 2 ? xRightLeft1 : region == 3 ? yFrontBack1 : nullptr;
    if (!box) return;
    syncing_ = true;
    // The value is clamped rather than left to the box's wrapping, so the wheel stops at the ends.
    // syncing_ suppresses the handler, and one explicit read and draw follow.
    box->setValue(std::clamp(box->value() + step, box->minimum(), box->maximum()));
    syncing_ = false;
    ReadCursorUpDowns();
    DrawSlices();
    // The mouse move is replayed so the popup and the cursor shape follow the new slice.
    ImageMouseMove(shift, X, Y);
}

void TSliceViewerWindow::FormKeyDown(int key, TShiftState shift) {
    // Acts only with Alt alone, setting a step of 1 and stepping the signals cursor left or right.
    if (shift != ssAlt || !main_.EEGsignals) return;
    main_.EEGsignals->CursorStep = 1;
    if (key == Qt::Key_Left) main_.EEGsignals->StepCursorLeft();
    if (key == Qt::Key_Right) main_.EEGsignals->StepCursorRight();
}

void TSliceViewerWindow::FormKeyUp(int, TShiftState shift) {
    if (shift != ssAlt || !main_.EEGsignals) return;
    // Stopping both timers ends any held-key repeat in the signals window.
    main_.EEGsignals->TimerLeftCursor->stop();
    main_.EEGsignals->TimerRightCursor->stop();
}

bool TSliceViewerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            TShiftState shift = ShiftStateOf(e->buttons(), e->modifiers());
            if (event->type() == QEvent::MouseButtonDblClick) {
                // The double click is marked so its release does not click again.
                shift |= ssDouble;
                releaseEndsDoubleClick_ = true;
            }
            ImageMouseDown(shift, e->position().toPoint().x(), e->position().toPoint().y());
            // Returning true consumes the event, so the picture box itself never sees these mouse
            // events.
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            ImageMouseMove(ShiftStateOf(e->buttons(), e->modifiers()), e->position().toPoint().x(),
                           e->position().toPoint().y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            ImageMouseUp();
            // The click: a left release inside the picture, except the one
            // that ends a double click.
            const bool click = e->button() == Qt::LeftButton && Image->rect().contains(e->position().toPoint());
            // std::exchange reads and clears the mark in one step: the release after a double
            // click is skipped, and the next one clicks.
            if (click && !std::exchange(releaseEndsDoubleClick_, false)) ImageClick();
            return true;
        }
        case QEvent::Leave:
            ImageMouseLeave();
            // Returning false lets the leave event go on.
            return false;
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            FormMouseWheel(ShiftStateOf(e->buttons(), e->modifiers()), e->angleDelta().y(), e->position().toPoint().x(),
                           e->position().toPoint().y());
            e->accept();
            return true;
        }
        default:
            return false;
        }
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* e = static_cast<QKeyEvent*>(event);
        // The keypad modifier is dropped so keypad arrows count like plain arrows with Alt.
        const TShiftState shift = ShiftStateOf(Qt::NoButton, e->modifiers() & ~Qt::KeypadModifier);
        if (event->type() == QEvent::KeyPress)
            FormKeyDown(e->key(), shift);
        else
            FormKeyUp(e->key(), shift);
    }
    // Key events are only watched, never consumed, so the edits and the memo still receive them.
    return false;
}

void TSliceViewerWindow::UpdateTalLabels() {
    // With Track off the memo is cleared and nothing is looked up. With Append off, the new lines
    // replace the old ones.
    if (!TrackLabels->isChecked()) {
        MemoTal->clear();
        return;
    }
    if (!Append->isChecked()) MemoTal->clear();
    const int32_t n = NumHits->value();
    TAtlasHits hits;
    FindNearestAtlasVoxels(n, Data.CursorMm[0], Data.CursorMm[1], Data.CursorMm[2], hits);
    QStringList lines;
    lines << Q("Value= " + ReadOutText(VolumeValueAt(Data.CursorMm[0], Data.CursorMm[1], Data.CursorMm[2])));
    lines << Q("(X= " + Int(Data.CursorMm[0]) + " , Y= " + Int(Data.CursorMm[1]) + " , Z= " + Int(Data.CursorMm[2]) +
               ") (MNI coords)");
    lines << "";
    // Hits are indexed 1..n, and each gives four lines. A blank line follows each hit except the
    // last, which is followed by a dashed line.
    for (int32_t i = 1; i <= n; ++i) {
        const TAtlasHit& h = hits[static_cast<size_t>(i)];
        lines << Q("Best Match at " + Int(RoundInt(h.Dist)) + " mm") << Q(h.BrodmannArea) << Q(h.Structure)
              << Q(h.Lobe);
        lines << (i == n ? "-------------" : "");
    }
    for (const QString& l : lines) MemoTal->appendPlainText(l);
}

void TSliceViewerWindow::J2ButtClick() { JumpPanel->show(); }

void TSliceViewerWindow::CloseButtClick() { JumpPanel->hide(); }

void TSliceViewerWindow::MNIbuttClick() {
    // The button is checked again so its state matches when the method is called directly. The
    // chosen system's three fields are enabled and the other three disabled.
    MNIbutt->setChecked(true);
    for (QLineEdit* e : {xmnitxt, ymnitxt, zmnitxt}) e->setEnabled(true);
    for (QLineEdit* e : {xtaltxt, ytaltxt, ztaltxt}) e->setEnabled(false);
}

void TSliceViewerWindow::TalButtClick() {
    TalButt->setChecked(true);
    for (QLineEdit* e : {xmnitxt, ymnitxt, zmnitxt}) e->setEnabled(false);
    for (QLineEdit* e : {xtaltxt, ytaltxt, ztaltxt}) e->setEnabled(true);
}

void TSliceViewerWindow::ClearButtClick() {
    for (QLineEdit* e : {xmnitxt, ymnitxt, zmnitxt, xtaltxt, ytaltxt, ztaltxt}) e->clear();
}

void TSliceViewerWindow::JumpButtClick() {
    const bool mni = MNIbutt->isChecked();
    const char* kind = mni ? "MNI" : "Tal";
    struct TCoord {
        QLineEdit* edit;
        const char* axis;
        int lo, hi;
    };
    // Allowed ranges are in mm; only Z's lower limit differs between systems (-68 for MNI, -60 for
    // Talairach).
    const TCoord coords[3] = {{mni ? xmnitxt : xtaltxt, "X", -89, 89},
                              {mni ? ymnitxt : ytaltxt, "Y", -117, 85},
                              {mni ? zmnitxt : ztaltxt, "Z", mni ? -68 : -60, 98}};
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        int64_t n;
        const TCoord& c = coords[i];
        // Blank-trimmed text must parse as an integer in range. For example, "95" in X-MNI warns
        // "X-MNI incorrect value. Must be an integer -89...+89mm", and the cursor does not move.
        if (!ParseInteger(TrimBlanks(c.edit->text().toStdString()), n) || n < c.lo || n > c.hi) {
            ShowWarning(std::string(c.axis) + "-" + kind + " incorrect value. Must be an integer " +
                             Int(c.lo) + "...+" + Int(c.hi) + "mm");
            return;
        }
        v[i] = static_cast<int32_t>(n);
    }
    int32_t m[3];
    // The other system's fields get the converted values, while the cursor always takes the MNI
    // coordinates.
    if (mni) {
        int32_t t[3];
        MniToTal(v[0], v[1], v[2], t[0], t[1], t[2]);
        xtaltxt->setText(QString::number(t[0]));
        ytaltxt->setText(QString::number(t[1]));
        ztaltxt->setText(QString::number(t[2]));
        std::copy_n(v, 3, m);
    } else {
        TalToMni(v[0], v[1], v[2], m[0], m[1], m[2]);
        xmnitxt->setText(QString::number(m[0]));
        ymnitxt->setText(QString::number(m[1]));
        zmnitxt->setText(QString::number(m[2]));
    }
    std::copy_n(m, 3, Data.CursorMm);
    // The point is clamped to the grid, so a point off it lands on the nearest cell.
    CursorToGridIndex();
    DrawSlices();
    // This comes after the draw; syncing_ keeps the sync from drawing again.
    SyncCursorUpDowns();
}

void TSliceViewerWindow::ToolButton23Click() {
    // The whole memo is selected and copied as plain text.
    MemoTal->selectAll();
    QApplication::clipboard()->setText(MemoTal->toPlainText());
}

void TSliceViewerWindow::ToolButton17Click() {
    TFileChoice c;
    c.Title = "Save Talairach labels info";
    c.DefaultExt = "txt";
    c.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    std::string name;
    if (!UI().ChooseSaveFile(c, name)) return;
    try {
        // A name that is one of the session's files is refused. Lines are written as split on
        // '\n', and only Commit completes the file; any refusal or failure is shown as a message
        // of its own kind.
        RefuseOutputReplacingInput(name, SessionFiles(main_.Session));
        TTextWriter out(name);
        const QStringList lines = MemoTal->toPlainText().split('\n');
        for (const QString& l : lines) out.Line(l.toStdString());
        out.Commit();
    } catch (const std::exception& e) {  // a refusal, a failure, or a Stop read in its commit
        UI().ShowMessageOfKind(JobEndMessageOf(e), JobEndKindOf(e));
    }
}

void TSliceViewerWindow::ToolButton9Click() {
    // Acts only when the window sits in an MDI sub-window.
    if (QMdiSubWindow* w = MdiWindow()) w->showMaximized();
}

void TSliceViewerWindow::SpeedButton1Click() {
    // The max/min window is restored, shown and raised when it exists.
    if (QWidget* w = main_.wMaxMin3) {
        w->showNormal();
        w->show();
        w->raise();
    }
}

void TSliceViewerWindow::Save(const std::string& title, bool withXyz) {
    std::string name;
    if (!ChoosePictureName(title, name)) return;
    // The cursor's millimetre coordinates go into the name through ChangeFileExt, e.g.
    // "(10,-20,5).bmp" for cursor (10, -20, 5).
    if (withXyz)
        name = ChangeFileExt(name, "(" + Int(Data.CursorMm[0]) + "," + Int(Data.CursorMm[1]) + "," +
                                       Int(Data.CursorMm[2]) + ").bmp");
    // The bitmap is saved as it is shown, with the session's files passed along.
    SavePictureShown(ViewBitmap, name, SessionFiles(main_.Session));
}

void TSliceViewerWindow::SaveImage1Click() { Save("Save image", false); }

void TSliceViewerWindow::SaveImage2xyzClick() { Save("Save image with XYZ in file name", true); }
