// The Format converter's jobs read and write their files on workers: a full
// disk met by a worker ends the job with the system's reason, naming the
// output (and an earlier file of its name, left as it was), and an ending
// signal while the output is being written leaves no file; on one thread and
// on several alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "BinaryInput.h"
#include "EndingSignals.h"
#include "JobNotices.h"
#include "ErrorText.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "SmallMounts.h"
#include "TestFiles.h"
#include "ThreadScope.h"
#include "VoxelGrid.h"
#include "WritingChild.h"
#include "uCrsStuff17Convert.h"
#include "uTmxParallel.h"

namespace {

constexpr int kFrames = 150;  // 3.7 MB of images, 15 MB of text
constexpr int32_t kNe = 64, kMatrices = 160;

// Old cross-spectra (57-byte header, double body): 5.2 MB.
std::string OldCrsFile() {
    std::string s;
    const auto put = [&s](const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (const int32_t v : {int32_t(1), kNe, int32_t(256), int32_t(0), int32_t(0), kMatrices}) put(v);
    for (const double v : {250.0, 1.0, 40.0, 250.0 / 256}) put(v);
    s.push_back(0);
    for (int64_t k = 0; k < int64_t(kMatrices) * kNe * kNe; ++k) put(0.5 + static_cast<double>(k % 1013));
    return s;
}

// The inputs of every conversion, each of megabytes and each output larger
// than a megabyte.
class ConversionEnds : public ::testing::Test {
protected:
    TTempDir dir;
    void SetUp() override {
        std::vector<float> v(static_cast<size_t>(kFrames) * VoxelCount);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 977) * 0.125f;
        WriteFloatFile(dir.File("s.stmx"), v);
        ExportStmxText(IdleProgress(), dir.File("s.stmx"), dir.File("s.txt"));
        std::vector<float> crss = {1, kNe, 256, 256, kMatrices, 3, 250, 1, 40, 250.0f / 256};
        for (int64_t k = 0; k < int64_t(kMatrices) * kNe * kNe; ++k) crss.push_back(static_cast<float>(k % 977));
        WriteFloatFile(dir.File("c.crss"), crss);
        WriteTextFile(dir.File("o.crs"), OldCrsFile());
    }
    struct TConversion {
        const char* what;
        std::string input;
        std::function<void(TProgress&, const std::string& in, const std::string& out)> engine;
    };
    std::vector<TConversion> Conversions() const {
        return {
            {"source images to text", dir.File("s.stmx"),
             [](TProgress& p, const std::string& in, const std::string& out) { ExportStmxText(p, in, out); }},
            {"source images to text, transposed in one block", dir.File("s.stmx"),
             [](TProgress& p, const std::string& in, const std::string& out) {
                 ExportStmxTextTransposed(p, in, out);
             }},
            {"text to source images", dir.File("s.txt"),
             [](TProgress& p, const std::string& in, const std::string& out) { ImportStmxText(p, in, out); }},
            {"cross-spectra to text", dir.File("c.crss"),
             [](TProgress& p, const std::string& in, const std::string& out) { ExportCrssText(p, in, out); }},
            {"old cross-spectra", dir.File("o.crs"),
             [](TProgress& p, const std::string& in, const std::string& out) { ConvertOldCrs(p, in, out); }},
        };
    }
    std::vector<std::string> Inputs() const { return {"c.crss", "o.crs", "s.stmx", "s.txt"}; }
};

}  // namespace

TEST_F(ConversionEnds, AFullDiskEndsThemWithTheSystemsReasonAndLeavesNothing) {
    for (const int threads : {1, 4}) {
        const TThreadScope scope(threads);
        for (const TConversion& c : Conversions()) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            TSmallTmpfs disk(int64_t(4) << 20);
            if (!disk.Ready()) GTEST_SKIP() << disk.Why();
            disk.LeaveFree(int64_t(1) << 20);
            const std::string out = disk.File("out");
            EXPECT_EQ(MessageOf([&] { c.engine(IdleProgress(), c.input, out); }),
                      "Can't write " + out + ": No space left on device");
            EXPECT_EQ(FolderNames(disk.Path()), std::vector<std::string>{"filler"});
        }
    }
}

// Over an earlier output of its name, a full disk leaves that file as it
// was, and the job says so as a Stop there does: of the job's files, or of
// the output in work alone when the list job keeps outputs written before.
TEST_F(ConversionEnds, AFullDiskOverAnEarlierOutputLeavesItAndSaysSo) {
    for (const TConversion& c : Conversions()) {
        SCOPED_TRACE(c.what);
        TSmallTmpfs disk(int64_t(4) << 20);
        if (!disk.Ready()) GTEST_SKIP() << disk.Why();
        const std::string out = disk.File("out");
        WriteTextFile(out, "earlier");
        disk.LeaveFree(int64_t(1) << 20);
        std::string message, inWork;
        try {
            c.engine(IdleProgress(), c.input, out);
            ADD_FAILURE() << "written";
        } catch (const std::exception& e) {
            message = e.what();
            inWork = FailedJobMessage(e, {}, {"/k/1.txt"}, {});
        }
        const std::string cause = "Can't write " + out + ": No space left on device";
        EXPECT_EQ(message, cause + "\r\nThe files this job had written were removed, and the earlier file of " + out +
                               " is left as it was.");
        EXPECT_EQ(inWork, cause + "\r\nThe output in work, " + out + ", was not written: its unfinished file was "
                                  "removed, and the earlier file of that name is left as it was.\r\n1 output written "
                                  "before the failure is complete and kept:\r\n\r\n/k/1.txt");
        EXPECT_EQ(FolderNames(disk.Path()), (std::vector<std::string>{"filler", "out"}));
        EXPECT_EQ(ReadWholeFile(out), "earlier");
    }
}

TEST_F(ConversionEnds, AnEndingSignalWhileTheOutputIsWrittenLeavesNoFile) {
    // The job in a child (on one thread: the parent's workers are not in
    // it), ended by SIGTERM once its output holds bytes.
    for (const TConversion& c : Conversions()) {
        SCOPED_TRACE(c.what);
        const std::string out = dir.File("out");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            SetTmxThreadCount(1);
            RemovePendingOutputsOnSignals();
            THeadlessProgress p;
            p.OnEventsRun = [&] {
                for (const std::string& name : FolderNames(dir.Path()))
                    if (name[0] == '.' && FileSizeOf(dir.File(name)) > (int64_t(256) << 10)) {
                        if (::write(ready[1], "w", 1) != 1) ::_exit(3);
                        for (;;) ::pause();
                    }
            };
            try {
                c.engine(p, c.input, out);
            } catch (...) {
            }
            ::_exit(2);
        }
        ::close(ready[1]);
        const int status = SignalWritingChild(child, ready[0], SIGTERM);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_EQ(FolderNames(dir.Path()), Inputs());
    }
}
