#pragma once
// Shared helpers of the byte-comparison tests: the rewritten engines against
// their copies from before the rewrite (bench/reference), on one thread and
// on all.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "StmxErrors.h"
#include "TestFiles.h"
#include "ThreadScope.h"
#include "TileProducts.h"
#include "uTmxParallel.h"

namespace speed_test {

// What a job left: its output bytes (empty when none) or its error.
struct TOutcome {
    std::string Bytes;
    std::string Error;
    bool Exists = false;
};

// Runs job (which writes file) and collects the outcome; the file is removed
// afterwards.
inline TOutcome RunJob(const std::string& file, const std::function<void()>& job) {
    TOutcome o;
    try {
        job();
    } catch (const StmxError& e) {
        o.Error = e.what();
    }
    o.Exists = FileExists(file);
    if (o.Exists) {
        o.Bytes = ReadWholeFile(file);
        std::remove(file.c_str());
    }
    return o;
}

inline void ExpectSameOutcome(const TOutcome& Old, const TOutcome& New, const std::string& what) {
    EXPECT_EQ(Old.Error, New.Error) << what;
    EXPECT_EQ(Old.Exists, New.Exists) << what;
    EXPECT_EQ(Old.Bytes.size(), New.Bytes.size()) << what;
    EXPECT_TRUE(Old.Bytes == New.Bytes) << what << ": the output bytes differ";
}

// The thread counts every comparison runs with: one and all of the machine.
inline std::vector<int> ThreadCounts() { return {1, 0}; }

// Forces an instruction set of the double products for its lifetime (the
// machine's widest comes back after it).
class TTileCodeScope {
public:
    explicit TTileCodeScope(TTileCode c) { ForceTileCode(c); }
    ~TTileCodeScope() { ForceTileCode(TTileCode::Widest); }
    TTileCodeScope(const TTileCodeScope&) = delete;
    TTileCodeScope& operator=(const TTileCodeScope&) = delete;
};

// The instruction sets every vector path is compared on.
inline std::vector<TTileCode> TileCodes() { return {TTileCode::Widest, TTileCode::Avx2, TTileCode::Plain}; }

}  // namespace speed_test
