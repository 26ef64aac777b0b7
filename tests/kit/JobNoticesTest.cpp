// What a job says when a Stop or a failure ends it, and of which kind.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "JobNotices.h"
#include "Progress.h"
#include "StmxErrors.h"

namespace {

// The outputs a stopped job keeps are counted on a line of their own and
// named in the message's details (after its first empty line), behind the
// details the Stop's own message has; the notices keep their place under
// the first line.
TEST(JobNotices, AStoppedJobSaysSoAndNamesTheOutputsItKeeps) {
    const std::string removed = "You forced a Stop!\r\nNothing was written: the files this job had written were removed.";
    struct Case {
        const char* what;
        std::string stopMessage;
        std::vector<std::string> notices, kept;
        std::string message;
    } cases[] = {
        {"a plain Stop", "", {}, {}, "You forced a Stop!"},
        {"with notices", "", {"x: not found, skipped"}, {}, "You forced a Stop!\nx: not found, skipped"},
        {"one output kept", "", {}, {"/d/a.out"},
         "You forced a Stop!\r\n1 output written before the Stop is complete and kept:\r\n\r\n/d/a.out"},
        {"outputs kept and notices", "", {"x: not found, skipped"}, {"/d/a.out", "/d/b.out"},
         "You forced a Stop!\nx: not found, skipped\r\n2 outputs written before the Stop are complete and "
         "kept:\r\n\r\n/d/a.out\r\n/d/b.out"},
        {"the Stop's own message", removed, {}, {}, removed},
        {"the Stop's own message with details, and an output kept", removed + "\r\n\r\nt.out kept as .t.out.e",
         {}, {"/d/a.out"},
         "You forced a Stop!\r\nThe output in work was not written: the files this job had written were removed."
         "\r\n1 output written before the Stop is complete and kept:\r\n\r\nt.out kept as .t.out.e\r\n/d/a.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StoppedJobMessage(c.stopMessage, c.notices, c.kept), c.message);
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
