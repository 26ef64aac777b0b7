/*
 * Tests the averaging of numeric text files and of float .stmx files. A text average is begun with
 * its row and column counts, fed file by file and finished. It is then used to write each file's
 * difference from the mean and the mean itself. A float average is begun, fed and written, block
 * by block when a block size is set. The last test stops a block-wise average part way and
 * requires that neither output nor work file remains.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "FileNames.h"
#include "ScriptedUI.h"
#include "StmxBlocks.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "VoxelGrid.h"
#include "uCrsStuff17Average.h"

namespace {

std::vector<float> StmxFrames(int frames, float base) {
    std::vector<float> v(static_cast<size_t>(frames) * VoxelCount);
    // Builds frame-sized data from a repeating pattern offset by base; the same arguments always
    // give the same floats.
    for (size_t i = 0; i < v.size(); ++i) v[i] = base + 0.001f * static_cast<float>(i % 977) - 0.37f * (i % 3);
    return v;
}

template <typename F>
void ExpectMessage(F&& f, const std::string& msg) {
    // Only StmxError is caught, and its message must match exactly; any other exception propagates
    // out of the test.
    try {
        f();
        FAIL() << "expected StmxError: " << msg;
    } catch (const StmxError& e) {
        EXPECT_EQ(std::string(e.what()), msg);
    }
}

}  // namespace

TEST(TextAverage, MeanInFixedFormAndMinusAverage) {
    TTempDir dir;
    // Numbers are read in order across lines with either line end. a gives 1 2 3 4 and b gives 3 4
    // 5 6, so the mean is 2 3 4 5.
    WriteTextFile(dir.File("a.txt"), "1 2\r\n3 4\n99 99\n");  // extra numbers ignored
    WriteTextFile(dir.File("b.txt"), "3 4 5 6");
    TTextAverage A;
    BeginTextAverage(A, 2, 2);
    AddTextToAverage(A, dir.File("a.txt"));
    AddTextToAverage(A, dir.File("b.txt"));
    FinishTextAverage(A);
    // The difference goes to a file named with -MinusAve before the extension; a minus the mean is
    // -1 everywhere.
    WriteFileMinusAverage(A, dir.File("a.txt"));
    WriteTextAverage(A, dir.File("ave.txt"));
    EXPECT_EQ(ReadWholeFile(dir.File("ave.txt")),
              "        2.000000        3.000000\r\n        4.000000        5.000000\r\n");
    EXPECT_EQ(ReadWholeFile(dir.File("a-MinusAve.txt")),
              "       -1.000000       -1.000000\r\n       -1.000000       -1.000000\r\n");
    // Writing the mean releases the running sum.
    EXPECT_EQ(A.TextSum.Rows, 0);  // freed
}

TEST(TextAverage, SingleFileMinusAverageIsZeroAndShortFileIsRefused) {
    TTempDir dir;
    WriteTextFile(dir.File("a.txt"), "1.5 -2\n3 4\n");
    WriteTextFile(dir.File("short.txt"), "1 2 3");
    TTextAverage A;
    BeginTextAverage(A, 2, 2);
    AddTextToAverage(A, dir.File("a.txt"));
    // The short file has three numbers where four are needed.
    ExpectMessage([&] { AddTextToAverage(A, dir.File("short.txt")); }, "Too few numbers in " + dir.File("short.txt"));
    EXPECT_EQ(A.AveCount, 1);  // the short file changed nothing
    FinishTextAverage(A);
    WriteFileMinusAverage(A, dir.File("a.txt"));
    EXPECT_EQ(ReadWholeFile(dir.File("a-MinusAve.txt")),
              "        0.000000        0.000000\r\n        0.000000        0.000000\r\n");
    // The mean must not replace an averaged file.
    EXPECT_THROW(WriteTextAverage(A, dir.File("a.txt")), StmxError);
    EXPECT_EQ(ReadWholeFile(dir.File("a.txt")), "1.5 -2\n3 4\n");
}

TEST(TextAverage, NothingAddedOrNoNameWritesNothing) {
    TTempDir dir;
    TTextAverage A;
    BeginTextAverage(A, 1, 1);
    FinishTextAverage(A);
    // With no file added, nothing is written.
    WriteTextAverage(A, dir.File("ave.txt"));
    EXPECT_FALSE(FileExists(dir.File("ave.txt")));
}

TEST(StmxAverage, SingleFileIsRewrittenUnchanged) {
    TTempDir dir;
    const auto a = StmxFrames(3, 1.0f);
    WriteFloatFile(dir.File("a.stmx"), a);
    TStmxAverage A;
    BeginStmxAverage(A);
    AddStmxToAverage(A, dir.File("a.stmx"));
    WriteStmxAverage(A, dir.File("ave.stmx"));
    // The mean of a single file is the file itself, byte for byte.
    EXPECT_EQ(ReadWholeFile(dir.File("ave.stmx")), ReadWholeFile(dir.File("a.stmx")));
}

TEST(StmxAverage, MeanOfTwoAndUnequalSizes) {
    TTempDir dir;
    auto a = StmxFrames(2, 1.0f), b = StmxFrames(2, 3.0f);
    WriteFloatFile(dir.File("a.stmx"), a);
    b.push_back(7.0f);  // less than a frame more: ignored
    WriteFloatFile(dir.File("b.stmx"), b);
    WriteFloatFile(dir.File("c.stmx"), StmxFrames(3, 0.0f));
    TStmxAverage A;
    BeginStmxAverage(A);
    AddStmxToAverage(A, dir.File("a.stmx"));
    AddStmxToAverage(A, dir.File("b.stmx"));
    // c has three frames against two, so it is refused while a and b stay in the average.
    ExpectMessage([&] { AddStmxToAverage(A, dir.File("c.stmx")); },
                  "Can't average sTOMIRA files unequal sizes. Aborting!");
    WriteStmxAverage(A, dir.File("ave.stmx"));
    const auto m = ReadFloatFile(dir.File("ave.stmx"));
    ASSERT_EQ(m.size(), a.size());
    // Every 1013th value is sampled.
    for (size_t i = 0; i < m.size(); i += 1013) EXPECT_FLOAT_EQ(m[i], (a[i] + b[i]) / 2) << i;
}

TEST(StmxAverage, FileShorterThanOneFrameIsRefused) {
    TTempDir dir;
    WriteFloatFile(dir.File("tiny.stmx"), std::vector<float>(100, 1.0f));
    TStmxAverage A;
    BeginStmxAverage(A);
    // After the refused file the record holds no input, so the write creates nothing.
    EXPECT_THROW(AddStmxToAverage(A, dir.File("tiny.stmx")), StmxError);
    WriteStmxAverage(A, dir.File("ave.stmx"));
    EXPECT_FALSE(FileExists(dir.File("ave.stmx")));
}

// A Stop read between the blocks of the average, or a step after which the
// job's AfterStep ends it, throws StmxStopped: the output in work is
// discarded (an earlier file of the name is left as it was, no work file
// stays) and the record is freed. Two files of five frames in blocks of two
// frames: six block reads, each followed by the job's events.
TEST(StmxAverage, StopInsideTheAverageWritesNothing) {
    TTempDir dir;
    WriteFloatFile(dir.File("a.stmx"), StmxFrames(5, 1.0f));
    WriteFloatFile(dir.File("b.stmx"), StmxFrames(5, 2.0f));
    // Blocks of two frames mean that five frames take reads of 2, 2 and 1 per file.
    SetStmxBlockFrames(2);
    struct TRestore {
        // Resets the block size on every exit, including a failed assertion.
        ~TRestore() { SetStmxBlockFrames(0); }
    } restore;
    const auto average = [&](THeadlessProgress& progress, std::function<bool(int)> afterStep) {
        TStmxAverage A;
        BeginStmxAverage(A);
        AddStmxToAverage(A, dir.File("a.stmx"));
        AddStmxToAverage(A, dir.File("b.stmx"));
        TStreamSteps steps;
        steps.Progress = &progress;
        steps.Steps = 2;
        steps.AfterStep = std::move(afterStep);
        struct TFreed {
            TStmxAverage& a;
            // Checked in a destructor, so it runs both after a normal write and during unwinding
            // from StmxStopped.
            ~TFreed() { EXPECT_TRUE(a.AveCount == 0 && a.Files.empty() && a.Inputs.empty()); }
        } freed{A};
        WriteStmxAverage(A, dir.File("ave.stmx"), steps);
    };
    {  // Unstopped: the six block reads and the mean.
        THeadlessProgress progress;
        average(progress, nullptr);
        // There is one event run per block read, and Steps is 2 as set in the step record.
        EXPECT_EQ(progress.EventRuns, 6);
        EXPECT_EQ(progress.Steps, 2);
        const auto m = ReadFloatFile(dir.File("ave.stmx"));
        ASSERT_EQ(m.size(), 5u * VoxelCount);
        EXPECT_FLOAT_EQ(m[7], (StmxFrames(1, 1.0f)[7] + StmxFrames(1, 2.0f)[7]) / 2);
    }
    WriteTextFile(dir.File("ave.stmx"), "an earlier file");
    // A snapshot of the folder after the earlier file is written, used to show that no work file
    // is left behind.
    const std::vector<std::string> before = FolderNames(dir.Path());
    struct TCase {
        const char* name;
        int stopAtEventRun;  // 0: none
        int afterStepEndsAt;  // 0: never
    } cases[] = {
        {"Stop read after the first block", 1, 0},
        {"Stop read in the middle of the second file", 4, 0},
        {"Stop read after the last block, every value written", 6, 0},
        {"AfterStep ends the job at the first step", 0, 1},
        {"AfterStep ends the job at the last step", 0, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        THeadlessProgress progress;
        progress.StopAtEventRun(c.stopAtEventRun);
        std::function<bool(int)> afterStep;
        // AfterStep returns false at the chosen step, which ends the job.
        if (c.afterStepEndsAt > 0) afterStep = [&](int step) { return step != c.afterStepEndsAt; };
        // Even a stop after the last block, with every value computed, discards the output.
        EXPECT_THROW(average(progress, afterStep), StmxStopped);
        EXPECT_EQ(ReadWholeFile(dir.File("ave.stmx")), "an earlier file");
        EXPECT_EQ(FolderNames(dir.Path()), before);
    }
}
