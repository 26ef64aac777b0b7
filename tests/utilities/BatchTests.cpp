// The file batch of the pages, driven without windows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "CommitWaits.h"
#include "FileNames.h"
#include "JobNotices.h"
#include "OutputFolders.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "ScriptedUI.h"
#include "SetCommit.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "uFileBatch.h"

namespace {
// An engine that writes its output safely and, when told, stops in the
// middle of a file the way the per-frame engines do: the partial output is
// dropped and the stop is reported.
struct TFakeEngine {
    std::vector<std::string> calls;
    std::string stopIn;  // input during which the user presses Stop
    std::string failIn;  // input whose conversion fails
    bool byEngine = true;
    bool readsStop = false;  // a long file's engine: reads the Stop between its blocks
    THeadlessProgress* job = nullptr;  // the batch's progress

    TLineResult operator()(const std::string& in, const std::string& out, TProgress& progress, bool& stopped) {
        calls.push_back(in);
        if (in == failIn) throw StmxError("Can't read " + in);
        TTextWriter w(out);
        if (byEngine) {
            progress.StartProgress(1, 3, true, true, true);
            if (job) job->StopAtStep(in == stopIn ? 2 : 0);
            for (int f = 1; f <= 3; ++f) {
                progress.StepProgress();
                if (progress.Stopped()) {
                    w.Discard();
                    progress.EndProgress();
                    stopped = true;
                    return {};
                }
                w.Line("frame " + std::to_string(f));
            }
        } else {
            w.Line("converted " + in);
            if (readsStop) {
                progress.LetEventsRun();
                ReadStop(progress);
                w.Line("second block");
            }
        }
        w.Commit();
        return {};
    }
};

struct BatchFixture : ::testing::Test {
    TTempDir dir;
    TScriptedUI ui;
    THeadlessProgress progress;
    TFakeEngine engine;
    std::vector<int> highlighted;
    int refreshes = 0, prepares = 0, cleanups = 0;

    TFileBatch Make(const std::vector<std::string>& lines, TBatchProgressKind kind) {
        TFileBatch b;
        b.Lines = lines;
        b.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".out"); };
        b.ProgressKind = kind;
        engine.byEngine = kind == TBatchProgressKind::ByEngine;
        engine.job = &progress;
        b.Convert = [this](const std::string& in, const std::string& out, TProgress& p, bool& s) {
            return engine(in, out, p, s);
        };
        b.Highlight = [this](int i) { highlighted.push_back(i); };
        b.Refresh = [this] { ++refreshes; };
        b.Prepare = [this] { ++prepares; };
        b.Cleanup = [this] { ++cleanups; };
        return b;
    }
    std::string In(const std::string& name, bool create = true) {
        if (create) WriteTextFile(dir.File(name), "1 2 3\n");
        return dir.File(name);
    }
};
}  // namespace

TEST_F(BatchFixture, MissingMiddleFileIsSkippedAndNamedInBothProgressKinds) {
    for (auto kind : {TBatchProgressKind::PerLine, TBatchProgressKind::ByEngine}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::vector<std::string> lines = {In("a.txt"), In("b.txt", false), In("c.txt")};
        highlighted.clear();
        engine.calls.clear();
        ui.messages.clear();
        TBatchReport r = RunFileBatch(Make(lines, kind), progress);
        EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + lines[1] + ": not found, skipped"});
        EXPECT_EQ(highlighted, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(engine.calls, (std::vector<std::string>{lines[0], lines[2]}));
        EXPECT_TRUE(FileExists(dir.File("a.out")));
        EXPECT_FALSE(FileExists(dir.File("b.out")));
        EXPECT_TRUE(FileExists(dir.File("c.out")));
        EXPECT_EQ(r.Written, (std::vector<std::string>{dir.File("a.out"), dir.File("c.out")}));
    }
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(prepares, 2);
    EXPECT_EQ(cleanups, 2);
}

TEST_F(BatchFixture, StopInsideTheSecondFileKeepsTheFirstOutputOnly) {
    std::vector<std::string> lines = {In("a.txt"), In("b.txt"), In("c.txt")};
    engine.stopIn = lines[1];
    TBatchReport r = RunFileBatch(Make(lines, TBatchProgressKind::ByEngine), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Stopped);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"You forced a Stop!\r\n"
                                                    "1 output written before the Stop is complete and kept:\r\n\r\n" +
                                                    dir.File("a.out")});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
    EXPECT_TRUE(FileExists(dir.File("a.out")));
    EXPECT_FALSE(FileExists(dir.File("b.out")));
    EXPECT_FALSE(FileExists(dir.File("c.out")));
    EXPECT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(progress.Shown);
}

TEST_F(BatchFixture, PageProgressStopFinishesTheCurrentFileThenEnds) {
    std::vector<std::string> lines = {In("a.txt"), In("b.txt"), In("c.txt")};
    progress.StopAtStep(2);  // Stop pressed while the second file runs
    TBatchReport r = RunFileBatch(Make(lines, TBatchProgressKind::PerLine), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Stopped);
    // b.out was in work when the Stop came: its engine finished it.
    EXPECT_EQ(ui.LastMessage(), StoppedJobMessage(StmxStopped(), {}, {dir.File("a.out")}, {dir.File("b.out")}));
    EXPECT_TRUE(FileExists(dir.File("a.out")));
    EXPECT_TRUE(FileExists(dir.File("b.out")));
    EXPECT_FALSE(FileExists(dir.File("c.out")));
    EXPECT_TRUE(progress.ShowStop);
    EXPECT_TRUE(progress.ShowAbort);
    // The gauge counts the files done: empty during the first.
    EXPECT_EQ(progress.Min, 0);
    EXPECT_EQ(progress.Max, 3);
    EXPECT_EQ(progress.Position, 1);
    EXPECT_GE(progress.Ends, 1);
}

// A Stop read once every output is complete ends the batch as a finished
// one; read while an output is in work, or with a file still to come, it
// ends it as stopped. Blank lines and files not found give no output.
TEST_F(BatchFixture, AStopEndsTheBatchAsFinishedOnlyWhenNothingIsLeft) {
    // A job that a Stop leaves to finish says what the Stop came after: the
    // last output complete, or the outputs in work then, which its engine
    // finished.
    const std::string afterLast = StopAfterLastOutputNotice;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int stopAtStep;    // pressed while this line runs (its first steps)
        bool readsStop;    // the engine reads the Stop inside its file
        std::vector<std::string> written;
        std::string message;
    } cases[] = {
        {"in the last file", {"a", "b", "c"}, 3, false, {"a", "b", "c"},
         FinishedJobMessage(FinishedMsg, {}, true, {dir.File("c.out")})},
        {"in the only file", {"d"}, 1, false, {"d"}, "Finished\nThe Stop came while 1 output was in work: it was "
                                                        "finished and kept:\r\n\r\n" + dir.File("d.out")},
        {"in the last file, a blank line after it", {"a", "b", ""}, 2, false, {"a", "b"},
         FinishedJobMessage(FinishedMsg, {}, true, {dir.File("b.out")})},
        {"at the blank line after the last file", {"a", "b", ""}, 3, false, {"a", "b"}, "Finished\n" + afterLast},
        {"at a missing file after the last file", {"a", "b", "gone"}, 3, false, {"a", "b"},
         "Finished\n" + dir.File("gone.txt") + ": not found, skipped\n" + afterLast},
        {"in the last file, a file to come after a blank line", {"a", "", "c"}, 1, false, {"a"},
         "You forced a Stop!\r\n1 output in work when the Stop came was finished and kept:\r\n\r\n" +
             dir.File("a.out")},
        {"inside the only long file", {"d"}, 1, true, {}, "You forced a Stop!"},
        {"inside the last long file", {"a", "b", ""}, 2, true, {"a"}, StoppedJobMessage(StmxStopped(), {}, {dir.File("a.out")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* out : {"a.out", "b.out", "c.out", "d.out"}) std::filesystem::remove(dir.File(out));
        ui.messages.clear();
        std::vector<std::string> lines;
        for (const std::string& l : c.lines) lines.push_back(l.empty() ? "" : In(l + ".txt", l != "gone"));
        engine.readsStop = c.readsStop;
        if (c.readsStop) {
            // Inside the file's own work: the k-th file's events.
            progress.StopAtStep(0);
            progress.StopAtEventRun(c.stopAtStep);
        } else {
            progress.StopAtEventRun(0);
            progress.StopAtStep(c.stopAtStep);
        }
        TBatchReport r = RunFileBatch(Make(lines, TBatchProgressKind::PerLine), progress);
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(r.Outcome, c.message.starts_with("Finished") ? TBatchOutcome::Finished : TBatchOutcome::Stopped);
        EXPECT_EQ(ui.kinds.back(),
                  c.message.starts_with("Finished") ? TMessageKind::Information : TMessageKind::Warning);
        std::vector<std::string> written;
        for (const char* n : {"a", "b", "c", "d"})
            if (FileExists(dir.File(std::string(n) + ".out"))) written.push_back(n);
        EXPECT_EQ(written, c.written);
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    }
    engine.readsStop = false;
    progress.StopAtStep(0);
    progress.StopAtEventRun(0);
}

// A Stop confirmed once an output has taken its name, while its folder is
// written out to the disk (before the job is told it is in place), finds the
// output written before it: an output alone, and a result of two files.
TEST_F(BatchFixture, AStopConfirmedAsAnOutputsFolderIsWrittenOutFindsItWrittenBeforeTheStop) {
    static THeadlessProgress* stopping = nullptr;
    static int folderWriteOuts = 0;
    TWriteOutCalls calls = SystemWriteOutCalls();
    calls.Fsync = [](int fd) {
        if (++folderWriteOuts == 1) stopping->ConfirmStop();
        return ::fsync(fd);
    };
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set ? "a result of two files" : "an output alone");
        for (const char* out : {"a.out", "a.second", "b.out"}) std::filesystem::remove(dir.File(out));
        ui.messages.clear();
        const std::vector<std::string> lines = {In("a.txt"), In("b.txt")};
        TFileBatch b = Make(lines, TBatchProgressKind::PerLine);
        b.Convert = [&](const std::string& in, const std::string& out, TProgress&, bool&) {
            if (set) {
                AsOneResult([&] {
                    for (const std::string& o : {out, ChangeFileExt(out, ".second")}) {
                        TTextWriter w(o);
                        w.Line("converted " + in);
                        w.Commit();
                    }
                });
            } else {
                TTextWriter w(out);
                w.Line("converted " + in);
                w.Commit();
            }
            return TLineResult{};
        };
        stopping = &progress;
        folderWriteOuts = 0;
        SetWriteOutCalls(calls);
        const TBatchReport r = RunFileBatch(b, progress);
        SetWriteOutCalls(SystemWriteOutCalls());
        EXPECT_EQ(folderWriteOuts, 1) << "b.txt is not converted";
        EXPECT_EQ(r.Outcome, TBatchOutcome::Stopped);
        EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {dir.File("a.out")})});
        EXPECT_TRUE(FileExists(dir.File("a.out")));
        EXPECT_EQ(FileExists(dir.File("a.second")), set);
        EXPECT_FALSE(FileExists(dir.File("b.out")));
    }
}

TEST_F(BatchFixture, SimpleProgressHasNoButtonsAndIgnoresNoStop) {
    std::vector<std::string> lines = {In("a.txt"), In("b.txt")};
    RunFileBatch(Make(lines, TBatchProgressKind::PerLineSimple), progress);
    EXPECT_FALSE(progress.ShowStop);
    EXPECT_FALSE(progress.ShowAbort);
    EXPECT_EQ(ui.LastMessage(), "Finished");
}

TEST_F(BatchFixture, NoExistingLineSaysNothingWasWritten) {
    std::vector<std::string> lines = {In("x.txt", false), In("y.txt", false)};
    TBatchReport r = RunFileBatch(Make(lines, TBatchProgressKind::ByEngine), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::NothingWritten);
    EXPECT_EQ(ui.messages, std::vector<std::string>{NoListedFileMsg});
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(refreshes, 1);
    // A folder listed is named as one.
    ui.messages.clear();
    std::filesystem::create_directory(dir.File("epochs"));
    RunFileBatch(Make({dir.File("epochs"), In("x.txt", false)}, TBatchProgressKind::PerLine), progress);
    EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(NoListedFileMsg) + "\n" + dir.File("epochs") +
                                                    ": a folder, not a file, skipped"});
    // A list of folders only names them.
    ui.messages.clear();
    RunFileBatch(Make({dir.File("epochs"), ""}, TBatchProgressKind::PerLine), progress);
    EXPECT_EQ(ui.messages, std::vector<std::string>{dir.File("epochs") + ": a folder, not a file, skipped"});
}

TEST_F(BatchFixture, FilesGoneWhenTheirTurnComesAreNamedButBlankLinesAreNot) {
    // c.txt is deleted while a.txt runs; d.txt between the look at it and its
    // engine's open (the engine cannot open it); a folder is named as one.
    std::filesystem::create_directory(dir.File("f.txt"));
    std::vector<std::string> lines = {In("a.txt"), "", In("c.txt"), "  ", In("d.txt"), In("e.txt"), dir.File("f.txt")};
    TFileBatch b = Make(lines, TBatchProgressKind::PerLine);
    b.Convert = [&](const std::string& in, const std::string& out, TProgress& p, bool& s) {
        if (in == lines[0]) std::filesystem::remove(lines[2]);
        if (in == lines[4]) {
            std::filesystem::remove(in);
            throw StmxError("Can't open " + in);
        }
        return engine(in, out, p, s);
    };
    TBatchReport r = RunFileBatch(b, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + lines[2] + ": not found, skipped\n" + lines[4] +
                                                    ": not found, skipped\n" + lines[6] +
                                                    ": a folder, not a file, skipped"});
    EXPECT_EQ(r.Written, (std::vector<std::string>{dir.File("a.out"), dir.File("e.out")}));
    // The window stays up to the end of the batch.
    EXPECT_FALSE(progress.AutoClose);
    EXPECT_EQ(progress.Ends, 1);

    // Every line gone: the batch's own message alone; a failure keeps its
    // message first.
    ui.messages.clear();
    RunFileBatch(Make({lines[2], "", lines[4]}, TBatchProgressKind::PerLine), progress);
    EXPECT_EQ(ui.messages, std::vector<std::string>{NoListedFileMsg});
    engine.failIn = lines[5];
    RunFileBatch(Make({lines[2], lines[5]}, TBatchProgressKind::PerLine), progress);
    EXPECT_EQ(ui.LastMessage(), "Can't read " + lines[5] + "\n" + lines[2] + ": not found, skipped");
}

TEST_F(BatchFixture, EngineFailureShowsItsMessageAndKeepsEarlierOutputs) {
    std::vector<std::string> lines = {In("a.txt"), In("b.txt"), In("c.txt")};
    engine.failIn = lines[1];
    TBatchReport r = RunFileBatch(Make(lines, TBatchProgressKind::PerLine), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Failed);
    // The outputs before it are named as kept, the files after it as not
    // tried.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't read " + lines[1] +
                                                    "\r\n1 output written before the failure is complete and kept."
                                                    "\r\n1 listed file was not tried.\r\n\r\nWritten before the "
                                                    "failure:\r\n" + dir.File("a.out") + "\r\nNot tried:\r\n" +
                                                    lines[2]});
    EXPECT_TRUE(FileExists(dir.File("a.out")));
    EXPECT_FALSE(FileExists(dir.File("c.out")));
    EXPECT_EQ(cleanups, 1);
    EXPECT_FALSE(progress.Shown);
}

// An engine's output that fails once it took its name (its folder could not
// be written out) and cannot be taken back (its earlier file cannot be put
// back): the batch keeps the outputs before it, and says what became of the
// output in work alone, never of "this job"'s files.
TEST_F(BatchFixture, AnOutputInWorkNotTakenBackIsSaidOfItAlone) {
    const std::vector<std::string> lines = {In("a.txt"), In("b.txt"), In("c.txt")};
    WriteTextFile(dir.File("b.out"), "earlier b");
    std::unique_ptr<TCommitFaults> faults;
    TFileBatch b = Make(lines, TBatchProgressKind::PerLine);
    b.Convert = [&](const std::string& in, const std::string& out, TProgress& p, bool& s) {
        if (in == lines[1]) {
            // Its folder's entries cannot reach the disk, and the earlier file
            // cannot come back.
            TWriteOutCalls calls = SystemWriteOutCalls();
            calls.Fsync = [](int) {
                errno = EIO;
                return -1;
            };
            SetWriteOutCalls(calls);
            faults = std::make_unique<TCommitFaults>(TKeeping::Exchange, [](TCommitStep step, const std::string&) {
                return step == TCommitStep::ExchangeBack || step == TCommitStep::PutBack ? EIO : 0;
            });
        }
        return engine(in, out, p, s);
    };
    const TBatchReport r = RunFileBatch(b, progress);
    SetWriteOutCalls(SystemWriteOutCalls());
    faults.reset();
    EXPECT_EQ(r.Outcome, TBatchOutcome::Failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(WithHiddenNamesShown(ui.messages[0], dir.Path()),
              "Can't write " + dir.File("b.out") + ": Input/output error\r\nThe output in work was not written.\r\n"
              "Not every file the output in work had written could be taken back:\r\n1 final name holds the output "
              "in work's file.\r\n1 earlier version is kept aside beside its final name under a hidden name "
              "(\".<name>.earlier-XXXXXX\"): rename it back to go back to the earlier result, or delete it once the "
              "new result is checked.\r\n1 output written before the failure is complete and kept.\r\n1 listed "
              "file was not tried.\r\n\r\nThe output in work:\r\n" + dir.File("b.out") + " holds the output in "
              "work's file: the earlier "
              "one could not be put back (Input/output error) and is kept as <earlier:b.out>.\r\nWritten before the "
              "failure:\r\n" + dir.File("a.out") + "\r\nNot tried:\r\n" + lines[2]);
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Error});
    EXPECT_EQ(ReadWholeFile(dir.File("a.out")), "converted " + lines[0] + "\r\n");
    EXPECT_FALSE(FileExists(dir.File("c.out")));
}

TEST_F(BatchFixture, PrepareFailureRunsNoLine) {
    std::vector<std::string> lines = {In("a.txt")};
    TFileBatch b = Make(lines, TBatchProgressKind::ByEngine);
    b.Prepare = [] { throw StmxError("Can't read transformation matrix"); };
    TBatchReport r = RunFileBatch(b, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Failed);
    EXPECT_EQ(ui.LastMessage(), "Can't read transformation matrix");
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(cleanups, 1);
}

TEST_F(BatchFixture, OutputsThatWouldReplaceInputsOrCollideAreRefusedBeforeAnythingRuns) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::function<std::string(const std::string&)> outputOf;
        std::vector<std::string> other;
        bool refused;
    };
    const std::string d = dir.Path();
    In("a.txt");
    In("a.asc");
    In("b.txt");
    In("m.spinv");
    std::vector<Case> cases = {
        {"two inputs to one output", {d + "a.txt", d + "a.asc"},
         [](const std::string& in) { return ChangeFileExt(in, ".stmx"); }, {}, true},
        {"output equals its own input", {d + "a.txt"}, [](const std::string& in) { return in; }, {}, true},
        {"output replaces another listed input", {d + "a.txt", d + "b.txt"},
         [d](const std::string& in) { return in == d + "a.txt" ? d + "b.txt" : d + "zz.out"; }, {}, true},
        {"output replaces the job's matrix", {d + "m.txt"},
         [](const std::string& in) { return ChangeFileExt(in, ".spinv"); }, {d + "m.spinv"}, true},
        {"the same file listed twice", {d + "a.txt", d + "a.txt"},
         [](const std::string& in) { return ChangeFileExt(in, ".stmx"); }, {}, false},
        {"missing lines are not checked", {d + "a.txt", d + "gone.asc"},
         [](const std::string& in) { return ChangeFileExt(in, ".stmx"); }, {}, false},
    };
    In("m.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        engine.calls.clear();
        prepares = 0;
        TFileBatch b = Make(c.files, TBatchProgressKind::ByEngine);
        b.OutputOf = c.outputOf;
        b.OtherInputs = c.other;
        TBatchReport r = RunFileBatch(b, progress);
        if (c.refused) {
            EXPECT_EQ(r.Outcome, TBatchOutcome::Refused);
            EXPECT_TRUE(engine.calls.empty());
            EXPECT_EQ(prepares, 0);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].find("Nothing was done."), std::string::npos);
        } else {
            EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
        }
    }
    // The input files are untouched by the refusals.
    EXPECT_EQ(ReadWholeFile(d + "a.txt"), "1 2 3\n");
    EXPECT_EQ(ReadWholeFile(d + "b.txt"), "1 2 3\n");
}

TEST_F(BatchFixture, EngineNoticesAreShownWithTheFinalMessage) {
    std::vector<std::string> lines = {In("a.txt"), In("b.txt")};
    TFileBatch b = Make(lines, TBatchProgressKind::ByEngine);
    auto notice = [](const std::string& in) { return "No time frame to convert in " + in; };
    b.Convert = [&](const std::string& in, const std::string&, TProgress&, bool&) {
        return TLineResult{false, notice(in)};
    };
    TBatchReport r = RunFileBatch(b, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::NothingWritten);
    EXPECT_EQ(ui.LastMessage(), notice(lines[0]) + "\n" + notice(lines[1]));

    b.Convert = [&](const std::string& in, const std::string& out, TProgress& p, bool& s) {
        if (in == lines[0]) return TLineResult{false, notice(in)};
        return engine(in, out, p, s);
    };
    r = RunFileBatch(b, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(ui.LastMessage(), "Finished\n" + notice(lines[0]));
    EXPECT_EQ(r.Written, std::vector<std::string>{dir.File("b.out")});
}

// A Stop read as an engine commits its output (the wait for the disk, or for
// another program writing into the folder) ends the batch with the Stop's
// words of that output alone: its name, its unfinished file removed, an
// earlier file of its name left as it was, or what could not be taken back;
// the outputs of the files before it are complete and named as kept, after
// the Stop's details. Never "removed" of the job's files beside "kept".
TEST_F(BatchFixture, AStopReadInAnEnginesCommitEndsTheBatchNamingTheOutputInWorkAndTheOutputsKept) {
    const std::string kept = "\r\n1 output written before the Stop is complete and kept:\r\n\r\n" + dir.File("a.out");
    const auto removal = [&](bool earlier) {
        TSetRemoval r;
        r.Removed = 1;
        r.Outputs.push_back({dir.File("b.out"), earlier});
        return r;
    };
    TSetRemoval copyLeft = removal(true);
    TFileNotTakenBack copy;
    copy.What = TFileNotTakenBack::TWhat::EarlierWithCopy;
    copy.Target = dir.File("b.out");
    copy.Hidden = dir.File(".b.out.earlier-1");
    copy.Error = EACCES;
    copyLeft.NotTakenBack.push_back(copy);
    struct Case {
        const char* what;
        StmxStopped stop;      // what the commit's Stop carries
        std::string expected;  // after the outputs kept are named
    } cases[] = {
        {"a plain Stop", StmxStopped(), "You forced a Stop!" + kept},
        {"a new file in work", StoppedResult(removal(false), "job"),
         "You forced a Stop!\r\nThe output in work, " + dir.File("b.out") +
             ", was not written: its unfinished file was removed." + kept},
        {"a file in work over an earlier one", StoppedResult(removal(true), "job"),
         "You forced a Stop!\r\nThe output in work, " + dir.File("b.out") +
             ", was not written: its unfinished file was removed, and the earlier file of that name is left as it "
             "was." + kept},
        {"a copy of the earlier file left", StoppedResult(copyLeft, "job"),
         "You forced a Stop!\r\nThe output in work was not written.\r\nNot every file the output in work had written "
         "could be taken back:\r\n1 final name holds its earlier file again, with a copy of it left beside it under a "
         "hidden name (\".<name>.earlier-XXXXXX\"): the copy can be deleted.\r\n1 output written before the Stop is "
         "complete and kept.\r\n\r\nThe output in work:\r\n" + dir.File("b.out") +
             " holds the earlier file again; a copy of it could not be removed (Permission denied) and is left as " +
             dir.File(".b.out.earlier-1") + ".\r\nWritten before the Stop:\r\n" + dir.File("a.out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* out : {"a.out", "b.out", "c.out"}) std::filesystem::remove(dir.File(out));
        ui.messages.clear();
        ui.kinds.clear();
        const std::vector<std::string> lines = {In("a.txt"), In("b.txt"), In("c.txt")};
        TFileBatch b = Make(lines, TBatchProgressKind::PerLine);
        b.Convert = [&](const std::string& in, const std::string& out, TProgress& p, bool& s) {
            if (in != lines[1]) return engine(in, out, p, s);
            TTextWriter w(out);
            w.Line("written, not committed");
            throw c.stop;  // as the commit of w would, its file removed
        };
        const TBatchReport r = RunFileBatch(b, progress);
        EXPECT_EQ(r.Outcome, TBatchOutcome::Stopped);
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.expected});
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].find("this job had written"), std::string::npos);
        EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
        EXPECT_TRUE(FileExists(dir.File("a.out")));
        EXPECT_FALSE(FileExists(dir.File("b.out")));
        EXPECT_FALSE(FileExists(dir.File("c.out")));
    }
}

// The end message's kind: a finished batch informs, a failure is an error,
// a refusal, a batch stopped short and one that found nothing to do warn.
TEST_F(BatchFixture, EveryEndOfTheBatchCarriesItsKind) {
    In("a.txt");
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::function<void(TFileBatch&)> change;
        TBatchOutcome outcome;
        TMessageKind kind;
    };
    const std::vector<Case> cases = {
        {"finished", {dir.File("a.txt")}, [](TFileBatch&) {}, TBatchOutcome::Finished, TMessageKind::Information},
        {"an engine fails", {dir.File("a.txt")}, [&](TFileBatch&) { engine.failIn = dir.File("a.txt"); },
         TBatchOutcome::Failed, TMessageKind::Error},
        {"an output would replace its input", {dir.File("a.txt")},
         [](TFileBatch& b) { b.OutputOf = [](const std::string& in) { return in; }; }, TBatchOutcome::Refused,
         TMessageKind::Warning},
        {"no listed file exists", {dir.File("gone.txt")}, [](TFileBatch&) {}, TBatchOutcome::NothingWritten,
         TMessageKind::Warning},
        {"stopped", {dir.File("a.txt"), dir.File("a.txt")}, [&](TFileBatch&) { progress.StopAtStep(1); },
         TBatchOutcome::Stopped, TMessageKind::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.kinds.clear();
        engine.failIn.clear();
        progress.StopAtStep(0);
        TFileBatch b = Make(c.lines, TBatchProgressKind::PerLine);
        c.change(b);
        EXPECT_EQ(RunFileBatch(b, progress).Outcome, c.outcome);
        EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{c.kind});
    }
    progress.StopAtStep(0);
    engine.failIn.clear();
}
