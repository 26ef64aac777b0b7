/*
 * Builds the frame that turns time-varying cross-spectra into source-image files using one
 * transformation matrix, and runs that work as a file batch. The constructor lays out the file
 * list, the matrix field, the time-frame or frequency choice with its number field, the help image
 * and the Go button. The number field stays hidden until one of the two radio buttons is clicked,
 * and each button's handler relabels it for its mode. GoButt5Click reads the matrix, the list and
 * the number, then hands RunListBatch a batch whose steps call the functions of Engines.
 */
#include "fTVcrss2Stmx1.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "LabeledEdit.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uInitDir01.h"
#include "uPageKit.h"

TTVcrss2Stmx3::TTVcrss2Stmx3(TShellBrowser* browser, QWidget* parent) : QFrame(parent), browser_(browser) {
    setObjectName("TVcrss2Stmx31");
    GroupBox10 = new QGroupBox("Time-varying cross-spectra to sTOMIRA", this);
    GroupBox10->setObjectName("GroupBox10");

    TFileListNames names;
    names.Memo = "CrsLst5";
    names.MemoCaption = "Time-varying cross-spectrum files : ";
    names.MemoHint = "Drop cross-spectra here";
    names.Clear = "ClearButt5";
    names.ClearCaption = "Clear all files";
    names.Mask = "FileMask5";
    names.MaskDefault = "*.tvcrss";
    names.Subfolders = "IncldSubFlder5Chk";
    names.Counter = "NumLines5";
    CrsLst5Box = new TFileListBox(browser, names, GroupBox10);
    CrsLst5Box->MemoBox->setObjectName("GroupBox11");

    FNtm5 = new TSingleFileField(browser, "FNtm5", "File with transformation matrix",
                                 "Drop transformation matrix here", GroupBox10);

    GroupBox1 = new QGroupBox("Select and define : ", GroupBox10);
    GroupBox1->setObjectName("GroupBox1");
    TFchk = new QRadioButton("Single time frame", GroupBox1);
    TFchk->setObjectName("TFchk");
    FreqChk = new QRadioButton("Single frequency", GroupBox1);
    FreqChk->setObjectName("FreqChk");
    TFtxt = new TLabeledEdit("TFtxt", "Time frame number [1...]", GroupBox1);
    TFtxt->SetHint("Starts at 1");
    // Stays hidden until a mode is picked; TFchkClick and FreqChkClick show it again, each with
    // its own label.
    TFtxt->hide();
    auto* selectLayout = new QHBoxLayout(GroupBox1);
    auto* radios = new QVBoxLayout;
    radios->addWidget(TFchk);
    radios->addWidget(FreqChk);
    selectLayout->addLayout(radios);
    selectLayout->addWidget(TFtxt);
    selectLayout->addStretch(1);

    GoButt5 = new QPushButton("Go", GroupBox10);
    GoButt5->setObjectName("GoButt5");
    GoButt5->setMinimumSize(120, 36);
    HelpImage1 = new THelpImage("HelpImage1", "0011/0011.htm", GroupBox10);

    auto* lower = new QHBoxLayout;
    lower->addWidget(GroupBox1, 1);
    lower->addWidget(HelpImage1, 0, Qt::AlignBottom);
    lower->addWidget(GoButt5, 0, Qt::AlignBottom);
    auto* boxLayout = new QVBoxLayout(GroupBox10);
    boxLayout->addWidget(CrsLst5Box, 1);
    boxLayout->addWidget(FNtm5);
    boxLayout->addLayout(lower);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GroupBox10);

    connect(TFchk, &QRadioButton::clicked, this, &TTVcrss2Stmx3::TFchkClick);
    connect(FreqChk, &QRadioButton::clicked, this, &TTVcrss2Stmx3::FreqChkClick);
}

void TTVcrss2Stmx3::TFchkClick() {
    TFtxt->EditLabel->setText("Time frame number [1...]");
    TFtxt->show();
}

void TTVcrss2Stmx3::FreqChkClick() {
    TFtxt->EditLabel->setText("Frequency number [1...]");
    TFtxt->show();
}

void TTVcrss2Stmx3::GoButt5Click() {
    if (JobRunning()) return;
    const std::string matrixFile = StdStr(FNtm5->text());
    if (!FileExistsNonEmpty(matrixFile)) {
        // NamedFileRefusal builds the warning from the message and the matrix file name.
        ShowWarning(NamedFileRefusal("Can't read transformation matrix", matrixFile));
        return;
    }
    std::vector<std::string> lines;
    if (!CrsLst5Box->ReadLines("Can't read TV-Crss file", lines)) return;
    int64_t index = 0;
    // The text must parse as an integer from 1 to INT32_MAX: "3" gives 3, while "0" or "x" stop
    // here with the warning.
    if (!ParseInteger(TrimBlanks(StdStr(TFtxt->text())), index) || index < 1 || index > INT32_MAX) {
        ShowWarning("Incorrect TimeFrame/Frequency number");
        return;
    }

    const TCrssEngines engines = Engines;
    // True only when the time-frame radio is checked; in every other case n is passed as a
    // frequency number.
    const bool oneTimeFrame = TFchk->isChecked();
    // The range test above keeps index within int, so this cast loses nothing.
    const int n = static_cast<int>(index);
    TFileBatch batch;
    batch.Lines = lines;
    batch.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".stmx"); };
    batch.OtherInputs = {matrixFile};
    // With ByEngine, RunFileBatch does not step the page progress for each line and gives the
    // engine its item progress instead, a window that stays up from the first file to the last.
    batch.ProgressKind = TBatchProgressKind::ByEngine;
    batch.Prepare = [engines, matrixFile] { engines.Load(matrixFile); };
    batch.Cleanup = [engines] { engines.Free(); };
    batch.Convert = [engines, oneTimeFrame, n](const std::string& in, const std::string& out, TProgress& progress,
                                               bool& stopped) {
        // The engine receives the stop flag. If the engine sets it, RunFileBatch ends the batch
        // and leaves this file's output out of the written list.
        return CrssLineResult(engines.TvToStmx(progress, in, out, stopped, oneTimeFrame, n), stopped, in);
    };
    RunListBatch(*browser_, CrsLst5Box, batch, lastReport_);
}
