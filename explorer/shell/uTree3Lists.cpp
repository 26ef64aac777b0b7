// The file tree window's list operations: the average of a list, the
// difference of the two lists' averages, and the pairwise differences and
// means of the lists' files (part of uTree3).
#include <QPlainTextEdit>
#include <QRadioButton>

#include <filesystem>

#include "BesideEvents.h"
#include "FileNames.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "MemoLines.h"
#include "OutputConflicts.h"
#include "OutputSet.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uDefineDataType.h"
#include "uInitDir01.h"
#include "uListOperands.h"
#include "uTree3.h"

namespace {

// One record per kind, shared by the operations of that kind (one
// operation runs at a time).
TTextAverage TextAcc;
TStmxAverage StmxAcc;
TCrssAverage CrssAcc;
TStmxOperands StmxPair;
int32_t PairFileCount = 0;

void FreeAccumulators() {
    WriteTextAverage(TextAcc, std::string());
    WriteStmxAverage(StmxAcc, std::string());
    WriteCrssAverage(CrssAcc, std::string());
    BeginStmxOperands(StmxPair);
    PairFileCount = 0;
}

// The check every list operation makes before it reads or writes anything:
// none of the outputs it plans may replace a file listed in List A or List
// B (in any spelling, through links too), whether that file was read
// already or is still to be read, and no two of them may be one file (the
// later would replace the earlier without a word). Returns the refusal, or
// "" when none. The operations' fixed names may replace files of an
// earlier run that are not listed.
std::string ListOutputsRefusal(const std::vector<TPlannedOutput>& outputs, const std::vector<std::string>& a,
                               const std::vector<std::string>& b = {}) {
    std::vector<TPlannedOutput> planned;
    for (const auto& out : outputs)
        if (!out.Output.empty()) planned.push_back(out);
    std::vector<std::string> inputs;
    for (const auto* list : {&a, &b})
        for (const auto& line : *list)
            if (!IsBlankLine(line)) inputs.push_back(line);
    return OutputConflictMessage(planned, inputs);
}

// The name of a list's average whose last file is `last`: its folder, "ave"
// and ext; when that is `avoid` (the other list's average), the first
// numbered name beside it that is neither an existing file nor `avoid`.
std::string AverageNameBeside(const std::string& last, const std::string& ext, const std::string& avoid) {
    const std::string name = ExtractFilePath(last) + "ave" + ext;
    if (avoid.empty() || !SameFilePath(name, avoid)) return name;
    for (int n = 1;; ++n) {
        const std::string numbered = ChangeFileExt(name, "-" + std::to_string(n) + ext);
        std::error_code ec;
        if (!std::filesystem::exists(numbered, ec) && !SameFilePath(numbered, avoid)) return numbered;
    }
}

// The name a list's average gets with the files that exist now ("" when no
// file exists), as if `avoid` were already written.
std::string PlannedAverageName(const std::vector<std::string>& lines, const std::string& ext,
                               const std::string& avoid) {
    std::string last;
    for (const auto& line : lines)
        if (FileExistsNonEmpty(line)) last = line;
    return last.empty() ? std::string() : AverageNameBeside(last, ext, avoid);
}

const char* ExtOfKind(int32_t kind) { return kind == 1 ? ".txt" : kind == 2 ? ".stmx" : ".crss"; }

// The pairs among a[from], b[from], a[from + 1], b[from + 1], ... whose two
// files exist, "<A file> and <B file>" each: one look at all of them, beside
// the events of the job's progress (seconds for thousands on a slow file
// system).
std::vector<std::string> PairsFrom(TProgress& progress, const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, size_t from) {
    std::vector<std::string> pairs;
    RunBesideEvents(&progress, [&] {
        for (size_t k = from; k < a.size() && k < b.size(); ++k)
            if (FileExistsNonEmpty(a[k]) && FileExistsNonEmpty(b[k])) pairs.push_back(a[k] + " and " + b[k]);
    });
    return pairs;
}

}  // namespace

void TTreeForm::Finished(const std::string& message, TMessageKind kind) {
    RefreshButtClick();
    ShowJobEndMessage(message, kind);
}

void TTreeForm::StoppedAt(const StmxStopped& stop, const std::vector<std::string>& notices) {
    Finished(StoppedJobMessage(stop, notices, jobOutputs_), TMessageKind::Warning);
}

int32_t TTreeForm::AskListKind(QPlainTextEdit* list, const std::string& emptyMessage) {
    const TListKind k = ListFileKind(MemoLinesStd(list));
    if (k.Empty) {
        ShowWarning(emptyMessage);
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
        ShowWarning("Click on button NE=0 and define number of electrodes");
        NeButtClick();
        if (ListNE == 0) return false;
    }
    if (ListNT == 0) {
        ShowWarning("Click on button NT=0 and define number of time frames");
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

// add(file, progress) takes one listed file that exists when its turn comes;
// write(name, progress, steps) writes the average; a Stop it reads inside
// throws StmxStopped (nothing written). Text
// and cross-spectra are read at their add, one progress step per line;
// source images are only opened there and read together by the write, which
// takes the lines' steps as it goes (readsInWrite).
template <typename Add, typename Write>
void TTreeForm::AverageList(QPlainTextEdit* list, const std::string& ext, std::string& OutName,
                            const std::string& avoid, bool readsInWrite, Add&& add, Write&& write) {
    const std::vector<std::string> lines = MemoLinesStd(list);
    const std::string planned = PlannedAverageName(lines, ext, avoid);
    const std::string refusal = ListOutputsRefusal({{planned, planned}}, lines);
    if (!refusal.empty()) {
        FreeAccumulators();
        OutName.clear();
        ShowJobEndMessage(refusal, TMessageKind::Warning);
        return;
    }
    std::string last;
    std::string name;
    StmxStopped stop;  // with a message of its own when read in the average's commit
    std::vector<std::string> notices;  // the listed files not found
    bool stopAfterLast = false;  // a Stop confirmed once the average was complete
    try {
        TJobGuard guard(JobWindow());
        TProgress& progress = JobProgress();
        const TProgressJob job(progress);
        // The window stays up to the end of the job, so that Stop can be
        // asked for during the last files too; its gauge shows the files
        // done (steps taken as each line begins, or by the write as it has
        // read each file).
        if (readsInWrite)
            progress.StartProgress(0, static_cast<int>(lines.size()), true, true, false);
        else
            progress.StartListProgress(static_cast<int>(lines.size()), true, true);
        bool stopped = false;
        try {
            for (size_t i = 0; i < lines.size() && !stopped; ++i) {
                if (!readsInWrite) progress.StepProgress();
                HighlightMemoLine(list, static_cast<int>(i));
                if (FileExistsNonEmpty(lines[i])) {
                    add(lines[i], progress);
                    last = lines[i];
                } else if (!IsBlankLine(lines[i])) {
                    notices.push_back(NotFoundNotice(lines[i]));
                }
                // The average is still to be written once a file was added.
                stopped = progress.Stopped() && !StopLeavesNothing(!last.empty(), ItemsFrom(lines, i + 1));
            }
            if (!stopped && !last.empty()) {
                SetTreePath(ExtractFilePath(last));
                name = AverageNameBeside(last, ext, avoid);
                TStreamSteps steps;
                if (readsInWrite) {
                    steps.Progress = &progress;
                    steps.Steps = static_cast<int>(lines.size());
                    steps.AfterStep = [&](int step) {
                        HighlightMemoLine(list, step - 1);
                        return !progress.Stopped();
                    };
                }
                write(name, progress, steps);
                OutName = name;
                jobOutputs_.push_back(name);
            }
        } catch (const StmxStopped& e) {
            stopped = true;  // read inside a file or the write: the average in work is not written
            stop = e;
        }
        // The window's queued clicks are answered as it closes.
        progress.EndProgress();
        // A Stop read after the average, or given as the window closed: the
        // job ends here when it goes on beyond this list (ave(A)-ave(B)).
        if (!stopped && progress.Stopped() && averageGoesOn_) stopped = true;
        stopAfterLast = !stopped && progress.Stopped();
        if (stopped) {
            // A Stop read after the average leaves it complete: named, kept.
            OutName.clear();
            FreeAccumulators();
            StoppedAt(stop, notices);
            return;
        }
    } catch (const StmxError& e) {
        // The job ends with its message; the program goes on. List A's
        // average, written before List B's failed (ave(A)-ave(B)), stays:
        // named, kept.
        FreeAccumulators();
        OutName.clear();
        Finished(FailedJobMessage(e, notices, jobOutputs_, {}), JobEndKindOf(e));
        return;
    }
    if (last.empty()) {
        // Not one listed file was found: the message says so.
        OutName.clear();
        FreeAccumulators();
        Finished("No valid files, no average!", TMessageKind::Warning);
        return;
    }
    if (stopAfterLast) notices.push_back(StopAfterLastOutputNotice);
    Finished(BatchFinalMessage("Average saved to: " + name, notices));
}

void TTreeForm::AverageTextList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid) {
    if (!AskListSizes()) return;
    BeginTextAverage(TextAcc, ListNT, ListNE);
    AverageList(
        list, ".txt", OutName, avoid, false,
        [](const std::string& f, TProgress& p) { AddTextToAverage(TextAcc, f, &p); },
        [](const std::string& out, TProgress& p, const TStreamSteps&) {
            FinishTextAverage(TextAcc);
            WriteTextAverage(TextAcc, out, &p);
        });
}

void TTreeForm::AverageStmxList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid) {
    BeginStmxAverage(StmxAcc);
    AverageList(
        list, ".stmx", OutName, avoid, true,
        [](const std::string& f, TProgress&) { AddStmxToAverage(StmxAcc, f); },
        [](const std::string& out, TProgress&, const TStreamSteps& steps) { WriteStmxAverage(StmxAcc, out, steps); });
}

void TTreeForm::AverageCrssList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid) {
    BeginCrssAverage(CrssAcc);
    AverageList(
        list, ".crss", OutName, avoid, false,
        [](const std::string& f, TProgress& p) { AddCrssToAverage(CrssAcc, f, &p); },
        [](const std::string& out, TProgress& p, const TStreamSteps&) {
            WriteCrssAverage(CrssAcc, out, &p);
        });
}

void TTreeForm::aveAClick() {
    jobOutputs_.clear();
    std::string out;
    switch (AskListKind(MemoA, "List A is empty.")) {
    case 1: AverageTextList(MemoA, out); break;
    case 2: AverageStmxList(MemoA, out); break;
    case 3: AverageCrssList(MemoA, out); break;
    default: break;
    }
}

void TTreeForm::aveBClick() {
    jobOutputs_.clear();
    std::string out;
    switch (AskListKind(MemoB, "List B is empty.")) {
    case 1: AverageTextList(MemoB, out); break;
    case 2: AverageStmxList(MemoB, out); break;
    case 3: AverageCrssList(MemoB, out); break;
    default: break;
    }
}

void TTreeForm::aveAminusBClick() {
    jobOutputs_.clear();
    std::string outA, outB;
    const int32_t kindA = AskListKind(MemoA, "List A is empty.");
    if (kindA == 3) ShowWarning("No subtraction for cross spectra allowed here (List A).");
    if (kindA != 1 && kindA != 2) return;
    if (!AverageDifferenceOutputsFree(kindA)) return;
    // The two averages and their difference are one job: a Stop confirmed
    // in any of them ends it there.
    const TProgressJob job(JobProgress());
    averageGoesOn_ = true;
    struct TGoesOn {
        bool& flag;
        ~TGoesOn() { flag = false; }
    } goesOn{averageGoesOn_};
    if (kindA == 1)
        AverageTextList(MemoA, outA);
    else
        AverageStmxList(MemoA, outA);
    if (outA.empty()) return;
    const int32_t kindB = AskListKind(MemoB, "List B is empty.");
    if (kindB == 3) ShowWarning("No subtraction for cross spectra allowed here (List B).");
    if (kindB != 1 && kindB != 2) return;
    // List B's average never replaces List A's.
    if (kindB == 1)
        AverageTextList(MemoB, outB, outA);
    else
        AverageStmxList(MemoB, outB, outA);
    if (outB.empty()) return;
    averageGoesOn_ = false;
    ReplaceList(MemoA, outA);
    ReplaceList(MemoB, outB);
    PairDifferences();
}

bool TTreeForm::AverageDifferenceOutputsFree(int32_t kindA) {
    // Before List A's average is written: neither average nor their
    // difference may replace a file of either list (List A's average would
    // otherwise be written over a file List B still has to read). List B's
    // kind is asked only after List A's average, as the operation goes: for a
    // list of mixed or unknown extensions both possible names are checked.
    const std::vector<std::string> a = MemoLinesStd(MemoA), b = MemoLinesStd(MemoB);
    const std::string aveA = PlannedAverageName(a, ExtOfKind(kindA), "");
    if (aveA.empty()) return true;  // no average, nothing written
    // Each average and the difference come from different files.
    std::vector<TPlannedOutput> outputs{{aveA, aveA}};
    const TListKind kindB = ListFileKind(b);
    std::vector<int32_t> kindsB;
    if (!kindB.Empty && kindB.Uniform && kindB.Kind != 0) {
        if (kindB.Kind != 3) kindsB.push_back(kindB.Kind);
    } else if (!kindB.Empty) {
        kindsB = {1, 2};
    }
    for (const int32_t kind : kindsB) {
        const std::string aveB = PlannedAverageName(b, ExtOfKind(kind), aveA);
        if (aveB.empty()) continue;
        const std::string difference = PairOutputName(aveA, aveB, "-Minus-");
        outputs.push_back({aveB, aveB});
        outputs.push_back({difference, difference});
    }
    const std::string refusal = ListOutputsRefusal(outputs, a, b);
    if (refusal.empty()) return true;
    ShowJobEndMessage(refusal, TMessageKind::Warning);
    return false;
}

// ---------------------------------------------------------------- pairs

bool TTreeForm::PairChecks(bool refuseCrss, int32_t& kind) {
    const auto a = MemoLines(MemoA), b = MemoLines(MemoB);
    if (a.size() != b.size()) {
        ShowWarning("Lists A and B have different # of lines.\r\nMake sure files in A and B are paired.");
        return false;
    }
    if (a.isEmpty()) {
        ShowWarning("No files.");
        return false;
    }
    const int32_t kindA = AskListKind(MemoA, "List A is empty.");
    if (kindA == 0) return false;
    if (refuseCrss && kindA == 3) {
        ShowWarning("No subtraction for cross spectra allowed here (List A).");
        return false;
    }
    const int32_t kindB = AskListKind(MemoB, "List B is empty.");
    if (kindB == 0) return false;
    if (refuseCrss && kindB == 3) {
        ShowWarning("No subtraction for cross spectra allowed here (List B).");
        return false;
    }
    if (kindA != kindB) {
        ShowWarning("Files types in Lists A and B are different.");
        return false;
    }
    kind = kindA;
    return true;
}

void TTreeForm::AminusBiClick() {
    jobOutputs_.clear();
    PairDifferences();
}

void TTreeForm::PairDifferences() {
    int32_t kind = 0;
    if (!PairChecks(true, kind)) return;
    if (kind == 1) PairTextDifference(MemoA, MemoB);
    if (kind == 2) PairStmxDifference(MemoA, MemoB);
}

void TTreeForm::AplusBiClick() {
    jobOutputs_.clear();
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
    // Before the first pair: no pair's output may replace a listed file (a
    // later pair would read the result of an earlier one instead of the
    // user's file), and no two pairs may write one file. Pairs of one output
    // name share their List B file (the output lies beside it and carries
    // its name): they differ by their List A file, or are one pair listed
    // again, which writes the same file again.
    std::vector<TPlannedOutput> outputs;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (FileExistsNonEmpty(a[i]) && FileExistsNonEmpty(b[i]))
            outputs.push_back({PairOutputName(a[i], b[i], operation), a[i]});
    const std::string refusal = ListOutputsRefusal(outputs, a, b);
    if (!refusal.empty()) {
        ShowJobEndMessage(refusal, TMessageKind::Warning);
        return;
    }
    std::string last;
    StmxStopped stop;  // with a message of its own when read in a pair's commit
    std::vector<std::string> notices;  // the listed files not found
    bool anyFound = false;
    bool stopAfterLast = false;  // a Stop confirmed once the last pair was complete
    auto notFound = [&](const std::string& line) {
        if (!IsBlankLine(line)) notices.push_back(NotFoundNotice(line));
    };
    size_t next = 0;  // the pair after the one in work
    std::vector<std::string> notTried;  // the pairs from it on at a failure
    try {
        begin();
        TJobGuard guard(JobWindow());
        TProgress& progress = JobProgress();
        const TProgressJob job(progress);
        // The window stays up to the end of the job, so that Stop can be
        // asked for during the last pairs too; its gauge shows the pairs done.
        progress.StartListProgress(static_cast<int>(a.size()), true, true);
        bool stopped = false;
        try {
            for (size_t i = 0; i < a.size() && i < b.size() && !stopped; ++i) {
                next = i + 1;
                progress.StepProgress();
                HighlightMemoLine(A, static_cast<int>(i));
                if (FileExistsNonEmpty(a[i])) {
                    anyFound = true;
                    load(a[i], progress);
                    HighlightMemoLine(B, static_cast<int>(i));
                    if (FileExistsNonEmpty(b[i])) {
                        apply(b[i], progress);
                        // The pair's output is not begun after a Stop.
                        ReadStop(progress);
                        const std::string out = PairOutputName(a[i], b[i], operation);
                        write(out, progress);
                        last = out;
                        jobOutputs_.push_back(out);
                    } else {
                        notFound(b[i]);
                    }
                } else {
                    notFound(a[i]);
                    if (FileExistsNonEmpty(b[i]))
                        anyFound = true;
                    else
                        notFound(b[i]);
                }
                // Pairs whose two files exist: the items a Stop may leave out.
                stopped = progress.Stopped() && !StopLeavesNothing(false, PairsFrom(progress, a, b, i + 1).size());
            }
        } catch (const StmxStopped& e) {
            stopped = true;  // the pair in work is not written
            stop = e;
        } catch (const StmxError&) {
            // Looked at beside the events of the job, its window up.
            if (next > 0) notTried = PairsFrom(progress, a, b, next);
            throw;
        }
        progress.EndProgress();
        stopAfterLast = !stopped && progress.Stopped();
        if (stopped) {
            // The pairs written before the Stop are complete: named, kept.
            free();
            StoppedAt(stop, notices);
            return;
        }
    } catch (const StmxError& e) {
        // The pairs written before the failure are complete: named, kept;
        // those after the pair in work are named as not tried.
        free();
        Finished(FailedJobMessage(e, notices, jobOutputs_, notTried, "pair"), JobEndKindOf(e));
        return;
    }
    free();
    if (last.empty()) {
        // Not one listed file found: the message says so; else it names them.
        ShowJobEndMessage(anyFound ? BatchFinalMessage("No valid files!", notices) : std::string("No valid files!"),
                          TMessageKind::Warning);
        return;
    }
    if (stopAfterLast) notices.push_back(StopAfterLastOutputNotice);
    Finished(BatchFinalMessage(doneMessage + last, notices));
}

namespace {
const char* const kDifferenceDone = "Last (Ai-Bi) saved to: ";
const char* const kMeanDone = "Last [(Ai+Bi)/2] saved to: ";
}  // namespace

void TTreeForm::PairTextDifference(QPlainTextEdit* A, QPlainTextEdit* B) {
    if (!AskListSizes()) return;
    PairList(
        A, B, "-Minus-", kDifferenceDone, [this] { BeginTextAverage(TextAcc, ListNT, ListNE); },
        [](const std::string& f, TProgress& p) { LoadTextOperand(TextAcc, f, &p); },
        [](const std::string& f, TProgress& p) { SubtractTextOperand(TextAcc, f, &p); },
        [](const std::string& out, TProgress& p) { WriteTextOperand(TextAcc, out, &p); }, FreeAccumulators);
}

void TTreeForm::PairTextMean(QPlainTextEdit* A, QPlainTextEdit* B) {
    if (!AskListSizes()) return;
    PairList(
        A, B, "-Plus-", kMeanDone, [this] { BeginTextAverage(TextAcc, ListNT, ListNE); },
        [](const std::string& f, TProgress& p) { LoadTextOperand(TextAcc, f, &p); },
        [](const std::string& f, TProgress& p) { MeanTextOperand(TextAcc, f, &p); },
        [](const std::string& out, TProgress& p) { WriteTextOperand(TextAcc, out, &p); }, FreeAccumulators);
}

void TTreeForm::PairStmxDifference(QPlainTextEdit* A, QPlainTextEdit* B) {
    PairList(
        A, B, "-Minus-", kDifferenceDone, [] { BeginStmxOperands(StmxPair); },
        [](const std::string& f, TProgress&) { LoadStmxOperand(StmxPair, f); },
        [](const std::string& f, TProgress&) { SubtractStmxOperand(StmxPair, f); },
        [](const std::string& out, TProgress& p) { WriteStmxOperand(StmxPair, out, &p); }, FreeAccumulators);
}

void TTreeForm::PairStmxMean(QPlainTextEdit* A, QPlainTextEdit* B) {
    PairList(
        A, B, "-Plus-", kMeanDone, [] { BeginStmxOperands(StmxPair); },
        [](const std::string& f, TProgress&) { LoadStmxOperand(StmxPair, f); },
        [](const std::string& f, TProgress&) { MeanStmxOperand(StmxPair, f); },
        [](const std::string& out, TProgress& p) { WriteStmxOperand(StmxPair, out, &p); }, FreeAccumulators);
}

void TTreeForm::PairCrssMean(QPlainTextEdit* A, QPlainTextEdit* B) {
    PairList(
        A, B, "-Plus-", kMeanDone,
        [] {
            BeginCrssAverage(CrssAcc);
            PairFileCount = 0;
        },
        [](const std::string& f, TProgress& p) { LoadCrssOperand(CrssAcc, PairFileCount, f, &p); },
        [](const std::string& f, TProgress& p) { AddCrssOperand(CrssAcc, PairFileCount, f, &p); },
        [](const std::string& out, TProgress& p) { WriteCrssPairMean(CrssAcc, PairFileCount, out, &p); },
        FreeAccumulators);
}
