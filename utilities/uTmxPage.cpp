/*
 * Builds the page that turns an electrode-coordinate file into a transformation-matrix file. The
 * constructor lays out the file fields, the regularisation choices and the tomography choice, and
 * wires the clicks; the radio handlers only show or hide the inputs that belong to each choice.
 * Button1Click checks the numbers and the output names, then runs one of two engines from Engines
 * under a job guard: the standardized route, which gets every regularisation flag, or the exact
 * route through the embedded TeTmx037 frame. OutputNames gives the files a run should write, and
 * both the Stop handler and FinishMessage check them afterwards.
 */
#include "uTmxPage.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "TextNum.h"
#include "eTmxFrame037.h"
#include "eTmxFrame037Engine.h"
#include "fReadNum.h"
#include "uInitDir01.h"
#include "uPageKit.h"
#include "uTMs05.h"

// The output name with its extension changed, once per SNR, in the order 1, 10, 100, 1000: four
// names in all.
std::vector<std::string> AutomaticOutputNames(const std::string& outputFile) {
    std::vector<std::string> names;
    for (const char* snr : {"1", "10", "100", "1000"})
        names.push_back(ChangeFileExt(outputFile, std::string("-SNR") + snr + ".spinv"));
    return names;
}

// Standardized forwards every argument, in the same order, to ComputeStandardizedInverse; a test
// can replace either member of Engines.
TTmxEngines DefaultTmxEngines() {
    TTmxEngines e;
    e.Standardized = [](const std::string& electrodes, const std::string& output, TProgress& progress,
                        long double relative, long double snr, bool none, bool rel, bool toMean, bool snrMode,
                        bool automatic) {
        ComputeStandardizedInverse(electrodes, output, progress, relative, snr, none, rel, toMean, snrMode,
                                   automatic);
    };
    e.Exact = [](TeTmx037* frame, const TExactInputs& s, TProgress& progress) {
        // The frame's inputs as the page sets them; the page runs the job
        // itself so that its final message can name the file written.
        frame->Inputs = s;
        frame->RunExactJob(progress);
    };
    return e;
}

TTmxPage::TTmxPage(TShellBrowser* browser, QWidget* parent)
    : QWidget(parent), Engines(DefaultTmxEngines()), browser_(browser) {
    setObjectName("TmxPage");
    auto* box = new QGroupBox("Electrode coordinates to transformation matrix", this);
    box->setObjectName("TmxBox");

    FNElctrdCoord2 = new TSingleFileField(browser, "FNElctrdCoord2", "File with electrode coordinates",
                                          "Drop electrodes here", box);
    // Dropping an electrode file proposes a fresh numbered .spinv name as the output.
    FNElctrdCoord2->OnDropped = [this](const QString& path) { FNElctrdCoord2Dropped(path); };
    FNtm2 = new TLabeledEdit("FNtm2", "Output file with transformation matrix", box);
    ChngSaveButt2 = new QPushButton("Change output file name", box);
    ChngSaveButt2->setObjectName("ChngSaveButt2");
    ClrNamesButt2 = new QPushButton("Clear names", box);
    ClrNamesButt2->setObjectName("ClrNamesButt2");

    // Regularisation.
    auto* regBox = new QGroupBox("Choose regularization method", box);
    regBox->setObjectName("RegBox");
    NoRegChk = new QRadioButton("None", regBox);
    NoRegChk->setObjectName("NoRegChk");
    NoRegChk->setChecked(true);
    SNRRegChk = new QRadioButton("Specify SNR (SignalPower/NoiseVariance)", regBox);
    SNRRegChk->setObjectName("SNRRegChk");
    RelRegChk = new QRadioButton("Specify relative regularization parameter", regBox);
    RelRegChk->setObjectName("RelRegChk");
    AutoRegChk = new QRadioButton("Automatic", regBox);
    AutoRegChk->setObjectName("AutoRegChk");
    // The button group makes the four regularisation choices exclusive.
    auto* regGroup = new QButtonGroup(regBox);
    for (auto* r : {NoRegChk, SNRRegChk, RelRegChk, AutoRegChk}) regGroup->addButton(r);

    RelRegPanel = new QFrame(regBox);
    RelRegPanel->setObjectName("RelRegPanel");
    RelRegPanel->setFrameShape(QFrame::StyledPanel);
    RegTxt = new TReadNum(RelRegPanel, "Relative regularization parameter", "0");
    RegTxt->setObjectName("RegTxt");
    RegTr = new QRadioButton("Will multiply Tr/Ne", RelRegPanel);
    RegTr->setObjectName("RegTr");
    RegTr->setChecked(true);
    RegEig = new QRadioButton("Will multiply Largest Eigenvalue", RelRegPanel);
    RegEig->setObjectName("RegEig");
    auto* multGroup = new QButtonGroup(RelRegPanel);
    multGroup->addButton(RegTr);
    multGroup->addButton(RegEig);
    // The parameter above its two multipliers: side by side they would be
    // wider than the page area of a 1280-pixel window beside the tomography box.
    auto* relLayout = new QVBoxLayout(RelRegPanel);
    relLayout->addWidget(RegTxt);
    relLayout->addWidget(RegTr);
    relLayout->addWidget(RegEig);
    // The relative-parameter panel stays hidden until RelRegChk is clicked.
    RelRegPanel->hide();

    // Button1Click rejects an SNR of 0 even when SNR is not the chosen mode, so this hidden
    // default must stay positive.
    SNRtxt = new TReadNum(regBox, "SNR (SignalPower/NoiseVariance)", "1.0e30");
    SNRtxt->setObjectName("SNRtxt");
    SNRtxt->hide();

    auto* regLayout = new QVBoxLayout(regBox);
    regLayout->addWidget(NoRegChk);
    regLayout->addWidget(SNRRegChk);
    regLayout->addWidget(RelRegChk);
    regLayout->addWidget(AutoRegChk);
    regLayout->addWidget(RelRegPanel);
    regLayout->addWidget(SNRtxt);
    regLayout->addStretch(1);

    // Tomography.
    auto* tomoBox = new QGroupBox(" Select a zero-error tomography : ", box);
    tomoBox->setObjectName("TomoBox");
    sTmxButt = new QRadioButton("standardized TOMIRA", tomoBox);
    sTmxButt->setObjectName("sTmxButt");
    sTmxButt->setChecked(true);
    eTmxButt = new QRadioButton("exact TOMIRA", tomoBox);
    eTmxButt->setObjectName("eTmxButt");
    auto* tomoLayout = new QVBoxLayout(tomoBox);
    tomoLayout->addWidget(sTmxButt);
    tomoLayout->addWidget(eTmxButt);
    tomoLayout->addStretch(1);

    // The exact-matrix frame, shown only while an exact matrix is computed.
    Panel8 = new QFrame(box);
    Panel8->setObjectName("Panel8");
    Panel8->setFrameShape(QFrame::StyledPanel);
    eTmx0371 = new TeTmx037(Panel8);
    eTmx0371->setObjectName("eTmx0371");
    // The frame's Owner is the browser's job window.
    eTmx0371->Owner = browser->JobWindow();
    auto* p8 = new QVBoxLayout(Panel8);
    p8->addWidget(eTmx0371);
    Panel8->hide();

    HelpImage2 = new THelpImage("HelpImage2", "0005/0005.htm", box);
    Button1 = new QPushButton("Go", box);
    Button1->setObjectName("Button1");
    Button1->setMinimumSize(120, 36);

    auto* names = new QGridLayout;
    names->addWidget(FNElctrdCoord2, 0, 0, 1, 3);
    names->addWidget(FNtm2, 1, 0, 1, 3);
    names->addWidget(ChngSaveButt2, 2, 0);
    names->addWidget(ClrNamesButt2, 2, 1);
    names->setColumnStretch(2, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(regBox, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(tomoBox);
    auto* helpRow = new QHBoxLayout;
    helpRow->addStretch(1);
    helpRow->addWidget(HelpImage2);
    right->addLayout(helpRow);
    right->addStretch(1);
    right->addWidget(Button1, 0, Qt::AlignRight);
    options->addLayout(right);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addLayout(names);
    boxLayout->addLayout(options);
    boxLayout->addWidget(Panel8, 0, Qt::AlignLeft);
    boxLayout->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(ChngSaveButt2, &QPushButton::clicked, this, &TTmxPage::ChngSaveButt2Click);
    connect(ClrNamesButt2, &QPushButton::clicked, this, &TTmxPage::ClrNamesButt2Click);
    connect(NoRegChk, &QRadioButton::clicked, this, &TTmxPage::NoRegChkClick);
    // Automatic shares the None handler, since neither of them needs a typed value.
    connect(AutoRegChk, &QRadioButton::clicked, this, &TTmxPage::NoRegChkClick);
    connect(SNRRegChk, &QRadioButton::clicked, this, &TTmxPage::SNRRegChkClick);
    connect(RelRegChk, &QRadioButton::clicked, this, &TTmxPage::RelRegChkClick);
    connect(eTmxButt, &QRadioButton::clicked, this, &TTmxPage::eTmxButtClick);
    connect(sTmxButt, &QRadioButton::clicked, this, &TTmxPage::sTmxButtClick);
    connect(Button1, &QPushButton::clicked, this, &TTmxPage::Button1Click);
}

void TTmxPage::FNElctrdCoord2Dropped(const QString& path) {
    FNtm2->setText(QStr(FirstFreeNumberedName(StdStr(path), ".spinv")));
}

// The dialog starts in the browser's tree folder with the current name, and the chosen name always
// gets the .spinv extension; cancelling changes nothing.
void TTmxPage::ChngSaveButt2Click() {
    TFileChoice choice = SaveDialog1(3, "Output file with transformation matrix", "spinv");
    choice.InitialDir = browser_->TreeFolder();
    choice.FileName = StdStr(FNtm2->text());
    std::string name;
    if (!UI().ChooseSaveFile(choice, name)) return;
    FNtm2->setText(QStr(ChangeFileExt(name, ".spinv")));
}

void TTmxPage::ClrNamesButt2Click() {
    FNElctrdCoord2->setText(QString());
    FNtm2->setText(QString());
}

void TTmxPage::NoRegChkClick() {
    RelRegPanel->hide();
    SNRtxt->hide();
}

void TTmxPage::SNRRegChkClick() {
    RelRegPanel->hide();
    SNRtxt->show();
}

void TTmxPage::RelRegChkClick() {
    RelRegPanel->show();
    SNRtxt->hide();
}

// The exact route has no automatic mode. If Automatic was chosen, the page falls back to None and
// hides its fields before hiding the option.
void TTmxPage::eTmxButtClick() {
    if (AutoRegChk->isChecked()) {
        NoRegChk->setChecked(true);
        NoRegChkClick();
    }
    AutoRegChk->hide();
}

// Showing Automatic again does not select it.
void TTmxPage::sTmxButtClick() { AutoRegChk->show(); }

// An empty output gives an empty list, which Button1Click treats as invalid. The exact route
// writes one derived name, automatic mode writes the four SNR names, and any other mode writes the
// name as typed.
std::vector<std::string> TTmxPage::OutputNames() const {
    const std::string out = StdStr(FNtm2->text());
    if (out.empty()) return {};
    if (eTmxButt->isChecked()) return {ExactOutputName(out)};
    if (AutoRegChk->isChecked()) return AutomaticOutputNames(out);
    return {out};
}

// Every expected file must exist and be non-empty. The first one missing gives an error in place
// of the "Finished" list.
void TTmxPage::FinishMessage(const std::vector<std::string>& names) {
    std::string message = "Finished";
    for (const auto& n : names) {
        if (!FileExistsNonEmpty(n)) {
            ShowJobEndMessage("Can't write " + n, TMessageKind::Error);
            return;
        }
        message += "\n" + n;
    }
    ShowJobEndMessage(message);
}

// Checks run in this order: no job already running, both numbers, the output names, the
// electrodes; only then the run. Both numbers are checked whichever mode is chosen.
void TTmxPage::Button1Click() {
    if (JobRunning()) return;
    long double relative = 0, snr = 0;
    if (!RegTxt->ReadExtValue(relative, 1e300L, 0)) {
        ShowWarning("Invalid relative regularization (>=0)");
        return;
    }
    if (!SNRtxt->ReadExtValue(snr, 1e300L, 0) || snr == 0) {
        ShowWarning("Invalid SNR [(SignalVariance/NoiseVaraince)>0]");
        return;
    }
    // The names actually written must be new files (the exact route and the
    // automatic mode write names derived from the output name).
    const std::vector<std::string> outputs = OutputNames();
    // An empty list fails. The && stops checking at the first bad name, so reason belongs to that
    // name.
    bool outputsOk = !outputs.empty();
    std::string reason;
    for (const auto& n : outputs) outputsOk = outputsOk && CanCreateNewFile(n, &reason);
    if (!outputsOk) {
        ShowWarning(WithReason("Incorrect output filename or file exists", reason));
        return;
    }
    const std::string electrodes = StdStr(FNElctrdCoord2->text());
    if (!FileExistsNonEmpty(electrodes)) {
        ShowWarning("Can't read electrodes");
        return;
    }
    const std::string output = StdStr(FNtm2->text());

    // The guard spans the whole run, including the exception handlers below.
    TJobGuard guard(browser_->JobWindow());
    try {
        if (eTmxButt->isChecked()) {
            Panel8->show();
            panel8Shown_ = true;
            TExactInputs s;
            // RegValue carries the relative parameter or the SNR, depending on the mode, and stays
            // 0 for None.
            s.RegValue = 0;
            s.OutputFileName = output;
            s.NoRegularization = NoRegChk->isChecked();
            // Relative-to-mean holds only when the relative mode and the Tr/Ne multiplier are both
            // chosen.
            s.RelativeToMean = RelRegChk->isChecked() && RegTr->isChecked();
            s.SnrMode = SNRRegChk->isChecked();
            s.ElectrodeFileName = electrodes;
            if (RelRegChk->isChecked()) s.RegValue = relative;
            if (SNRRegChk->isChecked()) s.RegValue = snr;
            lastExact_ = s;
            // The destructor of this local hides Panel8 on every exit from the block, including
            // exceptions, so the frame is visible only during the exact run.
            struct THidePanel {
                QFrame* panel;
                ~THidePanel() { panel->hide(); }
            } hide{Panel8};
            Engines.Exact(eTmx0371, s, browser_->JobProgress());
            // Refreshing the browser lets it list the new file.
            browser_->RefreshButtClick();
        } else {
            Engines.Standardized(electrodes, output, browser_->JobProgress(), relative, snr, NoRegChk->isChecked(),
                                 RelRegChk->isChecked(), RegTr->isChecked(), SNRRegChk->isChecked(),
                                 AutoRegChk->isChecked());
            browser_->RefreshButtClick();
        }
    } catch (const StmxStopped& e) {
        // The matrices written before the Stop are complete (the outputs are
        // new files: those that exist are this job's).
        browser_->JobProgress().EndProgress();
        browser_->RefreshButtClick();
        std::vector<std::string> kept;
        for (const auto& n : outputs)
            if (FileExistsNonEmpty(n)) kept.push_back(n);
        ShowJobEndMessage(StoppedJobMessage(e, {}, kept), TMessageKind::Warning);
        return;
    } catch (const std::exception& e) {
        browser_->JobProgress().EndProgress();
        browser_->RefreshButtClick();
        // JobEndKindOf chooses the message kind from the exception.
        ShowJobEndMessage(e.what(), JobEndKindOf(e));
        return;
    }
    // Reached only when the engine returned without throwing.
    FinishMessage(outputs);
}
