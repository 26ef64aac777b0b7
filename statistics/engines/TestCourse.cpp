/*
 * Runs one statistics test, from the user's file lists to its result files. TCourse keeps all data
 * in the shared TTestWork and goes in a fixed order: list checks, sizing from the first List A
 * file with a memory check, output checks before anything is read, allocation, reading subject by
 * subject into data rows, then the regression engine or the design's randomisation engine. The
 * results are written last, as one set under names chosen again just before writing. A stop while
 * reading returns an empty outcome.
 */
#include "TestCourse.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "BinaryInput.h"
#include "ConnTexts.h"
#include "CrssPrep.h"
#include "CrssResults.h"
#include "DataPrep.h"
#include "FileNames.h"
#include "MemoryBudget.h"
#include "OutputConflicts.h"
#include "OutputSet.h"
#include "SourceImages.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "TvCrssTexts.h"
#include "WorkWithEvents.h"
#include "uFDR01.h"
#include "uMatToolsDynSingle33Stats.h"
#include "uTmxParallel.h"

namespace {

using K = TTestKind;
using D = TTestDesign;

bool IsIndependent(D d) { return d == D::Independent1 || d == D::Independent2; }
bool IsRegression(D d) { return d == D::Regression || d == D::Regression2; }
bool IsPaired(D d) { return d == D::Paired1 || d == D::Paired1LogRatio || d == D::Paired2; }
bool UsesA2(D d) { return d == D::Paired2 || d == D::Independent2 || d == D::Regression2; }
bool UsesB2(D d) { return d == D::Paired2 || d == D::Independent2; }
// Zero-mean tests and regressions form their rows from List A only (a regression's List B holds
// independent variables), so they correct no B-side baseline.
TBSide BSideOf(D d) { return d == D::ZeroMean || IsRegression(d) ? TBSide::Absent : TBSide::Present; }
// Connectivity and time-varying text inputs arrive as ready matrices: no baseline, intervals or
// transform are applied to them.
bool IsTextKind(K k) { return k == K::Conn || k == K::TvCrss; }

// The tests the program has.
bool Exists(K k, D d) {
    // The log-ratio paired test exists only for .stmx and .crss, the zero-mean test only for ERP
    // and .stmx3, and regressions for every kind except .stmx3.
    switch (d) {
        case D::Paired1LogRatio:
            return k == K::Stmx || k == K::Crss;
        case D::ZeroMean:
            return k == K::Erp || k == K::Stmx3;
        case D::Regression:
        case D::Regression2:
            return k != K::Stmx3;
        default:
            return true;
    }
}

// The extension of a kind's statistic files.
std::string ExtensionOf(K kind) {
    switch (kind) {
        case K::Stmx:
        case K::Stmx3:
            return ".stmx";
        case K::Crss:
            return ".crss";
        default:
            return ".txt";
    }
}

// The result files of a run, as suffixes of its base.
std::vector<std::string> ResultSuffixes(K kind, D design, int32_t IndVarIndex, int32_t NumIndVars) {
    if (IsRegression(design)) return RegressionResultSuffixes(ExtensionOf(kind), IndVarIndex, NumIndVars);
    const char* table = "-Thresholds&ExtremePs.txt";
    switch (kind) {
        case K::Erp:
            return StatResultSuffixes(TResultKind::Erp);
        case K::Stmx:
            return StatResultSuffixes(TResultKind::Stmx);
        case K::Stmx3:
            return StatResultSuffixes(TResultKind::Stmx3);
        case K::Crss:
            // The FDR p-value maps are planned only when FdrOn, so the chosen number also keeps
            // them from replacing existing files.
            if (FdrOn) return {".crss", "-p1tailed.crss", "-p2tailed.crss", table};
            return {".crss", table};
        default:
            return {".txt", table};
    }
}

// A failed write's message without its "Can't write ".
std::string WithoutCantWrite(const std::string& message) {
    const std::string head = "Can't write ";
    // rfind with position 0 tests for the prefix: "Can't write X.stmx: reason" becomes "X.stmx:
    // reason"; any other message is returned as it is.
    return message.rfind(head, 0) == 0 ? message.substr(head.size()) : message;
}

// Frees the work data however the course leaves.
struct TWorkDataScope {
    TTestWork& w;
    // Because the destructor frees the work, a throw, a stop or a normal return all release it.
    ~TWorkDataScope() { FreeTestData(w); }
};

class TCourse {
public:
    TCourse(K kind, D design, TTestWork& w, const TTestChoices& c, const TRandEnv& env)
        : kind_(kind), design_(design), w_(w), c_(c), env_(env), prep_(c.Prep) {}

    TTestOutcome Run() {
        // An impossible kind and design pair is refused before any list is looked at.
        if (!Exists(kind_, design_)) throw StmxError("Under construction");
        CheckLists();
        // The scope is created before the first free, so every later exit frees the work; the
        // FreeTestData that follows drops data left from an earlier run before sizing.
        TWorkDataScope scope{w_};
        FreeTestData(w_);
        Size();
        // Outputs are checked before allocation and reading, so a name that cannot be written
        // fails fast instead of after a long read.
        CheckOutputs();
        Allocate();
        // A stop during reading returns a default outcome with nothing written.
        if (!ReadSubjects()) return {};
        return IsRegression(design_) ? FinishRegression() : FinishTest();
    }

private:
    K kind_;
    D design_;
    TTestWork& w_;
    const TTestChoices& c_;
    const TRandEnv& env_;
    TPrepChoices prep_;
    // conn_ and tv_ are filled by Size from the first List A file and then used to read every file
    // and to write the results.
    TConnHeader conn_;
    TTvCrssTextHeader tv_;
    int32_t nA_ = 0, nB_ = 0;

    // Subjects count from 1, as the progress steps do.
    const std::string& A(int32_t i) const { return c_.ListA[static_cast<size_t>(i - 1)]; }
    const std::string& B(int32_t i) const { return c_.ListB[static_cast<size_t>(i - 1)]; }
    const std::string& A2(int32_t i) const { return c_.ListA2[static_cast<size_t>(i - 1)]; }
    const std::string& B2(int32_t i) const { return c_.ListB2[static_cast<size_t>(i - 1)]; }

    // The lists the design reads must hold its files (the wizard's checks).
    void CheckLists() {
        nA_ = static_cast<int32_t>(c_.ListA.size());
        nB_ = static_cast<int32_t>(c_.ListB.size());
        if (nA_ < 1) throw StmxError("More than 3 files in list A are needed");
        if (IsPaired(design_) && nB_ != nA_) throw StmxError("Equal number of files in Lists A and B is needed");
        if (IsIndependent(design_) && nB_ < 1) throw StmxError("At least one file in List B is needed");
        if (IsRegression(design_) && nB_ < 1) throw StmxError("Only one file with Indep.Vars. is needed");
        if (UsesA2(design_) && c_.ListA2.size() != c_.ListA.size())
            throw StmxError("Equal number of files in Lists A and A2 is needed");
        if (UsesB2(design_) && c_.ListB2.size() != c_.ListB.size())
            throw StmxError("Equal number of files in Lists B and B2 is needed");
        // NumFiles of an independent design is nA_ + nB_, so the sum must fit in 32 bits.
        if (static_cast<int64_t>(nA_) + nB_ > std::numeric_limits<int32_t>::max())
            throw StmxError("Too many files");
    }

    // Nt, Ne, NumFiles, NumVars, and the checks that come before reading.
    void Size() {
        switch (kind_) {
            case K::Erp:
                if (w_.Ne < 1) throw StmxError("Number of electrodes incorrect");
                if (w_.Nt < 1) throw StmxError("Number of time frames incorrect");
                prep_.Kind = TDataKind::Erp;
                break;
            case K::Stmx:
                StmxFrameCount(A(1), w_.Nt, w_.Ne);
                prep_.Kind = TDataKind::Stmx;
                break;
            case K::Stmx3:
                StmxFrameCount(A(1), w_.Nt, w_.Ne);
                // Three consecutive frames hold x, y and z; 10 frames are cut to 9, and the last
                // one is ignored.
                w_.Nt -= w_.Nt % 3;  // whole time frames of x, y and z
                prep_.Kind = TDataKind::Stmx3;
                break;
            case K::Crss:
                CrssFrameCount(A(1), w_.Nt, w_.Ne);
                prep_.Kind = TDataKind::Crss;
                break;
            case K::Conn:
                conn_ = CheckConnFile(A(1));
                w_.Nt = conn_.NumMat();
                w_.Ne = static_cast<int32_t>(conn_.Pairs());  // CheckConnFile keeps T x M x pairs within 32 bits
                break;
            case K::TvCrss:
                tv_ = CheckTvCrssTextFile(A(1));
                w_.Nt = tv_.Rows();
                w_.Ne = tv_.Cols();
                break;
        }
        // Independent designs stack List A and List B as rows; every other design has one row per
        // List A subject.
        w_.NumFiles = IsIndependent(design_) ? nA_ + nB_ : nA_;
        if (IsTextKind(kind_)) {
            w_.NumVars = w_.Nt * w_.Ne;  // the header checks keep it within range
        } else {
            // The log-ratio test corrects no baseline; designs without a B
            // side read no B baseline.
            if (design_ == D::Paired1LogRatio) prep_.BaselineA = prep_.BaselineB = false;
            if (BSideOf(design_) == TBSide::Absent) prep_.BaselineB = false;
            CheckIntervals(w_, prep_, BSideOf(design_), A(1));
            w_.NumVars = ComputeNumVars(w_, prep_);
        }
        if (IsRegression(design_)) {
            if (w_.NumIndVars < 1) throw StmxError("Number of independent variables incorrect");
            if (!c_.UseAllIndVar && (w_.IndVarIndex < 1 || w_.IndVarIndex > w_.NumIndVars))
                throw StmxError("Specified independent variable incorrect");
        }
        // Memory is checked before Allocate, so a test that cannot fit is refused before anything
        // is reserved.
        CheckFitsInMemory(PeakBytes(), "The data of this test and the work of its randomisations");
    }

    bool LogRatioOfAverages() const { return c_.LogRatioAve && (kind_ == K::Stmx || kind_ == K::Crss); }

    // The statistic of the design's engine.
    TRandModel Model() const {
        // Independent2 always uses the t model; ZeroMean, Paired1 and Paired2 use the paired t
        // model, the zero-mean test pairing List A with a zero B side.
        if (IsRegression(design_)) return TRandModel::Regression;
        if (design_ == D::Paired1LogRatio) return TRandModel::PairedLogRatio;
        if (design_ == D::Independent1 && LogRatioOfAverages()) return TRandModel::IndependentLogRatio;
        if (IsIndependent(design_)) return TRandModel::IndependentT;
        return TRandModel::PairedT;
    }

    // What the run holds at its peak: the subjects' rows (two sets for the
    // log ratio of averages), the two files being read, the statistic, the
    // baselines and the group codes, a regression's independent variables
    // and result maps, what its engine takes beside them, and the buffers of
    // the files read and written and the stacks of the threads.
    long double PeakBytes() const {
        // Example: 20 files of 1000 variables take 20*1000*4 = 80000 bytes plus 20 row pointers,
        // twice that for the log-ratio test's two data sets.
        constexpr long double value = sizeof(float), row = sizeof(float*);
        constexpr long double buffers = 4 << 20, stack = ThreadOwnBytes;
        const long double files = w_.NumFiles, vars = w_.NumVars;
        long double bytes = buffers + stack * std::max(1, TmxThreadCount()) +
                            (files * vars * value + files * row) * (design_ == D::Paired1LogRatio ? 2 : 1) +
                            2 * (static_cast<long double>(w_.Nt) * w_.Ne * value + w_.Nt * row) + vars * value +
                            2.0L * w_.Ne * value + files * sizeof(int32_t);
        int64_t statCount = w_.NumVars;
        int32_t nrand = c_.NoRand2 ? 0 : w_.Nrand;
        if (IsRegression(design_)) {
            const long double indVars = w_.NumIndVars;
            // Crss keeps four maps per variable; the other kinds add RandCorrCoeff, which is
            // allocated only outside Crss.
            bytes += (kind_ == K::Crss ? 4 : 5) * indVars * (vars * value + row) + files * indVars * value;
            // With all variables the statistic count is NumVars times NumIndVars, and NoRand1 (not
            // NoRand2) zeroes the randomisations of regressions.
            statCount *= c_.UseAllIndVar ? w_.NumIndVars : 1;
            nrand = c_.NoRand1 ? 0 : w_.Nrand;
        }
        return bytes + RandEngineBytes(Model(), w_.NumFiles, w_.NumVars, statCount, w_.SmoothVar, nrand,
                                       w_.NumExcLevels, kind_ != K::Crss);
    }

    // FinishRegression sets IndVarIndex to 0 only later, so checks made before reading must use
    // this value to plan the same files.
    int32_t EffectiveIndVarIndex() const { return c_.UseAllIndVar ? 0 : w_.IndVarIndex; }

    // ---- outputs

    const std::string& Base() const { return IsRegression(design_) ? c_.SaveFN1 : c_.SaveFN2; }

    // The files the design reads: List A, List B (the independent variables
    // of a regression) but in the zero-mean test, List A2 and List B2 in the
    // contrasts.
    std::vector<std::string> Inputs() const {
        // The inputs are collected so that no output name can take the place of a file being read.
        std::vector<std::string> inputs = c_.ListA;
        auto add = [&](const std::vector<std::string>& list) { inputs.insert(inputs.end(), list.begin(), list.end()); };
        if (design_ != D::ZeroMean) add(c_.ListB);
        if (UsesA2(design_)) add(c_.ListA2);
        if (UsesB2(design_)) add(c_.ListB2);
        return inputs;
    }

    std::vector<TPlannedOutput> Residuals(int32_t indVarIndex) const {
        // Only .stmx regressions write residual images.
        if (kind_ != K::Stmx || !IsRegression(design_)) return {};
        return ResidualImages(c_.ListA, indVarIndex, w_.NumIndVars, c_.ResidualsRaw, c_.ResidualsStandardized);
    }

    // No output of the run under these names may replace one of its inputs,
    // and no two subjects may write one file.
    void RefuseConflicts(const TRunNames& names, const std::vector<std::string>& suffixes, int32_t indVarIndex) const {
        std::vector<TPlannedOutput> outputs;
        for (const std::string& s : suffixes) outputs.push_back({names.Name(s), Base()});
        const std::vector<TPlannedOutput> residuals = Residuals(indVarIndex);
        outputs.insert(outputs.end(), residuals.begin(), residuals.end());
        // The first check covers outputs against inputs and outputs against each other; the List A
        // line check runs only when it passes.
        std::string refusal = OutputConflictMessage(outputs, Inputs());
        if (refusal.empty() && !c_.ListA.empty()) {
            // A file listed twice in List A: its residual images would be
            // written twice, from two subjects. The images come subject by
            // subject, so the line of image i is i mod the subjects.
            std::vector<TPlannedOutput> byLine = residuals;
            for (size_t i = 0; i < byLine.size(); ++i)
                byLine[i].Source += " (line " + std::to_string(i % c_.ListA.size() + 1) + " of List A)";
            refusal = OutputConflictMessage(byLine, {});
        }
        if (!refusal.empty()) throw StmxRefusal(refusal);
    }

    // Before anything is read: the outputs as the run would name them now
    // take the place of no input, and each of them can be created.
    void CheckOutputs() const {
        const int32_t k = EffectiveIndVarIndex();
        const std::vector<std::string> suffixes = RunOutputSuffixes(kind_, design_, k, w_.NumIndVars);
        // The names chosen here may differ from the final ones if files appear while the test
        // runs; FinalNames checks again.
        const TRunNames names = ChooseRunNames(Base(), suffixes);
        RefuseConflicts(names, suffixes, k);
        std::string reason;
        // Run names must be new (mustBeNew true); residual images may replace older files of the
        // same name, so they are checked with false.
        if (const std::string bad = FirstUncreatableRunName(names, suffixes, reason); !bad.empty())
            throw StmxError(CantWriteMessage(bad, reason));
        // Residual images replace earlier ones of their names.
        for (const TPlannedOutput& r : Residuals(k))
            if (!CanWriteOutput(r.Output, false, reason)) throw StmxError(CantWriteMessage(r.Output, reason));
    }

    // The run's names, chosen just before the first write and checked again
    // (files may have come while the test ran).
    TRunNames FinalNames(const std::vector<std::string>& suffixes) const {
        TRunNames names = ChooseRunNames(Base(), suffixes);
        // Setting Events lets the program's events run while the writers work.
        names.Events = &env_.Progress;
        // By now w_.IndVarIndex already holds 0 when every variable is used, matching
        // EffectiveIndVarIndex.
        RefuseConflicts(names, suffixes, w_.IndVarIndex);
        return names;
    }

    // Runs the writers of the run's files (its results under out.Names, with
    // these suffixes, and its residual images) as one set: when a file cannot
    // be written, none of them stays.
    template <class F>
    void WriteResults(TTestOutcome& out, const std::vector<std::string>& suffixes, F&& write) {
        AsOneResult(
            [&] {
                // The set-up files are written with the run's own set.
                const std::vector<std::string> setup = TestSetupSuffixes();
                std::vector<std::string> targets;
                for (const std::string& s : suffixes)
                    if (std::find(setup.begin(), setup.end(), s) == setup.end()) targets.push_back(out.Names.Name(s));
                for (const TPlannedOutput& r : Residuals(w_.IndVarIndex)) targets.push_back(r.Output);
                PlanResultTargets(targets);
                write();
            },
            "test");
        // Written is set only when AsOneResult returns; a throw leaves it false.
        out.Written = true;
    }

    void Allocate() {
        AllocMatrix(w_.Nt, w_.Ne, w_.MatA);
        // A one-file regression's MatB holds the independent variables; the other designs use MatB
        // as a second file buffer of Nt x Ne, including Regression2, whose MatB FinishRegression
        // reallocates.
        if (design_ == D::Regression)
            AllocMatrix(w_.NumFiles, w_.NumIndVars, w_.MatB);
        else
            AllocMatrix(w_.Nt, w_.Ne, w_.MatB);
        if (design_ == D::Paired1LogRatio) {
            // The log-ratio test keeps the A and B rows apart; every other design has one data
            // matrix.
            AllocMatrix(w_.NumFiles, w_.NumVars, w_.MatDataA);
            AllocMatrix(w_.NumFiles, w_.NumVars, w_.MatDataB);
        } else {
            AllocMatrix(w_.NumFiles, w_.NumVars, w_.MatData);
        }
        if (!IsTextKind(kind_)) {
            AllocVector(w_.Ne, w_.BaseA);
            // Regressions have no B baseline (BSideOf) and no statistic vector; their results go
            // to the four maps.
            if (!IsRegression(design_)) AllocVector(w_.Ne, w_.BaseB);
        }
        if (!IsRegression(design_)) AllocVector(w_.NumVars, w_.StatVec);
        if (IsIndependent(design_)) AllocIntVector(w_.NumFiles, w_.Groups);
    }

    // ---- reading and rows

    // One file into m, with the baseline of its side.
    void Read(const std::string& name, TMatrix& m, TListSide side, TVector& base) {
        switch (kind_) {
            case K::Erp:
                ReadErpFile(name, m, prep_, &env_.Progress);
                break;
            case K::Stmx:
                ReadStmxFile(name, m, prep_, &env_.Progress);
                break;
            case K::Stmx3:
                ReadStmx3File(name, m, prep_, &env_.Progress);
                break;
            case K::Crss:
                ReadCrssPrepared(name, m, prep_, &env_.Progress);
                break;
            case K::Conn:
                ReadConnFile(name, m, conn_, &env_.Progress);
                // Text kinds return here, skipping the baseline correction that the image kinds
                // get.
                return;
            case K::TvCrss:
                ReadTvCrssTextFile(name, m, tv_, &env_.Progress);
                return;
        }
        CorrectBaseline(w_, prep_, side, m, base);
    }

    void PairRow(int32_t i) {
        // Each row builder picks the text-matrix form or the prepared-image form by kind, so
        // Subject stays the same for all kinds.
        IsTextKind(kind_) ? DataRowFromDiff(w_, i) : BuildPairedRow(w_, prep_, i, BSideOf(design_));
    }
    void SubtractPair(int32_t i) {
        IsTextKind(kind_) ? DataRowMinusDiff(w_, i) : SubtractPairedRow(w_, prep_, i, TBSide::Present);
    }
    void IndependentRow(int32_t row, bool isA) {
        IsTextKind(kind_) ? DataRowFromMatrix(w_, row, isA) : BuildIndependentRows(w_, prep_, row, isA);
    }
    void SingleRow(int32_t i) { IsTextKind(kind_) ? DataRowFromA(w_, i) : BuildSingleRow(w_, prep_, i); }
    void ContrastRow(int32_t i) { IsTextKind(kind_) ? DataRowFromDiff(w_, i) : BuildContrastRow(w_, prep_, i); }

    // m := m - s, element by element.
    static void Subtract(TMatrix& m, const TMatrix& s) {
        // Both matrices must have the same shape; rows count from 1.
        for (int32_t i = 1; i <= m.Rows; ++i) {
            float* r = m.Row(i);
            const float* q = s.Row(i);
            for (int32_t j = 0; j < m.Cols; ++j) r[j] -= q[j];
        }
    }

    // Progress step `step`: subject `step`, or in independent designs the
    // step-th file of List A and then of List B.
    void Subject(int32_t step) {
        const int32_t i = step;
        const TListSide a = TListSide::A, b = TListSide::B;
        switch (design_) {
            case D::Paired1:
                Read(A(i), w_.MatA, a, w_.BaseA);
                Read(B(i), w_.MatB, b, w_.BaseB);
                PairRow(i);
                break;
            case D::Paired1LogRatio:
                Read(A(i), w_.MatA, a, w_.BaseA);
                Read(B(i), w_.MatB, b, w_.BaseB);
                BuildLogRatioRows(w_, prep_, i);
                break;
            case D::Independent1:
                if (step <= nA_) {
                    Read(A(i), w_.MatA, a, w_.BaseA);
                    IndependentRow(step, true);
                    w_.Groups[step] = 1;
                } else {
                    Read(B(step - nA_), w_.MatB, b, w_.BaseB);
                    IndependentRow(step, false);
                    w_.Groups[step] = 2;
                }
                break;
            case D::Paired2:
                // Paired2 first builds the A - B row, then subtracts A2 - B2 from it, giving (A -
                // B) - (A2 - B2).
                Read(A(i), w_.MatA, a, w_.BaseA);
                Read(B(i), w_.MatB, b, w_.BaseB);
                PairRow(i);
                Read(A2(i), w_.MatA, a, w_.BaseA);
                Read(B2(i), w_.MatB, b, w_.BaseB);
                SubtractPair(i);
                break;
            case D::Independent2:
                if (step <= nA_) {
                    Read(A(i), w_.MatA, a, w_.BaseA);
                    // A2 is read into MatB using the A baseline choices, and MatA becomes A - A2
                    // before the row is built.
                    Read(A2(i), w_.MatB, a, w_.BaseB);
                    Subtract(w_.MatA, w_.MatB);
                    IndependentRow(step, true);
                    w_.Groups[step] = 1;
                } else {
                    const int32_t j = step - nA_;
                    // The buffers are swapped for the B side: MatB ends as B - B2.
                    Read(B(j), w_.MatB, b, w_.BaseB);
                    Read(B2(j), w_.MatA, b, w_.BaseA);
                    Subtract(w_.MatB, w_.MatA);
                    IndependentRow(step, false);
                    w_.Groups[step] = 2;
                }
                break;
            case D::ZeroMean:
                Read(A(i), w_.MatA, a, w_.BaseA);
                // A zero B matrix makes the paired row just the A data.
                FillMatrix(w_.MatB, 0);
                PairRow(i);
                break;
            case D::Regression:
                Read(A(i), w_.MatA, a, w_.BaseA);
                SingleRow(i);
                break;
            case D::Regression2:
                Read(A(i), w_.MatA, a, w_.BaseA);
                // A2 uses MatB as its buffer, which is still Nt x Ne here; FinishRegression
                // reallocates it later.
                Read(A2(i), w_.MatB, a, w_.BaseA);
                ContrastRow(i);
                break;
        }
    }

    // False when the user stopped, before a subject or while the last one
    // was read.
    bool ReadSubjects() {
        TProgress& p = env_.Progress;
        p.SetCaption("Reading and preparing data...");
        p.StartProgress(1, w_.NumFiles, true, true, true);
        for (int32_t step = 1; step <= w_.NumFiles; ++step) {
            // The step is shown before its subject is read, so a stop is seen before the next
            // file.
            p.StepProgress();
            if (p.Stopped()) {
                p.EndProgress();
                return false;
            }
            Subject(step);
        }
        // The last subject's read can be stopped too, so the check repeats after the loop.
        if (p.Stopped()) {
            p.EndProgress();
            return false;
        }
        return true;
    }

    // ---- regressions

    // Every element of M transformed; a logarithm of a value <= 0 ends the
    // job naming the file of its row (data) or the file itself.
    void Transform(TMatrix& M, TTransform t, const std::function<std::string(int32_t)>& fileOfRow) const {
        if (t == TTransform::None) return;
        for (int32_t i = 1; i <= M.Rows; ++i) {
            float* r = M.Row(i);
            for (int32_t j = 0; j < M.Cols; ++j) {
                // The program's events get a chance to run while columns are processed.
                LetEventsRunAt(&env_.Progress, j);
                const long double x = r[j];
                if (t == TTransform::Sqr) {
                    r[j] = static_cast<float>(x * x);
                    continue;
                }
                // !(x > 0) also catches NaN: a value of -0.5 ends the job with its file, row and
                // value position.
                if (!(x > 0))
                    throw StmxError(InvalidFloatMessage("Logarithm of " + GeneralText(x, 7) + " in " + fileOfRow(i) +
                                                        ", row " + std::to_string(i) + ", value " +
                                                        std::to_string(j + 1)));
                r[j] = static_cast<float>(std::log(x));
            }
        }
    }

    TTestOutcome FinishRegression() {
        if (design_ == D::Regression2) {
            // MatB held the A2 files until now; it is resized to hold the independent variables.
            FreeMatrix(w_.MatB);
            AllocMatrix(w_.NumFiles, w_.NumIndVars, w_.MatB);
        }
        // Only the image kinds transform data rows; the error names List A file row for data row
        // row.
        if (!IsTextKind(kind_)) Transform(w_.MatData, c_.DataTransform, [&](int32_t row) { return A(row); });
        const std::string& indVarFile = B(1);
        std::string why;
        if (!ReadTextMatrix(indVarFile, w_.MatB, &env_.Progress, &why))
            throw StmxError(CantReadMessage(indVarFile, why) + "\r\nAborting");
        Transform(w_.MatB, c_.IndVarTransform, [&](int32_t) { return indVarFile; });
        // NoRand1 zeroes the randomisation count before the engine, and UseAllIndVar turns the
        // index into 0 for every variable.
        if (c_.NoRand1) w_.Nrand = 0;
        if (c_.UseAllIndVar) w_.IndVarIndex = 0;
        for (TMatrix* m : {&w_.CorrCoeff, &w_.Intercept, &w_.Slope, &w_.StandDev})
            AllocMatrix(w_.NumIndVars, w_.NumVars, *m);
        TRandResult r;
        bool ok;
        if (kind_ == K::Crss) {
            // Crss regressions have no randomised correlations or exceedence tables; ok false
            // means the randomisation results are missing and no r table is written.
            ok = RandRegressionTestCrss(env_, w_.Nrand, w_.IndVarIndex, w_.MatData, w_.MatB, w_.CorrCoeff,
                                        w_.Intercept, w_.Slope, w_.StandDev, r);
        } else {
            AllocMatrix(w_.NumIndVars, w_.NumVars, w_.RandCorrCoeff);
            ok = RandRegressionTest(env_, w_.Nrand, w_.NumExcLevels, w_.IndVarIndex, w_.MatData, w_.MatB,
                                    w_.CorrCoeff, w_.RandCorrCoeff, w_.Intercept, w_.Slope, w_.StandDev, r,
                                    w_.ExcThresholds, w_.ExcProbs);
        }
        // The suffixes are computed after IndVarIndex is settled, so they match the maps the
        // writers produce.
        const std::vector<std::string> suffixes = RunOutputSuffixes(kind_, design_, w_.IndVarIndex, w_.NumIndVars);
        TTestOutcome out;
        out.Names = FinalNames(suffixes);
        const TRunNames& names = out.Names;
        WriteResults(out, suffixes, [&] {
            switch (kind_) {
                case K::Erp:
                    WriteErpRegressionResults(names, !ok, w_.IndVarIndex, w_.Ne, w_.CorrCoeff, w_.Intercept,
                                              w_.Slope, w_.StandDev, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Stmx:
                    WriteStmxRegressionResults(names, !ok, w_.IndVarIndex, w_.Ne, w_.CorrCoeff, w_.Intercept,
                                               w_.Slope, w_.StandDev, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Crss:
                    WriteCrssRegressionResults(A(1), names, !ok, w_.IndVarIndex, w_.CorrCoeff, w_.Intercept,
                                               w_.Slope, w_.StandDev, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Conn:
                    WriteConnRegressionResults(conn_.NumMat(), conn_.N, names, !ok, w_.IndVarIndex, w_.CorrCoeff,
                                               w_.Intercept, w_.Slope, w_.StandDev, r, w_.ExcThresholds,
                                               w_.ExcProbs);
                    break;
                case K::TvCrss:
                    WriteTvCrssRegressionResults(names, !ok, w_.IndVarIndex, w_.Ne, w_.CorrCoeff, w_.Intercept,
                                                 w_.Slope, w_.StandDev, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Stmx3:
                    break;  // no such test (Exists)
            }
            // The residual images are written inside the same result set, after the maps.
            if (kind_ != K::Stmx) return;
            // An image that cannot be written is passed over and named after the run.
            const TResidualImages images = WriteResidualImages(w_, c_.ListA, c_.ResidualsRaw,
                                                               c_.ResidualsStandardized, &env_.Progress);
            if (!images.Failed.empty()) {
                out.Notice = "Can't write these residual images:";
                // Example notice: "Can't write these residual images:" followed on new lines by
                // "x-RawRes-1.stmx" and its reason.
                for (const std::string& message : images.Failed) out.Notice += "\r\n" + WithoutCantWrite(message);
            }
        });
        return out;
    }

    // ---- the other designs

    bool RunEngine(TRandResult& r) {
        const float s = w_.SmoothVar;
        const int32_t L = w_.NumExcLevels, N = w_.Nrand;
        const bool crss = kind_ == K::Crss;
        TVector& stat = w_.StatVec;
        switch (Model()) {
            case TRandModel::PairedLogRatio:
                // Crss engines take no exceedence levels or tables; the other kinds also fill
                // ExcThresholds and ExcProbs.
                return crss ? RandPairedLogRatioTestCrss(env_, N, w_.MatDataA, s, w_.MatDataB, stat, r)
                            : RandPairedLogRatioTest(env_, N, L, s, w_.MatDataA, w_.MatDataB, stat, r, w_.ExcThresholds,
                                                     w_.ExcProbs);
            case TRandModel::IndependentLogRatio:
                return crss ? RandIndependentLogRatioTestCrss(env_, N, w_.MatData, s, stat, r, w_.Groups)
                            : RandIndependentLogRatioTest(env_, N, L, s, w_.MatData, stat, r, w_.Groups,
                                                          w_.ExcThresholds, w_.ExcProbs);
            case TRandModel::IndependentT:
                return crss ? RandIndependentTestCrss(env_, N, w_.MatData, s, stat, r, w_.Groups)
                            : RandIndependentTest(env_, N, L, s, w_.MatData, stat, r, w_.Groups, w_.ExcThresholds,
                                                  w_.ExcProbs);
            case TRandModel::PairedT:
                return crss ? RandPairedTestCrss(env_, N, w_.MatData, s, stat, r)
                            : RandPairedTest(env_, N, L, s, w_.MatData, stat, r, w_.ExcThresholds, w_.ExcProbs);
            case TRandModel::Regression:
                break;  // FinishRegression
        }
        // Run sends regressions to FinishRegression, so this throw is reached only if that routing
        // changes.
        throw std::logic_error("RunEngine: a regression");
    }

    TTestOutcome FinishTest() {
        // NoRand2 applies to these designs, as NoRand1 does to regressions.
        if (c_.NoRand2) w_.Nrand = 0;
        TRandResult r;
        const bool ok = RunEngine(r);
        // These designs name no variables, so 0, 0 plans the plain result names.
        const std::vector<std::string> suffixes = RunOutputSuffixes(kind_, design_, 0, 0);
        TTestOutcome out;
        out.Names = FinalNames(suffixes);
        const TRunNames& names = out.Names;
        WriteResults(out, suffixes, [&] {
            switch (kind_) {
                case K::Erp:
                    WriteErpResults(names, !ok, w_.Ne, w_.StatVec, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Stmx:
                    WriteStmxResults(names, !ok, w_.Ne, w_.StatVec, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Stmx3:
                    // MatA is finished with after reading, so it serves as the work matrix the
                    // three-component writer overwrites.
                    WriteStmx3Results(names, !ok, w_.Ne, w_.StatVec, r, w_.MatA, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Crss:
                    WriteCrssResults(A(1), names, !ok, w_.StatVec, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
                case K::Conn:
                    WriteConnResults(conn_.NumMat(), conn_.N, names, !ok, w_.StatVec, r, w_.ExcThresholds,
                                     w_.ExcProbs);
                    break;
                case K::TvCrss:
                    WriteTvCrssResults(names, !ok, w_.Ne, w_.StatVec, r, w_.ExcThresholds, w_.ExcProbs);
                    break;
            }
        });
        return out;
    }
};

}  // namespace

TTestOutcome RunTestCourse(TTestKind kind, TTestDesign design, TTestWork& w, const TTestChoices& c,
                           const TRandEnv& env) {
    return TCourse(kind, design, w, c, env).Run();
}

std::vector<std::string> RunOutputSuffixes(TTestKind kind, TTestDesign design, int32_t IndVarIndex,
                                           int32_t NumIndVars) {
    // Results come first, then the set-up files, so one number covers both.
    std::vector<std::string> suffixes = ResultSuffixes(kind, design, IndVarIndex, NumIndVars);
    for (const std::string& s : TestSetupSuffixes()) suffixes.push_back(s);
    return suffixes;
}

std::string FirstUncreatableRunName(const TRunNames& names, const std::vector<std::string>& suffixes,
                                    std::string& reason) {
    for (const std::string& s : suffixes)
        if (!CanWriteOutput(names.Name(s), true, reason)) return names.Name(s);
    reason.clear();
    return "";
}
