/*
 * Builds the three electrode pages of the utilities window and runs their jobs. Page 0 turns a
 * list of names into a coordinates file through Engines.ListToCoordinates, and its clickable panel
 * starts an outside program. Page 1 runs one of two registration engines and fills read-only
 * result fields. Page 2 loads an electrode file into a list, draws the selected electrode and
 * saves the images. Each job refuses to start while JobRunning, holds a TJobGuard on the browser's
 * job window, refreshes the browser after success or exception, and reports an exception through
 * ShowJobEndMessage. Results reach the viewer only through the OpenInViewer callbacks, which are
 * set from outside.
 */
#include "uElectrodePages.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uBrowseFolder3.h"
#include "uElectrMaker1.h"
#include "uInitDir01.h"
#include "uPageKit.h"
#include "uRegisterElectrodes.h"
#include "uViewEl1.h"

namespace {
QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Sets the Window role. This shows only because Label1 fills its background
// (setAutoFillBackground), which paints with that role.
void SetLabelColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
}

// The panel's text. The click it invites is detected in TElectrNamesPage::eventFilter, not by a
// button.
const char* const Label1Text =
    "Alternatively, you can open the \"Electrode Maker\" program, using as templates the 10/20, 10/10, or 10/5 % "
    "systems. Click this panel to execute the program. When you're finished, you can close it.";
}  // namespace

// ---------------------------------------------------------------- page 0

TElectrNamesEngines DefaultElectrNamesEngines() {
    TElectrNamesEngines e;
    // A fresh TElectrMaker1 is built for each call, so no maker state carries from one run to the
    // next.
    e.ListToCoordinates = [](const std::string& listFile, const std::string& outFile) {
        TElectrMaker1 maker;
        return maker.ElectrodeListToCoordinates(listFile, outFile);
    };
    return e;
}

TElectrNamesPage::TElectrNamesPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("ElectrNamesPage");
    auto* box = new QGroupBox("Electrode names to coordinates", this);
    box->setObjectName("ElectrNamesBox");
    FNElctrdLst = new TSingleFileField(browser, "FNElctrdLst", "File with electrode names", "Drop file with list here",
                                       box);
    // Dropping a list proposes an output name at once. Clicking Go without a drop leaves the
    // output field as the user left it.
    FNElctrdLst->OnDropped = [this](const QString& path) { FNElctrdLstDropped(path); };
    FNElctrdCoord1 = new TLabeledEdit("FNElctrdCoord1", "Output file with electrode coordinates", box);
    ChngSaveButt1 = MakeButton("ChngSaveButt1", "Change output file name", box);
    ClrNamesButt1 = MakeButton("ClrNamesButt1", "Clear names", box);
    GoElctrdLst = MakeButton("GoElctrdLst", "Go", box);
    GoElctrdLst->setMinimumSize(120, 36);
    ViewElPage1 = MakeButton("ViewElPage1", "View output file with electrodes", box);
    ViewElPage1->setMinimumHeight(36);

    Label1Panel = new QFrame(box);
    Label1Panel->setObjectName("Label1Panel");
    Label1Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Label1Panel->setLineWidth(2);
    Label1 = new QLabel(Label1Text, Label1Panel);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    // Background fill, hand cursor and event filter together make the label act as a button whose
    // colour follows the press.
    Label1->setAutoFillBackground(true);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setMinimumHeight(70);
    SetLabelColour(Label1, QColor(224, 224, 224));
    // This page filters Label1's events, so press and release reach eventFilter before the label
    // sees them.
    Label1->installEventFilter(this);
    auto* panelLayout = new QVBoxLayout(Label1Panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(Label1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ChngSaveButt1);
    buttons->addWidget(ClrNamesButt1);
    buttons->addStretch(1);
    auto* run = new QHBoxLayout;
    run->addWidget(GoElctrdLst);
    run->addWidget(ViewElPage1);
    run->addStretch(1);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(FNElctrdLst);
    boxLayout->addWidget(FNElctrdCoord1);
    boxLayout->addLayout(buttons);
    boxLayout->addSpacing(12);
    boxLayout->addLayout(run);
    boxLayout->addSpacing(24);
    boxLayout->addWidget(Label1Panel);
    boxLayout->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(ChngSaveButt1, &QPushButton::clicked, this, &TElectrNamesPage::ChngSaveButt1Click);
    connect(ClrNamesButt1, &QPushButton::clicked, this, &TElectrNamesPage::ClrNamesButt1Click);
    connect(GoElctrdLst, &QPushButton::clicked, this, &TElectrNamesPage::GoElctrdLstClick);
    connect(ViewElPage1, &QPushButton::clicked, this, &TElectrNamesPage::ViewElPage1Click);
}

void TElectrNamesPage::FNElctrdLstDropped(const QString& path) {
    // The output name comes from the dropped list's path with extension ".sxyz", through
    // FirstFreeNumberedName.
    FNElctrdCoord1->setText(QStr(FirstFreeNumberedName(StdStr(path), ".sxyz")));
}

void TElectrNamesPage::ChngSaveButt1Click() {
    // The dialog opens in the shell tree's current folder with the current output name filled in.
    TFileChoice choice = SaveDialog1(2, "Output file with electrode coordinates", "sxyz");
    choice.InitialDir = browser_->TreeFolder();
    choice.FileName = StdStr(FNElctrdCoord1->text());
    std::string name;
    // A cancelled dialog leaves the output field unchanged.
    if (!UI().ChooseSaveFile(choice, name)) return;
    // The extension is forced whatever the user typed. For example, "head.txt" becomes
    // "head.sxyz".
    FNElctrdCoord1->setText(QStr(ChangeFileExt(name, ".sxyz")));
}

void TElectrNamesPage::ClrNamesButt1Click() {
    FNElctrdLst->setText(QString());
    FNElctrdCoord1->setText(QString());
}

void TElectrNamesPage::GoElctrdLstClick() {
    if (JobRunning()) return;
    const std::string list = StdStr(FNElctrdLst->text());
    const std::string out = StdStr(FNElctrdCoord1->text());
    // The list is checked before the output, and this warning does not name the file.
    if (!FileExistsNonEmpty(list)) {
        ShowWarning("Can't read electrode names");
        return;
    }
    std::string reason;
    if (!CanCreateFile(out, &reason)) {
        // An empty output name is reported with NoOutputNameReason instead of the reason
        // CanCreateFile gave.
        ShowWarning(WithReason("Can't create electrode coordinates", out.empty() ? NoOutputNameReason : reason));
        return;
    }
    // The guard lasts to the end of the method, so it covers the engine call, the refresh and the
    // end message.
    TJobGuard guard(browser_->JobWindow());
    bool written = false;
    try {
        const TEventsScope events(browser_->JobProgress());  // while its parallel loops compute
        written = Engines.ListToCoordinates(list, out);
    } catch (const std::exception& e) {
        browser_->RefreshButtClick();
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
        return;
    }
    browser_->RefreshButtClick();
    // A refused list has shown the maker's own message.
    if (written) ShowJobEndMessage("Finished");
}

void TElectrNamesPage::ViewElPage1Click() {
    const QString out = FNElctrdCoord1->text();
    // An empty name and a missing or empty file get separate warnings. Only an existing, non-empty
    // file is opened.
    if (out.isEmpty()) {
        ShowWarning("Create an electrode coordinates file");
        return;
    }
    if (!FileExistsNonEmpty(StdStr(out))) {
        ShowWarning("Create the electrode coordinates file first [click Go]");
        return;
    }
    // With no OpenInViewer set, the click does nothing.
    if (OpenInViewer) OpenInViewer(out);
}

void TElectrNamesPage::Label1Click() {
    // A failed start gives an error and changes nothing else on the page.
    if (!RunShell("ElecCoordTool1", "", ParentDir + "303-ElecCoordToolFromTemplate/"))
        ShowError("Can't open the electrode maker.");
}

// White while pressed, and back on release to the grey of 224 that the constructor set.
void TElectrNamesPage::Label1MouseDown() { SetLabelColour(Label1, QColor(255, 255, 255)); }
void TElectrNamesPage::Label1MouseUp() { SetLabelColour(Label1, QColor(224, 224, 224)); }

// A click is a press and then a release inside the label. Press and release are consumed. Leave
// resets the pressed state and is passed on. For example, pressing, dragging out and releasing
// outside gives Leave, which clears labelPressed_, so nothing runs.
bool TElectrNamesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            labelPressed_ = true;
            Label1MouseDown();
            return true;
        case QEvent::MouseButtonRelease: {
            // The release position is in Label1's own coordinates, which is the frame its rect()
            // uses.
            const bool click =
                labelPressed_ && Label1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
            labelPressed_ = false;
            Label1MouseUp();
            if (click) Label1Click();
            return true;
        }
        case QEvent::Leave:
            labelPressed_ = false;
            Label1MouseUp();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- page 1

TRegistrationEngines DefaultRegistrationEngines() {
    TRegistrationEngines e;
    // The engine fills the result through out-parameters.
    e.Real = [](const std::string& landmarks, const std::string& electrodes) {
        TRegistrationResult r;
        RegisterRealElectrodes(landmarks, electrodes, r.FinalFile, r.GoodnessFile, r.AffineFile, r.MeanError,
                               r.WorstError, r.WorstElectrode);
        return r;
    };
    e.Old = [](const std::string& xyz) {
        // The old route fills no AffineFile, so it stays empty.
        TRegistrationResult r;
        RegisterOldXyzElectrodes(xyz, r.FinalFile, r.GoodnessFile, r.MeanError, r.WorstError, r.WorstElectrode);
        return r;
    };
    return e;
}

TRegistrationPage::TRegistrationPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("RegistrationPage");
    auto* box = new QGroupBox("Registering real electrodes", this);
    box->setObjectName("RegistrationBox");

    // The two radios are in one exclusive QButtonGroup. Realistic is checked, so only its two file
    // fields start visible, and OldTmxEcFn is hidden below.
    auto* typeBox = new QGroupBox("Type of real electrode coordinates : ", box);
    typeBox->setObjectName("RealEcTypeBox");
    OldTmxEcButt = new QRadioButton("Old TOMIRA electrode coordinates", typeBox);
    OldTmxEcButt->setObjectName("OldTmxEcButt");
    OldTmxEcButt->setToolTip("\"*.xyz\" file as created/used by older TOMIRA-VESK software");
    OldTmxEcButt->setStatusTip(OldTmxEcButt->toolTip());
    RealEcButt = new QRadioButton("Arbitrary realistic coordinates (landmarks and recording electrodes)", typeBox);
    RealEcButt->setObjectName("RealEcButt");
    RealEcButt->setToolTip("Two \"*.sxyz\" files: landmarks and recording electrodes");
    RealEcButt->setStatusTip(RealEcButt->toolTip());
    RealEcButt->setChecked(true);
    auto* typeGroup = new QButtonGroup(typeBox);
    typeGroup->addButton(OldTmxEcButt);
    typeGroup->addButton(RealEcButt);
    auto* typeLayout = new QVBoxLayout(typeBox);
    typeLayout->addWidget(OldTmxEcButt);
    typeLayout->addWidget(RealEcButt);
    HelpImage1 = new THelpImage("HelpImage1", "0003/0003.htm", box);

    OldTmxEcFn = new TSingleFileField(browser, "OldTmxEcFn", "File with old TOMIRA electrode coordinates (*.xyz)",
                                      "Drop file with old TOMIRA electrode coordinates (*.xyz)", box);
    LandMarksFN = new TSingleFileField(browser, "LandMarksFN",
                                       "File with realistic coordinates for 5 fixed landmarks (*.sxyz)",
                                       "Drop file with realistic coordinates for 5 fixed landmarks (*.sxyz)", box);
    RealEcFn = new TSingleFileField(
        browser, "RealEcFn", "File with realistic coordinates for cephalic recording electrodes (*.sxyz)",
        "Drop file with realistic coordinates for cephalic recording electrodes (*.sxyz)", box);
    // A drop into any of the three fields clears the shown results, so they never belong to other
    // input files.
    for (TSingleFileField* f : {OldTmxEcFn, LandMarksFN, RealEcFn})
        f->OnDropped = [this](const QString&) { OldTmxEcFnDropped(); };
    OldTmxEcFn->hide();

    ClrButt3 = MakeButton("ClrButt3", "Clear file names", box);
    GoRealEC = MakeButton("GoRealEC", "Go", box);
    GoRealEC->setMinimumSize(120, 36);

    // Result fields are created read-only and hidden. They appear only after a successful run.
    auto readOnly = [box](const QString& name, const QString& caption) {
        auto* f = new TLabeledEdit(name, caption, box);
        f->Edit->setReadOnly(true);
        f->hide();
        return f;
    };
    RegistFN1 = readOnly("RegistFN1",
                         "Created electrode coordinates. MNI registered with 12-param affine transf. Double click to "
                         "view.");
    RegistFN2 = readOnly("RegistFN2",
                         "Created electrode coordinates. MNI registered (additional splines). Double click to view.");
    RegistErr1 = readOnly("RegistErr1", "Mean error (mm)");
    RegistWorstEl = readOnly("RegistWorstEl", "Worst electrode");
    RegistErr2 = readOnly("RegistErr2", "Max error (mm)");
    RegistFN3 = readOnly("RegistFN3", "Additional output text file with goodness-of-fit information");
    // Double-clicks on these two edits open the files. See eventFilter.
    RegistFN1->Edit->installEventFilter(this);
    RegistFN2->Edit->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(typeBox, 1);
    top->addWidget(HelpImage1, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClrButt3);
    buttons->addStretch(1);
    buttons->addWidget(GoRealEC);
    auto* errors = new QHBoxLayout;
    errors->addWidget(RegistErr1);
    errors->addWidget(RegistWorstEl);
    errors->addWidget(RegistErr2);
    errors->addStretch(1);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addLayout(top);
    boxLayout->addWidget(OldTmxEcFn);
    boxLayout->addWidget(LandMarksFN);
    boxLayout->addWidget(RealEcFn);
    boxLayout->addLayout(buttons);
    boxLayout->addSpacing(12);
    boxLayout->addWidget(RegistFN1);
    boxLayout->addWidget(RegistFN2);
    boxLayout->addLayout(errors);
    boxLayout->addWidget(RegistFN3);
    boxLayout->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(OldTmxEcButt, &QRadioButton::clicked, this, &TRegistrationPage::OldTmxEcButtClick);
    connect(RealEcButt, &QRadioButton::clicked, this, &TRegistrationPage::RealEcButtClick);
    connect(ClrButt3, &QPushButton::clicked, this, &TRegistrationPage::ClrButt3Click);
    connect(GoRealEC, &QPushButton::clicked, this, &TRegistrationPage::GoRealECClick);
}

void TRegistrationPage::HideResults() {
    // Texts are cleared as well as hidden, so no old value comes back when a field is shown again.
    for (TLabeledEdit* f : {RegistFN1, RegistFN2, RegistErr1, RegistWorstEl, RegistErr2, RegistFN3}) {
        f->setText(QString());
        f->hide();
    }
}

void TRegistrationPage::OldTmxEcFnDropped() { HideResults(); }

void TRegistrationPage::ClrButt3Click() {
    for (TSingleFileField* f : {OldTmxEcFn, LandMarksFN, RealEcFn}) f->setText(QString());
    HideResults();
}

void TRegistrationPage::RealEcButtClick() {
    // Switching the type clears every name and result before showing the fields of the chosen
    // route.
    ClrButt3Click();
    OldTmxEcFn->hide();
    LandMarksFN->show();
    RealEcFn->show();
}

void TRegistrationPage::OldTmxEcButtClick() {
    ClrButt3Click();
    OldTmxEcFn->show();
    LandMarksFN->hide();
    RealEcFn->hide();
}

void TRegistrationPage::GoRealECClick() {
    if (JobRunning()) return;
    const bool old = OldTmxEcButt->isChecked();
    // Only non-empty names are checked here. Whether the files exist and can be read is left to
    // the engine, whose exceptions are caught below.
    if (old && OldTmxEcFn->text().isEmpty()) {
        ShowWarning("Select a file with old TOMIRA electrode coordinates (*.xyz)");
        return;
    }
    if (!old && LandMarksFN->text().isEmpty()) {
        ShowWarning("Select a file with realistic coordinates for 5 fixed landmarks (*.sxyz)");
        return;
    }
    if (!old && RealEcFn->text().isEmpty()) {
        ShowWarning("Select a file with realistic coordinates for cephalic recording electrodes (*.sxyz)");
        return;
    }
    // Results are hidden before the run, so a failure leaves none on show.
    HideResults();
    TRegistrationResult r;
    TJobGuard guard(browser_->JobWindow());
    try {
        const TEventsScope events(browser_->JobProgress());  // while its parallel loops compute
        r = old ? Engines.Old(StdStr(OldTmxEcFn->text()))
                : Engines.Real(StdStr(LandMarksFN->text()), StdStr(RealEcFn->text()));
    } catch (const std::exception& e) {
        // A failure, or a Stop read in the commit of its files: none stays.
        browser_->RefreshButtClick();
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
        return;
    }
    // Only the realistic route has an affine file. On the old route RegistFN1 stays empty from
    // HideResults and is hidden by setVisible below.
    if (!old) RegistFN1->setText(QStr(r.AffineFile));
    RegistFN2->setText(QStr(r.FinalFile));
    RegistFN3->setText(QStr(r.GoodnessFile));
    // The errors are long double values in mm, shown through GeneralText. The worst electrode is
    // shown as a plain integer.
    RegistErr1->setText(QStr(GeneralText(r.MeanError)));
    RegistErr2->setText(QStr(GeneralText(r.WorstError)));
    RegistWorstEl->setText(QString::number(r.WorstElectrode));
    for (TLabeledEdit* f : {RegistFN2, RegistFN3, RegistErr1, RegistErr2, RegistWorstEl}) f->show();
    RegistFN1->setVisible(!old);
    browser_->RefreshButtClick();
}

void TRegistrationPage::RegistFN1DblClick() {
    // RegistFN1 is hidden on the old route and a hidden edit gets no double-click, so this opens
    // only an affine file that is on show.
    if (OpenInViewer) OpenInViewer(RegistFN1->text());
}

void TRegistrationPage::RegistFN2DblClick() {
    if (OpenInViewer) OpenInViewer(RegistFN2->text());
}

bool TRegistrationPage::eventFilter(QObject* watched, QEvent* event) {
    // Double-clicks on the two result edits are consumed. Every other event goes on to the base
    // class.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == RegistFN1->Edit) {
            RegistFN1DblClick();
            return true;
        }
        if (watched == RegistFN2->Edit) {
            RegistFN2DblClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- page 2

TElectrViewerPage::TElectrViewerPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("ElectrViewerPage");
    auto* box = new QGroupBox("Electrodes viewer", this);
    box->setObjectName("ElectrViewerBox");
    FnEcView = new TSingleFileField(browser, "FnEcView", "Electrode coordinates (MNI space, mm) (drop file here):",
                                    "Drop file here", box);
    // Read-only, so a name enters only by a drop or by ShowFile.
    FnEcView->Edit->setReadOnly(true);
    FnEcView->OnDropped = [this](const QString& path) { ShowFile(path); };
    EviewerImage = new QLabel(box);
    EviewerImage->setObjectName("EviewerImage");
    EviewerImage->setToolTip("Electrode images");
    EviewerImage->setStatusTip("Electrode images");
    // The picture has a fixed size, and the list below gets the same fixed height so that the two
    // line up.
    EviewerImage->setFixedSize(ViewerWidth, ViewerHeight);
    EviewerImage->setFrameStyle(QFrame::NoFrame);
    EviewerLst = new QListWidget(box);
    EviewerLst->setObjectName("EviewerLst");
    EviewerLst->setToolTip("Select electrode to display");
    EviewerLst->setStatusTip("Select electrode to display");
    EviewerLst->setSelectionMode(QAbstractItemView::SingleSelection);
    // Beside the picture in the page area of a 1280-pixel window; wider
    // windows give it the rest of the row.
    EviewerLst->setMinimumWidth(120);
    EviewerLst->setFixedHeight(ViewerHeight);
    ClrEviewer = MakeButton("ClrEviewer", "Clear", box);
    SaveEviewer = MakeButton("SaveEviewer", "Save images", box);

    auto* picture = new QHBoxLayout;
    picture->addWidget(EviewerImage);
    picture->addWidget(EviewerLst, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClrEviewer);
    buttons->addWidget(SaveEviewer);
    buttons->addStretch(1);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(FnEcView);
    boxLayout->addLayout(picture);
    boxLayout->addLayout(buttons);
    boxLayout->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    // DrawElectrode runs on each selection change, including changes made by code, which is why
    // ClrEviewerClick blocks the list while clearing.
    connect(EviewerLst, &QListWidget::itemSelectionChanged, this, &TElectrViewerPage::EviewerLstClick);
    connect(ClrEviewer, &QPushButton::clicked, this, &TElectrViewerPage::ClrEviewerClick);
    connect(SaveEviewer, &QPushButton::clicked, this, &TElectrViewerPage::SaveEviewerClick);
}

void TElectrViewerPage::ShowFile(const QString& fileName) {
    // The name is shown before loading and cleared again if the load throws.
    FnEcView->setText(fileName);
    try {
        LoadElectrodeFile(StdStr(fileName), EviewerLst);
    } catch (const std::exception& e) {
        // Nothing of an unusable file stays in the viewer.
        FnEcView->setText(QString());
        EviewerLst->clear();
        ClearElectrodeViewer();
        ShowError(e.what());
        return;
    }
    // Focus goes to the list only after a successful load.
    EviewerLst->setFocus();
}

void TElectrViewerPage::EviewerLstClick() { DrawElectrode(EviewerLst); }

void TElectrViewerPage::ClrEviewerClick() {
    {
        // clear() would emit itemSelectionChanged and call DrawElectrode on an empty list. The
        // blocker lets signals through again at the end of its scope.
        const QSignalBlocker block(EviewerLst);
        EviewerLst->clear();
    }
    FnEcView->setText(QString());
    ClearElectrodeViewer();
}

void TElectrViewerPage::SaveEviewerClick() {
    if (JobRunning()) return;
    if (FnEcView->text().isEmpty()) {
        ShowWarning("Select an electrode coordinates file");
        return;
    }
    browser_->RefreshButtClick();
    std::string folder;
    // A cancelled folder choice returns before any job starts.
    if (!SelectFolder("Select folder for saving images", browser_->TreeFolder(), folder)) return;
    {
        // The guard's inner scope ends before the final refresh and ShowTreeFolder, so those run
        // after the guard has ended.
        TJobGuard guard(browser_->JobWindow());
        try {
            SaveElectrodeImages(browser_->JobProgress(), folder, EviewerLst);
        } catch (const std::exception& e) {
            // On an exception the browser is refreshed and the message shown, and the folder is
            // not shown in the tree.
            browser_->RefreshButtClick();
            ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
            return;
        }
    }
    browser_->RefreshButtClick();
    // With no ShowTreeFolder set, the saved folder is not shown.
    if (ShowTreeFolder) ShowTreeFolder(folder);
}
