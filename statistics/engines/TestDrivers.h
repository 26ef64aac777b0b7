#pragma once
// The test drivers, one per data kind and design, each a thin entry over the
// shared course (TestCourse.h): the names the program's dispatch table runs.
#include <vector>

#include "TestCourse.h"

using TTestDriver = TTestOutcome (*)(TTestWork& w, const TTestChoices& c, const TRandEnv& env);

#define STOMIRA_TEST_DRIVER(name) TTestOutcome name(TTestWork& w, const TTestChoices& c, const TRandEnv& env);
// ERP texts.
STOMIRA_TEST_DRIVER(ErpPaired1Test)
STOMIRA_TEST_DRIVER(ErpIndependent1Test)
STOMIRA_TEST_DRIVER(ErpPaired2Test)
STOMIRA_TEST_DRIVER(ErpIndependent2Test)
STOMIRA_TEST_DRIVER(ErpZeroMeanTest)
STOMIRA_TEST_DRIVER(ErpRegressionTest)
STOMIRA_TEST_DRIVER(ErpRegression2Test)
// Three-component source images.
STOMIRA_TEST_DRIVER(Stmx3Paired1Test)
STOMIRA_TEST_DRIVER(Stmx3Independent1Test)
STOMIRA_TEST_DRIVER(Stmx3Paired2Test)
STOMIRA_TEST_DRIVER(Stmx3Independent2Test)
STOMIRA_TEST_DRIVER(Stmx3ZeroMeanTest)
// Source images.
STOMIRA_TEST_DRIVER(StmxPaired1LogRatioTest)
STOMIRA_TEST_DRIVER(StmxPaired1Test)
STOMIRA_TEST_DRIVER(StmxIndependent1Test)
STOMIRA_TEST_DRIVER(StmxPaired2Test)
STOMIRA_TEST_DRIVER(StmxIndependent2Test)
STOMIRA_TEST_DRIVER(StmxRegressionTest)
STOMIRA_TEST_DRIVER(StmxRegression2Test)
// Cross-spectra.
STOMIRA_TEST_DRIVER(CrssPaired1LogRatioTest)
STOMIRA_TEST_DRIVER(CrssPaired1Test)
STOMIRA_TEST_DRIVER(CrssIndependent1Test)
STOMIRA_TEST_DRIVER(CrssPaired2Test)
STOMIRA_TEST_DRIVER(CrssIndependent2Test)
STOMIRA_TEST_DRIVER(CrssRegressionTest)
STOMIRA_TEST_DRIVER(CrssRegression2Test)
// Connectivity texts.
STOMIRA_TEST_DRIVER(ConnPaired1Test)
STOMIRA_TEST_DRIVER(ConnIndependent1Test)
STOMIRA_TEST_DRIVER(ConnPaired2Test)
STOMIRA_TEST_DRIVER(ConnIndependent2Test)
STOMIRA_TEST_DRIVER(ConnRegressionTest)
STOMIRA_TEST_DRIVER(ConnRegression2Test)
// Time-varying spectral texts.
STOMIRA_TEST_DRIVER(TvCrssPaired1Test)
STOMIRA_TEST_DRIVER(TvCrssIndependent1Test)
STOMIRA_TEST_DRIVER(TvCrssPaired2Test)
STOMIRA_TEST_DRIVER(TvCrssIndependent2Test)
STOMIRA_TEST_DRIVER(TvCrssRegressionTest)
STOMIRA_TEST_DRIVER(TvCrssRegression2Test)
#undef STOMIRA_TEST_DRIVER

struct TNamedTestDriver {
    const char* Name;
    TTestDriver Run;
};
// Every driver with its name.
const std::vector<TNamedTestDriver>& NamedTestDrivers();
