/*
 * Builds the utilities main window and sets up everything it needs before it is shown. A tool bar
 * sits on top. A folder tree and a file list, both driven by one TShellViewPair, sit in nested
 * splitters beside a TPageControl. The page control holds the twenty pages, added in the order of
 * UtilityPageTitles. The constructor wires page callbacks and frame buttons to the window's
 * forwarding methods, then calls FormCreate. FormCreate runs the start-up steps, each guarded so
 * that a failing one shows its message and the next still runs. Closing is refused while a job
 * runs; otherwise the tree's folder is saved once.
 */
#include "uTree1.h"

#include <array>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <optional>

#include "AppUserInterface.h"
#include "JobGuard.h"
#include "LastFolderFile.h"
#include "ShellViewPair.h"
#include "StmxErrors.h"
#include "ToolBarButtons.h"
#include "UserInterface.h"
#include "fStmx2Roi1.h"
#include "fTVcrss2Stmx1.h"
#include "uCrsFrame1.h"
#include "uCrsFrame3.h"
#include "uCrsFrame5.h"
#include "uCrsFrame7.h"
#include "uViewTvCrssFrame01.h"
#include "uAveragerPage.h"
#include "uBaselinePage.h"
#include "uConverterPage.h"
#include "uCrssToStmxPage.h"
#include "uEegToStmxPage.h"
#include "uFilterPage.h"
#include "uElectrodePages.h"
#include "uInitDir01.h"
#include "uPageControl.h"
#include "uProgressForm1.h"
#include "uROI01.h"
#include "uRoiPages.h"
#include "uRtfNotes.h"
#include "uTmxPage.h"
#include "uViewEl1.h"

// Set by CreateUtilitiesWindows; the destructor resets it to null only when it still points at the
// window being destroyed.
TTmxExplForm* TmxExplForm = nullptr;

// Entry i titles page i. The constructor pairs pages[i] with this entry, so this order must match
// the pages array.
const TPageTitle UtilityPageTitles[20] = {
    {"Electrode names to coordinates", "Make Talairach electrode coordinates from a list of electrode names"},
    {"Registering real electrodes", ""},
    {"Electrodes viewer", ""},
    {"Electrode coordinates to transformation matrix", "Make sTOMIRA transformation matrix"},
    {"EEG/ERPs to sTOMIRA", "Compute sTOMIRA from EEG/ERPs"},
    {"EEGs to cross spectrum", "Compute EEG cross-spectra"},
    {"Cross spectra to sTOMIRA", "Compute sTOMIRA from cross-spectra"},
    {"Averager", "Compute averages"},
    {"Baseline correction", "Perform baseline correction"},
    {"Filtering Time/Electrodes", "Filter EEG/ERPs & optionally delete electrodes"},
    {"Format converter",
     "Convert sTOMIRAs from binary to text or back; Convert cross-spectra from binary to text"},
    {"ROI maker 1", ""},
    {"ROI maker 2", ""},
    {"ROI maker 3", ""},
    {"sTOMIRA to ROIs", ""},
    {"Connectivity 1", ""},
    {"Time-varying cross-spectra", ""},
    {"View time-varying cross-spectrum", ""},
    {"Time-varying cross-spectra to sTOMIRA", ""},
    {"Connectivity2", ""},
};

namespace {
// Both hints go to the shell views through TShellViewSetup.
const char* const TreeHint =
    "Browse. Drag&drop folders (behavior highly dependent on \"Include subfolders\" option & \"File mask\") ";
const char* const ListHint =
    "Browse. Drag&drop folders/files (behavior highly dependent on \"Include subfolders\" option & \"File mask\") ";
}  // namespace

TTmxExplForm::TTmxExplForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("TmxExplForm");
    setWindowTitle("sTOMIRA/eTOMIRA utilities");
    resize(1280, 860);

    // Tool bar.
    ToolBar1 = addToolBar("ToolBar1");
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    RefreshButt = AddToolButton(ToolBar1, "RefreshButt", "Refresh", "Refresh folders/files");
    ToolBar1->addSeparator();
    // These captions are also state. Each click handler reads or rewrites them, and
    // ToolButton12Click compares its caption against exactly three strings. Its start text must be
    // one of them, or its clicks do nothing.
    ToolButton6 = AddToolButton(ToolBar1, "ToolButton6", "Multiline:TurnOff");
    ToolButton10 = AddToolButton(ToolBar1, "ToolButton10", "FullButtonWidth:TurnOn");
    ToolButton12 = AddToolButton(ToolBar1, "ToolButton12", "ChangeTo:FlatButtons");
    connect(RefreshButt, &QToolButton::clicked, this, [this] { RefreshButtClick(); });
    connect(ToolButton6, &QToolButton::clicked, this, &TTmxExplForm::ToolButton6Click);
    connect(ToolButton10, &QToolButton::clicked, this, &TTmxExplForm::ToolButton10Click);
    connect(ToolButton12, &QToolButton::clicked, this, &TTmxExplForm::ToolButton12Click);

    statusBar()->setObjectName("StatusBar1");

    // Shell browser: folders only in the tree, folders and files in the list.
    Panel4 = new QWidget;
    Panel4->setObjectName("Panel4");
    ShellTreeView1 = new QTreeView(Panel4);
    ShellTreeView1->setObjectName("ShellTreeView1");
    auto* p4 = new QVBoxLayout(Panel4);
    p4->setContentsMargins(0, 0, 0, 0);
    p4->addWidget(ShellTreeView1);

    Panel5 = new QWidget;
    Panel5->setObjectName("Panel5");
    ShellListView1 = new QTableView(Panel5);
    ShellListView1->setObjectName("ShellListView1");
    auto* p5 = new QVBoxLayout(Panel5);
    p5->setContentsMargins(0, 0, 0, 0);
    p5->addWidget(ShellListView1);
    TShellViewSetup shell;
    shell.TreeHint = TreeHint;
    shell.ListHint = ListHint;
    // Name and size both in sight in the list's pane.
    shell.NameColumnWidth = 160;
    // The pair drives both views from one setup; the window is its parent.
    shellViews_ = new TShellViewPair(ShellTreeView1, ShellListView1, shell, this);
    connect(ShellListView1, &QTableView::doubleClicked, this, &TTmxExplForm::ShellListView1DblClick);

    // The twenty pages.
    PageControl1 = new TPageControl;
    PageControl1->setObjectName("PageControl1");
    // The twenty pages, made in their order.
    const std::array<QWidget*, 20> pages = {
        ElectrNamesPage = new TElectrNamesPage(this),
        RegistrationPage = new TRegistrationPage(this),
        ElectrViewerPage = new TElectrViewerPage(this),
        TmxPage = new TTmxPage(this),
        EegPage = new TEegToStmxPage(this),
        CrsFr11 = new TCrsFr1(this),
        CrssPage = new TCrssToStmxPage(this),
        AveragerPage = new TAveragerPage(this),
        BaselinePage = new TBaselinePage(this),
        FilterPage = new TFilterPage(this),
        ConverterPage = new TConverterPage(this),
        RoiMaker1Page = new TRoiMaker1Page(this),
        RoiMaker2Page = new TRoiMaker2Page(this, {RoiCount, BrodmannSet, RoiBaSets}),
        RoiMaker3Page = new TRoiMaker3Page(this),
        fStmx2Roi31 = new TfStmx2Roi3(this),
        CrsFr31 = new TCrsFr3(this),
        CrsFr51 = new TCrsFr5(this),
        ViewTvCrss1 = new TViewTvCrss(this),
        TVcrss2Stmx31 = new TTVcrss2Stmx3(this),
        CrsFr71 = new TCrsFr7(this),
    };
    // Page i gets caption and hint i. Other code relies on these positions, for instance index 2
    // for the viewer.
    for (size_t i = 0; i < pages.size(); ++i)
        PageControl1->AddPage(pages[i], UtilityPageTitles[i].Caption, UtilityPageTitles[i].Hint);
    HelpImage1 = RegistrationPage->HelpImage1;
    // Switches to tab 2, the electrode viewer, before loading the file. This breaks if the viewer
    // moves in the array.
    auto openInViewer = [this](const QString& file) {
        PageControl1->SetCurrentIndex(2);
        ElectrViewerPage->ShowFile(file);
    };
    ElectrNamesPage->OpenInViewer = openInViewer;
    RegistrationPage->OpenInViewer = openInViewer;
    // Lets the viewer move the tree, and with it the list, to a folder.
    ElectrViewerPage->ShowTreeFolder = [this](const std::string& folder) { SetTreePath(QStr(folder)); };
    Image1 = AveragerPage->Image1;
    Image2 = ConverterPage->Image2;
    // The frames' buttons and help images reach the frames through the window's forwarding
    // methods.
    connect(TVcrss2Stmx31->GoButt5, &QPushButton::clicked, this, &TTmxExplForm::TVcrss2Stmx31GoButt5Click);
    connect(CrsFr11->GoButt4, &QPushButton::clicked, this, &TTmxExplForm::CrsFr11GoButt4Click);
    connect(CrsFr31->GoButt4, &QPushButton::clicked, this, &TTmxExplForm::CrsFr31GoButt4Click);
    CrsFr31->HelpImage->OnClick = [this] { CrsFr31HelpImage3Click(); };
    connect(CrsFr31->SelAllButt, &QToolButton::clicked, this, &TTmxExplForm::CrsFr31SelAllButtClick);
    connect(CrsFr71->GoButt4, &QPushButton::clicked, this, &TTmxExplForm::CrsFr71GoButt4Click);
    CrsFr71->HelpImage->OnClick = [this] { CrsFr71HelpImage3Click(); };
    connect(CrsFr71->SelAllButt, &QToolButton::clicked, this, &TTmxExplForm::CrsFr71SelAllButtClick);
    connect(ViewTvCrss1->InfoButt, &QToolButton::clicked, this, &TTmxExplForm::ViewTvCrss1InfoButtClick);

    // Panel4 | Splitter1 | Panel5 | Splitter2 | PageControl1.
    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setObjectName("Splitter2");
    Splitter2->addWidget(Panel5);
    Splitter2->addWidget(PageControl1);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName("Splitter1");
    Splitter1->addWidget(Panel4);
    Splitter1->addWidget(Splitter2);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // Start widths: 220 + 1060 is the 1280 of resize(), and the inner 300 + 760 splits those 1060.
    Splitter1->setSizes({220, 1060});
    Splitter2->setSizes({300, 760});
    setCentralWidget(Splitter1);

    // Runs last because it reaches into the pages' child widgets.
    FormCreate();
}

TTmxExplForm::~TTmxExplForm() {
    if (TmxExplForm == this) TmxExplForm = nullptr;
}

void TTmxExplForm::FormCreate() {
    // The band radios show these again when chosen.
    for (TCrsFrameBase* frame : {static_cast<TCrsFrameBase*>(CrsFr11), static_cast<TCrsFrameBase*>(CrsFr31),
                                 static_cast<TCrsFrameBase*>(CrsFr51), static_cast<TCrsFrameBase*>(CrsFr71)}) {
        frame->UserDefBands->hide();
        frame->DiscrtFreqBox->hide();
    }
    PageControl1->SetCurrentIndex(0);
    setWindowState(windowState() | Qt::WindowMaximized);
    // A saved folder is used only when it still exists as a directory; otherwise the tree is left
    // where it starts.
    QString folder = ReadLastFolder();
    if (QFileInfo(folder).isDir()) SetTreePath(folder);
    // Each start-up file that cannot be read shows its message; the window
    // opens all the same and the other steps still run.
    auto step = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    };
    step([this] { LoadRtfNote(RoiMaker1Page->RichEditRoi, ExeDir + "!!ROIhelp01.rtf"); });
    step([this] { LoadRtfNote(RoiMaker2Page->RichEditRoi3, ExeDir + "!!ROIhelp03.rtf"); });
    step([this] { LoadRtfNote(RoiMaker3Page->RichEditRoi5, ExeDir + "!!ROIhelp05.rtf"); });
    RoiCount = 0;
    // FillBaLists runs only if ReadBrodmannAreaSet did not throw, since both share one step.
    step([this] {
        ReadBrodmannAreaSet(BrodmannSet);
        RoiMaker2Page->FillBaLists();
    });
    for (auto& set : RoiBaSets) set.reset();
    step([this] { InitElectrodeViewer(ElectrViewerPage->EviewerImage); });
    // The exact-matrix panel of page 3 is hidden by the page itself.
    ViewTvCrss1->InitTvCrssView();
    // On both connectivity pages only items 0-1 and 14-19 can be chosen;
    // loading preferences may still check the others.
    for (TCrsFr3* frame : {CrsFr31, static_cast<TCrsFr3*>(CrsFr71)}) {
        frame->ConnLst->SetScrollWidth(300);
        frame->EEGout->setEnabled(false);
        for (int k = 2; k <= 13; ++k) {
            frame->ConnLst->SetItemEnabled(k, false);
            frame->ConnLst->SetChecked(k, false);
        }
    }
}

// ---------------------------------------------------------------- browser

QObject* TTmxExplForm::ShellTree() const { return ShellTreeView1; }
QObject* TTmxExplForm::ShellList() const { return ShellListView1; }
std::string TTmxExplForm::TreeFolder() const { return shellViews_->TreeFolder(); }
std::vector<TShellItem> TTmxExplForm::ListSelection() const { return shellViews_->ListSelection(); }
void TTmxExplForm::SetTreePath(const QString& folder) { shellViews_->SetTreePath(folder); }
// A folder that has been read but holds no entries also reports false.
bool TTmxExplForm::ListLoaded() const { return shellViews_->ListRead() && shellViews_->ListRowCount() > 0; }
void TTmxExplForm::SelectListItems(const QStringList& paths) { shellViews_->SelectListItems(paths); }

void TTmxExplForm::RefreshButtClick() {
    // The count can be read through RefreshCount.
    ++refreshCount_;
    // The list is read anew; the tree follows changes of the folders it shows.
    shellViews_->ReadListAnew();
}

// With no progress set by SetJobProgress, jobs use the progress window.
TProgress& TTmxExplForm::JobProgress() { return JobProgressOr(jobProgress_); }

// Only folder entries navigate. File entries and indexes with no item do nothing.
void TTmxExplForm::ShellListView1DblClick(const QModelIndex& index) {
    const std::optional<TShellItem> item = shellViews_->ListItem(index);
    if (item && item->IsFolder) SetTreePath(QStr(item->Path));
}

void TTmxExplForm::TVcrss2Stmx31GoButt5Click() { TVcrss2Stmx31->GoButt5Click(); }
void TTmxExplForm::CrsFr11GoButt4Click() { CrsFr11->GoButt4Click(); }
void TTmxExplForm::CrsFr31GoButt4Click() { CrsFr31->GoButt4Click(); }
void TTmxExplForm::CrsFr31HelpImage3Click() { CrsFr31->HelpImage3Click(); }
void TTmxExplForm::CrsFr31SelAllButtClick() { CrsFr31->SelAllButtClick(); }
void TTmxExplForm::CrsFr71GoButt4Click() { CrsFr71->GoButt4Click(); }
void TTmxExplForm::CrsFr71HelpImage3Click() { CrsFr71->HelpImage3Click(); }
void TTmxExplForm::CrsFr71SelAllButtClick() { CrsFr71->SelAllButtClick(); }
void TTmxExplForm::ViewTvCrss1InfoButtClick() { ViewTvCrss1->InfoButtClick(); }

// ---------------------------------------------------------------- tool bar

void TTmxExplForm::ToolButton6Click() {
    // The caption names the next action: when multi-line is on it reads "Multiline:TurnOff".
    PageControl1->SetMultiLine(!PageControl1->MultiLine());
    ToolButton6->setText(PageControl1->MultiLine() ? "Multiline:TurnOff" : "Multiline:TurnOn");
}

void TTmxExplForm::ToolButton10Click() {
    PageControl1->SetRaggedRight(!PageControl1->RaggedRight());
    // Ragged-right on gives "FullButtonWidth:TurnOn", the action the next click performs.
    ToolButton10->setText(PageControl1->RaggedRight() ? "FullButtonWidth:TurnOn" : "FullButtonWidth:TurnOff");
}

// Cycles through FlatButtons, Tabs and Buttons. The caption always names the style the next click
// sets, and an unknown caption leaves everything unchanged.
void TTmxExplForm::ToolButton12Click() {
    const QString caption = ToolButton12->text();
    if (caption == "ChangeTo:FlatButtons") {
        PageControl1->SetStyle(TTabStyle::FlatButtons);
        ToolButton12->setText("ChangeTo:Tabs");
    } else if (caption == "ChangeTo:Tabs") {
        PageControl1->SetStyle(TTabStyle::Tabs);
        ToolButton12->setText("ChangeTo:3D-Buttons");
    } else if (caption == "ChangeTo:3D-Buttons") {
        PageControl1->SetStyle(TTabStyle::Buttons);
        ToolButton12->setText("ChangeTo:FlatButtons");
    }
}

// ---------------------------------------------------------------- last folder, closing

// Without the file the tree opens at the user's home folder.
QString TTmxExplForm::ReadLastFolder() const { return ReadLastFolderFile("LastFolder1.txt"); }

// Stores the tree's current folder, which ReadLastFolder returns at the next start.
void TTmxExplForm::WriteLastFolder() const { WriteLastFolderFile("LastFolder1.txt", TreeFolder()); }

// The flag makes the write happen once, even if closing is handled more than once.
void TTmxExplForm::FormDestroy() {
    if (lastFolderWritten_) return;
    WriteLastFolder();
    lastFolderWritten_ = true;
}

void TTmxExplForm::closeEvent(QCloseEvent* event) {
    // A job in progress keeps the window: it ends the job first.
    if (JobRunning()) {
        event->ignore();
        return;
    }
    // With no job running, the folder is saved and the window is allowed to close.
    FormDestroy();
    event->accept();
}

// ---------------------------------------------------------------- start-up

void InitUtilitiesUnits() { LoadVoxelTable(); }

TTmxExplForm* CreateUtilitiesWindows() {
    // The global is set before the progress window is created, which gets the main window as its
    // argument.
    TmxExplForm = new TTmxExplForm;
    CreateProgressWindow(TmxExplForm);
    return TmxExplForm;
}
