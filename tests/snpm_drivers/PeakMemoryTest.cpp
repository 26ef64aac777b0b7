// What a run holds at its peak against what its memory check counts before
// it reads a file: each design's run of source images is measured in a
// child process (the growth of its resident memory at its peak), and its
// check, refused in a memory group too small for anything, names a need no
// smaller than that peak and not far above it. A check that counted the
// subjects' rows alone let a run be killed by the system in a memory group
// that it fits no better than half.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "DriverFixture.h"
#include "MemoryGroups.h"
#include "ProcessMemory.h"

namespace {

constexpr int V = VoxelCount;
constexpr int64_t MB = 1024 * 1024;

struct PeakMemory : DriverFixture {
    // A file of `frames` blocks of 6239 values.
    std::string Image(const std::string& name, int frames, float offset) {
        std::vector<float> v(static_cast<size_t>(frames) * V);
        for (size_t i = 0; i < v.size(); ++i) v[i] = offset + static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
        WriteFloatFile(File(name), v);
        return File(name);
    }

    // The need the run's check names, read from its refusal in a memory
    // group of 1 MB; -1 when it is not refused so.
    double CheckedMB(TTestDriver driver) {
        const TMemoryGroupFiles group({{"proc/self/cgroup", "0::/job\n"},
                                       {"sys/fs/cgroup/job/memory.max", std::to_string(MB)},
                                       {"sys/fs/cgroup/job/memory.current", "0"}});
        const std::string message = Failure(driver);
        std::smatch m;
        if (!std::regex_search(message, m, std::regex("^The data of this test and the work of its randomisations "
                                                      "need ([0-9,]+) MB, more than this program may take")))
            return -1;
        std::string digits = m[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        return std::stod(digits);
    }

    // The growth of the resident memory of a child running the driver, at
    // its peak, in MB; -1 when the run failed.
    double MeasuredMB(TTestDriver driver) {
        int fd[2];
        if (::pipe(fd) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fd[0]);
            // The memory the parent's tests freed goes back to the system,
            // so that the run's own takes its room anew.
            ::malloc_trim(0);
            {
                std::ofstream reset("/proc/self/clear_refs");
                reset << "5";  // the peak starts again from the current size
            }
            const double base = StatusKilobytes("VmRSS:");
            double grown = -1;
            try {
                if (Run(driver).Written) grown = (StatusKilobytes("VmHWM:") - base) / 1024.0;
            } catch (...) {
            }
            (void)!::write(fd[1], &grown, sizeof grown);
            ::_exit(0);
        }
        ::close(fd[1]);
        double grown = -1;
        if (pid < 0 || ::read(fd[0], &grown, sizeof grown) != static_cast<ssize_t>(sizeof grown)) grown = -1;
        ::close(fd[0]);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
        return grown;
    }
};

TEST_F(PeakMemory, EachDesignsCheckCountsWhatItsRunHoldsAtItsPeak) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps freed memory and adds its own";
#endif
    // 12 subjects of 60 frames: 374,340 variables per row.
    constexpr int Subjects = 12, Frames = 60;
    for (int s = 1; s <= Subjects; ++s) {
        c.ListA.push_back(Image("a" + std::to_string(s) + ".stmx", Frames, 3.0f + 0.01f * static_cast<float>(s)));
        c.ListB.push_back(Image("b" + std::to_string(s) + ".stmx", Frames, 2.0f));
    }
    std::string iv;
    for (int s = 1; s <= Subjects; ++s) iv += Lines({{1.0 * s, 0.5 * s * s, std::sin(s)}});
    WriteTextFile(File("iv.txt"), iv);
    const std::vector<std::string> listB = c.ListB;
    struct TCase {
        const char* what;
        TTestDriver driver;
        float smoothing;
        bool logRatio, regression;
    };
    const std::vector<TCase> cases = {
        {"paired", StmxPaired1Test, 0, false, false},
        {"paired, smoothed variances", StmxPaired1Test, 0.5f, false, false},
        {"independent groups", StmxIndependent1Test, 0, false, false},
        {"independent groups, log ratio of averages", StmxIndependent1Test, 0, true, false},
        {"paired log ratio", StmxPaired1LogRatioTest, 0, false, false},
        {"regression over three variables", StmxRegressionTest, 0, false, true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        w.Nrand = 200;
        w.SmoothVar = k.smoothing;
        c.LogRatioAve = k.logRatio;
        c.ListB = k.regression ? std::vector<std::string>{File("iv.txt")} : listB;
        w.NumIndVars = 3;
        c.UseAllIndVar = k.regression;
        const double checked = CheckedMB(k.driver);
        const double measured = MeasuredMB(k.driver);
        ASSERT_GT(measured, 0);
        ASSERT_GT(checked, 0);
        EXPECT_GE(checked, measured) << "measured " << measured << " MB";
        EXPECT_LE(checked, 1.3 * measured + 16) << "measured " << measured << " MB";
    }
}

}  // namespace
