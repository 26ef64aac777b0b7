#pragma once
// The two views of a shell browser as the programs' windows build them: a
// folder tree (folders only, from "/") and a details list of the folders and
// files of the tree's folder. Each view reads the file system in the
// background through a QFileSystemModel; the list gets a new model for each
// folder it shows, so that Refresh reads the folder anew. A window may put a
// filter in front of the list's model.
//
// The views are the window's own components (their names and places); the
// pair sets them up and keeps their models.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ShellBrowser.h"

class QAbstractItemModel;
class QAbstractProxyModel;
class QFileSystemModel;
class QModelIndex;
class QTableView;
class QTreeView;

struct TShellViewSetup {
    QString TreeHint, ListHint;
    QString TreeModelName = "ShellTreeModel";
    QString ListModelName = "ShellListModel";  // "": no name
    // Header clicks sort the list (either way it starts sorted by name).
    bool ListHeaderSorts = true;
    int NameColumnWidth = 200;
    // Called with each new list model before the view shows it: the window
    // sets its name filters, or returns a filter model that the view shows
    // instead (nullptr: the view shows the list model itself).
    std::function<QAbstractProxyModel*(QFileSystemModel*)> PrepareListModel;
};

class TShellViewPair : public QObject, public TShellSource {
public:
    // Sets up both views and shows the list of no folder yet.
    TShellViewPair(QTreeView* tree, QTableView* list, const TShellViewSetup& setup, QObject* parent);

    QTreeView* const Tree;
    QTableView* const List;
    QFileSystemModel* TreeModel() const { return treeModel_; }
    QFileSystemModel* ListModel() const { return listModel_; }

    // TShellSource
    QObject* ShellTree() const override;
    QObject* ShellList() const override;
    std::string TreeFolder() const override;
    std::vector<TShellItem> ListSelection() const override;

    // The tree's selected folder ("" when none).
    QString CurrentFolder() const;
    // Selects a folder in the tree (the list follows); false when the tree
    // has no such entry.
    bool SetTreePath(const QString& folder);
    // Selects the list entries with these paths (the others are deselected).
    void SelectListItems(const QStringList& paths);
    // The list has read its folder.
    bool ListRead() const;
    // Rows the list shows (after the filter), and the path of one of them.
    int ListRowCount() const;
    QString ListRowPath(int row) const;
    // The file or folder of a list entry (any column of its row); none for
    // an invalid index.
    std::optional<TShellItem> ListItem(const QModelIndex& index) const;
    // The list reads its folder anew (and takes a changed filter).
    void ReadListAnew();

private:
    TShellViewSetup setup_;
    QFileSystemModel* treeModel_;
    QFileSystemModel* listModel_ = nullptr;
    QAbstractProxyModel* listFilter_ = nullptr;
    void ShowFolderInList(const QString& folder);
    void MakeListModel(const QString& folder);
    QModelIndex ToSource(const QModelIndex& index) const;
    QModelIndex FromSource(const QModelIndex& index) const;
};
