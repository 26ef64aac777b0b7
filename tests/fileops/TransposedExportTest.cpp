// The transposed text export of an image of several blocks of voxels goes
// through a work file beside its output: the file is there while the job
// runs and gone at every end (finished, refused, a full disk, an ending
// signal), and a disk too small for it or for the text ends the job with the
// system's reason, naming the output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BinaryInput.h"
#include "EndingSignals.h"
#include "ErrorText.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "SmallMounts.h"
#include "TestFiles.h"
#include "TextInput.h"
#include "VoxelGrid.h"
#include "WritingChild.h"
#include "uCrsStuff17Convert.h"
#include "uTmxParallel.h"

namespace {

constexpr int kFrames = 150;  // 3.7 MB of image, 15 MB of text

// Blocks of 1000 voxels: the export needs its work file.
class TransposedExport : public ::testing::Test {
protected:
    TTempDir dir;
    std::string image = dir.File("s.stmx");
    int64_t oldBudget = TransposeBudgetBytes;
    void SetUp() override {
        TransposeBudgetBytes = int64_t(kFrames) * 4 * 1000;
        std::vector<float> v(static_cast<size_t>(kFrames) * VoxelCount);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 977) * 0.125f;
        WriteFloatFile(image, v);
    }
    void TearDown() override { TransposeBudgetBytes = oldBudget; }
};

std::vector<std::string> Hidden(const std::vector<std::string>& names) {
    std::vector<std::string> hidden;
    for (const auto& n : names)
        if (n[0] == '.') hidden.push_back(n);
    return hidden;
}

// The hidden file of the folder holding the fewest bytes (the output's
// temporary, beside the work file, which takes the image's size at once).
std::string SmallestHiddenFile(const std::string& folder) {
    std::string smallest;
    for (const auto& n : Hidden(FolderNames(folder)))
        if (smallest.empty() || FileSizeOf(folder + n) < FileSizeOf(smallest)) smallest = folder + n;
    return smallest;
}

}  // namespace

TEST_F(TransposedExport, ItsWorkFileIsThereWhileItRunsAndGoneAtItsEnd) {
    const std::string out = dir.File("s-stmxTransposed.txt");
    THeadlessProgress p;
    size_t mostHidden = 0;
    // The work file: of the two hidden files, the first to hold bytes (the
    // text has none until the work file is written).
    std::string workFile;
    std::set<int64_t> workSizes;
    p.OnEventsRun = [&] {
        const std::vector<std::string> hidden = Hidden(FolderNames(dir.Path()));
        mostHidden = std::max(mostHidden, hidden.size());
        if (hidden.size() != 2) return;
        const int64_t first = FileSizeOf(dir.File(hidden[0])), second = FileSizeOf(dir.File(hidden[1]));
        if (workFile.empty() && (first > 0) != (second > 0)) workFile = dir.File(first > 0 ? hidden[0] : hidden[1]);
        if (!workFile.empty()) workSizes.insert(FileSizeOf(workFile));
    };
    ExportStmxTextTransposed(p, image, out);
    EXPECT_EQ(mostHidden, 2u) << "the output's temporary and the work file";
    // The image's size at once, then cut short block after block.
    const int64_t imageBytes = int64_t(kFrames) * VoxelCount * 4, blockBytes = int64_t(kFrames) * 1000 * 4;
    ASSERT_FALSE(workSizes.empty());
    EXPECT_EQ(*workSizes.rbegin(), imageBytes);
    for (int cut = 1; cut <= 5; ++cut) EXPECT_TRUE(workSizes.count(imageBytes - cut * blockBytes)) << cut;
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"s-stmxTransposed.txt", "s.stmx"}));
    const std::vector<std::string> lines = ReadTextLines(out);
    ASSERT_EQ(lines.size(), static_cast<size_t>(VoxelCount));
    // Voxel 2000, in the second block, frames 1 and 2: (1999 % 977) / 8 and
    // ((6239 + 1999) % 977) / 8.
    EXPECT_EQ(lines[1999].substr(0, 32), "  5.625000E+0000  5.275000E+0001");

    // A value that is not a number in the last frame: refused, nothing left.
    std::vector<float> v = ReadFloatFile(image);
    v[v.size() - 5] = NAN;
    WriteFloatFile(image, v);
    std::remove(out.c_str());
    EXPECT_EQ(MessageOf([&] { ExportStmxTextTransposed(IdleProgress(), image, out); }), "Not a number in " + image);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"s.stmx"});
}

TEST_F(TransposedExport, AFullDiskEndsItWithTheSystemsReasonAndLeavesNothing) {
    struct TCase {
        const char* what;
        int64_t freeBytes;
        std::string room;  // what the message says of the work file's room (a pattern)
    };
    // The work file takes the image's 3.7 MB at once, and is cut short as
    // the 15 MB of text are written.
    for (const TCase& c : {TCase{"no room for the work file", int64_t(1) << 20,
                                 "its work file needs 4 MB beside it, 3 MB more than the disk has free"},
                           TCase{"room for the work file, not for the text", int64_t(8) << 20,
                                 "its work file takes [1-4] MB beside it until it is complete"}}) {
        SCOPED_TRACE(c.what);
        TSmallTmpfs disk(int64_t(9) << 20);
        if (!disk.Ready()) GTEST_SKIP() << disk.Why();
        disk.LeaveFree(c.freeBytes);
        const std::string out = disk.File("s-stmxTransposed.txt");
        const std::string message = MessageOf([&] { ExportStmxTextTransposed(IdleProgress(), image, out); });
        const std::string start = "Can't write " + out + ": No space left on device: ";
        EXPECT_EQ(message.substr(0, start.size()), start);
        EXPECT_TRUE(std::regex_match(message.substr(std::min(start.size(), message.size())), std::regex(c.room)))
            << message;
        EXPECT_EQ(FolderNames(disk.Path()), std::vector<std::string>{"filler"});
    }
}

TEST_F(TransposedExport, AnEndingSignalLeavesNoFile) {
    // The job in a child, ended by SIGTERM while it writes its work file and
    // then while it makes the lines from it.
    const std::string out = dir.File("s-stmxTransposed.txt");
    for (const bool makingLines : {false, true}) {
        SCOPED_TRACE(makingLines ? "making the lines" : "writing the work file");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            SetTmxThreadCount(1);  // the parent's workers are not in the child
            RemovePendingOutputsOnSignals();
            THeadlessProgress p;
            int runs = 0;
            // On one thread, a few runs per stretch of 12 frames (13 in
            // all), then about a thousand per block of lines (7 blocks).
            const int at = makingLines ? 3000 : 10;
            p.OnEventsRun = [&] {
                if (++runs != at) return;
                // 'l' once the text has reached its file, 'w' before.
                const bool text = FileSizeOf(SmallestHiddenFile(dir.Path())) > 0;
                if (::write(ready[1], text ? "l" : "w", 1) != 1) ::_exit(3);
                for (;;) ::pause();
            };
            try {
                ExportStmxTextTransposed(p, image, out);
            } catch (...) {
            }
            ::_exit(2);
        }
        ::close(ready[1]);
        const int status = SignalWritingChild(child, ready[0], SIGTERM, [&](char said) {
            EXPECT_EQ(said, makingLines ? 'l' : 'w');
            EXPECT_EQ(Hidden(FolderNames(dir.Path())).size(), 2u) << "the output's temporary and the work file";
        });
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"s.stmx"});
    }
}
