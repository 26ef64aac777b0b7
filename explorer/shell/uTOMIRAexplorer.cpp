/*
 * Builds and runs the explorer's main MDI window. The constructor creates the MDI area, status
 * bar, menus and tool bar, and wires each menu item and tool button to a member handler;
 * FormCreate then resets the session and accepts drops on the area. The view windows are made
 * later, on the first activation, by the view factory and added as MDI children, so until then the
 * view pointers are null and the code here tests each one before use. Data-type switches and the
 * number prompts write the shared Session together with the captions of the matching menu-bar
 * items. CreateExplorerWindows builds the window and its dialogs.
 */
#include "uTOMIRAexplorer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "AppUserInterface.h"
#include "JobGuard.h"
#include "ProgramStart.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "ToolBarButtons.h"
#include "uAboutBox.h"
#include "uDefineDataType.h"
#include "uEEGsignals.h"
#include "uGetValModal.h"
#include "uInfoForm1.h"
#include "uPopUpTal.h"
#include "uPopupExtrasInfo1.h"
#include "uRecentJobs1.h"
#include "uProgressForm1.h"
#include "uScalpStuff.h"
#include "uStructPM06.h"
#include "uTree3.h"

// Set by the constructor and cleared by the destructor, so code outside the window reaches the
// session through it.
TMainTOMIRAForm* MainTOMIRAForm = nullptr;

// Collects the non-empty names in a fixed order: EEG, electrode, TM, stmx, crss. AutoSaveBase and
// MarkLabel are never included. Example: with only EEGFileName and StmxFileName set, the result is
// {EEG name, stmx name}.
std::vector<std::string> SessionFiles(const TSession& s) {
    std::vector<std::string> files;
    // Walks pointers to the members, so a string is copied only when it is kept.
    for (const std::string* f : {&s.EEGFileName, &s.ElectrodeFileName, &s.TMFileName, &s.StmxFileName,
                                 &s.CrssFileName})
        if (!f->empty()) files.push_back(*f);
    return files;
}

std::vector<std::string> CurrentSessionFiles() {
    // An empty list while no main window exists.
    return MainTOMIRAForm ? SessionFiles(MainTOMIRAForm->Session) : std::vector<std::string>();
}

namespace {

// Window titles indexed by Session.DataType, in the same order as the DataType menu items.
const char* const kCaptions[4] = {
    "sTOMIRA/eTOMIRA explorer (EEG/ERP time domain)",
    "sTOMIRA/eTOMIRA explorer (EEG frequency domain)",
    "sTOMIRA/eTOMIRA explorer (sTOMIRA/eTOMIRA time domain)",
    "sTOMIRA/eTOMIRA explorer (sTOMIRA/eTOMIRA frequecy domain)",
};

// Adds a menu action that carries an object name, so it can be found by name. A null shortcut
// leaves the action without one.
QAction* Item(QMenu* menu, const char* name, const char* caption, const char* shortcut = nullptr) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (shortcut) a->setShortcut(QKeySequence(shortcut));
    return a;
}

// Gives both the submenu and its menu action the same object name.
QMenu* SubMenu(QMenu* parent, const char* name, const char* caption) {
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}

// Example: Caption("Offset", "12.5") gives "Offset(12.5)".
std::string Caption(const char* name, const std::string& value) { return std::string(name) + "(" + value + ")"; }

}  // namespace

// Only builds the frame, menus and tool bar. The view factory is kept by reference, and the view
// windows wait for FormActivate.
TMainTOMIRAForm::TMainTOMIRAForm(TViewFactory& views, QWidget* parent) : QMainWindow(parent), views_(views) {
    MainTOMIRAForm = this;
    setObjectName("MainTOMIRAForm");
    setWindowTitle("sTOMIRA/eTOMIRA explorer");
    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName("MdiArea");
    MdiArea->setStatusTip("You can drag/drop files on main pane");
    setCentralWidget(MdiArea);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    setStatusBar(StatusBar);
    CreateMenus();
    CreateToolBar();
    resize(1024, 700);
    // Must come last: FormCreate hides menu items created by CreateMenus and installs a filter on
    // the MDI area's viewport.
    FormCreate();
}

TMainTOMIRAForm::~TMainTOMIRAForm() {
    // The children go first, while the window they refer to is whole. The
    // event filter sees the area's last events: it must not reach the area
    // while the area is being destroyed.
    QMdiArea* area = MdiArea;
    MdiArea = nullptr;
    delete area;
    // The view forms lived inside the area's sub-windows and went with it, so their pointers are
    // nulled rather than deleted again.
    EEGColorScale = nullptr;
    TmxColorScale = nullptr;
    ThreeDsurf1 = ThreeDsurf2 = nullptr;
    TwoDsurf = nullptr;
    AllAxialSlices = nullptr;
    SliceViewer = nullptr;
    EEGsignals = nullptr;
    TreeForm = nullptr;
    // Cleared only when it still names this window, so the registration of another window is not
    // erased.
    if (MainTOMIRAForm == this) MainTOMIRAForm = nullptr;
}

// Builds the menu bar left to right. The session-number items are plain actions on the bar itself,
// and their captions show "(?)" or "(0)" until a value is set.
void TMainTOMIRAForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    ViewerType1 = bar->addMenu("DataType");
    ViewerType1->setObjectName("ViewerType1");
    // A QActionGroup is exclusive by default, so checking one data-type item unchecks the others.
    // AskAndSetDataType relies on this.
    DataTypeGroup = new QActionGroup(this);
    EEGtime1 = Item(ViewerType1, "EEGtime1", "EEG/ERP time domain");
    EEGfreq1 = Item(ViewerType1, "EEGfreq1", "EEG frequency domain");
    TOMIRAtime1 = Item(ViewerType1, "TOMIRAtime1", "sTOMIRA time domain");
    TOMIRAfreq1 = Item(ViewerType1, "TOMIRAfreq1", "sTOMIRA frequency domain");
    for (QAction* a : {EEGtime1, EEGfreq1, TOMIRAtime1, TOMIRAfreq1}) {
        a->setCheckable(true);
        DataTypeGroup->addAction(a);
    }
    // Matches DataType 0, which FormCreate sets.
    EEGtime1->setChecked(true);
    // Adds an action straight to the bar, with no menu under it.
    auto top = [&](const char* name, const char* caption) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    NumberOfElectrodesm = top("NumberOfElectrodesm", "NumberOfElectrodes(?)");
    SamplingRatem = top("SamplingRatem", "SamplingRateHz(?)");
    FreqResHz1 = top("FreqResHz1", "FreqResHz(?)");
    Offset1 = top("Offset1", "Offset(0)");
    Jobs1 = top("Jobs1", "Jobs");

    File1 = bar->addMenu("&File");
    File1->setObjectName("File1");
    Openfileexplorer1 = Item(File1, "Openfileexplorer1", "Open &file explorer", "Ctrl+F");
    File1->addSeparator();
    OpenElectrodes1 = Item(File1, "OpenElectrodes1", "Open &electrode coordinates file", "Ctrl+E");
    OpenTransformationmatrix1 = Item(File1, "OpenTransformationmatrix1", "Open &transformation matrix file", "Ctrl+T");
    OpenEEG1 = Item(File1, "OpenEEG1", "&Open EEG/ERP file", "Ctrl+O");
    OpenCrossspectrumfile1 = Item(File1, "OpenCrossspectrumfile1", "Open cross-spectrum file", "Ctrl+C");
    OpenTOMIRAfile1 = Item(File1, "OpenTOMIRAfile1", "Open sTOMIRA file", "Ctrl+L");
    File1->addSeparator();
    FileExitItem = Item(File1, "FileExitItem", "E&xit", "Ctrl+Q");

    View1 = bar->addMenu("&ColorScales");
    View1->setObjectName("View1");
    EEGColorScale1 = Item(View1, "EEGColorScale1", "Scalp color scale");
    TOMIRAcolorscale1 = Item(View1, "TOMIRAcolorscale1", "sTOMIRA color scale");
    Anatomycolorscale1 = Item(View1, "Anatomycolorscale1", "Anatomy color scale");

    Tools1 = bar->addMenu("&Tools");
    Tools1->setObjectName("Tools1");
    Sliceviewer1m = Item(Tools1, "Sliceviewer1m", "Slice viewer", "Ctrl+V");
    N3Dviewer = SubMenu(Tools1, "N3Dviewer", "3D viewer");
    N3Dviewer1 = Item(N3Dviewer, "N3Dviewer1", "Window1", "Ctrl+1");
    N3Dviewer2 = Item(N3Dviewer, "N3Dviewer2", "Window2", "Ctrl+2");
    N3Dviewer3 = Item(N3Dviewer, "N3Dviewer3", "Both", "Ctrl+3");
    Scalpmaps1 = Item(Tools1, "Scalpmaps1", "Scalp map viewer", "Ctrl+M");
    EEGsignals1 = Item(Tools1, "EEGsignals1", "Signals viewer", "Ctrl+S");
    Allaxialslices1 = Item(Tools1, "Allaxialslices1", "All axial slices viewer", "Ctrl+A");
    // A second entry for the file explorer, without a shortcut; both entries call
    // Openfileexplorer1Click.
    Openfileexplorer2 = Item(Tools1, "Openfileexplorer2", "Open &file explorer");

    Window1 = bar->addMenu("&Window");
    Window1->setObjectName("Window1");
    WindowCascadeItem = Item(Window1, "WindowCascadeItem", "&Cascade");
    WindowTileItem = Item(Window1, "WindowTileItem", "Tile &Horizontally");
    WindowTileItem2 = Item(Window1, "WindowTileItem2", "Tile &Vertically");
    RestoreAll1 = Item(Window1, "RestoreAll1", "Restore All");
    WindowMinimizeItem = Item(Window1, "WindowMinimizeItem", "&Minimize All");

    Clear1 = bar->addMenu("ClearFiles");
    Clear1->setObjectName("Clear1");
    ClearTransMat1 = Item(Clear1, "ClearTransMat1", "Clear transformation matrix file");
    Clearelectrodecoordinatesfile1 =
        Item(Clear1, "Clearelectrodecoordinatesfile1", "Clear electrode coordinates file");
    ClearEEGERPfile1 = Item(Clear1, "ClearEEGERPfile1", "Clear EEG/ERP file");
    ClearTOMIRAfile1 = Item(Clear1, "ClearTOMIRAfile1", "Clear sTOMIRA file");
    ClearCrsfile1 = Item(Clear1, "ClearCrsfile1", "Clear cross-spectrum file");
    Clearallfiles1 = Item(Clear1, "Clearallfiles1", "Clear all files");

    // Added after ClearFiles, so it sits between ClearFiles and Help on the bar.
    ViewInfo1 = top("ViewInfo1", "ViewInfo");
    Help1 = bar->addMenu("&Help");
    Help1->setObjectName("Help1");
    HelpAboutItem = Item(Help1, "HelpAboutItem", "&About...");

    // Connects an action to a member handler through a member-function pointer and drops the
    // checked flag. The connection uses this window as its context, so it ends when the window is
    // destroyed.
    auto on = [this](QAction* a, void (TMainTOMIRAForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(EEGtime1, &TMainTOMIRAForm::EEGtime1Click);
    on(EEGfreq1, &TMainTOMIRAForm::EEGfreq1Click);
    on(TOMIRAtime1, &TMainTOMIRAForm::TOMIRAtime1Click);
    on(TOMIRAfreq1, &TMainTOMIRAForm::TOMIRAfreq1Click);
    on(NumberOfElectrodesm, &TMainTOMIRAForm::NumberOfElectrodesmClick);
    on(SamplingRatem, &TMainTOMIRAForm::SamplingRatemClick);
    on(FreqResHz1, &TMainTOMIRAForm::FreqResHz1Click);
    on(Offset1, &TMainTOMIRAForm::Offset1Click);
    on(Openfileexplorer1, &TMainTOMIRAForm::Openfileexplorer1Click);
    on(OpenElectrodes1, &TMainTOMIRAForm::OpenElectrodes1Click);
    on(OpenTransformationmatrix1, &TMainTOMIRAForm::OpenTransformationmatrix1Click);
    on(OpenEEG1, &TMainTOMIRAForm::OpenEEG1Click);
    on(OpenCrossspectrumfile1, &TMainTOMIRAForm::OpenCrossspectrumfile1Click);
    on(OpenTOMIRAfile1, &TMainTOMIRAForm::OpenTOMIRAfile1Click);
    // Exit goes through close(), so it gets the same confirmation in closeEvent as the window's
    // close button.
    on(FileExitItem, &TMainTOMIRAForm::FileExit1Execute);
    on(EEGColorScale1, &TMainTOMIRAForm::EEGColorScale1Click);
    on(TOMIRAcolorscale1, &TMainTOMIRAForm::TOMIRAcolorscale1Click);
    on(Anatomycolorscale1, &TMainTOMIRAForm::AnatColButtClick);
    on(Sliceviewer1m, &TMainTOMIRAForm::Sliceviewer1mClick);
    on(N3Dviewer1, &TMainTOMIRAForm::N3Dviewer1Click);
    on(N3Dviewer2, &TMainTOMIRAForm::N3Dviewer2Click);
    on(N3Dviewer3, &TMainTOMIRAForm::N3Dviewer3Click);
    on(Scalpmaps1, &TMainTOMIRAForm::Scalpmaps1Click);
    on(EEGsignals1, &TMainTOMIRAForm::EEGsignals1Click);
    on(Allaxialslices1, &TMainTOMIRAForm::AllSlicesButtClick);
    on(Openfileexplorer2, &TMainTOMIRAForm::Openfileexplorer1Click);
    on(WindowCascadeItem, &TMainTOMIRAForm::WindowCascadeItemClick);
    on(WindowTileItem, &TMainTOMIRAForm::WindowTileItemClick);
    on(WindowTileItem2, &TMainTOMIRAForm::WindowTileItem2Click);
    on(RestoreAll1, &TMainTOMIRAForm::RestoreAll1Click);
    on(WindowMinimizeItem, &TMainTOMIRAForm::WindowMinimizeItemClick);
    on(ClearTransMat1, &TMainTOMIRAForm::ClearTransMat1Click);
    on(Clearelectrodecoordinatesfile1, &TMainTOMIRAForm::Clearelectrodecoordinatesfile1Click);
    on(ClearEEGERPfile1, &TMainTOMIRAForm::ClearEEGERPfile1Click);
    on(ClearTOMIRAfile1, &TMainTOMIRAForm::ClearTOMIRAfile1Click);
    on(ClearCrsfile1, &TMainTOMIRAForm::ClearCrsfile1Click);
    on(Clearallfiles1, &TMainTOMIRAForm::Clearallfiles1Click);
    on(ViewInfo1, &TMainTOMIRAForm::ViewInfo1Click);
    on(Jobs1, &TMainTOMIRAForm::Jobs1Click);
    on(HelpAboutItem, &TMainTOMIRAForm::HelpAbout1Execute);
    // The Window menu's list of windows is rebuilt every time the menu is about to open.
    connect(Window1, &QMenu::aboutToShow, this, [this] { FillWindowList(); });
}

// Needs ViewerType1 from CreateMenus, so it runs after it.
void TMainTOMIRAForm::CreateToolBar() {
    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    // Each button is followed by a separator.
    auto button = [&](const char* name, const char* caption, const char* hint) {
        QToolButton* b = AddToolButton(ToolBar1, name, caption, hint);
        ToolBar1->addSeparator();
        return b;
    };
    auto popup = [&](QToolButton* b, const char* name) {
        auto* m = new QMenu(b);
        m->setObjectName(name);
        b->setMenu(m);
        return m;
    };
    ToolButton9 = button("ToolButton9", "DataType", "Select DataType: EEG/ERP or FreqDomain or TOMIRA");
    // Shares the menu bar's DataType menu. InstantPopup makes a click open it at once.
    ToolButton9->setMenu(ViewerType1);
    ToolButton9->setPopupMode(QToolButton::InstantPopup);
    TmxColButt = button("TmxColButt", "sTmxCol", "sTOMIRA color scale");
    StmxColPopup = popup(TmxColButt, "StmxColPopup");
    // MenuButtonPopup splits the button: its face calls the click handler connected below, and its
    // arrow opens the popup.
    TmxColButt->setPopupMode(QToolButton::MenuButtonPopup);
    Open1 = Item(StmxColPopup, "Open1", "Open");
    Forceglobalscale1 = Item(StmxColPopup, "Forceglobalscale1", "Force global scale");
    Selfscale1 = Item(StmxColPopup, "Selfscale1", "Self scale");
    Donothing1 = Item(StmxColPopup, "Donothing1", "Do nothing");
    EEGColButt = button("EEGColButt", "ScalpCol", "Scalp color scale");
    ScalpColPopup = popup(EEGColButt, "ScalpColPopup");
    EEGColButt->setPopupMode(QToolButton::MenuButtonPopup);
    OpenE = Item(ScalpColPopup, "OpenE", "Open");
    ForceGlobalScaleE = Item(ScalpColPopup, "ForceGlobalScaleE", "Force global scale");
    SelfScaleE = Item(ScalpColPopup, "SelfScaleE", "Self scale");
    DoNothingE = Item(ScalpColPopup, "DoNothingE", "Do nothing");
    AnatColButt = button("AnatColButt", "AnatCol", "Anatomy color scale");
    SlicesButt = button("SlicesButt", "Slices", "Slice viewer (Ctrl+V)");
    AllSlicesButt = button("AllSlicesButt", "AllSlices", "View all axial slices (Ctrl+A)");
    CortexButt = button("CortexButt", "3DCortex", "3D Cortex viewer (Ctrl+1,2,3)");
    n3DviewPop = popup(CortexButt, "n3DviewPop");
    // With InstantPopup the button only opens its menu. Its items call the same 3D handlers as the
    // Tools menu.
    CortexButt->setPopupMode(QToolButton::InstantPopup);
    Window11 = Item(n3DviewPop, "Window11", "Window1");
    Window21 = Item(n3DviewPop, "Window21", "Window2");
    Both1 = Item(n3DviewPop, "Both1", "Both");
    ScalpMapButt = button("ScalpMapButt", "ScalpMap", "Scalp map viewer (Ctrl+M)");
    SignalsButt = button("SignalsButt", "Signals", "Viewer for signals (Ctrl+S)");
    ToolButton11 = button("ToolButton11", "FileExplorer", "File explorer (Ctrl+F)");

    // The two lambdas differ only in the signal: clicked for a button, triggered for a popup item.
    auto click = [this](QToolButton* b, void (TMainTOMIRAForm::*handler)()) {
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    auto item = [this](QAction* a, void (TMainTOMIRAForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    click(TmxColButt, &TMainTOMIRAForm::TOMIRAcolorscale1Click);
    click(EEGColButt, &TMainTOMIRAForm::EEGColorScale1Click);
    click(AnatColButt, &TMainTOMIRAForm::AnatColButtClick);
    click(SlicesButt, &TMainTOMIRAForm::Sliceviewer1mClick);
    click(AllSlicesButt, &TMainTOMIRAForm::AllSlicesButtClick);
    click(ScalpMapButt, &TMainTOMIRAForm::Scalpmaps1Click);
    click(SignalsButt, &TMainTOMIRAForm::EEGsignals1Click);
    click(ToolButton11, &TMainTOMIRAForm::Openfileexplorer1Click);
    item(Open1, &TMainTOMIRAForm::TOMIRAcolorscale1Click);
    item(Forceglobalscale1, &TMainTOMIRAForm::Forceglobalscale1Click);
    item(Selfscale1, &TMainTOMIRAForm::Selfscale1Click);
    item(OpenE, &TMainTOMIRAForm::EEGColorScale1Click);
    item(ForceGlobalScaleE, &TMainTOMIRAForm::ForceGlobalScaleEClick);
    item(SelfScaleE, &TMainTOMIRAForm::SelfScaleEClick);
    item(Window11, &TMainTOMIRAForm::N3Dviewer1Click);
    item(Window21, &TMainTOMIRAForm::N3Dviewer2Click);
    item(Both1, &TMainTOMIRAForm::N3Dviewer3Click);
}

// ---------------------------------------------------------------- start-up

void TMainTOMIRAForm::FormCreate() {
    // Puts the session into its empty state for DataType 0, which agrees with the checked EEGtime1
    // item and with kCaptions[0].
    Session.MarkLabel.clear();
    // Files dropped from a file manager land on the MDI area.
    MdiArea->viewport()->setAcceptDrops(true);
    // Drag and drop events on the viewport reach this window's eventFilter.
    MdiArea->viewport()->installEventFilter(this);
    Session.NumElectrodes = 0;
    Session.SamplingRateHz = Session.FreqResHz = Session.Offset = 0;
    Session.EEGFileName.clear();
    Session.ElectrodeFileName.clear();
    Session.TMFileName.clear();
    Session.AutoSaveBase.clear();
    Session.StmxFileName.clear();
    Session.CrssFileName.clear();
    Session.DataType = 0;
    setWindowTitle(kCaptions[0]);
    // These three items are the ones ShowDataType(0) would hide, so the menus start in the EEG/ERP
    // time-domain layout.
    FreqResHz1->setVisible(false);
    OpenCrossspectrumfile1->setVisible(false);
    OpenTOMIRAfile1->setVisible(false);
}

void TMainTOMIRAForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Runs on every activation. The zero-delay timer defers FormActivate until the event loop has
    // finished handling the activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMainTOMIRAForm::FormActivate() {
    // The window is maximised again on every activation, not only the first.
    if (!isMaximized()) setWindowState(windowState() | Qt::WindowMaximized);
    if (viewsCreated_) return;
    // The flag is set before the views are built, so a later activation never builds them twice,
    // even after a failure. An StmxFatalError shows its text and ends the program with code 1.
    viewsCreated_ = true;
    try {
        CreateViewWindows();
    } catch (const StmxFatalError& e) {
        ShowError(e.what());
        UI().EndProgram(1);
    }
}

// Wraps the form in an MDI sub-window named after the form plus "Window" and routes its events
// through eventFilter. The window is sized to its hint and shown, or minimised when the form asks
// to start that way.
QMdiSubWindow* TMainTOMIRAForm::AddChild(TMdiChildForm* form) {
    QMdiSubWindow* w = MdiArea->addSubWindow(form);
    w->setObjectName(form->objectName() + "Window");
    w->installEventFilter(this);
    w->resize(w->sizeHint());  // the form's client size in its frame
    if (form->StartsMinimised())
        w->showMinimized();
    else
        w->show();
    return w;
}

// The colour scales come first, then the 3D, 2D and slice views, the signals and the tree. The
// second 3D window, the axial slices and the tree are minimised whatever StartsMinimised says.
void TMainTOMIRAForm::CreateViewWindows() {
    EEGColorScale = views_.CreateEEGColorScale(*this);
    AddChild(EEGColorScale);
    TmxColorScale = views_.CreateTmxColorScale(*this);
    AddChild(TmxColorScale);
    ThreeDsurf1 = views_.CreateThreeDsurf(*this, 1);
    AddChild(ThreeDsurf1);
    ThreeDsurf2 = views_.CreateThreeDsurf(*this, 2);
    // AddChild returns the sub-window, so the minimise can be chained on it.
    AddChild(ThreeDsurf2)->showMinimized();
    TwoDsurf = views_.CreateTwoDsurf(*this);
    AddChild(TwoDsurf);
    AllAxialSlices = views_.CreateAllAxialSlices(*this);
    AddChild(AllAxialSlices)->showMinimized();
    SliceViewer = views_.CreateSliceViewer(*this);
    AddChild(SliceViewer);
    EEGsignals = new TEEGsignals(*this);
    AddChild(EEGsignals);
    TreeForm = new TTreeForm(*this);
    QMdiSubWindow* tree = AddChild(TreeForm);
    tree->showMinimized();
    // Called after the tree's window is minimised, so the tree lays itself out for that state.
    TreeForm->FormResize();
}

// A refusal ignores the event and keeps the window. Acceptance also quits the application's event
// loop.
void TMainTOMIRAForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

bool TMainTOMIRAForm::FormCloseQuery() {
    // A job in progress keeps the window, however the close comes (the window
    // manager's close reaches a disabled window too): it ends the job first.
    if (JobRunning()) return false;
    // The test hook that ends the program closes without a question.
    if (!AutoQuitting() &&
        !UI().Confirm("Saving all results is your responsibility.\r\nAre you sure you want to close the "
                      "sTOMIRA/eTOMIRA session?"))
        return false;
    // Minimises the children just before the window closes.
    WindowMinimizeItemClick();
    return true;
}

void TMainTOMIRAForm::FileExit1Execute() { close(); }

// Passes the progress set by SetJobProgress, which may be null, to JobProgressOr.
TProgress& TMainTOMIRAForm::JobProgress() { return JobProgressOr(jobProgress_); }

// InfoForm stays null until CreateExplorerWindows runs, and then this does nothing.
void TMainTOMIRAForm::ViewInfo1Click() {
    if (InfoForm) InfoForm->ShowSessionInfo();
}

// LoadRequested is reset before the modal dialog opens, so a choice left over from an earlier
// showing cannot trigger a load. The load runs only after the dialog has closed.
void TMainTOMIRAForm::Jobs1Click() {
    if (!RecentJobsForm) return;
    RecentJobsForm->LoadRequested = false;
    RecentJobsForm->FormShow();
    RecentJobsForm->exec();
    if (RecentJobsForm->LoadRequested) RecentJobsForm->LoadSelectedJob();
}

void TMainTOMIRAForm::HelpAbout1Execute() {
    if (AboutBox) AboutBox->exec();
}

// ---------------------------------------------------------------- data types

void TMainTOMIRAForm::SetDataType(int32_t type) {
    // Which numbers are reset depends on the new type. Type 0 keeps the sampling rate and the
    // electrode count. Type 1 resets all three numbers. Type 2 keeps only the sampling rate. Type
    // 3 keeps only the frequency resolution.
    TSession& s = Session;
    const bool resetRate = type == 1 || type == 3;
    const bool resetElectrodes = type != 0;
    const bool resetFreqRes = type != 3;
    if (resetRate) {
        s.SamplingRateHz = 0;
        SamplingRatem->setText("SamplingRateHz(?)");
    }
    if (resetElectrodes) {
        s.NumElectrodes = 0;
        NumberOfElectrodesm->setText("NumberOfElectrodes(?)");
    }
    if (resetFreqRes) {
        s.FreqResHz = 0;
        FreqResHz1->setText("FreqResHz(?)");
    }
    // Clears the files, the views and the offset. DataType is written after this, so the new type
    // takes effect only once the old data is gone.
    ClearSession();
    s.DataType = type;
    ShowDataType(type);
    setWindowTitle(kCaptions[type]);
}

// Types outside 0..3 change nothing.
void TMainTOMIRAForm::ShowDataType(int32_t type) {
    if (type < 0 || type > 3) return;
    QAction* items[4] = {EEGtime1, EEGfreq1, TOMIRAtime1, TOMIRAfreq1};
    items[type]->setChecked(true);
    // Type 0 shows the EEG, electrode and TM items, the electrode count and the sampling rate.
    // Type 1 swaps EEG for cross-spectra and the rate for FreqRes. Types 2 and 3 show only the
    // sTOMIRA file item, with the rate for 2 and FreqRes for 3.
    OpenCrossspectrumfile1->setVisible(type == 1);
    OpenTOMIRAfile1->setVisible(type >= 2);
    OpenEEG1->setVisible(type == 0);
    OpenElectrodes1->setVisible(type <= 1);
    OpenTransformationmatrix1->setVisible(type <= 1);
    NumberOfElectrodesm->setVisible(type <= 1);
    SamplingRatem->setVisible(type == 0 || type == 2);
    FreqResHz1->setVisible(type == 1 || type == 3);
    // In the EEG frequency domain (type 1), the electrode count, the frequency resolution and the
    // offset cannot be edited from the menu.
    for (QAction* a : {NumberOfElectrodesm, FreqResHz1, Offset1}) a->setEnabled(type != 1);
}

void TMainTOMIRAForm::SetDataTypeEEGTime() { SetDataType(0); }
void TMainTOMIRAForm::SetDataTypeEEGFreq() { SetDataType(1); }
void TMainTOMIRAForm::SetDataTypeSourceTime() { SetDataType(2); }
void TMainTOMIRAForm::SetDataTypeSourceFreq() { SetDataType(3); }

void TMainTOMIRAForm::AskAndSetDataType(int32_t type) {
    // The radio group has checked the clicked item already: the data type
    // tells which item was checked before.
    QAction* items[4] = {EEGtime1, EEGfreq1, TOMIRAtime1, TOMIRAfreq1};
    // Choosing the current type again asks nothing and changes nothing.
    if (Session.DataType == type) return;
    // Puts the check back on the old item, so a declined question leaves the menu as it was. On
    // acceptance, ShowDataType inside SetDataType checks the new item.
    items[Session.DataType]->setChecked(true);
    if (!UI().Confirm("Changing DataType will close current session.\r\nClose current session?")) return;
    SetDataType(type);
}

void TMainTOMIRAForm::EEGtime1Click() { AskAndSetDataType(0); }
void TMainTOMIRAForm::EEGfreq1Click() { AskAndSetDataType(1); }
void TMainTOMIRAForm::TOMIRAtime1Click() { AskAndSetDataType(2); }
void TMainTOMIRAForm::TOMIRAfreq1Click() { AskAndSetDataType(3); }

// Sets the slice viewer and both 3D windows' cortex, scalp and electrodes to zero, plus the 2D
// scalp map. Null views are skipped.
void TMainTOMIRAForm::ZeroAllViews() {
    if (SliceViewer) SliceViewer->Voxel0ButtClick();
    for (TThreeDsurf* w : {ThreeDsurf1, ThreeDsurf2})
        if (w) {
            w->Cortex0ButtClick();
            w->Scalp0ButtClick();
            w->Electrode0ButtClick();
        }
    if (TwoDsurf) TwoDsurf->Scalp0ButtClick();
}

// NumElectrodes, SamplingRateHz, FreqResHz, MarkLabel and AutoSaveBase are left as they are; only
// the file names, the loaded data and the offset go.
void TMainTOMIRAForm::ClearSession() {
    ZeroAllViews();
    Session.EEGFileName.clear();
    Session.ElectrodeFileName.clear();
    Session.TMFileName.clear();
    if (EEGsignals) EEGsignals->ResetSignals();
    if (SliceViewer) {
        FreeVector(SliceViewer->Data.CurrentImage);
        FreeMatrix(SliceViewer->Data.TMMatrix);
        FreeMatrix(SliceViewer->Data.ImageSeries);
    }
    // Frees the signals window's cross-spectral matrices, using the count they report.
    if (EEGsignals) FreeMatrixArray(EEGsignals->CrssMatrices.Count(), EEGsignals->CrssMatrices);
    Session.StmxFileName.clear();
    Session.CrssFileName.clear();
    Session.Offset = 0;
    Offset1->setText("Offset(0)");
}

// ---------------------------------------------------------------- session numbers

void TMainTOMIRAForm::SetNumElectrodes(int32_t n) {
    // Also sets the caption and sizes the electrode values to n.
    Session.NumElectrodes = n;
    NumberOfElectrodesm->setText(QStr(Caption("NumberOfElectrodes", std::to_string(n))));
    EnsureElectrodeValues(n);
}

void TMainTOMIRAForm::ShowFreqResHz() {
    FreqResHz1->setText(QStr(Caption("FreqResHz", GeneralText(Session.FreqResHz, 6))));
}

void TMainTOMIRAForm::ShowOffset() { Offset1->setText(QStr(Caption("Offset", GeneralText(Session.Offset, 6)))); }

void TMainTOMIRAForm::NumberOfElectrodesmClick() {
    const int32_t old = Session.NumElectrodes;
    // The prompt starts at the current count and limits the answer to 0..1024.
    const int32_t n = GetIntValueModal("Type in value", "Define number of electrodes", old, 0, 1024);
    NumberOfElectrodesm->setText(QStr(Caption("NumberOfElectrodes", std::to_string(n))));
    // Only a changed count clears anything. The EEG, electrode and TM names and data are dropped,
    // while the stmx and crss names, the cross-spectra and the offset are kept.
    if (n != old) {
        ZeroAllViews();
        Session.EEGFileName.clear();
        Session.ElectrodeFileName.clear();
        Session.TMFileName.clear();
        if (EEGsignals) EEGsignals->ResetSignals();
        if (SliceViewer) {
            FreeVector(SliceViewer->Data.CurrentImage);
            FreeMatrix(SliceViewer->Data.TMMatrix);
            FreeMatrix(SliceViewer->Data.ImageSeries);
        }
        UI().ShowMessage(
            "Cleared from memory: EEG/ERP, TM, sTmx !\r\nNote that you must reload them if you still want to use "
            "them.");
    }
    // Stores n and grows the electrode values even when the count is unchanged.
    SetNumElectrodes(n);
}

void TMainTOMIRAForm::ShowSamplingRate() {
    SamplingRatem->setText(QStr(Caption("SamplingRateHz", GeneralText(Session.SamplingRateHz, 6))));
}

void TMainTOMIRAForm::SamplingRatemClick() {
    // The answer is limited to 0..100000 Hz and stored as float. The signals window is redrawn
    // with the new rate.
    Session.SamplingRateHz = static_cast<float>(
        GetRealValueModal("Type in value", "Define sampling rate (Hz)", Session.SamplingRateHz, 0, 100000));
    ShowSamplingRate();
    if (EEGsignals) EEGsignals->Redraw();
}

void TMainTOMIRAForm::FreqResHz1Click() {
    Session.FreqResHz = static_cast<float>(
        GetRealValueModal("Type in value", "Define frequency resolution (Hz)", Session.FreqResHz, 0, 100000));
    ShowFreqResHz();
    if (EEGsignals) EEGsignals->Redraw();
}

void TMainTOMIRAForm::Offset1Click() {
    // The time domains (types 0 and 2) take an offset in ms from -100000 to 100000. The frequency
    // domains take one in Hz from 0 to 100000.
    const bool time = Session.DataType == 0 || Session.DataType == 2;
    Session.Offset = static_cast<float>(GetRealValueModal("Type in value", time ? "Offset (ms)" : "Offset (Hz)",
                                                          Session.Offset, time ? -100000 : 0, 100000));
    ShowOffset();
    if (EEGsignals) EEGsignals->Redraw();
}

// ---------------------------------------------------------------- program block

void InitExplorerUnits() { LoadAtlasTable(); }

// The main window comes first because every dialog and view window below is parented to it or
// built from it. Until this runs, the global dialogs (AboutBox, RecentJobsForm, InfoForm and
// others) are null, and the handlers that test them do nothing.
TMainTOMIRAForm* CreateExplorerWindows(TViewFactory& views) {
    auto* main = new TMainTOMIRAForm(views);
    AboutBox = new TAboutBox(main);
    main->ColScaleDialogForm = views.CreateColScaleDialogForm(*main);
    main->View5 = views.CreateView5(*main);
    main->View6 = views.CreateView6(*main);
    main->AnatColorScale = views.CreateAnatColorScale(*main);
    PopUpTal = new TPopUpTal(main);
    RecentJobsForm = new TRecentJobsForm(*main);
    // The information dialog is given the session itself, so it can show the session's current
    // values.
    InfoForm = new TInfoForm(main->Session, main);
    DefineDataTypeForm = new TDefineDataTypeForm(main);
    CreateProgressWindow(main);
    PopUpExtraInfo1 = new TPopUpExtraInfo1(main);
    main->wMaxMin3 = views.CreateMaxMinWindow(*main);
    return main;
}
