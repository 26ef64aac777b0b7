#pragma once
// A list of files in its group box, as the explorer's file tree window and
// the statistics file pages show their lists A and B: a tool bar (Clear,
// Sort and the line counter "NumLines=N") above a memo that takes drops from
// the shell browser and can also be edited by hand.
#include <QString>

class QGroupBox;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

// Component names of one list group.
struct TMemoListNames {
    QString Group, Caption, Clear, Sort, Counter, Memo;
};

struct TMemoListGroup {
    QGroupBox* Box;
    QToolBar* Bar;
    QToolButton* Clear;
    QToolButton* Sort;
    QToolButton* Counter;
    QPlainTextEdit* Memo;
};

TMemoListGroup MakeMemoListGroup(const TMemoListNames& names, QWidget* parent = nullptr);
// The counter follows the memo's lines.
void ShowMemoLineCount(QToolButton* counter, const QPlainTextEdit* memo);
// Clear: the memo empties and its counter shows 0.
void ClearMemoList(QPlainTextEdit* memo, QToolButton* counter);
