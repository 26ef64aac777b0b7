/*
 * Turns the wizard's selection into a named test driver, checks the file lists, runs the driver
 * and writes the set-up files beside its results. ChooseDriver scans two static tables:
 * DispatchTable for ERP, sTOMIRA, XYZ and cross-spectrum data, and DependenceTable for measures of
 * dependence. The chosen name is looked up in one shared map that starts from BuiltDriverEntries
 * and that SetDriverEntry can change entry by entry. RunTests calls CheckInputLists, then
 * RunSelectedTest, then plans, writes and commits both set-up files through one TOutputSet, whose
 * Discard every catch handler calls.
 */
#include "uSnpmRun.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "JobNotices.h"
#include "MemoLines.h"
#include "OutputSet.h"
#include "StmxErrors.h"
#include "TextInput.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uCrsStuff17Convert.h"
#include "uInitDir01.h"
#include "uFDR01.h"
#include "uTestSetup.h"
#include "usTomiraSnPM.h"

namespace {
// One driver of a data kind other than measures of dependence; rows are tried in table order, so a
// row of LogRatio 1 must precede the general row of the same kind and design.
struct TDispatchRow {
    TWizardDataKind Kind;
    TDesign Design;
    // Example: Stmx with Paired1 and LogRatioAve checked stops at the row of 1 and gets
    // StmxPaired1LogRatioTest; unchecked, that row is skipped and the next gives StmxPaired1Test.
    int LogRatio;  // 1: LogRatioAve selected, 0: not selected, -1: either
    const char* Driver;
};

// The drivers of ERP texts, source images, three-component images and
// cross-spectra; the first row whose kind and design match runs.
const TDispatchRow DispatchTable[] = {
    {TWizardDataKind::ERP, TDesign::Paired1, -1, "ErpPaired1Test"},
    {TWizardDataKind::ERP, TDesign::Independent1, -1, "ErpIndependent1Test"},
    {TWizardDataKind::ERP, TDesign::Paired2, -1, "ErpPaired2Test"},
    {TWizardDataKind::ERP, TDesign::Independent2, -1, "ErpIndependent2Test"},
    {TWizardDataKind::ERP, TDesign::ZeroMean, -1, "ErpZeroMeanTest"},
    {TWizardDataKind::ERP, TDesign::Regression, -1, "ErpRegressionTest"},
    {TWizardDataKind::ERP, TDesign::Regression2, -1, "ErpRegression2Test"},
    {TWizardDataKind::Stmx3, TDesign::Paired1, -1, "Stmx3Paired1Test"},
    {TWizardDataKind::Stmx3, TDesign::Independent1, -1, "Stmx3Independent1Test"},
    {TWizardDataKind::Stmx3, TDesign::Paired2, -1, "Stmx3Paired2Test"},
    {TWizardDataKind::Stmx3, TDesign::Independent2, -1, "Stmx3Independent2Test"},
    {TWizardDataKind::Stmx3, TDesign::ZeroMean, -1, "Stmx3ZeroMeanTest"},
    {TWizardDataKind::Stmx, TDesign::Paired1, 1, "StmxPaired1LogRatioTest"},
    {TWizardDataKind::Stmx, TDesign::Paired1, -1, "StmxPaired1Test"},
    {TWizardDataKind::Stmx, TDesign::Independent1, -1, "StmxIndependent1Test"},
    {TWizardDataKind::Stmx, TDesign::Paired2, -1, "StmxPaired2Test"},
    {TWizardDataKind::Stmx, TDesign::Independent2, -1, "StmxIndependent2Test"},
    {TWizardDataKind::Stmx, TDesign::Regression, -1, "StmxRegressionTest"},
    {TWizardDataKind::Stmx, TDesign::Regression2, -1, "StmxRegression2Test"},
    {TWizardDataKind::Crss, TDesign::Paired1, 1, "CrssPaired1LogRatioTest"},
    {TWizardDataKind::Crss, TDesign::Paired1, -1, "CrssPaired1Test"},
    {TWizardDataKind::Crss, TDesign::Independent1, -1, "CrssIndependent1Test"},
    {TWizardDataKind::Crss, TDesign::Paired2, -1, "CrssPaired2Test"},
    {TWizardDataKind::Crss, TDesign::Independent2, -1, "CrssIndependent2Test"},
    {TWizardDataKind::Crss, TDesign::Regression, -1, "CrssRegressionTest"},
    {TWizardDataKind::Crss, TDesign::Regression2, -1, "CrssRegression2Test"},
};

// The connectivity and time-varying spectral drivers, per design (no zero-mean test).
struct TDependenceRow {
    // Conn is taken when IsConnFile finds the connectivity code in the first List A file, TvCrss
    // otherwise.
    TDesign Design;
    const char* Conn;
    const char* TvCrss;
};
// No row has ZeroMean, so that design of measures of dependence finds no driver and ChooseDriver
// marks it quiet.
const TDependenceRow DependenceTable[] = {
    {TDesign::Paired1, "ConnPaired1Test", "TvCrssPaired1Test"},
    {TDesign::Independent1, "ConnIndependent1Test", "TvCrssIndependent1Test"},
    {TDesign::Paired2, "ConnPaired2Test", "TvCrssPaired2Test"},
    {TDesign::Independent2, "ConnIndependent2Test", "TvCrssIndependent2Test"},
    {TDesign::Regression, "ConnRegressionTest", "TvCrssRegressionTest"},
    {TDesign::Regression2, "ConnRegression2Test", "TvCrssRegression2Test"},
};

// A function-local static, so the map is built from BuiltDriverEntries on first use; every lookup
// and replacement afterwards works on this one map for the rest of the run of the program.
std::map<std::string, TDriverEntry>& Entries() {
    static std::map<std::string, TDriverEntry> entries = BuiltDriverEntries();
    return entries;
}

// The two set-up files are named through the run's TRunNames with these suffixes, so they carry
// the same run number as the results.
const std::string SetupSuffix = ".TestSetup";
const std::string SetupTextSuffix = "-TestSetup.txt";
}  // namespace

// ---------------------------------------------------------------- selection and dispatch

TWizardDataKind SelectedDataKind(const TStmxSnpmForm& f) {
    // The first checked button in this order wins; with none checked the result is None, which
    // matches no table row and so ends as "Under construction".
    if (f.ERP->isChecked()) return TWizardDataKind::ERP;
    if (f.Stmx->isChecked()) return TWizardDataKind::Stmx;
    if (f.Stmx3->isChecked()) return TWizardDataKind::Stmx3;
    if (f.Crss->isChecked()) return TWizardDataKind::Crss;
    if (f.MeasuresOfDependence->isChecked()) return TWizardDataKind::MeasuresOfDependence;
    return TWizardDataKind::None;
}

TDesign SelectedDesign(const TStmxSnpmForm& f) {
    // As above: the first checked design button in this order is returned, None when none is.
    if (f.Paired1->isChecked()) return TDesign::Paired1;
    if (f.Independent1->isChecked()) return TDesign::Independent1;
    if (f.ZeroMean->isChecked()) return TDesign::ZeroMean;
    if (f.Paired2->isChecked()) return TDesign::Paired2;
    if (f.Independent2->isChecked()) return TDesign::Independent2;
    if (f.Regression->isChecked()) return TDesign::Regression;
    if (f.Regression2->isChecked()) return TDesign::Regression2;
    return TDesign::None;
}

// Example: Crss, Paired1, logRatioAve false: the first Crss Paired1 row needs the box and is
// skipped, the next returns "CrssPaired1Test". A kind of None matches no row and gives "" with
// Quiet false.
TDriverChoice ChooseDriver(TWizardDataKind kind, TDesign design, bool logRatioAve, bool connFile) {
    if (kind == TWizardDataKind::MeasuresOfDependence) {
        for (const auto& row : DependenceTable)
            if (row.Design == design) return {connFile ? row.Conn : row.TvCrss, false};
        // Zero mean, or no design at all, for this kind: no driver and nothing shown.
        return {"", true};
    }
    for (const auto& row : DispatchTable) {
        if (row.Kind != kind || row.Design != design) continue;
        // A row of 1 is taken only with the box checked; rows of -1 accept either state.
        if (row.LogRatio == 1 && !logRatioAve) continue;
        return {row.Driver, false};
    }
    // Quiet stays false, so RunSelectedTest shows "Under construction".
    return {"", false};
}

// Built once on first call: the 26 dispatch drivers, then the 6 connectivity and the 6
// time-varying ones, 38 names in all.
const std::vector<std::string>& DriverNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& row : DispatchTable) n.push_back(row.Driver);
        for (const auto& row : DependenceTable) n.push_back(row.Conn);
        for (const auto& row : DependenceTable) n.push_back(row.TvCrss);
        return n;
    }();
    return names;
}

// An absent name yields an empty std::function, which RunSelectedTest reports as not available.
TDriverEntry DriverEntry(const std::string& name) {
    auto it = Entries().find(name);
    return it == Entries().end() ? TDriverEntry() : it->second;
}

// An empty entry erases the name rather than storing a null function; since the old entry is
// returned, passing it back restores the previous state, absence included.
TDriverEntry SetDriverEntry(const std::string& name, TDriverEntry entry) {
    TDriverEntry old = DriverEntry(name);
    if (entry)
        Entries()[name] = std::move(entry);
    else
        Entries().erase(name);
    return old;
}

// Maps the wizard's enums onto the engines' enums. When the design is None, kind has already been
// written before false is returned.
bool SelectedTest(const TStmxSnpmForm& f, TTestKind& kind, TTestDesign& design) {
    switch (SelectedDataKind(f)) {
        case TWizardDataKind::None:
            return false;
        case TWizardDataKind::ERP:
            kind = TTestKind::Erp;
            break;
        case TWizardDataKind::Stmx:
            kind = TTestKind::Stmx;
            break;
        case TWizardDataKind::Stmx3:
            kind = TTestKind::Stmx3;
            break;
        case TWizardDataKind::Crss:
            kind = TTestKind::Crss;
            break;
        case TWizardDataKind::MeasuresOfDependence:
            kind = TTestKind::Conn;
            break;
    }
    switch (SelectedDesign(f)) {
        case TDesign::None:
            return false;
        case TDesign::Paired1:
            // Paired1 becomes Paired1LogRatio whenever LogRatioAve is checked, whatever the data
            // kind.
            design = f.LogRatioAve->isChecked() ? TTestDesign::Paired1LogRatio : TTestDesign::Paired1;
            break;
        case TDesign::Independent1:
            design = TTestDesign::Independent1;
            break;
        case TDesign::ZeroMean:
            design = TTestDesign::ZeroMean;
            break;
        case TDesign::Paired2:
            design = TTestDesign::Paired2;
            break;
        case TDesign::Independent2:
            design = TTestDesign::Independent2;
            break;
        case TDesign::Regression:
            design = TTestDesign::Regression;
            break;
        case TDesign::Regression2:
            design = TTestDesign::Regression2;
            break;
    }
    return true;
}

std::string FirstUncreatableOutput(const TStmxSnpmForm& f, const std::string& base, std::string& reason) {
    // Cleared first, so a "" result always comes with an empty reason.
    reason.clear();
    TTestKind kind;
    TTestDesign design;
    if (!SelectedTest(f, kind, design)) return "";
    // The regression maps of the last variable have the longest names.
    int64_t variables = 1;
    // Blank, non-numeric, below 1 or above the int32 range falls back to 1; "12" gives K = 12.
    if (!ParseInteger(TrimBlanks(StdStr(f.NumIndVar->text())), variables) || variables < 1 ||
        variables > std::numeric_limits<int32_t>::max())
        variables = 1;
    const int32_t K = static_cast<int32_t>(variables);
    const std::vector<std::string> suffixes = RunOutputSuffixes(kind, design, K, K);
    return FirstUncreatableRunName(ChooseRunNames(base, suffixes), suffixes, reason);
}

// ---------------------------------------------------------------- checks

bool AllFilesExist(const QPlainTextEdit* memo) {
    for (const std::string& line : MemoLinesStd(memo))
        if (!FileExistsNonEmpty(line)) return false;
    return true;
}

// Returns false after showing a warning through the fail lambda, so the caller does not need to
// show anything itself.
bool CheckInputLists(TStmxSnpmForm& f) {
    const TDesign d = SelectedDesign(f);
    // Checked inside the run: a refusal ends the job.
    auto fail = [](const char* message) {
        ShowJobEndMessage(message, TMessageKind::Warning);
        return false;
    };
    if (!AllFilesExist(f.MemoA)) return fail("Encountered bad file in List A");
    if (d != TDesign::ZeroMean && !AllFilesExist(f.MemoB)) return fail("Encountered bad file in List B");
    // Example: Regression2 checks A, B and A2 but not B2; ZeroMean checks only A.
    if ((d == TDesign::Regression2 || d == TDesign::Paired2 || d == TDesign::Independent2) && !AllFilesExist(f.MemoA2))
        return fail("Encountered bad file in List A2");
    if ((d == TDesign::Paired2 || d == TDesign::Independent2) && !AllFilesExist(f.MemoB2))
        return fail("Encountered bad file in List B2");
    return true;
}

// The name of the first List A line, or "" when the memo is empty; only the first token of the
// file is read.
bool IsConnFile(const TStmxSnpmForm& f) {
    const QStringList lines = MemoLines(f.MemoA);
    const std::string name = lines.isEmpty() ? std::string() : StdStr(lines.front());
    const std::string failure = "Can't read " + name + "\r\nAborting";
    int64_t first = 0;
    try {
        TNumberTextReader reader(name);
        std::string_view token;
        if (!reader.NextToken(token) || !ParseInteger(token, first)) throw StmxError(failure);
    } catch (const StmxError&) {
        throw StmxError(failure);
    }
    return first == NewTextFormatCode;
}

// ---------------------------------------------------------------- run

TDriverOutcome RunSelectedTest(TStmxSnpmForm& f) {
    // The FDR globals are set before choosing a driver, so they change even when none runs.
    FdrOn = !f.FDRoff->isChecked();
    FdrIndependent = f.FDRindep->isChecked();
    const TWizardDataKind kind = SelectedDataKind(f);
    // IsConnFile is called only for measures of dependence, so other kinds never open List A here
    // and cannot fail on it.
    const bool connFile = kind == TWizardDataKind::MeasuresOfDependence && IsConnFile(f);
    const TDriverChoice choice = ChooseDriver(kind, SelectedDesign(f), f.LogRatioAve->isChecked(), connFile);
    if (choice.Driver.empty()) {
        if (!choice.Quiet) ShowJobEndMessage("Under construction", TMessageKind::Warning);
        return {};
    }
    TDriverEntry entry = DriverEntry(choice.Driver);
    // The tables named a driver that has no entry in the map.
    if (!entry) throw StmxError("The test " + choice.Driver + " is not available in this version of the program");
    return entry(f);
}

bool RunTests(TStmxSnpmForm& f) {
    // The run's files, from its first result to its set-up files, are left
    // whole or not at all.
    TOutputSet run;
    // Removes the files planned so far and adds a note of the removed files to the message.
    auto fail = [&run](const std::string& message, TMessageKind kind = TMessageKind::Error) {
        ShowJobEndMessage(WithFilesRemovedNote(message, run.Discard(), "test"), kind);
        return false;
    };
    try {
        // A refused list has already shown its warning and planned no files; true because this is
        // not a job error.
        if (!CheckInputLists(f)) return true;
        const TDriverOutcome outcome = RunSelectedTest(f);
        // When the driver wrote results the set-up files reuse its names; otherwise fresh names
        // are chosen for the set-up suffixes alone.
        const TRunNames names = outcome.Written ? outcome.Names : ChooseRunNames(f.OutputBase(), TestSetupSuffixes());
        // Planned before writing, so a throw in either write lets Discard remove a partial set-up
        // file.
        run.Plan({names.Name(SetupSuffix), names.Name(SetupTextSuffix)});
        SaveTestSetup(f, names.Name(SetupSuffix));
        WriteTestSetupText(f, names.Name(SetupTextSuffix));
        // Reached only after both files are written; until then the catch handlers can still
        // discard them.
        run.Commit();
        if (!outcome.Notice.empty()) ShowJobEndMessage(outcome.Notice, TMessageKind::Warning);
    } catch (const StmxStopped& e) {
        // A Stop that ended the run in its work or its commit: none of its
        // files stays, and the run is not finished. A Stop read in a commit
        // says so in its own message; else the run says it.
        if (!e.Message().empty()) {
            // The message from the commit already explains the stop, so the result of Discard is
            // not reported.
            run.Discard();
            ShowJobEndMessage(e.Message(), TMessageKind::Warning);
            return false;
        }
        // The message is built from what Discard removed.
        ShowJobEndMessage(StoppedResultMessage(run.Discard(), "test"), TMessageKind::Warning);
        return false;
    } catch (const StmxError& e) {
        // JobEndKindOf sets the kind of message from the error.
        return fail(e.what(), JobEndKindOf(e));
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, so running out of memory gets its own fixed message.
        return fail("Not enough memory");
    } catch (const std::exception& e) {
        // Any other failure of a driver ends its run the same way.
        return fail(e.what());
    }
    return true;
}
