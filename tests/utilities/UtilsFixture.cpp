#include "UtilsFixture.h"

#include <QFileSystemModel>
#include <QTableView>

void SetList(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    memo->setPlainText(QString::fromStdString(text));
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
        if (da != db) {
            if (!da) return false;  // folders come first
            continue;
        }
        if (QString::localeAwareCompare(m->fileName(a), m->fileName(b)) > 0) return false;
    }
    return true;
}
