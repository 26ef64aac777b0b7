// The libFuzzer entry of one target (STOMIRA_FUZZ_TARGET names it): a
// failure that is no crash of its own (an escaped exception, a leftover
// temporary file, a bad output) is made one.
#include <cstdio>
#include <cstdlib>

#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TFuzzTarget* target = FindFuzzTarget(STOMIRA_FUZZ_TARGET);
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", STOMIRA_FUZZ_TARGET);
        std::abort();
    }
    const std::string failure = RunFuzzInput(*target, data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz target %s: %s\n", STOMIRA_FUZZ_TARGET, failure.c_str());
        std::abort();
    }
    return 0;
}
