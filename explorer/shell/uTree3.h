#pragma once
// The file tree window "Folders and files": a folder tree and a filtered
// file list from which files are opened in the explorer (double click, or a
// drag onto the main window) or collected into List A and List B; the
// averages and pairwise operations of the two lists (uTree3Lists.cpp).
//
// The tree and the list read their folders in the background
// (QFileSystemModel): ListLoaded() tells when the list is complete.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "ExplorerViews.h"
#include "ShellBrowser.h"
#include "UserInterface.h"
#include "uCrsStuff17Average.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QModelIndex;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeView;
class StmxStopped;
class TMainTOMIRAForm;
class TShellViewPair;

// What a file list holds: nothing; or, when all its non-empty lines share
// one extension (compared with case), its kind by that extension: 1 EEG/ERP
// text (".txt", ".asc", ".erp"), 2 source images (".stmx", ".stmx3"), 3
// cross-spectra (".crss"), 0 another one. Kind is 0 when not Uniform.
struct TListKind {
    bool Empty = true;
    bool Uniform = true;
    int32_t Kind = 0;
};
TListKind ListFileKind(const std::vector<std::string>& lines);

// "LastFolder3.txt": the tree's folder and the layout (panel widths, window
// width and height).
struct TTreeLayout {
    int Panel3 = 183, Panel1 = 230, GroupBox1 = 212, Width = 914, Height = 643;
};
inline const std::string LastFolderName = "LastFolder3.txt";

class TTreeForm : public TMdiChildForm, public TShellBrowser {
    Q_OBJECT
public:
    explicit TTreeForm(TMainTOMIRAForm& main);
    ~TTreeForm() override;

    // TShellBrowser
    QObject* ShellTree() const override;
    QObject* ShellList() const override;
    std::string TreeFolder() const override;
    std::vector<TShellItem> ListSelection() const override;
    void RefreshButtClick() override;
    QWidget* JobWindow() override;
    TProgress& JobProgress() override;
    // Tests run the operations with a progress of their own (nullptr: the
    // progress window).
    void SetJobProgress(TProgress* progress) { jobProgress_ = progress; }

    // The tree's folder (the list follows); false when it does not exist.
    bool SetTreePath(const std::string& folder);
    // Selects the list entries with these paths (the others are deselected).
    void SelectListItems(const std::vector<std::string>& paths);
    // The list has read its folder.
    bool ListLoaded() const;
    // The paths the list shows, in its order.
    std::vector<std::string> ListedPaths() const;

    // ---- window
    void FormCreate();
    // Saves "LastFolder3.txt" (once, when the window goes).
    void FormDestroy();
    // Minimised: the window is hidden; otherwise shown.
    void FormResize();
    // The folder of "LastFolder3.txt" ("" when none) and its layout applied.
    std::string LoadLastFolder();
    void SaveLastFolder();
    void DefaultLayoutClick();
    void ApplyLayout(const TTreeLayout& layout);
    TTreeLayout CurrentLayout() const;
    void FilterComboBox1Change();
    // The mask of the filter's entry ("*.*", "*.txt", ...).
    std::string FilterMask() const;
    void ShellListView1DblClick(const QModelIndex& index);
    void ClearAClick();
    void ClearBClick();
    void MemoAChange();
    void MemoBChange();
    // A drag is taken by the lists only from the tree or the list.
    bool MemoADragOver(QObject* source) const;
    void MemoADragDrop(QObject* source);
    void MemoBDragDrop(QObject* source);
    void AddDroppedToList(QObject* source, QPlainTextEdit* list, const std::string& mask, bool includeSubfolders);
    void SortAClick();
    void SortBClick();
    void ToolButton4Click();
    void NeButtClick();
    void NtButtClick();

    // ---- list operations (uTree3Lists.cpp)
    void aveAClick();
    void aveBClick();
    void aveAminusBClick();
    void AminusBiClick();
    void AplusBiClick();
    // The kind of a list, asking the user (data-type dialog) when its lines
    // are mixed or of an unknown extension; 0 when none was chosen. The
    // message named for an empty list is shown and 0 returned.
    int32_t AskListKind(QPlainTextEdit* list, const std::string& emptyMessage);
    // The averages of a list; OutName := the file written ("" when none).
    // `avoid`: a name that must not be used (the first free of "ave-1",
    // "ave-2", ... with the same extension is taken instead).
    void AverageTextList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid = std::string());
    void AverageStmxList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid = std::string());
    void AverageCrssList(QPlainTextEdit* list, std::string& OutName, const std::string& avoid = std::string());
    void PairTextDifference(QPlainTextEdit* A, QPlainTextEdit* B);
    void PairStmxDifference(QPlainTextEdit* A, QPlainTextEdit* B);
    void PairTextMean(QPlainTextEdit* A, QPlainTextEdit* B);
    void PairStmxMean(QPlainTextEdit* A, QPlainTextEdit* B);
    void PairCrssMean(QPlainTextEdit* A, QPlainTextEdit* B);

    // ---- fields and components
    int32_t ListNE = 0;  // electrodes of the EEG/ERP texts of the lists
    int32_t ListNT = 0;  // their time frames
    QToolBar* ToolBar1;
    QToolButton *RefreshButt, *aveA, *aveB, *aveAminusB, *AplusBi, *AminusBi, *NeButt, *NtButt, *ToolButton4,
        *DefaultLayout, *HelpButt;
    QCheckBox* IncldSubFlderChk;
    QSplitter* Splitter;
    QWidget *Panel3, *Panel1;
    QTreeView* ShellTreeView1;
    QComboBox* FilterComboBox1;
    QTableView* ShellListView1;
    QGroupBox *GroupBox1, *GroupBox2;
    QToolButton *ClearA, *SortA, *NumLinesA, *ClearB, *SortB, *NumLinesB;
    QPlainTextEdit *MemoA, *MemoB;
    QListWidget* ListBox1;  // hidden: sorts the lines

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainTOMIRAForm& main_;
    TShellViewPair* shellViews_;
    TProgress* jobProgress_ = nullptr;
    // The list's average is one phase of ave(A)-ave(B): a Stop read after
    // it ends the job.
    bool averageGoesOn_ = false;
    // The complete outputs the list job in work has written, from its first
    // phase on: they stay after a Stop, and its message names them.
    std::vector<std::string> jobOutputs_;
    bool lastFolderSaved_ = false;
    TTreeLayout layout_;
    void SortList(QPlainTextEdit* list);
    // The panes' widths the user or the layout chose; FitPanes shares the
    // splitter's width among them.
    QList<int> wantedPanes_;
    void FitPanes(int width);
    bool AskListSizes();
    void ReplaceList(QPlainTextEdit* list, const std::string& line);
    // Shared parts of the operations.
    template <typename Add, typename Write>
    void AverageList(QPlainTextEdit* list, const std::string& ext, std::string& OutName, const std::string& avoid,
                     bool readsInWrite, Add&& add, Write&& write);
    // False (with the refusal shown) when an output of "ave(A)-ave(B)" would
    // replace a listed file.
    bool AverageDifferenceOutputsFree(int32_t kindA);
    template <typename Begin, typename Load, typename Apply, typename Write, typename Free>
    void PairList(QPlainTextEdit* A, QPlainTextEdit* B, const std::string& operation, const std::string& doneMessage,
                  Begin&& begin, Load&& load, Apply&& apply, Write&& write, Free&& free);
    bool PairChecks(bool refuseCrss, int32_t& kind);
    // (Ai-Bi) of the lists' pairs: the last phase of ave(A)-ave(B) too.
    void PairDifferences();
    void Finished(const std::string& message, TMessageKind kind = TMessageKind::Information);
    // The end of a list job that `stop` ended, naming the complete outputs
    // it keeps.
    void StoppedAt(const StmxStopped& stop, const std::vector<std::string>& notices);
};
