// What a job says when a Stop or a failure ends it, and of which kind.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "JobNotices.h"
#include "OutputSet.h"
#include "Progress.h"
#include "StmxErrors.h"

namespace {

// The outputs a stopped job keeps are counted on a line of their own and
// named in the message's details (after its first empty line), behind the
// details the Stop's own message has; the notices keep their place under
// the first line. A job that keeps outputs says what became of the output in
// work alone.
TEST(JobNotices, AStoppedJobSaysSoAndNamesTheOutputsItKeeps) {
    const std::string removed = "You forced a Stop!\r\nNothing was written: the files this job had written were removed.";
    const StmxStopped inCommit(removed, "You forced a Stop!\r\nThe output in work, /d/b.out, was not written: its "
                                        "unfinished file was removed.");
    struct Case {
        const char* what;
        StmxStopped stop;
        std::vector<std::string> notices, kept;
        std::string message;
    } cases[] = {
        {"a plain Stop", StmxStopped(), {}, {}, "You forced a Stop!"},
        {"with notices", StmxStopped(), {"x: not found, skipped"}, {}, "You forced a Stop!\nx: not found, skipped"},
        {"one output kept", StmxStopped(), {}, {"/d/a.out"},
         "You forced a Stop!\r\n1 output written before the Stop is complete and kept:\r\n\r\n/d/a.out"},
        {"outputs kept and notices", StmxStopped(), {"x: not found, skipped"}, {"/d/a.out", "/d/b.out"},
         "You forced a Stop!\nx: not found, skipped\r\n2 outputs written before the Stop are complete and "
         "kept:\r\n\r\n/d/a.out\r\n/d/b.out"},
        {"the Stop's own message", inCommit, {}, {}, removed},
        {"the Stop's own message, and an output kept", inCommit, {}, {"/d/a.out"},
         "You forced a Stop!\r\nThe output in work, /d/b.out, was not written: its unfinished file was removed."
         "\r\n1 output written before the Stop is complete and kept:\r\n\r\n/d/a.out"},
        {"the Stop's words with details, and an output kept",
         StmxStopped(removed, "You forced a Stop!\r\nThe output in work was not written.\r\n\r\nt.out kept as .t.out.e"),
         {}, {"/d/a.out"},
         "You forced a Stop!\r\nThe output in work was not written."
         "\r\n1 output written before the Stop is complete and kept:\r\n\r\nt.out kept as .t.out.e\r\n/d/a.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StoppedJobMessage(c.stop, c.notices, c.kept), c.message);
    }
}

// What a Stop in the commit of an output in work says of it, made from what
// taking it back came to: one file or several, new or over earlier files.
TEST(JobNotices, TheOutputInWorkIsNamedWithWhatBecameOfItsFilesAndTheEarlierOnes) {
    const auto removal = [](std::vector<TOutputTakenBack> outputs) {
        TSetRemoval r;
        r.Removed = static_cast<int>(outputs.size());
        r.Outputs = std::move(outputs);
        return r;
    };
    const std::string stop = "You forced a Stop!\r\n";
    struct Case {
        const char* what;
        TSetRemoval removal;
        std::string message;
    } cases[] = {
        {"nothing on the disk", TSetRemoval{}, "You forced a Stop!"},
        {"a new file", removal({{"/d/a", false}}),
         stop + "The output in work, /d/a, was not written: its unfinished file was removed."},
        {"over an earlier file", removal({{"/d/a", true}}),
         stop + "The output in work, /d/a, was not written: its unfinished file was removed, and the earlier file "
                "of that name is left as it was."},
        {"three files, one over an earlier file", removal({{"/d/a", false}, {"/d/b", true}, {"/d/c", false}}),
         stop + "The output in work, of 3 files (/d/a, /d/b and /d/c), was not written: its unfinished files were "
                "removed, and the earlier file of 1 of those names is left as it was."},
        {"five files over earlier ones", removal({{"/d/a", true}, {"/d/b", true}, {"/d/c", true}, {"/d/e", true},
                                                  {"/d/f", true}}),
         stop + "The output in work, of 5 files (/d/a, /d/b and 3 more), was not written: its unfinished files were "
                "removed, and the earlier files of those names are left as they were."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StmxStopped s = StoppedResult(c.removal, "job");
        EXPECT_EQ(s.InWorkMessage(), c.message);
        EXPECT_EQ(s.Message(), StoppedResultMessage(c.removal, "job"));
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
