// What the filter job holds at its peak against what its memory check
// counts: the job is run in a child process (the growth of its resident
// memory at its peak), on one core and on all, resampling and filtering,
// and the check for the same file and room is no smaller than that peak and
// not far above it. A check that counted one core's work let the job be
// killed by the system in a memory group it passed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MemoryBudget.h"
#include "ProcessMemory.h"
#include "TestFiles.h"
#include "uCrsStuff17Convert.h"
#include "uTmxParallel.h"

namespace {

constexpr double MB = 1024.0 * 1024.0;

TEST(FilterMemory, TheCheckCountsWhatTheJobHoldsAtItsPeakOnOneCoreAndOnAll) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed memory and adds its own";
#endif
    // 8 channels of 600,000 frames as float32, 256 Hz: resampled to 128 Hz,
    // or filtered 1-30 Hz (padded to 2^20 frames).
    constexpr int32_t Channels = 8, Frames = 600000;
    TTempDir dir;
    {
        std::vector<float> v(static_cast<size_t>(Channels) * Frames);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(std::sin(0.013 * static_cast<double>(i)));
        WriteFloatFile(dir.File("eeg.eegb"), v);
    }
    const std::vector<bool> keepAll(Channels, false);
    struct TCase {
        const char* what;
        int threads;  // 0: the machine's cores
        bool resample;
    };
    const std::vector<TCase> cases = {
        {"resampled on one core", 1, true},
        {"resampled on all cores", 0, true},
        {"filtered on one core", 1, false},
        {"filtered on all cores", 0, false},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        SetTmxThreadCount(k.threads);
        // The check's figure is taken in the child, with its room.
        const TChildPeak peak = PeakInChild(
            [&] {
                return static_cast<double>(FilterJobMemory(Channels, Channels, Frames, !k.resample, k.resample,
                                                           Frames / 2,
                                                           static_cast<long double>(AllowedMemoryBytes()))
                                               .Bytes) /
                       MB;
            },
            [&] {
                FilterResampleEeg(IdleProgress(), dir.File("eeg.eegb"), dir.File("eeg-flt.txt"), Channels, 256, 1, 30,
                                  keepAll, !k.resample, 128, Frames / 2, k.resample);
                return true;
            });
        SetTmxThreadCount(0);
        ASSERT_GT(peak.GrownMB, 0);
        EXPECT_GE(peak.Before, peak.GrownMB) << "checked " << peak.Before << " MB";
        EXPECT_LE(peak.Before, 1.3 * peak.GrownMB + 16) << "measured " << peak.GrownMB << " MB";
    }
}

}  // namespace
