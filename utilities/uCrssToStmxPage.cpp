/*
 * Converts the listed cross-spectrum files into ".stmx" files with a transformation matrix.
 * DefaultCrssEngines wraps the matrix loader, the matrix release and the converters into
 * TCrssEngines. At Go the page copies its Engines member, so the batch lambdas hold their own
 * copy. Go checks the matrix file and the list, then runs a file batch: Prepare loads the matrix,
 * Convert maps each line through ToStmx and CrssLineResult, and Cleanup frees it.
 */
#include "uCrssToStmxPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "UserInterface.h"
#include "uEEG2Tmx15.h"
#include "uInitDir01.h"
#include "uPageKit.h"

// Free takes no argument, so the loaded matrix is held outside the engines between Load and Free.
TCrssEngines DefaultCrssEngines() {
    TCrssEngines e;
    e.Load = [](const std::string& matrixFile) { LoadCrssTransfMatrix(matrixFile); };
    e.Free = [] { FreeCrssTransfMatrix(); };
    e.ToStmx = [](TProgress& p, const std::string& in, const std::string& out, bool& stopped) {
        return Crss2Stmx(p, in, out, stopped);
    };
    e.TvToStmx = [](TProgress& p, const std::string& in, const std::string& out, bool& stopped, bool oneTF,
                    int index) { return TvCrss2Stmx(p, in, out, stopped, oneTF, index); };
    return e;
}

std::string ElectrodeMismatchNotice(const std::string& file) { return "File: " + file + " has #Elctrd <> TM"; }

// A written file wins even when stopped; a stop without output gives an empty notice, so a stopped
// run with an electrode mismatch reports nothing. Otherwise a mismatch names the file, and any
// other failure keeps the converter's notice.
TLineResult CrssLineResult(const TCrssConversion& conversion, bool stopped, const std::string& input) {
    if (conversion.Written) return TLineResult{true, conversion.Notice};
    if (stopped) return TLineResult{false, ""};
    if (conversion.ElectrodeMismatch) return TLineResult{false, ElectrodeMismatchNotice(input)};
    return TLineResult{false, conversion.Notice};
}

TCrssToStmxPage::TCrssToStmxPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("CrssToStmxPage");
    auto* box = new QGroupBox("Cross spectra to sTOMIRA", this);
    box->setObjectName("CrssToStmxBox");

    TFileListNames names;
    names.Memo = "CrsLst5";
    names.MemoCaption = "Cross spectrum files";
    names.MemoHint = "Drop cross-spectra here";
    names.Clear = "ClearButt5";
    names.ClearCaption = "Clear all files";
    names.Mask = "FileMask5";
    names.MaskDefault = "*.crss";
    names.Subfolders = "IncldSubFlder5Chk";
    names.Counter = "NumLines5";
    CrsLst5Box = new TFileListBox(browser, names, box);

    FNtm5 = new TMatrixFileField(browser, "FNtm5", "File with transformation matrix",
                                 "Drop transformation matrix here", box);
    GoButt5 = new QPushButton("Go", box);
    GoButt5->setObjectName("GoButt5");
    GoButt5->setMinimumSize(120, 36);

    auto* lower = new QHBoxLayout;
    lower->addWidget(FNtm5, 1);
    lower->addWidget(GoButt5, 0, Qt::AlignBottom);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(CrsLst5Box, 1);
    boxLayout->addLayout(lower);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(GoButt5, &QPushButton::clicked, this, &TCrssToStmxPage::GoButt5Click);
}

void TCrssToStmxPage::GoButt5Click() {
    if (JobRunning()) return;
    const std::string matrixFile = StdStr(FNtm5->text());
    // The matrix file is checked first, so a bad matrix refuses the job before the list is read.
    if (!FileExistsNonEmpty(matrixFile)) {
        ShowWarning(NamedFileRefusal("Can't read transformation matrix", matrixFile));
        return;
    }
    std::vector<std::string> lines;
    if (!CrsLst5Box->ReadLines("Can't read Crss file", lines)) return;

    // A copy, so that later changes to Engines do not reach a running batch.
    const TCrssEngines engines = Engines;
    TFileBatch batch;
    batch.Lines = lines;
    batch.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".stmx"); };
    batch.OtherInputs = {matrixFile};
    // Progress comes from the converter through the TProgress it is passed.
    batch.ProgressKind = TBatchProgressKind::ByEngine;
    batch.Prepare = [engines, matrixFile] { engines.Load(matrixFile); };
    batch.Cleanup = [engines] { engines.Free(); };
    batch.Convert = [engines](const std::string& in, const std::string& out, TProgress& progress, bool& stopped) {
        return CrssLineResult(engines.ToStmx(progress, in, out, stopped), stopped, in);
    };
    // The batch's report is stored in lastReport_.
    RunListBatch(*browser_, CrsLst5Box, batch, lastReport_);
}
