#pragma once
// Sets the worker count of the multi-threaded engines for its lifetime (0,
// all cores, comes back after it, also when an assertion leaves the test).
#include "uTmxParallel.h"

class TThreadScope {
public:
    explicit TThreadScope(int n) { SetTmxThreadCount(n); }
    ~TThreadScope() { SetTmxThreadCount(0); }
    TThreadScope(const TThreadScope&) = delete;
    TThreadScope& operator=(const TThreadScope&) = delete;
};
