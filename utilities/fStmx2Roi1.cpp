/*
 * Builds the frame that turns listed source-image files into ROI activity text with one
 * ROI-definitions table, and runs that work as a file batch. The constructor lays out the file
 * list, the table field, the help image and the Go button, and wires the button to GoButt3Click.
 * GoButt3Click checks the table and the list, then hands RunListBatch a batch whose steps call the
 * three functions of Engines: Load before the first file, ToText for each file and Free at the
 * end.
 */
#include "fStmx2Roi1.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "UserInterface.h"
#include "uInitDir01.h"
#include "uPageKit.h"
#include "uROI01.h"

// These are the engines the frame starts with; a caller can assign other functions to the public
// Engines member before Go is pressed.
TRoiTextEngines DefaultRoiTextEngines() {
    TRoiTextEngines e;
    e.Load = [](const std::string& table) { LoadRoiDefinitions(table); };
    e.Free = [] { FreeRoiDefinitions(); };
    e.ToText = [](TProgress& p, const std::string& in, const std::string& out) { StmxToRoiText(p, in, out); };
    return e;
}

TfStmx2Roi3::TfStmx2Roi3(TShellBrowser* browser, QWidget* parent) : QFrame(parent), browser_(browser) {
    setObjectName("fStmx2Roi31");
    GroupBox4 = new QGroupBox("Convert full sTOMIRA to ROI activity", this);
    GroupBox4->setObjectName("GroupBox4");

    TFileListNames names;
    names.Memo = "EEGlst";
    names.MemoCaption = "Input sTOMIRA files";
    names.MemoHint = "Drop EEG/ERPs here";
    names.Clear = "ClearButt3";
    names.ClearCaption = "Clear all files";
    names.Mask = "FileMaskTxt";
    names.MaskDefault = "*.stmx";
    names.Subfolders = "IncldSubFlderChk";
    names.Counter = "NFtxt";
    EEGlstBox = new TFileListBox(browser, names, GroupBox4);
    EEGlstBox->MemoBox->setObjectName("GroupBox5");

    UserRoiFn = new TSingleFileField(browser, "UserRoiFn", "Input ROI-definitions file (*-ROI.csv)", "Drop file here",
                                     GroupBox4);
    GoButt3 = new QPushButton("Go", GroupBox4);
    GoButt3->setObjectName("GoButt3");
    GoButt3->setMinimumSize(120, 36);
    HelpImage3 = new THelpImage("HelpImage3", "0017/0017.htm", GroupBox4);

    auto* lower = new QHBoxLayout;
    lower->addWidget(UserRoiFn, 1);
    lower->addWidget(HelpImage3, 0, Qt::AlignBottom);
    lower->addWidget(GoButt3, 0, Qt::AlignBottom);
    auto* boxLayout = new QVBoxLayout(GroupBox4);
    boxLayout->addWidget(EEGlstBox, 1);
    boxLayout->addLayout(lower);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GroupBox4);

    connect(GoButt3, &QPushButton::clicked, this, &TfStmx2Roi3::GoButt3Click);
}

void TfStmx2Roi3::GoButt3Click() {
    // Returns at once while a job is in work, so a second batch is not started beside it.
    if (JobRunning()) return;
    const std::string table = StdStr(UserRoiFn->text());
    if (!FileExistsNonEmpty(table)) {
        ShowWarning("Can't read ROI-definitions file (*-ROI.csv)");
        return;
    }
    std::vector<std::string> lines;
    if (!EEGlstBox->ReadLines("Can't read sTOMIRA files", lines)) return;
    // Copied so that the batch's lambdas hold their own functions rather than a reference into
    // this frame.
    const TRoiTextEngines engines = Engines;
    TFileBatch batch;
    batch.Lines = lines;
    batch.OutputOf = [](const std::string& in) { return ChangeFileExt(in, "-sTmxRoi.txt"); };
    // The table joins the inputs that the output check looks at before anything is loaded.
    batch.OtherInputs = {table};
    batch.ProgressKind = TBatchProgressKind::PerLine;
    // Load and Free bracket the batch; RunFileBatch also calls Cleanup when the output check
    // refuses, and in that case Prepare has not run.
    batch.Prepare = [engines, table] { engines.Load(table); };
    batch.Cleanup = [engines] { engines.Free(); };
    batch.Convert = [engines](const std::string& in, const std::string& out, TProgress& progress, bool&) {
        engines.ToText(progress, in, out);
        return TLineResult{};
    };
    RunListBatch(*browser_, EEGlstBox, batch, lastReport_);
}
