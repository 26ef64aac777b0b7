/*
 * The Averager page of the utilities program: it averages listed files of one data type (ERP text,
 * cross spectrum, sTOMIRA, time-varying cross spectrum) into one output, or averages each listed
 * folder into its own. DefaultAverageEngines holds one open average in state shared by its Begin,
 * Add, Write and Free hooks, and GoButt6Click turns those hooks into a TGroupBatch's BeginGroup,
 * AddFile, WriteGroup and Cleanup. The page reads and checks its own inputs first: output name,
 * ERP sizes, the list. RunListBatch then runs the job. The file type and the mode each clear the
 * list, since a list gathered for one type or mode does not suit another.
 */
#include "uAveragerPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "MemoLines.h"
#include "SafeOutput.h"
#include "UserInterface.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uCrsStuff17Average.h"
#include "uGroupBatch.h"
#include "uInitDir01.h"
#include "uPageKit.h"

namespace {
// One row per average type: the list's file mask, the save dialog's filter entry and title, and
// the extension every output of that type gets.
struct TTypeRow {
    const char* Mask;
    // Counts the "caption|mask" pairs of AverageFilter from 1; TvCrss has 5 because "All files" is
    // the fourth pair.
    int FilterEntry;  // 1-based
    const char* Title;
    const char* Ext;
};

// Indexes the table by the type's numeric value, so the rows must stand in the order of
// TAverageType's values.
const TTypeRow& RowOf(TAverageType type) {
    static const TTypeRow rows[] = {
        {"*.txt", 1, "Save average ERP", ".txt"},
        {"*.crss", 2, "Save average Crss", ".crss"},
        {"*.stmx", 3, "Save average sTOMIRA", ".stmx"},
        {"*.tvcrss", 5, "Save average TvCrss", ".tvcrss"},
    };
    return rows[static_cast<int>(type)];
}

// Caption and mask alternate, separated by "|"; the entries are counted by TTypeRow::FilterEntry.
const char* const AverageFilter =
    "ERP (*.txt)|*.txt|Cross spectrum (*.crss)|*.crss|sTOMIRA (*.stmx)|*.stmx|All files (*.*)|*.*|"
    "Time-varying cross-spectrum (*.tvcrss)|*.tvcrss";

// The open average of each type; Free replaces the whole state.
struct TAverageState {
    // Chosen by Begin; Add and Write switch on it, so they act on the average of that type only.
    TAverageType Type = TAverageType::Erp;
    TTextAverage Text;
    TCrssAverage Crss;
    TStmxAverage Stmx;
    TTvCrssAverage TvCrss;
};
}  // namespace

// Builds four hooks over one shared state: Begin starts a fresh average, Add feeds one file, Write
// saves it, and Free drops it.
TAverageEngines DefaultAverageEngines() {
    // A shared pointer to an owning pointer, so that each copy of the hooks sees the same slot,
    // and Begin or Free can swap the whole state in one step.
    auto state = std::make_shared<std::unique_ptr<TAverageState>>(std::make_unique<TAverageState>());
    TAverageEngines e;
    // Replaces the state before starting, so nothing from an earlier group, or from one of another
    // type, carries over.
    e.Begin = [state](TAverageType type, int rows, int cols) {
        *state = std::make_unique<TAverageState>();
        TAverageState& s = **state;
        s.Type = type;
        switch (type) {
        case TAverageType::Erp: BeginTextAverage(s.Text, rows, cols); break;
        case TAverageType::Crss: BeginCrssAverage(s.Crss); break;
        case TAverageType::Stmx: BeginStmxAverage(s.Stmx); break;
        case TAverageType::TvCrss: BeginTvCrssAverage(s.TvCrss); break;
        }
    };
    // Returns what the file counts for in the batch's group count.
    e.Add = [state](const std::string& file, TProgress& progress) {
        TAverageState& s = **state;
        switch (s.Type) {
        case TAverageType::Erp: AddTextToAverage(s.Text, file, &progress); return 1;
        case TAverageType::Stmx: AddStmxToAverage(s.Stmx, file); return 1;
        case TAverageType::Crss: {
            const int before = s.Crss.AveCount;
            AddCrssToAverage(s.Crss, file, &progress);
            // A cross-spectrum file may add several epochs: with AveCount at 4 before and 7 after,
            // the file counts for 3, and for 0 when it added nothing.
            return s.Crss.AveCount - before;
        }
        case TAverageType::TvCrss: {
            const int before = s.TvCrss.AveCount;
            AddTvCrssToAverage(s.TvCrss, file, &progress);
            return s.TvCrss.AveCount - before;
        }
        }
        // Reached only when the type matches no case; the batch then leaves the file out of the
        // group.
        return 0;
    };
    // Writes the average of the open type; minus and inputs matter only to ERP, and steps only to
    // sTOMIRA.
    e.Write = [state](const std::string& output, bool minus, const std::vector<std::string>& inputs,
                      TProgress& progress, int steps) {
        TAverageState& s = **state;
        switch (s.Type) {
        case TAverageType::Erp:
            // The inputs minus the average go with the average: one result,
            // read and written beside the job's events.
            WriteTextAverageSet(s.Text, output, minus, inputs, progress);
            break;
        case TAverageType::Crss: WriteCrssAverage(s.Crss, output, &progress); break;
        case TAverageType::Stmx: {
            TStreamSteps streamSteps;
            streamSteps.Progress = &progress;
            // With all files into one sTOMIRA average the write reads the sources itself and takes
            // the list's progress steps, one per line; otherwise steps is 0.
            streamSteps.Steps = steps;
            // A Stop read between its blocks throws StmxStopped: no average,
            // the batch ends as stopped.
            WriteStmxAverage(s.Stmx, output, streamSteps);
            break;
        }
        case TAverageType::TvCrss: WriteTvCrssAverage(s.TvCrss, output, &progress); break;
        }
    };
    // Frees the open average by replacing it, so Cleanup leaves nothing loaded on any way out of
    // the batch.
    e.Free = [state] { *state = std::make_unique<TAverageState>(); };
    return e;
}

// Builds the page: the file list, the mode and type choices, the ERP options, the output name, and
// the Help and Go buttons.
TAveragerPage::TAveragerPage(TShellBrowser* browser, QWidget* parent) : QWidget(parent), browser_(browser) {
    setObjectName("AveragerPage");
    auto* box = new QGroupBox("Averager", this);
    box->setObjectName("AveragerBox");

    TFileListNames names;
    names.Memo = "FileLst6";
    names.MemoCaption = "Folders/files";
    names.MemoHint = "Drop files of identical data-type and size here";
    names.WorkMemo = "FileLst6a";
    names.Clear = "ClearAllButt6";
    names.ClearCaption = "Clear all items";
    names.Mask = "FileMask6";
    names.MaskDefault = "*.txt";
    names.Subfolders = "IncludeSubfolders6";
    names.Counter = "NumFiles6";
    // The list box owns the memo, the mask, the subfolder choice and the counter named above;
    // ApplyType and the mode handlers change it later.
    FileLst6Box = new TFileListBox(browser, names, box);

    auto* modeBox = new QGroupBox("Folder/File mode", box);
    modeBox->setObjectName("ModeBox6");
    EachFolderTo1Ave = new QRadioButton("Each folder to 1 Average", modeBox);
    EachFolderTo1Ave->setObjectName("EachFolderTo1Ave");
    AllFilesTo1Ave = new QRadioButton("All files to 1 Average", modeBox);
    AllFilesTo1Ave->setObjectName("AllFilesTo1Ave");
    AllFilesTo1Ave->setChecked(true);
    auto* modeLayout = new QVBoxLayout(modeBox);
    modeLayout->addWidget(EachFolderTo1Ave);
    modeLayout->addWidget(AllFilesTo1Ave);

    auto* typeBox = new QGroupBox("File type", box);
    typeBox->setObjectName("TypeBox6");
    FileTypeERP = new QRadioButton("ERP", typeBox);
    FileTypeERP->setObjectName("FileTypeERP");
    FileTypeERP->setChecked(true);
    FileTypeCrss = new QRadioButton("Cross spectrum", typeBox);
    FileTypeCrss->setObjectName("FileTypeCrss");
    FileTypeStmx = new QRadioButton("sTOMIRA", typeBox);
    FileTypeStmx->setObjectName("FileTypeStmx");
    FileTypeTvCrss = new QRadioButton("Time-varying cross-spectrum", typeBox);
    FileTypeTvCrss->setObjectName("FileTypeTvCrss");
    auto* typeLayout = new QVBoxLayout(typeBox);
    for (auto* r : {FileTypeERP, FileTypeCrss, FileTypeStmx, FileTypeTvCrss}) typeLayout->addWidget(r);

    MinusAve1 = new QCheckBox("Subtract average ERP", box);
    MinusAve1->setObjectName("MinusAve1");
    const QString minusHint = "Will create new files with average subtracted (extension \"*-MinusAve.txt\")";
    MinusAve1->setToolTip(minusHint);
    MinusAve1->setStatusTip(minusHint);
    NTtxt6 = new TReadNum(box, "Number of time frames per file");
    NTtxt6->setObjectName("NTtxt6");
    NeTxt6 = new TReadNum(box, "Number of electrodes");
    NeTxt6->setObjectName("NeTxt6");

    SaveAve6 = new TSaveF(box, "Save average file");
    SaveAve6->setObjectName("SaveAve6");
    const QString saveHint = "Save file (DoubleClick: select; RightClick: clear)";
    SaveAve6->GB->setToolTip(saveHint);
    SaveAve6->GB->setStatusTip(saveHint);
    SaveAve6->SD.Filter = AverageFilter;
    // The dialog opens in the folder of the first listed file there is.
    SaveAve6->StartFolder = [this] {
        for (const std::string& line : MemoLinesStd(FileLst6Box->Memo))
            if (FileExistsNonEmpty(line)) return ExtractFilePath(line);
        return std::string();
    };

    Image1 = new THelpImage("Image1", "0013/0013.htm", box);
    GoButt6 = new QPushButton("Go", box);
    GoButt6->setObjectName("GoButt6");
    GoButt6->setMinimumSize(120, 36);

    auto* erpLayout = new QVBoxLayout;
    erpLayout->addWidget(MinusAve1);
    erpLayout->addWidget(NTtxt6);
    erpLayout->addWidget(NeTxt6);
    erpLayout->addStretch(1);
    auto* options = new QHBoxLayout;
    options->addWidget(modeBox, 0, Qt::AlignTop);
    options->addWidget(typeBox, 0, Qt::AlignTop);
    options->addLayout(erpLayout);
    options->addStretch(1);
    // Help and Go beside the output name: the options alone fill the width
    // of the page area of a 1280-pixel window. What a mode or file type
    // hides keeps its place.
    for (QWidget* shownByMode : std::initializer_list<QWidget*>{MinusAve1, NTtxt6, NeTxt6, SaveAve6})
        KeepPlaceWhenHidden(shownByMode);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(SaveAve6, 1);
    bottom->addWidget(Image1, 0, Qt::AlignBottom);
    bottom->addWidget(GoButt6, 0, Qt::AlignBottom);

    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(FileLst6Box, 1);
    boxLayout->addLayout(options);
    boxLayout->addLayout(bottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(FileTypeERP, &QRadioButton::clicked, this, &TAveragerPage::FileTypeERPClick);
    connect(FileTypeCrss, &QRadioButton::clicked, this, &TAveragerPage::FileTypeCrssClick);
    connect(FileTypeStmx, &QRadioButton::clicked, this, &TAveragerPage::FileTypeStmxClick);
    connect(FileTypeTvCrss, &QRadioButton::clicked, this, &TAveragerPage::FileTypeTvCrssClick);
    connect(AllFilesTo1Ave, &QRadioButton::clicked, this, &TAveragerPage::AllFilesTo1AveClick);
    connect(EachFolderTo1Ave, &QRadioButton::clicked, this, &TAveragerPage::EachFolderTo1AveClick);
    connect(GoButt6, &QPushButton::clicked, this, &TAveragerPage::GoButt6Click);
    // Called last, when every widget exists, so the mask, dialog and options match the ERP button
    // checked above.
    ApplyType(TAverageType::Erp);
}

// ERP is the fallback when none of the other three buttons is checked.
TAverageType TAveragerPage::Type() const {
    if (FileTypeCrss->isChecked()) return TAverageType::Crss;
    if (FileTypeStmx->isChecked()) return TAverageType::Stmx;
    if (FileTypeTvCrss->isChecked()) return TAverageType::TvCrss;
    return TAverageType::Erp;
}

// Sets the list's mask and the save dialog's filter, title and extension from the type's row, and
// shows the ERP-only options for ERP alone.
void TAveragerPage::ApplyType(TAverageType type) {
    const TTypeRow& row = RowOf(type);
    FileLst6Box->SetMaskText(row.Mask);
    SaveAve6->SD.FilterIndex = row.FilterEntry;
    SaveAve6->SD.Title = StdStr(QString(row.Title));
    // The dialog takes the extension without its dot: ".crss" gives "crss".
    SaveAve6->SD.DefaultExt = StdStr(QString(row.Ext).mid(1));
    const bool erp = type == TAverageType::Erp;
    MinusAve1->setVisible(erp);
    NeTxt6->setVisible(erp);
    NTtxt6->setVisible(erp);
}

void TAveragerPage::FileTypeERPClick() {
    // Each type change clears the list, because the files listed for one type would not match the
    // new mask.
    FileLst6Box->ClearClick();
    ApplyType(TAverageType::Erp);
}
void TAveragerPage::FileTypeCrssClick() {
    FileLst6Box->ClearClick();
    ApplyType(TAverageType::Crss);
}
void TAveragerPage::FileTypeStmxClick() {
    FileLst6Box->ClearClick();
    ApplyType(TAverageType::Stmx);
}
void TAveragerPage::FileTypeTvCrssClick() {
    FileLst6Box->ClearClick();
    ApplyType(TAverageType::TvCrss);
}

void TAveragerPage::AllFilesTo1AveClick() {
    FileLst6Box->ClearClick();
    // Files mode lists files, may search subfolders, and needs an output name, so both controls
    // show again.
    FileLst6Box->FolderMode = false;
    FileLst6Box->SubfoldersChk->show();
    SaveAve6->show();
}

void TAveragerPage::EachFolderTo1AveClick() {
    FileLst6Box->ClearClick();
    // Folder mode lists folders; each output is named after its folder, so the output name and the
    // subfolder choice are hidden.
    FileLst6Box->FolderMode = true;
    FileLst6Box->SubfoldersChk->hide();
    SaveAve6->hide();
}

// Checks the page's inputs in order, stopping at the first that fails, then builds a TGroupBatch
// and runs it.
void TAveragerPage::GoButt6Click() {
    // A second Go while a job runs does nothing.
    if (JobRunning()) return;
    const TAverageType type = Type();
    const std::string ext = RowOf(type).Ext;
    const bool allFiles = AllFilesTo1Ave->isChecked();
    if (allFiles) {
        // The name gets its extension before the check, so that the file
        // checked is the file written.
        if (!SaveAve6->SaveFileName.isEmpty())
            SaveAve6->SetSaveFileName(QStr(ChangeFileExt(StdStr(SaveAve6->SaveFileName), ext)));
        // Only files mode needs a name; folder outputs come from FolderOutputName.
        if (!SaveAve6->CheckCanCreate("Define average filename")) return;
    }
    int ne = 0, nt = 0;
    const bool erp = type == TAverageType::Erp;
    // Only ERP text files need the electrode and frame counts; Begin ignores them for the other
    // types.
    if (erp) {
        if (!NeTxt6->ReadIntValue(ne, 512, 1)) return;
        if (!NTtxt6->ReadIntValue(nt, 8192, 16)) return;
    }
    std::vector<std::string> lines;
    // Fails with "Can't read files"; the lines then go to the batch as listed, including blank
    // ones and missing files.
    if (!FileLst6Box->ReadLines("Can't read files", lines)) return;

    // The option is read only for ERP, since it is hidden for the other types.
    const bool minus = erp && MinusAve1->isChecked();
    // A copy, captured by value in the hooks below, so the batch runs with the engines Go found.
    TAverageEngines engines = Engines;
    TGroupBatch batch;
    batch.Lines = lines;
    batch.Mode = allFiles ? TGroupMode::AllFilesToOne : TGroupMode::EachFolderToOne;
    batch.OutputName = StdStr(SaveAve6->SaveFileName);
    batch.FolderExt = ext;
    batch.FolderMask = StdStr(FileLst6Box->MaskText());
    // Names each input's extra file so that the batch's check refuses a job whose "-MinusAve" file
    // would replace an input; WriteGroup writes these files with the average.
    if (minus) batch.OwnOutputsOf = [](const std::string& in) {
        return std::vector<std::string>{ChangeFileExt(in, "-MinusAve.txt")};
    };
    // The job has no Stop or Abort.
    batch.ProgressKind = TBatchProgressKind::PerLineSimple;
    // Source images are read together, block by block, by the write: with
    // all files into one average, the lines' steps are the write's.
    batch.ReadsInWrite = type == TAverageType::Stmx;
    // Computed once here and captured, e.g. 12 lines of sTOMIRA files into one average give 12,
    // and folder mode gives 0.
    const int writeSteps = GroupWriteSteps(batch);
    // The group's output name is not needed to begin: every group of this page starts the same
    // way.
    batch.BeginGroup = [engines, type, nt, ne](const std::string&) { engines.Begin(type, nt, ne); };
    batch.AddFile = [engines](const std::string& in, TProgress& progress) { return engines.Add(in, progress); };
    // The group's count goes unused; the engine keeps its own.
    batch.WriteGroup = [engines, minus, writeSteps](const std::string& out, int, const std::vector<std::string>& inputs,
                                                    TProgress& progress) {
        engines.Write(out, minus, inputs, progress, writeSteps);
    };
    // Frees the open average after the last group, after a failure and after a refusal alike.
    batch.Cleanup = [engines] { engines.Free(); };
    // Runs the job for this page's list; the report is kept in lastReport_.
    RunListBatch(*browser_, FileLst6Box, batch, lastReport_);
}
