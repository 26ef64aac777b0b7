// The engines of the file jobs let the job's events run inside a file: a
// watching progress counts the runs on inputs of a few megabytes, and sees
// the first of them while the output is still being made (not yet in place).
// The parallel loops of a job let its events run on the job's thread while
// their workers compute.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "BinaryInput.h"
#include "Progress.h"
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "ThreadScope.h"
#include "VoxelGrid.h"
#include "WaitFor.h"
#include "uCrsStuff17.h"
#include "uCrsStuff17Convert.h"
#include "uCrsStuff19.h"
#include "uEEG2Tmx15.h"
#include "uROI01.h"
#include "uRoiMakers.h"
#include "uTmxParallel.h"
#include "uTvCrsStuff31.h"

namespace {

constexpr int kNe = 16;
constexpr int kFrames = 16384;  // 16 x 16384 values: about 4 MB of text

std::vector<float> Eeg(unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> n(0, 20);
    std::vector<float> v(static_cast<size_t>(kNe) * kFrames);
    for (size_t i = 0; i < v.size(); ++i) v[i] = n(gen) + 10 * std::sin(0.2f * static_cast<float>(i / kNe));
    return v;
}

// What a watching progress saw of one engine call.
struct TWatched {
    int Runs = 0;
    bool OutputPendingAtFirstRun = false;  // the output was not yet in place at the first run
};

TWatched Watch(const std::string& output, const std::function<void(TProgress&)>& engine) {
    THeadlessProgress p;
    TWatched w;
    p.OnEventsRun = [&] {
        if (++w.Runs == 1) w.OutputPendingAtFirstRun = !FileExists(output);
    };
    engine(p);
    EXPECT_TRUE(FileExists(output)) << output;
    return w;
}

// Pages of memory the calling thread made so far (its minor page faults).
long PagesMadeByThisThread() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// The most pages the job's thread made between two event runs (from the
// start, between the runs, to the end): memory first touched is what is slow
// to make on a busy machine, tens of milliseconds a megabyte.
long MostPagesBetweenEventRuns(const std::function<void(TProgress&)>& engine) {
    THeadlessProgress p;
    long last = PagesMadeByThisThread(), most = 0;
    p.OnEventsRun = [&] {
        const long now = PagesMadeByThisThread();
        most = std::max(most, now - last);
        last = now;
    };
    engine(p);
    return std::max(most, PagesMadeByThisThread() - last);
}

// The transposed export's block budget for the scope's lifetime.
class TTransposeBudget {
public:
    explicit TTransposeBudget(int64_t bytes) : old_(TransposeBudgetBytes) { TransposeBudgetBytes = bytes; }
    ~TTransposeBudget() { TransposeBudgetBytes = old_; }
    TTransposeBudget(const TTransposeBudget&) = delete;
    TTransposeBudget& operator=(const TTransposeBudget&) = delete;

private:
    int64_t old_;
};

class EngineEvents : public ::testing::Test {
protected:
    TSynthSysDir sys;
    TTempDir dir;
    std::string eegText = dir.File("eeg.txt");
    void SetUp() override {
        sys.Install();
        WriteFrames(eegText, kNe, Eeg(1));
    }
    void TearDown() override {
        FreeRoiJobState();
        FreeRoiDefinitions();
        FreeEegTransfMatrix();
    }
};

TEST_F(EngineEvents, ConversionsAndFilterRunEventsAtEveryBlockFrameOrLine) {
    // Source images of 120 frames (3 MB), their text (12 MB).
    std::vector<float> images(static_cast<size_t>(120) * VoxelCount);
    for (size_t i = 0; i < images.size(); ++i) images[i] = static_cast<float>(i % 1000) * 0.25f;
    WriteFloatFile(dir.File("s.stmx"), images);
    ExportStmxText(IdleProgress(), dir.File("s.stmx"), dir.File("s.txt"));
    const std::vector<bool> keep(kNe, false);
    struct TCase {
        const char* what;
        std::string output;
        std::function<void(TProgress&)> engine;
        int atLeast;
    };
    // The source-image exports and the filter job read and write their
    // files on workers, the job's thread letting the events run while it
    // waits for them (every 10 ms: ConversionsReadAndWriteTheirFilesOnWorkers);
    // on one thread, between the pieces of work it does itself: every frame,
    // block and line.
    const std::vector<TCase> cases = {
        {"source images to text, one thread", dir.File("a.txt"),
         [&](TProgress& p) {
             const TThreadScope oneThread(1);
             ExportStmxText(p, dir.File("s.stmx"), dir.File("a.txt"));
         },
         120},
        {"source images to text, transposed, one thread", dir.File("b.txt"),
         [&](TProgress& p) {
             const TThreadScope oneThread(1);
             ExportStmxTextTransposed(p, dir.File("s.stmx"), dir.File("b.txt"));
         },
         120 + 6239},
        {"source images to text, transposed through its work file (3 blocks), one thread", dir.File("w.txt"),
         [&](TProgress& p) {
             const TTransposeBudget budget(int64_t(1) << 20);
             const TThreadScope oneThread(1);
             ExportStmxTextTransposed(p, dir.File("s.stmx"), dir.File("w.txt"));
         },
         6239},
        {"text to source images", dir.File("c.stmx"),
         [&](TProgress& p) { ImportStmxText(p, dir.File("s.txt"), dir.File("c.stmx")); }, 11},
        {"filter, one thread", dir.File("f.txt"),
         [&](TProgress& p) {
             const TThreadScope oneThread(1);
             FilterResampleEeg(p, eegText, dir.File("f.txt"), kNe, 250, 1, 30, keep, true, 0, 0, false);
         },
         kFrames},
        {"resample, one thread", dir.File("r.txt"),
         [&](TProgress& p) {
             const TThreadScope oneThread(1);
             FilterResampleEeg(p, eegText, dir.File("r.txt"), kNe, 250, 0, 0, keep, false, 125, kFrames / 2, true);
         },
         kFrames / 2},
    };
    for (const TCase& c : cases) {
        const TWatched w = Watch(c.output, c.engine);
        EXPECT_GE(w.Runs, c.atLeast) << c.what;
        EXPECT_TRUE(w.OutputPendingAtFirstRun) << c.what;
    }
}

// The bytes the calling thread has read and written through the system so
// far (rchar and wchar of /proc/thread-self/io).
struct TThreadIo {
    int64_t Read = 0, Written = 0;
};
TThreadIo ThreadIoSoFar() {
    TThreadIo io;
    FILE* f = std::fopen("/proc/thread-self/io", "r");
    if (!f) return io;
    char key[32];
    long long value = 0;
    while (std::fscanf(f, "%31s %lld", key, &value) == 2) {
        if (std::strcmp(key, "rchar:") == 0) io.Read = value;
        if (std::strcmp(key, "wchar:") == 0) io.Written = value;
    }
    std::fclose(f);
    return io;
}

// Old cross-spectra of ne electrodes and nm matrices (57-byte header, double
// body).
std::string OldCrsFile(int32_t ne, int32_t nm) {
    std::string s;
    const auto put = [&s](const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (const int32_t v : {int32_t(1), ne, int32_t(256), int32_t(0), int32_t(0), nm}) put(v);
    for (const double v : {250.0, 1.0, 40.0, 250.0 / 256}) put(v);
    s.push_back(0);
    for (int64_t k = 0; k < int64_t(nm) * ne * ne; ++k) put(0.25 + static_cast<double>(k % 1000));
    return s;
}

TEST_F(EngineEvents, ConversionsReadAndWriteTheirFilesOnWorkers) {
    // The job's thread only waits for the workers that read the input and
    // write the output, letting the events run: it reads and writes no more
    // than the files' starts and ends (headers, what the text writer holds
    // at the commit: less than its megabyte), whatever the files' sizes.
    std::vector<float> images(static_cast<size_t>(160) * VoxelCount);  // 4 MB, 16 MB of text
    for (size_t i = 0; i < images.size(); ++i) images[i] = static_cast<float>(i % 1000) * 0.25f + 1;
    WriteFloatFile(dir.File("s.stmx"), images);
    ExportStmxText(IdleProgress(), dir.File("s.stmx"), dir.File("s.txt"));
    std::vector<float> crss = {1, 64, 256, 256, 160, 3, 250, 1, 40, 250.0f / 256};  // 2.6 MB, 10 MB of text
    for (int64_t k = 0; k < int64_t(160) * 64 * 64; ++k) crss.push_back(static_cast<float>(k % 977) * 0.5f);
    WriteFloatFile(dir.File("c.crss"), crss);
    WriteTextFile(dir.File("o.crs"), OldCrsFile(64, 160));  // 5.2 MB
    // EEG of 65536 frames (16 MB of text), resampled at twice the rate.
    const int32_t frames = 4 * kFrames;
    std::vector<float> eeg;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::vector<float> part = Eeg(seed);
        eeg.insert(eeg.end(), part.begin(), part.end());
    }
    WriteFrames(dir.File("e.txt"), kNe, eeg);
    const std::vector<bool> keep(kNe, false);
    const TThreadScope threads(4);
    struct TCase {
        const char* what;
        std::string input, output;
        std::function<void(TProgress&)> engine;
    };
    const std::vector<TCase> cases = {
        {"source images to text", "s.stmx", "a.txt",
         [&](TProgress& p) { ExportStmxText(p, dir.File("s.stmx"), dir.File("a.txt")); }},
        {"source images to text, transposed", "s.stmx", "b.txt",
         [&](TProgress& p) { ExportStmxTextTransposed(p, dir.File("s.stmx"), dir.File("b.txt")); }},
        {"source images to text, transposed through its work file", "s.stmx", "w.txt",
         [&](TProgress& p) {
             const TTransposeBudget budget(int64_t(1) << 20);
             ExportStmxTextTransposed(p, dir.File("s.stmx"), dir.File("w.txt"));
         }},
        {"text to source images", "s.txt", "c.stmx",
         [&](TProgress& p) { ImportStmxText(p, dir.File("s.txt"), dir.File("c.stmx")); }},
        {"cross-spectra to text", "c.crss", "c.txt",
         [&](TProgress& p) { ExportCrssText(p, dir.File("c.crss"), dir.File("c.txt")); }},
        {"old cross-spectra", "o.crs", "o.crss",
         [&](TProgress& p) { ConvertOldCrs(p, dir.File("o.crs"), dir.File("o.crss")); }},
        {"filter", "e.txt", "f.txt",
         [&](TProgress& p) {
             FilterResampleEeg(p, dir.File("e.txt"), dir.File("f.txt"), kNe, 250, 1, 30, keep, true, 0, 0, false);
         }},
        {"resample", "e.txt", "r.txt",
         [&](TProgress& p) {
             FilterResampleEeg(p, dir.File("e.txt"), dir.File("r.txt"), kNe, 250, 0, 0, keep, false, 500, 2 * frames - 1,
                               true);
         }},
    };
    for (const TCase& c : cases) {
        const TThreadIo before = ThreadIoSoFar();
        const TWatched w = Watch(dir.File(c.output), c.engine);
        const TThreadIo after = ThreadIoSoFar();
        EXPECT_GE(FileSizeOf(dir.File(c.input)), int64_t(2) << 20) << c.what;
        EXPECT_GE(FileSizeOf(dir.File(c.output)), int64_t(2) << 20) << c.what;
        EXPECT_LT(after.Read - before.Read, int64_t(64) << 10) << c.what;
        EXPECT_LT(after.Written - before.Written, (int64_t(1) << 20) + (int64_t(64) << 10)) << c.what;
        EXPECT_GE(w.Runs, 1) << c.what;
    }
}

TEST_F(EngineEvents, SourceImagesToTextMakeTheirMemoryBetweenEventRuns) {
    // A block of 8 MB (the transposed layout's for 336 frames; for 400
    // frames, two blocks through the work file, written from stretches of
    // 4 MB of the image), taken new from the system as a large block is (not
    // from memory the tests freed).
    const TTransposeBudget budget(int64_t(8) << 20);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    for (const int frames : {336, 400}) {
        std::vector<float> images(static_cast<size_t>(frames) * VoxelCount);
        for (size_t i = 0; i < images.size(); ++i) images[i] = static_cast<float>(i % 1013) * 0.5f;
        WriteFloatFile(dir.File("s" + std::to_string(frames) + ".stmx"), images);
    }
    const std::vector<std::pair<const char*, std::function<void(TProgress&)>>> cases = {
        {"frame layout", [&](TProgress& p) { ExportStmxText(p, dir.File("s336.stmx"), dir.File("a.txt")); }},
        {"transposed", [&](TProgress& p) { ExportStmxTextTransposed(p, dir.File("s336.stmx"), dir.File("b.txt")); }},
        {"transposed through its work file",
         [&](TProgress& p) { ExportStmxTextTransposed(p, dir.File("s400.stmx"), dir.File("c.txt")); }},
    };
    // The output's buffer and a batch's reading come between two runs; the
    // 8 MB block and the stretch of the image never do.
    for (const auto& [what, engine] : cases) EXPECT_LT(MostPagesBetweenEventRuns(engine), 1024) << what << ": 4 MB";
}

TEST_F(EngineEvents, CrossSpectraEnginesRunEventsInsideALongRecording) {
    constexpr int ntf = 256;
    const float res = 250.0f / ntf;
    TCrssWork crss;
    MakeClassicalBands1(crss.Bands, res);
    AllocCrssWork(crss, kNe, ntf);
    int32_t epochs = 0;
    const TWatched big = Watch(dir.File("big.crss"), [&](TProgress& p) {
        AddBigEegFileToCrss(p, crss, eegText, ntf, ntf, kNe, true, res, epochs);
        WriteCrssFile(p, crss, dir.File("big.crss"), epochs, kNe, ntf, ntf, Classical1, 250, -100, -100, res);
    });
    EXPECT_EQ(epochs, kFrames / ntf);
    // The text counted and read a block at a time, every epoch's electrodes
    // and bins.
    EXPECT_GE(big.Runs, epochs * kNe);
    EXPECT_TRUE(big.OutputPendingAtFirstRun);
    FreeCrssWork(crss);

    TTvCrssWork tv;
    MakeClassicalBands1(tv.Bands, res);
    AllocTvCrssWork(tv, ntf, kNe, ntf);
    const TWatched timeVarying = Watch(dir.File("t.tvcrss"), [&](TProgress& p) {
        AddEegFileToTvCrss(p, tv, eegText, HannWindow, 64, ntf, ntf, kNe, true, res);
        WriteTvCrssFile(p, tv, dir.File("t.tvcrss"), 1, kNe, ntf, ntf, Classical1, HannWindow, 64, 250, -100, -100,
                        res);
    });
    EXPECT_GE(timeVarying.Runs, 2 * ntf * 8);  // every matrix normalised and written
    FreeTvCrssWork(tv, ntf);

    // The connectivity of the same recording with 2 ROIs.
    std::vector<float> roi = {2, kNe};
    for (int r = 0; r < 6 * kNe; ++r) roi.push_back(static_cast<float>((r * 7) % 5 - 2));
    WriteFloatFile(dir.File("r.ROIspinv"), roi);
    TConnectivityWork conn;
    MakeClassicalBands1(conn.Bands, res);
    AllocConnectivityWork(conn, kNe, ntf, dir.File("r.ROIspinv"));
    const TWatched activity = Watch(dir.File("eeg-SqrAct@Rois.txt"), [&](TProgress& p) {
        WriteRoiActivityTexts(p, conn, eegText, kFrames, kNe, true, false);
    });
    EXPECT_GE(activity.Runs, kFrames);
    EXPECT_TRUE(activity.OutputPendingAtFirstRun);
    const TWatched addBig = Watch(eegText, [&](TProgress& p) {
        AddBigEegFileToConnectivity(p, conn, eegText, ntf, ntf, kNe, true, res, epochs);
    });
    const int blocks = static_cast<int>((FileSizeOf(eegText) + (1 << 20) - 1) >> 20);
    EXPECT_GE(addBig.Runs, 2 * blocks - 1) << "the text counted and read a block at a time";
    FreeConnectivityWork(conn);
}

TEST_F(EngineEvents, AccumulatorsAreMadeZeroedAndFreedWithEventsAtEveryMatrix) {
    // The pages' work sets (hundreds of megabytes for a time-varying
    // cross-spectrum of 128 electrodes) are made before the first file, zeroed
    // per group and freed after the last one, outside the engines' files.
    constexpr int ntf = 64;
    const float res = 250.0f / ntf;
    std::vector<float> roi = {2, kNe};
    for (int r = 0; r < 6 * kNe; ++r) roi.push_back(static_cast<float>((r * 7) % 5 - 2));
    WriteFloatFile(dir.File("r.ROIspinv"), roi);
    TCrssWork crss;
    TTvCrssWork tv;
    TConnectivityWork conn;
    for (TBandTable* b : {&crss.Bands, &tv.Bands, &conn.Bands}) MakeClassicalBands2(*b, res);
    const int bands = crss.Bands.NumBands;
    struct TCase {
        const char* what;
        int matrices;
        std::function<void(TProgress*)> alloc, zero, free;
    };
    const std::vector<TCase> cases = {
        {"cross-spectra", bands, [&](TProgress* p) { AllocCrssWork(crss, kNe, ntf, p); },
         [&](TProgress* p) { ZeroCrssAccumulators(crss, p); }, [&](TProgress* p) { FreeCrssWork(crss, p); }},
        {"time-varying cross-spectra", ntf * bands, [&](TProgress* p) { AllocTvCrssWork(tv, ntf, kNe, ntf, p); },
         [&](TProgress* p) { ZeroTvCrssAccumulators(tv, p); }, [&](TProgress* p) { FreeTvCrssWork(tv, ntf, p); }},
        {"connectivity", 4 * bands,
         [&](TProgress* p) { AllocConnectivityWork(conn, kNe, ntf, dir.File("r.ROIspinv"), p); },
         [&](TProgress* p) { ZeroConnectivityAccumulators(conn, p); },
         [&](TProgress* p) { FreeConnectivityWork(conn, p); }},
    };
    for (const TCase& c : cases) {
        for (const auto& [step, run] : {std::pair<const char*, const std::function<void(TProgress*)>&>{"made", c.alloc},
                                        {"zeroed", c.zero},
                                        {"freed", c.free}}) {
            THeadlessProgress p;
            run(&p);
            EXPECT_GE(p.TotalEventRuns, c.matrices) << c.what << " " << step;
        }
    }
}

TEST_F(EngineEvents, SourceImageEnginesRunEventsInsideAFile) {
    // EEG text to source images: the scan of the text before the frames
    // (which step the progress one by one).
    std::vector<float> matrix = {static_cast<float>(VoxelCount), kNe};
    for (int i = 0; i < 3 * VoxelCount * kNe; ++i) matrix.push_back(static_cast<float>(i % 13) * 1e-3f);
    WriteFloatFile(dir.File("m.spinv"), matrix);
    LoadEegTransfMatrix(dir.File("m.spinv"));
    THeadlessProgress p;
    int runsBeforeStart = -1;
    p.OnEventsRun = [&] {
        if (p.Starts == 0) runsBeforeStart = p.TotalEventRuns;
    };
    bool stopped = false;
    const TEegConversion r = Eeg2Stmx(p, eegText, dir.File("eeg.stmx"), 1, 10, stopped);
    EXPECT_TRUE(r.Written);
    EXPECT_GE(runsBeforeStart, 4) << "the text is scanned a block at a time";
    FreeEegTransfMatrix();

    // Source images to ROI activity, a line per frame.
    std::string table = "6239 = number of voxels\r\n2 = number of ROIs\r\nheader\r\n";
    for (int v = 1; v <= VoxelCount; ++v) table += SynthVoxelLine(v) + (v % 3 == 0 ? ",1" : ",2") + "\r\n";
    WriteTextFile(dir.File("t-ROI.csv"), table);
    LoadRoiDefinitions(dir.File("t-ROI.csv"));
    WriteFloatFile(dir.File("s.stmx"), std::vector<float>(static_cast<size_t>(200) * VoxelCount, 1.5f));
    const TWatched roiText =
        Watch(dir.File("s-sTmxRoi.txt"), [&](TProgress& q) { StmxToRoiText(q, dir.File("s.stmx"), dir.File("s-sTmxRoi.txt")); });
    EXPECT_GE(roiText.Runs, 200);
    EXPECT_TRUE(roiText.OutputPendingAtFirstRun);

    // ROI maker: the voxels assigned a few at a time, the outputs written.
    LoadVoxelTable();
    WriteTextFile(dir.File("seeds.txt"), "2\r\n0 0 0 a\r\n40 -40 20 b\r\n");
    const TWatched maker = Watch(dir.File("rois-ROI.csv"), [&](TProgress& q) {
        MakeRoisNearestSeed(q, dir.File("seeds.txt"), std::string(), dir.File("rois.txt"));
    });
    EXPECT_GE(maker.Runs, VoxelCount / 64);
    EXPECT_TRUE(maker.OutputPendingAtFirstRun);
}

TEST(JobEvents, ParallelLoopsOfAJobLetItsEventsRunOnItsThread) {
    const std::thread::id job = std::this_thread::get_id();
    for (int threads : {1, 0}) {
        TThreadScope scope(threads);
        THeadlessProgress p;
        bool elsewhere = false;
        p.OnEventsRun = [&] { elsewhere = elsewhere || std::this_thread::get_id() != job; };
        {
            // Four rounds of 30 ms on every worker.
            const TEventsScope events(p);
            ParallelRanges(4 * TmxThreadCount(), 1,
                           [](int64_t, int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
        }
        EXPECT_GE(p.EventRuns, 4) << "threads " << threads;
        EXPECT_FALSE(elsewhere) << "events run on the job's thread only";
        // Outside a job's scope the loop lets nothing run.
        ParallelRanges(4, 1, [](int64_t, int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
        LetScopeEventsRun();
        EXPECT_GE(p.EventRuns, 4);
        const int before = p.EventRuns;
        ParallelRanges(4, 1, [](int64_t, int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
        EXPECT_EQ(p.EventRuns, before);
    }
}

TEST(JobEvents, AJobsLoopLetsItsEventsRunWhileAnotherLoopHasTheWorkers) {
    TThreadScope scope(4);
    // A loop of another thread holds the workers until the job's loop is done.
    std::atomic<bool> holding{false}, release{false};
    std::thread other([&] {
        ParallelRanges(4, 1, [&](int64_t, int64_t) {
            holding = true;
            SpinUntil([&] { return release.load(); });
        });
    });
    ASSERT_TRUE(SpinUntil([&] { return holding.load(); }));
    THeadlessProgress p;
    std::atomic<int> runs{0};
    p.OnEventsRun = [&] { ++runs; };
    const std::thread::id job = std::this_thread::get_id();
    {
        // The chunks taken by threads other than the job's wait for the
        // job's events: the job's thread takes the others, its events
        // running between them.
        const TEventsScope events(p);
        ParallelRanges(64, 1, [&](int64_t, int64_t) {
            if (std::this_thread::get_id() != job) SpinUntil([&] { return runs >= 4; });
        });
    }
    release = true;
    other.join();
    EXPECT_GE(runs, 4);
}

TEST(JobEvents, ALoopThatOneWorkerTakesWholeRunsBesideTheJobsEvents) {
    // The memory allows one worker (a channel filter's or resampling's one
    // chunk of every channel), on one core or on all, with the pool free or
    // held by another loop: the chunk runs on a worker while the job's thread
    // lets its events run. The chunk ends only once it has seen three event
    // runs after its start; on the job's thread it would never see one.
    for (const bool poolHeld : {false, true})
        for (const int threads : {1, 0}) {
            SCOPED_TRACE(std::string(poolHeld ? "pool held, " : "") + "threads " + std::to_string(threads));
            // The other loop takes the pool on two threads at least.
            TThreadScope scope(poolHeld ? 2 : threads);
            std::atomic<bool> holding{false}, release{false};
            std::thread other;
            if (poolHeld) {
                other = std::thread([&] {
                    ParallelRanges(2, 1, [&](int64_t, int64_t) {
                        holding = true;
                        SpinUntil([&] { return release.load(); });
                    });
                });
                EXPECT_TRUE(SpinUntil([&] { return holding.load(); })) << "the other loop never took the pool";
                SetTmxThreadCount(threads);
            }
            THeadlessProgress p;
            std::atomic<int> runs{0};
            p.OnEventsRun = [&] { ++runs; };
            const std::thread::id job = std::this_thread::get_id();
            std::atomic<bool> onJobThread{false}, sawEvents{false};
            constexpr int64_t kChannels = 128;
            {
                const TEventsScope events(p);
                ParallelRanges(kChannels, kChannels, [&](int64_t c0, int64_t c1) {
                    EXPECT_EQ(c0, 0);
                    EXPECT_EQ(c1, kChannels);
                    onJobThread = std::this_thread::get_id() == job;
                    if (onJobThread) return;
                    const int atStart = runs;
                    sawEvents = SpinUntil([&] { return runs >= atStart + 3; });
                });
            }
            release = true;
            if (other.joinable()) other.join();
            EXPECT_FALSE(onJobThread) << "the one chunk ran on the job's thread";
            EXPECT_TRUE(sawEvents) << "the job's events did not run while the chunk was computed";
        }
}

TEST(JobEvents, AnEndWhileALoopWaitsLeavesNoWorkerOnTheLoop) {
    // The job's events end it (a confirmed Abort ends the program) while the
    // workers compute: the loop ends with the end, once the chunks running
    // have returned, and no further chunk starts.
    THeadlessProgress p;
    p.OnEventsRun = [&] {
        if (p.EventRuns == 2) throw std::runtime_error("the program ends");
    };
    std::atomic<int> started{0};
    const int chunks = 64 * TmxThreadCount();
    {
        const TEventsScope events(p);
        EXPECT_THROW(ParallelRanges(chunks, 1,
                                    [&](int64_t, int64_t) {
                                        ++started;
                                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                    }),
                     std::runtime_error);
    }
    const int atEnd = started;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(started, atEnd) << "no chunk after the loop ended";
    EXPECT_LT(atEnd, chunks);
}

}  // namespace
