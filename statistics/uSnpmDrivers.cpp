// The test drivers built into the program, by the names of the dispatch
// table (DriverNames): each runs its Qt-free driver (TestDrivers.h) on the
// window's working fields with the window's choices and progress.
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "AppUserInterface.h"
#include "MemoLines.h"
#include "TestDrivers.h"
#include "uSnpmRun.h"
#include "usTomiraSnPM.h"

namespace {
// A ticked log button wins over a ticked square-root button, and with neither ticked there is no
// transform.
TTransform TransformOf(const QRadioButton* log, const QRadioButton* sqr) {
    if (log->isChecked()) return TTransform::Log;
    if (sqr->isChecked()) return TTransform::Sqr;
    return TTransform::None;
}

// The baseline of a side is corrected when all four hold.
bool BaselineOn(const TStmxSnpmForm& f, const QGroupBox* box, const QCheckBox* notNeeded, const TLabeledEdit* start) {
    // A hidden baseline box, a ticked not-needed box or an empty start field each turns correction
    // off, even when UseBaseLC is ticked.
    return f.UseBaseLC->isChecked() && TStmxSnpmForm::Shown(box) && !notNeeded->isChecked() &&
           !start->text().isEmpty();
}
}  // namespace

// Copies every widget choice into a plain TTestChoices, so that the drivers read no widgets. The
// Save names are converted to std strings as they stand.
TTestChoices GatherTestChoices(const TStmxSnpmForm& f) {
    TTestChoices c;
    c.ListA = MemoLinesStd(f.MemoA);
    c.ListB = MemoLinesStd(f.MemoB);
    c.ListA2 = MemoLinesStd(f.MemoA2);
    c.ListB2 = MemoLinesStd(f.MemoB2);
    TPrepChoices& p = c.Prep;
    p.Reference = f.AveRef->isChecked() ? TReference::AveRef : TReference::None;
    // The first ticked option wins, in the order TFNorm, SubjectNorm, RelPowNorm, and None applies
    // when none of them is ticked.
    p.Normalisation = f.TFNorm->isChecked()        ? TNormalisation::TFNorm
                      : f.SubjectNorm->isChecked() ? TNormalisation::SubjectNorm
                      : f.RelPowNorm->isChecked()  ? TNormalisation::RelPowNorm
                                                   : TNormalisation::None;
    p.TTestOnLogs = f.TTestOnLogs->isChecked();
    // AllTFsInWindow applies when neither AllTFs nor SingleTest is ticked.
    p.TimeFrames = f.AllTFs->isChecked()       ? TTimeFrameOption::AllTFs
                   : f.SingleTest->isChecked() ? TTimeFrameOption::SingleTest
                                               : TTimeFrameOption::AllTFsInWindow;
    p.BaselineA = BaselineOn(f, f.GroupBoxA1TFsBL, f.BLANotNeeded, f.A1TFstartBL);
    p.BaselineB = BaselineOn(f, f.GroupBoxB1TFsBL, f.BLBNotNeeded, f.B1TFstartBL);
    c.LogRatioAve = f.LogRatioAve->isChecked();
    c.NoRand1 = f.NoRand1->isChecked();
    c.NoRand2 = f.NoRand2->isChecked();
    c.UseAllIndVar = f.UseAllIndVar->isChecked();
    c.DataTransform = TransformOf(f.LogTrans, f.SqrTrans);
    c.IndVarTransform = TransformOf(f.LogTransIndVar, f.SqrTransIndVar);
    c.ResidualsRaw = f.OutPutResRaw->isChecked();
    c.ResidualsStandardized = f.OutPutResStand->isChecked();
    c.SaveFN1 = StdStr(f.SaveFN1->text());
    c.SaveFN2 = StdStr(f.SaveFN2->text());
    return c;
}

// Maps each driver name to an entry that runs it on the form. If a name appears twice, the later
// driver replaces the earlier one.
std::map<std::string, TDriverEntry> BuiltDriverEntries() {
    std::map<std::string, TDriverEntry> entries;
    for (const TNamedTestDriver& d : NamedTestDrivers()) {
        // The driver is copied into the lambda, so each entry keeps its own driver after the loop
        // ends.
        const TTestDriver run = d.Run;
        entries[d.Name] = [run](TStmxSnpmForm& f) {
            // Choices are gathered when the entry runs, not when the map is built, so they reflect
            // the form at that moment.
            const TTestChoices c = GatherTestChoices(f);
            return run(f.Work, c, TRandEnv(f.JobProgress()));
        };
    }
    return entries;
}
