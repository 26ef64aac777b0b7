// Pages 7 and 8: what the file lists show under each filter, what drops add
// to the lists, Sort, the line counters and "LastFolder5.txt".
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QGroupBox>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include "SnpmFixture.h"

namespace {
TEST(FileListRules, PageSevenMatchesTheMaskRestAnywherePageEightComparesExtensions) {
    struct Case {
        const char* mask;
        const char* path;
        bool folder;
        bool page7, page8;
    };
    const Case cases[] = {
        {"*.stmx", "/d/x.stmx", false, true, true},
        {"*.stmx", "/d/x.STMX", false, false, true},
        {"*.stmx", "/d/x.stmx3", false, true, false},
        {"*.stmx", "/d/a.stmx/b.txt", false, true, false},
        {"*.stmx", "/d/x.txt", false, false, false},
        {"*.stmx", "/d/plain", true, true, true},
        {"*.*", "/d/anything", false, true, true},
        {"*.txt", "/d/q.txt.bak", false, true, false},
        {"*-ROItotCoh.txt", "/d/s1-ROItotCoh.txt", false, true, true},
        {"*-ROItotCoh.txt", "/d/s1-ROIinstCoh.txt", false, false, true},
        {"*.crss", "/d/s.Crss", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.path);
        EXPECT_EQ(ShellListView1AddFolder(c.mask, c.path, c.folder), c.page7);
        EXPECT_EQ(ShellListView2AddFolder(c.mask, c.path, c.folder), c.page8);
    }
}

TEST(FileListRules, SortIgnoresCaseKeepsEqualNamesInOrderAndDropsEmptyLines) {
    EXPECT_EQ(SortedMemoLines({"b", "", "A", "a", "B", "c"}), (QStringList{"A", "a", "b", "B", "c"}));
    EXPECT_EQ(SortedMemoLines({"", ""}), QStringList{});
}

struct ListsFixture : SnpmWindowFixture {
    void SetUp() override {
        SnpmWindowFixture::SetUp();
        MakeFiles({"x.stmx", "y.stmx3", "z.txt", "W.STMX", "q.txt.bak", "f.stmx/in.txt", "plain/p1.stmx",
                   "plain/deeper/p2.stmx", "plain/p3.txt"});
    }
    std::vector<std::string> Shown(TFilesPage* page) {
        std::vector<std::string> names;
        for (int r = 0; r < page->ListRowCount(); ++r)
            names.push_back(page->ListRowPath(r).toStdString().substr(install->Data().size()));
        return names;
    }
    void Browse(TFilesPage* page, const std::string& folder, int filter, int rows) {
        page->SetFilterIndex(filter);
        ASSERT_TRUE(page->SetTreePath(QString::fromStdString(folder)));
        ASSERT_TRUE(WaitForList(page, rows)) << page->ListRowCount() << " rows";
    }
};

TEST_F(ListsFixture, FilterBoxesAndWhatTheListsShow) {
    ASSERT_EQ(w->FilterComboBox1->count(), 19);
    ASSERT_EQ(w->FilterComboBox2->count(), 7);
    EXPECT_EQ(w->FilterComboBox1->itemText(6).toStdString(), "Cross-spectrum files (*.crss)");
    EXPECT_EQ(w->FilterComboBox1->itemText(13).toStdString(), "*-ROItotCoh.txt");
    EXPECT_EQ(w->FilterComboBox1->currentIndex(), 0);
    EXPECT_EQ(w->FilterComboBox2->currentIndex(), 0);

    Browse(w->TabFiles1, install->Data(), 4, 4);
    EXPECT_EQ(Shown(w->TabFiles1), (std::vector<std::string>{"f.stmx", "plain", "x.stmx", "y.stmx3"}));
    Browse(w->TabFiles2, install->Data(), 4, 4);
    EXPECT_EQ(Shown(w->TabFiles2), (std::vector<std::string>{"f.stmx", "plain", "W.STMX", "x.stmx"}));
    // A new filter applies at once.
    w->FilterComboBox1->setCurrentIndex(1);
    ASSERT_TRUE(WaitForList(w->TabFiles1, 4));
    EXPECT_EQ(Shown(w->TabFiles1), (std::vector<std::string>{"f.stmx", "plain", "q.txt.bak", "z.txt"}));
    w->FilterComboBox1->setCurrentIndex(0);
    ASSERT_TRUE(WaitForList(w->TabFiles1, 7));
    // Inside a folder whose name holds ".stmx" page 7 shows every file.
    Browse(w->TabFiles1, Data("f.stmx"), 4, 1);
    // A double click on a folder takes the tree there; Refresh reads the folder anew.
    Browse(w->TabFiles2, install->Data(), 0, 7);
    QModelIndex plain = w->ShellListView2->model()->index(1, 0, w->ShellListView2->rootIndex());
    w->TabFiles2->ShellListViewDblClick(plain);
    EXPECT_EQ(w->TabFiles2->TreeFolder().toStdString(), Data("plain"));
    ASSERT_TRUE(WaitForList(w->TabFiles2, 3));
    WriteTextFile(Data("plain/new.stmx"), "1");
    w->Refresh2->click();
    EXPECT_TRUE(WaitForList(w->TabFiles2, 4));
}

TEST_F(ListsFixture, DropsFollowTheSourceTheMaskAndIncludeSubfolders) {
    MakeFiles({"roi/a-ROItotCoh.txt", "roi/b.txt", "roi/c.stmx", "roi/sub/d.txt"});
    // From the tree: the extension of the mask counts, not the whole mask.
    Browse(w->TabFiles1, Data("roi"), 13, 2);
    w->TabFiles1->MemoDragDrop(w->MemoA, w->ShellTreeView1);
    EXPECT_EQ(Lines(w->MemoA), (std::vector<std::string>{Data("roi/a-ROItotCoh.txt"), Data("roi/b.txt")}));
    w->IncldSubFlder1Chk->setChecked(true);
    w->TabFiles1->MemoDragDrop(w->MemoA, w->ShellTreeView1);
    EXPECT_EQ(Lines(w->MemoA).size(), 5u);
    EXPECT_EQ(Lines(w->MemoA).back(), Data("roi/sub/d.txt"));
    EXPECT_EQ(w->NumLinesA->text(), "NumLines=5");

    // From the list: selected files whatever the filter, in list order.
    w->ClearA->click();
    EXPECT_EQ(w->NumLinesA->text(), "NumLines=0");
    Browse(w->TabFiles1, install->Data(), 4, 5);  // the folder roi too
    w->TabFiles1->SelectListItems({QString::fromStdString(Data("y.stmx3")), QString::fromStdString(Data("x.stmx"))});
    w->TabFiles1->MemoDragDrop(w->MemoB, w->ShellListView1);
    EXPECT_EQ(Lines(w->MemoB), (std::vector<std::string>{Data("x.stmx"), Data("y.stmx3")}));

    // A selected folder adds its matching files only with "Include subfolders".
    w->TabFiles1->SelectListItems({QString::fromStdString(Data("plain"))});
    w->IncldSubFlder1Chk->setChecked(false);
    w->TabFiles1->MemoDragDrop(w->MemoA, w->ShellListView1);
    EXPECT_TRUE(Lines(w->MemoA).empty());
    w->IncldSubFlder1Chk->setChecked(true);
    w->TabFiles1->MemoDragDrop(w->MemoA, w->ShellListView1);
    EXPECT_EQ(Lines(w->MemoA), (std::vector<std::string>{Data("plain/p1.stmx"), Data("plain/deeper/p2.stmx")}));

    // Each page takes drops only from its own views.
    EXPECT_EQ(w->TabFiles1->SourceOf(w->ShellTreeView2), TDropSource::Other);
    EXPECT_EQ(w->TabFiles2->SourceOf(w->ShellListView2), TDropSource::List);
    Browse(w->TabFiles2, Data("roi"), 0, 4);
    w->TabFiles1->MemoDragDrop(w->MemoB, w->ShellTreeView2);
    w->TabFiles1->MemoDragDrop(w->MemoB, w->MemoA);
    EXPECT_EQ(Lines(w->MemoB).size(), 2u);
    w->TabFiles2->MemoDragDrop(w->MemoB2, w->ShellTreeView2);
    EXPECT_EQ(Lines(w->MemoB2).size(), 3u);
    EXPECT_EQ(w->NumLinesB2->text(), "NumLines=3");
}

// Qt's warnings while it lives (the test's own output untouched).
class TQtWarnings {
public:
    TQtWarnings() {
        Seen().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) Seen().push_back(text.toStdString());
        });
    }
    ~TQtWarnings() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& Seen() {
        static std::vector<std::string> seen;
        return seen;
    }

private:
    QtMessageHandler previous_;
};

// The list's row of a path, in the view's coordinates.
QRect ListRowRect(QTableView* list, const std::string& path) {
    QAbstractItemModel* m = list->model();
    for (int r = 0; r < m->rowCount(list->rootIndex()); ++r) {
        const QModelIndex i = m->index(r, 0, list->rootIndex());
        if (m->data(i, QFileSystemModel::FilePathRole).toString().toStdString() == path) return list->visualRect(i);
    }
    return {};
}

// Browsing with the mouse: a double click on a folder of the list opens it,
// a click in the tree goes back, a click on the list's header sorts, a
// click on a file selects it; Qt reports nothing amiss on the way.
TEST_F(ListsFixture, BrowsingTheFilteredListWithTheMouseRaisesNoQtWarnings) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->ShowOnlyPage(7);
    TQtWarnings warnings;
    QTableView* list = w->ShellListView1;
    Browse(w->TabFiles1, install->Data(), 4, 4);
    for (int round = 0; round < 2; ++round) {
        QHeaderView* header = list->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        const QRect plain = ListRowRect(list, Data("plain"));
        ASSERT_TRUE(plain.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, plain.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, plain.center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, plain.center());
        ASSERT_EQ(w->TabFiles1->TreeFolder().toStdString(), Data("plain"));
        ASSERT_TRUE(WaitForList(w->TabFiles1, round == 0 ? 2 : 3));
        const QRect p1 = ListRowRect(list, Data("plain/p1.stmx"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p1.center());
        ASSERT_EQ(w->TabFiles1->ListSelection().size(), 1u);
        EXPECT_EQ(w->TabFiles1->ListSelection()[0].Path, Data("plain/p1.stmx"));
        // Back up through the tree.
        QTreeView* tree = w->ShellTreeView1;
        const QModelIndex up = tree->currentIndex().parent();
        tree->scrollTo(up);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(up).center());
        ASSERT_EQ(w->TabFiles1->TreeFolder().toStdString() + "/", install->Data());
        ASSERT_TRUE(WaitForList(w->TabFiles1, round == 0 ? 4 : 7));
        // Another filter on the same list.
        w->FilterComboBox1->setCurrentIndex(round == 0 ? 0 : 4);
        ASSERT_TRUE(WaitForList(w->TabFiles1, round == 0 ? 7 : 4));
    }
    EXPECT_TRUE(TQtWarnings::Seen().empty())
        << TQtWarnings::Seen().size() << " warnings, the first: " << TQtWarnings::Seen().front();
}

TEST_F(ListsFixture, SortAndCounters) {
    w->MemoA2->setPlainText("b\n\nA\na\nB\n");
    EXPECT_EQ(w->NumLinesA2->text(), "NumLines=5");
    w->SortA2->click();
    EXPECT_EQ(Lines(w->MemoA2), (std::vector<std::string>{"A", "a", "b", "B"}));
    EXPECT_EQ(w->NumLinesA2->text(), "NumLines=4");
    w->MemoB->setPlainText("x\ny");
    EXPECT_EQ(w->NumLinesB->text(), "NumLines=2");
    w->MemoB->setPlainText("x\ny\n");
    EXPECT_EQ(w->NumLinesB->text(), "NumLines=2");
    w->ClearB->click();
    EXPECT_EQ(w->MemoB->toPlainText(), "");
    EXPECT_EQ(w->NumLinesB->text(), "NumLines=0");
    w->SortB->click();
    EXPECT_EQ(w->MemoB->toPlainText(), "");
    EXPECT_EQ(w->GroupBoxA2->title(), "List A2");
}

TEST_F(ListsFixture, LastFolderIsKeptBetweenRuns) {
    const std::string file = ExeDir + "LastFolder5.txt";
    // None yet: both trees at the home folder.
    EXPECT_EQ(ReadLastFolder(), QDir::homePath());
    EXPECT_EQ(w->TabFiles1->TreeFolder(), QDir::homePath());
    EXPECT_EQ(w->TabFiles2->TreeFolder(), QDir::homePath());
    // Closing the window writes the page-7 folder.
    w->TabFiles1->SetTreePath(QString::fromStdString(Data("plain")));
    w->TabFiles2->SetTreePath(QString::fromStdString(Data("f.stmx")));
    w->show();
    w->close();
    EXPECT_EQ(ReadWholeFile(file), Data("plain") + "\r\n");
    // The next window starts there, on both pages.
    delete w;
    w = CreateStatisticsWindows();
    EXPECT_EQ(w->TabFiles1->TreeFolder().toStdString(), Data("plain"));
    EXPECT_EQ(w->TabFiles2->TreeFolder().toStdString(), Data("plain"));
    // A folder that is gone leaves the trees at the home folder.
    delete w;
    WriteTextFile(file, Data("gone") + "\r\n");
    w = CreateStatisticsWindows();
    EXPECT_EQ(w->TabFiles1->TreeFolder(), QDir::homePath());
}

TEST_F(ListsFixture, FirstShowMaximisesAndEveryActivationSetsQuarterWidths) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->setWindowState(Qt::WindowNoState);
    w->resize(1200, 800);
    w->ShowOnlyPage(7);
    RunPostedEvents();  // laid out at the new size
    w->hide();
    w->show();  // a later show: no maximising, quarter widths again
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    RunPostedEvents();
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
    const QList<int> sizes = w->TabFiles1->Splitter->sizes();
    ASSERT_EQ(sizes.size(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sizes[i], w->width() / 4, 2) << i;
    EXPECT_GE(sizes[3], 64);
    w->ShowOnlyPage(1);
}
}  // namespace
