// The file tree window: the folder tree and file list, opening files from
// them, the two file lists with their drops and sorting, and the window's
// settings file.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>

#include "ExplorerFixture.h"
#include "LayoutCheck.h"
#include "MemoLines.h"
#include "WaitFor.h"
#include "uTree3.h"

namespace {

using TreeWindow = ExplorerFixture;

// The tree at `folder`, the list of that folder read.
void ShowFolder(TTreeForm& tree, const std::string& folder) {
    ASSERT_TRUE(tree.SetTreePath(folder));
    ASSERT_TRUE(WaitUntil([&] { return tree.ListLoaded(); })) << folder;
}

std::vector<std::string> Lines(QPlainTextEdit* memo) { return MemoLinesStd(memo); }

void Touch(const std::string& f) { WriteTextFile(f, "1\r\n"); }

TEST_F(TreeWindow, DoubleClickAndDragOntoTheMainWindowOpenFilesInListOrder) {
    Start();
    TTreeForm& tree = *w->TreeForm;
    const std::string dir = sys.File("caps/");
    std::filesystem::create_directories(dir + "sub");
    WriteSxyz(dir + "b.sxyz", 4);
    WriteSxyz(dir + "a.sxyz", 3);
    ShowFolder(tree, dir);
    std::vector<std::string> listed = tree.ListedPaths();
    ASSERT_EQ(listed.size(), 3u);
    std::vector<std::string> files;
    for (const std::string& p : listed)
        if (p != dir + "sub") files.push_back(p);

    // Only the list is a source the main window takes.
    EXPECT_TRUE(w->FormDragOver(tree.ShellListView1));
    EXPECT_FALSE(w->FormDragOver(tree.ShellTreeView1));
    EXPECT_FALSE(w->FormDragOver(tree.MemoA));

    // Selected in the other order: opened in list order, the folder skipped.
    tree.SelectListItems({listed[2], listed[1], listed[0]});
    views.Calls.clear();
    w->FormDragDrop(tree.ShellListView1);
    EXPECT_EQ(views.CallsOf("ThreeDsurf1.f3Dsurf.LoadElectrodes"),
              (std::vector<std::string>{"ThreeDsurf1.f3Dsurf.LoadElectrodes(" + files[0] + ")",
                                        "ThreeDsurf1.f3Dsurf.LoadElectrodes(" + files[1] + ")"}));
    EXPECT_EQ(S().ElectrodeFileName, files[1]);
    EXPECT_EQ(S().NumElectrodes, files[1] == dir + "b.sxyz" ? 4 : 3);
    // A drag from the tree opens nothing.
    views.Calls.clear();
    w->FormDragDrop(tree.ShellTreeView1);
    EXPECT_TRUE(views.Calls.empty());

    // A double click opens a file, or makes a folder the tree's folder.
    auto* model = qobject_cast<QFileSystemModel*>(tree.ShellListView1->model());
    tree.ShellListView1DblClick(model->index(QString::fromStdString(dir + "a.sxyz")));
    EXPECT_EQ(S().ElectrodeFileName, dir + "a.sxyz");
    EXPECT_EQ(S().NumElectrodes, 3);
    tree.ShellListView1DblClick(model->index(QString::fromStdString(dir + "sub")));
    EXPECT_EQ(tree.TreeFolder(), dir + "sub");
}

TEST_F(TreeWindow, FilterAndDropsIntoTheLists) {
    Start();
    TTreeForm& tree = *w->TreeForm;
    const std::string dir = sys.File("data/");
    std::filesystem::create_directories(dir + "sub/deeper");
    for (const char* f : {"a.stmx", "b.txt", "C.STMX", "sub/c.stmx", "sub/deeper/d.stmx", "sub/e.txt"})
        Touch(dir + f);
    ShowFolder(tree, dir);

    // Filter "*.stmx": folders and the files of that extension (any case).
    tree.FilterComboBox1->setCurrentIndex(4);
    ASSERT_EQ(tree.FilterMask(), "*.stmx");
    ASSERT_TRUE(WaitUntil([&] { return tree.ListLoaded() && tree.ListedPaths().size() == 3; }));
    std::vector<std::string> listed = tree.ListedPaths();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{dir + "C.STMX", dir + "a.stmx", dir + "sub"}));

    // From the tree, subfolders included: every ".stmx" below the folder.
    tree.IncldSubFlderChk->setChecked(true);
    EXPECT_TRUE(tree.MemoADragOver(tree.ShellTreeView1));
    tree.MemoADragDrop(tree.ShellTreeView1);
    EXPECT_EQ(Lines(tree.MemoA), (std::vector<std::string>{dir + "C.STMX", dir + "a.stmx", dir + "sub/c.stmx",
                                                           dir + "sub/deeper/d.stmx"}));
    EXPECT_EQ(tree.NumLinesA->text(), "NumLines=4");

    // From the list without subfolders: the selected files only, in list order.
    tree.IncldSubFlderChk->setChecked(false);
    tree.SelectListItems({dir + "a.stmx", dir + "sub", dir + "C.STMX"});
    std::vector<std::string> files, withFolder;
    for (const std::string& p : tree.ListedPaths()) {
        if (p == dir + "sub") {
            withFolder.insert(withFolder.end(), {dir + "sub/c.stmx", dir + "sub/deeper/d.stmx"});
        } else {
            files.push_back(p);
            withFolder.push_back(p);
        }
    }
    tree.MemoBDragDrop(tree.ShellListView1);
    EXPECT_EQ(Lines(tree.MemoB), files);
    // With subfolders the selected folder is searched too (all its files of the mask).
    tree.IncldSubFlderChk->setChecked(true);
    tree.ClearBClick();
    EXPECT_EQ(tree.NumLinesB->text(), "NumLines=0");
    tree.MemoBDragDrop(tree.ShellListView1);
    EXPECT_EQ(Lines(tree.MemoB), withFolder);

    // "All files": every file.
    tree.FilterComboBox1->setCurrentIndex(0);
    tree.ClearAClick();
    tree.MemoADragDrop(tree.ShellTreeView1);
    EXPECT_EQ(Lines(tree.MemoA).size(), 6u);

    // Other sources are not taken.
    EXPECT_FALSE(tree.MemoADragOver(w->MdiArea));
    tree.MemoADragDrop(w->MdiArea);
    EXPECT_EQ(Lines(tree.MemoA).size(), 6u);
}

TEST_F(TreeWindow, SortingDropsBlankLinesAndIgnoresCaseInBothLists) {
    Start();
    TTreeForm& tree = *w->TreeForm;
    for (QPlainTextEdit* memo : {tree.MemoA, tree.MemoB}) {
        memo->setPlainText("/d/b.txt\n\n/d/C.txt\n/d/a.txt\n\n");
        memo == tree.MemoA ? tree.SortAClick() : tree.SortBClick();
        EXPECT_EQ(Lines(memo), (std::vector<std::string>{"/d/a.txt", "/d/b.txt", "/d/C.txt"}));
    }
    EXPECT_EQ(tree.NumLinesB->text(), "NumLines=3");
    tree.MemoA->clear();
    tree.SortAClick();
    EXPECT_TRUE(Lines(tree.MemoA).empty());
}

TEST(ListFileKind, ByTheExtensionsOfTheNonEmptyLines) {
    struct Case {
        std::vector<std::string> lines;
        bool empty, uniform;
        int kind;
    } cases[] = {
        {{}, true, true, 0},
        {{"", "", ""}, true, true, 0},
        {{"/d/a.TXT", "", "/d/b.TXT"}, false, true, 1},
        {{"/d/a.txt", "/d/b.TXT"}, false, false, 0},  // the extensions differ in case
        {{"/d/a.asc"}, false, true, 1},
        {{"/d/x.erp", "/d/y.erp"}, false, true, 1},
        {{"/d/a.stmx", "/d/b.stmx"}, false, true, 2},
        {{"/d/a.STMX3"}, false, true, 2},
        {{"/d/a.crss"}, false, true, 3},
        {{"/d/a.sxyz", "/d/b.sxyz"}, false, true, 0},
        {{"/d/a.stmx", "/d/b.crss", "/d/c.stmx"}, false, false, 0},
        {{"/d.v2/subject"}, false, true, 0},
    };
    for (const Case& c : cases) {
        const TListKind k = ListFileKind(c.lines);
        EXPECT_EQ(k.Empty, c.empty) << c.lines.size();
        if (c.empty) continue;
        EXPECT_EQ(k.Uniform, c.uniform) << c.lines[0];
        EXPECT_EQ(k.Kind, c.kind) << c.lines[0];
    }
}

TEST_F(TreeWindow, LastFolderFileRestoresTheLayoutAsSavedOrTheDefault) {
    const std::string folder = sys.File("kept");
    std::filesystem::create_directories(folder);
    const TTreeLayout defaults;
    struct Case {
        std::string line2;
        TTreeLayout layout;
    } cases[] = {
        {"100 200 300 800 600", {100, 200, 300, 800, 600}},
        {"100 x 300 800 600", defaults},    // unreadable: the default layout
        {"100 40 300 800 600", defaults},   // a width below 50
        {"100 200 300", defaults},          // too few
    };
    for (const Case& c : cases) {
        WriteTextFile(File("LastFolder3.txt"), folder + "\r\n" + c.line2 + "\r\n");
        Start();
        const TTreeLayout l = w->TreeForm->CurrentLayout();
        EXPECT_EQ(w->TreeForm->TreeFolder(), folder) << c.line2;
        EXPECT_EQ(std::vector<int>({l.Panel3, l.Panel1, l.GroupBox1, l.Width, l.Height}),
                  std::vector<int>({c.layout.Panel3, c.layout.Panel1, c.layout.GroupBox1, c.layout.Width,
                                    c.layout.Height}))
            << c.line2;
        delete w;
        w = nullptr;
        // Written back as it is: a restart does not shrink the window.
        const std::string saved = std::to_string(c.layout.Panel3) + " " + std::to_string(c.layout.Panel1) + " " +
                                  std::to_string(c.layout.GroupBox1) + " " + std::to_string(c.layout.Width) + " " +
                                  std::to_string(c.layout.Height);
        EXPECT_EQ(ReadWholeFile(File("LastFolder3.txt")), folder + "\r\n" + saved + "\r\n") << c.line2;
    }
    // Without the file: the home folder.
    std::filesystem::remove(File("LastFolder3.txt"));
    Start();
    EXPECT_EQ(w->TreeForm->TreeFolder(), QDir::homePath().toStdString());
}

// The window's bar and the lists' bars wrap their buttons into rows: all in
// sight at the design size and in a tile of the main window (1366 x 728),
// where the wrapped ones work; narrowing the window takes the room from the
// lists first, so the file list keeps its names and sizes in sight.
TEST_F(TreeWindow, ToolBarsKeepEveryButtonInSightInATile) {
    Start();
    w->show();
    QCoreApplication::processEvents();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 728);
    w->Openfileexplorer1Click();
    TTreeForm& tree = *w->TreeForm;
    tree.MemoA->setPlainText("c.txt\nb.txt\na.txt");
    ExpectLaidOut(&tree, {914, 643}, "file tree window");
    ExpectLaidOut(&tree, {616, 451}, "file tree window in a tile");
    SaveScreenshot(tree.MdiWindow(), "explorer-file-tree-tile");
    EXPECT_EQ(tree.NumLinesA->parentWidget()->objectName(), "GroupBox1BarRow2");
    EXPECT_EQ(tree.NumLinesA->text(), "NumLines=3");
    QTest::mouseClick(tree.SortA, Qt::LeftButton);
    EXPECT_EQ(Lines(tree.MemoA), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // DefaultLayout, on the row below the window's bar, gives the window its
    // default size again.
    EXPECT_EQ(tree.DefaultLayout->parentWidget()->objectName(), "ToolBar1Row2");
    QTest::mouseClick(tree.DefaultLayout, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.size(), QSize(914, 643));
    const QToolBar* row2 = tree.findChild<QToolBar*>("ToolBar1Row2");
    EXPECT_TRUE(row2 && !row2->isVisible());
}

TEST_F(TreeWindow, MinimisedItIsHiddenAndTheFileExplorerItemShowsIt) {
    Start();
    QMdiSubWindow* sub = w->TreeForm->MdiWindow();
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->isHidden());
    w->Openfileexplorer1Click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sub->isHidden());
    EXPECT_FALSE(sub->isMinimized());
    w->TreeForm->SetMinimisedState();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sub->isHidden());
}

}  // namespace
