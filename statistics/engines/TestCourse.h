#pragma once
// The one course every test driver runs, from the file lists to the result
// files:
//  1. size: NumFiles (List A, plus List B for independent groups), Nt and Ne
//     (typed for ERP texts, else from the first List A file), NumVars, the
//     interval check, the memory check; then the outputs: none may replace
//     an input of the run (any spelling, links too), none may be written by
//     two subjects, and every one must be creatable, so that a run never
//     fails on a name after its randomisation;
//  2. allocate the work data;
//  3. read, one progress step per subject (independent groups: per file),
//     caption "Reading and preparing data..."; each file is read, its
//     baseline corrected, and the subject's row built by the design. A Stop
//     (also one given while the last subject is read) frees the data and
//     writes nothing;
//  4. regressions: the data transform, the independent variables and
//     their transform;
//  5. Nrand := 0 when the user chose not to randomise;
//  6. the engine; RandMissing is its negated result;
//  7. one number for all the run's names (the set-up files included), then
//     the kind's writer and the residual images, as one set of files
//     (TOutputSet): when a file cannot be written (a full disk), none of
//     them stays and the message says so;
//  8. free the work data (also when a step fails).
// Each data kind gives its sizer, reader and writers; each design its rows.
// The program's events run all along (per frame read and written, and while
// the engines compute), so that a Stop is asked at once.
#include <cstdint>
#include <string>
#include <vector>

#include "OutputSet.h"
#include "RandEngines.h"
#include "ResultFiles.h"
#include "TestWork.h"

enum class TTestKind { Erp, Stmx, Stmx3, Crss, Conn, TvCrss };
enum class TTestDesign { Paired1, Paired1LogRatio, Independent1, Paired2, Independent2, ZeroMean, Regression, Regression2 };
enum class TTransform { None, Log, Sqr };

// The wizard's choices of one run, as plain values.
struct TTestChoices {
    std::vector<std::string> ListA, ListB, ListA2, ListB2;  // List B of a regression: the independent variables
    TPrepChoices Prep;                 // reading and rows; the course sets Kind
    bool LogRatioAve = false;          // the independent-groups drivers of .stmx and .crss decide by it
    bool NoRand1 = false;              // regressions: no randomisation
    bool NoRand2 = false;              // other designs: no randomisation
    bool UseAllIndVar = false;         // regressions: every variable, one at a time
    TTransform DataTransform = TTransform::None;    // regressions of ERP, .stmx and .crss data
    TTransform IndVarTransform = TTransform::None;  // regressions
    bool ResidualsRaw = false, ResidualsStandardized = false;  // .stmx regressions
    std::string SaveFN1, SaveFN2;      // output bases: regressions, other designs
};

// What a run leaves.
struct TTestOutcome {
    bool Written = false;            // the results were written under Names
    TRunNames Names;                 // the run's names (its number) when Written
    std::string Notice;              // a message for the user after a complete run
};

// Every file a run of this kind and design writes under its base, as
// suffixes: its results (the regression maps of the variables written:
// IndVarIndex, or 1..NumIndVars when 0) and the set-up files.
std::vector<std::string> RunOutputSuffixes(TTestKind kind, TTestDesign design, int32_t IndVarIndex,
                                           int32_t NumIndVars);
// The first of a run's names (of these suffixes) that cannot be written
// (CanWriteOutput), and the system's reason in reason; "" when every one can.
std::string FirstUncreatableRunName(const TRunNames& names, const std::vector<std::string>& suffixes,
                                    std::string& reason);

// Runs one test. Job errors throw StmxError with the user's message.
TTestOutcome RunTestCourse(TTestKind kind, TTestDesign design, TTestWork& w, const TTestChoices& c,
                           const TRandEnv& env);
