// The explorer's file jobs (opening data files, paging through them, the
// transformation matrix, the signals window's saves) let their events run
// inside each file while they hold the main window: disabled, refusing to
// close without a question.
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "ExplorerFixture.h"
#include "ShellWidgets.h"
#include "JobGuard.h"
#include "LayoutCheck.h"
#include "uProgressForm1.h"

namespace {

constexpr int64_t MB = 1024 * 1024;

struct FileJobs : ExplorerFixture {
    THeadlessProgress progress;
    // What the events saw: how often they ran, whether the window was held
    // each time, and a close tried at the first run of each job.
    int runs = 0;
    bool alwaysHeld = true;
    bool tryClose = false;
    std::vector<bool> closed;

    void SetUp() override {
        ExplorerFixture::SetUp();
        Start();
        w->show();
        w->SetJobProgress(&progress);
        progress.OnEventsRun = [this] {
            ++runs;
            alwaysHeld = alwaysHeld && JobRunning() && !w->isEnabled();
            if (tryClose) {
                tryClose = false;
                closed.push_back(w->close());
            }
        };
    }
    // Runs one job and returns the event runs inside it.
    int RunsOf(const std::function<void()>& job) {
        runs = 0;
        tryClose = true;
        job();
        EXPECT_FALSE(JobRunning());
        EXPECT_TRUE(w->isEnabled());
        return runs;
    }
};

TEST_F(FileJobs, EveryJobLetsItsEventsRunInsideTheFileWhileItHoldsTheWindow) {
    // An EEG/ERP text of several MB (32 electrodes, 20 pages of 512 frames),
    // a source-image file of 600 frames (15 MB), a matrix for 32 electrodes
    // (2.4 MB), cross-spectra of 32 electrodes and 200 matrices.
    const std::string eeg = File("big.txt"), stmx = File("big.stmx"), spinv = File("m.spinv");
    WriteEegText(eeg, 20 * 512, 32);
    WriteStmx(stmx, 600);
    WriteSpinv(spinv, 6239, 32);
    const int64_t eegMB = std::filesystem::file_size(eeg) / MB;
    ASSERT_GE(eegMB, 3);
    TEEGsignals& g = Signals();

    S().NumElectrodes = 32;
    S().SamplingRateHz = 250;
    // Counted block by block (a megabyte each), then its first page.
    EXPECT_GE(RunsOf([&] { ASSERT_TRUE(w->OpenDataFile(eeg)); }), eegMB) << "EEG/ERP text opened";
    ASSERT_EQ(g.PageCount, 20);
    // The last page: the file read through to it.
    EXPECT_GE(RunsOf([&] {
                  g.ScrollBarTime->setValue(20);
                  g.ScrollBarTimeScroll(20);
              }),
              eegMB)
        << "last page of the text";
    // An option changed: the page read again.
    EXPECT_GE(RunsOf([&] { g.DCbuttClick(); }), eegMB) << "page processed again";
    // The matrix, row by row (then the page again with it).
    EXPECT_GE(RunsOf([&] { ASSERT_TRUE(w->OpenDataFile(spinv)); }), 3 * 6239) << "transformation matrix";
    // The processed values of the page, line by line.
    ui.saveFileAnswers.push_back({true, File("page.txt")});
    EXPECT_GE(RunsOf([&] { g.SaveEEGERP1Click(); }), 512) << "values saved";

    w->SetDataTypeSourceTime();
    S().SamplingRateHz = 100;
    // A page of source images, frame by frame.
    EXPECT_GE(RunsOf([&] { ASSERT_TRUE(w->OpenDataFile(stmx)); }), 512) << "source images opened";
    EXPECT_GE(RunsOf([&] {
                  g.ScrollBarTime->setValue(2);
                  g.ScrollBarTimeScroll(2);
              }),
              600 - 512)
        << "second page of source images";
    // The page's source images saved, frame by frame.
    ui.saveFileAnswers.push_back({true, File("page.stmx")});
    EXPECT_GE(RunsOf([&] { g.SaveTOMIRA1Click(); }), 600 - 512) << "source images saved";
    EXPECT_EQ(std::filesystem::file_size(File("page.stmx")), (600 - 512) * 6239 * 4u);

    // Cross-spectra, matrix by matrix.
    const std::string crss = File("big.crss");
    WriteCrss(crss, 32, 200);
    w->SetDataTypeEEGFreq();
    EXPECT_GE(RunsOf([&] { ASSERT_TRUE(w->OpenDataFile(crss)); }), 200) << "cross-spectra opened";

    EXPECT_TRUE(alwaysHeld) << "the window held while the events ran";
    EXPECT_EQ(closed, std::vector<bool>(9, false)) << "a close refused in every job";
    EXPECT_TRUE(ui.questions.empty()) << "refused without a question";
    EXPECT_EQ(ui.messages, std::vector<std::string>{}) << "no job failed";
}

// While a job holds the window the signals window's tool bar captions stay
// readable (grey on its silver, not silver on silver).
TEST_F(FileJobs, TheSignalsWindowsCaptionsStayReadableWhileAJobHoldsIt) {
    WriteEegText(File("e.txt"), 600, 19);
    S().NumElectrodes = 19;
    S().SamplingRateHz = 250;
    TEEGsignals& g = Signals();
    g.BringToFront();
    QImage seen;
    progress.OnEventsRun = [&] {
        if (seen.isNull()) seen = g.grab().toImage();
    };
    ASSERT_TRUE(w->OpenDataFile(File("e.txt")));
    ASSERT_FALSE(seen.isNull());
    seen.save(QString::fromStdString(ScreenshotFolder() + "explorer-signals-window-during-a-job.png"));
    for (QToolButton* b : {g.EEGcol, g.AvRefButt, g.PageLab}) {
        const QRect r(b->mapTo(&g, QPoint(0, 0)), b->size());
        int darkest = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) darkest = std::min(darkest, qGray(seen.pixel(x, y)));
        EXPECT_LT(darkest, 0xA0) << b->objectName().toStdString() << ": its caption on the silver";
    }
    ExpectLaidOut(&g, g.size(), "signals window");
}

// With the program's own progress window: its events run inside the file (a
// close tried from a timer then is refused), its Stop is not offered.
TEST_F(FileJobs, TheProgressWindowRunsTheEventsOfALoad) {
    w->SetJobProgress(nullptr);
    WriteEegText(File("big.txt"), 20 * 512, 32);
    S().NumElectrodes = 32;
    S().SamplingRateHz = 250;
    QTest::qWait(TPrgForm::EventsInterval + 10);  // the events last ran a while ago
    bool ranInside = false, closeRefused = false;
    QTimer::singleShot(0, [&] {
        ranInside = JobRunning();
        closeRefused = !w->close();
    });
    ASSERT_TRUE(w->OpenDataFile(File("big.txt")));
    EXPECT_TRUE(ranInside);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_FALSE(PrgForm()->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(Signals().PageCount, 20);
}

}  // namespace
