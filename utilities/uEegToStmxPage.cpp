/*
 * Builds the "EEG/ERPs to sTOMIRA" page and runs its conversion as a file batch. DefaultEegEngines
 * wraps the matrix loader, the matrix release and the two converters into a TEegEngines, and the
 * page's Engines member holds a copy that tests can replace. GoButt3Click reads the frame range,
 * checks the matrix file and reads the list lines, then fills a TFileBatch. In that batch, Prepare
 * loads the matrix, Convert runs the chosen converter on each line with the same frame range, and
 * Cleanup frees the matrix. RunListBatch runs the batch and keeps its report in lastReport_. The
 * two frame radios only show or hide the frame fields.
 */
#include "uEegToStmxPage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "BinaryInput.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "fReadNum.h"
#include "uEEG2Tmx15.h"
#include "uInitDir01.h"
#include "uPageKit.h"

// Each converter's TEegConversion is cut down to a TLineResult: only its Written flag and its
// Notice reach the batch.
TEegEngines DefaultEegEngines() {
    TEegEngines e;
    e.Load = [](const std::string& matrixFile) { LoadEegTransfMatrix(matrixFile); };
    e.Free = [] { FreeEegTransfMatrix(); };
    e.ToStmx = [](TProgress& p, const std::string& in, const std::string& out, int first, int last,
                  bool& stopped) {
        TEegConversion c = Eeg2Stmx(p, in, out, first, last, stopped);
        return TLineResult{c.Written, c.Notice};
    };
    e.ToStmx3 = [](TProgress& p, const std::string& in, const std::string& out, int first, int last,
                   bool& stopped) {
        TEegConversion c = Eeg2Stmx3(p, in, out, first, last, stopped);
        return TLineResult{c.Written, c.Notice};
    };
    return e;
}

TEegToStmxPage::TEegToStmxPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("EegToStmxPage");
    auto* box = new QGroupBox("EEG/ERPs to sTOMIRA", this);
    box->setObjectName("EegToStmxBox");

    TFileListNames names;
    names.Memo = "EEGlst";
    names.MemoCaption = "EEG/ERP files";
    names.MemoHint = "Drop EEG/ERPs here";
    names.Clear = "ClearButt3";
    names.ClearCaption = "Clear all files";
    names.Mask = "FileMaskTxt";
    names.MaskDefault = "*.txt";
    names.Subfolders = "IncldSubFlderChk";
    names.Counter = "NFtxt";
    EEGlstBox = new TFileListBox(browser, names, box);

    FNtm3 = new TMatrixFileField(browser, "FNtm3", "File with transformation matrix",
                                 "Drop transformation matrix here", box);

    auto* framesBox = new QGroupBox(box);
    framesBox->setObjectName("FramesBox");
    SpecifyTFs = new QRadioButton("Specify time frames", framesBox);
    SpecifyTFs->setObjectName("SpecifyTFs");
    // Specify is checked at start, so the frame fields are visible, which is the state
    // SpecifyTFsClick sets.
    SpecifyTFs->setChecked(true);
    ConvertAllTFs = new QRadioButton("Convert all time frames", framesBox);
    ConvertAllTFs->setObjectName("ConvertAllTFs");
    TF1stuff = new TReadNum(framesBox, "First time frame (1...)");
    TF1stuff->setObjectName("TF1stuff");
    TF2stuff = new TReadNum(framesBox, "Last time frame");
    TF2stuff->setObjectName("TF2stuff");
    // The first and last frame one above the other beside the two radios;
    // "Convert all time frames" hides them, their place stays.
    KeepPlaceWhenHidden(TF1stuff);
    KeepPlaceWhenHidden(TF2stuff);
    auto* framesLayout = new QGridLayout(framesBox);
    framesLayout->addWidget(SpecifyTFs, 0, 0);
    framesLayout->addWidget(ConvertAllTFs, 1, 0);
    framesLayout->addWidget(TF1stuff, 0, 1);
    framesLayout->addWidget(TF2stuff, 1, 1);
    framesLayout->setColumnStretch(2, 1);

    auto* kindBox = new QGroupBox(box);
    kindBox->setObjectName("KindBox");
    CompStmx = new QRadioButton("Compute sTOMIRA", kindBox);
    CompStmx->setObjectName("CompStmx");
    // Compute sTOMIRA is the default. At Go only CompStmxXYZ is read, so any other state gives
    // plain ".stmx".
    CompStmx->setChecked(true);
    CompStmxXYZ = new QRadioButton("Compute sTOMIRA-XYZ", kindBox);
    CompStmxXYZ->setObjectName("CompStmxXYZ");
    auto* kindLayout = new QVBoxLayout(kindBox);
    kindLayout->addWidget(CompStmx);
    kindLayout->addWidget(CompStmxXYZ);

    GoButt3 = new QPushButton("Go", box);
    GoButt3->setObjectName("GoButt3");
    GoButt3->setMinimumSize(120, 36);

    // Go below the kind of output, so that the row fits the page area of a
    // 1280-pixel window.
    auto* right = new QVBoxLayout;
    right->addWidget(kindBox);
    right->addStretch(1);
    right->addWidget(GoButt3, 0, Qt::AlignRight);
    auto* lower = new QHBoxLayout;
    lower->addWidget(framesBox, 1);
    lower->addLayout(right);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(EEGlstBox, 1);
    boxLayout->addWidget(FNtm3);
    boxLayout->addLayout(lower);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    // Connected to clicked, which user clicks emit and setChecked does not, so only the user's
    // choice shows or hides the frame fields.
    connect(SpecifyTFs, &QRadioButton::clicked, this, &TEegToStmxPage::SpecifyTFsClick);
    connect(ConvertAllTFs, &QRadioButton::clicked, this, &TEegToStmxPage::ConvertAllTFsClick);
    connect(GoButt3, &QPushButton::clicked, this, &TEegToStmxPage::GoButt3Click);
}

void TEegToStmxPage::SpecifyTFsClick() {
    TF1stuff->show();
    TF2stuff->show();
}

void TEegToStmxPage::ConvertAllTFsClick() {
    TF1stuff->hide();
    TF2stuff->hide();
}

void TEegToStmxPage::GoButt3Click() {
    // While another job runs, Go does nothing: no field is read and no message is shown.
    if (JobRunning()) return;
    // With "Convert all time frames" both values stay 0 and are passed to the converter as they
    // are.
    int firstTF = 0, lastTF = 0;
    if (SpecifyTFs->isChecked()) {
        // Each failed read ends the click before anything is checked or written. The last frame's
        // read gets the first frame just read where the first frame's read gets 1.
        if (!TF1stuff->ReadIntValue(firstTF, 1e30L, 1)) return;
        if (!TF2stuff->ReadIntValue(lastTF, 1e30L, firstTF)) return;
    }
    // The matrix is checked before the list is read, and the warning names the file that was
    // refused.
    const std::string matrixFile = StdStr(FNtm3->text());
    if (!FileExistsNonEmpty(matrixFile)) {
        ShowWarning(NamedFileRefusal("Can't read transformation matrix", matrixFile));
        return;
    }
    std::vector<std::string> lines;
    // A false return ends the click. The text passed in is the refusal for an EEG/ERP file that
    // can't be read.
    if (!EEGlstBox->ReadLines("Can't read EEG/ERP file", lines)) return;

    // Read once, so the output extension and the converter below come from the same choice and
    // can't disagree.
    const bool threeComponents = CompStmxXYZ->isChecked();
    TFileBatch batch;
    batch.Lines = lines;
    // Each output sits beside its input with only the extension changed. For example, "d/s1.txt"
    // gives "d/s1.stmx3" when XYZ is chosen, and "d/s1.stmx" otherwise.
    batch.OutputOf = [threeComponents](const std::string& in) {
        return ChangeFileExt(in, threeComponents ? ".stmx3" : ".stmx");
    };
    batch.OtherInputs = {matrixFile};
    batch.ProgressKind = TBatchProgressKind::ByEngine;
    // The engines are copied by value into the lambdas. A later change to Engines does not reach a
    // batch already built.
    TEegEngines engines = Engines;
    // Load is the batch's Prepare step and Free its Cleanup step, so the matrix lives only for the
    // batch that uses it.
    batch.Prepare = [engines, matrixFile] { engines.Load(matrixFile); };
    batch.Cleanup = [engines] { engines.Free(); };
    // The converter is chosen once here rather than inside Convert, so every line of one batch
    // uses the same kind.
    const TEegEngines::TConvert convert = threeComponents ? engines.ToStmx3 : engines.ToStmx;
    // The frame range is captured by value, and each line gets the same firstTF and lastTF read at
    // the click.
    batch.Convert = [convert, firstTF, lastTF](const std::string& in, const std::string& out, TProgress& progress,
                                              bool& stopped) {
        return convert(progress, in, out, firstTF, lastTF, stopped);
    };
    // The report of this run replaces lastReport_, which LastReport() returns.
    RunListBatch(*browser_, EEGlstBox, batch, lastReport_);
}
