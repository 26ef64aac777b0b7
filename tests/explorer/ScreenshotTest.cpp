// Pictures of the explorer's windows, saved under build/tests/screenshots/.
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>

#include <cmath>

#include "ExplorerFixture.h"
#include "LayoutCheck.h"
#include "uAboutBox.h"
#include "uDefineDataType.h"
#include "uInfoForm1.h"
#include "uPopUpTal.h"
#include "uPopupExtrasInfo1.h"
#include "uRecentJobs1.h"
#include "uTree3.h"
#include "MemoLines.h"
#include "WaitFor.h"
#include <QCheckBox>
#include <QComboBox>
#include <QTreeView>
#include <QPlainTextEdit>
#include <filesystem>

namespace {

using Screenshots = ExplorerFixture;

// 19 channels of mixed rhythms, 1000 frames at 250 Hz.
void WriteRhythms(const std::string& file) {
    // Each of the 19 channels adds an amplitude-20 sine at 6 + e % 7 Hz (phase e) to an
    // amplitude-8 sine at 1.3 * (1 + e % 3) Hz, with t = f / 250 seconds. For example, channel 8
    // mixes 7 Hz with 2.6 Hz.
    std::vector<std::vector<float>> frames(1000, std::vector<float>(19));
    for (int f = 0; f < 1000; ++f)
        for (int e = 0; e < 19; ++e) {
            const double t = f / 250.0;
            frames[static_cast<size_t>(f)][static_cast<size_t>(e)] = static_cast<float>(
                20 * std::sin(2 * M_PI * (6 + e % 7) * t + e) + 8 * std::sin(2 * M_PI * 1.3 * t * (1 + e % 3)));
        }
    WriteEegValues(file, frames);
}

TEST_F(Screenshots, MainWindowWithTiledChildrenAndAnEegPage) {
    Start();
    w->show();
    RunPostedEvents();  // the activation maximises the window: undone for a larger picture
    w->setWindowState(Qt::WindowNoState);
    w->resize(1400, 1100);
    RunPostedEvents();
    WriteRhythms(File("rhythms.txt"));
    // The typed values 19 and 250 match the channel count and rate that WriteRhythms produces.
    Type({"19", "250"});
    ASSERT_TRUE(w->OpenDataFile(File("rhythms.txt")));
    w->WindowTileItemClick();
    RunPostedEvents();
    SaveScreenshot(w, "explorer-main-tiled");
    // Each ExpectLaidOut call resizes the window it checks. The window is therefore tiled again so
    // that the children fill the size the last check left before the second picture.
    ExpectLaidOut(w, {1024, 700}, "explorer main window");
    ExpectLaidOut(w, {1366, 728}, "explorer main window");
    w->WindowTileItemClick();
    RunPostedEvents();
    SaveScreenshot(w, "explorer-main-1366x728");

    // Maximising, restoring and then resizing to the size hint give the signals window a known
    // size before the layout check.
    w->EEGsignals->MdiWindow()->showMaximized();
    RunPostedEvents();
    w->EEGsignals->MdiWindow()->showNormal();
    w->EEGsignals->MdiWindow()->resize(w->EEGsignals->MdiWindow()->sizeHint());
    RunPostedEvents();
    ExpectLaidOut(w->EEGsignals, {842, 566}, "signals window");
    SaveScreenshot(w->EEGsignals, "explorer-signals");

    // Narrower than its design, the window wraps what does not fit on a
    // tool bar to a row below it, and back when it is wide again.
    ExpectLaidOut(w->EEGsignals, {520, 566}, "narrow signals window");
    // ToolBar1Row2 is the overflow row. It must be visible with actions when the window is narrow,
    // and hidden again at 842 pixels wide.
    auto* row2 = w->EEGsignals->findChild<QToolBar*>("ToolBar1Row2");
    ASSERT_TRUE(row2);
    EXPECT_TRUE(row2->isVisible());
    EXPECT_FALSE(row2->actions().isEmpty());
    SaveScreenshot(w->EEGsignals, "explorer-signals-narrow");
    ExpectLaidOut(w->EEGsignals, {842, 566}, "signals window");
    EXPECT_FALSE(row2->isVisible());
}

TEST_F(Screenshots, DialogsAndPopUp) {
    Start();
    S().NumElectrodes = 19;
    S().SamplingRateHz = 250;
    S().EEGFileName = "/data/subject01.txt";
    S().ElectrodeFileName = "/data/cap19.sxyz";
    S().TMFileName = "/data/cap19.spinv";
    // FillFields copies the session names set above into the dialog before it is shown.
    InfoForm->FillFields();
    InfoForm->show();
    RunPostedEvents();
    ExpectLaidOut(InfoForm, {520, 600}, "information dialog");
    SaveScreenshot(InfoForm, "explorer-information");
    InfoForm->hide();
    DefineDataTypeForm->show();
    RunPostedEvents();
    // Dialogs without a fixed design size are checked at whatever size they already have.
    ExpectLaidOut(DefineDataTypeForm, DefineDataTypeForm->size(), "data-type dialog");
    SaveScreenshot(DefineDataTypeForm, "explorer-data-type");
    DefineDataTypeForm->hide();
    AboutBox->show();
    RunPostedEvents();
    ExpectLaidOut(AboutBox, {320, 200}, "about box");
    SaveScreenshot(AboutBox, "explorer-about");
    AboutBox->hide();
    PopUpExtraInfo1->SetText("Omega complexity = 2.345\r%ExpVar(1) = 61.2");
    PopUpExtraInfo1->show();
    RunPostedEvents();
    ExpectLaidOut(PopUpExtraInfo1, PopUpExtraInfo1->size(), "extra-information pop-up");
    SaveScreenshot(PopUpExtraInfo1, "explorer-extra-info");
    PopUpExtraInfo1->hide();
}

TEST_F(Screenshots, FileTreeWindowWithBothListsFilled) {
    Start();
    w->show();
    RunPostedEvents();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1300, 900);
    const std::string dir = sys.File("study/");
    // Two folders of six stmx files each give both lists something to show.
    for (const char* group : {"patients", "controls"}) {
        std::filesystem::create_directories(dir + group);
        for (int i = 1; i <= 6; ++i)
            WriteTextFile(dir + group + "/s" + std::to_string(i) + "-" + group + ".stmx", "x");
    }
    TTreeForm& tree = *w->TreeForm;
    w->Openfileexplorer1Click();
    tree.MdiWindow()->move(0, 0);
    tree.IncldSubFlderChk->setChecked(true);
    tree.FilterComboBox1->setCurrentIndex(4);
    for (const char* group : {"patients", "controls"}) {
        ASSERT_TRUE(tree.SetTreePath(dir + group));
        // The list loads asynchronously, so WaitUntil polls for it. The patients go to memo A and
        // the controls to memo B.
        ASSERT_TRUE(WaitUntil([&] { return tree.ListLoaded(); })) << group;
        group[0] == 'p' ? tree.MemoADragDrop(tree.ShellTreeView1) : tree.MemoBDragDrop(tree.ShellTreeView1);
    }
    RunPostedEvents();
    ExpectLaidOut(&tree, {914, 643}, "file tree window");
    SaveScreenshot(tree.MdiWindow(), "explorer-file-tree");
}

TEST_F(Screenshots, RecentJobsDialog) {
    Start();
    TRecentJobsForm& r = *RecentJobsForm;
    for (int i = 0; i < 4; ++i) {
        // The four jobs get 19, 32, 45 and 58 electrodes and data types 0, 1, 2, 0, with file
        // names built from the electrode count.
        TLastJobs1& j = r.Jobs[static_cast<size_t>(i)];
        j.Electrodes = 19 + 13 * i;
        j.SamplingRate = 250;
        j.DataType = i % 3;
        j.EEGFile = "/data/study/subject0" + std::to_string(i + 1) + ".txt";
        j.ElectrodeFile = "/data/caps/cap" + std::to_string(j.Electrodes) + ".sxyz";
        j.MatrixFile = "/data/caps/cap" + std::to_string(j.Electrodes) + ".spinv";
    }
    r.Select(2);
    r.show();
    RunPostedEvents();
    ExpectLaidOut(&r, {640, 560}, "recent jobs dialog");
    SaveScreenshot(&r, "explorer-recent-jobs");
}

TEST_F(Screenshots, SignalsWithIntervalSourceTracesAndPopUps) {
    Start();
    w->show();
    RunPostedEvents();
    WriteRhythms(File("rhythms.txt"));
    WriteSpinv(File("m19.spinv"), 6239, 19);
    S().NumElectrodes = 19;
    S().SamplingRateHz = 250;
    // The matrix of 6239 voxels for 19 electrodes is opened before the 19-channel EEG file.
    ASSERT_TRUE(w->OpenDataFile(File("m19.spinv")));
    ASSERT_TRUE(w->OpenDataFile(File("rhythms.txt")));
    TEEGsignals& g = Signals();
    g.MdiWindow()->showNormal();
    g.MdiWindow()->resize(g.MdiWindow()->sizeHint());
    g.MdiWindow()->move(0, 0);
    RunPostedEvents();
    // Source images of the page (the stand-in computes none): slow waves.
    TSliceViewerData& d = w->SliceViewer->Data;
    // ImageSeries is reallocated to one row per page frame by 6239 voxels and filled with 1 + sin
    // values in 0..2, which matches PageMax 2.
    FreeMatrix(d.ImageSeries);
    AllocMatrix(g.Page.Rows, 6239, d.ImageSeries);
    for (int r = 1; r <= g.Page.Rows; ++r)
        for (int v = 1; v <= 6239; ++v)
            d.ImageSeries[r][v] = static_cast<float>(1 + std::sin(2 * M_PI * (r / 250.0) * (2 + v % 5) + v));
    d.PageMax = 2;
    // The three source signals differ only in their first argument.
    for (int x : {-40, 0, 40}) g.AddSourceSignal(x, -20, 15);
    // A left click at frame 120 and a shift-left click at frame 260 mark an interval.
    g.ImageMouseDown(g.PixelOfFrame(120), ssLeft);
    g.ImageMouseDown(g.PixelOfFrame(260), ssShift | ssLeft);
    RunPostedEvents();
    ExpectLaidOut(&g, {842, 566}, "signals window");
    SaveScreenshot(&g, "explorer-signals-interval-traces");

    // An alt-left click at frame 200 opens the read-out pop-up at the given screen point; the
    // mouse-up afterwards releases it.
    g.ImageMouseDown(g.PixelOfFrame(200), ssAlt | ssLeft, g.mapToGlobal(QPoint(300, 200)));
    RunPostedEvents();
    ExpectLaidOut(PopUpTal, PopUpTal->size(), "read-out pop-up");
    SaveScreenshot(PopUpTal, "explorer-read-out");
    g.ImageMouseUp();

    // The result pop-up hides itself a second after the analysis shows it;
    // on a busy machine the checks below take longer than that. Its hide
    // timer is held (an hour) so that they see the pop-up as it was shown;
    // the click must still start it.
    TPopUpExtraInfo1& extra = *PopUpExtraInfo1;
    // Asserting the one-second interval first ties the hour-long hold to the timer the pop-up
    // actually uses.
    ASSERT_EQ(extra.ExtrasTimer->interval(), 1000);
    extra.ExtrasTimer->setInterval(3600 * 1000);
    g.N1Subtract1stEigenVec1Click();
    RunPostedEvents();
    ASSERT_TRUE(extra.isVisible());
    // The timer still being active shows that the click started it.
    EXPECT_TRUE(extra.ExtrasTimer->isActive());
    EXPECT_NE(extra.Label1->text().indexOf("Omega Complexity"), -1) << extra.Label1->text().toStdString();
    ExpectLaidOut(&extra, extra.size(), "extra-information pop-up");
    SaveScreenshot(&extra, "explorer-extra-info-eigen");
}

}  // namespace
