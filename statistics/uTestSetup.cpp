/*
 * Saves and restores the wizard's controls as a set-up file, and writes a labelled text copy of
 * the same values. SetupItems lists each stored control once, and SaveTestSetup,
 * WriteTestSetupText and LoadItems all walk that same list, so the list's order is the file
 * format: adding, removing or moving an item changes which line every later control reads. The
 * set-up file holds one bare line per item, a list being a count line followed by its lines.
 * LoadTestSetup clears the memos, loads the items, then resets the page and the FDR controls.
 */
#include "uTestSetup.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <cctype>
#include <vector>

#include "AppUserInterface.h"
#include "MemoLines.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "uInitDir01.h"
#include "usTomiraSnPM.h"

namespace {
// Decides how each item is written by both writers and read by LoadItems.
enum class TItemKind { Flag, Text, Folder, FilterIndex, List };

// One item of the set-up: the control it stores, its label in the text
// layout and its block there, and the handler that follows its load.
struct TSetupItem {
    TItemKind Kind;
    std::string Label;
    // Used only by the text copy: a change of block number between two items puts an empty line
    // between them.
    int Block;
    QAbstractButton* Button = nullptr;  // Flag
    TLabeledEdit* Edit = nullptr;       // Text
    TFilesPage* Files = nullptr;        // Folder, FilterIndex, List
    QPlainTextEdit* Memo = nullptr;     // List
    // Called on the form right after the item's value is set, so dependent controls follow in file
    // order.
    void (TStmxSnpmForm::*AfterLoad)() = nullptr;
};

// Shared by the randomization choices of blocks 11 and 12.
const char* const NoRandLabel =
    "Do NOT perform randomization SnPM, do NOT compute bullet proof, corrected critical thresholds and p values= ";
const char* const YesRandLabel =
    "Perform randomization SnPM, and compute bullet proof, corrected critical thresholds and p values= ";

// The 67 items in file order.
std::vector<TSetupItem> SetupItems(const TStmxSnpmForm& f) {
    using K = TItemKind;
    auto flag = [](QAbstractButton* b, const char* label, int block,
                   void (TStmxSnpmForm::*after)() = nullptr) {
        // The first three fields are set by aggregate initialization; the control pointer and
        // handler are filled in afterwards.
        TSetupItem i{K::Flag, label, block};
        i.Button = b;
        i.AfterLoad = after;
        return i;
    };
    auto text = [](TLabeledEdit* e, const char* label, int block) {
        TSetupItem i{K::Text, label, block};
        i.Edit = e;
        return i;
    };
    // Memo stays null for Folder and FilterIndex items; only List items read it.
    auto files = [](K kind, TFilesPage* p, QPlainTextEdit* memo, const char* label, int block) {
        TSetupItem i{kind, label, block};
        i.Files = p;
        i.Memo = memo;
        return i;
    };
    return {
        flag(f.ERP, "ERP= ", 1),
        flag(f.Stmx, "sTOMIRA= ", 1),
        flag(f.Stmx3, "sTOMIRA-XYZ= ", 1),
        flag(f.Crss, "Cross-spectrum= ", 1),
        flag(f.MeasuresOfDependence, "Measures of dependence= ", 1),
        flag(f.AveRef, "Average reference= ", 2),
        flag(f.NoAveRef, "No re-referencing= ", 2),
        text(f.NeTxt, "Number of electrodes= ", 2),
        text(f.NtTxt, "Number of time frames= ", 2),
        flag(f.NoNorm, "No normalization= ", 3),
        flag(f.TFNorm, "TimeFrame/Frequency-wise normalization= ", 3),
        flag(f.SubjectNorm, "Subject-wise normalization= ", 3),
        flag(f.RelPowNorm, "Electrode/Voxel-wise normalization (relative power type)= ", 3),
        flag(f.Paired1, "Paired groups, test A=B: ", 4),
        flag(f.Independent1, "Independent groups, test A=B: ", 4),
        flag(f.ZeroMean, "Single group, zero mean test A=0: ", 4),
        flag(f.Paired2, "Paired groups, test (A-A2)=(B-B2): ", 4),
        flag(f.Independent2,
             "Independent groups, test (A-A2)=(B-B2) [NOTE: A and A2 are paired; B and B2 are paired; but (A,A2) is "
             "independent of (B,B2)]: ",
             4),
        flag(f.Regression, "Regression, single group A vs. external independent variables: ", 4),
        flag(f.Regression2, "Regression, paired contrast (A1-A2) vs. external independent variables: ", 4),
        flag(f.NoBaseLC, "No baseline= ", 5),
        flag(f.UseBaseLC, "Use baseline= ", 5),
        flag(f.BLANotNeeded, "A baseline not needed= ", 6, &TStmxSnpmForm::BLANotNeededClick),
        text(f.A1TFstartBL, "A baseline start= ", 6),
        text(f.A1TFendBL, "A baseline end= ", 6),
        flag(f.BLBNotNeeded, "B baseline not needed= ", 6, &TStmxSnpmForm::BLBNotNeededClick),
        text(f.B1TFstartBL, "B baseline start= ", 6),
        text(f.B1TFendBL, "B baseline end= ", 6),
        files(K::Folder, f.TabFiles1, nullptr, "Last folder= ", 7),
        flag(f.IncldSubFlder1Chk, "Include subfolders= ", 7),
        files(K::FilterIndex, f.TabFiles1, nullptr, "Filter= ", 7),
        files(K::List, f.TabFiles1, f.MemoA, "List A", 7),
        files(K::List, f.TabFiles1, f.MemoB, "List B", 7),
        files(K::Folder, f.TabFiles2, nullptr, "Last folder= ", 8),
        flag(f.IncldSubFlder2Chk, "Include subfolders= ", 8),
        files(K::FilterIndex, f.TabFiles2, nullptr, "Filter= ", 8),
        files(K::List, f.TabFiles2, f.MemoA2, "List A2", 8),
        files(K::List, f.TabFiles2, f.MemoB2, "List B2", 8),
        flag(f.AllTFs, "All tests for all TimeFrames/Frequencies= ", 9),
        flag(f.SingleTest, "1 single test for averge in a specified interval= ", 9),
        flag(f.AllTFsInWindow, "All tests for each TimeFrame/Frequency in a specified interval = ", 9),
        text(f.A1TFstart, "A start= ", 10),
        text(f.A1TFend, "A end= ", 10),
        text(f.B1TFstart, "B start= ", 10),
        text(f.B1TFend, "B end= ", 10),
        flag(f.NoTrans, "No transform for data= ", 11),
        flag(f.LogTrans, "Log transform for data= ", 11),
        flag(f.SqrTrans, "Sqr transform for data= ", 11),
        flag(f.NoTransIndVar, "No transform for Indep.Vars.= ", 11),
        flag(f.LogTransIndVar, "Log transform for Indep.Vars.= ", 11),
        flag(f.SqrTransIndVar, "Sqr transform for Indep.Vars.= ", 11),
        text(f.NumIndVar, "Number of Indep.Vars.= ", 11),
        flag(f.UseAllIndVar, "Use all Indep.Vars.= ", 11),
        flag(f.Use1IndVar, "Use single Indep.Var.= ", 11, &TStmxSnpmForm::Use1IndVarClick),
        text(f.WhatIndVar, "Which Indep.Var.= ", 11),
        flag(f.NoRand1, NoRandLabel, 11),
        flag(f.YesRand1, YesRandLabel, 11, &TStmxSnpmForm::NoRand1Click),
        text(f.Nrand1, "Number of randomizations= ", 11),
        text(f.SaveFN1, "Save to= ", 11),
        flag(f.TTest, "t-statistic= ", 12),
        flag(f.TTestOnLogs, "t-statistic on Log transformed data= ", 12),
        flag(f.LogRatioAve, "Log of ratio of averages (similar to log of F-ratio)= ", 12, &TStmxSnpmForm::TTestClick),
        text(f.SmoothVarTxt, "Variance smoothing parameter= ", 12),
        flag(f.NoRand2, NoRandLabel, 12),
        flag(f.YesRand2, YesRandLabel, 12, &TStmxSnpmForm::NoRand2Click),
        text(f.Nrand2, "Number of randomizations= ", 12),
        text(f.SaveFN2, "Save to= ", 12),
    };
}

// On load any line other than exactly "FALSE" selects the button, so "TRUE", "true" or an empty
// line all check it.
const char* FlagText(const QAbstractButton* b) { return b->isChecked() ? "TRUE" : "FALSE"; }

// A whole number at the start of a line (leading blanks skipped, the rest of
// the line ignored); false when the line starts with none.
bool LeadingWholeNumber(const std::string& line, long long& value) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    const size_t digits = i;
    long long n = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        // Stops before overflow: 16 digits are accepted (n reaches 10^15), a 17th returns false.
        if (n > 100000000000000LL) return false;
        n = n * 10 + (line[i++] - '0');
    }
    // No digit after the blanks and sign, as in "-" or "x1", fails; " -12abc" gives -12.
    if (i == digits) return false;
    value = negative ? -n : n;
    return true;
}

// Reads the items from the lines; false when the lines end early or a
// number line holds no whole number (the items before stay loaded).
bool LoadItems(TStmxSnpmForm& f, const std::vector<std::string>& lines) {
    size_t next = 0;
    // One cursor shared by all items, so list items consume their count line and then their file
    // lines.
    auto take = [&](std::string& line) {
        if (next >= lines.size()) return false;
        line = lines[next++];
        return true;
    };
    std::string line;
    for (const TSetupItem& item : SetupItems(f)) {
        if (!take(line)) return false;
        switch (item.Kind) {
        case TItemKind::Flag:
            if (line != "FALSE")
                TStmxSnpmForm::Select(item.Button);
            else
                TStmxSnpmForm::Unselect(item.Button);
            break;
        case TItemKind::Text:
            item.Edit->setText(QStr(line));
            break;
        case TItemKind::Folder:
            // A folder that does not exist (or none) leaves the tree where it is.
            item.Files->SetTreePath(QStr(line));
            break;
        case TItemKind::FilterIndex: {
            long long index = 0;
            if (!LeadingWholeNumber(line, index)) return false;
            // An out-of-range index falls back to the first entry instead of failing: 12 on a box
            // of 7 entries becomes 0.
            if (index < 0 || index >= item.Files->FilterComboBox->count()) index = 0;
            item.Files->SetFilterIndex(static_cast<int>(index));
            break;
        }
        case TItemKind::List: {
            long long count = 0;
            // A negative count reads no lines and still succeeds.
            if (!LeadingWholeNumber(line, count)) return false;
            std::vector<std::string> memoLines;
            for (long long k = 0; k < count; ++k) {
                if (!take(line)) {
                    // The lines read so far are kept before failing, as promised for earlier
                    // items.
                    AppendMemoLines(item.Memo, memoLines);
                    return false;
                }
                memoLines.push_back(line);
            }
            // Appends, which is why LoadTestSetup clears the memos before loading.
            AppendMemoLines(item.Memo, memoLines);
            break;
        }
        }
        if (item.AfterLoad) (f.*item.AfterLoad)();
    }
    return true;
}
}  // namespace

std::string BlankSetupFile() { return ExeDir + "!Blank.txt"; }

void SaveTestSetup(const TStmxSnpmForm& f, const std::string& fileName) {
    TTextWriter w(fileName);
    for (const TSetupItem& item : SetupItems(f)) {
        switch (item.Kind) {
        case TItemKind::Flag:
            w.Line(FlagText(item.Button));
            break;
        case TItemKind::Text:
            w.Line(StdStr(item.Edit->text()));
            break;
        case TItemKind::Folder:
            w.Line(StdStr(item.Files->TreeFolder()));
            break;
        case TItemKind::FilterIndex:
            // The index, not the mask, so LeadingWholeNumber can read it back; the text copy shows
            // the mask instead.
            w.PutInt(item.Files->FilterComboBox->currentIndex()).EndLine();
            break;
        case TItemKind::List: {
            const QStringList lines = MemoLines(item.Memo);
            // The count comes first so LoadItems knows how many lines to take; memo lines are
            // counted, not delimited.
            w.PutInt(lines.size()).EndLine();
            for (const QString& l : lines) w.Line(StdStr(l));
            break;
        }
        }
    }
    w.Commit();
}

void WriteTestSetupText(const TStmxSnpmForm& f, const std::string& fileName) {
    TTextWriter w(fileName);
    // Starts at 1, the first item's block, so no empty line precedes the first item; a final empty
    // line follows the last.
    int block = 1;
    for (const TSetupItem& item : SetupItems(f)) {
        if (item.Block != block) {
            w.EndLine();
            block = item.Block;
        }
        switch (item.Kind) {
        case TItemKind::Flag:
            w.Put(item.Label).Line(FlagText(item.Button));
            break;
        case TItemKind::Text:
            w.Put(item.Label).Line(StdStr(item.Edit->text()));
            break;
        case TItemKind::Folder:
            w.Put(item.Label).Line(StdStr(item.Files->TreeFolder()));
            break;
        case TItemKind::FilterIndex:
            w.Put(item.Label).Line(StdStr(item.Files->FilterMask()));
            break;
        case TItemKind::List: {
            const QStringList lines = MemoLines(item.Memo);
            // Example: three files give "List A number of files= 3", then "List A files:", then
            // the three names.
            w.Put(item.Label + " number of files= ").PutInt(lines.size()).EndLine();
            w.Line(item.Label + " files:");
            for (const QString& l : lines) w.Line(StdStr(l));
            break;
        }
        }
    }
    w.EndLine();
    w.Commit();
}

void LoadTestSetup(TStmxSnpmForm& f, const std::string& fileName) {
    f.ResetNavigation();
    // A read error is rethrown with this message, which names the file.
    const std::string failure = "Can't read " + fileName;
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(fileName);
    } catch (const StmxError&) {
        throw StmxError(failure);
    }
    // List items append, so each page's two memos are emptied first.
    for (TFilesPage* page : {f.TabFiles1, f.TabFiles2}) {
        page->ClearClick(page->MemoA);
        page->ClearClick(page->MemoB);
    }
    const bool complete = LoadItems(f, lines);
    // The page and the FDR controls are reset even when the load is incomplete; the items read so
    // far stay loaded before the error is thrown.
    f.ShowOnlyPage(1);
    TStmxSnpmForm::Select(f.FDRoff);
    TStmxSnpmForm::Select(f.FDRindep);
    TStmxSnpmForm::SetShown(f.FDRpanel, false);
    if (!complete) throw StmxError(failure);
}
