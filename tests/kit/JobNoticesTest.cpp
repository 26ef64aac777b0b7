// What a job says when a Stop or a failure ends it, and of which kind.
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "JobNotices.h"
#include "OutputFolders.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "TestFiles.h"

namespace {

// The outputs a stopped job keeps are counted on a line of their own and
// named in the message's details (after its first empty line), behind the
// lines of the output in work the Stop's own message has there; the notices
// keep their place under the first line. A job that keeps outputs says what
// became of the output in work alone. Where the details hold more than one
// list, every list has a heading of its own.
TEST(JobNotices, AStoppedJobSaysSoAndNamesTheOutputsItKeeps) {
    const std::string removed = "You forced a Stop!\r\nNothing was written: the files this job had written were removed.";
    const StmxStopped inCommit(removed, "You forced a Stop!\r\nThe output in work, /d/b.out, was not written: its "
                                        "unfinished file was removed.");
    const StmxStopped withDetails(removed + "\r\n\r\nt.out kept as .t.out.e",
                                  "You forced a Stop!\r\nThe output in work was not written.\r\n\r\nt.out kept as "
                                  ".t.out.e");
    struct Case {
        const char* what;
        StmxStopped stop;
        std::vector<std::string> notices, kept, finished;
        std::string message;
    } cases[] = {
        {"a plain Stop", StmxStopped(), {}, {}, {}, "You forced a Stop!"},
        {"with notices", StmxStopped(), {"x: not found, skipped"}, {}, {}, "You forced a Stop!\nx: not found, skipped"},
        {"one output kept", StmxStopped(), {}, {"/d/a.out"}, {},
         "You forced a Stop!\r\n1 output written before the Stop is complete and kept:\r\n\r\n/d/a.out"},
        {"outputs kept and notices", StmxStopped(), {"x: not found, skipped"}, {"/d/a.out", "/d/b.out"}, {},
         "You forced a Stop!\nx: not found, skipped\r\n2 outputs written before the Stop are complete and "
         "kept:\r\n\r\n/d/a.out\r\n/d/b.out"},
        {"outputs kept and finished after the Stop", StmxStopped(), {}, {"/d/a.out"}, {"/d/b.out"},
         "You forced a Stop!\r\n1 output written before the Stop is complete and kept.\r\n1 output in work when the "
         "Stop came was finished and kept.\r\n\r\nWritten before the Stop:\r\n/d/a.out\r\nFinished after the "
         "Stop:\r\n/d/b.out"},
        {"the Stop's own message", inCommit, {}, {}, {}, removed},
        {"the Stop's own message, and an output kept", inCommit, {}, {"/d/a.out"}, {},
         "You forced a Stop!\r\nThe output in work, /d/b.out, was not written: its unfinished file was removed."
         "\r\n1 output written before the Stop is complete and kept:\r\n\r\n/d/a.out"},
        // The lines of the output in work are a list of their own: never
        // read as outputs kept.
        {"the Stop's words with details, nothing kept", withDetails, {}, {}, {},
         removed + "\r\n\r\nt.out kept as .t.out.e"},
        {"the Stop's words with details, and an output kept", withDetails, {}, {"/d/a.out"}, {},
         "You forced a Stop!\r\nThe output in work was not written.\r\n1 output written before the Stop is complete "
         "and kept.\r\n\r\nThe output in work:\r\nt.out kept as .t.out.e\r\nWritten before the Stop:\r\n/d/a.out"},
        {"the Stop's words with details, and an output finished after it", withDetails, {"x: not found, skipped"},
         {}, {"/d/b.out"},
         "You forced a Stop!\r\nThe output in work was not written.\nx: not found, skipped\r\n1 output in work when "
         "the Stop came was finished and kept.\r\n\r\nThe output in work:\r\nt.out kept as .t.out.e\r\nFinished "
         "after the Stop:\r\n/d/b.out"},
        {"the Stop's words with details, outputs kept and finished after it", withDetails, {}, {"/d/a.out"},
         {"/d/b.out"},
         "You forced a Stop!\r\nThe output in work was not written.\r\n1 output written before the Stop is complete "
         "and kept.\r\n1 output in work when the Stop came was finished and kept.\r\n\r\nThe output in "
         "work:\r\nt.out kept as .t.out.e\r\nWritten before the Stop:\r\n/d/a.out\r\nFinished after the "
         "Stop:\r\n/d/b.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StoppedJobMessage(c.stop, c.notices, c.kept, c.finished), c.message);
    }
}

// What a Stop in the commit of an output in work says of it, made from what
// taking it back came to: one file or several, new or over earlier files;
// and what a failure at the same point says, in the same words: of the
// output in work alone (a job that keeps outputs written before it), or of
// the job's files (one that keeps none), the earlier files of their names
// left as they were named either way.
TEST(JobNotices, TheOutputInWorkIsNamedWithWhatBecameOfItsFilesAndTheEarlierOnes) {
    const auto removal = [](std::vector<TOutputTakenBack> outputs, int removed = -1) {
        TSetRemoval r;
        r.Removed = removed < 0 ? static_cast<int>(outputs.size()) : removed;
        r.Outputs = std::move(outputs);
        return r;
    };
    const std::string each = ": the earlier file of this name is left as it was.";
    const std::string fourLines = "/d/e0" + each + "\r\n/d/e1" + each + "\r\n/d/e3" + each + "\r\n/d/ave" + each;
    struct Case {
        const char* what;
        TSetRemoval removal;
        std::string inWork;  // the line of the output in work ("": none), with its details
        std::string left;    // what follows "had written were removed" ("": no such line), with its details
    } cases[] = {
        {"nothing on the disk", TSetRemoval{}, "", ""},
        {"a new file", removal({{"/d/a", false}}),
         "The output in work, /d/a, was not written: its unfinished file was removed.", "."},
        {"over an earlier file", removal({{"/d/a", true}}),
         "The output in work, /d/a, was not written: its unfinished file was removed, and the earlier file of that "
         "name is left as it was.",
         ", and the earlier file of /d/a is left as it was."},
        {"three files, one over an earlier file", removal({{"/d/a", false}, {"/d/b", true}, {"/d/c", false}}),
         "The output in work, of 3 files (/d/a, /d/b and /d/c), was not written: its unfinished files were removed, "
         "and the earlier file of /d/b is left as it was.",
         ", and the earlier file of /d/b is left as it was."},
        {"two files over earlier ones", removal({{"/d/a", true}, {"/d/b", true}}),
         "The output in work, of 2 files (/d/a and /d/b), was not written: its unfinished files were removed, and the "
         "earlier files of those names are left as they were.",
         ", and the earlier files of /d/a and /d/b are left as they were."},
        {"five files over earlier ones", removal({{"/d/a", true}, {"/d/b", true}, {"/d/c", true}, {"/d/e", true},
                                                  {"/d/f", true}}),
         "The output in work, of 5 files (/d/a, /d/b and 3 more), was not written: its unfinished files were "
         "removed, and the earlier files of those names are left as they were.",
         ", and the earlier files of 5 of their names (/d/a, /d/b and 3 more) are left as they were.\r\n\r\n/d/a" +
             each + "\r\n/d/b" + each + "\r\n/d/c" + each + "\r\n/d/e" + each + "\r\n/d/f" + each},
        // The name with an earlier file is said, not hidden among those the
        // line leaves out.
        {"many files, the last one over an earlier file",
         removal({{"/d/e0", false}, {"/d/e1", false}, {"/d/e2", false}, {"/d/e3", false}, {"/d/ave", true}}),
         "The output in work, of 5 files (/d/e0, /d/e1 and 3 more), was not written: its unfinished files were "
         "removed, and the earlier file of /d/ave is left as it was.",
         ", and the earlier file of /d/ave is left as it was."},
        {"many files, three over earlier ones",
         removal({{"/d/e0", false}, {"/d/e1", true}, {"/d/e2", false}, {"/d/e3", true}, {"/d/ave", true}}),
         "The output in work, of 5 files (/d/e0, /d/e1 and 3 more), was not written: its unfinished files were "
         "removed, and the earlier files of /d/e1, /d/e3 and /d/ave are left as they were.",
         ", and the earlier files of /d/e1, /d/e3 and /d/ave are left as they were."},
        // More than the line names: every one in the details.
        {"many files, four over earlier ones",
         removal({{"/d/e0", true}, {"/d/e1", true}, {"/d/e2", false}, {"/d/e3", true}, {"/d/ave", true}}),
         "The output in work, of 5 files (/d/e0, /d/e1 and 3 more), was not written: its unfinished files were "
         "removed, and the earlier files of 4 of those names (/d/e0, /d/e1 and 2 more) are left as they were.\r\n\r\n" +
             fourLines,
         ", and the earlier files of 4 of their names (/d/e0, /d/e1 and 2 more) are left as they were.\r\n\r\n" +
             fourLines},
        // No file of the result complete (its outputs' unfinished files
        // removed as they ended): the earlier files of its names are said,
        // and nothing when there are none.
        {"no file complete, over an earlier file", removal({{"/d/a", false}, {"/d/b", true}}, 0),
         "The output in work, of 2 files (/d/a and /d/b), was not written: its unfinished files were removed, and the "
         "earlier file of /d/b is left as it was.",
         ", and the earlier file of /d/b is left as it was."},
        {"no file complete, no earlier file", removal({{"/d/a", false}, {"/d/b", false}}, 0), "", ""},
    };
    const std::string stop = "You forced a Stop!", cause = "Can't write /d/x: No space left on device";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StmxStopped s = StoppedResult(c.removal, "job");
        const std::string inWork = c.inWork.empty() ? "" : "\r\n" + c.inWork;
        EXPECT_EQ(s.InWorkMessage(), stop + inWork);
        EXPECT_EQ(FailedOutputInWorkMessage(cause, c.removal), cause + inWork);
        EXPECT_EQ(s.Message(), StoppedResultMessage(c.removal, "job"));
        EXPECT_EQ(s.Message(), stop + "\r\nNothing was written" +
                                   (c.left.empty() ? "." : ": the files this job had written were removed" + c.left));
        EXPECT_EQ(WithFilesRemovedNote(cause, c.removal, "job"),
                  cause + (c.left.empty() ? "" : "\r\nThe files this job had written were removed" + c.left));
    }
}

// A list that a failure ends names the outputs it wrote before the failure
// (complete, they stay) and the listed files it did not try.
TEST(JobNotices, AFailedListNamesTheOutputsItKeepsAndTheFilesNotTried) {
    struct Case {
        const char* what;
        std::vector<std::string> kept, notTried;
        std::string note;
    } cases[] = {
        {"none", {}, {}, ""},
        {"one kept", {"/d/x1.stmx"}, {},
         "1 output written before the failure is complete and kept:\r\n\r\n/d/x1.stmx"},
        {"files not tried", {}, {"/d/x3", "/d/x4"}, "2 listed files were not tried:\r\n\r\n/d/x3\r\n/d/x4"},
        {"both", {"/d/x1.stmx", "/d/x2.stmx"}, {"/d/x4"},
         "2 outputs written before the failure are complete and kept.\r\n1 listed file was not tried."
         "\r\n\r\nWritten before the failure:\r\n/d/x1.stmx\r\n/d/x2.stmx\r\nNot tried:\r\n/d/x4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FailedListNote(c.kept, c.notTried), c.note);
    }
    // What was not tried is said as the user listed it.
    EXPECT_EQ(FailedListNote({}, {"/d/g4"}, "listed folder"), "1 listed folder was not tried:\r\n\r\n/d/g4");
    EXPECT_EQ(FailedListNote({"/d/x1.txt"}, {"/a/3 and /b/3", "/a/4 and /b/4"}, "pair"),
              "1 output written before the failure is complete and kept.\r\n2 pairs were not tried.\r\n\r\n"
              "Written before the failure:\r\n/d/x1.txt\r\nNot tried:\r\n/a/3 and /b/3\r\n/a/4 and /b/4");
}

// A list job that a failure ended: the failure's words, and, when it took
// back a result (AsOneResult, here on real files), what became of its files.
// A job that keeps outputs written before the failure says that of the
// output in work alone (its name, the earlier files of its names left as
// they were, named); one that keeps none says the job's files were removed,
// and names the earlier files left as they were too. Nested results are said
// once; a refusal stays a refusal. The lines of the output in work among
// the details are a list of their own, under a heading as every list is
// then.
TEST(JobNotices, AFailedListSaysWhatBecameOfTheOutputInWorkAlongsideTheOutputsItKeeps) {
    TTempDir dir;
    const std::string d = dir.Path();
    // Runs a result that writes `names` (with an earlier file of each name
    // starting with "e") and then fails with `error`; `inner` more names are
    // written by a result within it, which fails instead.
    const auto failing = [&](std::vector<std::string> names, std::exception_ptr error,
                             std::vector<std::string> inner = {}) {
        return [=] {
            std::filesystem::remove_all(d);
            std::filesystem::create_directories(d);
            for (const auto* list : {&names, &inner})
                for (const std::string& n : *list)
                    if (n[0] == 'e') WriteTextFile(d + n, "earlier");
            AsOneResult([&] {
                for (const std::string& n : names) WriteOutput(d + n, "new");
                if (inner.empty()) std::rethrow_exception(error);
                AsOneResult([&] {
                    for (const std::string& n : inner) WriteOutput(d + n, "new");
                    std::rethrow_exception(error);
                });
            });
        };
    };
    const auto cantRead = std::make_exception_ptr(StmxError("Can't read " + d + "in.txt"));
    const std::string cause = "Can't read " + d + "in.txt";
    const std::vector<std::string> kept = {"/k/1.txt"};
    const std::string keptNote = "\r\n1 output written before the failure is complete and kept:\r\n\r\n/k/1.txt";
    const std::vector<std::string> notTried = {"/n/2.txt"};
    const std::string each = ": the earlier file of this name is left as it was.";
    const std::string fourLines = d + "e1.txt" + each + "\r\n" + d + "e2.txt" + each + "\r\n" + d + "e3.txt" + each +
                                  "\r\n" + d + "e4.txt" + each;
    const std::string removed = "\r\nThe files this job had written were removed.";
    // A result whose files could not all be taken back.
    TSetRemoval notAll;
    notAll.Removed = 1;
    notAll.Outputs.push_back({d + "a.txt", false});
    TFileNotTakenBack held;
    held.What = TFileNotTakenBack::TWhat::NewWithoutEarlier;
    held.Target = d + "b.txt";
    held.Error = EACCES;
    notAll.NotTakenBack.push_back(held);
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::vector<std::string> notices, kept;
        std::string message;
        TMessageKind kind;
        std::vector<std::string> notTried = {};
    } cases[] = {
        {"no result, nothing kept", [&] { std::rethrow_exception(cantRead); }, {}, {}, cause, TMessageKind::Error},
        {"no result, an output kept", [&] { std::rethrow_exception(cantRead); }, {}, kept, cause + keptNote,
         TMessageKind::Error},
        {"a result of one file, nothing kept", failing({"a.txt"}, cantRead), {}, {}, cause + removed,
         TMessageKind::Error},
        {"a result of one file, an output kept", failing({"a.txt"}, cantRead), {}, kept,
         cause + "\r\nThe output in work, " + d + "a.txt, was not written: its unfinished file was removed." +
             keptNote,
         TMessageKind::Error},
        {"a result of one file over an earlier one, notices", failing({"e.txt"}, cantRead), {"x: not found, skipped"},
         kept,
         cause + "\r\nThe output in work, " + d + "e.txt, was not written: its unfinished file was removed, and the "
                 "earlier file of that name is left as it was.\nx: not found, skipped" + keptNote,
         TMessageKind::Error},
        {"three files, one over an earlier file", failing({"a.txt", "e.txt", "c.txt"}, cantRead), {}, kept,
         cause + "\r\nThe output in work, of 3 files (" + d + "a.txt, " + d + "e.txt and " + d + "c.txt), was not "
                 "written: its unfinished files were removed, and the earlier file of " + d + "e.txt is left as it "
                 "was." + keptNote,
         TMessageKind::Error},
        {"three files, one over an earlier file, an output kept and a file not tried",
         failing({"a.txt", "e.txt", "c.txt"}, cantRead), {}, kept,
         cause + "\r\nThe output in work, of 3 files (" + d + "a.txt, " + d + "e.txt and " + d + "c.txt), was not "
                 "written: its unfinished files were removed, and the earlier file of " + d + "e.txt is left as it "
                 "was.\r\n1 output written before the failure is complete and kept.\r\n1 listed file was not "
                 "tried.\r\n\r\nWritten before the failure:\r\n/k/1.txt\r\nNot tried:\r\n/n/2.txt",
         TMessageKind::Error, notTried},
        {"five files, four over earlier ones",
         failing({"a.txt", "e1.txt", "e2.txt", "e3.txt", "e4.txt"}, cantRead), {}, kept,
         cause + "\r\nThe output in work, of 5 files (" + d + "a.txt, " + d + "e1.txt and 3 more), was not written: "
                 "its unfinished files were removed, and the earlier files of 4 of those names (" + d + "e1.txt, " +
                 d + "e2.txt and 2 more) are left as they were.\r\n1 output written before the failure is complete "
                 "and kept.\r\n\r\nThe output in work:\r\n" + fourLines + "\r\nWritten before the "
                 "failure:\r\n/k/1.txt",
         TMessageKind::Error},
        {"five files, four over earlier ones, an output kept and a file not tried",
         failing({"a.txt", "e1.txt", "e2.txt", "e3.txt", "e4.txt"}, cantRead), {}, kept,
         cause + "\r\nThe output in work, of 5 files (" + d + "a.txt, " + d + "e1.txt and 3 more), was not written: "
                 "its unfinished files were removed, and the earlier files of 4 of those names (" + d + "e1.txt, " +
                 d + "e2.txt and 2 more) are left as they were.\r\n1 output written before the failure is complete "
                 "and kept.\r\n1 listed file was not tried.\r\n\r\nThe output in work:\r\n" + fourLines +
                 "\r\nWritten before the failure:\r\n/k/1.txt\r\nNot tried:\r\n/n/2.txt",
         TMessageKind::Error, notTried},
        {"five files, four over earlier ones, nothing kept",
         failing({"a.txt", "e1.txt", "e2.txt", "e3.txt", "e4.txt"}, cantRead), {}, {},
         cause + "\r\nThe files this job had written were removed, and the earlier files of 4 of their names (" + d +
                 "e1.txt, " + d + "e2.txt and 2 more) are left as they were.\r\n\r\n" + fourLines,
         TMessageKind::Error},
        {"five files, four over earlier ones, nothing kept and a file not tried",
         failing({"a.txt", "e1.txt", "e2.txt", "e3.txt", "e4.txt"}, cantRead), {}, {},
         cause + "\r\nThe files this job had written were removed, and the earlier files of 4 of their names (" + d +
                 "e1.txt, " + d + "e2.txt and 2 more) are left as they were.\r\n1 listed file was not "
                 "tried.\r\n\r\nThe output in work:\r\n" + fourLines + "\r\nNot tried:\r\n/n/2.txt",
         TMessageKind::Error, notTried},
        {"a result within a result, nothing kept", failing({"a.txt"}, cantRead, {"e.txt"}), {}, {},
         cause + "\r\nThe files this job had written were removed, and the earlier file of " + d + "e.txt is left as "
                 "it was.",
         TMessageKind::Error},
        {"a result within a result, an output kept", failing({"a.txt"}, cantRead, {"e.txt"}), {}, kept,
         cause + "\r\nThe output in work, of 2 files (" + d + "a.txt and " + d + "e.txt), was not written: its "
                 "unfinished files were removed, and the earlier file of " + d + "e.txt is left as it was." + keptNote,
         TMessageKind::Error},
        {"a refused file within a result", failing({"a.txt"}, std::make_exception_ptr(StmxFileRefusal("Refused: x")),
                                                    {"b.txt"}),
         {}, kept,
         "Refused: x\r\nThe output in work, of 2 files (" + d + "a.txt and " + d + "b.txt), was not written: its "
         "unfinished files were removed." + keptNote,
         TMessageKind::Warning},
        {"a refusal, nothing kept", failing({"a.txt"}, std::make_exception_ptr(StmxRefusal("Refused: y"))), {}, {},
         "Refused: y" + removed, TMessageKind::Warning},
        {"files not all taken back, an output kept",
         [&] { throw TResultFailed<StmxError>("Can't write " + d + "b.txt", notAll, "job"); }, {}, kept,
         "Can't write " + d + "b.txt\r\nThe output in work was not written.\r\nNot every file the output in work "
         "had written could be taken back:\r\n1 final name holds the output in work's file.\r\n1 output written "
         "before the failure is complete and kept.\r\n\r\nThe output in work:\r\n" + d + "b.txt holds the output "
         "in work's file: it could not be removed (Permission denied).\r\nWritten before the failure:\r\n/k/1.txt",
         TMessageKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fail();
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            EXPECT_EQ(FailedJobMessage(e, c.notices, c.kept, c.notTried), c.message);
            EXPECT_EQ(JobEndKindOf(e), c.kind);
            // A refused file stays one: a batch notes it and goes on.
            EXPECT_EQ(dynamic_cast<const StmxFileRefusal*>(&e) != nullptr, c.message.starts_with("Refused: x"));
        }
        // The result's files are gone, the earlier ones as they were.
        for (const auto& entry : std::filesystem::directory_iterator(d)) {
            const std::string name = entry.path().filename();
            EXPECT_TRUE(name[0] == 'e' && ReadWholeFile(entry.path()) == "earlier") << name;
        }
    }
}

// A result told the names it is to write (PlanResultTargets) and ended by a
// failure or a Stop before it began all of them (here on real files): the
// earlier files of the names not begun stay too, and are named with the
// others, by a job that keeps outputs written before it (of the output in
// work) and by one that keeps none. A result that had begun none of its
// outputs says nothing of them; a name told twice, or written too, is said
// once; the outputs of a result within it count as the enclosing result's
// begun.
TEST(JobNotices, AResultTakenBackNamesTheEarlierFilesOfItsNamesNotBegun) {
    TTempDir dir;
    const std::string d = dir.Path();
    const auto paths = [&](const std::vector<std::string>& names) {
        std::vector<std::string> all;
        for (const std::string& n : names) all.push_back(d + n);
        return all;
    };
    struct Case {
        const char* what;
        std::vector<std::string> planned, written;
        std::string unfinished;  // an output begun and not complete as the result ends ("": none)
        std::vector<std::string> innerPlanned, innerWritten;  // of a result within it that ends it (none: no such)
        std::string left;    // what follows "had written were removed" ("": no such line)
        std::string inWork;  // the line of the output in work ("": none)
    } cases[] = {
        {"two of four names written", {"a.txt", "e1.txt", "e2.txt", "b.txt"}, {"a.txt", "e1.txt"}, "", {}, {},
         ", and the earlier files of " + d + "e1.txt and " + d + "e2.txt are left as they were.",
         "The output in work, of 4 files (" + d + "a.txt, " + d + "e1.txt and 2 more), was not written: its "
         "unfinished files were removed, and the earlier files of " + d + "e1.txt and " + d + "e2.txt are left as "
         "they were."},
        {"one written, one unfinished, the third not begun", {"a.txt", "b.txt", "e1.txt"}, {"a.txt"}, "b.txt", {},
         {}, ", and the earlier file of " + d + "e1.txt is left as it was.",
         "The output in work, of 3 files (" + d + "a.txt, " + d + "b.txt and " + d + "e1.txt), was not written: its "
         "unfinished files were removed, and the earlier file of " + d + "e1.txt is left as it was."},
        {"none complete, one unfinished", {"e1.txt", "a.txt"}, {}, "e1.txt", {}, {},
         ", and the earlier file of " + d + "e1.txt is left as it was.",
         "The output in work, of 2 files (" + d + "e1.txt and " + d + "a.txt), was not written: its unfinished files "
         "were removed, and the earlier file of " + d + "e1.txt is left as it was."},
        {"none begun", {"e1.txt", "a.txt"}, {}, "", {}, {}, "", ""},
        {"a name told twice and written", {"a.txt", "a.txt", "e1.txt"}, {"a.txt"}, "", {}, {},
         ", and the earlier file of " + d + "e1.txt is left as it was.",
         "The output in work, of 2 files (" + d + "a.txt and " + d + "e1.txt), was not written: its unfinished files "
         "were removed, and the earlier file of " + d + "e1.txt is left as it was."},
        {"a result within it, not begun in all its names", {"a.txt"}, {"a.txt"}, "", {"b.txt", "e1.txt"}, {"b.txt"},
         ", and the earlier file of " + d + "e1.txt is left as it was.",
         "The output in work, of 3 files (" + d + "a.txt, " + d + "b.txt and " + d + "e1.txt), was not written: its "
         "unfinished files were removed, and the earlier file of " + d + "e1.txt is left as it was."},
        {"only a result within it begun", {"e1.txt"}, {}, "", {"b.txt"}, {"b.txt"},
         ", and the earlier file of " + d + "e1.txt is left as it was.",
         "The output in work, of 2 files (" + d + "e1.txt and " + d + "b.txt), was not written: its unfinished files "
         "were removed, and the earlier file of " + d + "e1.txt is left as it was."},
    };
    const std::string cause = "Can't read " + d + "in.txt";
    const std::vector<std::string> kept = {"/k/1.txt"};
    for (const Case& c : cases)
        for (const bool stop : {false, true}) {
            // A Stop in a result within another ends the other with what it
            // took back itself: the failure alone joins the two.
            if (stop && !c.innerPlanned.empty()) continue;
            SCOPED_TRACE(std::string(c.what) + (stop ? ", a Stop" : ", a failure"));
            std::filesystem::remove_all(d);
            std::filesystem::create_directories(d);
            for (const auto* names : {&c.planned, &c.innerPlanned})
                for (const std::string& n : *names)
                    if (n[0] == 'e') WriteTextFile(d + n, "earlier");
            const auto end = [&] {
                if (stop) throw StmxStopped();
                throw StmxError(cause);
            };
            std::exception_ptr ended;
            try {
                AsOneResult([&] {
                    PlanResultTargets(paths(c.planned));
                    for (const std::string& n : c.written) WriteOutput(d + n, "new");
                    if (!c.innerPlanned.empty())
                        AsOneResult([&] {
                            PlanResultTargets(paths(c.innerPlanned));
                            for (const std::string& n : c.innerWritten) WriteOutput(d + n, "new");
                            end();
                        });
                    std::unique_ptr<TTextWriter> open;
                    if (!c.unfinished.empty()) {
                        open = std::make_unique<TTextWriter>(d + c.unfinished);
                        open->Line("begun");
                    }
                    end();
                });
            } catch (...) {
                ended = std::current_exception();
            }
            ASSERT_TRUE(ended);
            try {
                std::rethrow_exception(ended);
            } catch (const StmxStopped& e) {
                EXPECT_EQ(StoppedJobMessage(e), "You forced a Stop!\r\nNothing was written" +
                                                    (c.left.empty() ? "." : ": the files this job had written were "
                                                                            "removed" + c.left));
                EXPECT_EQ(StoppedJobMessage(e, {}, kept),
                          "You forced a Stop!" + (c.inWork.empty() ? "" : "\r\n" + c.inWork) +
                              "\r\n1 output written before the Stop is complete and kept:\r\n\r\n/k/1.txt");
            } catch (const std::exception& e) {
                EXPECT_EQ(FailedJobMessage(e, {}, {}, {}),
                          cause + (c.left.empty() ? "" : "\r\nThe files this job had written were removed" + c.left));
                EXPECT_EQ(FailedJobMessage(e, {}, kept, {}),
                          cause + (c.inWork.empty() ? "" : "\r\n" + c.inWork) +
                              "\r\n1 output written before the failure is complete and kept:\r\n\r\n/k/1.txt");
            }
            // Only the earlier files stay, as they were.
            for (const auto& entry : std::filesystem::directory_iterator(d)) {
                const std::string name = entry.path().filename();
                EXPECT_TRUE(name[0] == 'e' && ReadWholeFile(entry.path()) == "earlier") << name;
            }
        }
}

TEST(JobNotices, AStopAndARefusalWarnAnyOtherFailureIsAnError) {
    struct Case {
        const char* what;
        std::exception_ptr e;
        std::string message;
        TMessageKind kind;
    } cases[] = {
        {"a plain Stop", std::make_exception_ptr(StmxStopped()), "You forced a Stop!", TMessageKind::Warning},
        {"a Stop with its message", std::make_exception_ptr(StmxStopped("You forced a Stop!\r\nNothing was written.")),
         "You forced a Stop!\r\nNothing was written.", TMessageKind::Warning},
        {"a refusal", std::make_exception_ptr(StmxRefusal("The output a would replace the input a")),
         "The output a would replace the input a", TMessageKind::Warning},
        {"a refused file", std::make_exception_ptr(StmxFileRefusal("Refused: a")), "Refused: a",
         TMessageKind::Warning},
        {"a failure", std::make_exception_ptr(StmxError("Can't read a: Input/output error")),
         "Can't read a: Input/output error", TMessageKind::Error},
        {"anything else", std::make_exception_ptr(std::runtime_error("odd")), "odd", TMessageKind::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            std::rethrow_exception(c.e);
        } catch (const std::exception& e) {
            EXPECT_EQ(JobEndMessageOf(e), c.message);
            EXPECT_EQ(JobEndKindOf(e), c.kind);
        }
    }
}

}  // namespace
