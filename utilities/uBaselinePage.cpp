/*
 * Builds the baseline-correction page and turns its choices into a file batch. The constructor
 * lays out the file list, four number entries, eight exclusive correction types and a hidden box
 * of special-transformation options. The type clicks clear the list, set its mask and show or hide
 * entries through ShowChoiceBoxes. GoButt7Click reads and checks the entries, then picks one
 * engine from Engines with its bound arguments and output suffix. It wraps that engine as a
 * per-line conversion and hands the list to RunListBatch, which fills lastReport_.
 * DefaultBaselineEngines binds each engine slot to its library call, passing the job's progress by
 * address.
 */
#include "uBaselinePage.h"

#include <QButtonGroup>
#include <QCheckBox>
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
#include "UserInterface.h"
#include "VoxelGrid.h"
#include "fReadNum.h"
#include "uCrsStuff17Convert.h"
#include "uPageKit.h"

TBaselineEngines DefaultBaselineEngines() {
    TBaselineEngines e;
    e.Erp = [](const std::string& in, const std::string& out, int ne, int nt, int first, int last,
               TProgress& progress) { BaselineCorrectErp(in, out, ne, nt, first, last, &progress); };
    e.Subtract = [](const std::string& in, const std::string& out, int nVox, int flag, int first, int last,
                    TProgress& progress) { BaselineSubtractStmx(in, out, nVox, flag, first, last, &progress); };
    e.Divide = [](const std::string& in, const std::string& out, int nVox, int flag, int first, int last,
                  TProgress& progress) { BaselineDivideStmx(in, out, nVox, flag, first, last, &progress); };
    e.Special = [](const std::string& in, const std::string& out, bool log, bool t, bool c, bool tc,
                   TProgress& progress) { TransformStmxSpecial(in, out, log, t, c, tc, &progress); };
    return e;
}

namespace {
// Creates a radio button with its caption and object name, owned by parent so Qt deletes it with
// the parent.
QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    return r;
}
}  // namespace

TBaselinePage::TBaselinePage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("BaselinePage");
    auto* box = new QGroupBox("Baseline correction", this);
    box->setObjectName("BaselineBox");

    TFileListNames names;
    names.Memo = "FileLst7";
    names.MemoCaption = "Files";
    names.MemoHint = "Drop files of identical data-type and size here";
    names.Clear = "ClearAllButt7";
    names.ClearCaption = "Clear all items";
    names.Mask = "FileMask7";
    names.MaskDefault = "*.txt";
    names.Subfolders = "IncldSubFlder7Chk";
    names.Counter = "NumFiles7";
    FileLst7Box = new TFileListBox(browser, names, box);

    NtTxt7 = new TReadNum(box, "Number of time frames per file");
    NtTxt7->setObjectName("NtTxt7");
    NeTxt7 = new TReadNum(box, "Number of electrodes");
    NeTxt7->setObjectName("NeTxt7");
    BeginBLtxt = new TReadNum(box, "Baseline begin (1...)");
    BeginBLtxt->setObjectName("BeginBLtxt");
    EndBLtxt = new TReadNum(box, "Baseline end");
    EndBLtxt->setObjectName("EndBLtxt");

    auto* typeBox = new QGroupBox("File type && baseline correction type:", box);
    typeBox->setObjectName("TypeBox7");
    ERP7chk = Radio(typeBox, "ERP7chk", "ERP");
    ERP7chk->setChecked(true);
    StmxTime7chk = Radio(typeBox, "StmxTime7chk", "sTOMIRA (time domain)");
    StmxClassFreq7chk = Radio(typeBox, "StmxClassFreq7chk", "sTOMIRA (classical freq. bands)");
    StmxDiscrtFreq7chk = Radio(typeBox, "StmxDiscrtFreq7chk", "sTOMIRA (discrete frequencies)");
    StmxTime7RelPowchk = Radio(typeBox, "StmxTime7RelPowchk", "sTOMIRA (time domain)");
    StmxClassFreq7RelPowchk = Radio(typeBox, "StmxClassFreq7RelPowchk", "sTOMIRA (classical freq. bands)");
    StmxDiscrtFreq7RelPowchk = Radio(typeBox, "StmxDiscrtFreq7RelPowchk", "sTOMIRA (discrete frequencies)");
    SpecialStmx7chk = Radio(typeBox, "SpecialStmx7chk", "Special sTOMIRA transformation");
    // The group keeps one of the eight types checked across both grid columns, with ERP checked at
    // the start.
    auto* choices = new QButtonGroup(typeBox);
    auto* subLabel = new QLabel("Baseline SUBTRACTION:", typeBox);
    subLabel->setObjectName("Label7a");
    auto* divLabel = new QLabel("Baseline DIVISION (rel. power type):", typeBox);
    divLabel->setObjectName("Label7b");
    auto* typeLayout = new QGridLayout(typeBox);
    typeLayout->addWidget(ERP7chk, 0, 0);
    typeLayout->addWidget(subLabel, 1, 0);
    typeLayout->addWidget(StmxTime7chk, 2, 0);
    typeLayout->addWidget(StmxClassFreq7chk, 3, 0);
    typeLayout->addWidget(StmxDiscrtFreq7chk, 4, 0);
    typeLayout->addWidget(divLabel, 1, 1);
    typeLayout->addWidget(StmxTime7RelPowchk, 2, 1);
    typeLayout->addWidget(StmxClassFreq7RelPowchk, 3, 1);
    typeLayout->addWidget(StmxDiscrtFreq7RelPowchk, 4, 1);
    typeLayout->addWidget(SpecialStmx7chk, 5, 0);
    for (auto* r : {ERP7chk, StmxTime7chk, StmxClassFreq7chk, StmxDiscrtFreq7chk, StmxTime7RelPowchk,
                    StmxClassFreq7RelPowchk, StmxDiscrtFreq7RelPowchk, SpecialStmx7chk})
        choices->addButton(r);

    BaseLineBox35 = new QGroupBox("Special sTOMIRA transformation:", box);
    BaseLineBox35->setObjectName("BaseLineBox35");
    LogTransfSpecial = new QCheckBox("Apply Log-transform", BaseLineBox35);
    LogTransfSpecial->setObjectName("LogTransfSpecial");
    DivTimeAve = Radio(BaseLineBox35, "DivTimeAve", "Subtract/divide time/freq-average");
    DivCrtxAve = Radio(BaseLineBox35, "DivCrtxAve", "Subtract/divide cortex-average");
    DivTimeCrtxAve = Radio(BaseLineBox35, "DivTimeCrtxAve", "Subtract/divide t/f and crtx-average");
    auto* specialLayout = new QVBoxLayout(BaseLineBox35);
    for (QWidget* wdg : std::initializer_list<QWidget*>{LogTransfSpecial, DivTimeAve, DivCrtxAve, DivTimeCrtxAve})
        specialLayout->addWidget(wdg);
    // Stays hidden until the special transformation is chosen; ShowChoiceBoxes toggles it.
    BaseLineBox35->hide();

    GoButt7 = new QPushButton("Go", box);
    GoButt7->setObjectName("GoButt7");
    GoButt7->setMinimumSize(120, 36);

    // The entries a correction type hides keep their places. Below the
    // correction types the options of the special transformation and Go:
    // the row fits the page area of a 1280-pixel window.
    auto* entries = new QVBoxLayout;
    for (QWidget* wdg : std::initializer_list<QWidget*>{NtTxt7, NeTxt7, BeginBLtxt, EndBLtxt}) {
        KeepPlaceWhenHidden(wdg);
        entries->addWidget(wdg);
    }
    entries->addStretch(1);
    auto* underTypes = new QHBoxLayout;
    underTypes->addWidget(BaseLineBox35, 0, Qt::AlignTop);
    underTypes->addStretch(1);
    underTypes->addWidget(GoButt7, 0, Qt::AlignBottom);
    auto* types = new QVBoxLayout;
    types->addWidget(typeBox, 0, Qt::AlignLeft);
    types->addLayout(underTypes, 1);
    auto* options = new QHBoxLayout;
    options->addLayout(entries);
    options->addLayout(types, 1);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(FileLst7Box, 1);
    boxLayout->addLayout(options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(ERP7chk, &QRadioButton::clicked, this, &TBaselinePage::ERP7chkClick);
    // All seven source-image types share one handler, so switching among them also clears the file
    // list.
    for (auto* r : {StmxTime7chk, StmxClassFreq7chk, StmxDiscrtFreq7chk, StmxTime7RelPowchk, StmxClassFreq7RelPowchk,
                    StmxDiscrtFreq7RelPowchk, SpecialStmx7chk})
        connect(r, &QRadioButton::clicked, this, &TBaselinePage::StmxTime7chkClick);
    connect(GoButt7, &QPushButton::clicked, this, &TBaselinePage::GoButt7Click);
}

// The special transformation takes no baseline range, so its options replace the begin and end
// entries; every other type shows the entries and hides the options.
void TBaselinePage::ShowChoiceBoxes() {
    const bool special = SpecialStmx7chk->isChecked();
    BaseLineBox35->setVisible(special);
    BeginBLtxt->setVisible(!special);
    EndBLtxt->setVisible(!special);
}

void TBaselinePage::ERP7chkClick() {
    // Clearing drops files listed for the previous type before the mask changes to ERP texts.
    FileLst7Box->ClearClick();
    NeTxt7->show();
    NtTxt7->show();
    FileLst7Box->SetMaskText("*.txt");
    ShowChoiceBoxes();
}

void TBaselinePage::StmxTime7chkClick() {
    FileLst7Box->ClearClick();
    // The frame and electrode entries are hidden because only the ERP engine takes them;
    // source-image runs get VoxelCount instead.
    NeTxt7->hide();
    NtTxt7->hide();
    FileLst7Box->SetMaskText("*.stmx");
    ShowChoiceBoxes();
}

void TBaselinePage::GoButt7Click() {
    // A second Go while a batch runs is ignored.
    if (JobRunning()) return;
    const bool special = SpecialStmx7chk->isChecked();
    const bool erp = ERP7chk->isChecked();
    int first = 0, last = 0, ne = 0, nt = 0;
    // The special transformation needs no baseline, so first and last stay 0 for it. The end is
    // read after the begin because the begin's value takes the place that 1 has in the begin's
    // read, bounding the end by the begin.
    if (!special) {
        if (!BeginBLtxt->ReadIntValue(first, 2147483647, 1)) return;
        if (!EndBLtxt->ReadIntValue(last, 2147483647, first)) return;
    }
    if (erp) {
        if (!NeTxt7->ReadIntValue(ne, 512, 1)) return;
        if (!NtTxt7->ReadIntValue(nt, 8192, 16)) return;
        // Only ERP files are checked against the range here: with nt = 100, first = 1 and last =
        // 120 the warning stops the run. Source-image baselines that don't fit are refused per
        // file by the engines, and the batch goes on.
        if (nt < first || nt < last) {
            ShowWarning("Incorrect values for time frames and baselines");
            return;
        }
    }
    const bool log = LogTransfSpecial->isChecked(), timeAve = DivTimeAve->isChecked(),
               cortexAve = DivCrtxAve->isChecked(), bothAve = DivTimeCrtxAve->isChecked();
    // The log checkbox and the three radios can all be unset, so at least one of the four must be
    // chosen before a run.
    if (special && !(log || timeAve || cortexAve || bothAve)) {
        ShowWarning("Select an option for special sTOMIRA transformation");
        return;
    }
    std::vector<std::string> lines;
    if (!FileLst7Box->ReadLines("Can't read files", lines)) return;

    // The choice decides the engine, the frame-count flag and the suffix.
    const TBaselineEngines engines = Engines;
    std::function<void(const std::string&, const std::string&, TProgress&)> run;
    const int vox = VoxelCount;
    // Sets run to Divide or Subtract with the voxel count, the frame-count flag and the baseline
    // range bound in.
    auto stmx = [&](bool divide, int flag) {
        auto engine = divide ? engines.Divide : engines.Subtract;
        run = [engine, vox, flag, first, last](const std::string& in, const std::string& out, TProgress& progress) {
            engine(in, out, vox, flag, first, last, progress);
        };
    };
    // This is the default suffix for every source-image correction; ERP and the special
    // transformation replace it. For example, subj1.stmx is written as subj1-BLC.stmx.
    std::string suffix = "-BLC.stmx";
    if (erp) {
        suffix = "-BLC.txt";
        run = [engines, ne, nt, first, last](const std::string& in, const std::string& out, TProgress& progress) {
            engines.Erp(in, out, ne, nt, first, last, progress);
        };
    } else if (special) {
        suffix = "-Transf.stmx";
        run = [engines, log, timeAve, cortexAve, bothAve](const std::string& in, const std::string& out,
                                                          TProgress& progress) {
            engines.Special(in, out, log, timeAve, cortexAve, bothAve, progress);
        };
    } else if (StmxTime7chk->isChecked() || StmxDiscrtFreq7chk->isChecked()) {
        stmx(false, 0);
    } else if (StmxClassFreq7chk->isChecked()) {
        stmx(false, -1);
    } else if (StmxClassFreq7RelPowchk->isChecked()) {
        stmx(true, -1);
    } else {
        // Reached by the time-domain and discrete-frequency division types, both with flag 0.
        stmx(true, 0);
    }

    TFileBatch batch;
    batch.Lines = lines;
    batch.OutputOf = [suffix](const std::string& in) { return ChangeFileExt(in, suffix); };
    batch.ProgressKind = TBatchProgressKind::PerLine;
    // The cancel flag is left untouched and each line returns a default TLineResult; the engine
    // runs on the batch's progress for that line.
    batch.Convert = [run](const std::string& in, const std::string& out, TProgress& progress, bool&) {
        run(in, out, progress);
        return TLineResult{};
    };
    // RunListBatch runs the lines and stores the outcome in lastReport_, which LastReport exposes.
    RunListBatch(*browser_, FileLst7Box, batch, lastReport_);
}
