/*
 * Builds a shell browser from a tree view and a table view. The tree shows folders from the root
 * through one long-lived QFileSystemModel. Each time the tree's current folder changes, the list
 * gets a fresh QFileSystemModel rooted at that folder, placed behind a proxy when the window's
 * hook returns one. The list view's indexes may therefore belong to that proxy, so lookups into
 * the list model go through ToSource and path lookups for the view go through FromSource.
 * MakeListModel swaps models in an order that never leaves the view holding an index of a freed
 * model.
 */
#include "ShellViewPair.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "AppUserInterface.h"

namespace {
void SetHint(QWidget* w, const QString& hint) {
    w->setToolTip(hint);
    w->setStatusTip(hint);
}
}  // namespace

TShellViewPair::TShellViewPair(QTreeView* tree, QTableView* list, const TShellViewSetup& setup, QObject* parent)
    : QObject(parent), Tree(tree), List(list), setup_(setup) {
    // The tree: folders only.
    treeModel_ = new QFileSystemModel(this);
    treeModel_->setObjectName(setup_.TreeModelName);
    // Files are left out, so the tree offers only folders; QDir::Drives adds drive roots where the
    // platform has them.
    treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    treeModel_->setReadOnly(true);
    // setRootPath starts the background reading of "/"; index("/") then finds the node the tree is
    // rooted at.
    treeModel_->setRootPath("/");
    Tree->setModel(treeModel_);
    Tree->setRootIndex(treeModel_->index("/"));
    // Column 0 is the name; the size, type and date columns are hidden.
    for (int c = 1; c < treeModel_->columnCount(); ++c) Tree->hideColumn(c);
    Tree->setHeaderHidden(true);
    Tree->setSortingEnabled(true);
    Tree->sortByColumn(0, Qt::AscendingOrder);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    Tree->setDragEnabled(true);
    Tree->setDragDropMode(QAbstractItemView::DragOnly);
    Tree->setDefaultDropAction(Qt::CopyAction);
    SetHint(Tree, setup_.TreeHint);

    // The list: folders and files, one row each.
    List->setShowGrid(true);
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setDragEnabled(true);
    List->setDragDropMode(QAbstractItemView::DragOnly);
    List->setDefaultDropAction(Qt::CopyAction);
    if (setup_.ListHeaderSorts) List->setSortingEnabled(true);
    List->verticalHeader()->hide();
    // Rows as tall as a line of text plus a little room, not the style's default height.
    List->verticalHeader()->setDefaultSectionSize(List->fontMetrics().height() + 6);
    List->setWordWrap(false);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetHint(List, setup_.ListHint);
    // No folder yet: the list model gets no root path, and the view keeps the invalid root index
    // that MakeListModel sets.
    MakeListModel(QString());

    // The tree's folder is the list's folder.
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // An invalid current index leaves the list as it is.
        if (current.isValid()) ShowFolderInList(treeModel_->filePath(current));
    });
}

QObject* TShellViewPair::ShellTree() const { return Tree; }
QObject* TShellViewPair::ShellList() const { return List; }

QString TShellViewPair::CurrentFolder() const {
    const QModelIndex current = Tree->currentIndex();
    return current.isValid() ? treeModel_->filePath(current) : QString();
}

std::string TShellViewPair::TreeFolder() const { return StdStr(CurrentFolder()); }

QModelIndex TShellViewPair::ToSource(const QModelIndex& index) const {
    // Through the filter the index belongs to; an index of the list model
    // itself stays as it is.
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model())) return proxy->mapToSource(index);
    return index;
}

QModelIndex TShellViewPair::FromSource(const QModelIndex& index) const {
    // Without a filter the view shows the list model itself, so a model index is already a view
    // index.
    return listFilter_ ? listFilter_->mapFromSource(index) : index;
}

std::vector<TShellItem> TShellViewPair::ListSelection() const {
    std::vector<TShellItem> items;
    if (!listModel_) return items;
    QModelIndexList rows = List->selectionModel()->selectedRows(0);
    // In list order (as shown), not in the order of selecting.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) {
        // Each row is a view index, possibly of the filter; the path and folder flag need the
        // model's own index.
        const QModelIndex i = ToSource(row);
        items.push_back({StdStr(listModel_->filePath(i)), listModel_->isDir(i)});
    }
    return items;
}

bool TShellViewPair::SetTreePath(const QString& folder) {
    // cleanPath drops a trailing slash and "." or ".." parts, so "/a/b/" finds the same node as
    // "/a/b"; a path the model cannot find gives an invalid index.
    const QModelIndex i = treeModel_->index(QDir::cleanPath(folder));
    if (!i.isValid()) return false;
    Tree->setCurrentIndex(i);
    Tree->scrollTo(i);
    // Called directly because setCurrentIndex does not signal when the index was already current;
    // ShowFolderInList ignores a folder already shown.
    ShowFolderInList(treeModel_->filePath(i));
    return true;
}

void TShellViewPair::ShowFolderInList(const QString& folder) {
    // The same folder again keeps its model, so a repeated selection does not read the folder
    // anew; ReadListAnew bypasses this check.
    if (listModel_ && listModel_->rootPath() == folder) return;
    MakeListModel(folder);
}

void TShellViewPair::MakeListModel(const QString& folder) {
    auto* model = new QFileSystemModel(this);
    if (!setup_.ListModelName.isEmpty()) model->setObjectName(setup_.ListModelName);
    model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model->setReadOnly(true);
    // The hook runs before the model has a root path, so its name filters are in place before the
    // first read.
    QAbstractProxyModel* filter = setup_.PrepareListModel ? setup_.PrepareListModel(model) : nullptr;
    // The view makes a new selection model for the new list; the old one is ours to free.
    QItemSelectionModel* oldSelection = List->selectionModel();
    // Whatever the view signals while it changes over belongs to the new models.
    QAbstractProxyModel* oldFilter = std::exchange(listFilter_, filter);
    QFileSystemModel* oldModel = std::exchange(listModel_, model);
    // The view and its headers would otherwise hand their root, an index of
    // the old model, to the new one.
    List->setRootIndex(QModelIndex());
    if (filter)
        List->setModel(filter);
    else
        List->setModel(model);
    if (oldSelection) oldSelection->deleteLater();
    if (!folder.isEmpty()) {
        // setRootPath returns the folder's index at once and reads the rows in the background;
        // ListRead tells when they are in.
        const QModelIndex root = model->setRootPath(folder);
        // The view's root must belong to the model it shows, so with a filter the source index is
        // mapped first.
        List->setRootIndex(filter ? filter->mapFromSource(root) : root);
    }
    if (setup_.ListHeaderSorts)
        List->sortByColumn(0, Qt::AscendingOrder);
    else
        List->model()->sort(0, Qt::AscendingOrder);
    // The old filter and model go only after the view holds the new ones; deleteLater frees them
    // once control is back in the event loop.
    if (oldFilter) oldFilter->deleteLater();
    if (oldModel) oldModel->deleteLater();
    // Done after each model change, so the name column stays resizable by hand at the configured
    // width.
    List->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    List->setColumnWidth(0, setup_.NameColumnWidth);
}

bool TShellViewPair::ListRead() const {
    if (!listModel_) return false;
    const QModelIndex root = ToSource(List->rootIndex());
    // Read only when a real folder is shown and the model has nothing left to fetch under it; with
    // no folder the root is invalid and the result is false.
    return root.isValid() && !listModel_->canFetchMore(root);
}

// Counts rows of the view's model, filter included, under the shown root.
int TShellViewPair::ListRowCount() const { return List->model()->rowCount(List->rootIndex()); }

QString TShellViewPair::ListRowPath(int row) const {
    const QModelIndex i = List->model()->index(row, 0, List->rootIndex());
    // The row is a view row: the index is made in the view's model and mapped back before the path
    // is asked.
    return listModel_->filePath(ToSource(i));
}

std::optional<TShellItem> TShellViewPair::ListItem(const QModelIndex& index) const {
    if (!listModel_ || !index.isValid()) return std::nullopt;
    // Works for an index of either the filter or the model, since ToSource keeps a model index as
    // it is.
    const QModelIndex i = ToSource(index.siblingAtColumn(0));
    return TShellItem{StdStr(listModel_->filePath(i)), listModel_->isDir(i)};
}

void TShellViewPair::SelectListItems(const QStringList& paths) {
    auto* selection = List->selectionModel();
    selection->clearSelection();
    for (const QString& p : paths) {
        const QModelIndex i = FromSource(listModel_->index(QDir::cleanPath(p)));
        // Paths the list does not show, or that the filter hides, give an invalid index and are
        // skipped, so the selection may end up empty.
        if (i.isValid()) selection->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// A new model even for the same folder, so cached entries go and PrepareListModel runs again,
// applying a changed filter.
void TShellViewPair::ReadListAnew() { MakeListModel(listModel_ ? listModel_->rootPath() : QString()); }
