// The file tree window's list operations: the average of a list, the
// difference of the two lists' averages, and the pairwise differences and
// means of the lists' files (part of uTree3).
#include <QPlainTextEdit>
#include <QRadioButton>

#include "FileNames.h"
#include "JobGuard.h"
#include "MemoLines.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uDefineDataType.h"
#include "uInitDir01.h"
#include "uListOperands.h"
#include "uTree3.h"

namespace {

const char* const kStopped = "You forced a Stop!";

// One record per kind, shared by the operations of that kind (one
// operation runs at a time).
TTextAverage TextAcc;
TStmxAverage StmxAcc;
TCrssAverage CrssAcc;
int32_t PairFileCount = 0;

void FreeAccumulators() {
    WriteTextAverage(TextAcc, std::string());
    WriteStmxAverage(StmxAcc, std::string());
    WriteCrssAverage(CrssAcc, std::string());
    PairFileCount = 0;
}

}  // namespace

void TTreeForm::Finished(const std::string& message) {
    RefreshButtClick();
    ShowJobEndMessage(message);
}

int32_t TTreeForm::AskListKind(QPlainTextEdit* list, const std::string& emptyMessage) {
    const TListKind k = ListFileKind(MemoLinesStd(list));
    if (k.Empty) {
        UI().ShowMessage(emptyMessage);
        return 0;
    }
    if (k.Uniform && k.Kind != 0) return k.Kind;
    // Mixed extensions, or one that tells nothing: the user says.
    if (!DefineDataTypeForm) return 0;
    DefineDataTypeForm->None->setChecked(true);
    DefineDataTypeForm->exec();
    return DefineDataTypeForm->DataKind;
}

bool TTreeForm::AskListSizes() {
    if (ListNE == 0) {
        UI().ShowMessage("Click on button NE=0 and define number of electrodes");
        NeButtClick();
        if (ListNE == 0) return false;
    }
    if (ListNT == 0) {
        UI().ShowMessage("Click on button NT=0 and define number of time frames");
        NtButtClick();
        if (ListNT == 0) return false;
    }
    return true;
}

void TTreeForm::ReplaceList(QPlainTextEdit* list, const std::string& line) {
    list->clear();
    AppendMemoLines(list, {line});
}

// ---------------------------------------------------------------- averages

template <typename Add, typename Write>
void TTreeForm::AverageList(QPlainTextEdit* list, const std::string& ext, std::string& OutName,
                            const std::string& avoid, Add&& add, Write&& write) {
    const std::vector<std::string> lines = MemoLinesStd(list);
    std::string last;
    std::string name;
    try {
        TJobGuard guard(JobWindow());
        TProgress& progress = JobProgress();
        progress.StartProgress(1, static_cast<int>(lines.size()), true, true, true);
        for (size_t i = 0; i < lines.size(); ++i) {
            progress.StepProgress();
            HighlightMemoLine(list, static_cast<int>(i));
            if (FileExistsNonEmpty(lines[i])) {
                add(lines[i]);
                last = lines[i];
            }
            if (progress.Stopped()) {
                progress.EndProgress();
                FreeAccumulators();
                Finished(kStopped);
                return;
            }
        }
        progress.EndProgress();
        if (!last.empty()) {
            const std::string folder = ExtractFilePath(last);
            SetTreePath(folder);
            name = folder + "ave" + ext;
            if (!avoid.empty() && SameFilePath(name, avoid)) name = FirstFreeNumberedName(name, ext);
            write(name);
            OutName = name;
        }
    } catch (const StmxError& e) {
        // The job ends with its message; the program goes on.
        FreeAccumulators();
        OutName.clear();
        Finished(e.what());
        return;
    }
    if (last.empty()) {
        OutName.clear();
        FreeAccumulators();
        Finished("No valid files, no average!");
        return;
    }
    Finished("Average saved to: " + name);
}

void TTreeForm::AverageTextList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid) {
    if (!AskListSizes()) return;
    BeginTextAverage(TextAcc, ListNT, ListNE);
    AverageList(
        list, ".txt", OutName, avoid, [](const std::string& f) { AddTextToAverage(TextAcc, f); },
        [](const std::string& out) {
            FinishTextAverage(TextAcc);
            WriteTextAverage(TextAcc, out);
        });
}

void TTreeForm::AverageStmxList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid) {
    BeginStmxAverage(StmxAcc);
    AverageList(
        list, ".stmx", OutName, avoid, [](const std::string& f) { AddStmxToAverage(StmxAcc, f); },
        [](const std::string& out) { WriteStmxAverage(StmxAcc, out); });
}

void TTreeForm::AverageCrssList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid) {
    BeginCrssAverage(CrssAcc);
    AverageList(
        list, ".crss", OutName, avoid, [](const std::string& f) { AddCrssToAverage(CrssAcc, f); },
        [](const std::string& out) { WriteCrssAverage(CrssAcc, out); });
}

void TTreeForm::aveAClick() {
    std::string out;
    switch (AskListKind(MemoA, "List A is empty.")) {
    case 1: AverageTextList(MemoA, out); break;
    case 2: AverageStmxList(MemoA, out); break;
    case 3: AverageCrssList(MemoA, out); break;
    default: break;
    }
}

void TTreeForm::aveBClick() {
    std::string out;
    switch (AskListKind(MemoB, "List B is empty.")) {
    case 1: AverageTextList(MemoB, out); break;
    case 2: AverageStmxList(MemoB, out); break;
    case 3: AverageCrssList(MemoB, out); break;
    default: break;
    }
}

void TTreeForm::aveAminusBClick() {
    std::string outA, outB;
    const int32_t kindA = AskListKind(MemoA, "List A is empty.");
    if (kindA == 3) UI().ShowMessage("No subtraction for cross spectra allowed here (List A).");
    if (kindA != 1 && kindA != 2) return;
    if (kindA == 1)
        AverageTextList(MemoA, outA);
    else
        AverageStmxList(MemoA, outA);
    if (outA.empty()) return;
    const int32_t kindB = AskListKind(MemoB, "List B is empty.");
    if (kindB == 3) UI().ShowMessage("No subtraction for cross spectra allowed here (List B).");
    if (kindB != 1 && kindB != 2) return;
    // List B's average never replaces List A's.
    if (kindB == 1)
        AverageTextList(MemoB, outB, outA);
    else
        AverageStmxList(MemoB, outB, outA);
    if (outB.empty()) return;
    ReplaceList(MemoA, outA);
    ReplaceList(MemoB, outB);
    AminusBiClick();
}

// ---------------------------------------------------------------- pairs

bool TTreeForm::PairChecks(bool refuseCrss, int32_t& kind) {
    const auto a = MemoLines(MemoA), b = MemoLines(MemoB);
    if (a.size() != b.size()) {
        UI().ShowMessage("Lists A and B have different # of lines.\r\nMake sure files in A and B are paired.");
        return false;
    }
    if (a.isEmpty()) {
        UI().ShowMessage("No files.");
        return false;
    }
    const int32_t kindA = AskListKind(MemoA, "List A is empty.");
    if (kindA == 0) return false;
    if (refuseCrss && kindA == 3) {
        UI().ShowMessage("No subtraction for cross spectra allowed here (List A).");
        return false;
    }
    const int32_t kindB = AskListKind(MemoB, "List B is empty.");
    if (kindB == 0) return false;
    if (refuseCrss && kindB == 3) {
        UI().ShowMessage("No subtraction for cross spectra allowed here (List B).");
        return false;
    }
    if (kindA != kindB) {
        UI().ShowMessage("Files types in Lists A and B are different.");
        return false;
    }
    kind = kindA;
    return true;
}

void TTreeForm::AminusBiClick() {
    int32_t kind = 0;
    if (!PairChecks(true, kind)) return;
    if (kind == 1) PairTextDifference(MemoA, MemoB);
    if (kind == 2) PairStmxDifference(MemoA, MemoB);
}

void TTreeForm::AplusBiClick() {
    int32_t kind = 0;
    if (!PairChecks(false, kind)) return;
    if (kind == 1) PairTextMean(MemoA, MemoB);
    if (kind == 2) PairStmxMean(MemoA, MemoB);
    if (kind == 3) PairCrssMean(MemoA, MemoB);
}

template <typename Begin, typename Load, typename Apply, typename Write, typename Free>
void TTreeForm::PairList(QPlainTextEdit* A, QPlainTextEdit* B, const std::string& operation,
                         const std::string& doneMessage, Begin&& begin, Load&& load, Apply&& apply, Write&& write,
                         Free&& free) {
    const std::vector<std::string> a = MemoLinesStd(A), b = MemoLinesStd(B);
    std::string last;
    try {
        begin();
        TJobGuard guard(JobWindow());
        TProgress& progress = JobProgress();
        progress.StartProgress(1, static_cast<int>(a.size()), true, true, true);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            progress.StepProgress();
            HighlightMemoLine(A, static_cast<int>(i));
            if (FileExistsNonEmpty(a[i])) {
                load(a[i]);
                HighlightMemoLine(B, static_cast<int>(i));
                if (FileExistsNonEmpty(b[i])) {
                    apply(b[i]);
                    const std::string out = PairOutputName(a[i], b[i], operation);
                    write(out);
                    last = out;
                }
            }
            if (progress.Stopped()) {
                progress.EndProgress();
                free();
                Finished(kStopped);
                return;
            }
        }
        progress.EndProgress();
    } catch (const StmxError& e) {
        free();
        Finished(e.what());
        return;
    }
    free();
    if (last.empty()) {
        UI().ShowMessage("No valid files!");
        return;
    }
    Finished(doneMessage + last);
}

namespace {
const char* const kDifferenceDone = "Last (Ai-Bi) saved to: ";
const char* const kMeanDone = "Last [(Ai+Bi)/2] saved to: ";
}  // namespace

void TTreeForm::PairTextDifference(QPlainTextEdit* A, QPlainTextEdit* B) {
    if (!AskListSizes()) return;
    PairList(
        A, B, "-Minus-", kDifferenceDone, [this] { BeginTextAverage(TextAcc, ListNT, ListNE); },
        [](const std::string& f) { LoadTextOperand(TextAcc, f); },
        [](const std::string& f) { SubtractTextOperand(TextAcc, f); },
        [](const std::string& out) { WriteTextOperand(TextAcc, out); }, FreeAccumulators);
}

void TTreeForm::PairTextMean(QPlainTextEdit* A, QPlainTextEdit* B) {
    if (!AskListSizes()) return;
    PairList(
        A, B, "-Plus-", kMeanDone, [this] { BeginTextAverage(TextAcc, ListNT, ListNE); },
        [](const std::string& f) { LoadTextOperand(TextAcc, f); },
        [](const std::string& f) { MeanTextOperand(TextAcc, f); },
        [](const std::string& out) { WriteTextOperand(TextAcc, out); }, FreeAccumulators);
}

void TTreeForm::PairStmxDifference(QPlainTextEdit* A, QPlainTextEdit* B) {
    PairList(
        A, B, "-Minus-", kDifferenceDone, [] { BeginStmxAverage(StmxAcc); },
        [](const std::string& f) { LoadStmxOperand(StmxAcc, f); },
        [](const std::string& f) { SubtractStmxOperand(StmxAcc, f); },
        [](const std::string& out) { WriteStmxOperand(StmxAcc, out); }, FreeAccumulators);
}

void TTreeForm::PairStmxMean(QPlainTextEdit* A, QPlainTextEdit* B) {
    PairList(
        A, B, "-Plus-", kMeanDone, [] { BeginStmxAverage(StmxAcc); },
        [](const std::string& f) { LoadStmxOperand(StmxAcc, f); },
        [](const std::string& f) { MeanStmxOperand(StmxAcc, f); },
        [](const std::string& out) { WriteStmxOperand(StmxAcc, out); }, FreeAccumulators);
}

void TTreeForm::PairCrssMean(QPlainTextEdit* A, QPlainTextEdit* B) {
    PairList(
        A, B, "-Plus-", kMeanDone,
        [] {
            BeginCrssAverage(CrssAcc);
            PairFileCount = 0;
        },
        [](const std::string& f) { LoadCrssOperand(CrssAcc, PairFileCount, f); },
        [](const std::string& f) { AddCrssOperand(CrssAcc, PairFileCount, f); },
        [](const std::string& out) { WriteCrssPairMean(CrssAcc, PairFileCount, out); }, FreeAccumulators);
}
