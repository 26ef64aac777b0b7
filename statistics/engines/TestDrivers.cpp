/*
 * Defines each test driver declared in TestDrivers.h as a one-line wrapper that hands its fixed
 * data kind and design to RunTestCourse, so all drivers share one course and differ only in that
 * pair. NamedTestDrivers then pairs every driver with its own identifier as a string, which is how
 * the program's dispatch table finds a driver by name. Both macros are undefined after use, so
 * they cannot reach later code in this file.
 */
#include "TestDrivers.h"

namespace {
using K = TTestKind;
using D = TTestDesign;
}  // namespace

// Reuses the macro name that TestDrivers.h undefines after its declarations, now to write bodies
// with the TTestDriver signature; K and D are the aliases above. The wrapper adds nothing, so the
// outcome and any StmxError thrown by the course reach the caller unchanged.
#define STOMIRA_TEST_DRIVER(name, kind, design)                                          \
    TTestOutcome name(TTestWork& w, const TTestChoices& c, const TRandEnv& env) {        \
        return RunTestCourse(K::kind, D::design, w, c, env);                             \
    }
STOMIRA_TEST_DRIVER(ErpPaired1Test, Erp, Paired1)
STOMIRA_TEST_DRIVER(ErpIndependent1Test, Erp, Independent1)
STOMIRA_TEST_DRIVER(ErpPaired2Test, Erp, Paired2)
STOMIRA_TEST_DRIVER(ErpIndependent2Test, Erp, Independent2)
STOMIRA_TEST_DRIVER(ErpZeroMeanTest, Erp, ZeroMean)
STOMIRA_TEST_DRIVER(ErpRegressionTest, Erp, Regression)
STOMIRA_TEST_DRIVER(ErpRegression2Test, Erp, Regression2)
STOMIRA_TEST_DRIVER(Stmx3Paired1Test, Stmx3, Paired1)
STOMIRA_TEST_DRIVER(Stmx3Independent1Test, Stmx3, Independent1)
STOMIRA_TEST_DRIVER(Stmx3Paired2Test, Stmx3, Paired2)
STOMIRA_TEST_DRIVER(Stmx3Independent2Test, Stmx3, Independent2)
STOMIRA_TEST_DRIVER(Stmx3ZeroMeanTest, Stmx3, ZeroMean)
STOMIRA_TEST_DRIVER(StmxPaired1LogRatioTest, Stmx, Paired1LogRatio)
STOMIRA_TEST_DRIVER(StmxPaired1Test, Stmx, Paired1)
STOMIRA_TEST_DRIVER(StmxIndependent1Test, Stmx, Independent1)
STOMIRA_TEST_DRIVER(StmxPaired2Test, Stmx, Paired2)
STOMIRA_TEST_DRIVER(StmxIndependent2Test, Stmx, Independent2)
STOMIRA_TEST_DRIVER(StmxRegressionTest, Stmx, Regression)
STOMIRA_TEST_DRIVER(StmxRegression2Test, Stmx, Regression2)
STOMIRA_TEST_DRIVER(CrssPaired1LogRatioTest, Crss, Paired1LogRatio)
STOMIRA_TEST_DRIVER(CrssPaired1Test, Crss, Paired1)
STOMIRA_TEST_DRIVER(CrssIndependent1Test, Crss, Independent1)
STOMIRA_TEST_DRIVER(CrssPaired2Test, Crss, Paired2)
STOMIRA_TEST_DRIVER(CrssIndependent2Test, Crss, Independent2)
STOMIRA_TEST_DRIVER(CrssRegressionTest, Crss, Regression)
STOMIRA_TEST_DRIVER(CrssRegression2Test, Crss, Regression2)
STOMIRA_TEST_DRIVER(ConnPaired1Test, Conn, Paired1)
STOMIRA_TEST_DRIVER(ConnIndependent1Test, Conn, Independent1)
STOMIRA_TEST_DRIVER(ConnPaired2Test, Conn, Paired2)
STOMIRA_TEST_DRIVER(ConnIndependent2Test, Conn, Independent2)
STOMIRA_TEST_DRIVER(ConnRegressionTest, Conn, Regression)
STOMIRA_TEST_DRIVER(ConnRegression2Test, Conn, Regression2)
STOMIRA_TEST_DRIVER(TvCrssPaired1Test, TvCrss, Paired1)
STOMIRA_TEST_DRIVER(TvCrssIndependent1Test, TvCrss, Independent1)
STOMIRA_TEST_DRIVER(TvCrssPaired2Test, TvCrss, Paired2)
STOMIRA_TEST_DRIVER(TvCrssIndependent2Test, TvCrss, Independent2)
STOMIRA_TEST_DRIVER(TvCrssRegressionTest, TvCrss, Regression)
STOMIRA_TEST_DRIVER(TvCrssRegression2Test, TvCrss, Regression2)
#undef STOMIRA_TEST_DRIVER

const std::vector<TNamedTestDriver>& NamedTestDrivers() {
// #name turns the identifier into a string, so STOMIRA_NAMED(ErpPaired1Test) gives
// {"ErpPaired1Test", &ErpPaired1Test}; renaming a driver also renames its dispatch key.
#define STOMIRA_NAMED(name) {#name, &name}
    // A function-local static, built on the first call only; later calls return the same vector,
    // so a caller may keep the reference for the program's life. Its 38 entries follow the
    // definitions above, kind by kind.
    static const std::vector<TNamedTestDriver> drivers = {
        STOMIRA_NAMED(ErpPaired1Test),         STOMIRA_NAMED(ErpIndependent1Test),
        STOMIRA_NAMED(ErpPaired2Test),         STOMIRA_NAMED(ErpIndependent2Test),
        STOMIRA_NAMED(ErpZeroMeanTest),        STOMIRA_NAMED(ErpRegressionTest),
        STOMIRA_NAMED(ErpRegression2Test),     STOMIRA_NAMED(Stmx3Paired1Test),
        STOMIRA_NAMED(Stmx3Independent1Test),  STOMIRA_NAMED(Stmx3Paired2Test),
        STOMIRA_NAMED(Stmx3Independent2Test),  STOMIRA_NAMED(Stmx3ZeroMeanTest),
        STOMIRA_NAMED(StmxPaired1LogRatioTest), STOMIRA_NAMED(StmxPaired1Test),
        STOMIRA_NAMED(StmxIndependent1Test),   STOMIRA_NAMED(StmxPaired2Test),
        STOMIRA_NAMED(StmxIndependent2Test),   STOMIRA_NAMED(StmxRegressionTest),
        STOMIRA_NAMED(StmxRegression2Test),    STOMIRA_NAMED(CrssPaired1LogRatioTest),
        STOMIRA_NAMED(CrssPaired1Test),        STOMIRA_NAMED(CrssIndependent1Test),
        STOMIRA_NAMED(CrssPaired2Test),        STOMIRA_NAMED(CrssIndependent2Test),
        STOMIRA_NAMED(CrssRegressionTest),     STOMIRA_NAMED(CrssRegression2Test),
        STOMIRA_NAMED(ConnPaired1Test),        STOMIRA_NAMED(ConnIndependent1Test),
        STOMIRA_NAMED(ConnPaired2Test),        STOMIRA_NAMED(ConnIndependent2Test),
        STOMIRA_NAMED(ConnRegressionTest),     STOMIRA_NAMED(ConnRegression2Test),
        STOMIRA_NAMED(TvCrssPaired1Test),      STOMIRA_NAMED(TvCrssIndependent1Test),
        STOMIRA_NAMED(TvCrssPaired2Test),      STOMIRA_NAMED(TvCrssIndependent2Test),
        STOMIRA_NAMED(TvCrssRegressionTest),   STOMIRA_NAMED(TvCrssRegression2Test),
    };
#undef STOMIRA_NAMED
    return drivers;
}
