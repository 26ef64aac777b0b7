/*
 * Builds the file pages of the statistics window: a folder tree, a filtered file list, and the
 * List A and List B memos, side by side in a splitter. The file system model feeds the list
 * through a TShellListFilter that TShellViewPair asks the page to create. Page 7 filters with a
 * substring rule and page 8 by extension, and both sort folders first. Drags from the page's own
 * tree or list onto a memo add paths through the drop helpers, and drops from anywhere else are
 * refused. Each memo's line counter is updated on every text change, and the Clear and Sort
 * buttons work on their own memo.
 */
#include "uSnpmFileLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "AppUserInterface.h"
#include "FileNames.h"
#include "LastFolderFile.h"
#include "MemoListGroup.h"
#include "MemoLines.h"
#include "ShellDrops.h"
#include "ShellViewPair.h"
#include "ToolBarButtons.h"

// Each entry holds a caption and a mask. A page offers only the first FileFilterCount1 or
// FileFilterCount2 entries, so this order decides which filters each page shows.
const TFilterEntry FileFilters[19] = {
    {"All files (*.*)", "*.*"},
    {"ERP files (*.txt)", "*.txt"},
    {"ERP files (*.asc)", "*.asc"},
    {"ERP files (*.erp)", "*.erp"},
    {"sTOMIRA files (*.stmx)", "*.stmx"},
    {"sTOMIRA files (*.stmx3)", "*.stmx3"},
    {"Cross-spectrum files (*.crss)", "*.crss"},
    {"*-ROIlinDep.txt", "*-ROIlinDep.txt"},
    {"*-ROIlinInstDep.txt", "*-ROIlinInstDep.txt"},
    {"*-ROIlinLaggedDep.txt", "*-ROIlinLaggedDep.txt"},
    {"*-ROInonLinDep.txt", "*-ROInonLinDep.txt"},
    {"*-ROInonLinInstDep.txt", "*-ROInonLinInstDep.txt"},
    {"*-ROInonLinLaggedDep.txt", "*-ROInonLinLaggedDep.txt"},
    {"*-ROItotCoh.txt", "*-ROItotCoh.txt"},
    {"*-ROIinstCoh.txt", "*-ROIinstCoh.txt"},
    {"*-ROIlaggedCoh.txt", "*-ROIlaggedCoh.txt"},
    {"*-ROItotPhase.txt", "*-ROItotPhase.txt"},
    {"*-ROIinstPhase.txt", "*-ROIinstPhase.txt"},
    {"*-ROIlaggedPhase.txt", "*-ROIlaggedPhase.txt"},
};

// The number 7 selects the substring filter rule and FileFilterCount1. The strings fill the
// TFilesPageNames fields in declaration order, so they must follow that order.
const TFilesPageNames FilesPage1Names = {
    7,
    "ShellTree1Panel", "ToolBar4", "RefreshButt", "Refresh", "IncldSubFlder1Chk", "ShellTreeView1",
    "ShellList1Panel", "FilterComboBox1", "ShellListView1",
    "GroupBoxA1", "List A", "ToolBar2", "ClearA", "SortA", "NumLinesA", "MemoA",
    "GroupBoxB1", "List B", "ToolBar3", "ClearB", "SortB", "NumLinesB", "MemoB",
};

// Page 8 uses the extension rule and FileFilterCount2.
const TFilesPageNames FilesPage2Names = {
    8,
    "ShellTree2Panel", "ToolBar5", "Refresh2", "Refresh", "IncldSubFlder2Chk", "ShellTreeView2",
    "ShellList2Panel", "FilterComboBox2", "ShellListView2",
    "GroupBoxA2", "List A2", "ToolBar6", "ClearA2", "SortA2", "NumLinesA2", "MemoA2",
    "GroupBoxB2", "List B2", "ToolBar7", "ClearB2", "SortB2", "NumLinesB2", "MemoB2",
};

namespace {
// The same hint is shown on both the tree and the list.
const char* const ViewHint =
    "Drag&drop folders/files to List A,B (behavior highly dependent on \"Include subfolders\" option)";
// The file through which ReadLastFolder and WriteLastFolder keep the last folder.
const char* const LastFolderFile = "LastFolder5.txt";
// Each splitter area has this as its minimum width, and it is also the floor for the last area in
// SetAreaWidths.
constexpr int MinAreaWidth = 64;

void SetHint(QWidget* w, const QString& hint) {
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

QToolBar* MakeToolBar(const QString& name, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    return bar;
}
}  // namespace

// ---------------------------------------------------------------- rules

bool ShellListView1AddFolder(const std::string& mask, const std::string& path, bool isFolder) {
    // "*.*" and folders always pass. Otherwise the mask without its first character must appear
    // anywhere in the full path, with case counted. For example, "*-ROIlinDep.txt" accepts
    // "/d/s1-ROIlinDep.txt" and rejects "/d/s1.txt". An empty mask accepts everything, because an
    // empty string is always found.
    if (mask == "*.*" || isFolder) return true;
    const std::string rest = mask.empty() ? std::string() : mask.substr(1);
    return path.find(rest) != std::string::npos;
}

// Only the extensions are compared, without regard to case. For example, "*.txt" accepts "A.TXT",
// and "*-ROItotCoh.txt" accepts any .txt file.
bool ShellListView2AddFolder(const std::string& mask, const std::string& path, bool isFolder) {
    if (mask == "*.*" || isFolder) return true;
    return SameText(ExtractFileExt(path), ExtractFileExt(mask));
}

// Empty lines are dropped. The stable, case-insensitive sort keeps lines that differ only in case
// in their original order; for example, "b", "A", "a" becomes "A", "a", "b".
QStringList SortedMemoLines(const QStringList& lines) {
    QStringList sorted;
    for (const QString& l : lines)
        if (!l.isEmpty()) sorted << l;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return sorted;
}

QString ReadLastFolder() { return ReadLastFolderFile(LastFolderFile); }

void WriteLastFolder(const QString& folder) { WriteLastFolderFile(LastFolderFile, StdStr(folder)); }

// ---------------------------------------------------------------- filter model

void TShellListFilter::SetMask(const QString& mask) {
    // invalidateFilter makes every row pass through filterAcceptsRow again under the new mask.
    mask_ = mask;
    invalidateFilter();
}

bool TShellListFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // The source model is the QFileSystemModel that PrepareListModel attaches, which is what
    // allows this cast.
    auto* fs = static_cast<QFileSystemModel*>(sourceModel());
    QModelIndex idx = fs->index(sourceRow, 0, sourceParent);
    const std::string mask = StdStr(mask_);
    const std::string path = StdStr(fs->filePath(idx));
    const bool folder = fs->isDir(idx);
    // The rule is fixed when the filter is built: the substring rule on page 7 and the extension
    // rule otherwise.
    return substringRule_ ? ShellListView1AddFolder(mask, path, folder) : ShellListView2AddFolder(mask, path, folder);
}

bool TShellListFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Folders first, then names without regard to case.
    auto* fs = static_cast<QFileSystemModel*>(sourceModel());
    // Column 0 holds the name, so rows are compared by name whichever column is sorted.
    QModelIndex l = left.siblingAtColumn(0), r = right.siblingAtColumn(0);
    bool dl = fs->isDir(l), dr = fs->isDir(r);
    if (dl != dr) return dl;
    int c = QString::compare(fs->fileName(l), fs->fileName(r), Qt::CaseInsensitive);
    if (c != 0) return c < 0;
    // Names that are equal without regard to case are ordered with case counted, so "Data" and
    // "data" always sort the same way.
    return fs->fileName(l) < fs->fileName(r);
}

// ---------------------------------------------------------------- page

TFilesPage::TFilesPage(const TFilesPageNames& names, QWidget* parent)
    : QWidget(parent), MemoA(nullptr), MemoB(nullptr), page_(names.Page) {
    // Folder tree: folders only.
    ShellTreePanel = new QWidget;
    ShellTreePanel->setObjectName(names.TreePanel);
    ToolBar = MakeToolBar(names.ToolBar, ShellTreePanel);
    RefreshButt = AddToolButton(ToolBar, names.Refresh, names.RefreshCaption);
    IncldSubFlderChk = new QCheckBox("Include subfolders", ToolBar);
    IncldSubFlderChk->setObjectName(names.Subfolders);
    SetHint(IncldSubFlderChk, "Include subfolders during drag&drop");
    ToolBar->addWidget(IncldSubFlderChk);
    ShellTreeView = new QTreeView(ShellTreePanel);
    ShellTreeView->setObjectName(names.Tree);
    auto* treeLayout = new QVBoxLayout(ShellTreePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(ToolBar);
    treeLayout->addWidget(ShellTreeView, 1);

    // File list: folders and files in a details view, behind the page's filter.
    ShellListPanel = new QWidget;
    ShellListPanel->setObjectName(names.ListPanel);
    FilterComboBox = new QComboBox(ShellListPanel);
    FilterComboBox->setObjectName(names.Filter);
    // Page 7 gets FileFilterCount1 filters, and any other page gets FileFilterCount2.
    const int filterCount = page_ == 7 ? FileFilterCount1 : FileFilterCount2;
    // The mask is stored as the item's data, and FilterMask reads it back from there.
    for (int i = 0; i < filterCount; ++i) FilterComboBox->addItem(FileFilters[i].Caption, QString(FileFilters[i].Mask));
    // The first entry, "*.*", shows everything at start.
    FilterComboBox->setCurrentIndex(0);
    ShellListView = new QTableView(ShellListPanel);
    ShellListView->setObjectName(names.List);
    auto* listLayout = new QVBoxLayout(ShellListPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    listLayout->addWidget(FilterComboBox);
    listLayout->addWidget(ShellListView, 1);
    TShellViewSetup shell;
    shell.TreeHint = ViewHint;
    shell.ListHint = ViewHint;
    shell.TreeModelName = names.Tree + "Model";
    shell.ListModelName.clear();
    // The list is sorted by the filter (folders first), not by its header.
    shell.ListHeaderSorts = false;
    // Name and size both in sight in a quarter of the window.
    shell.NameColumnWidth = 110;
    // TShellViewPair calls this hook to place the filter between the file system model and the
    // list. Until it runs, filter_ stays unset, which FilterComboBoxChange checks for.
    shell.PrepareListModel = [this](QFileSystemModel* model) -> QAbstractProxyModel* {
        filter_ = new TShellListFilter(page_ == 7, this);
        filter_->setSourceModel(model);
        // The combo is already filled at this point, so the filter starts with the combo's current
        // mask.
        filter_->SetMask(FilterMask());
        // With a dynamic sort and filter, rows are filtered and sorted again as the file system
        // model loads or changes.
        filter_->setDynamicSortFilter(true);
        return filter_;
    };
    shellViews_ = new TShellViewPair(ShellTreeView, ShellListView, shell, this);

    // Lists A and B.
    auto makeGroup = [this](const TMemoListNames& listNames, const QString& bar, QToolBar*& toolBar,
                            QToolButton*& clearButt, QToolButton*& sortButt, QToolButton*& counterButt,
                            QPlainTextEdit*& memoEdit) {
        // The memo and its button bar come from MakeMemoListGroup. The lambda hands the widgets
        // out to this page's members through the reference parameters.
        const TMemoListGroup g = MakeMemoListGroup(listNames);
        toolBar = g.Bar;
        toolBar->setObjectName(bar);
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        clearButt = g.Clear;
        sortButt = g.Sort;
        counterButt = g.Counter;
        memoEdit = g.Memo;
        memoEdit->installEventFilter(this);
        // Drops arrive at the viewport rather than at the editor, so both are watched; eventFilter
        // accepts either one.
        memoEdit->viewport()->installEventFilter(this);
        g.Box->layout()->setSpacing(0);
        return g.Box;
    };
    GroupBoxA = makeGroup({names.GroupA, names.GroupACaption, names.ClearA, names.SortA, names.NumLinesA, names.MemoA},
                          names.ToolBarA, ToolBarA, ClearA, SortA, NumLinesA, MemoA);
    GroupBoxB = makeGroup({names.GroupB, names.GroupBCaption, names.ClearB, names.SortB, names.NumLinesB, names.MemoB},
                          names.ToolBarB, ToolBarB, ClearB, SortB, NumLinesB, MemoB);

    // The splitter holds the areas in the order tree, list, List A, List B, and SetAreaWidths
    // relies on that order.
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(names.TreePanel + "Splitter");
    Splitter->setChildrenCollapsible(false);
    for (QWidget* area : {ShellTreePanel, ShellListPanel, static_cast<QWidget*>(GroupBoxA),
                          static_cast<QWidget*>(GroupBoxB)}) {
        area->setMinimumWidth(MinAreaWidth);
        Splitter->addWidget(area);
    }
    // Index 3 is List B, so that area takes any extra width when the window is resized.
    Splitter->setStretchFactor(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);

    connect(RefreshButt, &QToolButton::clicked, this, &TFilesPage::RefreshClick);
    connect(FilterComboBox, &QComboBox::currentIndexChanged, this, &TFilesPage::FilterComboBoxChange);
    connect(ShellListView, &QTableView::doubleClicked, this, &TFilesPage::ShellListViewDblClick);
    for (QPlainTextEdit* memo : {MemoA, MemoB}) {
        // Capturing the memo lets one slot body serve both lists.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { MemoChange(memo); });
    }
    // Trees start at the home folder.
    SetTreePath(QDir::homePath());
    connect(ClearA, &QToolButton::clicked, this, [this] { ClearClick(MemoA); });
    connect(ClearB, &QToolButton::clicked, this, [this] { ClearClick(MemoB); });
    connect(SortA, &QToolButton::clicked, this, [this] { SortMemo(MemoA); });
    connect(SortB, &QToolButton::clicked, this, [this] { SortMemo(MemoB); });
}

// ---------------------------------------------------------------- browsing

QString TFilesPage::TreeFolder() const { return shellViews_->CurrentFolder(); }

bool TFilesPage::SetTreePath(const QString& folder) {
    // An empty or missing folder returns false without touching the views. A relative path is made
    // absolute before the tree is moved.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    return shellViews_->SetTreePath(QFileInfo(folder).absoluteFilePath());
}

std::vector<TShellItem> TFilesPage::ListSelection() const { return shellViews_->ListSelection(); }

void TFilesPage::SelectListItems(const QStringList& paths) { shellViews_->SelectListItems(paths); }

bool TFilesPage::ListLoaded() const { return shellViews_->ListRead(); }

int TFilesPage::ListRowCount() const { return shellViews_->ListRowCount(); }

QString TFilesPage::ListRowPath(int row) const { return shellViews_->ListRowPath(row); }

QString TFilesPage::FilterMask() const {
    // With no current item, which only happens in an empty combo, the list shows everything.
    return FilterComboBox->currentIndex() >= 0 ? FilterComboBox->currentData().toString() : QString("*.*");
}

void TFilesPage::SetFilterIndex(int index) { FilterComboBox->setCurrentIndex(index); }

void TFilesPage::FilterComboBoxChange() {
    // Before PrepareListModel has run, there is no filter to update.
    if (filter_) filter_->SetMask(FilterMask());
}

void TFilesPage::RefreshClick() {
    // The tree follows the folders it shows by itself; the list is read anew.
    shellViews_->ReadListAnew();
}

void TFilesPage::ShellListViewDblClick(const QModelIndex& index) {
    const std::optional<TShellItem> item = shellViews_->ListItem(index);
    // Double-clicking a folder opens it in the tree, and files are ignored.
    if (item && item->IsFolder) SetTreePath(QStr(item->Path));
}

void TFilesPage::SetAreaWidths(int quarter) {
    // The first three areas get a quarter each, and List B gets the rest after three handles,
    // never less than MinAreaWidth. For example, a width of 1000 with quarter 240 and 5-pixel
    // handles gives 1000 - 720 - 15 = 265.
    const int rest = std::max(MinAreaWidth, Splitter->width() - 3 * quarter - 3 * Splitter->handleWidth());
    Splitter->setSizes({quarter, quarter, quarter, rest});
}

// ---------------------------------------------------------------- lists

TDropSource TFilesPage::SourceOf(const QObject* source) const { return shellViews_->SourceOf(source); }

// The mask and the subfolder choice are read at the moment of the drop, so they match what the
// page shows then.
void TFilesPage::MemoDragDrop(QPlainTextEdit* memo, QObject* source) {
    // AddDroppedItems: list-selected files are taken whatever the filter.
    AddDroppedFiles(*shellViews_, source, memo, StdStr(FilterMask()), IncldSubFlderChk->isChecked(),
                    /*maskListFiles=*/false);
}

// Any memo other than MemoA is given List B's counter.
QToolButton* TFilesPage::CounterOf(const QPlainTextEdit* memo) const { return memo == MemoA ? NumLinesA : NumLinesB; }

void TFilesPage::MemoChange(QPlainTextEdit* memo) { ShowMemoLineCount(CounterOf(memo), memo); }

void TFilesPage::ClearClick(QPlainTextEdit* memo) { ClearMemoList(memo, CounterOf(memo)); }

void TFilesPage::SortMemo(QPlainTextEdit* memo) {
    QStringList lines = MemoLines(memo);
    // An empty list leaves the text as it is.
    if (lines.isEmpty()) return;
    QStringList sorted = SortedMemoLines(lines);
    // Each line ends with a newline. If only empty lines were present, the text is cleared.
    memo->setPlainText(sorted.isEmpty() ? QString() : sorted.join('\n') + '\n');
}

bool TFilesPage::eventFilter(QObject* watched, QEvent* event) {
    QPlainTextEdit* memo = nullptr;
    // The watched object may be a memo or its viewport, and both are mapped to that memo.
    for (QPlainTextEdit* m : {MemoA, MemoB})
        if (m && (watched == m || watched == m->viewport())) memo = m;
    if (!memo) return QWidget::eventFilter(watched, event);
    // MemoADragOver: only this page's tree and list are taken; a drop from
    // anything else is refused.
    if (event->type() == QEvent::Drop && SourceOf(static_cast<QDropEvent*>(event)->source()) == TDropSource::Other) {
        event->ignore();
        return true;
    }
    // Every other drag event goes to HandleShellDragEvent, which calls MemoDragDrop for a drop.
    // When it reports the event as handled, the event goes no further.
    if (HandleShellDragEvent(event, *shellViews_, false, [this, memo](QObject* source) { MemoDragDrop(memo, source); }))
        return true;
    return QWidget::eventFilter(watched, event);
}
