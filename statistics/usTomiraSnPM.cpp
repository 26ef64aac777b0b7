/*
 * Runs a thirteen-page wizard in a tab widget that sets up a nonparametric statistical test and
 * then starts it. Only one tab is visible at a time, and only Next and Back change it. Each Next
 * runs the current page's check. The check rejects missing or out-of-range input, copies numbers
 * into Work, and enables or disables later pages and shows or hides controls. Next steps over
 * disabled pages, still running their checks, so each check relies on state left by the pages
 * before it. The menu loads and saves set-ups through LoadTestSetup and SaveTestSetup, and Perform
 * tests hands the whole form to RunTests while a TJobGuard is held.
 */
#include "usTomiraSnPM.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "MemoLines.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uInitDir01.h"
#include "uProgressForm1.h"
#include "uSnpmRun.h"
#include "uTestSetup.h"

// The one wizard window. CreateStatisticsWindows sets it, and the destructor clears it only while
// it still points at the form being destroyed.
TStmxSnpmForm* StmxSnpmForm = nullptr;

namespace {
// Upper bound for ReadIntEdit. It is a double because ReadIntEdit takes its limits as doubles.
constexpr double MaxInt32 = 2147483647.0;
// Warning shown by a page check when a required group of radio buttons has none checked.
const char* const SelectAnItem = "Select an item";
const char* const IntervalHint = "Specify time frame (or discrete frequency) interval";
const char* const NoRandCaption =
    "Do NOT perform randomization SnPM, do NOT compute bullet proof, corrected critical thresholds and p values";
const char* const YesRandCaption =
    "Perform randomization SnPM, and compute bullet proof, corrected critical thresholds and p values";
const char* const SaveFNCaption =
    "Statistics results will be saved to (double click to select folder and a generic filename without extension):";
// Topic passed to ShowHelpTopic by the Help menu item.
const char* const HelpTopic = "0031/0031.htm";

// Tab captions: entry i belongs to page i+1. The order must match the pages array built at the end
// of BuildPages.
const char* const PageCaptions[13] = {
    "Data type [1/13]",
    "Data info [2/13]",
    "Data normalization [3/13]",
    "Test type [4/13]",
    "Test details I [5/13]",
    "Data details I [6/13]",
    "Select files (Groups A && B) [7/13]",
    "Select files (Groups A2 && B2) [8/13]",
    "Test details II [9/13]",
    "Data details II [10/13]",
    "Regression info [11/13]",
    "Statistic [12/13]",
    "Perform tests [13/13]",
};

// Sets the same text as both the tool tip and the status-bar tip, so the hint also shows in the
// status bar.
void SetHint(QWidget* w, const QString& hint) {
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

// The button has no parent until a layout takes it; the group only links it to its siblings for
// exclusivity.
QRadioButton* Radio(QButtonGroup* group, const QString& name, const QString& caption) {
    auto* b = new QRadioButton(caption);
    b->setObjectName(name);
    group->addButton(b);
    return b;
}

// The group is a child of owner (the form) and lives as long as the form. Exclusive means at most
// one button of the group is checked, and a checked one cannot be unchecked by clicking it;
// Unselect works around this.
QButtonGroup* Group(QObject* owner, const QString& name) {
    auto* g = new QButtonGroup(owner);
    g->setObjectName(name);
    g->setExclusive(true);
    return g;
}

QGroupBox* GroupBox(const QString& name, const QString& caption) {
    auto* g = new QGroupBox(caption);
    g->setObjectName(name);
    return g;
}

QWidget* MakePage(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

// Only the inner edit gets the fixed width; the Maximum size policy keeps the labelled edit from
// stretching across the page.
TLabeledEdit* Edit(const QString& name, const QString& caption, const QString& text = {}, int width = 200) {
    auto* e = new TLabeledEdit(name, caption, nullptr, text);
    e->Edit->setFixedWidth(width);
    e->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return e;
}

QPushButton* Button(const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// Installs the layout on w and puts each item left-aligned in it. The closing stretch pushes the
// items to the top; group boxes pass false so they do not grow.
QVBoxLayout* Column(QWidget* w, std::initializer_list<QWidget*> items, bool stretch = true) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(8);
    for (QWidget* item : items) l->addWidget(item, 0, Qt::AlignLeft);
    if (stretch) l->addStretch(1);
    return l;
}

// A panel of a stacked page: its controls, framed or not (a frameless panel
// whose control is hidden takes no room).
QFrame* Panel(const QString& name, std::initializer_list<QWidget*> items, bool framed = true) {
    // The frame is parentless until StackedPanels puts it into a splitter.
    auto* p = new QFrame;
    p->setObjectName(name);
    p->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(8, framed ? 6 : 2, 8, framed ? 6 : 2);
    for (QWidget* item : items) l->addWidget(item, 0, Qt::AlignLeft);
    l->addStretch(1);
    return p;
}

// A vertical splitter of panels whose handles carry the given names and
// cannot be moved.
QSplitter* StackedPanels(const QString& name, const std::vector<QWidget*>& panels, int firstHandle) {
    // Collapsing is off, so no panel can be dragged down to nothing.
    auto* s = new QSplitter(Qt::Vertical);
    s->setObjectName(name);
    s->setChildrenCollapsible(false);
    for (QWidget* p : panels) s->addWidget(p);
    // Handle 0 is never shown, so naming starts at 1. With firstHandle 7 and seven panels, the
    // handles are named Splitter7 to Splitter12.
    for (int i = 1; i < s->count(); ++i) s->handle(i)->setObjectName(QString("Splitter%1").arg(firstHandle + i - 1));
    return s;
}

// Dialog settings for Open: only ".TestSetup" files, one filter, which is preselected.
TFileChoice OpenDialog1() {
    TFileChoice c;
    c.Title = "Open test setup file";
    c.Filter = "Test setup file (*.TestSetup)|*.TestSetup";
    c.FilterIndex = 1;
    return c;
}

// Dialog settings shared by Save and the output-name chooser. filterIndex picks which of the two
// filters starts selected, and OverwritePrompt asks before an existing file is chosen.
TFileChoice SaveDialog1(const std::string& title, int filterIndex, const std::string& defaultExt) {
    TFileChoice c;
    c.Title = title;
    c.Filter = "Test setup file (*-TestSetup.txt)|*.txt|All files (*.*)|*.*";
    c.FilterIndex = filterIndex;
    c.DefaultExt = defaultExt;
    c.FileName = "";
    c.OverwritePrompt = true;
    return c;
}
}  // namespace

// ---------------------------------------------------------------- creation

TStmxSnpmForm::TStmxSnpmForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("StmxSnpmForm");
    setWindowTitle("sTOMIRA/eTOMIRA SnPM");
    setMinimumSize(900, 680);
    resize(900, 766);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);

    // Main menu: items of the menu bar itself.
    QMenuBar* menu = menuBar();
    menu->setObjectName("MainMenu1");
    // Each action goes straight onto the menu bar, with no drop-down menu, and triggers its member
    // handler.
    auto addItem = [menu, this](const QString& name, const QString& caption, void (TStmxSnpmForm::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    Open1 = addItem("Open1", "Open", &TStmxSnpmForm::Open1Click);
    Save1 = addItem("Save1", "Save", &TStmxSnpmForm::Save1Click);
    menu->addSeparator();
    // The doubled ampersand shows a literal "&" in the caption instead of marking a shortcut
    // letter.
    ClearAllRestart1 = addItem("ClearAllRestart1", "ClearAll&&Restart", &TStmxSnpmForm::ClearAllRestart1Click);
    menu->addSeparator();
    Exit1 = addItem("Exit1", "Exit", &TStmxSnpmForm::Exit1Click);
    menu->addSeparator();
    Help1 = addItem("Help1", "Help", &TStmxSnpmForm::Help1Click);

    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    // Back and Next are the only way to move between pages; the tool bar cannot be moved.
    BackButt = new QToolButton(ToolBar1);
    BackButt->setObjectName("BackButt");
    BackButt->setText("<Back");
    NextButt = new QToolButton(ToolBar1);
    NextButt->setObjectName("NextButt");
    NextButt->setText("Next>");
    for (QToolButton* b : {BackButt, NextButt}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(80);
        ToolBar1->addWidget(b);
    }
    connect(BackButt, &QToolButton::clicked, this, &TStmxSnpmForm::BackButtClick);
    connect(NextButt, &QToolButton::clicked, this, &TStmxSnpmForm::NextButtClick);

    statusBar()->setObjectName("StatusBar1");

    // The tab widget fills the window; each of its tabs is one wizard page.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setDocumentMode(false);
    setCentralWidget(PageControl1);
    BuildPages();

    // Only Next and Back change the page.
    PageControl1->tabBar()->installEventFilter(this);
    // Second guard after the event filter. Any page change that happens outside a change in
    // progress (PageControl1Changing) is undone by going back to shownPage_. AllowPageChange is
    // raised around the restoring call, as ShowOnlyPage does.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1Changing() || index == shownPage_ - 1) return;
        AllowPageChange = true;
        PageControl1->setCurrentIndex(shownPage_ - 1);
        AllowPageChange = false;
    });
    // The output edits are read-only. A double click on either one is caught by eventFilter and
    // opens the save dialog.
    SaveFN1->Edit->installEventFilter(this);
    SaveFN2->Edit->installEventFilter(this);

    FormCreate();
}

// FormDestroy saves the last folder unless closeEvent already did. Work's test data and both
// result matrices are then freed.
TStmxSnpmForm::~TStmxSnpmForm() {
    FormDestroy();
    FreeTestData(Work);
    FreeMatrix(Work.ExcThresholds);
    FreeMatrix(Work.ExcProbs);
    if (StmxSnpmForm == this) StmxSnpmForm = nullptr;
}

// Creates every control in page order, names each after its field, connects the handlers and adds
// the thirteen pages to PageControl1.
void TStmxSnpmForm::BuildPages() {
    // ---- page 1
    TabDataType = MakePage("TabDataType");
    // The group belongs to the form, not to the page; its buttons are placed by the Column call
    // below.
    QButtonGroup* kind = Group(this, "DataKindGroup");
    ERP = Radio(kind, "ERP", "ERP");
    Stmx = Radio(kind, "Stmx", "sTOMIRA (*.stmx)");
    Stmx3 = Radio(kind, "Stmx3", "sTOMIRA-XYZ (*.stmx3)");
    Crss = Radio(kind, "Crss", "Cross spectrum");
    MeasuresOfDependence = Radio(kind, "MeasuresOfDependence", "Measures of dependence or time-varying log-spectra");
    Column(TabDataType, {ERP, Stmx, Stmx3, Crss, MeasuresOfDependence});

    // ---- page 2
    TabDataInfo = MakePage("TabDataInfo");
    GroupBoxAveRef = GroupBox("GroupBoxAveRef", "Reference");
    QButtonGroup* ref = Group(this, "ReferenceGroup");
    AveRef = Radio(ref, "AveRef", "Average reference");
    NoAveRef = Radio(ref, "NoAveRef", "None");
    // The Default button on this page selects AveRef only; the two number edits keep their text.
    Column(GroupBoxAveRef, {AveRef, NoAveRef}, false);
    GroupBoxAveRef->setMinimumWidth(260);
    NeTxt = Edit("NeTxt", "Number of electrodes");
    NtTxt = Edit("NtTxt", "Number of time frames");
    DefaultButt1 = Button("DefaultButt1", "Default");
    Column(TabDataInfo, {GroupBoxAveRef, NeTxt, NtTxt, DefaultButt1});
    connect(DefaultButt1, &QPushButton::clicked, this, &TStmxSnpmForm::DefaultButt1Click);

    // ---- page 3
    TabDataNormalization = MakePage("TabDataNormalization");
    QButtonGroup* norm = Group(this, "NormalizationGroup");
    NoNorm = Radio(norm, "NoNorm", "None");
    TFNorm = Radio(norm, "TFNorm", "(TimeFrame/Frequency)-wise");
    SubjectNorm = Radio(norm, "SubjectNorm", "Subject-wise");
    RelPowNorm = Radio(norm, "RelPowNorm", "(Electrode/Voxel)-wise (relative power type)");
    DefaultButt2 = Button("DefaultButt2", "Default");
    Column(TabDataNormalization, {NoNorm, TFNorm, SubjectNorm, RelPowNorm, DefaultButt2});
    connect(DefaultButt2, &QPushButton::clicked, this, &TStmxSnpmForm::DefaultButt2Click);

    // ---- page 4
    TabTestType = MakePage("TabTestType");
    QButtonGroup* design = Group(this, "DesignGroup");
    Paired1 = Radio(design, "Paired1", "Paired groups, test A=B");
    Independent1 = Radio(design, "Independent1", "Independent groups, test A=B");
    ZeroMean = Radio(design, "ZeroMean", "Single group, zero mean test A=0");
    Paired2 = Radio(design, "Paired2", "Paired groups, test (A-A2)=(B-B2)");
    Independent2 = Radio(design, "Independent2",
                         "Independent groups, test (A-A2)=(B-B2) [NOTE: A and A2 are paired; B and B2 are paired; "
                         "but (A,A2) is independent of (B,B2)]");
    Regression = Radio(design, "Regression", "Regression, single group A vs. external independent variables");
    Regression2 = Radio(design, "Regression2",
                        "Regression, paired contrast (A1-A2) vs. external independent variables");
    // Each design gets its own frameless panel, so hiding a button (for example ZeroMean or
    // Regression) also collapses its panel and leaves no gap.
    std::vector<QWidget*> designPanels;
    int panelNo = 1;
    for (QRadioButton* b : {Paired1, Independent1, ZeroMean, Paired2, Independent2, Regression, Regression2})
        designPanels.push_back(Panel(QString("TestTypePanel%1").arg(panelNo++), {b}, false));
    // Seven panels give six handles, named Splitter7 to Splitter12. FormCreate disables them.
    TestTypeSplitter = StackedPanels("TestTypeSplitter", designPanels, 7);
    auto* testTypeLayout = new QVBoxLayout(TabTestType);
    testTypeLayout->setContentsMargins(12, 12, 12, 12);
    testTypeLayout->addWidget(TestTypeSplitter);
    testTypeLayout->addStretch(1);

    // ---- page 5
    TabTestDetails1 = MakePage("TabTestDetails1");
    QButtonGroup* base = Group(this, "BaselineGroup");
    NoBaseLC = Radio(base, "NoBaseLC", "None");
    UseBaseLC = Radio(base, "UseBaseLC", "Use baseline correction");
    DefaultButt3 = Button("DefaultButt3", "Default");
    Column(TabTestDetails1, {NoBaseLC, UseBaseLC, DefaultButt3});
    connect(DefaultButt3, &QPushButton::clicked, this, &TStmxSnpmForm::DefaultButt3Click);

    // ---- page 6
    TabDataDetails1 = MakePage("TabDataDetails1");
    GroupBoxA1TFsBL = GroupBox("GroupBoxA1TFsBL", "Baseline interval for List A");
    BLANotNeeded = new QCheckBox("Not needed");
    BLANotNeeded->setObjectName("BLANotNeeded");
    A1TFstartBL = Edit("A1TFstartBL", "Start TF (1...)");
    A1TFendBL = Edit("A1TFendBL", "End TF");
    Column(GroupBoxA1TFsBL, {BLANotNeeded, A1TFstartBL, A1TFendBL}, false);
    GroupBoxB1TFsBL = GroupBox("GroupBoxB1TFsBL", "Baseline interval for List B");
    BLBNotNeeded = new QCheckBox("Not needed");
    BLBNotNeeded->setObjectName("BLBNotNeeded");
    B1TFstartBL = Edit("B1TFstartBL", "Start TF (1...)");
    B1TFendBL = Edit("B1TFendBL", "End TF");
    Column(GroupBoxB1TFsBL, {BLBNotNeeded, B1TFstartBL, B1TFendBL}, false);
    for (QGroupBox* g : {GroupBoxA1TFsBL, GroupBoxB1TFsBL}) {
        SetHint(g, IntervalHint);
        g->setMinimumWidth(260);
    }
    Column(TabDataDetails1, {GroupBoxA1TFsBL, GroupBoxB1TFsBL});
    connect(BLANotNeeded, &QCheckBox::clicked, this, &TStmxSnpmForm::BLANotNeededClick);
    connect(BLBNotNeeded, &QCheckBox::clicked, this, &TStmxSnpmForm::BLBNotNeededClick);

    // ---- pages 7 and 8
    TabFiles1 = new TFilesPage(FilesPage1Names);
    TabFiles1->setObjectName("TabFiles1");
    ShellTree1Panel = TabFiles1->ShellTreePanel;
    ToolBar4 = TabFiles1->ToolBar;
    RefreshButt = TabFiles1->RefreshButt;
    IncldSubFlder1Chk = TabFiles1->IncldSubFlderChk;
    ShellTreeView1 = TabFiles1->ShellTreeView;
    ShellList1Panel = TabFiles1->ShellListPanel;
    FilterComboBox1 = TabFiles1->FilterComboBox;
    ShellListView1 = TabFiles1->ShellListView;
    GroupBoxA1 = TabFiles1->GroupBoxA;
    GroupBoxB1 = TabFiles1->GroupBoxB;
    ClearA = TabFiles1->ClearA;
    SortA = TabFiles1->SortA;
    NumLinesA = TabFiles1->NumLinesA;
    MemoA = TabFiles1->MemoA;
    ClearB = TabFiles1->ClearB;
    SortB = TabFiles1->SortB;
    NumLinesB = TabFiles1->NumLinesB;
    MemoB = TabFiles1->MemoB;
    // Page 8 repeats page 7's layout for Lists A2 and B2. CheckTestTypePage enables it only for
    // the second-level and paired-contrast designs.
    TabFiles2 = new TFilesPage(FilesPage2Names);
    TabFiles2->setObjectName("TabFiles2");
    ShellTree2Panel = TabFiles2->ShellTreePanel;
    ToolBar5 = TabFiles2->ToolBar;
    Refresh2 = TabFiles2->RefreshButt;
    IncldSubFlder2Chk = TabFiles2->IncldSubFlderChk;
    ShellTreeView2 = TabFiles2->ShellTreeView;
    ShellList2Panel = TabFiles2->ShellListPanel;
    FilterComboBox2 = TabFiles2->FilterComboBox;
    ShellListView2 = TabFiles2->ShellListView;
    GroupBoxA2 = TabFiles2->GroupBoxA;
    GroupBoxB2 = TabFiles2->GroupBoxB;
    ClearA2 = TabFiles2->ClearA;
    SortA2 = TabFiles2->SortA;
    NumLinesA2 = TabFiles2->NumLinesA;
    MemoA2 = TabFiles2->MemoA;
    ClearB2 = TabFiles2->ClearB;
    SortB2 = TabFiles2->SortB;
    NumLinesB2 = TabFiles2->NumLinesB;
    MemoB2 = TabFiles2->MemoB;

    // ---- page 9
    TabTestDetails2 = MakePage("TabTestDetails2");
    QButtonGroup* frames = Group(this, "TimeFramesGroup");
    AllTFs = Radio(frames, "AllTFs", "All tests for all TimeFrames/Frequencies");
    SingleTest = Radio(frames, "SingleTest", "1 single test for averge in a specified TF interval");
    AllTFsInWindow =
        Radio(frames, "AllTFsInWindow", "All tests for each TimeFrame/Frequency in a specified interval ");
    Column(TabTestDetails2, {AllTFs, SingleTest, AllTFsInWindow});

    // ---- page 10
    TabDataDetails2 = MakePage("TabDataDetails2");
    GroupBoxA1TFs = GroupBox("GroupBoxA1TFs", "List A interval");
    A1TFstart = Edit("A1TFstart", "Start TF (1...)");
    A1TFend = Edit("A1TFend", "End TF");
    Column(GroupBoxA1TFs, {A1TFstart, A1TFend}, false);
    GroupBoxB1TFs = GroupBox("GroupBoxB1TFs", "List B interval");
    B1TFstart = Edit("B1TFstart", "Start TF (1...)");
    B1TFend = Edit("B1TFend", "End TF");
    Column(GroupBoxB1TFs, {B1TFstart, B1TFend}, false);
    for (QGroupBox* g : {GroupBoxA1TFs, GroupBoxB1TFs}) {
        SetHint(g, IntervalHint);
        g->setMinimumWidth(260);
    }
    Column(TabDataDetails2, {GroupBoxA1TFs, GroupBoxB1TFs});

    // ---- page 11
    TabRegression = MakePage("TabRegression");
    TransfDependVarBox = GroupBox("TransfDependVarBox", "Transformation for the data (dependent variables, e.g. sTOMIRA)");
    QButtonGroup* trans = Group(this, "TransformGroup");
    NoTrans = Radio(trans, "NoTrans", "None");
    LogTrans = Radio(trans, "LogTrans", "Log");
    SqrTrans = Radio(trans, "SqrTrans", "Sqr");
    Column(TransfDependVarBox, {NoTrans, LogTrans, SqrTrans}, false);
    GroupBoxTransIV = GroupBox("GroupBoxTransIV", "Transformation for the independent variables (e.g. age)");
    QButtonGroup* transIV = Group(this, "TransformIndVarGroup");
    NoTransIndVar = Radio(transIV, "NoTransIndVar", "None");
    LogTransIndVar = Radio(transIV, "LogTransIndVar", "Log");
    SqrTransIndVar = Radio(transIV, "SqrTransIndVar", "Sqr");
    Column(GroupBoxTransIV, {NoTransIndVar, LogTransIndVar, SqrTransIndVar}, false);
    NumIndVar = Edit("NumIndVar", "Number of independent variables (one column for each)");
    GroupBox4 = GroupBox("GroupBox4", "Define which independent variable to use");
    QButtonGroup* indVar = Group(this, "IndVarGroup");
    UseAllIndVar = Radio(indVar, "UseAllIndVar", "Use them all, one at a time (all possible regressions)");
    Use1IndVar = Radio(indVar, "Use1IndVar", "Specify a particular ind.var.");
    Column(GroupBox4, {UseAllIndVar, Use1IndVar}, false);
    WhatIndVar = Edit("WhatIndVar", "Which independent variable to use (1...)");
    Panel9 = new QFrame;
    Panel9->setObjectName("Panel9");
    // Panel9 gets a styled frame so the randomization choices on this page stand out as a box.
    static_cast<QFrame*>(Panel9)->setFrameShape(QFrame::StyledPanel);
    QButtonGroup* rand1 = Group(this, "Rand1Group");
    NoRand1 = Radio(rand1, "NoRand1", NoRandCaption);
    YesRand1 = Radio(rand1, "YesRand1", YesRandCaption);
    // Starts at 5000 but stays hidden until YesRand1 is chosen. CheckRegressionPage reads it only
    // while it is shown, with a minimum of 1000.
    Nrand1 = Edit("Nrand1", "Number of randomizations", "5000");
    Column(Panel9, {NoRand1, YesRand1, Nrand1}, false);
    // Read-only: the text comes only from ChooseOutputBase, which has already checked that every
    // output under the base can be created.
    SaveFN1 = Edit("SaveFN1", SaveFNCaption, {}, 600);
    SaveFN1->Edit->setReadOnly(true);
    GroupBox1 = GroupBox("GroupBox1", "Output all residuals (only valid for sTOMIRA input)");
    QButtonGroup* residuals = Group(this, "ResidualsGroup");
    OutPutResNone = Radio(residuals, "OutPutResNone", "None");
    OutPutResRaw = Radio(residuals, "OutPutResRaw", "Raw residuals");
    OutPutResStand = Radio(residuals, "OutPutResStand", "Standardized residuals");
    Column(GroupBox1, {OutPutResNone, OutPutResRaw, OutPutResStand}, false);
    for (QGroupBox* g : {TransfDependVarBox, GroupBoxTransIV, GroupBox4, GroupBox1}) g->setMinimumWidth(380);
    Column(TabRegression, {TransfDependVarBox, GroupBoxTransIV, NumIndVar, GroupBox4, WhatIndVar, Panel9, SaveFN1,
                           GroupBox1});
    // Both radios of each pair call the same handler. The handler reads one button's state, so a
    // click on either one updates the dependent edit.
    connect(UseAllIndVar, &QRadioButton::clicked, this, &TStmxSnpmForm::Use1IndVarClick);
    connect(Use1IndVar, &QRadioButton::clicked, this, &TStmxSnpmForm::Use1IndVarClick);
    connect(NoRand1, &QRadioButton::clicked, this, &TStmxSnpmForm::NoRand1Click);
    connect(YesRand1, &QRadioButton::clicked, this, &TStmxSnpmForm::NoRand1Click);

    // ---- page 12
    TabStatistic = MakePage("TabStatistic");
    QButtonGroup* stat = Group(this, "StatisticGroup");
    TTest = Radio(stat, "TTest", "t-statistic");
    TTestOnLogs = Radio(stat, "TTestOnLogs", "t-statistic on Log transformed data");
    LogRatioAve = Radio(stat, "LogRatioAve", "Log of ratio of averages (log of F-ratio)");
    SmoothVarTxt = Edit("SmoothVarTxt",
                        "Variance smoothing parameter for t-statistic (range: 0...1) [0= no smoothing, classical t] "
                        "[1= total smoothing, single common variance for all variables]");
    QButtonGroup* rand2 = Group(this, "Rand2Group");
    NoRand2 = Radio(rand2, "NoRand2", NoRandCaption);
    YesRand2 = Radio(rand2, "YesRand2", YesRandCaption);
    Nrand2 = Edit("Nrand2", "Number of randomizations", "5000");
    SaveFN2 = Edit("SaveFN2", SaveFNCaption, {}, 600);
    SaveFN2->Edit->setReadOnly(true);
    // Three framed panels give handles Splitter13 and Splitter14, which are disabled along with
    // the test-type handles.
    StatisticSplitter = StackedPanels("StatisticSplitter",
                                      {Panel("StatisticPanel", {TTest, TTestOnLogs, LogRatioAve, SmoothVarTxt}),
                                       Panel("RandomizationPanel", {NoRand2, YesRand2, Nrand2}),
                                       Panel("OutputPanel", {SaveFN2})},
                                      13);
    auto* statLayout = new QVBoxLayout(TabStatistic);
    statLayout->setContentsMargins(12, 12, 12, 12);
    statLayout->addWidget(StatisticSplitter);
    statLayout->addStretch(1);
    for (QRadioButton* b : {TTest, TTestOnLogs, LogRatioAve})
        connect(b, &QRadioButton::clicked, this, &TStmxSnpmForm::TTestClick);
    connect(NoRand2, &QRadioButton::clicked, this, &TStmxSnpmForm::NoRand2Click);
    connect(YesRand2, &QRadioButton::clicked, this, &TStmxSnpmForm::NoRand2Click);

    // ---- page 13
    TabSheet5 = MakePage("TabSheet5");
    PerformTests1 = Button("PerformTests1", "Perform tests");
    // The default button is triggered when Enter is pressed while page 13 is active.
    PerformTests1->setDefault(true);
    PerformTests1->setMinimumSize(160, 40);
    // Hidden at creation. It appears only after a run that RunTests reports as finished, and
    // clicking it, Back, Help or any menu item hides it again.
    FinishP1 = Button("FinishP1", "Finished!");
    FinishP1->setFlat(true);
    FinishP1->setMinimumSize(160, 40);
    QFont finishFont = FinishP1->font();
    finishFont.setBold(true);
    finishFont.setPointSize(14);
    FinishP1->setFont(finishFont);
    FDRbox = GroupBox("FDRbox", "Compute FDR (false discovery rate) corrected p-values : ");
    QButtonGroup* fdr = Group(this, "FdrGroup");
    FDRoff = Radio(fdr, "FDRoff", "Off");
    FDRon = Radio(fdr, "FDRon", "On");
    // Holds the choice of FDR assumption. FDRoffClick shows it only while FDR is on.
    FDRpanel = new QWidget;
    FDRpanel->setObjectName("FDRpanel");
    QButtonGroup* fdrKind = Group(this, "FdrKindGroup");
    FDRindep = Radio(fdrKind, "FDRindep", "Assume quasi-independence");
    FDRcorrl = Radio(fdrKind, "FDRcorrl", "Assume possibly correlated");
    Column(FDRpanel, {FDRindep, FDRcorrl}, false);
    Column(FDRbox, {FDRoff, FDRon, FDRpanel}, false);
    Column(TabSheet5, {PerformTests1, FinishP1, FDRbox});
    connect(PerformTests1, &QPushButton::clicked, this, &TStmxSnpmForm::PerformTests1Click);
    connect(FinishP1, &QPushButton::clicked, this, &TStmxSnpmForm::FinishP1Click);
    connect(FDRoff, &QRadioButton::clicked, this, &TStmxSnpmForm::FDRoffClick);
    connect(FDRon, &QRadioButton::clicked, this, &TStmxSnpmForm::FDRoffClick);

    // Entry page-1 is the widget of that page; PageCaptions must follow the same order.
    QWidget* pages[13] = {TabDataType, TabDataInfo, TabDataNormalization, TabTestType, TabTestDetails1,
                          TabDataDetails1, TabFiles1, TabFiles2, TabTestDetails2, TabDataDetails2,
                          TabRegression, TabStatistic, TabSheet5};
    // The regression page needs more height than the window has: it scrolls
    // inside its tab rather than squeeze its controls.
    auto* regressionScroll = new QScrollArea;
    regressionScroll->setObjectName("TabRegressionScroll");
    regressionScroll->setFrameShape(QFrame::NoFrame);
    regressionScroll->setWidgetResizable(true);
    regressionScroll->setWidget(TabRegression);
    // The tab's pane shows through, as on the other pages.
    TabRegression->setAutoFillBackground(false);
    regressionScroll->viewport()->setAutoFillBackground(false);
    // Page 11's tab widget is the scroll area, not TabRegression. Page(11) and SetPageEnabled(11)
    // therefore act on the scroll area, and disabling it also disables the regression controls
    // inside it.
    pages[10] = regressionScroll;
    for (int i = 0; i < 13; ++i) PageControl1->addTab(pages[i], PageCaptions[i]);
    SetHint(TabFiles1, "Select files for analysis");
    SetHint(TabDataDetails2, "Define data and tests details");
}

// Puts the wizard in its start state: Work is prepared, defaults are chosen, optional controls are
// hidden, splitter handles are locked and only page 1 is shown.
void TStmxSnpmForm::FormCreate() {
    PrepareTestWork(Work);
    Select(OutPutResNone);
    SetShown(SmoothVarTxt, false);
    SetShown(FinishP1, false);
    ResetNavigation();
    for (int page = 2; page <= 13; ++page) PageControl1->setTabVisible(page - 1, false);
    // Disabling the handles stops the user from resizing the stacked panels.
    for (int i = 1; i < TestTypeSplitter->count(); ++i) TestTypeSplitter->handle(i)->setEnabled(false);
    for (int i = 1; i < StatisticSplitter->count(); ++i) StatisticSplitter->handle(i)->setEnabled(false);
    Select(FDRoff);
    Select(FDRindep);
    SetShown(FDRpanel, false);
    // The FDR box stays hidden here; nothing in this window shows it.
    SetShown(FDRbox, false);
}

// Returns to page 1 with Back off and Next on. It hides the edits that depend on a radio choice,
// resets both file filters to index 0 and points both folder trees at the folder saved last time.
void TStmxSnpmForm::ResetNavigation() {
    // SetShown on a non-radio control only hides it; its text is kept.
    SetShown(Nrand1, false);
    SetShown(Nrand2, false);
    AllowPageChange = false;
    SetShown(WhatIndVar, false);
    ShowOnlyPage(1);
    BackButt->setEnabled(false);
    NextButt->setEnabled(true);
    TabFiles1->SetFilterIndex(0);
    TabFiles2->SetFilterIndex(0);
    const QString folder = ReadLastFolder();
    TabFiles1->SetTreePath(folder);
    TabFiles2->SetTreePath(folder);
}

// Gives the areas of each file page a quarter of the window width, for example 300 pixels in a
// 1200-pixel window. Runs on every show and every activation.
void TStmxSnpmForm::FormActivate() {
    const int quarter = width() / 4;
    TabFiles1->SetAreaWidths(quarter);
    TabFiles2->SetAreaWidths(quarter);
}

// Called from both closeEvent and the destructor; lastFolderWritten_ ensures the folder is written
// once. Nothing is written while ExeDir is empty, and only page 7's tree folder is saved.
void TStmxSnpmForm::FormDestroy() {
    if (lastFolderWritten_ || ExeDir.empty()) return;
    lastFolderWritten_ = true;
    WriteLastFolder(TabFiles1->TreeFolder());
}

// The window is maximized on its first show only; every show then recomputes the file-page widths.
void TStmxSnpmForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    FormActivate();
}

void TStmxSnpmForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TStmxSnpmForm::closeEvent(QCloseEvent* event) {
    // A test in progress keeps the window: it ends the test first.
    if (JobRunning()) {
        event->ignore();
        return;
    }
    // The folder is saved while the window and its controls are still whole.
    FormDestroy();
    event->accept();
}

// Swallows mouse presses, double clicks, wheel turns and key presses on the tab bar unless a page
// change is in progress. Returning true stops the event, so double clicks on the output edits open
// the chooser instead of selecting text.
bool TStmxSnpmForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PageControl1->tabBar() && !PageControl1Changing()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == SaveFN1->Edit) {
            SaveFN1DblClick();
            return true;
        }
        if (watched == SaveFN2->Edit) {
            SaveFN2DblClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Builds the one wizard, records it in StmxSnpmForm and passes it to CreateProgressWindow.
TStmxSnpmForm* CreateStatisticsWindows() {
    StmxSnpmForm = new TStmxSnpmForm;
    CreateProgressWindow(StmxSnpmForm);
    return StmxSnpmForm;
}

// ---------------------------------------------------------------- controls

void TStmxSnpmForm::Select(QAbstractButton* button) { button->setChecked(true); }

// An exclusive group or auto-exclusive button refuses to uncheck its checked button, so
// exclusivity is lifted for the one call and then restored. A button that is already unchecked is
// left alone.
void TStmxSnpmForm::Unselect(QAbstractButton* button) {
    if (!button->isChecked()) return;
    if (QButtonGroup* g = button->group()) {
        const bool exclusive = g->exclusive();
        g->setExclusive(false);
        button->setChecked(false);
        g->setExclusive(exclusive);
    } else {
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(exclusive);
    }
}

// Hiding a radio also unchecks it. A hidden choice then cannot satisfy AnySelected or be read by a
// later check or by the run; showing it again does not re-check it.
void TStmxSnpmForm::SetShown(QWidget* control, bool shown) {
    control->setVisible(shown);
    if (!shown)
        if (auto* radio = qobject_cast<QRadioButton*>(control)) Unselect(radio);
}

// Reads the control's own hidden flag, not isVisible. A control on a tab that is not current still
// counts as shown, which the checks and the run depend on.
bool TStmxSnpmForm::Shown(const QWidget* control) { return !control->isHidden(); }

TProgress& TStmxSnpmForm::JobProgress() { return JobProgressOr(jobProgress_); }

// Regression designs write under page 11's base (SaveFN1); every other design writes under page
// 12's base (SaveFN2).
std::string TStmxSnpmForm::OutputBase() const {
    const bool regression = Regression->isChecked() || Regression2->isChecked();
    return StdStr((regression ? SaveFN1 : SaveFN2)->text());
}

// ---------------------------------------------------------------- navigation

int TStmxSnpmForm::CurrentPage() const { return PageControl1->currentIndex() + 1; }

// Page numbers run from 1 to 13, while tab indexes run from 0.
QWidget* TStmxSnpmForm::Page(int page) const { return PageControl1->widget(page - 1); }

// WA_ForceDisabled is set only by setEnabled(false) on the page itself, not inherited from a
// parent. This reports exactly what SetPageEnabled last set, even while the tab is hidden.
bool TStmxSnpmForm::PageEnabled(int page) const { return !Page(page)->testAttribute(Qt::WA_ForceDisabled); }

void TStmxSnpmForm::SetPageEnabled(int page, bool enabled) { Page(page)->setEnabled(enabled); }

// The target tab is made visible before it becomes current, and shownPage_ is updated before the
// other tabs are hidden. Any currentChanged signal raised by hiding then already agrees with
// shownPage_. AllowPageChange stays raised for the whole switch.
void TStmxSnpmForm::ShowOnlyPage(int page) {
    AllowPageChange = true;
    PageControl1->setTabVisible(page - 1, true);
    PageControl1->setCurrentIndex(page - 1);
    shownPage_ = page;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (i != page - 1) PageControl1->setTabVisible(i, false);
    AllowPageChange = false;
}

// Each pass checks page p and stops if the check fails. A disabled page it lands on is passed at
// once. For example, with Stmx chosen, page 2 is disabled: from page 1, page 1's check passes and
// page 2 is shown; page 2 is disabled, so its check runs (it passes, since NeTxt and NtTxt are
// hidden) and page 3 is shown.
void TStmxSnpmForm::NextButtClick() {
    int p = CurrentPage();
    for (;;) {
        if (p >= 13 || !CheckPage(p)) return;
        // Leaving page 12 means arriving at 13, the last page, so Next goes off; Back turns it on
        // again.
        if (p == 12) NextButt->setEnabled(false);
        if (p == 1) BackButt->setEnabled(true);
        ShowOnlyPage(p + 1);
        ++p;
        // A disabled page is passed at once: its check runs, then Next again.
        if (PageEnabled(p)) return;
    }
}

// Moves back without any checks and steps over disabled pages. For example, from page 3 with page
// 2 disabled, it shows 2, finds it disabled, turns Back off and shows page 1.
void TStmxSnpmForm::BackButtClick() {
    SetShown(FinishP1, false);
    int p = CurrentPage();
    for (;;) {
        if (p <= 1) return;
        if (p == 2) BackButt->setEnabled(false);
        if (p == 13) NextButt->setEnabled(true);
        ShowOnlyPage(p - 1);
        --p;
        if (PageEnabled(p)) return;
    }
}

// ---------------------------------------------------------------- small handlers

void TStmxSnpmForm::DefaultButt1Click() { Select(AveRef); }
void TStmxSnpmForm::DefaultButt2Click() { Select(NoNorm); }
void TStmxSnpmForm::DefaultButt3Click() { Select(NoBaseLC); }

// Checking "Not needed" hides the start and end edits of List A's baseline, and
// CheckDataDetails1Page then skips them.
void TStmxSnpmForm::BLANotNeededClick() {
    SetShown(A1TFstartBL, !BLANotNeeded->isChecked());
    SetShown(A1TFendBL, !BLANotNeeded->isChecked());
}

void TStmxSnpmForm::BLBNotNeededClick() {
    SetShown(B1TFstartBL, !BLBNotNeeded->isChecked());
    SetShown(B1TFendBL, !BLBNotNeeded->isChecked());
}

void TStmxSnpmForm::Use1IndVarClick() { SetShown(WhatIndVar, Use1IndVar->isChecked()); }
void TStmxSnpmForm::NoRand1Click() { SetShown(Nrand1, YesRand1->isChecked()); }
void TStmxSnpmForm::NoRand2Click() { SetShown(Nrand2, YesRand2->isChecked()); }
void TStmxSnpmForm::TTestClick() {
    // Measures of dependence always take the classical t: nothing to smooth.
    SetShown(SmoothVarTxt,
             !MeasuresOfDependence->isChecked() && (TTest->isChecked() || TTestOnLogs->isChecked()));
}
void TStmxSnpmForm::FDRoffClick() { SetShown(FDRpanel, !FDRoff->isChecked()); }

void TStmxSnpmForm::SaveFN1DblClick() { ChooseOutputBase(SaveFN1); }
void TStmxSnpmForm::SaveFN2DblClick() { ChooseOutputBase(SaveFN2); }

// Lets the user pick a file and keeps its name without the extension as the output base; for
// example, choosing "res.txt" gives "res". Both the base and every file the run will write under
// it must be creatable. Otherwise a warning with the reason is shown and the edit is cleared, so
// the page's check asks for an output again.
void TStmxSnpmForm::ChooseOutputBase(TLabeledEdit* edit) {
    std::string name;
    if (!UI().ChooseSaveFile(SaveDialog1("Statistics results will be saved to...", 2, ""), name)) return;
    const std::string base = ChangeFileExt(name, "");
    edit->setText(QStr(base));
    // The base itself, then every file the run will write under it: a run
    // must not fail on a name after its randomisation.
    std::string reason;
    // An empty result means every name is creatable. When the base itself fails, the base is what
    // gets reported.
    const std::string refused = CanCreateNewFile(base, &reason) ? FirstUncreatableOutput(*this, base, reason) : base;
    if (!refused.empty()) {
        ShowWarning(WithReason("Filename: " + refused, reason) + "\r\n incorrect. Try again.");
        edit->setText(QString());
    }
}

// close() goes through closeEvent, so a running test still keeps the window open.
void TStmxSnpmForm::Exit1Click() {
    if (UI().Confirm("Are you sure you want to close this session?")) close();
}

void TStmxSnpmForm::Help1Click() {
    SetShown(FinishP1, false);
    if (!ShowHelpTopic(HelpTopic)) ShowError("Can't help");
}

void TStmxSnpmForm::FinishP1Click() { SetShown(FinishP1, false); }

// Ignored while a job runs. The guard lives only in the inner scope, so it has ended before
// Finished is shown. Finished appears only when RunTests returns true.
void TStmxSnpmForm::PerformTests1Click() {
    if (JobRunning()) return;
    SetShown(FinishP1, false);
    bool finished = false;
    {
        TJobGuard guard(this);
        finished = RunTests(*this);
    }
    if (finished) SetShown(FinishP1, true);
}

// ---------------------------------------------------------------- menu: set-ups

void TStmxSnpmForm::Open1Click() {
    if (JobRunning()) return;
    SetShown(FinishP1, false);
    std::string name;
    if (!UI().ChooseOpenFile(OpenDialog1(), name)) return;
    TJobGuard guard(this);
    try {
        LoadTestSetup(*this, BlankSetupFile());
        LoadTestSetup(*this, name);
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));  // over the enabled wizard
    }
}

// Writes the set-up under the chosen name with its extension replaced; for example, "study.txt"
// gives "study.TestSetup" and "study-TestSetup.txt". PlanResultTargets names both targets before
// either is written.
void TStmxSnpmForm::Save1Click() {
    if (JobRunning()) return;
    SetShown(FinishP1, false);
    std::string name;
    if (!UI().ChooseSaveFile(SaveDialog1("Save test setup file", 1, "txt"), name)) return;
    // A job of its own: its commit may wait (for the disk, for another
    // program writing into the folder) with the window's events, Stop and
    // Abort.
    TJobGuard guard(this);
    try {
        // The set-up and its text go together: both, or neither.
        AsOneResult([&] {
            const std::string setup = ChangeFileExt(name, ".TestSetup"), text = ChangeFileExt(name, "-TestSetup.txt");
            PlanResultTargets({setup, text});
            SaveTestSetup(*this, setup);
            WriteTestSetupText(*this, text);
        });
    } catch (const StmxStopped& e) {
        // A stop is caught ahead of other errors and reported as a warning with its own message.
        ShowJobEndMessage(JobEndMessageOf(e), TMessageKind::Warning);
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));
    }
}

// Asks first, then reloads the blank set-up beside the program under a job guard. A failure is
// reported after the guard ends.
void TStmxSnpmForm::ClearAllRestart1Click() {
    if (JobRunning()) return;
    SetShown(FinishP1, false);
    if (!UI().Confirm("Are you sure you want to clear all data?")) return;
    TJobGuard guard(this);
    try {
        LoadTestSetup(*this, BlankSetupFile());
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));  // over the enabled wizard
    }
}

// ---------------------------------------------------------------- number edits

bool TStmxSnpmForm::ReadIntEdit(TLabeledEdit* edit, int32_t& value, double min, double max) {
    int64_t n = 0;
    const std::string text = StdStr(edit->text());
    const bool ok = ParseInteger(TrimBlanks(text), n) && n >= std::numeric_limits<int32_t>::min() &&
                    n <= std::numeric_limits<int32_t>::max() && double(n) >= min && double(n) <= max;
    if (!ok) {
        edit->Edit->setFocus();
        value = 0;
        return false;
    }
    value = static_cast<int32_t>(n);
    return true;
}

// The range is checked on the narrowed float, so the stored value is what gets compared. A number
// too large for float becomes infinite when narrowed and is rejected. On failure the edit takes
// focus and value is set to 0.
bool TStmxSnpmForm::ReadFloatEdit(TLabeledEdit* edit, float& value, double min, double max) {
    double x = 0;
    const std::string text = StdStr(edit->text());
    bool ok = ParseNumber(TrimBlanks(text), x) && std::isfinite(x);
    const float stored = ok ? static_cast<float>(x) : 0.0f;
    ok = ok && std::isfinite(stored) && stored >= min && stored <= max;
    if (!ok) {
        edit->Edit->setFocus();
        value = 0;
        return false;
    }
    value = stored;
    return true;
}

// ---------------------------------------------------------------- page checks

bool TStmxSnpmForm::CheckPage(int page) {
    switch (page) {
    case 1: return CheckDataTypePage();
    case 2: return CheckDataInfoPage();
    case 3: return CheckNormalizationPage();
    case 4: return CheckTestTypePage();
    case 5: return CheckTestDetails1Page();
    case 6: return CheckDataDetails1Page();
    case 7: return CheckFiles1Page();
    case 8: return CheckFiles2Page();
    case 9: return CheckTestDetails2Page();
    case 10: return CheckDataDetails2Page();
    case 11: return CheckRegressionPage();
    case 12: return CheckStatisticPage();
    default: return true;
    }
}

namespace {
// True if at least one of the buttons is checked. Hidden radios never count, because SetShown
// unchecks them.
bool AnySelected(std::initializer_list<const QAbstractButton*> buttons) {
    for (const QAbstractButton* b : buttons)
        if (b->isChecked()) return true;
    return false;
}

// Shows the warning and returns false, so a check can reject with a single return statement.
bool Fail(const std::string& message) {
    ShowWarning(message);
    return false;
}
}  // namespace

// Requires a data type, then shapes the rest of the wizard around it. Choices that are hidden here
// are unchecked by SetShown, and page 11's setting may be overridden later by CheckTestTypePage.
bool TStmxSnpmForm::CheckDataTypePage() {
    if (!AnySelected({ERP, Stmx, Stmx3, Crss, MeasuresOfDependence})) return Fail(SelectAnItem);
    const bool erp = ERP->isChecked(), stmx = Stmx->isChecked(), stmx3 = Stmx3->isChecked(),
               crss = Crss->isChecked(), dependence = MeasuresOfDependence->isChecked();
    // Page 2 asks for the reference and sizes, needed only for ERP and cross spectra; the
    // electrode and frame counts are shown for ERP alone.
    SetPageEnabled(2, erp || crss);
    SetShown(NeTxt, erp);
    SetShown(NtTxt, erp);
    SetShown(ZeroMean, erp || stmx3);
    SetShown(LogTrans, stmx || crss);
    SetShown(TTestOnLogs, stmx || crss);
    SetShown(LogRatioAve, stmx || crss);
    // sTOMIRA-XYZ data has no regression: both regression designs are hidden and page 11 is
    // disabled.
    SetPageEnabled(11, !stmx3);
    SetShown(Regression, !stmx3);
    SetShown(Regression2, !stmx3);
    if (dependence) {
        SetShown(ZeroMean, false);
        SetShown(TTestOnLogs, false);
        SetShown(LogRatioAve, false);
        // Next still runs the checks of these disabled pages while passing them. The selections
        // forced below make the normalization, baseline and time-frame checks pass, and pick the
        // values the run will read.
        for (int page : {2, 3, 5, 9}) SetPageEnabled(page, false);
        Select(NoNorm);
        Select(NoBaseLC);
        Select(TTest);
        Select(AllTFs);
        SetShown(SmoothVarTxt, false);
        SmoothVarTxt->setText("0");
        SetShown(TransfDependVarBox, false);
        Select(NoTrans);
        // The connectivity and time-varying tests use classical t.
        Work.SmoothVar = 0;
    } else {
        // Undo what an earlier pass with "Measures of dependence" changed.
        for (int page : {3, 5, 9}) SetPageEnabled(page, true);
        SetShown(TransfDependVarBox, true);
        // Recomputes whether the smoothing edit shows, now that "Measures of dependence" is off.
        TTestClick();
    }
    return true;
}

// The reference is required only for ERP and cross spectra. Ne and Nt are read only while their
// edits are shown (ERP), and Work.Nt then bounds every ERP interval on pages 6 and 10.
bool TStmxSnpmForm::CheckDataInfoPage() {
    if ((ERP->isChecked() || Crss->isChecked()) && !AnySelected({AveRef, NoAveRef})) return Fail(SelectAnItem);
    if (Shown(NeTxt) && !ReadIntEdit(NeTxt, Work.Ne, 1, 512)) return Fail("Number of electrodes incorrect");
    if (Shown(NtTxt) && !ReadIntEdit(NtTxt, Work.Nt, 1, 8192)) return Fail("Number of time frames incorrect");
    return true;
}

bool TStmxSnpmForm::CheckNormalizationPage() {
    if (!AnySelected({NoNorm, TFNorm, SubjectNorm, RelPowNorm})) return Fail(SelectAnItem);
    return true;
}

// Requires a design. Regression designs use List B for the single file of independent variables
// and page 11 instead of 12, so exactly one of those two pages is enabled. Page 8 is enabled only
// for designs with second lists.
bool TStmxSnpmForm::CheckTestTypePage() {
    if (!AnySelected({Paired1, Independent1, ZeroMean, Paired2, Independent2, Regression, Regression2}))
        return Fail(SelectAnItem);
    const bool regression = Regression->isChecked() || Regression2->isChecked();
    GroupBoxB1->setTitle(regression ? "File for Indep.Vars." : "List B");
    SetPageEnabled(11, regression);
    SetPageEnabled(12, !regression);
    // ZeroMean is a single-group test, so List B is hidden.
    SetShown(GroupBoxB1, !ZeroMean->isChecked());
    SetPageEnabled(8, Paired2->isChecked() || Independent2->isChecked() || Regression2->isChecked());
    SetShown(GroupBoxB2, !Regression2->isChecked());
    // For single-group designs the B intervals are hidden; CheckDataDetails1Page and
    // CheckDataDetails2Page then stop after List A.
    const bool singleGroup = ZeroMean->isChecked() || regression;
    SetShown(GroupBoxB1TFs, !singleGroup);
    SetShown(GroupBoxB1TFsBL, !singleGroup);
    // Hiding LogRatioAve also unchecks it if it was the chosen statistic.
    if (ZeroMean->isChecked() || Paired2->isChecked() || Independent2->isChecked()) SetShown(LogRatioAve, false);
    return true;
}

// Page 6 (baseline intervals) is enabled only when baseline correction is used. Baseline
// correction also excludes the log-ratio statistic.
bool TStmxSnpmForm::CheckTestDetails1Page() {
    if (!AnySelected({NoBaseLC, UseBaseLC})) return Fail(SelectAnItem);
    SetPageEnabled(6, UseBaseLC->isChecked());
    if (UseBaseLC->isChecked()) SetShown(LogRatioAve, false);
    return true;
}

// Each interval needs a start of at least 1 and an end no lower than the start; for ERP, both must
// also be at most Work.Nt. For example, with Nt 100, start 10 and end 5 fails on the end, because
// the start is its minimum.
bool TStmxSnpmForm::CheckDataDetails1Page() {
    if (!PageEnabled(6)) return true;
    const bool erp = ERP->isChecked();
    if (!BLANotNeeded->isChecked()) {
        if (!ReadIntEdit(A1TFstartBL, Work.BaseAStart, 1, MaxInt32) || (erp && Work.BaseAStart > Work.Nt))
            return Fail("List A Start value incorrect");
        if (!ReadIntEdit(A1TFendBL, Work.BaseAEnd, Work.BaseAStart, MaxInt32) || (erp && Work.BaseAEnd > Work.Nt))
            return Fail("List A End value incorrect");
    }
    // List B is skipped when its box is hidden (single-group designs) or its baseline is marked
    // not needed.
    if (!Shown(GroupBoxB1TFsBL) || BLBNotNeeded->isChecked()) return true;
    if (!ReadIntEdit(B1TFstartBL, Work.BaseBStart, 1, MaxInt32) || (erp && Work.BaseBStart > Work.Nt))
        return Fail("List B Start value incorrect");
    if (!ReadIntEdit(B1TFendBL, Work.BaseBEnd, Work.BaseBStart, MaxInt32) || (erp && Work.BaseBEnd > Work.Nt))
        return Fail("List B End value incorrect");
    return true;
}

// Counts the lines in each list. List A needs at least 3 lines; regression needs exactly one line
// in B; paired designs need equal counts. Independent designs need more than 3 files in total and
// at least one in B; for example, A=3 and B=0 fails on the total.
bool TStmxSnpmForm::CheckFiles1Page() {
    const qsizetype a = MemoLines(MemoA).size(), b = MemoLines(MemoB).size();
    if (a < 3) return Fail("More than 3 files in list A are needed");
    if ((Regression->isChecked() || Regression2->isChecked()) && b != 1)
        return Fail("Only one file with Indep.Vars. is needed");
    if ((Paired1->isChecked() || Paired2->isChecked()) && a != b)
        return Fail("Equal number of files in Lists A and B is needed");
    if (Independent1->isChecked() || Independent2->isChecked()) {
        if (a + b <= 3) return Fail("More than 3 files total are needed");
        // Two groups need a file in each; the test of an empty group means nothing.
        if (b == 0) return Fail("At least one file in List B is needed");
    }
    return true;
}

// Used only when page 8 is enabled. A2 must always match A. B2 must match B only for Paired2 and
// Independent2, because Regression2 hides B2.
bool TStmxSnpmForm::CheckFiles2Page() {
    if (!PageEnabled(8)) return true;
    if (MemoLines(MemoA2).size() != MemoLines(MemoA).size())
        return Fail("Equal number of files in Lists A and A2 is needed");
    if ((Paired2->isChecked() || Independent2->isChecked()) && MemoLines(MemoB2).size() != MemoLines(MemoB).size())
        return Fail("Equal number of files in Lists B and B2 is needed");
    return true;
}

// Page 10 (the interval) is enabled only when the test does not cover all time frames.
bool TStmxSnpmForm::CheckTestDetails2Page() {
    if (!AnySelected({AllTFs, SingleTest, AllTFsInWindow})) return Fail(SelectAnItem);
    SetPageEnabled(10, !AllTFs->isChecked());
    return true;
}

// Uses the same start and end rules as the baseline page. For AllTFsInWindow both intervals must
// span the same number of frames: A 10..20 with B 30..40 passes, while B 30..45 fails. SingleTest
// has no such rule.
bool TStmxSnpmForm::CheckDataDetails2Page() {
    if (!PageEnabled(10)) return true;
    const bool erp = ERP->isChecked();
    if (!ReadIntEdit(A1TFstart, Work.WinAStart, 1, MaxInt32) || (erp && Work.WinAStart > Work.Nt))
        return Fail("List A Start value incorrect");
    if (!ReadIntEdit(A1TFend, Work.WinAEnd, Work.WinAStart, MaxInt32) || (erp && Work.WinAEnd > Work.Nt))
        return Fail("List A End value incorrect");
    if (!Shown(GroupBoxB1TFs)) return true;
    if (!ReadIntEdit(B1TFstart, Work.WinBStart, 1, MaxInt32) || (erp && Work.WinBStart > Work.Nt))
        return Fail("List B Start value incorrect");
    if (!ReadIntEdit(B1TFend, Work.WinBEnd, Work.WinBStart, MaxInt32) || (erp && Work.WinBEnd > Work.Nt))
        return Fail("List B End value incorrect");
    if (AllTFsInWindow->isChecked() && Work.WinAEnd - Work.WinAStart != Work.WinBEnd - Work.WinBStart)
        return Fail("Interval sizes for A and B must be equal");
    return true;
}

// Used only when page 11 is enabled (regression). The randomization count is read only while its
// edit is shown, with a minimum of 1000. The chosen variable is bounded by the count just read;
// for example, 3 variables and a choice of 4 fails.
bool TStmxSnpmForm::CheckRegressionPage() {
    if (!PageEnabled(11)) return true;
    if (!AnySelected({NoTrans, LogTrans, SqrTrans})) return Fail(SelectAnItem);
    if (!AnySelected({NoRand1, YesRand1})) return Fail(SelectAnItem);
    if (!AnySelected({NoTransIndVar, LogTransIndVar, SqrTransIndVar})) return Fail(SelectAnItem);
    if (!AnySelected({UseAllIndVar, Use1IndVar})) return Fail(SelectAnItem);
    if (!ReadIntEdit(NumIndVar, Work.NumIndVars, 1, MaxInt32))
        return Fail("Number of independent variables incorrect");
    if (Shown(Nrand1) && !ReadIntEdit(Nrand1, Work.Nrand, 1000, MaxInt32))
        return Fail("Number of randomizations incorrect (Min=1000)");
    if (Use1IndVar->isChecked() && !ReadIntEdit(WhatIndVar, Work.IndVarIndex, 1, Work.NumIndVars))
        return Fail("Specified independent variable incorrect");
    // SaveFN1 is filled only by ChooseOutputBase, so an empty edit means no output was chosen or
    // the chosen one was refused.
    if (SaveFN1->text().isEmpty()) return Fail("Specify output for statistics results");
    return true;
}

// Used only when page 12 is enabled (non-regression designs). Measures of dependence force the
// smoothing to 0 without reading the edit; otherwise the edit is read only while shown, within 0
// to 1.
bool TStmxSnpmForm::CheckStatisticPage() {
    if (!PageEnabled(12)) return true;
    if (!AnySelected({TTest, TTestOnLogs, LogRatioAve})) return Fail(SelectAnItem);
    if (MeasuresOfDependence->isChecked())
        Work.SmoothVar = 0;
    else if (Shown(SmoothVarTxt) && !ReadFloatEdit(SmoothVarTxt, Work.SmoothVar, 0, 1))
        return Fail("Variance smoothing parameter incorrect");
    if (!AnySelected({NoRand2, YesRand2})) return Fail(SelectAnItem);
    // Writes the same Work.Nrand as page 11. CheckTestTypePage enables only one of the two pages,
    // and a disabled page's check returns before reading.
    if (Shown(Nrand2) && !ReadIntEdit(Nrand2, Work.Nrand, 1000, MaxInt32))
        return Fail("Number of randomizations incorrect (Min=1000)");
    if (SaveFN2->text().isEmpty()) return Fail("Specify output for statistics results");
    return true;
}
