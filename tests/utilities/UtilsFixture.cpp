/*
 * Helpers for the utilities-window tests: they fill a file-list memo, check a page's layout at two
 * window sizes with screenshots, and read the browser list's row count and order through the list
 * view's model. ListSorted casts that model to QFileSystemModel; Browse polls it after ListCount
 * reaches the expected number.
 */
#include "UtilsFixture.h"

#include <QFileSystemModel>
#include <QTableView>

#include "LayoutCheck.h"

void SetList(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    std::string text;
    // Each line ends with a newline, so the text has a trailing one; an empty list leaves the memo
    // empty.
    for (const auto& l : lines) text += l + "\n";
    memo->setPlainText(QString::fromStdString(text));
}

void UtilsWindowFixture::CheckPageLayout(int page) {
    const QSize was = w->size();
    const std::string name = "utilities page " + std::to_string(page);
    for (QSize size : {QSize(1280, 860), QSize(1366, 728)}) {
        ExpectLaidOut(w, size, name);
        // The browser keeps room for dragging from it.
        EXPECT_GE(w->Panel4->width(), 200) << name;
        EXPECT_GE(w->Panel5->width(), 200) << name;
        SaveScreenshot(w, "utilities-page" + std::to_string(page) + "-" + std::to_string(size.width()) + "x" +
                              std::to_string(size.height()));
    }
    // Restores the size from before the loop and runs posted events, so the window has settled
    // before later checks.
    w->resize(was);
    RunPostedEvents();
}

int UtilsWindowFixture::ListCount() const {
    QAbstractItemModel* m = w->ShellListView1->model();
    return m->rowCount(w->ShellListView1->rootIndex());
}

bool UtilsWindowFixture::ListSorted() const {
    auto* m = qobject_cast<QFileSystemModel*>(w->ShellListView1->model());
    QModelIndex root = w->ShellListView1->rootIndex();
    for (int r = 1; r < m->rowCount(root); ++r) {
        QModelIndex a = m->index(r - 1, 0, root), b = m->index(r, 0, root);
        bool da = m->isDir(a), db = m->isDir(b);
        // A folder before a file is in order, so only a file followed by a folder fails;
        // neighbours of the same kind go on to the name comparison.
        if (da != db) {
            if (!da) return false;  // folders come first
            continue;
        }
        if (QString::localeAwareCompare(m->fileName(a), m->fileName(b)) > 0) return false;
    }
    return true;
}
