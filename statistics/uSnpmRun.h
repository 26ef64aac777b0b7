#pragma once
// One press of "Perform tests": the check of the file lists, the choice of the
// test driver from the data kind, the design and the statistic, the run, and
// the set-up files beside the results.
#include <functional>
#include <map>
#include <string>
#include <vector>

class QPlainTextEdit;
class TStmxSnpmForm;

enum class TDataKind { None, ERP, Stmx, Stmx3, Crss, MeasuresOfDependence };
enum class TDesign { None, Paired1, Independent1, ZeroMean, Paired2, Independent2, Regression, Regression2 };

// The data kind and design selected in the window (None when none is).
TDataKind SelectedDataKind(const TStmxSnpmForm& f);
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
TDriverChoice ChooseDriver(TDataKind kind, TDesign design, bool logRatioAve, bool connFile);

// What a driver reports back: the number its result names carry (0 for
// none, then 1, 2, ...), or -1 when it wrote nothing.
struct TDriverOutcome {
    int RunNumber = -1;
};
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

// The engines' false-discovery-rate switches as the last run set them.
struct TFdrSwitches {
    bool FdrOn = false;
    bool FdrIndependent = true;
};
TFdrSwitches& FdrSwitches();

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
// Sets the engine switches and runs the driver of the selection ("Under
// construction" when there is none). A chosen driver that is not built throws
// StmxError. The outcome of the driver (RunNumber -1 when none ran).
TDriverOutcome RunSelectedTest(TStmxSnpmForm& f);

// The name of a run's output: the extension of base replaced by the run's
// number (none for 0) and the suffix.
std::string RunOutputName(const std::string& base, int runNumber, const std::string& suffix);
// The smallest run number for which none of the names base + suffix exists.
int FirstFreeRunNumber(const std::string& base, const std::vector<std::string>& suffixes);

// Checks the lists, runs the selected test and writes the set-up files
// (".TestSetup" and "-TestSetup.txt") under the run's number. False when the
// run ended with a job error (its message shown, no set-up files written).
bool RunTests(TStmxSnpmForm& f);
