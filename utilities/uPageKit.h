#pragma once
// The pieces every job page of the utilities window is made of: labelled
// edits, help images, the file-list box (drop, mask, subfolders, clear, line
// counter), single-file fields with the single-name drop rule, and the
// browser interface through which pages reach the main window.
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LabeledEdit.h"
#include "MemoLines.h"
#include "ShellBrowser.h"
#include "UserInterface.h"
#include "uDropFiles.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TProgress;
struct TBatchReport;
struct TFileBatch;
struct TGroupBatch;

// The 32 x 32 "Explain" picture of a page: pressed, it grows to 1.3 times
// the icon's size; a click opens the page's help topic ("Can't help" when the
// help viewer cannot be reached).
class THelpImage : public QLabel {
    Q_OBJECT
public:
    THelpImage(const QString& name, const std::string& topic, QWidget* parent = nullptr);
    const std::string& Topic() const { return topic_; }
    void HelpImageClick();
    void HelpImage1MouseDown();
    void HelpImage1MouseUp();
    // Whether a press makes the image grow (on by default).
    void SetGrows(bool on) { grows_ = on; }
    // Set by a window that handles the click itself (instead of the topic).
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string topic_;
    QPixmap icon_;
    bool pressed_ = false;
    bool grows_ = true;
};

// A control that a mode of its page hides keeps its place in the layout
// while hidden: the controls around it do not move when the mode changes.
void KeepPlaceWhenHidden(QWidget* control);

struct TFileListNames {
    QString Memo = "EEGlst", MemoCaption = "Files", MemoHint;
    QString Clear = "ClearButt", ClearCaption = "Clear all files";
    QString Mask = "FileMaskTxt", MaskDefault = "*.txt";
    QString Subfolders = "IncldSubFlderChk", SubfoldersHint = "Search all subfolders";
    QString Counter = "NFtxt";
    QString WorkMemo;  // a hidden working memo, when the page has one
    // Entries of a filter combo box that takes the place of the mask edit,
    // each "Description (*.ext)" with its mask; empty: the mask edit.
    std::vector<std::pair<QString, QString>> MaskEntries;
    QString MaskHint;
};

// A page's file list: the memo in its box, and beside it the clear button,
// the file mask, the include-subfolders box and the line counter. Drops from
// the shell tree or list append files (AddDroppedFiles); pages with other
// drop rules set OnDrop.
class TFileListBox : public QWidget {
    Q_OBJECT
public:
    TFileListBox(TShellBrowser* browser, const TFileListNames& names, QWidget* parent = nullptr);

    QGroupBox* MemoBox;
    QPlainTextEdit* Memo;
    QPlainTextEdit* WorkMemo = nullptr;  // hidden
    QPushButton* ClearButt;
    TLabeledEdit* MaskTxt = nullptr;     // the mask edit, or
    QComboBox* MaskCombo = nullptr;      // the filter combo box (MaskEntries)
    QCheckBox* SubfoldersChk;
    TLabeledEdit* Counter;

    std::function<void(QObject* source)> OnDrop;  // default: AddDroppedFiles
    // Folder mode: a drop adds folders (the tree's folder, or the folders
    // selected in the list, files ignored) instead of files.
    bool FolderMode = false;

    // The mask text: the edit's text or the chosen combo entry's mask.
    QString MaskText() const;
    void SetMaskText(const QString& mask);  // the edit's text (combo: the entry of that mask)

    QStringList Lines() const { return MemoLines(Memo); }
    std::vector<std::string> LinesStd() const { return MemoLinesStd(Memo); }
    // The lines into `lines`; false, with emptyMessage shown, when there are
    // none.
    bool ReadLines(const char* emptyMessage, std::vector<std::string>& lines) const;
    void Highlight(int index) { HighlightMemoLine(Memo, index); }
    // The drop handler (the shell views are the only sources taken).
    void DropFrom(QObject* source);
    void ClearClick();
    void UpdateCounter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TShellBrowser* browser_;
};

// Runs a page's job over the lines of its list box while the browser's job
// window is disabled, with the browser's progress: the line in work is
// highlighted and the browser refreshed after. The report is stored before
// the job's end is shown.
void RunListBatch(TShellBrowser& browser, TFileListBox* list, TFileBatch& batch, TBatchReport& report);
void RunListBatch(TShellBrowser& browser, TFileListBox* list, TGroupBatch& batch, TBatchReport& report);

// A single-name field: takes a drop only from the shell list, with exactly
// one selected item that is not a folder; then OnDropped runs with the path.
class TSingleFileField : public TLabeledEdit {
    Q_OBJECT
public:
    TSingleFileField(TShellBrowser* browser, const QString& name, const QString& caption, const QString& hint,
                     QWidget* parent = nullptr);
    void DropFrom(QObject* source);
    std::function<void(const QString& path)> OnDropped;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void AcceptName(const QString& path);

private:
    TShellBrowser* browser_;
};

// The transformation-matrix field of the source-image pages: a ROI matrix is
// refused with two messages and leaves the field empty.
class TMatrixFileField : public TSingleFileField {
    Q_OBJECT
public:
    using TSingleFileField::TSingleFileField;

protected:
    void AcceptName(const QString& path) override;
};

// A list of items with check marks, filled column by column in Columns
// columns of equal width (1: a plain list); more items than fit scroll
// sideways.
class TCheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TCheckListBox(const QString& name, int columns = 1, QWidget* parent = nullptr);
    void AddItem(const QString& caption, bool checked = false);
    int Count() const { return count(); }
    bool Checked(int index) const;
    void SetChecked(int index, bool on);
    void SetAllChecked(bool on);
    // A disabled item cannot be checked by the user (code still can).
    void SetItemEnabled(int index, bool on);
    bool ItemEnabled(int index) const;
    // The width the items offer for sideways scrolling (a one-column list).
    void SetScrollWidth(int pixels);
    int Columns() const { return columns_; }
    // The height of a row of a list in columns.
    int RowHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columns_;
    int scrollWidth_ = 0;
    void ArrangeColumns();
};

// The three file dialogs of the main window, set up for one use: the filter
// entry shown first (1-based), the title and the default extension (without
// its dot; "" for none). The pages run them through UI().ChooseSaveFile and
// UI().ChooseOpenFile.
// SaveDialog1: "All files", "Electrode coordinates (*.sxyz)", "Transformation
// matrix (*.spinv)", "Blank User-Defined ROIs (*.csv)"; asks before replacing.
TFileChoice SaveDialog1(int filterIndex, const std::string& title, const std::string& defaultExt);
// OpenDialog1 and SaveDialog2: "Text files (*.txt)", "All files (*.*)".
TFileChoice OpenDialog1(int filterIndex, const std::string& title, const std::string& defaultExt);
TFileChoice SaveDialog2(int filterIndex, const std::string& title, const std::string& defaultExt);
