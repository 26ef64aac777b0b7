/*
 * Collects a list of EEG/ERP files, an electrode count, optional band-pass or resampling settings
 * and a set of electrodes to delete, then runs one batch job that hands each listed file to the
 * FilterResample engine. The checkable electrode list is rebuilt from the count field, and its
 * item i stands for electrode i+1. The marks can be loaded from or saved to a text file: the count
 * first, then the numbers. Engines is a public member holding std::function objects, so the engine
 * can be swapped before Go is pressed. The last batch report is kept for LastReport().
 */
#include "uFilterPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "fReadNum.h"
#include "uCrsStuff17Convert.h"
#include "uPageKit.h"

// Forwards every argument unchanged to FilterResampleEeg. Nothing is captured, so the lambda stays
// valid for as long as the returned struct is kept.
TFilterEngines DefaultFilterEngines() {
    TFilterEngines e;
    e.FilterResample = [](TProgress& p, const std::string& in, const std::string& out, int ne, float rate, float low,
                          float high, const std::vector<bool>& exclude, bool doFilter, float newRate, int newNTF,
                          bool doResample) {
        FilterResampleEeg(p, in, out, ne, rate, low, high, exclude, doFilter, newRate, newNTF, doResample);
    };
    return e;
}

// The first blank-separated token is the count; the next count tokens are the numbers, and any
// tokens after them are ignored. For example, "3 5 7 9 12" gives Numbers {5, 7, 9} with Ok true,
// "3 5 7" gives Ok false, and "0" gives Ok true with no numbers. On failure inside the loop,
// Numbers may already hold the values read before the bad token, so callers must test Ok first.
TDeletionList ParseDeletionList(const std::string& text) {
    TDeletionList list;
    std::vector<std::string_view> tokens = SplitBlanks(text);
    int64_t count = 0;
    if (tokens.empty() || !ParseInteger(tokens[0], count) || count < 0) return list;
    // Checking the token count before the loop keeps every later index within tokens.
    if (static_cast<int64_t>(tokens.size()) - 1 < count) return list;
    for (int64_t i = 1; i <= count; ++i) {
        int64_t n;
        if (!ParseInteger(tokens[static_cast<size_t>(i)], n)) return list;
        list.Numbers.push_back(n);
    }
    list.Ok = true;
    return list;
}

namespace {
TReadNum* Entry(QWidget* parent, const char* name, const char* caption) {
    auto* r = new TReadNum(parent, caption);
    r->setObjectName(name);
    return r;
}

// The hint serves as both the tool tip and the status-bar tip.
QToolButton* Tool(QWidget* parent, const char* name, const char* caption, const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    return b;
}

const char* const ElectrodeCountMsg = "Define correctly the number of electrodes in your files";
}  // namespace

TFilterPage::TFilterPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("FilterPage");
    auto* box = new QGroupBox("Filtering Time/Electrodes", this);
    box->setObjectName("FilterBox");

    TFileListNames names;
    names.Memo = "FileLst8";
    names.MemoCaption = "EEG/ERP files";
    names.MemoHint = "Drop files of identical data-type and size here";
    names.Clear = "ClearAllButt8";
    names.ClearCaption = "Clear all files";
    names.Mask = "FileMask8";
    names.MaskEntries = {{"EEG/ERP files (*.txt)", "*.txt"}, {"EEG/ERP files (*.asc)", "*.asc"},
                         {"EEG files (*.eeg)", "*.eeg"},     {"ERP files (*.erp)", "*.erp"},
                         {"EEG files (*.eegb)", "*.eegb"},   {"ERP files (*.erpb)", "*.erpb"}};
    names.MaskHint = "All formats are TEXT; except \"eegb\" and \"erpb\" are binary (4byte real). Output always TEXT.";
    names.Subfolders = "IncldSubFlder8Chk";
    names.Counter = "NumFiles8";
    FileLst8Box = new TFileListBox(browser, names, box);

    NeTxt8 = Entry(box, "NeTxt8", "Number of electrodes");
    NeTxt8->setToolTip("Type in number of electrodes");
    NeTxt8->setStatusTip("Type in number of electrodes");

    auto* filterBox = new QGroupBox("Frequency limits", box);
    filterBox->setObjectName("FilterBox8");
    filterBox->setToolTip("Filtering (optional)");
    filterBox->setStatusTip("Filtering (optional)");
    UseFilterChk = new QCheckBox("Use filter", filterBox);
    UseFilterChk->setObjectName("UseFilterChk");
    UseFilterChk->setToolTip("Filtering (optional)");
    SRtxt8 = Entry(filterBox, "SRtxt8", "Sampling rate (Hz)");
    F1Txt8 = Entry(filterBox, "F1Txt8", "Lower end (Hz)");
    F2Txt8 = Entry(filterBox, "F2Txt8", "Upper end (Hz)");
    auto* filterLayout = new QVBoxLayout(filterBox);
    filterLayout->addWidget(UseFilterChk);
    for (auto* e : {SRtxt8, F1Txt8, F2Txt8}) filterLayout->addWidget(e);
    filterLayout->addStretch(1);

    auto* resampleBox = new QGroupBox("Resample EEG/ERP files", box);
    resampleBox->setObjectName("ResampleBox8");
    const char* resampleHint =
        "Caution: Extrapolation will cause a fatal error. Make sure new epoch duration is smaller or equal to actual "
        "epoch duration.";
    resampleBox->setToolTip(resampleHint);
    resampleBox->setStatusTip(resampleHint);
    Resample = new QCheckBox("Resample", resampleBox);
    Resample->setObjectName("Resample");
    Resample->setToolTip(resampleHint);
    OrigSampRate = Entry(resampleBox, "OrigSampRate", "Original sampling rate (Hz)");
    NewSampRate = Entry(resampleBox, "NewSampRate", "New sampling rate (Hz)");
    NewTFs = Entry(resampleBox, "NewTFs", "New number of TFs");
    auto* resampleLayout = new QVBoxLayout(resampleBox);
    resampleLayout->addWidget(Resample);
    for (auto* e : {OrigSampRate, NewSampRate, NewTFs}) resampleLayout->addWidget(e);
    resampleLayout->addStretch(1);
    // Both checkboxes start unticked, so their value entries stay hidden until one of the boxes is
    // ticked.
    ShowFilterEntries(false);
    ShowResampleEntries(false);

    auto* elBox = new QGroupBox("Select electrodes to be deleted", box);
    elBox->setObjectName("ElBox8");
    ElLst8 = new TCheckListBox("ElLst8", 4, elBox);
    // Eight rows in sight (32 electrodes in the four columns) before the list
    // scrolls sideways.
    ElLst8->setMinimumHeight(8 * ElLst8->RowHeight() + 4 + ElLst8->horizontalScrollBar()->sizeHint().height() +
                             2 * ElLst8->frameWidth());
    ClrElLst = Tool(elBox, "ClrElLst", "Clear all", "Clear all electrodes marked for deletion");
    SelElLst = Tool(elBox, "SelElLst", "Select all", "Select all electrodes for deletion");
    OpenElLst1butt = Tool(elBox, "OpenElLst1butt", "OpenFileWithList",
                          "Open text file with list (#ElctrdToDelete followed by Elctrd#s)");
    SaveElLst1butt = Tool(elBox, "SaveElLst1butt", "SaveFileWithList",
                          "Save text file with list (#ElctrdToDelete followed by Elctrd#s)");
    auto* tools = new QHBoxLayout;
    for (auto* b : {ClrElLst, SelElLst, OpenElLst1butt, SaveElLst1butt}) tools->addWidget(b);
    tools->addStretch(1);
    auto* elLayout = new QVBoxLayout(elBox);
    elLayout->addLayout(tools);
    elLayout->addWidget(ElLst8, 1);

    GoButt8 = new QPushButton("Go", box);
    GoButt8->setObjectName("GoButt8");
    GoButt8->setMinimumSize(120, 36);

    auto* settings = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(NeTxt8);
    left->addStretch(1);
    settings->addLayout(left);
    settings->addWidget(filterBox);
    settings->addWidget(resampleBox);
    settings->addStretch(1);
    settings->addWidget(GoButt8, 0, Qt::AlignBottom);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(FileLst8Box, 2);
    boxLayout->addLayout(settings);
    boxLayout->addWidget(elBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    // The list is rebuilt on every keystroke that leaves a valid count, and each rebuild drops all
    // existing marks.
    connect(NeTxt8->NumEdit, &QLineEdit::textChanged, this, &TFilterPage::NeTxt8NumEditChange);
    connect(ClrElLst, &QToolButton::clicked, this, &TFilterPage::ClrElLstClick);
    connect(SelElLst, &QToolButton::clicked, this, &TFilterPage::SelElLstClick);
    connect(UseFilterChk, &QCheckBox::clicked, this, &TFilterPage::UseFilterChkClick);
    connect(Resample, &QCheckBox::clicked, this, &TFilterPage::ResampleClick);
    connect(OpenElLst1butt, &QToolButton::clicked, this, &TFilterPage::OpenElLst1buttClick);
    connect(SaveElLst1butt, &QToolButton::clicked, this, &TFilterPage::SaveElLst1buttClick);
    connect(GoButt8, &QPushButton::clicked, this, &TFilterPage::GoButt8Click);
}

// Labels are zero-padded to three digits, so 7 becomes "007" and 128 stays "128". Clearing first
// ensures that the list never holds more than count items.
void TFilterPage::FillElectrodes(int count) {
    ElLst8->clear();
    for (int e = 1; e <= count; ++e) ElLst8->AddItem(QString("%1").arg(e, 3, 10, QChar('0')));
}

// Accepts only an integer from 1 to 512 after trimming blanks. On failure, count is left
// unwritten, and callers must not read it.
bool TFilterPage::ReadElectrodeCount(int& count) {
    int64_t n;
    if (!ParseInteger(TrimBlanks(StdStr(NeTxt8->NumEdit->text())), n) || n < 1 || n > 512) return false;
    count = static_cast<int>(n);
    return true;
}

// Invalid or partial text leaves the current list and its marks as they are.
void TFilterPage::NeTxt8NumEditChange() {
    int count;
    if (ReadElectrodeCount(count)) FillElectrodes(count);
}

void TFilterPage::ClrElLstClick() { ElLst8->SetAllChecked(false); }
void TFilterPage::SelElLstClick() { ElLst8->SetAllChecked(true); }

void TFilterPage::ShowFilterEntries(bool on) {
    for (auto* e : {SRtxt8, F1Txt8, F2Txt8}) e->setVisible(on);
}

void TFilterPage::ShowResampleEntries(bool on) {
    for (auto* e : {OrigSampRate, NewSampRate, NewTFs}) e->setVisible(on);
}

void TFilterPage::UseFilterChkClick() {
    // Filtering and resampling are never both on.
    if (UseFilterChk->isChecked()) {
        ShowFilterEntries(true);
        if (Resample->isChecked()) {
            Resample->setChecked(false);
            ShowResampleEntries(false);
        }
    } else {
        ShowFilterEntries(false);
    }
}

// This mirrors UseFilterChkClick, so ticking Resample unticks the filter and hides its entries.
void TFilterPage::ResampleClick() {
    if (Resample->isChecked()) {
        ShowResampleEntries(true);
        UseFilterChk->setChecked(false);
        ShowFilterEntries(false);
    } else {
        ShowResampleEntries(false);
    }
}

// The list is rebuilt, and all marks are cleared, before the file dialog opens. A cancelled dialog
// therefore still leaves no electrodes marked.
void TFilterPage::OpenElLst1buttClick() {
    int ne;
    if (!ReadElectrodeCount(ne)) {
        ShowWarning(ElectrodeCountMsg);
        return;
    }
    FillElectrodes(ne);
    std::string file;
    if (!UI().ChooseOpenFile(OpenDialog1(1, "Open text file with list", "txt"), file)) return;
    TDeletionList list;
    try {
        std::string text;
        // Lines are joined with spaces, so the count and the numbers may be spread over any number
        // of lines.
        for (const auto& line : ReadTextLines(file)) text += line + " ";
        list = ParseDeletionList(text);
    } catch (const std::exception&) {
        list.Ok = false;
    }
    if (!list.Ok) {
        ShowError("Can't read " + file);
        return;
    }
    // Numbers are applied in file order, and a duplicate just checks the same item again. A single
    // out-of-range number undoes the whole load. For example, with ne 64 and the list "2 10 70",
    // electrode 10 is checked first and then unchecked again when 70 fails.
    for (long long n : list.Numbers) {
        if (n < 1 || n > ne) {
            ElLst8->SetAllChecked(false);
            ShowWarning("Incorrectly specified electrode number: " + std::to_string(n));
            return;
        }
        ElLst8->SetChecked(static_cast<int>(n - 1), true);
    }
}

// Writes the marked items as 1-based numbers, one per line, after their count. For example, marks
// on items 0 and 4 produce the lines "2", "1" and "5", which ParseDeletionList reads back.
void TFilterPage::SaveElLst1buttClick() {
    int ne;
    if (!ReadElectrodeCount(ne)) {
        ShowWarning(ElectrodeCountMsg);
        return;
    }
    std::vector<int> marked;
    for (int i = 0; i < ElLst8->Count(); ++i)
        if (ElLst8->Checked(i)) marked.push_back(i + 1);
    if (marked.empty()) {
        ShowWarning("There are no electrodes marked for deletion");
        return;
    }
    std::string file;
    if (!UI().ChooseSaveFile(SaveDialog2(1, "Save text file with list", "txt"), file)) return;
    // A job of its own: its commit may wait, with Stop and Abort.
    if (JobRunning()) return;
    // The guard holds the job window for the whole write, including the commit.
    TJobGuard guard(browser_->JobWindow());
    try {
        TTextWriter w(file);
        w.Line(std::to_string(marked.size()));
        for (int n : marked) w.Line(std::to_string(n));
        w.Commit();
    } catch (const std::exception& e) {
        // Errors from opening, writing or committing the file are shown as the job's end message,
        // with the kind that JobEndKindOf derives.
        ShowJobEndMessage(JobEndMessageOf(e), JobEndKindOf(e));
    }
}

// Entries are checked in this order: the electrode count, the filter values, the file list, the
// agreement between the list and the count, and then the resample values. The first entry that
// fails stops the click before any work starts.
void TFilterPage::GoButt8Click() {
    // A click while another job is running does nothing.
    if (JobRunning()) return;
    int ne = 0;
    if (!NeTxt8->ReadIntValue(ne, 512, 1)) return;
    const bool doFilter = UseFilterChk->isChecked();
    float rate = 0, low = 0, high = 0;
    if (doFilter) {
        // The sampling rate must be at least 0.01. The band edges are capped at half that rate,
        // and the upper edge may not be lower than the lower one. For example, at 250 Hz both
        // edges lie in 0..125 and high must be at least low.
        if (!SRtxt8->ReadSingleValue(rate, 1e30L, 0.01L)) return;
        if (!F1Txt8->ReadSingleValue(low, rate / 2.0L, 0)) return;
        if (!F2Txt8->ReadSingleValue(high, rate / 2.0L, low)) return;
    }
    std::vector<std::string> lines;
    if (!FileLst8Box->ReadLines("Can't read files", lines)) return;
    // The list can hold a different count from the field, for example after the field was edited
    // to invalid text. Setting the field to "0" fires NeTxt8NumEditChange, which rejects 0 and so
    // does not refill the list; the list is then emptied and must be rebuilt by retyping the
    // count.
    if (ElLst8->Count() != ne) {
        ShowWarning("Inconsistency between #Electrodes & List. Retype #Electrodes.");
        NeTxt8->NumEdit->setText("0");
        ElLst8->clear();
        return;
    }
    const bool doResample = Resample->isChecked();
    float newRate = 0;
    int newNTF = 0;
    if (doResample) {
        // When resampling, rate carries the original sampling rate to the engine. The click
        // handlers keep the two checkboxes exclusive, so only one of the two reads sets rate.
        if (!OrigSampRate->ReadSingleValue(rate, 1e30L, 0.01L)) return;
        if (!NewSampRate->ReadSingleValue(newRate, 1e30L, 0.01L)) return;
        if (!NewTFs->ReadIntValue(newNTF, 1e30L, 1)) return;
    }
    // exclude[i] is true when electrode i+1 is marked for deletion.
    std::vector<bool> exclude(static_cast<size_t>(ne));
    for (int i = 0; i < ne; ++i) exclude[static_cast<size_t>(i)] = ElLst8->Checked(i);

    // The engines and all settings are copied into the Convert lambda, so changing Engines or the
    // page while the batch runs does not affect it.
    const TFilterEngines engines = Engines;
    TFileBatch batch;
    batch.Lines = lines;
    batch.OutputOf = [](const std::string& in) { return ChangeFileExt(in, "-flt.txt"); };
    batch.ProgressKind = TBatchProgressKind::PerLine;
    // Every file gets an empty TLineResult, and the bool reference argument is ignored.
    batch.Convert = [=](const std::string& in, const std::string& out, TProgress& progress, bool&) {
        engines.FilterResample(progress, in, out, ne, rate, low, high, exclude, doFilter, newRate, newNTF, doResample);
        return TLineResult{};
    };
    // The report of this run replaces the previous one in lastReport_.
    RunListBatch(*browser_, FileLst8Box, batch, lastReport_);
}
