#pragma once
// One press of "Perform tests": the check of the file lists, the choice of the
// test driver from the data kind, the design and the statistic, the run, and
// the set-up files beside the results.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestCourse.h"

class QPlainTextEdit;
class TStmxSnpmForm;

enum class TWizardDataKind { None, ERP, Stmx, Stmx3, Crss, MeasuresOfDependence };
enum class TDesign { None, Paired1, Independent1, ZeroMean, Paired2, Independent2, Regression, Regression2 };

// The data kind and design selected in the window (None when none is).
TWizardDataKind SelectedDataKind(const TStmxSnpmForm& f);
TDesign SelectedDesign(const TStmxSnpmForm& f);

// The driver that runs a selection: its name, "" when there is none.
// For "Measures of dependence" connFile tells the connectivity texts (first
// number 6661999) from the time-varying spectral texts; the zero-mean test of
// that kind runs nothing and shows nothing (quiet), every other selection
// without a driver is "Under construction".
struct TDriverChoice {
    std::string Driver;
    bool Quiet = false;
};
TDriverChoice ChooseDriver(TWizardDataKind kind, TDesign design, bool logRatioAve, bool connFile);

// What a driver reports back: whether it wrote results and under which run
// names (the set-up files take the same number), and a message to show.
using TDriverOutcome = TTestOutcome;
// A driver's entry point; it reads the window's controls and working fields,
// shows its progress through f.JobProgress() and throws StmxError on a job
// error (the run then ends with that message).
using TDriverEntry = std::function<TDriverOutcome(TStmxSnpmForm& f)>;

// The names of the drivers of every selection, in table order.
const std::vector<std::string>& DriverNames();
// The entry of a named driver, null while it is not built.
TDriverEntry DriverEntry(const std::string& name);
// Replaces the entry of a named driver; returns the one it had.
TDriverEntry SetDriverEntry(const std::string& name, TDriverEntry entry);
// The entries of the drivers built into the program (uSnpmDrivers.cpp); the
// table starts from them.
std::map<std::string, TDriverEntry> BuiltDriverEntries();
// The wizard's choices of the run as the drivers take them.
TTestChoices GatherTestChoices(const TStmxSnpmForm& f);

// Every line of the memo names an existing file (lines as typed); an empty
// memo passes, an empty line fails; testing stops at the first failure.
bool AllFilesExist(const QPlainTextEdit* memo);
// The lists the selected design uses, in order A, B (not for the zero-mean
// test), A2 (contrasts and Regression2), B2 (contrasts only); the first
// failing list shows its message and the result is false.
bool CheckInputLists(TStmxSnpmForm& f);
// The first whole number of the first List A file is 6661999. A file that
// does not open or does not start with a whole number throws StmxError
// ("Can't read " + name + CR LF + "Aborting").
bool IsConnFile(const TStmxSnpmForm& f);
// Sets the engines' switches (FdrOn, FdrIndependent) and runs the driver of
// the selection ("Under construction" when there is none). A chosen driver
// that is not built throws StmxError. The outcome of the driver (nothing
// written when none ran).
TDriverOutcome RunSelectedTest(TStmxSnpmForm& f);

// Checks the lists, runs the selected test and writes the set-up files
// (".TestSetup" and "-TestSetup.txt") under the run's number: the results'
// number, or the first number free for the set-up files when the run wrote
// none. Then shows the driver's message, if any. False when the run ended
// with a job error (its message shown, no set-up files written). The run's
// files are one result: a failure, or an ending signal, before its last
// set-up file is complete leaves none of them.
bool RunTests(TStmxSnpmForm& f);

// The test the selection runs, as the engines name it; false while the
// selection has no data kind or no design. "Measures of dependence" gives
// the connectivity texts (the time-varying texts name their files alike).
bool SelectedTest(const TStmxSnpmForm& f, TTestKind& kind, TTestDesign& design);
// The first name that a run of the selected test would write under base and
// that cannot be created now, with the system's reason: the results (of a
// regression the maps of the last variable, the longest names) and the
// set-up files, under the number the run would take. "" when all can, or
// while no test is selected.
std::string FirstUncreatableOutput(const TStmxSnpmForm& f, const std::string& base, std::string& reason);
