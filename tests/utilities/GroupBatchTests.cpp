// The grouped batch (averages and the like) and the file batch's several
// outputs per input and per-file refusals, driven without windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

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
#include "WaitFor.h"
#include "uFileBatch.h"
#include "uGroupBatch.h"

namespace {
// Hooks that sum the numbers of their files; "epochs:N" counts N; a file
// holding "refuse" is refused, "fail" fails the job.
struct TSumHooks {
    std::vector<std::string> log;  // begin / add / write in order
    double sum = 0;
    int opened = 0, freed = 0;

    void Attach(TGroupBatch& b) {
        b.BeginGroup = [this](const std::string& out) {
            log.push_back("begin " + ExtractFileName(out));
            sum = 0;
            ++opened;
        };
        b.AddFile = [this](const std::string& in, TProgress& progress) {
            log.push_back("add " + ExtractFileName(in));
            std::string text = ReadWholeFile(in);
            if (text.rfind("long ", 0) == 0) {
                // A long file: the Stop is read between its blocks.
                progress.LetEventsRun();
                ReadStop(progress);
                text = text.substr(5);
            }
            if (text.rfind("refuse", 0) == 0) throw StmxFileRefusal("Refused: " + in);
            if (text.rfind("fail", 0) == 0) throw StmxError("Can't read " + in);
            if (text.rfind("epochs:", 0) == 0) return std::stoi(text.substr(7));
            sum += std::stod(text);
            return 1;
        };
        b.WriteGroup = [this](const std::string& out, int count, const std::vector<std::string>& inputs,
                              TProgress& progress) {
            log.push_back("write " + ExtractFileName(out) + " " + std::to_string(count) + "/" +
                          std::to_string(inputs.size()));
            TTextWriter w(out);
            w.Line(std::to_string(sum / count));
            w.Commit();
            progress.LetEventsRun();  // a Stop pressed here comes after the output
        };
        b.Cleanup = [this] { ++freed; };
    }
};

struct GroupFixture : ::testing::Test {
    TTempDir dir;
    TScriptedUI ui;
    THeadlessProgress progress;
    TSumHooks hooks;
    std::vector<int> highlighted;

    std::string File(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(ExtractFilePath(dir.File(name)));
        WriteTextFile(dir.File(name), text);
        return dir.File(name);
    }
    TGroupBatch Make(TGroupMode mode, const std::vector<std::string>& lines) {
        TGroupBatch b;
        b.Mode = mode;
        b.Lines = lines;
        b.OutputName = dir.File("all.avg");
        b.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".one"); };
        b.FolderExt = ".avg";
        b.FolderMask = "*.txt";
        b.Highlight = [this](int i) { highlighted.push_back(i); };
        hooks.Attach(b);
        return b;
    }
};
}  // namespace

TEST_F(GroupFixture, AllFilesGoIntoOneOutputWithOneStepPerLine) {
    std::vector<std::string> lines = {File("a.txt", "1"), dir.File("gone.txt"), File("b.txt", "epochs:3"),
                                      File("c.txt", "5")};
    TBatchReport r = RunGroupBatch(Make(TGroupMode::AllFilesToOne, lines), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + lines[1] + ": not found, skipped"});
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"begin all.avg", "add a.txt", "add b.txt", "add c.txt",
                                                   "write all.avg 5/3"}));
    EXPECT_EQ(highlighted, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(progress.Steps, 4);
    EXPECT_FALSE(progress.ShowStop);
    EXPECT_EQ(hooks.freed, 1);
}

TEST_F(GroupFixture, EachFileAndEachFolderMakeTheirOwnOutputs) {
    std::vector<std::string> files = {File("a.txt", "1"), File("b.txt", "3")};
    RunGroupBatch(Make(TGroupMode::EachFileToOwn, files), progress);
    EXPECT_EQ(ReadWholeFile(dir.File("a.one")), "1.000000\r\n");
    EXPECT_EQ(ReadWholeFile(dir.File("b.one")), "3.000000\r\n");

    // Folders: their files by the mask as given (no subfolders); a trailing
    // "/" is dropped before the extension; a folder without matching files
    // writes nothing and is named in the final message.
    File("g1/x.txt", "2");
    File("g1/y.txt", "4");
    File("g1/z.dat", "100");
    File("g1/sub/w.txt", "100");
    File("g2/only.dat", "1");
    hooks.log.clear();
    ui.messages.clear();
    std::vector<std::string> folders = {dir.File("g1/"), dir.File("g2"), dir.File("missing")};
    TBatchReport r = RunGroupBatch(Make(TGroupMode::EachFolderToOne, folders), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(ReadWholeFile(dir.File("g1.avg")), "3.000000\r\n");
    EXPECT_FALSE(FileExists(dir.File("g2.avg")));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\nNo matching files in " + dir.File("g2") + "\n" +
                                                    dir.File("missing") + ": not found, skipped"});
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"begin g1.avg", "add x.txt", "add y.txt", "write g1.avg 2/2",
                                                   "begin g2.avg"}));
    EXPECT_EQ(progress.Steps, 3);

    // Only empty folders: nothing processed.
    ui.messages.clear();
    r = RunGroupBatch(Make(TGroupMode::EachFolderToOne, {dir.File("g2")}), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::NothingWritten);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{std::string(NoFilesProcessedMsg) + "\nNo matching files in " + dir.File("g2")});
}

TEST_F(GroupFixture, FilesGoneWhenTheirTurnComesAreNamed) {
    // After the plan: c.txt is deleted while a.txt is added, d.txt between
    // the look at it and its add's open.
    std::vector<std::string> lines = {File("a.txt", "1"), "", File("c.txt", "2"), File("d.txt", "4"),
                                      File("e.txt", "5"), dir.File("never.txt")};
    for (const TGroupMode mode : {TGroupMode::AllFilesToOne, TGroupMode::EachFileToOwn}) {
        SCOPED_TRACE(static_cast<int>(mode));
        File("c.txt", "2");
        File("d.txt", "4");
        TGroupBatch b = Make(mode, lines);
        auto add = b.AddFile;
        b.AddFile = [&, add](const std::string& in, TProgress& p) {
            if (in == lines[0]) std::filesystem::remove(lines[2]);
            if (in == lines[3]) {
                std::filesystem::remove(in);
                throw StmxError("Can't open " + in);
            }
            return add(in, p);
        };
        ui.messages.clear();
        TBatchReport r = RunGroupBatch(b, progress);
        EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + lines[2] + ": not found, skipped\n" +
                                                        lines[3] + ": not found, skipped\n" + lines[5] +
                                                        ": not found, skipped"});
        EXPECT_FALSE(progress.AutoClose);
    }
    EXPECT_EQ(ReadWholeFile(dir.File("all.avg")), "3.000000\r\n");  // a and e
    // Not one line found: the job's own message alone.
    ui.messages.clear();
    RunGroupBatch(Make(TGroupMode::AllFilesToOne, {lines[2], "", lines[5]}), progress);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No files were processed. No output!"});
}

TEST_F(GroupFixture, NoInputFileMeansNoOutput) {
    TBatchReport r = RunGroupBatch(Make(TGroupMode::AllFilesToOne, {dir.File("gone.txt")}), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::NothingWritten);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No files were processed. No output!"});
    EXPECT_FALSE(FileExists(dir.File("all.avg")));
    EXPECT_EQ(hooks.freed, 1);
}

TEST_F(GroupFixture, StopIsReadAfterEveryAddAndLeavesTheOpenGroupUnwritten) {
    std::vector<std::string> lines = {File("a.txt", "1"), File("b.txt", "2"), File("c.txt", "3")};
    for (auto mode : {TGroupMode::AllFilesToOne, TGroupMode::EachFileToOwn}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ui.messages.clear();
        hooks.log.clear();
        progress.StopAtStep(2);
        TGroupBatch b = Make(mode, lines);
        b.ProgressKind = TBatchProgressKind::PerLine;
        TBatchReport r = RunGroupBatch(b, progress);
        EXPECT_EQ(r.Outcome, TBatchOutcome::Stopped);
        // Each file: the first group's output is complete, and named.
        EXPECT_EQ(ui.messages, std::vector<std::string>{mode == TGroupMode::AllFilesToOne
                                                            ? std::string("You forced a Stop!")
                                                            : StoppedJobMessage(StmxStopped(), {}, {dir.File("a.one")})});
        EXPECT_TRUE(progress.ShowStop);
        EXPECT_EQ(hooks.log.back(), "add b.txt");
    }
    // Each file: the first output stays, the second group was open.
    EXPECT_TRUE(FileExists(dir.File("a.one")));
    EXPECT_FALSE(FileExists(dir.File("b.one")));
    EXPECT_FALSE(FileExists(dir.File("all.avg")));
    progress.StopAtStep(0);
}

// A Stop read once every output is complete ends the job as a finished one;
// read while a group's output is in work (its adds or its write to come) or
// with a planned file still to come, it ends it as stopped.
TEST_F(GroupFixture, AStopEndsTheJobAsFinishedOnlyWhenNothingIsLeft) {
    const std::string gone = dir.File("gone.txt");
    const std::string afterLast = StopAfterLastOutputNotice;  // said by a job a Stop left to finish
    struct Case {
        const char* name;
        TGroupMode mode;
        std::vector<std::string> lines;
        int stopAtStep, stopAtEventRun;  // one of them: in a line's add, or in a write's (or long add's) events
        std::vector<std::string> written;
        std::string message;
    } cases[] = {
        {"all in one, in the last add", TGroupMode::AllFilesToOne, {"a", "b", "c"}, 3, 0, {}, "You forced a Stop!"},
        {"all in one, after its write", TGroupMode::AllFilesToOne, {"a", "b", ""}, 0, 1, {"all.avg"},
         "Finished\n" + afterLast},
        {"each file, in the last add", TGroupMode::EachFileToOwn, {"a", "b", "c"}, 3, 0, {"a.one", "b.one"},
         "You forced a Stop!"},
        {"each file, after a write with a file to come", TGroupMode::EachFileToOwn, {"a", "b", "c"}, 0, 2,
         {"a.one", "b.one"}, "You forced a Stop!"},
        {"each file, after the last write, a blank line after it", TGroupMode::EachFileToOwn, {"a", "b", ""}, 0, 2,
         {"a.one", "b.one"}, "Finished\n" + afterLast},
        {"each file, after the last write, a missing file after it", TGroupMode::EachFileToOwn, {"a", "b", "gone"},
         0, 2, {"a.one", "b.one"}, "Finished\n" + gone + ": not found, skipped\n" + afterLast},
        {"each file, inside a long file", TGroupMode::EachFileToOwn, {"a", "long", ""}, 0, 2, {"a.one"},
         "You forced a Stop!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        for (const char* out : {"all.avg", "a.one", "b.one", "c.one", "long.one"}) std::filesystem::remove(dir.File(out));
        std::vector<std::string> lines;
        for (const std::string& l : c.lines)
            lines.push_back(l.empty()     ? ""
                            : l == "gone" ? gone
                            : l == "long" ? File("long.txt", "long 5")
                                          : File(l + ".txt", "1"));
        progress.StopAtStep(c.stopAtStep);
        progress.StopAtEventRun(c.stopAtEventRun);
        TGroupBatch b = Make(c.mode, lines);
        b.ProgressKind = TBatchProgressKind::PerLine;
        TBatchReport r = RunGroupBatch(b, progress);
        // A stopped job names the outputs it keeps.
        std::vector<std::string> kept;
        for (const std::string& out : c.written) kept.push_back(dir.File(out));
        const bool finished = c.message.starts_with("Finished");
        EXPECT_EQ(ui.messages, std::vector<std::string>{finished ? c.message : StoppedJobMessage(StmxStopped(), {}, kept)});
        EXPECT_EQ(r.Outcome, finished ? TBatchOutcome::Finished : TBatchOutcome::Stopped);
        std::vector<std::string> written;
        for (const char* out : {"all.avg", "a.one", "b.one", "c.one", "long.one"})
            if (FileExists(dir.File(out))) written.push_back(out);
        EXPECT_EQ(written, c.written);
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    }
    progress.StopAtStep(0);
    progress.StopAtEventRun(0);
}

// The complete files a stopped job keeps, named in its message: the files
// of the groups written (the results named after a group's output in its
// place), and the inputs' own outputs once written, by their add or with
// their group's write; never an earlier file of an own output's name that
// the job did not write, nor the files of the group in work.
TEST_F(GroupFixture, AStoppedJobNamesTheCompleteFilesItKeeps) {
    const auto own = [this](const std::string& in) { return ChangeFileExt(in, "-own.txt"); };
    const auto results = [](const std::string& out) {
        return std::vector<std::string>{ChangeFileExt(out, "-r1.txt"), ChangeFileExt(out, "-r2.txt")};
    };
    // The Stop comes at the third line's step: an add that writes the
    // line's own output finishes it after the Stop.
    struct Case {
        const char* what;
        TGroupMode mode;
        bool ownByAdd, namedResults;
        int stopAtStep;
        std::vector<std::string> kept, finishedAfterStop;
    } cases[] = {
        {"each file, own outputs by the adds, results named after the group", TGroupMode::EachFileToOwn, true, true,
         3, {"a-own.txt", "a-r1.txt", "a-r2.txt", "b-own.txt", "b-r1.txt", "b-r2.txt"}, {"c-own.txt"}},
        {"each file, own outputs with the group's write", TGroupMode::EachFileToOwn, false, false, 3,
         {"a.one", "a-own.txt", "b.one", "b-own.txt"}, {}},
        {"all in one, own outputs with the group's write", TGroupMode::AllFilesToOne, false, false, 3, {}, {}},
        {"all in one, own outputs by the adds", TGroupMode::AllFilesToOne, true, false, 3, {"a-own.txt", "b-own.txt"},
         {"c-own.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        const std::vector<std::string> lines = {File("a.txt", "1"), File("b.txt", "2"), File("c.txt", "3"),
                                                File("d.txt", "4")};
        // An own output of an earlier run that this job will not write.
        if (!c.ownByAdd) File("c-own.txt", "earlier");
        ui.messages.clear();
        TGroupBatch b = Make(c.mode, lines);
        b.ProgressKind = TBatchProgressKind::PerLine;
        b.OwnOutputsOf = [&](const std::string& in) { return std::vector<std::string>{own(in)}; };
        b.OwnOutputsByAdd = c.ownByAdd;
        const auto writeOwn = [&](const std::string& in) {
            TTextWriter w(own(in));
            w.Line("own");
            w.Commit();
        };
        const auto add = b.AddFile;
        b.AddFile = [&, add](const std::string& in, TProgress& p) {
            const int n = add(in, p);
            if (c.ownByAdd) writeOwn(in);
            return n;
        };
        const auto write = b.WriteGroup;
        b.WriteGroup = [&, write](const std::string& out, int count, const std::vector<std::string>& inputs,
                                  TProgress& p) {
            if (!c.ownByAdd)
                for (const std::string& in : inputs) writeOwn(in);
            if (!c.namedResults) return write(out, count, inputs, p);
            for (const std::string& r : results(out)) {
                TTextWriter w(r);
                w.Line("result");
                w.Commit();
            }
        };
        if (c.namedResults) b.GroupOutputsOf = results;
        progress.StopAtStep(c.stopAtStep);  // after the third line's add
        const TBatchReport r = RunGroupBatch(b, progress);
        EXPECT_EQ(r.Outcome, TBatchOutcome::Stopped);
        std::vector<std::string> kept, after;
        for (const std::string& f : c.kept) kept.push_back(dir.File(f));
        for (const std::string& f : c.finishedAfterStop) after.push_back(dir.File(f));
        EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, kept, after)});
        for (const std::string& f : kept) EXPECT_TRUE(FileExists(f)) << f;
        for (const std::string& f : after) EXPECT_TRUE(FileExists(f)) << f;
    }
    progress.StopAtStep(0);
}

TEST_F(GroupFixture, RefusedFilesAreNoticesAndErrorsEndTheJobWithWorkFreed) {
    std::vector<std::string> lines = {File("a.txt", "2"), File("r.txt", "refuse"), File("b.txt", "4")};
    TBatchReport r = RunGroupBatch(Make(TGroupMode::AllFilesToOne, lines), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(ui.LastMessage(), "Finished\nRefused: " + lines[1]);
    EXPECT_EQ(ReadWholeFile(dir.File("all.avg")), "3.000000\r\n");

    std::filesystem::remove(dir.File("all.avg"));
    lines[1] = File("f.txt", "fail");
    hooks.freed = 0;
    r = RunGroupBatch(Make(TGroupMode::AllFilesToOne, lines), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Failed);
    EXPECT_EQ(ui.LastMessage(), "Can't read " + lines[1] + "\r\n1 listed file was not tried:\r\n\r\n" + lines[2]);
    EXPECT_FALSE(FileExists(dir.File("all.avg")));
    EXPECT_EQ(hooks.freed, 1);
    EXPECT_FALSE(progress.Shown);

    // One output per file: those written before the failure stay, named.
    r = RunGroupBatch(Make(TGroupMode::EachFileToOwn, lines), progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Failed);
    EXPECT_EQ(ui.LastMessage(), "Can't read " + lines[1] +
                                    "\r\n1 output written before the failure is complete and kept.\r\n1 listed file "
                                    "was not tried.\r\n\r\nWritten before the failure:\r\n" + dir.File("a.one") +
                                    "\r\nNot tried:\r\n" + lines[2]);
    EXPECT_TRUE(FileExists(dir.File("a.one")));
    EXPECT_FALSE(FileExists(dir.File("b.one")));
}

TEST_F(GroupFixture, KnownOutputsAreCheckedAgainstInputsBeforeAnythingRuns) {
    const std::string a = File("a.txt", "1"), b = File("b.txt", "2");
    File("a-own.txt", "7");
    File("g/x.txt", "1");
    File("h/y.txt", "1");
    File("g.txt", "1");
    auto own = [](const std::string& in) { return std::vector<std::string>{ChangeFileExt(in, "-own.txt")}; };
    struct Case {
        const char* what;
        TGroupMode mode;
        std::vector<std::string> lines;
        std::string output;  // AllFilesToOne
        bool withOwn;
        std::vector<std::string> other;
        bool refused;
        std::string folderExt = ".avg";
    };
    std::vector<Case> cases = {
        {"the average over a listed file", TGroupMode::AllFilesToOne, {a, b}, b, false, {}, true},
        {"an own output over a listed file", TGroupMode::AllFilesToOne, {a, dir.File("a-own.txt")},
         dir.File("x.avg"), true, {}, true},
        {"the average where an own output goes", TGroupMode::AllFilesToOne, {a}, dir.File("a-own.txt"), true, {},
         true},
        {"the average over another input", TGroupMode::AllFilesToOne, {a}, dir.File("m.spinv"), false,
         {dir.File("m.spinv")}, true},
        {"a folder's output over a file of another listed folder", TGroupMode::EachFolderToOne,
         {dir.File("g"), dir.Path()}, "", false, {}, true, ".txt"},
        {"folders whose outputs are no inputs", TGroupMode::EachFolderToOne, {dir.File("g"), dir.File("h")}, "",
         false, {}, false},
        {"the same file listed twice", TGroupMode::EachFileToOwn, {a, a}, "", true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        hooks.log.clear();
        TGroupBatch batch = Make(c.mode, c.lines);
        batch.OutputName = c.output;
        if (c.withOwn) batch.OwnOutputsOf = own;
        batch.OtherInputs = c.other;
        batch.FolderExt = c.folderExt;
        TBatchReport r = RunGroupBatch(batch, progress);
        if (c.refused) {
            EXPECT_EQ(r.Outcome, TBatchOutcome::Refused);
            EXPECT_TRUE(hooks.log.empty());
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].find("Nothing was done."), std::string::npos) << ui.messages[0];
        } else {
            EXPECT_NE(r.Outcome, TBatchOutcome::Refused) << r.Message;
        }
    }
    EXPECT_EQ(ReadWholeFile(b), "2");
    EXPECT_EQ(ReadWholeFile(dir.File("a-own.txt")), "7");
    EXPECT_EQ(FolderOutputName("/d/g//", ".txt"), "/d/g.txt");
}

TEST_F(GroupFixture, ResultsNamedAfterTheGroupOutputAreCheckedInItsPlace) {
    // WriteGroup writes results named after the group's output, not the output itself.
    auto results = [](const std::string& out) {
        return std::vector<std::string>{ChangeFileExt(out, "-ROIlinDep.txt"), ChangeFileExt(out, "-EEGlinDep.txt")};
    };
    const std::string a = File("a.txt", "1"), old = File("study-EEGlinDep.txt", "5");
    TGroupBatch batch = Make(TGroupMode::AllFilesToOne, {a, old});
    batch.OutputName = dir.File("study.crss");
    batch.GroupOutputsOf = results;
    TBatchReport r = RunGroupBatch(batch, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Refused);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The output file " + dir.File("study-EEGlinDep.txt") +
                                                    " would replace the input file " + old + ". Nothing was done."});
    // Two files whose bases differ only in their extension write the same results.
    const std::string b = File("a.dat", "2");
    ui.messages.clear();
    batch = Make(TGroupMode::EachFileToOwn, {a, b});
    batch.GroupOutputsOf = results;
    EXPECT_EQ(RunGroupBatch(batch, progress).Outcome, TBatchOutcome::Refused);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Two outputs of this job would be written to " +
                                                    dir.File("a-ROIlinDep.txt") + ". Nothing was done."});
    EXPECT_TRUE(hooks.log.empty());
}

TEST_F(GroupFixture, TheCheckNamesTheFirstConflictAsWrittenWhateverTheSpelling) {
    // Outputs in their order; for each, first the inputs in their order, then
    // the earlier outputs of other sources. Names compare as files: other
    // spellings and links of one file are that file.
    const std::string a = File("a.txt", "1"), b = File("b.txt", "2"), m = File("m.spinv", "0");
    File("g/x.txt", "1");
    std::filesystem::create_symlink(b, dir.File("link.txt"));
    std::filesystem::create_hard_link(m, dir.File("hard.spinv"));
    const std::string d = dir.Path();
    auto replaces = [](const std::string& out, const std::string& in) {
        return "The output file " + out + " would replace the input file " + in + ". Nothing was done.";
    };
    auto twoOutputs = [](const std::string& out) {
        return "Two outputs of this job would be written to " + out + ". Nothing was done.";
    };
    struct Case {
        const char* what;
        TGroupMode mode;
        std::vector<std::string> lines;
        std::map<std::string, std::vector<std::string>> own;  // own outputs by input
        std::vector<std::string> other;
        std::string message;  // "" when the job may run
    };
    const std::vector<Case> cases = {
        {"an own output spelled through a folder and back", TGroupMode::EachFileToOwn, {a, b},
         {{a, {d + "g/../b.txt"}}}, {}, replaces(d + "g/../b.txt", b)},
        {"an own output on a link to a listed file", TGroupMode::EachFileToOwn, {a, b}, {{a, {d + "link.txt"}}}, {},
         replaces(d + "link.txt", b)},
        {"an own output on a hard link to another input", TGroupMode::EachFileToOwn, {a}, {{a, {d + "hard.spinv"}}},
         {m}, replaces(d + "hard.spinv", m)},
        {"two sources on one output, spelled apart", TGroupMode::EachFileToOwn, {a, b},
         {{a, {d + "e-001.crss"}}, {b, {d + "g/./../e-001.crss"}}}, {}, twoOutputs(d + "g/./../e-001.crss")},
        {"the first input it would replace is named", TGroupMode::EachFileToOwn, {a, b, d + "./b.txt"},
         {{a, {d + "link.txt"}}}, {}, replaces(d + "link.txt", b)},
        {"a replacement before a later clash", TGroupMode::EachFileToOwn, {a, b},
         {{a, {d + "e.crss", d + "b.txt"}}, {b, {d + "e.crss"}}}, {}, replaces(d + "b.txt", b)},
        {"a clash before a later replacement", TGroupMode::EachFileToOwn, {a, b},
         {{a, {d + "e.crss"}}, {b, {d + "e.crss", b}}}, {}, twoOutputs(d + "e.crss")},
        {"one file listed twice", TGroupMode::EachFileToOwn, {a, a}, {{a, {d + "e-001.crss"}}}, {}, ""},
        {"one file listed twice, spelled apart", TGroupMode::EachFileToOwn, {a, d + "g/../a.txt"},
         {{a, {d + "e-001.crss"}}, {d + "g/../a.txt", {d + "./e-001.crss"}}}, {}, ""},
        {"one folder listed twice", TGroupMode::EachFolderToOne, {d + "g", d + "g/"}, {}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        hooks.log.clear();
        TGroupBatch batch = Make(c.mode, c.lines);
        batch.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".one"); };
        if (!c.own.empty()) {
            auto own = c.own;
            batch.OwnOutputsOf = [own](const std::string& in) {
                auto found = own.find(in);
                return found == own.end() ? std::vector<std::string>() : found->second;
            };
        }
        batch.OtherInputs = c.other;
        TBatchReport r = RunGroupBatch(batch, progress);
        if (c.message.empty()) {
            EXPECT_NE(r.Outcome, TBatchOutcome::Refused) << r.Message;
        } else {
            EXPECT_EQ(r.Outcome, TBatchOutcome::Refused);
            EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
            EXPECT_TRUE(hooks.log.empty());
        }
    }
    EXPECT_EQ(ReadWholeFile(b), "2");
    EXPECT_EQ(ReadWholeFile(m), "0");
}

TEST_F(GroupFixture, EverythingBeforeTheFirstOutputRunsUnderTheProgressWindow) {
    // What the job does before its first output, and whether the window was
    // up then: the naming of own outputs (when it reads the inputs), the
    // check (which asks for the group's results), the preparation.
    std::vector<std::string> lines = {File("a.txt", "1"), File("b.txt", "2"), File("c.txt", "3")};
    for (bool reads : {false, true}) {
        SCOPED_TRACE(reads ? "naming reads the inputs" : "names without reading");
        std::vector<std::string> seen;
        auto note = [&](const std::string& what) { seen.push_back(what + (progress.Shown ? " shown" : " hidden")); };
        TGroupBatch b = Make(TGroupMode::EachFileToOwn, lines);
        b.ProgressKind = TBatchProgressKind::PerLine;
        b.OwnOutputsReadInputs = reads;
        b.OwnOutputsOf = [&](const std::string& in) {
            note("name " + ExtractFileName(in));
            return std::vector<std::string>{ChangeFileExt(in, "-own.txt")};
        };
        b.GroupOutputsOf = [&](const std::string& out) {
            note("check " + ExtractFileName(out));
            return std::vector<std::string>{out};
        };
        b.Prepare = [&] { note("prepare"); };
        auto add = b.AddFile;
        b.AddFile = [&, add](const std::string& in, TProgress& p) {
            note("add " + ExtractFileName(in));
            return add(in, p);
        };
        EXPECT_EQ(RunGroupBatch(b, progress).Outcome, TBatchOutcome::Finished);
        // Named by reading, the check looks the names up.
        std::vector<std::string> expected =
            reads ? std::vector<std::string>{"name a.txt shown", "name b.txt shown", "name c.txt shown",
                                             "check a.one shown", "check b.one shown", "check c.one shown"}
                  : std::vector<std::string>{"check a.one shown", "name a.txt shown", "check b.one shown",
                                             "name b.txt shown", "check c.one shown", "name c.txt shown"};
        expected.push_back("prepare shown");
        expected.push_back("add a.txt shown");
        seen.resize(std::min(seen.size(), expected.size()));
        EXPECT_EQ(seen, expected);
        EXPECT_FALSE(progress.Shown);
    }
}

// The plan and the check look at every listed file and output, and the job
// looks at the own outputs of every input a group wrote, seconds on a slow
// file system: they run on a worker while the job's thread lets the events
// of the job's scope run, the window up. A hook they call returns once it
// has seen three event runs after its call, which it never would on the
// job's thread. The file batch's check runs so too. A hook's failure there
// comes back to the job as it was thrown.
TEST_F(GroupFixture, ThePlanTheCheckAndTheLooksAtKeptFilesRunBesideTheJobsEvents) {
    const std::vector<std::string> lines = {File("a.txt", "1"), dir.File("gone.txt"), File("b.txt", "2")};
    const std::string finished = "Finished\n" + lines[1] + ": not found, skipped";
    std::atomic<int> runs{0};
    progress.OnEventsRun = [&] { ++runs; };
    const TEventsScope events(progress);  // the job's, as its guard makes it
    const std::thread::id jobThread = std::this_thread::get_id();
    // Each hook watched, with what it saw at its first call.
    std::map<std::string, std::string> seen;
    const auto watch = [&](const std::string& hook) {
        if (seen.count(hook)) return;
        const int atStart = runs;
        const bool beside =
            std::this_thread::get_id() != jobThread && SpinUntil([&] { return runs >= atStart + 3; });
        seen[hook] = std::string(beside ? "beside the events" : "without events") +
                     (progress.Shown ? ", window up" : ", no window");
    };
    const std::string besideUp = "beside the events, window up";
    const struct {
        const char* what;
        TGroupMode mode;
        std::map<std::string, std::string> seen;
    } cases[] = {
        {"each file", TGroupMode::EachFileToOwn, {{"plan", besideUp}, {"check", besideUp}, {"keep", besideUp}}},
        // The Averager's set minus the average: the plan calls no hook.
        {"all in one with own outputs", TGroupMode::AllFilesToOne, {{"check", besideUp}, {"keep", besideUp}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        ui.messages.clear();
        TGroupBatch b = Make(c.mode, lines);
        const auto outputOf = b.OutputOf;
        b.OutputOf = [&, outputOf](const std::string& in) {
            watch("plan");
            return outputOf(in);
        };
        bool written = false;  // a group was written: what it kept is looked at
        const auto write = b.WriteGroup;
        b.WriteGroup = [&, write](const std::string& out, int count, const std::vector<std::string>& inputs,
                                  TProgress& p) {
            write(out, count, inputs, p);
            written = true;
        };
        b.OwnOutputsOf = [&](const std::string& in) {
            watch(written ? "keep" : "check");
            return std::vector<std::string>{ChangeFileExt(in, "-own.txt")};
        };
        EXPECT_EQ(RunGroupBatch(b, progress).Outcome, TBatchOutcome::Finished);
        EXPECT_EQ(ui.messages, std::vector<std::string>{finished});
        EXPECT_EQ(seen, c.seen);
    }

    seen.clear();
    ui.messages.clear();
    TFileBatch fb;
    fb.Lines = lines;
    fb.OutputOf = [&](const std::string& in) {
        watch("check");
        return ChangeFileExt(in, ".out");
    };
    fb.Convert = [](const std::string& in, const std::string& out, TProgress&, bool&) {
        TTextWriter w(out);
        w.Line(in);
        w.Commit();
        return TLineResult{};
    };
    EXPECT_EQ(RunFileBatch(fb, progress).Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(ui.messages, std::vector<std::string>{finished});
    // The file batch shows its window once the check is done.
    EXPECT_TRUE(seen.count("check") && seen["check"].starts_with("beside the events")) << seen["check"];

    TGroupBatch failing = Make(TGroupMode::EachFileToOwn, lines);
    failing.OutputOf = [](const std::string& in) -> std::string { throw StmxError("Can't name " + in); };
    try {
        RunGroupBatch(failing, progress);
        ADD_FAILURE() << "the plan's failure was lost";
    } catch (const StmxError& e) {
        EXPECT_EQ(std::string(e.what()), "Can't name " + lines[0]);
    }
    progress.OnEventsRun = nullptr;
}

// ---------------------------------------------------------------- file batch

TEST_F(GroupFixture, FileBatchWritesSeveralOutputsPerInputAndChecksThemAll) {
    const std::string a = File("a.tv", "1"), b = File("b.tv", "2");
    std::vector<std::string> calls;
    TFileBatch batch;
    batch.Lines = {a, b};
    batch.OutputsOf = [](const std::string& in) {
        return std::vector<std::string>{ChangeFileExt(in, "-0.txt"), ChangeFileExt(in, "-3.txt")};
    };
    batch.ConvertAll = [&](const std::string& in, const std::vector<std::string>& outs, TProgress&, bool&) {
        for (const auto& o : outs) {
            calls.push_back(ExtractFileName(o));
            TTextWriter w(o);
            w.Line(in);
            w.Commit();
        }
        return TLineResult{};
    };
    TBatchReport r = RunFileBatch(batch, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(calls, (std::vector<std::string>{"a-0.txt", "a-3.txt", "b-0.txt", "b-3.txt"}));
    EXPECT_EQ(r.Written.size(), 4u);

    // The second output of a would replace b: nothing runs.
    calls.clear();
    batch.OutputsOf = [b](const std::string& in) {
        return std::vector<std::string>{ChangeFileExt(in, "-0.txt"), in == b ? ChangeFileExt(in, "-9.txt") : b};
    };
    r = RunFileBatch(batch, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Refused);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ReadWholeFile(b), "2");

    // A Stop while a's first output is written: its engine writes both, as
    // the time-varying export does, and the message says they were finished
    // after the Stop; the Stop in b's second one leaves nothing to come.
    batch.OutputsOf = [](const std::string& in) {
        return std::vector<std::string>{ChangeFileExt(in, "-0.txt"), ChangeFileExt(in, "-3.txt")};
    };
    batch.ProgressKind = TBatchProgressKind::PerLine;
    for (const char* stopIn : {"a-0.txt", "b-3.txt"}) {
        SCOPED_TRACE(stopIn);
        ui.messages.clear();
        const auto convert = batch.ConvertAll;
        batch.ConvertAll = [&, convert](const std::string& in, const std::vector<std::string>& outs, TProgress& p,
                                        bool& stopped) {
            for (const auto& o : outs)
                if (ExtractFileName(o) == stopIn) progress.ConfirmStop();
            return convert(in, outs, p, stopped);
        };
        r = RunFileBatch(batch, progress);
        batch.ConvertAll = convert;
        const std::string a0 = ChangeFileExt(a, "-0.txt"), a3 = ChangeFileExt(a, "-3.txt"),
                          b0 = ChangeFileExt(b, "-0.txt"), b3 = ChangeFileExt(b, "-3.txt");
        if (stopIn == std::string("a-0.txt"))
            EXPECT_EQ(ui.messages, std::vector<std::string>{"You forced a Stop!\r\n2 outputs in work when the Stop "
                                                            "came were finished and kept:\r\n\r\n" + a0 + "\r\n" + a3});
        else
            EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\nThe Stop came while 2 outputs were in work: "
                                                            "they were finished and kept:\r\n\r\n" + b0 + "\r\n" + b3});
    }
}

// An engine that writes two outputs of each input as one result, the disk
// full as the second input's are put in place: the first input's outputs
// are complete and kept, the second's are taken back, said of that output in
// work alone (an earlier file of one of its names left as it was, named),
// and the third input is named as not tried.
TEST_F(GroupFixture, FileBatchWithSeveralOutputsAsOneResultSaysWhatBecameOfTheOutputInWork) {
    const std::vector<std::string> lines = {File("a.tv", "1"), File("b.tv", "2"), File("c.tv", "3")};
    File("b-3.txt", "earlier");
    std::unique_ptr<TCommitFaults> fullDisk;
    TFileBatch batch;
    batch.Lines = lines;
    batch.ProgressKind = TBatchProgressKind::PerLine;
    batch.OutputsOf = [](const std::string& in) {
        return std::vector<std::string>{ChangeFileExt(in, "-0.txt"), ChangeFileExt(in, "-3.txt")};
    };
    batch.ConvertAll = [&](const std::string& in, const std::vector<std::string>& outs, TProgress&, bool&) {
        if (in == lines[1])
            fullDisk = std::make_unique<TCommitFaults>(TKeeping::Exchange, [](TCommitStep step, const std::string&) {
                return step == TCommitStep::RenameIn || step == TCommitStep::Exchange ? ENOSPC : 0;
            });
        AsOneResult([&] {
            for (const auto& o : outs) {
                TTextWriter w(o);
                w.Line(in);
                w.Commit();
            }
        });
        return TLineResult{};
    };
    const TBatchReport r = RunFileBatch(batch, progress);
    fullDisk.reset();
    EXPECT_EQ(r.Outcome, TBatchOutcome::Failed);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Can't write " + dir.File("b-0.txt") + ": No space left on device\r\nThe "
                                       "output in work, of 2 files (" + dir.File("b-0.txt") + " and " +
                                       dir.File("b-3.txt") + "), was not written: its unfinished files were removed, "
                                       "and the earlier file of " + dir.File("b-3.txt") + " is left as it was.\r\n2 "
                                       "outputs written before the failure are complete and kept.\r\n1 listed file "
                                       "was not tried.\r\n\r\nWritten before the failure:\r\n" + dir.File("a-0.txt") +
                                       "\r\n" + dir.File("a-3.txt") + "\r\nNot tried:\r\n" + lines[2]});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Error});
    EXPECT_TRUE(FileExists(dir.File("a-0.txt")));
    EXPECT_TRUE(FileExists(dir.File("a-3.txt")));
    EXPECT_FALSE(FileExists(dir.File("b-0.txt")));
    EXPECT_EQ(ReadWholeFile(dir.File("b-3.txt")), "earlier");
    EXPECT_FALSE(FileExists(dir.File("c-0.txt")));
}

TEST_F(GroupFixture, FileBatchCheckNamesTheFirstConflictAsWritten) {
    const std::string a = File("a.txt", "1"), asc = File("a.asc", "2"), dat = File("a.dat", "3"),
                      b = File("b.txt", "4");
    File("g/x.txt", "1");
    std::filesystem::create_symlink(b, dir.File("link.txt"));
    const std::string d = dir.Path();
    auto toStmx = [](const std::string& in) { return ChangeFileExt(in, ".stmx"); };
    auto toLink = [d](const std::string& in) { return in == d + "a.txt" ? d + "link.txt" : in + ".out"; };
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::function<std::string(const std::string&)> outputOf;
        std::string message;  // "" when the job may run
    } cases[] = {
        {"the first two files on one output", {a, asc, dat}, toStmx,
         "The files " + a + " and " + asc + " would both be written to " + d + "a.stmx. Nothing was done."},
        {"the earliest of a file listed twice, spelled apart", {a, d + "g/../a.txt", asc}, toStmx,
         "The files " + a + " and " + asc + " would both be written to " + d + "a.stmx. Nothing was done."},
        {"an output on a link to a listed file", {a, b}, toLink,
         "The output file " + d + "link.txt would replace the input file " + b + ". Nothing was done."},
        {"one file listed twice, spelled apart", {a, d + "./a.txt"}, toStmx, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFileBatch batch;
        batch.Lines = c.lines;
        batch.OutputOf = c.outputOf;
        EXPECT_EQ(CheckBatchOutputs(batch), c.message);
    }
}

TEST_F(GroupFixture, FileBatchGoesOnAfterAFileRefusal) {
    std::vector<std::string> lines = {File("a.txt", "1"), File("b.txt", "2"), File("c.txt", "3")};
    TFileBatch batch;
    batch.Lines = lines;
    batch.OutputOf = [](const std::string& in) { return ChangeFileExt(in, ".out"); };
    batch.ProgressKind = TBatchProgressKind::PerLine;
    batch.Convert = [&](const std::string& in, const std::string& out, TProgress&, bool&) {
        if (in == lines[1]) throw StmxFileRefusal("Incorrect values for time frames and baselines: " + in);
        TTextWriter w(out);
        w.Commit();
        return TLineResult{};
    };
    TBatchReport r = RunFileBatch(batch, progress);
    EXPECT_EQ(r.Outcome, TBatchOutcome::Finished);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Finished\nIncorrect values for time frames and baselines: " + lines[1]});
    EXPECT_TRUE(FileExists(dir.File("c.out")));
    EXPECT_FALSE(FileExists(dir.File("b.out")));
}
