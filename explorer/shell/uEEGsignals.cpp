/*
 * The EEG/ERP signals window: it builds two tool bars, the trace image, the scale box, scroll bars
 * and up-downs, and routes keys, wheel and mouse through one event filter. It loads and pages
 * through three data kinds: EEG/ERP text, source images and cross-spectra. Each load counts the
 * frames, sets TotalFrames, PageCount and LastPageFrames, resets the page bars and captions,
 * clears the views and processes page 1 under a job guard. ScrollBarTimeScroll then processes
 * other pages, picking the reader by the session's DataType. A failing EEG or source load goes
 * through RefuseLoad, which empties that session file name and the window.
 */
#include "uEEGsignals.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "JobNotices.h"
#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "NumRound.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "ToolBarButtons.h"
#include "ToolBarRows.h"
#include "uEEG2Tmx15.h"
#include "uInitDir01.h"
#include "uCrsStuff17.h"
#include "uScalpStuff.h"
#include "uSignalsPage.h"
#include "uTOMIRAexplorer.h"

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// The menu is owned by its button. MenuButtonPopup keeps the button's own click and opens the menu
// from its arrow; InstantPopup opens the menu on any click.
QMenu* AddMenu(QToolButton* button, const char* name, QToolButton::ToolButtonPopupMode mode) {
    auto* menu = new QMenu(button);
    menu->setObjectName(name);
    button->setMenu(menu);
    button->setPopupMode(mode);
    return menu;
}

QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// Channel label i: its number with leading zeros to three digits.
std::string NumberLabel(int32_t i) {
    // 7 becomes "007" and 42 becomes "042"; 1234 stays "1234", since padding only grows short
    // numbers.
    std::string s = Int(i);
    while (s.size() < 3) s = "0" + s;
    return s;
}

}  // namespace

// CreateComponents must run before FormCreate, which reads the Image size and writes the button
// captions.
TEEGsignals::TEEGsignals(TMainTOMIRAForm& main) : TMdiChildForm(nullptr), main_(main) {
    setObjectName("EEGsignals");
    setWindowTitle("EEG/ERP signals");
    CreateComponents();
    // Minimised, the window is hidden like the views (the Window menu brings
    // it back).
    HideWhileMinimised();
    // A tile never leaves it smaller than its wrapped tool bars need.
    KeepMinimumSize();
    FormCreate();
}

TEEGsignals::~TEEGsignals() = default;

TSession& TEEGsignals::S() { return main_.Session; }
TSliceViewer* TEEGsignals::SliceViewer() const { return main_.SliceViewer; }

void TEEGsignals::CreateComponents() {
    setMinimumSize(300, 300);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));  // silver
    setPalette(pal);
    setToolTip("(Alt+LeftRightArrowKeys): scroll cursor ; (Alt+UpDownArrowKeys): change amplitude of signals");
    // Keys reach the window only after a click gives it focus.
    setFocusPolicy(Qt::ClickFocus);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(29);
    SaveButt = AddToolButton(ToolBar1, "SaveButt", "Save");
    SavePopup = AddMenu(SaveButt, "SavePopup", QToolButton::MenuButtonPopup);
    Saveimage1 = AddItem(SavePopup, "Saveimage1", "Save image");
    SaveTOMIRA1 = AddItem(SavePopup, "SaveTOMIRA1", "Save TOMIRA");
    SaveEEGERP1 = AddItem(SavePopup, "SaveEEGERP1", "Save EEG/ERP");
    EEGcol = AddToolButton(ToolBar1, "EEGcol", "EEGcol", "EEG color");
    GFPcol = AddToolButton(ToolBar1, "GFPcol", "GFPcol", "GFP color");
    BgrCol = AddToolButton(ToolBar1, "BgrCol", "BgrCol", "Background color");
    Font1 = AddToolButton(ToolBar1, "Font1", "Font");
    PenPlus = AddToolButton(ToolBar1, "PenPlus", "Pen+", "Increase pen tip");
    PenMinus = AddToolButton(ToolBar1, "PenMinus", "Pen-", "Decrease pen tip");
    AvRefButt = AddToolButton(ToolBar1, "AvRefButt", "AvRefIsOff", "Toggle average reference On/Off");
    Filter1Butt = AddToolButton(ToolBar1, "Filter1Butt", "FilterIsOff", "Toggle filter On/Off");
    Filter2Butt = AddToolButton(ToolBar1, "Filter2Butt", "1.5-30Hz", "Change filter settings");
    const char* cursorHint = "Cursor movement (Mouse or PlusMinusKeys, +Shft for larger change)";
    L1butt = AddToolButton(ToolBar1, "L1butt", "<", cursorHint);
    R1butt = AddToolButton(ToolBar1, "R1butt", ">", cursorHint);
    TimeDerivButt = AddToolButton(ToolBar1, "TimeDerivButt", "TimeDerivIsOff");
    TimeDerivPop = AddMenu(TimeDerivButt, "TimeDerivPop", QToolButton::InstantPopup);
    TimeDeriv0Chk = AddItem(TimeDerivPop, "TimeDeriv0Chk", "Off");
    TimeDeriv1Chk = AddItem(TimeDerivPop, "TimeDeriv1Chk", "First time derivative");
    TimeDeriv2Chk = AddItem(TimeDerivPop, "TimeDeriv2Chk", "Second time derivative");
    // The action group makes the three derivative items exclusive; "Off" starts checked.
    auto* derivGroup = new QActionGroup(TimeDerivPop);
    for (QAction* a : {TimeDeriv0Chk, TimeDeriv1Chk, TimeDeriv2Chk}) {
        a->setCheckable(true);
        derivGroup->addAction(a);
    }
    TimeDeriv0Chk->setChecked(true);
    DCbutt = AddToolButton(ToolBar1, "DCbutt", "DC=0(off)", "On/Off toggle for setting DC=0");
    ZeroButt = AddToolButton(ToolBar1, "ZeroButt", "ZeroIsOff", "On/Off toggle for drawing a ZERO line");
    ToolButton10 = AddToolButton(ToolBar1, "ToolButton10", "Max", "Maximize window");

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setFixedHeight(24);
    const char* tfsHint = "Click here to change Time frames per page displayed";
    ToolButton19 = AddToolButton(ToolBar2, "ToolButton19", "TFs/Page:", tfsHint);
    TFsPerPageTxt = AddToolButton(ToolBar2, "TFsPerPageTxt", "512", tfsHint);
    PageLab = AddToolButton(ToolBar2, "PageLab", "Page: 0/0");
    TotalTFsButt = AddToolButton(ToolBar2, "TotalTFsButt", "TotalTFs=0", "Total number of time frames in the file");
    AnimationButt = AddToolButton(ToolBar2, "AnimationButt", "Animation",
                              "View animation from cursor to cursor, and optionally save images");
    ClearTomirasButt = AddToolButton(ToolBar2, "ClearTomirasButt", "ClearStomira", "Options for clearing sTOMIRA signals");
    ClearTomirasPopUp = AddMenu(ClearTomirasButt, "ClearTomirasPopUp", QToolButton::InstantPopup);
    AddItem(ClearTomirasPopUp, "ClearfirstTOMIRAsignal1", "Clear first TOMIRA signal");
    AddItem(ClearTomirasPopUp, "ClearlastTOMIRAsignal1", "Clear last TOMIRA signal");
    AddItem(ClearTomirasPopUp, "ClearallTOMIRAsignals1", "Clear all TOMIRA signals");
    CursorsButt = AddToolButton(ToolBar2, "CursorsButt", "Cursors", "Cursor placement/clearing options");
    CursorsPopUp = AddMenu(CursorsButt, "CursorsPopUp", QToolButton::InstantPopup);
    AddItem(CursorsPopUp, "StartTF1", "StartTF");
    AddItem(CursorsPopUp, "StartEndCursor1", "StartTF and EndTF");
    AddItem(CursorsPopUp, "StartEndCursor2", "StartTF to EndTF (include all TFs)");
    AddItem(CursorsPopUp, "Clearcursors3", "Clear cursors");
    ToolButton6 = AddToolButton(ToolBar2, "ToolButton6", "Help");
    AdvButt = AddToolButton(ToolBar2, "AdvButt", "Novice", "Toggle user mode: Novice/Advanced");
    ExtrasButt = AddToolButton(ToolBar2, "ExtrasButt", "EEGextra:0", "Some EEG transformations");
    ExtrasPopUp = AddMenu(ExtrasButt, "ExtrasPopUp", QToolButton::InstantPopup);
    for (auto [n, c] : {std::pair{"None1", "0-None"}, {"N1Subtract1stEigenVec1", "1-Subtract1stEigenVec"},
                        {"SetGFPbutt", "2-Set:GFP=1"}, {"Viewextrainfo1", "View extra info"}})
        AddItem(ExtrasPopUp, n, c);
    StmxExtraButt = AddToolButton(ToolBar2, "StmxExtraButt", "sTMXextra:0", "Some sTOMIRA transformations");
    StmxExtraPopUp = AddMenu(StmxExtraButt, "StmxExtraPopUp", QToolButton::InstantPopup);
    for (auto [n, c] : {std::pair{"sTmxExtraNone", "0-None"}, {"sTmxExtraRelPow", "1-DivideByTimeAverage"},
                        {"sTmxExtraSubtract", "2-SubtractTimeAverage"}, {"sTmxExtraVoxNrmDiv", "3-DivideBySpaceAverage"},
                        {"sTmxExtraVoxNrmSbtrct", "4-SubtractSpaceAverage"}, {"sTmxExtraDeriv", "5-TimeDerivative"},
                        {"sTmxExtraDerivLn", "6-TimeDerivativeLn"}, {"sTmxExtraTimeRatio", "7-J(t+1)/J(t)"}})
        AddItem(StmxExtraPopUp, n, c);
    // The animation button stays hidden until something makes it visible again.
    SetToolButtonVisible(AnimationButt, false);

    body_ = new QWidget(this);
    body_->setObjectName("SignalsClient");
    outer->addWidget(ToolBar1);
    outer->addWidget(ToolBar2);
    outer->addWidget(body_, 1);
    // The design's captions in the condensed stand-in of its 8-point font,
    // without padding: both bars whole at the design width; in a narrower
    // window the buttons that do not fit wrap to a row below their bar.
    for (QToolBar* bar : {ToolBar1, ToolBar2}) {
        bar->setStyleSheet(
            "QToolBar { padding: 0px 2px; spacing: 1px; }"
            " QToolButton { padding: 0px 1px; font-size: 8pt; font-family: \"DejaVu Sans Condensed\"; }"
            // readable on silver while a job holds the window
            " QToolButton:disabled { color: #808080; }");
        new TToolBarRows(bar, outer);
    }
    // Resizes of body_ are caught in eventFilter to re-place the widgets by hand.
    body_->installEventFilter(this);

    Image = new TPictureBox(body_);
    Image->setObjectName("Image");
    Image->setCursor(Qt::CrossCursor);
    Image->setFocusPolicy(Qt::ClickFocus);
    Image->setToolTip(
        "LeftClick,+Ctrl,+Shft:select TFs or interval; Wheel:vertical scale; Alt+LeftHold&Move:lat & amp info; "
        "RightClick more options");
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    ImageOptions = new QMenu(this);
    ImageOptions->setObjectName("ImageOptions");
    AdjustTFsPerPage = AddItem(ImageOptions, "AdjustTFsPerPage", "Adjust TFs/page");
    PutCursorTF1 = AddItem(ImageOptions, "PutCursorTF1", "Put cursor at TF=1");
    DoNothing = AddItem(ImageOptions, "DoNothing", "Do nothing");
    // The menu pops up at the right-click point, mapped from image to screen coordinates.
    connect(Image, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { ImageOptions->popup(Image->mapToGlobal(at)); });
    Image2 = new TPictureBox(body_);
    Image2->setObjectName("Image2");
    Image2->setToolTip("Scales and units");

    ScrollBarTime = new TEndScrollBar(Qt::Vertical, body_);
    ScrollBarTime->setObjectName("ScrollBarTime");
    ScrollBarTime->setToolTip("Scroll through pages");
    ScrollBarElctrds = new TEndScrollBar(Qt::Vertical, body_);
    ScrollBarElctrds->setObjectName("ScrollBarElctrds");
    ScrollBarElctrds->setToolTip("Scroll through electrodes");
    // Both bars span 1..1 until a file is loaded; SetPageBars widens them.
    for (TEndScrollBar* b : {ScrollBarTime, ScrollBarElctrds}) {
        b->setRange(1, 1);
        b->setPageStep(2);
    }
    Panel1NeShown = new QWidget(body_);
    Panel1NeShown->setObjectName("Panel1NeShown");
    NeShownTrackBar = new TEndScrollBar(Qt::Vertical, Panel1NeShown);
    NeShownTrackBar->setObjectName("NeShownTrackBar");
    NeShownTrackBar->setToolTip("Number of displayed signals (slide upwards to decrease)");
    NeShownTrackBar->setRange(1, 1);
    VoltScale1 = new TUpDown(-32700, 32700, true, body_);
    VoltScale1->setObjectName("VoltScale1");
    VoltScale1->setToolTip("Change amplitude of signals (small changes)");
    VoltScale2 = new TUpDown(-32700, 32700, true, body_);
    VoltScale2->setObjectName("VoltScale2");
    VoltScale2->setToolTip("Change amplitude of signals (large changes)");
    QPalette blue;
    blue.setColor(QPalette::WindowText, Qt::blue);
    // The cursor labels are blue and stay hidden until a cursor is placed.
    for (QLabel** l : {&Mark1Lab, &Mark2Lab, &Mark3Lab}) {
        *l = new QLabel(body_);
        (*l)->setPalette(blue);
        (*l)->hide();
    }
    Mark1Lab->setObjectName("Mark1Lab");
    Mark2Lab->setObjectName("Mark2Lab");
    Mark3Lab->setObjectName("Mark3Lab");

    TimerLeftCursor = new QTimer(this);
    TimerRightCursor = new QTimer(this);
    // The cursor auto-repeat timers fire every 10 ms while running.
    for (QTimer* t : {TimerLeftCursor, TimerRightCursor}) t->setInterval(10);
    AnimationTimer = new QTimer(this);

    // Handlers.
    connect(ScrollBarTime, &TEndScrollBar::EndScroll, this, [this](int p) { ScrollBarTimeScroll(p); });
    connect(ScrollBarElctrds, &TEndScrollBar::EndScroll, this, [this](int p) { ScrollBarElctrdsScroll(p); });
    connect(NeShownTrackBar, &TEndScrollBar::EndScroll, this, [this](int n) { NeShownTrackBarScroll(n); });
    connect(VoltScale1, &TUpDown::Click, this, [this](bool up) { VoltScale1Click(up); });
    connect(VoltScale2, &TUpDown::Click, this, [this](bool up) { VoltScale2Click(up); });
    connect(EEGcol, &QToolButton::clicked, this, [this] { EEGcolClick(); });
    connect(GFPcol, &QToolButton::clicked, this, [this] { GFPcolClick(); });
    connect(BgrCol, &QToolButton::clicked, this, [this] { BgrColClick(); });
    connect(Font1, &QToolButton::clicked, this, [this] { Font1Click(); });
    connect(PenPlus, &QToolButton::clicked, this, [this] { PenPlusClick(); });
    connect(PenMinus, &QToolButton::clicked, this, [this] { PenMinusClick(); });
    connect(ZeroButt, &QToolButton::clicked, this, [this] { ZeroButtClick(); });
    connect(ToolButton10, &QToolButton::clicked, this, [this] { ToolButton10Click(); });
    connect(ToolButton19, &QToolButton::clicked, this, [this] { TFsPerPageTxtClick(); });
    connect(TFsPerPageTxt, &QToolButton::clicked, this, [this] { TFsPerPageTxtClick(); });
    connect(AdvButt, &QToolButton::clicked, this, [this] { AdvButtClick(); });
    connect(AdjustTFsPerPage, &QAction::triggered, this, [this] { AdjustTFsPerPageClick(); });
    // Mouse tracking lets HandleMouse see moves without a pressed button.
    connect(Image, &TPictureBox::Resized, this, [this] { FormResize(); });
    Image->setMouseTracking(true);
    ConnectPipeline();
    ConnectCursors();
    ConnectMaps();
    ConnectSaves();

    // The wheel belongs to the window: it changes the amplitude over the
    // traces and nothing elsewhere.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    installEventFilter(this);  // the window's own keys

    // Sets the design's client size, then activates the layout so body_ has its final size before
    // the first PlaceComponents.
    SetClientSize(842, 566);
    layout()->activate();
    PlaceComponents();
}

// The design's anchors: the trace image follows every side; the scale box
// keeps the bottom right corner; the column of scroll bars and up-downs the
// right side; the cursor labels the bottom.
void TEEGsignals::PlaceComponents() {
    // Example with body_ 834×500: the image is 732×417 at (8, 0), the right column starts at x =
    // 744, the scale box sits at (747, 393), and the two scroll bars are 341 high.
    const int w = body_->width(), h = body_->height();
    const int right = w - 90;  // the right column
    // The max(1, …) keeps the image at least 1×1 when the body shrinks below the fixed margins.
    Image->setGeometry(8, 0, std::max(1, w - 102), std::max(1, h - 83));
    Image2->setGeometry(w - 87, h - 107, 83, 103);
    VoltScale1->setGeometry(right, 0, 20, 44);
    VoltScale2->setGeometry(right + 22, 0, 20, 44);
    const int barsHeight = std::max(20, h - 111 - 48);
    ScrollBarTime->setGeometry(right, 48, 17, barsHeight);
    ScrollBarElctrds->setGeometry(right + 22, 48, 17, barsHeight);
    Panel1NeShown->setGeometry(right + 44, 0, 42, std::max(20, h - 111));
    NeShownTrackBar->setGeometry(12, 0, 17, Panel1NeShown->height() / 2);
    Mark1Lab->move(58, h - 76);
    Mark2Lab->move(258, h - 76);
    Mark3Lab->move(458, h - 76);
}

bool TEEGsignals::eventFilter(QObject* watched, QEvent* event) {
    // Re-placing does not consume the resize; it still goes on to the base filter.
    if (watched == body_ && event->type() == QEvent::Resize) PlaceComponents();
    // Mouse events on the trace image that HandleMouse takes stop here.
    if (watched == Image && HandleMouse(event)) return true;
    // Keys from the window, body, image and the three scroll bars all go to FormKeyDown. A handled
    // key is consumed so that, for example, a scroll bar does not also move on it.
    const bool keyWidget = watched == this || watched == body_ || watched == Image || watched == ScrollBarTime ||
                           watched == ScrollBarElctrds || watched == NeShownTrackBar;
    if (keyWidget && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyDown(key->key(), ShiftStateOf(QApplication::mouseButtons(), key->modifiers()))) return true;
    }
    // Key releases are never consumed; FormKeyUp only sees the modifier state.
    if (keyWidget && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        FormKeyUp(ShiftStateOf(QApplication::mouseButtons(), key->modifiers()));
    }
    // The auto-repeat ends when the window loses the keyboard.
    if (event->type() == QEvent::FocusOut && qobject_cast<QWidget*>(watched) &&
        (watched == this || isAncestorOf(static_cast<QWidget*>(watched))))
        StopCursorRepeat();
    // A press and a double-click both count as a press on the cursor buttons. ORing in button()
    // puts the released button back into the state, since buttons() no longer holds it on release.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
        event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool press = event->type() != QEvent::MouseButtonRelease;
        const TShiftState shift = ShiftStateOf(mouse->buttons() | mouse->button(), mouse->modifiers());
        // These events are not consumed, so the tool buttons still handle their own clicks.
        if (watched == L1butt) press ? L1buttMouseDown(shift) : L1buttMouseUp();
        if (watched == R1butt) press ? R1buttMouseDown(shift) : R1buttMouseUp();
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (widget == this || isAncestorOf(widget))) {
            const QPoint at = widget->mapTo(this, wheel->position().toPoint());
            // The vertical delta is used when present, otherwise the horizontal one, which is what
            // a tilt wheel sends. The position is mapped into window coordinates.
            FormMouseWheel(wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x(), at);
            // Consumed, so no child such as a scroll bar scrolls on the wheel.
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Defaults are applied first so every display field is set even if the settings file is missing or
// partly unreadable. An existing non-empty file is then read; otherwise the defaults are written
// out.
void TEEGsignals::FormCreate() {
    TotalFrames = 0;
    MaxSourceSignals = MaxSourceTraces;
    SourceSignalCount = 0;
    AllocIntVector(MaxSourceSignals, SourceSignalVoxels);
    FillIntVector(SourceSignalVoxels, 0);
    SetToolButtonVisible(ClearTomirasButt, false);
    Margin = 50;
    // The bitmap takes the image's current size; Image shows it by pointer, so it lives as a
    // member.
    TraceBitmap = QImage(Image->size(), QImage::Format_RGB32);
    Image->SetPicture(&TraceBitmap);
    ApplySettings(TSignalsSettings());
    SettingsFileName = SysDir + SignalsSettingsName;
    if (FileExistsNonEmpty(SettingsFileName))
        LoadSettings();
    else
        SaveSettings();
    ShowPageCaptions();
    // Depends on FramesPerPage from the settings just read. Example: image width 732, Margin 50
    // and 512 frames per page give 682 / 512 ≈ 1.33 pixels per frame.
    PixelsPerFrame = static_cast<float>(Image->width() - Margin) / FramesPerPage;
    ScaleBitmap = QImage(Image2->size(), QImage::Format_RGB888);
    Image2->SetPicture(&ScaleBitmap);
    ResetSignals();
    ShowUserMode(ReadUserMode());
}

void TEEGsignals::ShowPageCaptions() {
    // Call after either the filter limits or FramesPerPage change, so the captions match the
    // fields.
    Filter2Butt->setText(QStr(GeneralText(FilterLowHz, 6) + "-" + GeneralText(FilterHighHz, 6) + "Hz"));
    TFsPerPageTxt->setText(QString::number(FramesPerPage));
}

// ---------------------------------------------------------------- loading

bool TEEGsignals::HasDataFile() const {
    const TSession& s = main_.Session;
    // True when any of the three data kinds has a file name in the session.
    return !s.EEGFileName.empty() || !s.CrssFileName.empty() || !s.StmxFileName.empty();
}

void TEEGsignals::ResetSignals() {
    // The timers are stopped first. Then source picks, the page matrix, marks and page counts go
    // to zero, and the image and scale box are redrawn empty.
    StopAnimation();
    StopCursorRepeat();
    SourceSignalCount = 0;
    FillIntVector(SourceSignalVoxels, 0);
    SetToolButtonVisible(ClearTomirasButt, false);
    FreeMatrix(Page);
    Mark1X = Mark1Frame = Mark2X = Mark2Frame = IntervalMode = 0;
    TotalFrames = PageCount = LastPageFrames = 0;
    PageLab->setText("Page: 0/0");
    TotalTFsButt->setText("TotalTFs=0");
    ScrollBarTime->setRange(1, 1);
    ClearTraceImage();
    Image->update();
    DrawScales();
}

// A file that cannot be shown: its message (over the window, usable again),
// its session name emptied and the window emptied.
bool TEEGsignals::RefuseLoad(std::string& sessionName, const std::string& message, TMessageKind kind) {
    // Returns false so the loaders can end with `return RefuseLoad(...)`. sessionName is the
    // session's own field, so emptying it takes that kind out of HasDataFile.
    ShowJobEndMessage(message, kind);
    sessionName.clear();
    ResetSignals();
    return false;
}

// The time bar spans the pages at page 1. NeShown starts at its maximum, showing all channels.
// Example: NE = 19 gives 21 channels without a TM file and 23 with one.
void TEEGsignals::SetPageBars(int32_t channels) {
    ScrollBarTime->setRange(1, std::max(1, PageCount));
    ScrollBarTime->setValue(1);
    ScrollBarElctrds->setRange(1, 1);
    ScrollBarElctrds->setValue(1);
    NeShownTrackBar->setRange(1, std::max(1, channels));
    NeShownTrackBar->setValue(std::max(1, channels));
}

void TEEGsignals::SetNumberLabels(int32_t NE, const char* gfp, const char* max) {
    // Label slots run in order: NE electrodes, the two page summaries, then "tmxGFP" and "maxTMX";
    // the reserve leaves room for MaxSourceTraces source-trace labels after them.
    ElectrodeLabels.Reserve(NE + 4 + MaxSourceTraces);
    for (int32_t i = 1; i <= NE; ++i) ElectrodeLabels.Set(i, NumberLabel(i));
    ElectrodeLabels.Set(NE + 1, gfp);
    ElectrodeLabels.Set(NE + 2, max);
    ElectrodeLabels.Set(NE + 3, "tmxGFP");
    ElectrodeLabels.Set(NE + 4, "maxTMX");
}

bool TEEGsignals::LoadEEGFile() {
    StopAnimation();
    // A job: the main window is held (disabled, refusing to close) while the
    // file is counted and its first page read, with the events running.
    TJobGuard guard(&main_);
    TSession& s = S();
    const int32_t NE = s.NumElectrodes;
    AmplitudeFactor = 1;
    FirstChannel = 1;
    int64_t numbers = 0;
    try {
        // With no electrodes the count is skipped and frames become 0, which is refused below.
        numbers = NE > 0 ? CountNumbers(s.EEGFileName, &main_.JobProgress()) : 0;
    } catch (const StmxError& e) {
        return RefuseLoad(s.EEGFileName, e.what());
    }
    // Leftover numbers that do not fill a frame are dropped. Example: 1000 numbers at 19
    // electrodes give 52 frames, with 12 numbers unused.
    const int64_t frames = NE > 0 ? numbers / NE : 0;
    if (frames < 1)
        return RefuseLoad(s.EEGFileName, "No complete frame in " + s.EEGFileName + ". Not loaded.",
                          TMessageKind::Warning);
    // The frame count is clamped to INT32_MAX for the 32-bit fields.
    TotalFrames = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    // Example: 1000 frames at 512 a page give PageCount 2 and LastPageFrames 488.
    ComputePageCount(TotalFrames, FramesPerPage, PageCount, LastPageFrames);
    PageLab->setText(QStr("Page: 1/" + Int(PageCount)));
    TotalTFsButt->setText(QStr("TotalTFs=" + Int(TotalFrames)));
    SetPageBars(s.TMFileName.empty() ? NE + 2 : NE + 4);
    // With an electrode file loaded the existing labels are kept.
    if (s.ElectrodeFileName.empty()) SetNumberLabels(NE, "eegGFP", "maxEEG");
    Mark1X = Mark1Frame = Mark2X = Mark2Frame = IntervalMode = 0;
    ClearViews();
    try {
        ProcessEEGPage(1);
    } catch (const StmxError& e) {
        // A failure on the first page also empties the session name and the window.
        return RefuseLoad(s.EEGFileName, e.what());
    }
    SetCursors(3);
    return true;
}

bool TEEGsignals::LoadStmxFile() {
    TSession& s = S();
    // With no source file name this returns false without a message.
    if (s.StmxFileName.empty()) return false;
    StopAnimation();
    TJobGuard guard(&main_);
    // The viewer's current image is replaced by 3 × NumVoxels zeros before the frames are counted.
    if (SliceViewer()) {
        TVector& image = SliceViewer()->Data.CurrentImage;
        FreeVector(image);
        AllocVector(3 * s.NumVoxels, image);
        FillVector(image, 0);
    }
    AmplitudeFactor = 1;
    FirstChannel = 1;
    int64_t frames = 0;
    try {
        frames = StmxFrameCount(s.StmxFileName, s.NumVoxels);
    } catch (const StmxError& e) {
        return RefuseLoad(s.StmxFileName, e.what());
    }
    if (frames < 1)
        return RefuseLoad(s.StmxFileName, "No complete frame in " + s.StmxFileName + ". Not loaded.",
                          TMessageKind::Warning);
    TotalFrames = static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    ComputePageCount(TotalFrames, FramesPerPage, PageCount, LastPageFrames);
    PageLab->setText(QStr("Page: 1/" + Int(PageCount)));
    TotalTFsButt->setText(QStr("TotalTFs=" + Int(TotalFrames)));
    // Source images show only the two summary channels, labelled in slots 1 and 2.
    SetPageBars(2);
    ElectrodeLabels.Set(1, "tmxGFP");
    ElectrodeLabels.Set(2, "maxTMX");
    Mark1X = Mark1Frame = Mark2X = Mark2Frame = IntervalMode = 0;
    ClearViews();
    try {
        LoadStmxPage(1);
    } catch (const StmxError& e) {
        return RefuseLoad(s.StmxFileName, e.what());
    }
    SetCursors(3);
    return true;
}

bool TEEGsignals::LoadCrssFile() {
    TSession& s = S();
    // Only loads when the session's DataType is 1.
    if (s.CrssFileName.empty() || s.DataType != 1) return false;
    StopAnimation();
    TJobGuard guard(&main_);
    int32_t NE = 0, numMatrices = 0, bandType = 0;
    float freqRes = 0, freq1 = 0;
    TMatrixArray matrices;
    try {
        // Reads into locals, so a read failure leaves CrssMatrices and the session as they were.
        // The message is shown, but the file name is not cleared.
        ReadCrssMatrices(s.CrssFileName, NE, numMatrices, bandType, freqRes, freq1, matrices, &main_.JobProgress());
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));
        return false;
    }
    // The electrode file or the matrix loaded fix the electrode count.
    if ((!s.ElectrodeFileName.empty() || !s.TMFileName.empty()) && NE != s.NumElectrodes) {
        // The new matrices are freed and the previous data stay shown.
        FreeMatrixArray(matrices.Count(), matrices);
        ShowJobEndMessage("Number of electrodes is=" + Int(NE) + ". Your data have=" + Int(s.NumElectrodes),
                          TMessageKind::Warning);
        return false;
    }
    AmplitudeFactor = 1;
    FirstChannel = 1;
    // The previous matrices are freed before the new ones are taken over.
    FreeMatrixArray(CrssMatrices.Count(), CrssMatrices);
    CrssMatrices = std::move(matrices);
    main_.SetNumElectrodes(NE);
    TotalFrames = numMatrices;
    s.Offset = freq1;
    s.FreqResHz = freqRes;
    // For band files the x axis counts bands from 1: step 1, offset 1.
    if (bandType == Classical1 || bandType == Classical2 || bandType == UserDefinedBands) {
        // Bands: the x axis counts them.
        s.FreqResHz = 1;
        s.Offset = 1;
    }
    main_.ShowFreqResHz();
    main_.ShowOffset();
    ComputePageCount(TotalFrames, FramesPerPage, PageCount, LastPageFrames);
    PageLab->setText(QStr("Page: 1/" + Int(PageCount)));
    TotalTFsButt->setText(QStr("TotalFrqs=" + Int(TotalFrames)));
    SetPageBars(s.TMFileName.empty() ? NE + 2 : NE + 4);
    if (s.ElectrodeFileName.empty()) SetNumberLabels(NE, "CrsGFP", "maxCrs");
    Mark1X = Mark1Frame = Mark2X = Mark2Frame = IntervalMode = 0;
    ClearViews();
    try {
        // Unlike the other kinds, a failure on page 1 is only shown; the load still returns true
        // and sets the cursors.
        ProcessCrssPage(1);
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));
    }
    SetCursors(3);
    return true;
}

void TEEGsignals::ReadEEGPage(int32_t p) {
    const int32_t NE = S().NumElectrodes;
    // Example: page 2 of a 1000-frame file at 512 a page holds 488 frames, from file frame 512
    // (0-based).
    const int32_t frames = FramesOfPage(p, FramesPerPage, PageCount, LastPageFrames);
    // Columns: NE electrodes, four summary columns, then room for MaxSourceTraces source traces.
    ReadEEGTextPage(S().EEGFileName, NE, FirstFrameOfPage(p, FramesPerPage), frames, NE + 4 + MaxSourceTraces, Page,
                    main_.JobProgress());
}

void TEEGsignals::ReadStmxPage(int32_t p) {
    TSliceViewer* viewer = SliceViewer();
    // Callers catch StmxError, so a missing viewer ends the page like a read failure.
    if (!viewer) throw StmxError("No slice viewer for the source images");
    const int32_t NE = S().NumElectrodes;
    const int32_t frames = FramesOfPage(p, FramesPerPage, PageCount, LastPageFrames);
    // The frames go into the viewer's ImageSeries. Page is replaced only after the read succeeds,
    // as zeros with NE + 2 + MaxSourceTraces columns.
    ReadStmxFramesPage(S().StmxFileName, S().NumVoxels, FirstFrameOfPage(p, FramesPerPage), frames,
                       viewer->Data.ImageSeries, main_.JobProgress());
    FreeMatrix(Page);
    AllocMatrix(frames, NE + 2 + MaxSourceTraces, Page);
    FillMatrix(Page, 0);
}

void TEEGsignals::ReadCrssPage(int32_t p) {
    const int32_t NE = S().NumElectrodes;
    const int32_t frames = FramesOfPage(p, FramesPerPage, PageCount, LastPageFrames);
    ReadCrssPowerPage(CrssMatrices, NE, FirstFrameOfPage(p, FramesPerPage), frames, NE + 4 + MaxSourceTraces, Page);
}

void TEEGsignals::ClearViews() {
    // Marks and interval mode are zeroed before MarksFromPixels converts them.
    IntervalMode = Mark2X = Mark1X = 0;
    MarksFromPixels();
    // Each open 3-D view, the 2-D view and the slice viewer get their "zero" buttons clicked;
    // views that are not open are skipped.
    for (TThreeDsurf* w : {main_.ThreeDsurf1, main_.ThreeDsurf2})
        if (w) {
            w->Cortex0ButtClick();
            w->Scalp0ButtClick();
            w->Electrode0ButtClick();
        }
    if (main_.TwoDsurf) main_.TwoDsurf->Scalp0ButtClick();
    if (SliceViewer()) SliceViewer()->Voxel0ButtClick();
    Mark1Lab->hide();
    Mark2Lab->hide();
    S().MarkLabel.clear();
}

void TEEGsignals::ScrollBarTimeScroll(int32_t p) {
    StopAnimation();
    // With no data file the bar is put back to page 1 and nothing is read.
    if (!HasDataFile()) {
        ScrollBarTime->setValue(1);
        return;
    }
    // A single page or none leaves nothing to change.
    if (PageCount == 1 || PageCount < 1) return;
    p = std::clamp(p, 1, PageCount);
    PageLab->setText(QStr("Page: " + Int(p) + "/" + Int(PageCount)));
    // On a shorter last page the marks are pulled back inside it. Example: Mark1Frame 500 on a
    // last page of 488 frames becomes 488.
    if (LastPageFrames > 0 && p == PageCount) {
        while (Mark1Frame > LastPageFrames) --Mark1Frame;
        while (Mark2Frame > LastPageFrames) --Mark2Frame;
    }
    // The marks are converted to pixels for the new page before it is processed.
    MarksToPixels();
    try {
        // DataType 0 is EEG/ERP text and 1 is cross-spectra; any other value pages the source
        // images.
        switch (S().DataType) {
        case 0: ProcessEEGPage(p); break;
        case 1: ProcessCrssPage(p); break;
        default: LoadStmxPage(p); break;
        }
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));  // the page's job ended with it
    }
}
