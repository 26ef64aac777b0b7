/*
 * Builds the frame shared by the cross-spectrum pages from a TCrsFrameSpec: the EEG list, the mode
 * radios, the recording fields, the band radios with their limits, an optional window box, the
 * output name, help and Go. It then lays them out and wires the radios to handlers that clear the
 * list or show and hide fields. The other methods read settings into TRecording, TBandJob and
 * TCrsJobBase and build and run group batches. A frame calls ReadRecording before ReadBandChoice
 * and BuildBandTable, since both use its resolution and maximum frequency. RunJobBatch keeps the
 * last report.
 */
#include "uCrsFrameBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "LabeledEdit.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uDFT.h"
#include "uInitDir01.h"
#include "uPageKit.h"

namespace {
// An empty hint leaves both the tooltip and the status tip unset.
QRadioButton* MakeRadio(QWidget* parent, QVBoxLayout* layout, const QString& name, const QString& caption,
                        const QString& hint = QString()) {
    auto* r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    if (!hint.isEmpty()) {
        r->setToolTip(hint);
        r->setStatusTip(hint);
    }
    layout->addWidget(r);
    return r;
}

// Unlike MakeRadio, this does not add the field to a layout; the caller places it.
TReadNum* MakeNumber(QWidget* parent, const QString& name, const QString& caption) {
    auto* n = new TReadNum(parent, caption);
    n->setObjectName(name);
    return n;
}
}  // namespace

TCrsFrameBase::TCrsFrameBase(TShellBrowser* browser, const TCrsFrameSpec& spec, QWidget* parent)
    : QFrame(parent), browser_(browser), spec_(spec) {
    setObjectName(spec.Name);
    MainBox = new QGroupBox(spec.GroupCaption, this);
    MainBox->setObjectName("GroupBox1Main");

    TFileListNames names;
    names.Memo = "EEGlst4";
    names.MemoCaption = "EEG folders/files";
    names.MemoHint = "Drop EEGs here";
    names.WorkMemo = "EEGlst4a";
    names.Clear = "ClearButt4";
    names.ClearCaption = "Clear all items";
    names.Mask = "FileMaskTxt4";
    names.MaskDefault = "*.txt";
    names.Subfolders = "IncldSubFlderChk4";
    names.Counter = "NFtxt4";
    EEGlst4Box = new TFileListBox(browser, names, MainBox);

    // Folder/file modes.
    GroupBox8 = new QGroupBox("Folder/File mode", MainBox);
    GroupBox8->setObjectName("GroupBox8");
    GroupBox8->setToolTip("Choose conversion method and EEG type");
    GroupBox8->setStatusTip("Choose conversion method and EEG type");
    auto* modes = new QVBoxLayout(GroupBox8);
    EachFolderTo1Crs = MakeRadio(GroupBox8, modes, "EachFolderTo1Crs", "Each folder to 1 CRS");
    AllFilesTo1Crs = MakeRadio(GroupBox8, modes, "AllFilesTo1Crs", "All files to 1 CRS");
    // Optional modes exist only when the spec asks for them; otherwise their members stay nullptr.
    if (spec.EachFile) EachFileTo1Crs = MakeRadio(GroupBox8, modes, "EachFileTo1Crs", "Each file to 1 CRS");
    if (spec.EachBig) EachBigFileTo1Crs = MakeRadio(GroupBox8, modes, "EachBigFileTo1Crs", "Each BIG file to 1 CRS");
    if (spec.EachBigMany)
        EachBigFileToManyCrs = MakeRadio(GroupBox8, modes, "EachBigFileToManyCrs", "Each BIG file to many CRS");
    // Set before any connection is made, so no handler runs here.
    AllFilesTo1Crs->setChecked(true);

    // Recording.
    NEtxt4 = MakeNumber(MainBox, "NEtxt4", "Number of electrodes");
    NTFsTxt = MakeNumber(MainBox, "NTFsTxt", "Number of time frames per epoch");
    SampRateTxt = MakeNumber(MainBox, "SampRateTxt", "Sampling rate (Hz)");
    ForceAveRef = new QCheckBox("Force average reference", MainBox);
    ForceAveRef->setObjectName("ForceAveRef");
    ForceAveRef->setChecked(true);

    // Bands.
    GroupBox9 = new QGroupBox("Frequencies", MainBox);
    GroupBox9->setObjectName("GroupBox9");
    auto* bands = new QVBoxLayout(GroupBox9);
    // With spec.Greek the letter codes go through GreekBandCaption; otherwise the text is shown as
    // given.
    auto caption = [&spec](const char* text) {
        return QString::fromStdString(spec.Greek ? GreekBandCaption(text) : std::string(text));
    };
    ClassicalB1 = MakeRadio(GroupBox9, bands, "ClassicalB1", caption("d,q,a1,a2,b1,b2,b3,W"),
                            "Classical bands for frequency resolution better or equal to 0.5 Hz");
    ClassicalB2 = MakeRadio(GroupBox9, bands, "ClassicalB2", caption("d,q,a,b1,b2,b3,W"),
                            "Classical bands for frequency resolution better or equal to 1.0 Hz");
    DiscrFreq = MakeRadio(GroupBox9, bands, "DiscrFreq", "Discrete frequency range",
                          "A cross-spectral matrix will be computed for each discrete frequency within the defined "
                          "limits");
    AllDiscrFreq = MakeRadio(GroupBox9, bands, "AllDiscrFreq", "All discrete frequencies",
                             "A cross-spectral matrix will be computed for all discrete frequencies");
    HomeMadeBands =
        MakeRadio(GroupBox9, bands, "HomeMadeBands", "User defined bands", "See example file: \"!MyBands.txt\"");
    if (spec.Smooth) SmoothDiscrFreq = MakeRadio(GroupBox9, bands, "SmoothDiscrFreq", "Smooth discrete freq range");
    ClassicalB1->setChecked(true);
    UserDefBands = new TSingleFileField(browser, "UserDefBands", "File with user defined bands", QString(), MainBox);
    DiscrtFreqBox = new QGroupBox("Frequency limits", MainBox);
    DiscrtFreqBox->setObjectName("DiscrtFreqBox");
    F1x = MakeNumber(DiscrtFreqBox, "F1x", "Lower end (Hz)");
    F2x = MakeNumber(DiscrtFreqBox, "F2x", "Upper end (Hz)");
    // One above the other: under the bands they keep the band column's width.
    auto* limits = new QVBoxLayout(DiscrtFreqBox);
    limits->addWidget(F1x);
    limits->addWidget(F2x);

    // Without WindowBox, GroupBox1, ComboBox1 and TWidth stay nullptr; ReadWindowWidth and the
    // bottom row test for this.
    if (spec.WindowBox) {
        GroupBox1 = new QGroupBox("Window function and parameters:", MainBox);
        GroupBox1->setObjectName("GroupBox1");
        ComboBox1 = new QComboBox(GroupBox1);
        ComboBox1->setObjectName("ComboBox1");
        // The item index becomes the window type, so reordering these items changes the type
        // numbers that frames read from currentIndex.
        ComboBox1->addItems({"00-Gaussian:Continuous", "01-Gaussian:Truncated", "02-Hann", "03-Blackman",
                             "04-Bartlett-Hann", "05-Hamming"});
        ComboBox1->setCurrentIndex(0);
        TWidth = new TLabeledEdit("TWidth", "Window width (time frames):", GroupBox1);
        auto* window = new QVBoxLayout(GroupBox1);
        window->addWidget(ComboBox1);
        window->addWidget(TWidth);
    }

    // Output name, help, Go.
    SaveF4 = new TSaveF(MainBox, spec.SaveCaption);
    SaveF4->setObjectName("SaveF4");
    const QString saveHint = "Save file (DoubleClick: select; RightClick: clear)";
    SaveF4->GB->setToolTip(saveHint);
    SaveF4->GB->setStatusTip(saveHint);
    SaveF4->SD.Title = StdStr(spec.SaveTitle);
    SaveF4->SD.Filter = StdStr(spec.SaveFilter);
    SaveF4->SD.DefaultExt = StdStr(spec.SaveExt);
    // An empty HelpName means no help image; HelpImage stays nullptr, and the output row tests it.
    if (!spec.HelpName.isEmpty()) {
        HelpImage = new THelpImage(spec.HelpName, spec.HelpTopic, MainBox);
        HelpImage->SetGrows(spec.HelpGrows);
    }
    GoButt4 = new QPushButton("Go", MainBox);
    GoButt4->setObjectName("GoButt4");
    GoButt4->setMinimumSize(120, 36);

    // Layout: the list (and what frames put beside it) on top; below it the
    // modes, the recording and the bands side by side; at the bottom the
    // window box, and beside it the frame's own fields above the output
    // name, help and Go. The rows stay narrow enough for the page area of a
    // 1280-pixel window.
    auto* recording = new QVBoxLayout;
    recording->addWidget(NEtxt4);
    recording->addWidget(NTFsTxt);
    recording->addWidget(SampRateTxt);
    recording->addWidget(ForceAveRef);
    recording->addStretch(1);
    auto* bandColumn = new QVBoxLayout;
    bandColumn->addWidget(GroupBox9);
    bandColumn->addWidget(UserDefBands);
    bandColumn->addWidget(DiscrtFreqBox);
    bandColumn->addStretch(1);
    auto* modeColumn = new QVBoxLayout;
    modeColumn->addWidget(GroupBox8);
    modeColumn->addStretch(1);
    auto* settings = new QHBoxLayout;
    settings->addLayout(modeColumn);
    settings->addLayout(recording);
    settings->addLayout(bandColumn);
    settings->addStretch(1);
    TopRow = new QHBoxLayout;
    TopRow->addWidget(EEGlst4Box, 1);
    // The modes without an output name hide it; it keeps its place, so that
    // Go stays where it is.
    KeepPlaceWhenHidden(SaveF4);
    auto* output = new QHBoxLayout;
    output->addWidget(SaveF4, 1);
    if (HelpImage) output->addWidget(HelpImage, 0, Qt::AlignBottom);
    output->addWidget(GoButt4, 0, Qt::AlignBottom);
    // Left empty here; derived frames add their own fields to it.
    ExtraColumn = new QVBoxLayout;
    auto* outputColumn = new QVBoxLayout;
    outputColumn->addLayout(ExtraColumn);
    outputColumn->addStretch(1);
    outputColumn->addLayout(output);
    auto* bottom = new QHBoxLayout;
    if (GroupBox1) bottom->addWidget(GroupBox1);
    bottom->addLayout(outputColumn, 1);
    auto* boxLayout = new QVBoxLayout(MainBox);
    // Stretch factor 1 lets the list take the spare height.
    boxLayout->addLayout(TopRow, 1);
    boxLayout->addLayout(settings);
    boxLayout->addLayout(bottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MainBox);

    connect(AllFilesTo1Crs, &QRadioButton::clicked, this, &TCrsFrameBase::AllFilesTo1CrsClick);
    connect(EachFolderTo1Crs, &QRadioButton::clicked, this, &TCrsFrameBase::EachFolderTo1CrsClick);
    // A drop adds folders while "Each folder to 1 CRS" is chosen, files otherwise.
    connect(EachFolderTo1Crs, &QRadioButton::toggled, this, [this](bool on) { EEGlst4Box->FolderMode = on; });
    // These three choices need neither a band file nor frequency limits.
    for (QRadioButton* r : {ClassicalB1, ClassicalB2, AllDiscrFreq})
        connect(r, &QRadioButton::clicked, this, &TCrsFrameBase::ClassicalB1Click);
    connect(DiscrFreq, &QRadioButton::clicked, this, &TCrsFrameBase::DiscrFreqClick);
    // The smooth range also reads F1x and F2x, so it shares the discrete handler.
    if (SmoothDiscrFreq) connect(SmoothDiscrFreq, &QRadioButton::clicked, this, &TCrsFrameBase::DiscrFreqClick);
    connect(HomeMadeBands, &QRadioButton::clicked, this, &TCrsFrameBase::HomeMadeBandsClick);
}

void TCrsFrameBase::ClearButt4Click() { EEGlst4Box->ClearClick(); }

// Each mode change clears the list, because folder mode holds folders and the other modes hold
// files.
void TCrsFrameBase::AllFilesTo1CrsClick() {
    ClearButt4Click();
    EEGlst4Box->SubfoldersChk->show();
    SaveF4->show();
}

// Per-file outputs are named after their inputs, so the output name is hidden.
void TCrsFrameBase::EachFileTo1CrsClick() {
    ClearButt4Click();
    EEGlst4Box->SubfoldersChk->show();
    SaveF4->hide();
}

// Folder mode hides the subfolder check box as well as the output name.
void TCrsFrameBase::EachFolderTo1CrsClick() {
    ClearButt4Click();
    EEGlst4Box->SubfoldersChk->hide();
    SaveF4->hide();
}

void TCrsFrameBase::ClassicalB1Click() {
    UserDefBands->hide();
    DiscrtFreqBox->hide();
}

void TCrsFrameBase::DiscrFreqClick() {
    UserDefBands->hide();
    DiscrtFreqBox->show();
}

void TCrsFrameBase::HomeMadeBandsClick() {
    UserDefBands->show();
    DiscrtFreqBox->hide();
}

// Classical1 is the fallback when no other band radio is checked; SmoothDiscrFreq is tested for
// null because it exists only with spec.Smooth.
TBandChoice TCrsFrameBase::BandChoice() const {
    if (ClassicalB2->isChecked()) return TBandChoice::Classical2;
    if (DiscrFreq->isChecked()) return TBandChoice::Discrete;
    if (AllDiscrFreq->isChecked()) return TBandChoice::AllDiscrete;
    if (HomeMadeBands->isChecked()) return TBandChoice::UserDefined;
    if (SmoothDiscrFreq && SmoothDiscrFreq->isChecked()) return TBandChoice::SmoothDiscrete;
    return TBandChoice::Classical1;
}

bool TCrsFrameBase::CheckSaveName(const std::string& ext) {
    // The name takes its extension before the check, so that the file
    // checked is the file written.
    if (!SaveF4->SaveFileName.isEmpty())
        SaveF4->SetSaveFileName(QStr(ChangeFileExt(StdStr(SaveF4->SaveFileName), ext)));
    return SaveF4->CheckCanCreate("Define output filename (cross-spectrum)");
}

bool TCrsFrameBase::ReadRecording(TRecording& rec) {
    // NE must be 1..512.
    if (!NEtxt4->ReadIntValue(rec.NE, 512, 1)) return false;
    // An average reference needs at least two electrodes.
    if (rec.NE == 1 && ForceAveRef->isChecked()) {
        ShowWarning("Can't make average reference with 1 electrode");
        return false;
    }
    if (!NTFsTxt->ReadIntValue(rec.NT, spec_.MaxFrames, 16)) return false;
    // NTF2 is NT rounded up to a power of two, e.g. 250 to 256; a MaxFrames that is not a power of
    // two can be passed by NTF2 even when NT fits, e.g. 5000 to 8192 against 6000.
    rec.NTF2 = NextPowerOfTwo(rec.NT);
    if (rec.NTF2 > spec_.MaxFrames || rec.NTF2 < 16) {
        ShowWarning("Number of time frames incorrect");
        return false;
    }
    if (!SampRateTxt->ReadSingleValue(rec.SampRate, 1e30L, 0.01L)) return false;
    // MaxFreq is half the sampling rate; FreqRes is the rate over the padded length, e.g. 250 Hz
    // over 256 gives 0.9765625 Hz.
    rec.MaxFreq = rec.SampRate / 2;
    rec.FreqRes = rec.SampRate / static_cast<float>(rec.NTF2);
    return true;
}

bool TCrsFrameBase::ReadBandChoice(const TRecording& rec, TBandJob& bands) {
    bands.Choice = BandChoice();
    // F1 and F2 keep -100 unless a discrete choice sets them below.
    bands.F1 = bands.F2 = -100;
    float res = rec.FreqRes;
    switch (bands.Choice) {
    case TBandChoice::UserDefined: {
        const std::string file = StdStr(UserDefBands->text());
        // The file must exist, be non-empty and be read by ReadUserBands, which is also given
        // MaxFreq.
        if (!FileExistsNonEmpty(file) || !ReadUserBands(bands.Bands, file, rec.MaxFreq)) {
            ShowError("Can't read user defined bands file");
            return false;
        }
        break;
    }
    case TBandChoice::Discrete:
    case TBandChoice::SmoothDiscrete: {
        float f1 = 0, f2 = 0;
        // f1 must lie in 0..MaxFreq and f2 in f1..MaxFreq, so the range is never reversed.
        if (!F1x->ReadSingleValue(f1, rec.MaxFreq, 0)) return false;
        if (!F2x->ReadSingleValue(f2, rec.MaxFreq, f1)) return false;
        // The smooth range is checked for enough bins at this resolution before its table is
        // built.
        if (bands.Choice == TBandChoice::SmoothDiscrete && SmoothRangeBins(f1, f2, res) < SmoothMinBins) {
            ShowWarning(SmoothTooNarrowMsg);
            return false;
        }
        if (bands.Choice == TBandChoice::Discrete)
            MakeDiscreteFreqBands(bands.Bands, f1, f2, res);
        else
            MakeSmoothDiscreteFreqBands(bands.Bands, f1, f2, res);
        bands.F1 = f1;
        bands.F2 = f2;
        break;
    }
    default: break;
    }
    // Every choice goes through this check; an empty message means it passes.
    const std::string limit = ClassicalLimitMessage(bands.Choice, rec.FreqRes, rec.MaxFreq);
    if (!limit.empty()) {
        ShowWarning(limit);
        return false;
    }
    return true;
}

// Fills tables only for Classical1, Classical2 and AllDiscrete; the other choices got theirs in
// ReadBandChoice, so a frame needs both calls.
void TCrsFrameBase::BuildBandTable(const TRecording& rec, TBandJob& bands) {
    switch (bands.Choice) {
    case TBandChoice::Classical1: MakeClassicalBands1(bands.Bands, rec.FreqRes); break;
    case TBandChoice::Classical2: MakeClassicalBands2(bands.Bands, rec.FreqRes); break;
    case TBandChoice::AllDiscrete: {
        float res = rec.FreqRes;
        // All discrete frequencies span 0..MaxFreq, and these limits are stored in F1 and F2 as
        // well.
        bands.F1 = 0;
        bands.F2 = rec.MaxFreq;
        MakeDiscreteFreqBands(bands.Bands, bands.F1, bands.F2, res);
        break;
    }
    default: break;
    }
}

bool TCrsFrameBase::ReadWindowWidth(int32_t& width) {
    int64_t v = 0;
    // A frame without a window box has no TWidth and gets the same warning; int64 parsing and the
    // bounds keep the width in 1..INT32_MAX.
    if (!TWidth || !ParseInteger(TrimBlanks(StdStr(TWidth->text())), v) || v < 1 || v > INT32_MAX) {
        ShowWarning("Incorrect window width");
        return false;
    }
    width = static_cast<int32_t>(v);
    return true;
}

bool TCrsFrameBase::ReadOutputName(const std::string& ext, TCrsJobBase& job) {
    // Only this mode needs a name; the other modes leave OutputName as it is.
    if (AllFilesTo1Crs->isChecked()) {
        if (!CheckSaveName(ext)) return false;
        job.OutputName = StdStr(SaveF4->SaveFileName);
    }
    return true;
}

bool TCrsFrameBase::ReadListLines(const char* emptyMessage, TCrsJobBase& job) {
    return EEGlst4Box->ReadLines(emptyMessage, job.Lines);
}

void TCrsFrameBase::ReadListOptions(TCrsJobBase& job) {
    job.AveRef = ForceAveRef->isChecked();
    job.FolderMask = StdStr(EEGlst4Box->MaskText());
}

// OutputName serves the all-files mode, OutputOf the per-file outputs and FolderExt the folder
// outputs; ext is captured by value, so the lambda does not depend on the caller's string.
TGroupBatch TCrsFrameBase::JobBatch(const TCrsJobBase& job, TGroupMode mode, const std::string& ext) const {
    TGroupBatch b;
    b.Lines = job.Lines;
    b.Mode = mode;
    b.OutputName = job.OutputName;
    b.OutputOf = [ext](const std::string& in) { return ChangeFileExt(in, ext); };
    b.FolderExt = ext;
    b.FolderMask = job.FolderMask;
    b.ProgressKind = TBatchProgressKind::PerLine;
    return b;
}

bool TCrsFrameBase::RunJobBatch(TGroupBatch& batch) {
    // The hooks capture this, so the batch must not run after the frame is gone.
    batch.Highlight = [this](int i) { EEGlst4Box->Highlight(i); };
    batch.Refresh = [this] { browser_->RefreshButtClick(); };
    // The report is kept even when the batch does not finish; true only for Finished.
    lastReport_ = RunGroupBatch(batch, browser_->JobProgress());
    return lastReport_.Outcome == TBatchOutcome::Finished;
}
