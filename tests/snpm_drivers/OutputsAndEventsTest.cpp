// What a run writes and when it lets the program's events run: outputs that
// would replace an input, or that cannot be created, are refused before
// anything is read; a disk that fills while the results are written leaves
// no part of them; the events run per frame read and written and while the
// engine computes, and a Stop given at such a turn ends the run as a Stop at
// a step does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "DriverFixture.h"
#include "EndingSignals.h"
#include "SmallMounts.h"

namespace {

constexpr int V = VoxelCount;

struct RunOutputs : DriverFixture {
    // A source image of `frames` frames; its values differ per seed.
    std::string Image(const std::string& name, int frames, int seed) {
        std::vector<float> v(static_cast<size_t>(frames) * V);
        for (size_t i = 0; i < v.size(); ++i) v[i] = 1.0f + static_cast<float>((i * 7 + static_cast<size_t>(seed) * 13) % 101) / 50.0f;
        WriteFloatFile(File(name), v);
        return File(name);
    }
    // A paired .stmx test of n subjects of `frames` frames.
    void PairedSetUp(int n, int frames) {
        for (int s = 1; s <= n; ++s) {
            c.ListA.push_back(Image("a" + std::to_string(s) + ".stmx", frames, s));
            c.ListB.push_back(Image("b" + std::to_string(s) + ".stmx", frames, 50 + s));
        }
    }
    // A .stmx regression of n subjects of one frame on one variable, with
    // raw residual images.
    void RegressionSetUp(const std::vector<std::string>& names) {
        std::string iv;
        for (size_t s = 0; s < names.size(); ++s) {
            c.ListA.push_back(Image(names[s], 1, static_cast<int>(s) + 1));
            iv += std::to_string(s + 1) + "\r\n";
        }
        WriteTextFile(File("iv.txt"), iv);
        c.ListB = {File("iv.txt")};
        w.NumIndVars = 1;
        c.UseAllIndVar = true;
        c.ResidualsRaw = true;
        c.NoRand1 = true;
    }
    // "Can't write " + name, with or without the system's reason after it.
    static bool IsCantWrite(const std::string& message, const std::string& name, const std::string& reason,
                            const std::string& after = "") {
        return message == "Can't write " + name + after || message == "Can't write " + name + ": " + reason + after;
    }
};

TEST_F(RunOutputs, OutputsOverInputsAreRefusedBeforeAnythingIsRead) {
    // Each case: the lists of a .stmx regression on a contrast (List A2 is
    // read too) and the message of its refusal.
    std::filesystem::create_directory(File("d"));
    struct TCase {
        const char* what;
        std::vector<std::string> a, a2;
        std::string message;
    };
    const std::vector<TCase> cases = {
        {"a residual image named as an A2 file in another spelling",
         {"d/s1.stmx", "d/s2.stmx", "d/s3.stmx"},
         {"d/./s1-RawRes-1.stmx", "d/t2.stmx", "d/t3.stmx"},
         "The output file " + File("d/s1-RawRes-1.stmx") + " would replace the input file " +
             File("d/./s1-RawRes-1.stmx") + ". Nothing was done."},
        {"a residual image reached through a link in List A2",
         {"d/s1.stmx", "d/s2.stmx", "d/s3.stmx"},
         {"d/t1.stmx", "link.stmx", "d/t3.stmx"},
         "The output file " + File("d/s2-RawRes-1.stmx") + " would replace the input file " + File("link.stmx") +
             ". Nothing was done."},
        {"two subjects named alike but for the extension",
         {"d/s1.stmx", "d/s1.old", "d/s3.stmx"},
         {"d/t1.stmx", "d/t2.stmx", "d/t3.stmx"},
         "The files " + File("d/s1.stmx") + " and " + File("d/s1.old") + " would both be written to " +
             File("d/s1-RawRes-1.stmx") + ". Nothing was done."},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        c = TTestChoices();
        c.SaveFN1 = File("reg");
        std::vector<std::string> names;
        for (const std::string& a : k.a) names.push_back(a);
        RegressionSetUp(names);
        c.ListA2.clear();
        for (const std::string& a2 : k.a2) c.ListA2.push_back(File(a2));
        for (const std::string& a2 : k.a2)
            if (a2 != "link.stmx") Image(a2, 1, 9);
        // A residual image of an earlier run, taken as an input through a link.
        Image("d/s2-RawRes-1.stmx", 1, 8);
        std::filesystem::remove(File("link.stmx"));
        std::filesystem::create_symlink(File("d/s2-RawRes-1.stmx"), File("link.stmx"));
        const std::vector<std::string> before = Files();
        progress = THeadlessProgress();
        EXPECT_EQ(Failure(StmxRegression2Test), k.message);
        EXPECT_EQ(progress.Starts, 0) << "nothing is read";
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(RunOutputs, NamesThatCannotBeCreatedAreRefusedBeforeAnythingIsRead) {
    PairedSetUp(3, 1);
    c.NoRand2 = true;
    const std::vector<std::string> before = Files();

    // The base and the statistic's name fit in a folder entry, the longer
    // names do not: the run would fail after its randomisation.
    const std::string longBase = File(std::string(240, 'r'));
    c.SaveFN2 = longBase;
    EXPECT_EQ(Failure(StmxPaired1Test), "Can't write " + longBase + "-MaxStatistics.txt: File name too long");
    EXPECT_EQ(progress.Starts, 0);
    EXPECT_EQ(Files(), before);
    // A base whose longest name ("-Thresholds&ExtremePs.txt") is as long as a
    // folder entry takes: the run writes its results.
    const std::string base = File(std::string(230, 'r'));
    c.SaveFN2 = base;
    EXPECT_EQ(Failure(StmxPaired1Test), "");
    EXPECT_TRUE(std::filesystem::exists(base + "-MaxStatistics.txt"));
    std::filesystem::remove(base + ".stmx");
    std::filesystem::remove(base + "-MaxStatistics.txt");
    EXPECT_EQ(Files(), before);
    progress = THeadlessProgress();

    // A folder that does not exist.
    c.SaveFN2 = File("missing/res");
    EXPECT_EQ(Failure(StmxPaired1Test), "Can't write " + File("missing/res-MaxStatistics.txt") +
                                            ": No such file or directory");

    // A read-only folder.
    TReadOnlyView readOnly(dir.Path());
    if (!readOnly.Ready()) GTEST_SKIP() << readOnly.Why();
    c.SaveFN2 = readOnly.File("res");
    EXPECT_EQ(Failure(StmxPaired1Test), "Can't write " + readOnly.File("res-MaxStatistics.txt") +
                                            ": Read-only file system");
    EXPECT_EQ(progress.Starts, 0);
    EXPECT_EQ(Files(), before);
}

TEST_F(RunOutputs, AFullDiskLeavesNoPartOfTheResults) {
    // The results of 3 subjects of 40 frames: "-MaxStatistics.txt" takes a
    // page, the statistic 40 x 6239 values (about 1 MB), which does not fit.
    PairedSetUp(3, 40);
    c.NoRand2 = true;
    TSmallTmpfs disk(2 << 20);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    disk.LeaveFree(256 << 10);
    c.SaveFN2 = disk.File("res");
    const std::string message = Failure(StmxPaired1Test);
    EXPECT_TRUE(IsCantWrite(message, disk.File("res.stmx"), "No space left on device",
                            "\r\nThe files this test had written were removed."))
        << message;
    EXPECT_EQ(std::filesystem::directory_iterator(disk.Path())->path().filename(), "filler");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.Path()), {}), 1) << "only the filler stays";
    EXPECT_TRUE(DataFreed(w));

    // Residual images beside inputs on a full disk are passed over, each
    // named with its reason; the regression maps elsewhere stay.
    TSmallTmpfs inputs(4 << 20);
    if (!inputs.Ready()) GTEST_SKIP() << inputs.Why();
    c = TTestChoices();
    c.SaveFN1 = File("reg");
    RegressionSetUp({"s1.stmx", "s2.stmx", "s3.stmx"});
    for (std::string& a : c.ListA) {
        const std::string moved = inputs.File(std::filesystem::path(a).filename().string());
        std::filesystem::copy_file(a, moved);
        a = moved;
    }
    inputs.LeaveFree(0);
    const TTestOutcome out = Run(StmxRegressionTest);
    ASSERT_TRUE(out.Written);
    ASSERT_EQ(out.Notice.rfind("Can't write these residual images:", 0), 0u) << out.Notice;
    for (int s = 1; s <= 3; ++s) {
        const std::string name = inputs.File("s" + std::to_string(s) + "-RawRes-1.stmx");
        EXPECT_TRUE(out.Notice.find("\r\n" + name + ": No space left on device") != std::string::npos ||
                    out.Notice.find("\r\n" + name) != std::string::npos)
            << out.Notice;
        EXPECT_FALSE(FileExists(name));
    }
    EXPECT_TRUE(FileExists(File("reg-CorrCoeff-IndVar01.stmx")));
}

// Events while a paired test of 3 subjects of 40 frames (1 MB a file) runs,
// per phase (the caption of the progress at the event run).
struct RunEvents : RunOutputs {
    int reading = 0, randomising = 0, afterRandomisation = 0;
    void SetUp() override {
        RunOutputs::SetUp();
        PairedSetUp(3, 40);
        w.Nrand = 1000;
        Watch();
    }
    // Counts the event runs of a fresh progress.
    void Watch() {
        progress = THeadlessProgress();
        reading = randomising = afterRandomisation = 0;
        progress.OnEventsRun = [this] {
            const std::string& caption = progress.captions.back();
            if (caption == "Reading and preparing data...") ++reading;
            if (caption == "Randomizing and processing...") (progress.Shown ? randomising : afterRandomisation)++;
        };
    }
    // Stops at the next event run once `when` holds.
    void StopWhen(std::function<bool()> when) {
        auto count = progress.OnEventsRun;
        progress.OnEventsRun = [this, count, when, armed = false]() mutable {
            count();
            if (!armed && when()) {
                armed = true;
                progress.StopAtEventRun(progress.EventRuns + 1);
            }
        };
    }
};

TEST_F(RunEvents, EventsRunPerFrameReadAndWrittenAndWhileTheEngineComputes) {
    ASSERT_TRUE(Run(StmxPaired1Test).Written);
    EXPECT_GE(reading, 6 * 40) << "once per frame of every file at least";
    EXPECT_GE(randomising, 1);
    // The window closes itself at its maximum; the writing comes after it:
    // "-MaxStatistics.txt" and the image take a turn per frame at least.
    EXPECT_GE(afterRandomisation, 40);
    EXPECT_TRUE(FileExists(File("res-Thresholds&ExtremePs.txt")));
}

TEST_F(RunEvents, AStopAtAnEventRunWhileReadingEndsTheTestWithoutResults) {
    // Stopped inside the second subject's files (seen at the next step), and
    // inside the last subject's (seen when the reading ends).
    for (int subject : {2, 3}) {
        SCOPED_TRACE(subject);
        Watch();
        const std::vector<std::string> before = Files();
        StopWhen([&] { return progress.Steps == subject && reading > subject * 50; });
        const TTestOutcome out = Run(StmxPaired1Test);
        EXPECT_FALSE(out.Written);
        EXPECT_EQ(Files(), before) << "no result file";
        EXPECT_EQ(progress.Starts, 1) << "the engine does not start";
        EXPECT_EQ(progress.Ends, 1);
        EXPECT_TRUE(DataFreed(w));
    }
}

TEST_F(RunEvents, AStopAtAnEventRunDuringTheRandomisationStillWritesTheStatistic) {
    StopWhen([&] { return progress.captions.back() == "Randomizing and processing..." && progress.Shown; });
    const TTestOutcome out = Run(StmxPaired1Test);
    ASSERT_TRUE(out.Written);
    EXPECT_TRUE(FileExists(File("res.stmx")));
    EXPECT_TRUE(FileExists(File("res-MaxStatistics.txt")));
    EXPECT_FALSE(FileExists(File("res-Thresholds&ExtremePs.txt")));
}

TEST_F(RunEvents, AnEndingSignalWhileTheResultsAreWrittenLeavesNoneOfThem) {
    // An earlier run "res" is in the folder; this one is "res1". The signal
    // comes while its image is written, its "-MaxStatistics.txt" complete.
    WriteTextFile(File("res-MaxStatistics.txt"), "earlier run");
    WriteTextFile(File("res-TestSetup.txt"), "earlier set-up");
    const std::vector<std::string> before = Files();
    auto temporaries = [this] {
        int n = 0;
        for (const std::string& name : Files()) n += name.find(".part-") != std::string::npos;
        return n;
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const pid_t child = ::fork();
        if (child == 0) {
            RemovePendingOutputsOnSignals();
            progress.OnEventsRun = [&] {
                if (temporaries() >= 2) ::raise(sig);
            };
            try {
                Run(StmxPaired1Test);
            } catch (...) {
            }
            ::_exit(0);  // not reached when the signal came
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(ReadWholeFile(File("res-MaxStatistics.txt")), "earlier run");
    }
}

}  // namespace
