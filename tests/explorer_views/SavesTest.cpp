// The views' saves never replace a file the session shows: the EEG/ERP text
// and the source images are read a page at a time while they are shown.
#include <QListWidget>

#include <functional>

#include "LabeledEdit.h"
#include "OutputConflicts.h"
#include "ViewsFixture.h"

namespace {

using ViewSaves = ViewsFixture;

// A one-frame series with a single voxel at 3, thresholded at 2, leaves the table with rows, so
// every save has something to write.
TEST_F(ViewSaves, NoSaveReplacesAFileTheSessionShows) {
    Start();
    std::vector<float> image(VoxelCount, 0.0f);
    image[10] = 3;
    MakeSeries(1, image);
    SV().ShowSeriesFrame(1);
    MaxMin().ThreshTxt->setText("2");
    MaxMin().GoClick();
    ASSERT_GT(MaxMin().ListBox1->count(), 1);

    const std::string eeg = sys.File("subject.txt"), stmx = sys.File("subject.stmx");
    WriteTextFile(eeg, "1 2 3\r\n");
    WriteTextFile(stmx, "frames");
    w->Session.EEGFileName = eeg;
    w->Session.StmxFileName = stmx;

    struct Case {
        const char* what;
        std::function<void()> save;
    };
    const std::vector<Case> cases = {
        {"the slices picture", [&] { SV().SaveImage1Click(); }},
        {"the all-slices picture", [&] { All().Save1Click(); }},
        {"the colour bar picture", [&] { Eeg().SavImgClick(); }},
        {"a colour scale", [&] { Eeg().SavPalClick(); }},
        {"the supra-threshold table", [&] { MaxMin().SaveClick(); }},
        {"the Talairach labels", [&] { SV().ToolButton17Click(); }},
    };
    // Each save is aimed at each file the session shows.
    for (const Case& c : cases)
        for (const std::string& shown : {eeg, stmx}) {
            SCOPED_TRACE(std::string(c.what) + " over " + shown);
            ui.messages.clear();
            // The queued answer makes the save dialog return the shown file's name.
            ui.saveFileAnswers.push_back({true, shown});
            c.save();
            // The only result is one message naming the file, and neither file's content changes.
            EXPECT_EQ(ui.messages, std::vector<std::string>{OutputReplacesInputMessage(shown, shown)});
            EXPECT_EQ(ReadWholeFile(eeg), "1 2 3\r\n");
            EXPECT_EQ(ReadWholeFile(stmx), "frames");
        }
    // Other names are written as before.
    ui.messages.clear();
    // A name that no session file uses is saved with no message.
    ui.saveFileAnswers.push_back({true, sys.File("table.csv")});
    MaxMin().SaveClick();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(FileExists(sys.File("table.csv")));
}

}  // namespace
