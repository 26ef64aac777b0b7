// The file jobs of the pages let the job's events run inside each file, and
// a Stop given there (at an event run) is honoured as the page does it: the
// converter and the filter finish the file being written and go no further;
// the cross-spectrum page writes nothing of the file it was adding. The
// time-varying cross-spectrum viewer holds the program while it reads a
// file and lets its events run meanwhile.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdio>

#include "JobNotices.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "ThreadScope.h"
#include "fReadNum.h"
#include "uConverterPage.h"
#include "uCrsFrame1.h"
#include "uCrsFrame5.h"
#include "fSaveFile.h"
#include "uFilterPage.h"
#include "uPageKit.h"
#include "uViewTvCrssFrame01.h"
#include "UtilsFixture.h"

namespace {

constexpr int kVoxels = 6239;
constexpr int kFrames = 150;  // a source-image file of 3.7 MB

void WriteImages(const std::string& file, float base) {
    std::vector<float> v(static_cast<size_t>(kFrames) * kVoxels);
    for (size_t i = 0; i < v.size(); ++i) v[i] = base + static_cast<float>(i % 997) * 0.125f;
    WriteFloatFile(file, v);
}

// An EEG text of frames x ne values (about 16 bytes each).
void WriteEegText(const std::string& file, int frames, int ne) {
    TTextWriter w(file);
    for (int t = 0; t < frames; ++t) {
        for (int e = 0; e < ne; ++e) w.PutSci(20 * std::sin(0.05 * t * (e + 1)) + e);
        w.EndLine();
    }
    w.Commit();
}

struct EventsFixture : UtilsWindowFixture {
    // Stop is pressed at the given event run of the job; the window the job
    // holds is checked at each run.
    void StopAtEventRun(int k) {
        progress.StopAtEventRun(k);
        progress.OnEventsRun = [this] { disabledAtEveryRun = disabledAtEveryRun && !w->isEnabled(); };
    }
    bool disabledAtEveryRun = true;
};

TEST_F(EventsFixture, ConverterFinishesTheFileBeingConvertedAtAStopInsideIt) {
    TConverterPage* page = w->ConverterPage;
    page->StmxInputBinary->click();
    std::vector<std::string> list;
    for (int i = 1; i <= 3; ++i) {
        WriteImages(Data("s" + std::to_string(i) + ".stmx"), static_cast<float>(i));
        list.push_back(Data("s" + std::to_string(i) + ".stmx"));
    }
    SetList(page->FileLst9Box->Memo, list);
    // On one thread the job's thread reads and writes the file itself,
    // letting the events run at every frame: Stop at frame 40 of the first
    // file. On several, the workers read and write it while the job's
    // thread lets the events run, before each batch of 64 frames and as it
    // waits: Stop at the third run, before the last batch.
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TThreadScope scope(threads);
        std::remove(Data("s1-stmx.txt").c_str());
        ui.messages.clear();
        disabledAtEveryRun = true;
        StopAtEventRun(threads == 1 ? 40 : 3);
        page->GoButt9->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {}, {Data("s1-stmx.txt")})});
        EXPECT_GE(progress.EventRuns, threads == 1 ? kFrames : 3) << "one run at least per frame of the first file";
        EXPECT_TRUE(disabledAtEveryRun);
        ASSERT_TRUE(FileExists(Data("s1-stmx.txt")));
        EXPECT_EQ(ReadTextLines(Data("s1-stmx.txt")).size(), static_cast<size_t>(kFrames)) << "the whole file";
        EXPECT_FALSE(FileExists(Data("s2-stmx.txt")));
        EXPECT_FALSE(FileExists(Data("s3-stmx.txt")));
    }

    // Back to binary: the text read a block at a time.
    page->StmxInputText->click();
    for (int i = 2; i <= 3; ++i) std::filesystem::copy_file(Data("s1-stmx.txt"), Data("t" + std::to_string(i) + ".txt"));
    std::filesystem::rename(Data("s1-stmx.txt"), Data("t1.txt"));
    SetList(page->FileLst9Box->Memo, {Data("t1.txt"), Data("t2.txt"), Data("t3.txt")});
    ui.messages.clear();
    disabledAtEveryRun = true;
    StopAtEventRun(3);  // the third of 19 pieces of the first text (8 frames each)
    page->GoButt9->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {}, {Data("t1.stmx")})});
    EXPECT_GE(progress.EventRuns, 10);
    EXPECT_TRUE(disabledAtEveryRun);
    EXPECT_EQ(ReadWholeFile(Data("t1.stmx")), ReadWholeFile(Data("s1.stmx")));
    EXPECT_FALSE(FileExists(Data("t2.stmx")));
}

TEST_F(EventsFixture, FilterFinishesTheFileBeingFilteredAtAStopInsideIt) {
    TFilterPage* page = w->FilterPage;
    constexpr int ne = 16, frames = 12000;  // 3 MB of text
    for (int i = 1; i <= 3; ++i) WriteEegText(Data("e" + std::to_string(i) + ".txt"), frames, ne);
    page->NeTxt8->NumEdit->setText("16");
    page->UseFilterChk->click();
    page->SRtxt8->NumEdit->setText("250");
    page->F1Txt8->NumEdit->setText("1");
    page->F2Txt8->NumEdit->setText("30");
    SetList(page->FileLst8Box->Memo, {Data("e1.txt"), Data("e2.txt"), Data("e3.txt")});
    // On one thread the job's thread counts, reads and writes the text
    // itself, letting the events run at every block read and every line
    // written. On several, workers do it while the job's thread lets the
    // events run, before each piece of work (the count, the reading, each
    // batch of 1024 lines) and as it waits. Either way the Stop comes at the
    // second run, as the first text is counted or just after.
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TThreadScope scope(threads);
        std::remove(Data("e1-flt.txt").c_str());
        ui.messages.clear();
        disabledAtEveryRun = true;
        StopAtEventRun(2);
        page->GoButt8->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{StoppedJobMessage(StmxStopped(), {}, {}, {Data("e1-flt.txt")})});
        EXPECT_GE(progress.EventRuns, threads == 1 ? frames : 2 + frames / 1024)
            << "the text counted and read by blocks, written line by line (in batches on workers)";
        EXPECT_TRUE(disabledAtEveryRun);
        ASSERT_TRUE(FileExists(Data("e1-flt.txt")));
        EXPECT_EQ(ReadTextLines(Data("e1-flt.txt")).size(), static_cast<size_t>(frames) + 1) << "the whole file";
        EXPECT_FALSE(FileExists(Data("e2-flt.txt")));
    }
}

TEST_F(EventsFixture, CrossSpectrumOfABigFileStoppedInsideItWritesNothing) {
    TCrsFr1* f = w->CrsFr11;
    f->EachBigFileTo1Crs->click();
    f->NEtxt4->NumEdit->setText("16");
    f->NTFsTxt->NumEdit->setText("256");
    f->SampRateTxt->NumEdit->setText("256");
    f->ClassicalB2->click();
    WriteEegText(Data("a.txt"), 256 * 40, 16);
    WriteEegText(Data("b.txt"), 256 * 40, 16);
    SetList(f->EEGlst4Box->Memo, {Data("a.txt"), Data("b.txt")});
    StopAtEventRun(5);
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"You forced a Stop!"});
    // The Stop ends the recording at its next epoch: it is not read on to
    // its end (40 epochs of 16 electrodes, a run at least for each).
    EXPECT_LT(progress.EventRuns, 40 * 16);
    EXPECT_TRUE(disabledAtEveryRun);
    EXPECT_FALSE(FileExists(Data("a.crss")));
    EXPECT_FALSE(FileExists(Data("b.crss")));
}

TEST_F(EventsFixture, TimeVaryingCrossSpectraOfAllFilesMakeAndFreeTheirGridWithEventsRunning) {
    // Its grid of 64 time frames x 7 bands: a matrix per (frame, band), some
    // megabytes each with 128 electrodes, made before the first file and
    // freed after the output is written.
    TCrsFr5* f = w->CrsFr51;
    f->AllFilesTo1Crs->click();
    f->SaveF4->SetSaveFileName(QString::fromStdString(Data("all.tvcrss")));
    f->NEtxt4->NumEdit->setText("2");
    f->NTFsTxt->NumEdit->setText("64");
    f->SampRateTxt->NumEdit->setText("64");
    f->ClassicalB2->click();
    f->TWidth->setText("5");
    std::vector<std::string> list;
    for (int i = 1; i <= 3; ++i) {
        list.push_back(Data("e" + std::to_string(i) + ".txt"));
        WriteEegText(list.back(), 64, 2);
    }
    SetList(f->EEGlst4Box->Memo, list);
    int beforeTheFirstFile = 0, afterTheOutput = 0;
    progress.OnEventsRun = [&] {
        if (progress.Shown && progress.Steps == 0) ++beforeTheFirstFile;
        if (FileExists(Data("all.tvcrss"))) ++afterTheOutput;
    };
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(FileSizeOf(Data("all.tvcrss")), 48 + 64 * 7 * 2 * 2 * 4);
    EXPECT_GE(beforeTheFirstFile, 64 * 7) << "the grid made";
    EXPECT_GE(afterTheOutput, 64 * 7) << "the grid freed";
}

TEST_F(EventsFixture, ViewerHoldsTheProgramAndLetsItsEventsRunWhileItReads) {
    TViewTvCrss* v = w->ViewTvCrss1;
    // 64 frames x 8 bands of 64 x 64 matrices: 8 MB.
    constexpr int ne = 64, ntf = 64, nm = 8;
    std::vector<float> file = {1, ne, ntf, 64, nm, 4, 2, 8, 128, 0, 64, 2};
    for (int m = 0; m < ntf * nm; ++m)
        for (int i = 0; i < ne * ne; ++i) file.push_back(i % (ne + 1) == 0 ? 1.0f + static_cast<float>(m % nm) : 0.5f);
    WriteFloatFile(Data("big.tvcrss"), file);
    int runs = 0;
    bool disabled = true;
    progress.OnEventsRun = [&] {
        ++runs;
        disabled = disabled && !w->isEnabled();
    };
    v->InFnTvCr->setText(QString::fromStdString(Data("big.tvcrss")));
    EXPECT_TRUE(v->LoadTvCrssView());
    EXPECT_GE(runs, 2) << "a run at every block of 4 MB";
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(v->GfpMatrix.Rows, nm);
}

}  // namespace
