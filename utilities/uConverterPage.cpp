/*
 * Builds the format-converter page and runs the chosen conversion over the listed files. Five
 * exclusive choices sit in three boxes under one QButtonGroup. Each box also holds a disabled None
 * radio that ShowNones checks whenever the box has no choice. Each choice click clears the list,
 * sets its mask and shows the output box it needs. GoButt9Click copies Engines and fills a
 * TFileBatch: four choices map one input to one output with a fixed suffix, while the time-varying
 * cross-spectrum writes one text per checked output kind through TvCrssTextOutputs. RunListBatch
 * then runs the batch and fills lastReport_.
 */
#include "uConverterPage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "UserInterface.h"
#include "uCrsStuff17Convert.h"
#include "uPageKit.h"
#include "uTvCrsStuff31.h"

// Binds the engine slots to the library calls. Cross-spectrum export and old-CRS conversion return
// nothing, so they are wrapped to return an empty string and fit the same one-to-one shape as the
// sTOMIRA calls, whose returned string goes into each line's result.
TConvertEngines DefaultConvertEngines() {
    TConvertEngines e;
    e.ImportStmx = [](TProgress& p, const std::string& in, const std::string& out) {
        return ImportStmxText(p, in, out);
    };
    e.ExportStmx = [](TProgress& p, const std::string& in, const std::string& out) {
        return ExportStmxText(p, in, out);
    };
    e.ExportStmxTransposed = [](TProgress& p, const std::string& in, const std::string& out) {
        return ExportStmxTextTransposed(p, in, out);
    };
    e.ExportCrss = [](TProgress& p, const std::string& in, const std::string& out) {
        ExportCrssText(p, in, out);
        return std::string();
    };
    e.ConvertOldCrs = [](TProgress& p, const std::string& in, const std::string& out) {
        ConvertOldCrs(p, in, out);
        return std::string();
    };
    e.ExportTvCrss = [](TProgress& p, const std::string& in, const std::string& out, int type) {
        ExportTvCrssText(p, in, out, type);
    };
    return e;
}

// Gives one output per requested kind, in the order of items: for run.tvcrss and items {0, 3}, it
// gives run-0-tvcrss.txt and run-3-tvcrss.txt. The number is not zero-padded, unlike the 00 to 04
// captions. ConvertAll relies on outputs[i] matching items[i].
std::vector<std::string> TvCrssTextOutputs(const std::string& input, const std::vector<int>& items) {
    std::vector<std::string> outputs;
    for (int k : items) outputs.push_back(ChangeFileExt(input, "-" + std::to_string(k) + "-tvcrss.txt"));
    return outputs;
}

namespace {
QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    return r;
}

// A "None" placeholder: never clicked by the user, shown checked while its
// box holds no choice.
QRadioButton* NoneRadio(QWidget* parent, const char* name) {
    auto* r = Radio(parent, name, "None");
    // It is not auto-exclusive and stays outside the Conversions group, so checking it never
    // unchecks a real choice. It is disabled so the user can't pick it.
    r->setAutoExclusive(false);
    r->setEnabled(false);
    return r;
}
}  // namespace

TConverterPage::TConverterPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("ConverterPage");
    auto* box = new QGroupBox("Format converter", this);
    box->setObjectName("ConverterBox");

    TFileListNames names;
    names.Memo = "FileLst9";
    names.MemoCaption = "Files";
    names.MemoHint = "Drop files here";
    names.Clear = "ClearAllButt9";
    names.ClearCaption = "Clear all items";
    names.Mask = "FileMask9";
    names.MaskDefault = "*.txt";
    names.Subfolders = "IncldSubFlder9Chk";
    names.Counter = "NumFiles9";
    FileLst9Box = new TFileListBox(browser, names, box);

    auto* textBox = new QGroupBox("Input text file (convert to binary)", box);
    textBox->setObjectName("TextInputBox");
    NoInputText = NoneRadio(textBox, "NoInputText");
    StmxInputText = Radio(textBox, "StmxInputText", "sTOMIRA");
    auto* textLayout = new QVBoxLayout(textBox);
    textLayout->addWidget(NoInputText);
    textLayout->addWidget(StmxInputText);
    textLayout->addStretch(1);

    auto* binaryBox = new QGroupBox("Input binary file (convert to text)", box);
    binaryBox->setObjectName("BinaryInputBox");
    NoInputBinary = NoneRadio(binaryBox, "NoInputBinary");
    StmxInputBinary = Radio(binaryBox, "StmxInputBinary", "sTOMIRA");
    CrssInputBinary = Radio(binaryBox, "CrssInputBinary", "Cross spectrum");
    TvCrssInputBinary = Radio(binaryBox, "TvCrssInputBinary", "Time-varying cross-spectrum");
    auto* binaryLayout = new QVBoxLayout(binaryBox);
    for (auto* r : {NoInputBinary, StmxInputBinary, CrssInputBinary, TvCrssInputBinary}) binaryLayout->addWidget(r);
    binaryLayout->addStretch(1);

    auto* crsBox = new QGroupBox("Input CRS file (convert to CRSS)", box);
    crsBox->setObjectName("CrsInputBox");
    NoCrsIn = NoneRadio(crsBox, "NoCrsIn");
    YesCrsIn = Radio(crsBox, "YesCrsIn", "Old cross-spectra format");
    auto* crsLayout = new QVBoxLayout(crsBox);
    crsLayout->addWidget(NoCrsIn);
    crsLayout->addWidget(YesCrsIn);
    crsLayout->addStretch(1);

    // One group spans all three boxes, so picking a choice in any box unchecks the choice in the
    // others; the None radios are not added.
    Conversions = new QButtonGroup(this);
    Conversions->setObjectName("Conversions");
    for (auto* r : {StmxInputText, StmxInputBinary, CrssInputBinary, TvCrssInputBinary, YesCrsIn})
        Conversions->addButton(r);
    // sTOMIRA text import is the starting choice, so a conversion is always checked, and in
    // GoButt9Click the final else only means the time-varying cross-spectrum.
    StmxInputText->setChecked(true);

    TransposeBox = new QGroupBox("Format for output sTOMIRA text file : ", box);
    TransposeBox->setObjectName("TransposeBox");
    TFxVoxChk = Radio(TransposeBox, "TFxVoxChk", "Rows=TFs; Cols=6239 voxels");
    TFxVoxChk->setToolTip("Default format");
    TFxVoxChk->setStatusTip("Default format");
    TFxVoxChk->setChecked(true);
    VoxxTFChk = Radio(TransposeBox, "VoxxTFChk", "Rows=6239 voxels; Cols=TFs");
    auto* transposeLayout = new QVBoxLayout(TransposeBox);
    transposeLayout->addWidget(TFxVoxChk);
    transposeLayout->addWidget(VoxxTFChk);

    TvCrssBox = new QGroupBox("Time-varying crss text output", box);
    TvCrssBox->setObjectName("TvCrssBox");
    // The five kinds are added in order, so row k is output kind k, the number GoButt9Click passes
    // to ExportTvCrss.
    TvCrssChkLst = new TCheckListBox("TvCrssChkLst", 1, TvCrssBox);
    for (const char* item : {"00: Full time-varying crss", "01: Time-varying power", "02: Time-varying log power",
                             "03: Time-varying global field power", "04: Time-varying log global field power"})
        TvCrssChkLst->AddItem(item);
    auto* tvLayout = new QVBoxLayout(TvCrssBox);
    tvLayout->addWidget(TvCrssChkLst);
    // Start-up: both boxes hidden, the output kinds scroll sideways over 300 pixels.
    TransposeBox->hide();
    TvCrssBox->hide();
    TvCrssChkLst->SetScrollWidth(300);
    // Wide enough for the 300 pixels of the items, so that their captions show whole.
    TvCrssChkLst->setMinimumWidth(300 + 2 * TvCrssChkLst->frameWidth() + 4);

    Image2 = new THelpImage("Image2", "0019/0019.htm", box);
    GoButt9 = new QPushButton("Go", box);
    GoButt9->setObjectName("GoButt9");
    GoButt9->setMinimumSize(120, 36);

    auto* choices = new QHBoxLayout;
    choices->addWidget(textBox);
    choices->addWidget(binaryBox);
    choices->addWidget(crsBox);
    choices->addStretch(1);
    // Help and Go below the three choices (beside them the row would be
    // wider than the page area of a 1280-pixel window), at the top of their
    // row whether or not an output box is shown.
    auto* right = new QVBoxLayout;
    right->addWidget(Image2, 0, Qt::AlignRight);
    right->addWidget(GoButt9);
    right->addStretch(1);
    auto* extras = new QHBoxLayout;
    extras->addWidget(TransposeBox, 0, Qt::AlignTop);
    extras->addWidget(TvCrssBox);
    extras->addStretch(1);
    extras->addLayout(right);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(FileLst9Box, 1);
    boxLayout->addLayout(choices);
    boxLayout->addLayout(extras);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(StmxInputText, &QRadioButton::clicked, this, &TConverterPage::StmxInputTextClick);
    connect(StmxInputBinary, &QRadioButton::clicked, this, &TConverterPage::StmxInputBinaryClick);
    // Choosing the transposed layout reruns the binary sTOMIRA click, which clears the list and
    // keeps the transpose box shown.
    connect(VoxxTFChk, &QRadioButton::clicked, this, &TConverterPage::StmxInputBinaryClick);
    connect(CrssInputBinary, &QRadioButton::clicked, this, &TConverterPage::CrssInputBinaryClick);
    connect(TvCrssInputBinary, &QRadioButton::clicked, this, &TConverterPage::TvCrssInputBinaryClick);
    connect(YesCrsIn, &QRadioButton::clicked, this, &TConverterPage::YesCrsInClick);
    connect(GoButt9, &QPushButton::clicked, this, &TConverterPage::GoButt9Click);
    // Sets the None radios for the starting choice: the text box has sTOMIRA checked, and the
    // binary and CRS boxes show None.
    ShowNones();
}

void TConverterPage::ShowNones() {
    // Each None mirrors whether its own box has no checked choice. This runs after every choice
    // click because the group unchecks choices in other boxes without calling their handlers.
    NoInputText->setChecked(!StmxInputText->isChecked());
    NoInputBinary->setChecked(!(StmxInputBinary->isChecked() || CrssInputBinary->isChecked() ||
                                TvCrssInputBinary->isChecked()));
    NoCrsIn->setChecked(!YesCrsIn->isChecked());
}

void TConverterPage::StmxInputTextClick() {
    // Clearing before the new mask drops files of the previous type; text input needs neither
    // output box.
    FileLst9Box->ClearClick();
    ShowNones();
    FileLst9Box->SetMaskText("*.txt");
    TransposeBox->hide();
    TvCrssBox->hide();
}

void TConverterPage::StmxInputBinaryClick() {
    FileLst9Box->ClearClick();
    ShowNones();
    FileLst9Box->SetMaskText("*.stmx");
    // Only binary sTOMIRA export offers the row/column layout choice.
    TransposeBox->show();
    TvCrssBox->hide();
}

void TConverterPage::CrssInputBinaryClick() {
    FileLst9Box->ClearClick();
    ShowNones();
    FileLst9Box->SetMaskText("*.crss");
    TransposeBox->hide();
    TvCrssBox->hide();
}

void TConverterPage::TvCrssInputBinaryClick() {
    FileLst9Box->ClearClick();
    ShowNones();
    FileLst9Box->SetMaskText("*.tvcrss");
    TransposeBox->hide();
    // Only time-varying cross-spectra show the output-kind list.
    TvCrssBox->show();
}

void TConverterPage::YesCrsInClick() {
    FileLst9Box->ClearClick();
    ShowNones();
    FileLst9Box->SetMaskText("*.crs");
    TransposeBox->hide();
    TvCrssBox->hide();
}

void TConverterPage::GoButt9Click() {
    // Ignored while a batch runs.
    if (JobRunning()) return;
    std::vector<std::string> lines;
    if (!FileLst9Box->ReadLines("Can't read files", lines)) return;
    // A copy, so the batch's closures keep the engines as they were at this click.
    const TConvertEngines engines = Engines;
    TFileBatch batch;
    batch.Lines = lines;
    batch.ProgressKind = TBatchProgressKind::PerLine;
    // Sets the batch's single-output pair: an output name built from the suffix, and a conversion
    // whose result holds true and the engine's string. It captures batch by reference, so it is
    // only called here, before RunListBatch.
    auto oneToOne = [&batch](const TConvertEngines::TOneToOne& engine, const std::string& suffix) {
        batch.OutputOf = [suffix](const std::string& in) { return ChangeFileExt(in, suffix); };
        batch.Convert = [engine](const std::string& in, const std::string& out, TProgress& progress, bool&) {
            return TLineResult{true, engine(progress, in, out)};
        };
    };
    if (StmxInputText->isChecked()) {
        oneToOne(engines.ImportStmx, ".stmx");
    } else if (StmxInputBinary->isChecked()) {
        // VoxxTFChk picks the voxels-by-frames layout; otherwise the default frames-by-voxels
        // export runs.
        if (VoxxTFChk->isChecked())
            oneToOne(engines.ExportStmxTransposed, "-stmxTransposed.txt");
        else
            oneToOne(engines.ExportStmx, "-stmx.txt");
    } else if (CrssInputBinary->isChecked()) {
        oneToOne(engines.ExportCrss, "-crss.txt");
    } else if (YesCrsIn->isChecked()) {
        oneToOne(engines.ConvertOldCrs, ".crss");
    } else {
        // Collects the checked row numbers, which are the output kinds; with none checked, the run
        // stops with a warning before any file is touched.
        std::vector<int> items;
        for (int k = 0; k < TvCrssChkLst->Count(); ++k)
            if (TvCrssChkLst->Checked(k)) items.push_back(k);
        if (items.empty()) {
            ShowWarning("Select at least one time-varying crss text output");
            return;
        }
        // Multi-output form: OutputsOf names one text per kind, and ConvertAll writes them with
        // one engine call each, in the same order, all on the line's progress.
        batch.OutputsOf = [items](const std::string& in) { return TvCrssTextOutputs(in, items); };
        batch.ConvertAll = [engines, items](const std::string& in, const std::vector<std::string>& outputs,
                                            TProgress& progress, bool&) {
            for (size_t i = 0; i < items.size(); ++i) engines.ExportTvCrss(progress, in, outputs[i], items[i]);
            return TLineResult{};
        };
    }
    RunListBatch(*browser_, FileLst9Box, batch, lastReport_);
}
