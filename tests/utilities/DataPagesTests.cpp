// Pages "Averager", "Baseline correction", "Filtering Time/Electrodes" and
// "Format converter" with their real engines on small files.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include <unistd.h>

#include "BinaryInput.h"
#include "FileNames.h"
#include "TextInput.h"
#include "uPageControl.h"
#include "uResample001.h"
#include "ufilter1.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uAveragerPage.h"
#include "uBaselinePage.h"
#include "uCrsStuff17Average.h"
#include "JobNotices.h"
#include "MemoryGroups.h"
#include "OutputFolders.h"
#include "SetCommit.h"
#include "uConverterPage.h"
#include "uFilterPage.h"
#include "StmxBlocks.h"
#include "uPageKit.h"
#include "UtilsFixture.h"

namespace {
// An ERP text of nt frames by ne electrodes, value(t, e) per entry.
void WriteErp(const std::string& file, int nt, int ne, const std::function<double(int, int)>& value) {
    std::string s;
    for (int t = 1; t <= nt; ++t) {
        for (int e = 1; e <= ne; ++e) s += std::to_string(value(t, e)) + (e < ne ? " " : "\r\n");
    }
    WriteTextFile(file, s);
}

// A source-image file whose frame f holds f * scale at every voxel.
void WriteStmx(const std::string& file, int frames, float scale = 1) {
    std::vector<float> v;
    for (int f = 1; f <= frames; ++f) v.insert(v.end(), 6239, static_cast<float>(f) * scale);
    WriteFloatFile(file, v);
}

// A ".crss" of two electrodes and one matrix d * identity.
void WriteCrss(const std::string& file, float numFiles, float d) {
    WriteFloatFile(file, {numFiles, 2, 64, 64, 1, 3, 128, 8, 8, 1, d, 0, 0, d});
}

void SetList(TFileListBox* box, const std::vector<std::string>& lines) { ::SetList(box->Memo, lines); }

// Blocks of `frames` frames while it lives: small files read in several.
struct TBlockFrames {
    explicit TBlockFrames(int frames) { SetStmxBlockFrames(frames); }
    ~TBlockFrames() { SetStmxBlockFrames(0); }
};
}  // namespace

// ---------------------------------------------------------------- averager

struct AveragerFixture : UtilsWindowFixture {
    TAveragerPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->AveragerPage;
        page->NeTxt6->NumEdit->setText("2");
        page->NTtxt6->NumEdit->setText("16");
    }
    // Folders g1 .. g<count>, three ERP epochs each, for a folder group.
    std::vector<std::string> EpochFolders(int count) {
        std::vector<std::string> folders;
        for (int g = 1; g <= count; ++g) {
            const std::string folder = Data("g" + std::to_string(g));
            folders.push_back(folder);
            std::filesystem::create_directories(folder);
            for (int e = 0; e < 3; ++e)
                WriteErp(folder + "/e" + std::to_string(e) + ".txt", 16, 2,
                         [g, e](int t, int el) { return g * t + e - el; });
        }
        return folders;
    }
};

TEST_F(AveragerFixture, CrossSpectraAreWeightedByTheirFileCounts) {
    WriteCrss(Data("a.crss"), 3, 4);
    WriteCrss(Data("b.crss"), 1, 8);
    page->FileTypeCrss->click();
    EXPECT_EQ(page->FileLst6Box->MaskText(), "*.crss");
    EXPECT_FALSE(page->NeTxt6->isVisibleTo(page));
    SetList(page->FileLst6Box, {Data("a.crss"), Data("b.crss")});
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave")));
    page->GoButt6->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(ReadFloatFile(Data("ave.crss")), (std::vector<float>{4, 2, 64, 64, 1, 3, 128, 8, 8, 1, 5, 0, 0, 5}));
    EXPECT_EQ(page->SaveAve6->SaveFileName.toStdString(), Data("ave.crss"));
    EXPECT_FALSE(progress.ShowStop);  // no Stop on this page
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(AveragerFixture, TheSaveDialogOpensInTheListsFolderThenInTheLastOneUsed) {
    // Double-clicked before any name is chosen, the dialog opens in the
    // folder of the files listed; cleared, it opens in the folder of the
    // name chosen last.
    std::filesystem::create_directories(Data("epochs"));
    std::filesystem::create_directories(Data("results"));
    WriteErp(Data("epochs/a.txt"), 16, 2, [](int t, int e) { return t - e; });
    SetList(page->FileLst6Box, {Data("gone.txt"), Data("epochs/a.txt")});
    ui.saveFileAnswers.push_back({true, Data("results/ave.txt")});
    QTest::mouseDClick(page->SaveAve6->FNedit, Qt::LeftButton);
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    EXPECT_EQ(ui.fileChoices[0].InitialDir, Data("epochs/"));
    EXPECT_EQ(page->SaveAve6->SaveFileName.toStdString(), Data("results/ave.txt"));
    page->SaveAve6->SetSaveFileName("");
    ui.saveFileAnswers.push_back({false, ""});
    QTest::mouseDClick(page->SaveAve6->FNedit, Qt::LeftButton);
    ASSERT_EQ(ui.fileChoices.size(), 2u);
    EXPECT_EQ(ui.fileChoices[1].InitialDir, Data("results/"));
}

TEST_F(AveragerFixture, OneErpIsItsOwnAverageAndItsDifferenceIsZero) {
    WriteErp(Data("a.txt"), 16, 2, [](int t, int e) { return t * 0.5 - e; });
    SetList(page->FileLst6Box, {Data("a.txt")});
    page->MinusAve1->setChecked(true);
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.dat")));
    page->GoButt6->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<double> ave = ReadAllNumbers(Data("ave.txt")), in = ReadAllNumbers(Data("a.txt"));
    ASSERT_EQ(ave.size(), 32u);
    for (size_t i = 0; i < ave.size(); ++i) EXPECT_NEAR(ave[i], in[i], 1e-6) << i;
    std::vector<double> minus = ReadAllNumbers(Data("a-MinusAve.txt"));
    ASSERT_EQ(minus.size(), 32u);
    for (double v : minus) EXPECT_EQ(v, 0);

    // The next run would write a-MinusAve-MinusAve.txt ... but a-MinusAve.txt
    // listed beside a.txt would be replaced: refused before anything runs.
    std::filesystem::remove(Data("ave.txt"));
    SetList(page->FileLst6Box, {Data("a.txt"), Data("a-MinusAve.txt")});
    page->GoButt6->click();
    EXPECT_NE(ui.LastMessage().find("would replace the input file " + Data("a-MinusAve.txt")), std::string::npos)
        << ui.LastMessage();
    EXPECT_FALSE(FileExists(Data("ave.txt")));
}

// A file that cannot be read fails the job with the system's reason, or,
// cut short while the job reads it, with what it held and had: an error,
// and no average.
TEST_F(AveragerFixture, AFileUnreadableOrCutShortDuringTheJobFailsItSayingWhy) {
    // An ERP whose reading gives an I/O error (/proc/self/mem at its start).
    WriteErp(Data("a.txt"), 16, 2, [](int t, int e) { return t - e; });
    std::filesystem::create_symlink("/proc/self/mem", Data("io.txt"));
    SetList(page->FileLst6Box, {Data("a.txt"), Data("io.txt")});
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.txt")));
    page->GoButt6->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't read " + Data("io.txt") + ": Input/output error"});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Error});
    EXPECT_FALSE(FileExists(Data("ave.txt")));

    // Source images read block by block as the average is written: the
    // second is cut short in the third of its blocks.
    TBlockFrames blocks(2);
    WriteStmx(Data("a.stmx"), 9, 1);
    WriteStmx(Data("b.stmx"), 9, 3);
    page->FileTypeStmx->click();
    SetList(page->FileLst6Box, {Data("a.stmx"), Data("b.stmx")});
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.stmx")));
    progress.OnEventsRun = [&] {
        if (progress.EventRuns == 3) ::truncate(Data("b.stmx").c_str(), 100);
    };
    ui.messages.clear();
    ui.kinds.clear();
    page->GoButt6->click();
    progress.OnEventsRun = nullptr;
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't read " + Data("b.stmx") + ": it ended early (100 bytes, " +
                                                    std::to_string(9 * 6239 * 4) + " expected)"});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Error});
    EXPECT_FALSE(FileExists(Data("ave.stmx")));
}

namespace {
// The bytes the calling thread has read and written through the system so
// far (rchar and wchar of /proc/thread-self/io).
std::pair<int64_t, int64_t> ThreadIoSoFar() {
    int64_t read = 0, written = 0;
    for (const std::string& line : ReadTextLines("/proc/thread-self/io")) {
        if (line.rfind("rchar: ", 0) == 0) read = std::stoll(line.substr(7));
        if (line.rfind("wchar: ", 0) == 0) written = std::stoll(line.substr(7));
    }
    return {read, written};
}
}  // namespace

// "Subtract average ERP": the texts are read and the differences written on
// workers while the job's thread lets the events run; the files are the
// same bytes (each input minus the mean, then the mean). A Stop confirmed
// meanwhile ends the job before the next file, and none of the set stays.
TEST_F(AveragerFixture, SubtractedTextsAreReadAndWrittenBesideTheJobsEvents) {
    const int nt = 256, ne = 512;  // 1.6 MB of text a file
    page->NeTxt6->NumEdit->setText(QString::number(ne));
    page->NTtxt6->NumEdit->setText(QString::number(nt));
    for (const char* f : {"a.txt", "b.txt", "c.txt"})
        WriteErp(Data(f), nt, ne, [f](int t, int e) { return (f[0] - 'a' + 1) * (t * 0.25 + e); });
    const TAverageEngines engines = page->Engines;
    std::pair<int64_t, int64_t> jobThreadIo{-1, -1};
    int runsInWrite = 0;
    // The write phase, on the job's thread: what that thread reads and
    // writes, and the events it lets run.
    page->Engines.Write = [&](const std::string& out, bool minus, const std::vector<std::string>& in, TProgress& p,
                              int steps) {
        const auto before = ThreadIoSoFar();
        const int runs = progress.TotalEventRuns;
        engines.Write(out, minus, in, p, steps);
        const auto after = ThreadIoSoFar();
        jobThreadIo = {after.first - before.first, after.second - before.second};
        runsInWrite = progress.TotalEventRuns - runs;
    };
    SetList(page->FileLst6Box, {Data("a.txt"), Data("b.txt"), Data("c.txt")});
    page->MinusAve1->setChecked(true);
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.txt")));
    page->GoButt6->click();
    ASSERT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_GE(FileSizeOf(Data("a-MinusAve.txt")), int64_t(1) << 20);
    EXPECT_LT(jobThreadIo.first, int64_t(64) << 10) << "read on the job's thread";
    EXPECT_LT(jobThreadIo.second, int64_t(64) << 10) << "written on the job's thread";
    EXPECT_GE(runsInWrite, 4) << "the events run beside every file";
    // The same bytes as written on one thread, file after file.
    TTextAverage A;
    BeginTextAverage(A, nt, ne);
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) AddTextToAverage(A, Data(f));
    FinishTextAverage(A);
    std::filesystem::create_directories(Data("one"));
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) {
        std::filesystem::copy_file(Data(f), Data("one/") + f);
        WriteFileMinusAverage(A, Data("one/") + f);
    }
    WriteTextAverage(A, Data("one/ave.txt"));
    for (const char* f : {"a-MinusAve.txt", "b-MinusAve.txt", "c-MinusAve.txt", "ave.txt"})
        EXPECT_EQ(ReadWholeFile(Data(f)), ReadWholeFile(Data("one/") + f)) << f;

    // Stopped after the first file: nothing of the set stays.
    for (const char* f : {"a-MinusAve.txt", "b-MinusAve.txt", "c-MinusAve.txt", "ave.txt"})
        std::filesystem::remove(Data(f));
    page->Engines.Write = [&](const std::string& out, bool minus, const std::vector<std::string>& in, TProgress& p,
                              int steps) {
        progress.StopAtEventRun(progress.EventRuns + 2);  // as the first file is written
        engines.Write(out, minus, in, p, steps);
    };
    ui.messages.clear();
    ui.kinds.clear();
    page->GoButt6->click();
    progress.StopAtEventRun(0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "You forced a Stop!\r\nNothing was written: the files this job had written were removed."});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});
    for (const char* f : {"a-MinusAve.txt", "b-MinusAve.txt", "c-MinusAve.txt", "ave.txt"})
        EXPECT_FALSE(FileExists(Data(f))) << f;
    for (const std::string& f : FolderNames(install->Data())) EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
    EXPECT_TRUE(w->isEnabled());
}

// Before the first file of the set, its inputs are resolved once for the
// check of every output against them (seconds for thousands on a slow file
// system): on a worker beside the job's events, as the files are then read
// and written. The first input's resolution there returns once it has seen
// three event runs after its start, which it never would on the job's thread.
TEST_F(AveragerFixture, TheSetsInputsAreResolvedBesideTheJobsEvents) {
    for (const char* f : {"a.txt", "b.txt"}) WriteErp(Data(f), 16, 2, [](int t, int e) { return t + e; });
    std::atomic<int> runs{0};
    progress.OnEventsRun = [&] { ++runs; };
    const std::thread::id jobThread = std::this_thread::get_id();
    bool inWrite = false;
    std::string seen;  // by the first input's resolution in the write
    const TAverageEngines engines = page->Engines;
    page->Engines.Write = [&](const std::string& out, bool minus, const std::vector<std::string>& in, TProgress& p,
                              int steps) {
        inWrite = true;
        engines.Write(out, minus, in, p, steps);
        inWrite = false;
    };
    SetNameResolveHook([&](const std::string& name) {
        if (!inWrite || !seen.empty() || name != Data("a.txt")) return;
        const int atStart = runs;
        const bool beside =
            std::this_thread::get_id() != jobThread && SpinUntil([&] { return runs >= atStart + 3; });
        seen = beside ? "beside the events" : "without events";
    });
    SetList(page->FileLst6Box, {Data("a.txt"), Data("b.txt")});
    page->MinusAve1->setChecked(true);
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.txt")));
    page->GoButt6->click();
    SetNameResolveHook(nullptr);
    progress.OnEventsRun = nullptr;
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(seen, "beside the events");
    for (const char* f : {"a-MinusAve.txt", "b-MinusAve.txt", "ave.txt"}) EXPECT_TRUE(FileExists(Data(f))) << f;
}

TEST_F(AveragerFixture, EachFolderToOneAverageSkipsEmptyFoldersWithANotice) {
    std::filesystem::create_directories(Data("g1"));
    std::filesystem::create_directories(Data("g2"));
    WriteStmx(Data("g1/a.stmx"), 2, 1);
    WriteStmx(Data("g1/b.stmx"), 2, 3);
    WriteTextFile(Data("g2/notes.txt"), "no images here");
    page->FileTypeStmx->click();
    page->EachFolderTo1Ave->click();
    EXPECT_FALSE(page->SaveAve6->isVisibleTo(page));
    SetList(page->FileLst6Box, {Data("g1/"), Data("g2"), Data("gone")});
    page->GoButt6->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\nNo matching files in " + Data("g2") + "\n" +
                                                    Data("gone") + ": not found, skipped"});
    std::vector<float> ave = ReadFloatFile(Data("g1.stmx"));
    ASSERT_EQ(ave.size(), 2u * 6239);
    EXPECT_EQ(ave[0], 2);
    EXPECT_EQ(ave[6239], 4);
    EXPECT_FALSE(FileExists(Data("g2.stmx")));

    // Only the empty folder: nothing at all.
    SetList(page->FileLst6Box, {Data("g2")});
    page->GoButt6->click();
    EXPECT_EQ(ui.LastMessage(), "No files were processed. No output!\nNo matching files in " + Data("g2"));
}

// Five folders, each averaged with its epochs minus the average (one result
// a folder), the disk full from the third folder on: the job fails there.
// The first two folders' files are complete and kept, the third's are taken
// back, said of that output in work alone (an earlier average of its name
// left as it was, named), and the two folders the user listed after it are
// named as not tried.
TEST_F(AveragerFixture, AFolderGroupThatFailsSaysWhatBecameOfItsFilesAndNamesTheFoldersNotTried) {
    const std::vector<std::string> folders = EpochFolders(5);
    WriteTextFile(Data("g3.txt"), "an earlier average");
    page->EachFolderTo1Ave->click();
    page->MinusAve1->setChecked(true);
    SetList(page->FileLst6Box, folders);
    // No room for any new name from the third folder's beginning on.
    std::unique_ptr<TCommitFaults> fullDisk;
    int begun = 0;
    const TAverageEngines engines = page->Engines;
    page->Engines.Begin = [&](TAverageType type, int rows, int cols) {
        if (++begun == 3)
            fullDisk = std::make_unique<TCommitFaults>(TKeeping::Exchange, [](TCommitStep step, const std::string&) {
                return step == TCommitStep::RenameIn || step == TCommitStep::Exchange ? ENOSPC : 0;
            });
        engines.Begin(type, rows, cols);
    };
    page->GoButt6->click();
    fullDisk.reset();
    const auto minus = [&](int g, int e) {
        return Data("g" + std::to_string(g) + "/e" + std::to_string(e) + "-MinusAve.txt");
    };
    std::string kept;
    for (int g = 1; g <= 2; ++g) {
        kept += "\r\n" + Data("g" + std::to_string(g) + ".txt");
        for (int e = 0; e < 3; ++e) kept += "\r\n" + minus(g, e);
    }
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{
                  "Can't write " + minus(3, 0) + ": No space left on device\r\nThe output in work, of 4 files (" +
                  minus(3, 0) + ", " + minus(3, 1) + " and 2 more), was not written: its unfinished files were "
                  "removed, and the earlier file of " + Data("g3.txt") + " is left as it was.\r\n8 outputs written "
                  "before the failure are complete and kept.\r\n2 listed folders were not tried.\r\n\r\nWritten "
                  "before the failure:" + kept + "\r\nNot tried:\r\n" + folders[3] + "\r\n" + folders[4]});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Error});
    EXPECT_EQ(begun, 3);
    EXPECT_EQ(ReadWholeFile(Data("g3.txt")), "an earlier average");
    for (int g = 1; g <= 5; ++g)
        for (int e = 0; e < 3; ++e) EXPECT_EQ(FileExists(minus(g, e)), g <= 2) << minus(g, e);
    for (const std::string& folder : {install->Data(), folders[2]})
        for (const std::string& f : FolderNames(folder)) EXPECT_NE(f[0], '.') << "a hidden file left: " << f;
    EXPECT_TRUE(w->isEnabled());
}

// Two folders, each averaged with its epochs minus the average (one result
// a folder); the second folder's second epoch cannot be read again for its
// difference once its first difference is written. The result in work is
// said of all its names, also those it had not begun: the earlier average of
// its name, not yet begun, is named as left as it was.
TEST_F(AveragerFixture, AFolderGroupThatFailsNamesTheEarlierFilesOfTheNamesItHadNotBegun) {
    const std::vector<std::string> folders = EpochFolders(2);
    WriteTextFile(Data("g2.txt"), "an earlier average");
    page->EachFolderTo1Ave->click();
    page->MinusAve1->setChecked(true);
    SetList(page->FileLst6Box, folders);
    const TAverageEngines engines = page->Engines;
    const std::string cut = Data("g2/e1.txt");
    page->Engines.Write = [&](const std::string& output, bool minus, const std::vector<std::string>& inputs,
                              TProgress& progress, int steps) {
        if (output == Data("g2.txt")) WriteTextFile(cut, "1 2");
        engines.Write(output, minus, inputs, progress, steps);
    };
    page->GoButt6->click();
    const auto minus = [&](int g, int e) {
        return Data("g" + std::to_string(g) + "/e" + std::to_string(e) + "-MinusAve.txt");
    };
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{
                  "Too few numbers in " + cut + "\r\nThe output in work, of 4 files (" + minus(2, 0) + ", " +
                  minus(2, 1) + " and 2 more), was not written: its unfinished files were removed, and the earlier "
                  "file of " + Data("g2.txt") + " is left as it was.\r\n4 outputs written before the failure are "
                  "complete and kept:\r\n\r\n" + Data("g1.txt") + "\r\n" + minus(1, 0) + "\r\n" + minus(1, 1) +
                  "\r\n" + minus(1, 2)});
    EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Error});
    EXPECT_EQ(ReadWholeFile(Data("g2.txt")), "an earlier average");
    for (int e = 0; e < 3; ++e) EXPECT_FALSE(FileExists(minus(2, e))) << minus(2, e);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(AveragerFixture, UnequalSizesEndTheJobAndTheWindowStaysUsable) {
    WriteStmx(Data("a.stmx"), 1);
    WriteStmx(Data("b.stmx"), 2);
    page->FileTypeStmx->click();
    SetList(page->FileLst6Box, {Data("a.stmx"), Data("b.stmx")});
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.stmx")));
    page->GoButt6->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't average sTOMIRA files unequal sizes. Aborting!"});
    EXPECT_FALSE(FileExists(Data("ave.stmx")));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(progress.Shown);
    SetList(page->FileLst6Box, {Data("a.stmx"), Data("a.stmx")});
    page->GoButt6->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    EXPECT_EQ(ReadFloatFile(Data("ave.stmx")).size(), 6239u);
}

// The page shows no Stop, but the job's Stop is read between the blocks of
// a source-image average all the same: the average in work is not written
// and the job ends as stopped, never as "Finished".
TEST_F(AveragerFixture, StopReadInsideASourceImageAverageWritesNoAverage) {
    TBlockFrames blocks(2);
    for (const char* g : {"g1", "g2"}) {
        std::filesystem::create_directories(Data(g));
        WriteStmx(Data(std::string(g) + "/a.stmx"), 9, 1);
        WriteStmx(Data(std::string(g) + "/b.stmx"), 9, 3);
    }
    page->FileTypeStmx->click();
    // All files into one: Stop in the third of the ten block reads.
    SetList(page->FileLst6Box, {Data("g1/a.stmx"), Data("g1/b.stmx")});
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.stmx")));
    progress.StopAtEventRun(3);
    page->GoButt6->click();
    progress.StopAtEventRun(0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"You forced a Stop!"});
    EXPECT_FALSE(FileExists(Data("ave.stmx")));
    EXPECT_TRUE(w->isEnabled());

    // Each folder into one: Stop inside the second folder's average, once
    // the first one is written; the first stays, the second is not written.
    ui.messages.clear();
    page->EachFolderTo1Ave->click();
    SetList(page->FileLst6Box, {Data("g1"), Data("g2")});
    progress.OnEventsRun = [&] {
        if (FileExists(Data("g1.stmx"))) progress.StopAtEventRun(progress.EventRuns + 1);
    };
    page->GoButt6->click();
    progress.OnEventsRun = nullptr;
    progress.StopAtEventRun(0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {Data("g1.stmx")})});
    EXPECT_EQ(ReadFloatFile(Data("g1.stmx"))[8 * 6239], 18.0f);  // (9 + 27) / 2
    EXPECT_FALSE(FileExists(Data("g2.stmx")));
    for (const auto& e : std::filesystem::directory_iterator(Data("")))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();

    // Not stopped, the same job writes both.
    std::filesystem::remove(Data("g1.stmx"));
    page->GoButt6->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    EXPECT_EQ(ReadFloatFile(Data("g2.stmx"))[0], 2.0f);
}

TEST_F(AveragerFixture, ChecksBeforeTheJob) {
    WriteErp(Data("a.txt"), 16, 2, [](int, int) { return 1.0; });
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string message;
    };
    std::vector<Case> cases = {
        {"no name", [&] { page->SaveAve6->SetSaveFileName(""); }, "Define average filename"},
        {"a folder that does not exist",
         [&] { page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("none/ave"))); },
         "Define average filename: No such file or directory"},
        {"electrodes", [&] { page->NeTxt6->NumEdit->setText("513"); }, "Number greater than 512"},
        {"frames", [&] { page->NTtxt6->NumEdit->setText("15"); }, "Number less than 16"},
        {"empty list", [&] { page->FileLst6Box->ClearClick(); }, "Can't read files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetList(page->FileLst6Box, {Data("a.txt")});
        page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave")));
        page->NeTxt6->NumEdit->setText("2");
        page->NTtxt6->NumEdit->setText("16");
        ui.messages.clear();
        ui.kinds.clear();
        c.set();
        page->GoButt6->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(ui.kinds, std::vector<TMessageKind>{TMessageKind::Warning});  // refusals of what the user gave
        EXPECT_FALSE(FileExists(Data("ave.txt")));
    }
}

TEST_F(AveragerFixture, TypeAndModeChoicesClearTheListsAndFolderModeTakesFolders) {
    std::filesystem::create_directories(Data("g1"));
    WriteTextFile(Data("a.txt"), "1");
    WriteTextFile(Data("g1/b.txt"), "1");
    Browse(install->Data(), 2);
    SetList(page->FileLst6Box, {Data("a.txt")});
    page->FileLst6Box->WorkMemo->setPlainText("x");
    page->FileTypeStmx->click();
    EXPECT_EQ(page->FileLst6Box->Counter->text(), "0");
    EXPECT_TRUE(page->FileLst6Box->Lines().isEmpty());
    EXPECT_TRUE(page->FileLst6Box->WorkMemo->toPlainText().isEmpty());
    EXPECT_EQ(page->FileLst6Box->MaskText(), "*.stmx");
    page->FileTypeERP->click();
    EXPECT_TRUE(page->MinusAve1->isVisibleTo(page));

    // Folder mode: the tree gives its folder, the list its selected folders only.
    page->EachFolderTo1Ave->click();
    EXPECT_FALSE(page->FileLst6Box->SubfoldersChk->isVisibleTo(page));
    page->FileLst6Box->DropFrom(w->ShellTreeView1);
    Select({"a.txt", "g1"});
    page->FileLst6Box->DropFrom(w->ShellListView1);
    EXPECT_EQ(page->FileLst6Box->LinesStd(), (std::vector<std::string>{w->TreeFolder(), Data("g1")}));
    page->AllFilesTo1Ave->click();
    EXPECT_TRUE(page->FileLst6Box->Lines().isEmpty());
    page->FileLst6Box->DropFrom(w->ShellListView1);
    EXPECT_EQ(page->FileLst6Box->LinesStd(), std::vector<std::string>{Data("a.txt")});
}

// ---------------------------------------------------------------- baseline

TEST_F(AveragerFixture, SourceImagesAreReadTogetherWithOneStepPerLineAndEventsInEveryBlock) {
    TBlockFrames blocks(2);
    WriteStmx(Data("a.stmx"), 9, 1);
    WriteStmx(Data("b.stmx"), 9, 3);
    WriteStmx(Data("d.stmx"), 9, 5);
    page->FileTypeStmx->click();
    SetList(page->FileLst6Box, {Data("a.stmx"), Data("b.stmx"), Data("c.stmx"), "", Data("d.stmx")});
    page->SaveAve6->SetSaveFileName(QString::fromStdString(Data("ave.stmx")));
    page->GoButt6->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished\n" + Data("c.stmx") + ": not found, skipped"});
    std::vector<float> ave = ReadFloatFile(Data("ave.stmx"));
    ASSERT_EQ(ave.size(), 9u * 6239);
    EXPECT_EQ(ave[0], 3);
    EXPECT_EQ(ave[8 * 6239 + 6238], 27);
    // The gauge: one step per line, taken as the files are summed, and it
    // shows the files done (the last is summed after its step); events run
    // in each of the 5 blocks of each file.
    EXPECT_EQ(progress.Steps, 5);
    EXPECT_EQ(progress.Position, progress.Max - 1);
    EXPECT_GE(progress.EventRuns, 3 * 5);
}

struct BaselineFixture : UtilsWindowFixture {
    TBaselinePage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->BaselinePage;
        page->BeginBLtxt->NumEdit->setText("1");
        page->EndBLtxt->NumEdit->setText("2");
        page->NeTxt7->NumEdit->setText("2");
        page->NtTxt7->NumEdit->setText("16");
    }
};

TEST_F(BaselineFixture, ErpBaselineBeyondTheFramesIsRefusedAtGo) {
    WriteErp(Data("a.txt"), 100, 2, [](int, int) { return 1.0; });
    SetList(page->FileLst7Box, {Data("a.txt")});
    page->NtTxt7->NumEdit->setText("100");
    page->EndBLtxt->NumEdit->setText("150");
    page->GoButt7->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Incorrect values for time frames and baselines"});
    EXPECT_FALSE(FileExists(Data("a-BLC.txt")));
    page->EndBLtxt->NumEdit->setText("0");
    page->GoButt7->click();
    EXPECT_EQ(ui.LastMessage(), "Number less than 1");
    page->EndBLtxt->NumEdit->setText("10");
    page->GoButt7->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    std::vector<double> out = ReadAllNumbers(Data("a-BLC.txt"));
    ASSERT_EQ(out.size(), 200u);
    EXPECT_EQ(out[0], 0);
}

TEST_F(BaselineFixture, OneOfTwoImagesRefusedTheOtherCorrected) {
    WriteStmx(Data("a.stmx"), 3);
    WriteStmx(Data("b.stmx"), 1);
    page->StmxTime7chk->click();
    EXPECT_EQ(page->FileLst7Box->MaskText(), "*.stmx");
    EXPECT_FALSE(page->NeTxt7->isVisibleTo(page));
    SetList(page->FileLst7Box, {Data("b.stmx"), Data("a.stmx")});
    page->GoButt7->click();
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Finished\nIncorrect values for time frames and baselines: " + Data("b.stmx")});
    std::vector<float> out = ReadFloatFile(Data("a-BLC.stmx"));
    ASSERT_EQ(out.size(), 3u * 6239);
    EXPECT_EQ(out[0], -0.5f);
    EXPECT_EQ(out[2 * 6239], 1.5f);
    EXPECT_FALSE(FileExists(Data("b-BLC.stmx")));
}

// Images of classical bands hold a last frame beyond the bands: the
// correction leaves it out, by subtraction and by division, chosen with the
// page's own buttons.
TEST_F(BaselineFixture, ClassicalBandImagesAreCorrectedWithoutTheirLastFrame) {
    WriteStmx(Data("a.stmx"), 9);  // 8 bands and the frame beyond them
    struct TCase {
        QRadioButton* choice;
        std::function<float(int frame)> expected;  // baseline frames 1 and 2: mean 1.5
    };
    const std::vector<TCase> cases = {
        {page->StmxClassFreq7chk, [](int f) { return static_cast<float>(f) - 1.5f; }},
        {page->StmxClassFreq7RelPowchk, [](int f) { return static_cast<float>(f) / 1.5f; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.choice->text().toStdString());
        ui.messages.clear();
        c.choice->click();
        EXPECT_EQ(page->FileLst7Box->MaskText(), "*.stmx");
        SetList(page->FileLst7Box, {Data("a.stmx")});
        page->GoButt7->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
        const std::vector<float> out = ReadFloatFile(Data("a-BLC.stmx"));
        ASSERT_EQ(out.size(), 8u * 6239);
        for (int f = 1; f <= 8; ++f) {
            EXPECT_EQ(out[static_cast<size_t>(f - 1) * 6239], c.expected(f)) << f;
            EXPECT_EQ(out[static_cast<size_t>(f) * 6239 - 1], c.expected(f)) << f;
        }
    }
}

TEST_F(BaselineFixture, StopAtTheFirstFileFinishesItThenEnds) {
    WriteStmx(Data("a.stmx"), 3);
    WriteStmx(Data("b.stmx"), 3);
    page->StmxTime7RelPowchk->click();
    SetList(page->FileLst7Box, {Data("a.stmx"), Data("b.stmx")});
    progress.StopAtStep(1);  // at the first file's step: the page finishes that file
    page->GoButt7->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {}, {Data("a-BLC.stmx")})});
    EXPECT_TRUE(progress.ShowStop && progress.ShowAbort);
    EXPECT_EQ(ReadFloatFile(Data("a-BLC.stmx"))[0], 1 / 1.5f);
    EXPECT_FALSE(FileExists(Data("b-BLC.stmx")));
    progress.StopAtStep(0);
}

TEST_F(BaselineFixture, StopAskedInsideAFileFinishesThatFileThenEnds) {
    TBlockFrames blocks(2);
    WriteStmx(Data("a.stmx"), 9);
    WriteStmx(Data("b.stmx"), 9);
    page->StmxTime7chk->click();
    SetList(page->FileLst7Box, {Data("a.stmx"), Data("b.stmx")});
    progress.StopAtEventRun(3);  // in the third of a.stmx's blocks
    page->GoButt7->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {}, {Data("a-BLC.stmx")})});
    std::vector<float> out = ReadFloatFile(Data("a-BLC.stmx"));
    ASSERT_EQ(out.size(), 9u * 6239);
    EXPECT_EQ(out[8 * 6239], 7.5f);  // 9 - (1 + 2) / 2
    EXPECT_FALSE(FileExists(Data("b-BLC.stmx")));
    progress.StopAtEventRun(0);
}

TEST_F(BaselineFixture, SpecialTransformationNeedsAnOption) {
    WriteStmx(Data("a.stmx"), 2);
    page->SpecialStmx7chk->click();
    EXPECT_TRUE(page->BaseLineBox35->isVisibleTo(page));
    EXPECT_FALSE(page->BeginBLtxt->isVisibleTo(page));
    page->BeginBLtxt->NumEdit->setText("x");  // not read for this choice
    SetList(page->FileLst7Box, {Data("a.stmx")});
    page->GoButt7->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Select an option for special sTOMIRA transformation"});
    page->LogTransfSpecial->setChecked(true);
    page->GoButt7->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    EXPECT_EQ(ReadFloatFile(Data("a-Transf.stmx"))[6239], static_cast<float>(std::log(2.0L)));
    page->ERP7chk->click();
    EXPECT_FALSE(page->BaseLineBox35->isVisibleTo(page));
    EXPECT_EQ(page->FileLst7Box->MaskText(), "*.txt");
    EXPECT_TRUE(page->FileLst7Box->Lines().isEmpty());
}

// ---------------------------------------------------------------- filtering

struct FilterFixture : UtilsWindowFixture {
    TFilterPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->FilterPage;
    }
    std::vector<int> Ticked() const {
        std::vector<int> t;
        for (int i = 0; i < page->ElLst8->Count(); ++i)
            if (page->ElLst8->Checked(i)) t.push_back(i + 1);
        return t;
    }
};

TEST_F(FilterFixture, DeletionListShowsEightRowsOnASmallScreen) {
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 728);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->PageControl1->SetCurrentIndex(9);
    page->NeTxt8->NumEdit->setText("32");
    RunPostedEvents();  // laid out for the new count
    // Rows whose check boxes show whole in the list.
    std::set<int> rows;
    const QRect shown = page->ElLst8->viewport()->rect();
    for (int i = 0; i < page->ElLst8->Count(); ++i) {
        const QRect r = page->ElLst8->visualItemRect(page->ElLst8->item(i));
        if (shown.contains(r)) rows.insert(r.top());
    }
    EXPECT_GE(rows.size(), 8u);
}

TEST_F(FilterFixture, ElectrodeCountBuildsTheListAndDeletionListsRoundTrip) {
    page->NeTxt8->NumEdit->setText("32");
    ASSERT_EQ(page->ElLst8->Count(), 32);
    EXPECT_EQ(page->ElLst8->item(0)->text(), "001");
    EXPECT_EQ(page->ElLst8->item(31)->text(), "032");
    EXPECT_EQ(page->ElLst8->Columns(), 4);
    page->NeTxt8->NumEdit->setText("600");
    EXPECT_EQ(page->ElLst8->Count(), 32);

    page->SaveElLst1butt->click();
    EXPECT_EQ(ui.LastMessage(), "Define correctly the number of electrodes in your files");
    page->NeTxt8->NumEdit->setText("32");
    page->SaveElLst1butt->click();
    EXPECT_EQ(ui.LastMessage(), "There are no electrodes marked for deletion");
    page->ElLst8->SetChecked(2, true);
    page->NeTxt8->NumEdit->setText("3");  // retyped: the marks go
    page->NeTxt8->NumEdit->setText("32");
    EXPECT_TRUE(Ticked().empty());
    ui.saveFileAnswers.push_back({true, Data("del.txt")});
    page->ElLst8->SetChecked(2, true);
    page->ElLst8->SetChecked(16, true);
    page->SaveElLst1butt->click();
    EXPECT_EQ(ReadWholeFile(Data("del.txt")), "2\r\n3\r\n17\r\n");
    EXPECT_EQ(ui.fileChoices.back().DefaultExt, "txt");

    struct Case {
        const char* text;
        std::vector<int> ticked;
        std::string message;  // "" for none
    };
    const std::string list = Data("list.txt");
    std::vector<Case> cases = {
        {"2\n3 17\n", {3, 17}, ""},
        {"2 3 40", {}, "Incorrectly specified electrode number: 40"},
        {"3 1 2", {}, "Can't read " + list},
        {"-1", {}, "Can't read " + list},
        {"2 1 x", {}, "Can't read " + list},
        {"0", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteTextFile(list, c.text);
        page->SelElLstClick();
        ui.messages.clear();
        ui.openFileAnswers.push_back({true, list});
        page->OpenElLst1butt->click();
        EXPECT_EQ(Ticked(), c.ticked);
        EXPECT_EQ(ui.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    page->NeTxt8->NumEdit->setText("abc");
    page->OpenElLst1butt->click();
    EXPECT_EQ(ui.LastMessage(), "Define correctly the number of electrodes in your files");
}

TEST_F(FilterFixture, DeletedElectrodesLeaveTheOthersAsText) {
    WriteErp(Data("a.txt"), 5, 19, [](int t, int e) { return t * 100 + e; });
    page->NeTxt8->NumEdit->setText("19");
    page->ElLst8->SetChecked(2, true);
    page->ElLst8->SetChecked(6, true);
    SetList(page->FileLst8Box, {Data("a.txt")});
    page->GoButt8->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    std::vector<std::string> lines = ReadTextLines(Data("a-flt.txt"));
    ASSERT_GE(lines.size(), 5u);
    for (int t = 0; t < 5; ++t) {
        auto fields = SplitBlanks(lines[static_cast<size_t>(t)]);
        ASSERT_EQ(fields.size(), 17u) << t;
        EXPECT_EQ(std::stod(std::string(fields[2])), (t + 1) * 100 + 4);
    }
}

TEST_F(FilterFixture, ResamplingBeyondTheRecordingIsRefused) {
    WriteErp(Data("a.txt"), 20, 2, [](int t, int) { return t; });
    page->NeTxt8->NumEdit->setText("2");
    page->UseFilterChk->click();
    EXPECT_TRUE(page->SRtxt8->isVisibleTo(page));
    page->Resample->click();
    EXPECT_FALSE(page->UseFilterChk->isChecked());
    EXPECT_FALSE(page->SRtxt8->isVisibleTo(page));
    EXPECT_TRUE(page->NewTFs->isVisibleTo(page));
    page->OrigSampRate->NumEdit->setText("100");
    page->NewSampRate->NumEdit->setText("50");
    page->NewTFs->NumEdit->setText("100");
    SetList(page->FileLst8Box, {Data("a.txt")});
    page->GoButt8->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Resampling parameters imply extrapolation. Aborting!"});
    EXPECT_FALSE(FileExists(Data("a-flt.txt")));
    EXPECT_TRUE(w->isEnabled());
    page->NewTFs->NumEdit->setText("10");
    page->GoButt8->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    EXPECT_EQ(ReadTextLines(Data("a-flt.txt")).size(), 11u);  // ten frames and the closing empty line
}

// "Use filter" and "Resample" ticked on the page, each a job of its own:
// the values written are the filter's and the resampling's of the file.
TEST_F(FilterFixture, UseFilterAndResampleWriteTheEnginesValues) {
    constexpr int nt = 256, ne = 3;
    const auto value = [](int t, int e) { return std::sin(0.2 * t * e) + 0.3 * std::sin(2.9 * t) + e; };
    WriteErp(Data("a.txt"), nt, ne, value);
    TMatrix data;
    AllocMatrix(nt, ne, data);
    for (int t = 1; t <= nt; ++t)
        for (int e = 1; e <= ne; ++e) data[t][e] = static_cast<float>(std::stod(std::to_string(value(t, e))));
    page->NeTxt8->NumEdit->setText("3");
    SetList(page->FileLst8Box, {Data("a.txt")});
    const auto written = [&] { return ReadAllNumbers(Data("a-flt.txt")); };  // frame by frame
    const auto expectValues = [&](const TMatrix& m, const std::vector<double>& v) {
        ASSERT_EQ(v.size(), static_cast<size_t>(m.Rows) * static_cast<size_t>(m.Cols));
        for (int t = 1; t <= m.Rows; ++t)
            for (int e = 1; e <= m.Cols; ++e) {
                const double x = m[t][e];
                EXPECT_NEAR(v[static_cast<size_t>((t - 1) * m.Cols + e - 1)], x, 1e-6 * std::max(1.0, std::fabs(x)))
                    << t << ", " << e;
            }
    };
    {
        SCOPED_TRACE("Use filter, 1-20 Hz at 128 Hz");
        page->UseFilterChk->click();
        ASSERT_TRUE(page->UseFilterChk->isChecked());
        page->SRtxt8->NumEdit->setText("128");
        page->F1Txt8->NumEdit->setText("1");
        page->F2Txt8->NumEdit->setText("20");
        page->GoButt8->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
        TMatrix filtered;
        AllocMatrix(nt, ne, filtered);
        CopyMatrix(filtered, data);
        float fs = 128, lo = 1, hi = 20;
        FilterEegMatrix(filtered, fs, lo, hi);
        expectValues(filtered, written());
    }
    {
        SCOPED_TRACE("Resample, 128 Hz to 64 Hz, 128 frames");
        ui.messages.clear();
        page->Resample->click();
        ASSERT_TRUE(page->Resample->isChecked());
        EXPECT_FALSE(page->UseFilterChk->isChecked());
        page->OrigSampRate->NumEdit->setText("128");
        page->NewSampRate->NumEdit->setText("64");
        page->NewTFs->NumEdit->setText("128");
        page->GoButt8->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
        TMatrix resampled;
        AllocMatrix(128, ne, resampled);
        ResampleSignals(nt, 128, ne, 128, 64, data, resampled);
        expectValues(resampled, written());
    }
}

// In a memory group whose limit leaves 88 MB, resampling 20 frames of 2
// electrodes to ten million would hold 156 MB: refused before anything is
// taken or written, the message naming both figures.
TEST_F(FilterFixture, ResamplingBeyondTheMemoryGroupsLimitIsRefused) {
    const std::string at = "sys/fs/cgroup/app.scope/";
    const TMemoryGroupFiles group({{"proc/self/cgroup", "0::/app.scope\n"},
                                   {at + "memory.max", std::to_string(128 << 20)},
                                   {at + "memory.current", std::to_string(50 << 20)},
                                   {at + "memory.stat", "inactive_file " + std::to_string(10 << 20)}});
    WriteErp(Data("a.txt"), 20, 2, [](int t, int e) { return t + e; });
    page->NeTxt8->NumEdit->setText("2");
    page->Resample->click();
    page->OrigSampRate->NumEdit->setText("100");
    page->NewSampRate->NumEdit->setText("100000000");
    page->NewTFs->NumEdit->setText("10000000");
    SetList(page->FileLst8Box, {Data("a.txt")});
    page->GoButt8->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Resampling " + Data("a.txt") +
                                                    " would need 156 MB, more than this program may take: 88 MB (the "
                                                    "limit of its memory group, 128 MB, less the 40 MB the group "
                                                    "holds already)"});
    EXPECT_EQ(FolderNames(Data("")), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(FilterFixture, CountAndListMustAgreeAndTheComboMaskDecidesWhatADropAdds) {
    for (const char* f : {"a.txt", "b.eegb", "c.eegb", "d.erp"}) WriteTextFile(Data(f), "1");
    page->NeTxt8->NumEdit->setText("19");
    page->ElLst8->clear();
    SetList(page->FileLst8Box, {Data("a.txt")});
    page->GoButt8->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Inconsistency between #Electrodes & List. Retype #Electrodes."});
    EXPECT_EQ(page->NeTxt8->NumEdit->text(), "0");

    Browse(install->Data(), 4);
    QComboBox* mask = page->FileLst8Box->MaskCombo;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->objectName(), "FileMask8");
    EXPECT_EQ(mask->count(), 6);
    EXPECT_EQ(mask->itemText(4), "EEG files (*.eegb)");
    EXPECT_EQ(page->FileLst8Box->MaskText(), "*.txt");
    mask->setCurrentIndex(4);
    page->FileLst8Box->ClearClick();
    page->FileLst8Box->DropFrom(w->ShellTreeView1);
    EXPECT_EQ(page->FileLst8Box->LinesStd(), (std::vector<std::string>{Data("b.eegb"), Data("c.eegb")}));
}

// ---------------------------------------------------------------- converter

struct ConverterFixture : UtilsWindowFixture {
    TConverterPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        page = w->ConverterPage;
    }
};

TEST_F(ConverterFixture, StartsWithTextInputAndItsBoxesHidden) {
    EXPECT_TRUE(page->StmxInputText->isChecked());
    EXPECT_TRUE(page->NoInputBinary->isChecked());
    EXPECT_TRUE(page->NoCrsIn->isChecked());
    EXPECT_FALSE(page->NoInputText->isChecked());
    EXPECT_FALSE(page->NoInputText->isEnabled());
    EXPECT_FALSE(page->TransposeBox->isVisibleTo(page));
    EXPECT_FALSE(page->TvCrssBox->isVisibleTo(page));
    EXPECT_EQ(page->TvCrssChkLst->item(0)->sizeHint().width(), 300);
    EXPECT_EQ(page->Image2, w->Image2);
}

TEST_F(ConverterFixture, ChoicesFormOneGroupAndClearTheList) {
    auto fill = [&] { SetList(page->FileLst9Box, {Data("x")}); };
    fill();
    page->StmxInputBinary->click();
    EXPECT_TRUE(page->FileLst9Box->Lines().isEmpty());
    EXPECT_FALSE(page->StmxInputText->isChecked());
    EXPECT_TRUE(page->NoInputText->isChecked());
    EXPECT_FALSE(page->NoInputBinary->isChecked());
    EXPECT_EQ(page->FileLst9Box->MaskText(), "*.stmx");
    EXPECT_TRUE(page->TransposeBox->isVisibleTo(page));
    fill();
    page->TFxVoxChk->click();
    EXPECT_FALSE(page->FileLst9Box->Lines().isEmpty());
    page->VoxxTFChk->click();
    EXPECT_TRUE(page->FileLst9Box->Lines().isEmpty());
    fill();
    page->CrssInputBinary->click();
    EXPECT_TRUE(page->FileLst9Box->Lines().isEmpty());
    EXPECT_FALSE(page->TransposeBox->isVisibleTo(page));
    EXPECT_EQ(page->FileLst9Box->MaskText(), "*.crss");
    page->YesCrsIn->click();
    EXPECT_FALSE(page->CrssInputBinary->isChecked());
    EXPECT_TRUE(page->NoInputBinary->isChecked());
    EXPECT_FALSE(page->NoCrsIn->isChecked());
    EXPECT_EQ(page->FileLst9Box->MaskText(), "*.crs");
    page->TvCrssInputBinary->click();
    EXPECT_TRUE(page->TvCrssBox->isVisibleTo(page));
    EXPECT_EQ(page->Conversions->checkedButton(), page->TvCrssInputBinary);
}

TEST_F(ConverterFixture, TimeVaryingItemsGiveOneTextEach) {
    // Two electrodes, two time frames, three matrices.
    std::vector<float> tv = {1, 2, 2, 4, 3, 3, 2, 3, 128, 8, 9.5f, 0.5f};
    for (int m = 1; m <= 6; ++m) tv.insert(tv.end(), {static_cast<float>(m), 0, 0, 1});
    WriteFloatFile(Data("a.tvcrss"), tv);
    page->TvCrssInputBinary->click();
    SetList(page->FileLst9Box, {Data("a.tvcrss")});
    page->GoButt9->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Select at least one time-varying crss text output"});
    page->TvCrssChkLst->SetChecked(0, true);
    page->TvCrssChkLst->SetChecked(3, true);
    page->GoButt9->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    EXPECT_EQ(ReadTextLines(Data("a-0-tvcrss.txt")).front(),
              "0 : Full time-varying cross-spectra (Time*Freq*Matrix[NE*NE])");
    EXPECT_EQ(ReadTextLines(Data("a-3-tvcrss.txt")).front(),
              "3 : Time-varying global field power (Time*Freq*Scalar)");
    for (int k : {1, 2, 4}) EXPECT_FALSE(FileExists(Data("a-" + std::to_string(k) + "-tvcrss.txt")));
    EXPECT_EQ(page->LastReport().Written.size(), 2u);
}

TEST_F(ConverterFixture, ImagesToTextAndBack) {
    WriteStmx(Data("a.stmx"), 2, 0.5f);
    page->StmxInputBinary->click();
    SetList(page->FileLst9Box, {Data("a.stmx")});
    page->GoButt9->click();
    EXPECT_EQ(ui.LastMessage(), "Finished");
    std::filesystem::rename(Data("a-stmx.txt"), Data("b.txt"));
    page->StmxInputText->click();
    SetList(page->FileLst9Box, {Data("b.txt")});
    page->GoButt9->click();
    EXPECT_EQ(ReadWholeFile(Data("b.stmx")), ReadWholeFile(Data("a.stmx")));
    page->GoButt9->click();  // an existing output is replaced
    EXPECT_EQ(ui.LastMessage(), "Finished");
    page->FileLst9Box->ClearClick();
    page->GoButt9->click();
    EXPECT_EQ(ui.LastMessage(), "Can't read files");

    // What a conversion ignores at a file's end is said in the final message.
    {
        std::ofstream tail(Data("a.stmx"), std::ios::binary | std::ios::app);
        tail.write("\0\0\0\0\0\0", 6);
    }
    page->StmxInputBinary->click();
    SetList(page->FileLst9Box, {Data("a.stmx")});
    page->GoButt9->click();
    EXPECT_EQ(ui.LastMessage(),
              BatchFinalMessage("Finished", {Data("a.stmx") + ": the last 6 bytes are not a whole frame and were ignored"}));
    {
        std::ofstream tail(Data("a-stmx.txt"), std::ios::binary | std::ios::app);
        tail << "1 2 3\r\n";
    }
    page->StmxInputText->click();
    SetList(page->FileLst9Box, {Data("a-stmx.txt")});
    page->GoButt9->click();
    EXPECT_EQ(ui.LastMessage(),
              BatchFinalMessage("Finished", {Data("a-stmx.txt") +
                                             ": the last 3 values are not a whole frame of 6239 values and were ignored"}));
}
