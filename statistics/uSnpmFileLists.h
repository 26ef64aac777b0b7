#pragma once
// The two file pages of the statistics wizard (lists A and B, lists A2 and
// B2): a folder tree and a filtered file list from which folders and files are
// dragged onto the list memos, the list tools (Clear, Sort, line counter), and
// "LastFolder5.txt", which remembers the page-7 folder between runs.
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

#include "uDropFiles.h"

class QComboBox;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeView;
class TShellViewPair;

// One entry of the filter boxes: its caption and its mask.
struct TFilterEntry {
    const char* Caption;
    const char* Mask;
};
// The 19 entries of page 7's filter box; page 8 offers the first 7.
extern const TFilterEntry FileFilters[19];
constexpr int FileFilterCount1 = 19;
constexpr int FileFilterCount2 = 7;

// Whether page 7's file list shows an item: every item for "*.*"; otherwise
// folders, and items whose full path contains the mask without its first
// character (case-sensitive).
bool ShellListView1AddFolder(const std::string& mask, const std::string& path, bool isFolder);
// Page 8's rule: every item for "*.*"; otherwise folders, and items whose
// extension equals the mask's extension, ignoring case.
bool ShellListView2AddFolder(const std::string& mask, const std::string& path, bool isFolder);

// The lines of a memo sorted without regard to case, equal names kept in
// their order, empty lines dropped.
QStringList SortedMemoLines(const QStringList& lines);

// "LastFolder5.txt" in the program's folder: the folder, or the home folder
// when the file is missing or unreadable; and writing it (errors ignored).
QString ReadLastFolder();
void WriteLastFolder(const QString& folder);

// The file list of a page: the file-system model behind a filter.
class TShellListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    TShellListFilter(bool substringRule, QObject* parent = nullptr)
        : QSortFilterProxyModel(parent), substringRule_(substringRule) {}
    void SetMask(const QString& mask);
    const QString& Mask() const { return mask_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool substringRule_;
    QString mask_ = "*.*";
};

// Component names of one file page.
struct TFilesPageNames {
    int Page;  // 7 or 8
    QString TreePanel, ToolBar, Refresh, RefreshCaption, Subfolders, Tree;
    QString ListPanel, Filter, List;
    QString GroupA, GroupACaption, ToolBarA, ClearA, SortA, NumLinesA, MemoA;
    QString GroupB, GroupBCaption, ToolBarB, ClearB, SortB, NumLinesB, MemoB;
};
extern const TFilesPageNames FilesPage1Names;  // page 7
extern const TFilesPageNames FilesPage2Names;  // page 8

// One file page: tree | file list | list A | list B, with splitters between.
class TFilesPage : public QWidget {
    Q_OBJECT
public:
    TFilesPage(const TFilesPageNames& names, QWidget* parent = nullptr);

    QWidget* ShellTreePanel;
    QToolBar* ToolBar;
    QToolButton* RefreshButt;
    QCheckBox* IncldSubFlderChk;
    QTreeView* ShellTreeView;
    QWidget* ShellListPanel;
    QComboBox* FilterComboBox;
    QTableView* ShellListView;
    QGroupBox* GroupBoxA;
    QToolBar* ToolBarA;
    QToolButton* ClearA;
    QToolButton* SortA;
    QToolButton* NumLinesA;
    QPlainTextEdit* MemoA;
    QGroupBox* GroupBoxB;
    QToolBar* ToolBarB;
    QToolButton* ClearB;
    QToolButton* SortB;
    QToolButton* NumLinesB;
    QPlainTextEdit* MemoB;
    QSplitter* Splitter;

    int PageNumber() const { return page_; }
    // The folder selected in the tree ("" when none).
    QString TreeFolder() const;
    // Shows folder in the tree and its content in the file list; false when
    // it names no folder.
    bool SetTreePath(const QString& folder);
    // The list's selected items in the order shown.
    std::vector<TShellItem> ListSelection() const;
    // Selects the entries of the file list with these paths (tests, drops).
    void SelectListItems(const QStringList& paths);
    // The list has read its folder.
    bool ListLoaded() const;
    // The mask of the filter box's entry.
    QString FilterMask() const;
    void SetFilterIndex(int index);
    TShellListFilter* ListFilter() const { return filter_; }
    // Rows shown by the file list (after the filter).
    int ListRowCount() const;
    QString ListRowPath(int row) const;

    // Where a drag comes from: this page's tree or list, or anything else.
    TDropSource SourceOf(const QObject* source) const;
    // The drop on a memo of this page (AddDroppedItems with this page's views).
    void MemoDragDrop(QPlainTextEdit* memo, QObject* source);
    // The counter of a memo follows its lines.
    void MemoChange(QPlainTextEdit* memo);
    void ClearClick(QPlainTextEdit* memo);
    void SortMemo(QPlainTextEdit* memo);
    QToolButton* CounterOf(const QPlainTextEdit* memo) const;

    void RefreshClick();
    void FilterComboBoxChange();
    void ShellListViewDblClick(const QModelIndex& index);

    // The widths of the tree, the file list and list A; list B takes the rest.
    void SetAreaWidths(int quarter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int page_;
    TShellViewPair* shellViews_;
    TShellListFilter* filter_ = nullptr;  // the list's current filter
};
