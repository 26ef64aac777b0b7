// The utilities main window: pages, tool bar, last folder, drops, help images,
// closing during a job.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include "JobGuard.h"
#include "uEegToStmxPage.h"
#include "uPageControl.h"
#include "uTmxPage.h"
#include "UtilsFixture.h"

TEST_F(UtilsWindowFixture, StartsWithTheTwentyPagesInOrderAndPageZeroSelected) {
    // ASSERT rather than EXPECT, so the caption loop below never asks for a page index the control
    // does not have.
    ASSERT_EQ(w->PageControl1->count(), 20);
    const char* captions[20] = {"Electrode names to coordinates", "Registering real electrodes", "Electrodes viewer",
                                "Electrode coordinates to transformation matrix", "EEG/ERPs to sTOMIRA",
                                "EEGs to cross spectrum", "Cross spectra to sTOMIRA", "Averager",
                                "Baseline correction", "Filtering Time/Electrodes", "Format converter",
                                "ROI maker 1", "ROI maker 2", "ROI maker 3", "sTOMIRA to ROIs", "Connectivity 1",
                                "Time-varying cross-spectra", "View time-varying cross-spectrum",
                                "Time-varying cross-spectra to sTOMIRA", "Connectivity2"};
    // The index is streamed with each failure so a wrong caption names its tab.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(w->PageControl1->Caption(i).toStdString(), captions[i]) << i;
    EXPECT_EQ(w->PageControl1->CurrentIndex(), 0);
    // Pointers are compared as QWidget so the page at index 3 must be the very TmxPage object, not
    // just a page with the right caption.
    EXPECT_EQ(w->PageControl1->Page(3), static_cast<QWidget*>(w->TmxPage));
    EXPECT_EQ(w->PageControl1->Page(4), static_cast<QWidget*>(w->EegPage));
    EXPECT_EQ(w->PageControl1->TabButton(4)->statusTip(), "Compute sTOMIRA from EEG/ERPs");
    EXPECT_EQ(w->windowTitle(), "sTOMIRA/eTOMIRA utilities");
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->RefreshButt->text(), "Refresh");
    EXPECT_EQ(w->RefreshButt->statusTip(), "Refresh folders/files");
    // isVisibleTo is relative to the page, so the check holds although this test never shows the
    // window.
    EXPECT_FALSE(w->TmxPage->Panel8->isVisibleTo(w->TmxPage));
    EXPECT_EQ(w->ShellTreeView1->statusTip().toStdString(),
              "Browse. Drag&drop folders (behavior highly dependent on \"Include subfolders\" option & \"File "
              "mask\") ");
    EXPECT_EQ(w->EegPage->FNtm3->Edit->statusTip(), "Drop transformation matrix here");
    // Choosing a tab shows its page.
    w->PageControl1->TabButton(4)->click();
    EXPECT_EQ(w->PageControl1->CurrentIndex(), 4);
}

TEST_F(UtilsWindowFixture, ToolButtonsToggleRowsWidthAndStyle) {
    // The window is shown at a fixed size and awaited, so the selector's rows and button geometry
    // are laid out before any height or edge is measured.
    w->resize(900, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    TPageControl* pc = w->PageControl1;
    ASSERT_TRUE(pc->MultiLine());
    // Multiline is the starting state; its height is the baseline for both the one-row and
    // restored checks.
    const int multiHeight = pc->SelectorHeight();
    w->ToolButton6->click();
    EXPECT_FALSE(pc->MultiLine());
    // The caption names what the next click will do, so with multiline off it offers "TurnOn".
    EXPECT_EQ(w->ToolButton6->text(), "Multiline:TurnOn");
    // Twenty captions need several rows; one row is lower.
    EXPECT_LT(pc->SelectorHeight(), multiHeight);
    w->ToolButton6->click();
    EXPECT_EQ(w->ToolButton6->text(), "Multiline:TurnOff");
    EXPECT_EQ(pc->SelectorHeight(), multiHeight);

    // Full width: the first row's buttons reach the right edge.
    const int raggedRight = pc->TabButton(0)->geometry().right();
    w->ToolButton10->click();
    EXPECT_FALSE(pc->RaggedRight());
    EXPECT_EQ(w->ToolButton10->text(), "FullButtonWidth:TurnOff");
    // GE because in ragged mode the first button may already reach the edge.
    EXPECT_GE(pc->TabButton(0)->geometry().right(), raggedRight);
    w->ToolButton10->click();
    EXPECT_EQ(w->ToolButton10->text(), "FullButtonWidth:TurnOn");

    // Each pair is the style after one more click and the caption offering the next one: from
    // Buttons the clicks give FlatButtons, Tabs, then Buttons again, so three clicks return to the
    // start.
    const std::vector<std::pair<TTabStyle, const char*>> cycle = {
        {TTabStyle::FlatButtons, "ChangeTo:Tabs"},
        {TTabStyle::Tabs, "ChangeTo:3D-Buttons"},
        {TTabStyle::Buttons, "ChangeTo:FlatButtons"}};
    EXPECT_EQ(pc->Style(), TTabStyle::Buttons);
    for (const auto& [style, caption] : cycle) {
        w->ToolButton12->click();
        EXPECT_EQ(pc->Style(), style);
        EXPECT_EQ(w->ToolButton12->text().toStdString(), caption);
    }
}

TEST_F(UtilsWindowFixture, LastFolderIsRestoredAndWrittenAtClose) {
    // No file: the tree starts at the default folder; the window writes the
    // tree's folder when it closes.
    EXPECT_FALSE(FileExists(ExeDir + "LastFolder1.txt"));
    w->SetTreePath(QString::fromStdString(install->Data()));
    ASSERT_TRUE(w->close());
    // The written folder drops the trailing separator and ends in CRLF; a Data() of "/x/data/" is
    // stored as "/x/data\r\n".
    EXPECT_EQ(ReadWholeFile(ExeDir + "LastFolder1.txt"), install->Data().substr(0, install->Data().size() - 1) + "\r\n");
    // Deleting the window makes the next CreateUtilitiesWindows read the file again at start.
    delete w;

    // The next start opens there.
    w = CreateUtilitiesWindows();
    // The new window gets the fixture's progress object again.
    w->SetJobProgress(&progress);
    // TreeFolder has no trailing separator, so one is appended before comparing with Data().
    EXPECT_EQ(w->TreeFolder() + "/", install->Data());

    // A stored folder that no longer exists is ignored.
    delete w;
    WriteTextFile(ExeDir + "LastFolder1.txt", install->Root() + "gone\r\n");
    w = CreateUtilitiesWindows();
    // ReadLastFolder still returns the stored line without its CRLF; only the tree refuses to go
    // there.
    EXPECT_EQ(w->ReadLastFolder().toStdString(), install->Root() + "gone");
    EXPECT_NE(w->TreeFolder(), install->Root() + "gone");
    // Skipping a missing folder raises no message.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(UtilsWindowFixture, CloseIsRefusedWhileAJobRuns) {
    w->show();
    {
        // While the guard lives the window is disabled and a close is refused; once the scope ends
        // the window is enabled and closes.
        TJobGuard guard(w);
        EXPECT_FALSE(w->isEnabled());
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->close());
}

TEST_F(UtilsWindowFixture, DropsFromTheBrowserFillTheFileListAndItsCounter) {
    std::filesystem::create_directories(Data("sub"));
    for (const char* f : {"a.txt", "b.txt", "c.asc", "sub/d.txt"}) WriteTextFile(Data(f), "1\n");
    // Four entries: the three files and the folder sub.
    Browse(install->Data(), 4);  // a.txt, b.txt, c.asc, sub
    TFileListBox* box = w->EegPage->EEGlstBox;
    QPlainTextEdit* memo = box->Memo;
    EXPECT_EQ(box->Counter->text(), "0");

    // A folder from the list adds nothing without "Include subfolders".
    Select({"sub"});
    box->DropFrom(w->ShellListView1);
    EXPECT_EQ(memo->toPlainText(), "");

    // Files from the list: only those matching the mask's extension.
    Select({"a.txt", "c.asc", "b.txt"});
    box->DropFrom(w->ShellListView1);
    // c.asc is left out by the mask's extension, so two lines are added.
    EXPECT_EQ(box->Lines(), QStringList({QString::fromStdString(Data("a.txt")), QString::fromStdString(Data("b.txt"))}));
    EXPECT_EQ(box->Counter->text(), "2");

    // The tree's folder: its own files; with subfolders also theirs; lines are only appended.
    box->DropFrom(w->ShellTreeView1);
    // The tree's folder adds its own a.txt and b.txt: 2 + 2 = 4, and sub/d.txt is not taken while
    // subfolders are off.
    EXPECT_EQ(box->Counter->text(), "4");
    box->SubfoldersChk->setChecked(true);
    Select({"sub"});
    box->DropFrom(w->ShellListView1);
    EXPECT_EQ(box->Lines().back().toStdString(), Data("sub/d.txt"));
    // With subfolders on, dropping sub adds d.txt: 4 + 1 = 5.
    EXPECT_EQ(box->Counter->text(), "5");

    // The same files dropped again are listed again.
    Select({"a.txt"});
    box->DropFrom(w->ShellListView1);
    box->DropFrom(w->ShellListView1);
    // Two drops of a.txt add two equal lines: 5 + 2 = 7, at indexes 5 and 6.
    EXPECT_EQ(box->Counter->text(), "7");
    EXPECT_EQ(box->Lines()[5], box->Lines()[6]);

    // Anything else is no source.
    box->DropFrom(w->EegPage->GoButt3);
    EXPECT_EQ(box->Counter->text(), "7");

    box->ClearButt->click();
    EXPECT_EQ(memo->toPlainText(), "");
    // Clearing empties the text and resets the counter to "0" as well.
    EXPECT_EQ(box->Counter->text(), "0");
}

TEST_F(UtilsWindowFixture, MatrixFieldTakesOneFileAndRefusesRoiMatrices) {
    for (const char* f : {"m.spinv", "x.ROIspinv", "y.roispinv"}) WriteTextFile(Data(f), "1\n");
    Browse(install->Data(), 3);
    TMatrixFileField* field = w->EegPage->FNtm3;

    // A single-name field takes only a selection of exactly one file.
    Select({"m.spinv", "y.roispinv"});  // two files: nothing changes
    field->DropFrom(w->ShellListView1);
    EXPECT_EQ(field->text(), "");
    Select({"m.spinv"});
    field->DropFrom(w->ShellTreeView1);  // the tree is no source for single names
    EXPECT_EQ(field->text(), "");
    field->DropFrom(w->ShellListView1);
    // The field holds the full path, not the bare name.
    EXPECT_EQ(field->text().toStdString(), Data("m.spinv"));
    EXPECT_TRUE(ui.messages.empty());

    Select({"x.ROIspinv"});
    field->DropFrom(w->ShellListView1);
    EXPECT_EQ(field->text(), "");
    // The ".ROIspinv" name is refused with two messages, and the field stays empty.
    EXPECT_EQ(ui.messages,
              (std::vector<std::string>{"Drop here a normal transformation matrix, no ROIs allowed here.",
                                        "Use the module \"sTOMIRA to ROI\" to extract ROIs from sTOMIRA files."}));

    // Other letter case is a normal name.
    Select({"y.roispinv"});
    field->DropFrom(w->ShellListView1);
    // Lowercase ".roispinv" is taken, and no message is added beyond the earlier two.
    EXPECT_EQ(field->text().toStdString(), Data("y.roispinv"));
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(UtilsWindowFixture, ListDoubleClickOpensFoldersOnly) {
    std::filesystem::create_directories(Data("inner"));
    WriteTextFile(Data("inner/z.txt"), "1\n");
    WriteTextFile(Data("f.txt"), "1\n");
    Browse(install->Data(), 2);
    auto* model = w->ShellListView1->model();
    QModelIndex root = w->ShellListView1->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r) {
        QModelIndex idx = model->index(r, 0, root);
        // Double-clicking a file leaves the tree's folder unchanged.
        if (model->data(idx).toString() == "f.txt") w->ShellListView1DblClick(idx);
    }
    EXPECT_EQ(w->TreeFolder() + "/", install->Data());
    for (int r = 0; r < model->rowCount(root); ++r) {
        QModelIndex idx = model->index(r, 0, root);
        if (model->data(idx).toString() == "inner") w->ShellListView1DblClick(idx);
    }
    EXPECT_EQ(w->TreeFolder(), Data("inner"));
    // The list fills after the folder change, so its count is polled until it shows inner's one
    // file, z.txt.
    ASSERT_TRUE(WaitUntil([&] { return ListCount() == 1; }));
}

TEST_F(UtilsWindowFixture, HelpImagesGrowWhilePressedAndOpenTheirTopic) {
    w->show();
    THelpImage* image = w->TmxPage->HelpImage2;
    EXPECT_EQ(image->toolTip(), "Explain");
    EXPECT_EQ(image->size(), QSize(32, 32));
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Pressed, the image grows by 10 pixels, from 32 to 42.
    EXPECT_EQ(image->size(), QSize(42, 42));
    // Released inside: back to its size, and a click, which without the help
    // viewer shows "Can't help".
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(image->size(), QSize(32, 32));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't help"});
    // Pressed, then left: no click.
    QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(image, &leave);
    // Leaving while pressed shrinks it back at once, and the release that follows outside gives no
    // click.
    EXPECT_EQ(image->size(), QSize(32, 32));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(ui.messages.size(), 1u);

    // With a viewer in its folder, the page's topic is handed to it.
    std::filesystem::create_directories(ParentDir + "333-sTmxHelpProg");
    const std::string viewer = ParentDir + "333-sTmxHelpProg/StmxHelp1";
    const std::string record = install->Root() + "topic.txt";
    // The viewer is a shell script that writes its first argument to a record file, so the test
    // can read which topic it was handed.
    WriteTextFile(viewer, "#!/bin/sh\necho \"$1\" > '" + record + "'\n");
    // owner_all includes execute, so the script can be launched.
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    image->HelpImageClick();
    // With a viewer present no "Can't help" is added.
    EXPECT_EQ(ui.messages.size(), 1u);
    // The viewer runs as its own process, so the record is polled; this page's image hands over
    // "0005/0005.htm".
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(record) == "0005/0005.htm\n"; }));
    // The other images' topics are read directly, without launching the viewer.
    EXPECT_EQ(w->HelpImage1->Topic(), "0003/0003.htm");
    EXPECT_EQ(w->Image1->Topic(), "0013/0013.htm");
    EXPECT_EQ(w->Image2->Topic(), "0019/0019.htm");
}

TEST_F(UtilsWindowFixture, DropsFromOutsideTheBrowserAreRefused) {
    // Text or files dragged from another program: not taken, and not pasted
    // into the list as text either.
    QMimeData mime;
    mime.setText("/etc/passwd");
    mime.setUrls({QUrl::fromLocalFile("/etc/passwd")});
    QPlainTextEdit* memo = w->EegPage->EEGlstBox->Memo;
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enter);
    // Mime data from outside, with both text and a file URL, is not accepted when the drag enters
    // the list.
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
    // Sending the drop anyway neither lists the file nor pastes its text.
    EXPECT_EQ(memo->toPlainText(), "");
    QLineEdit* field = w->EegPage->FNtm3->Edit;
    QDropEvent drop2(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop2);
    // The matrix field ignores the same drop.
    EXPECT_EQ(field->text(), "");
}

TEST_F(UtilsWindowFixture, StartUpReadsTheBrodmannAreasBesideTheProgram) {
    EXPECT_EQ(w->RoiCount, 0);
    // The number of set bits equals the number of synthetic areas, and the loop below checks each
    // one, so no other area is set.
    EXPECT_EQ(static_cast<int>(w->BrodmannSet.count()), static_cast<int>(SynthAreas().size()));
    for (int area : SynthAreas()) EXPECT_TRUE(w->BrodmannSet.test(static_cast<size_t>(area))) << area;
    // Without the list the window opens all the same, after the message.
    delete w;
    // With the list beside the program removed, the next window must start without it.
    std::filesystem::remove(ExeDir + "!!BrodmannAreasList42Distinct.txt");
    w = CreateUtilitiesWindows();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("!!BrodmannAreasList42Distinct.txt"), std::string::npos) << ui.messages[0];
    // Exactly one message names the missing file, and the window still builds all twenty pages.
    EXPECT_EQ(w->PageControl1->count(), 20);
}
