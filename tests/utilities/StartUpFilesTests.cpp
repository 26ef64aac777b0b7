// The start-up files of the utilities window: the notes of the ROI pages,
// the Brodmann-area list and the electrode viewer's template volume. Each
// missing file gives its own message; the other steps run all the same.
#include <QListWidget>
#include <QTextBrowser>

#include "uElectrodePages.h"
#include "uRoiPages.h"
#include "uViewEl1.h"
#include "UtilsFixture.h"

TEST_F(UtilsWindowFixture, EachMissingStartUpFileGivesOneMessageAndTheOtherStepsRun) {
    const std::string notes = std::string(STOMIRA_SOURCE_DIR) + "/utilities/notes/";
    struct Case {
        std::string folder, file;
        std::string replacement;  // "" removes the file
        std::string message;      // the start of the message
    };
    const std::vector<Case> cases = {
        {ExeDir, "!!ROIhelp01.rtf", "", "Can't open "},
        {ExeDir, "!!ROIhelp03.rtf", "", "Can't open "},
        {ExeDir, "!!ROIhelp05.rtf", "", "Can't open "},
        {ExeDir, "!!BrodmannAreasList42Distinct.txt", "", ""},
        {SysDir, "MNI152T2.raw", "", "Can't open "},
        {SysDir, "MNI152T2.raw", std::string(7109136, '\x10'), "Can't read "},
    };
    // Everything in place: no message, every step done.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(w->RoiMaker1Page->RichEditRoi->toPlainText().isEmpty());
    EXPECT_GT(w->RoiMaker2Page->ListBAleft->count(), 0);
    EXPECT_TRUE(ViewerVolumeLoaded());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (c.replacement.empty() ? " missing" : " short"));
        delete w;
        const std::string path = c.folder + c.file;
        const std::string kept = path + ".kept";
        std::filesystem::rename(path, kept);
        if (!c.replacement.empty()) WriteTextFile(path, c.replacement);
        ui.messages.clear();
        w = CreateUtilitiesWindows();
        w->SetJobProgress(&progress);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].rfind(c.message, 0), 0u) << ui.messages[0];
        EXPECT_NE(ui.messages[0].find(path), std::string::npos) << ui.messages[0];

        const bool notesOk[3] = {c.file != "!!ROIhelp01.rtf", c.file != "!!ROIhelp03.rtf",
                                 c.file != "!!ROIhelp05.rtf"};
        EXPECT_EQ(!w->RoiMaker1Page->RichEditRoi->toPlainText().isEmpty(), notesOk[0]);
        EXPECT_EQ(!w->RoiMaker2Page->RichEditRoi3->toPlainText().isEmpty(), notesOk[1]);
        EXPECT_EQ(!w->RoiMaker3Page->RichEditRoi5->toPlainText().isEmpty(), notesOk[2]);
        const bool listsOk = c.file != "!!BrodmannAreasList42Distinct.txt";
        EXPECT_EQ(w->RoiMaker2Page->ListBAleft->count() > 0, listsOk);
        EXPECT_EQ(w->RoiMaker2Page->ListBAright->count() > 0, listsOk);
        const bool volumeOk = c.file != "MNI152T2.raw";
        EXPECT_EQ(ViewerVolumeLoaded(), volumeOk);
        EXPECT_EQ(ViewerPicture().size(), QSize(ViewerWidth, ViewerHeight));

        // Without its volume the viewer answers a load with the start-up message.
        if (!volumeOk) {
            WriteTextFile(Data("one.sxyz"), "1\n0 0 0 Cz\n");
            const std::string startUpMessage = ui.messages[0];
            w->ElectrViewerPage->ShowFile(QString::fromStdString(Data("one.sxyz")));
            ASSERT_EQ(ui.messages.size(), 2u);
            EXPECT_EQ(ui.messages[1], startUpMessage);
            EXPECT_EQ(w->ElectrViewerPage->EviewerLst->count(), 0);
        }
        std::filesystem::remove(path);
        std::filesystem::rename(kept, path);
    }
}
