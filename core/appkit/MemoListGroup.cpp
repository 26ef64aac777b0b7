/*
 * Builds a list group: a group box holding a toolbar with Clear, Sort and a counter button, above
 * a memo that does not wrap and accepts drops. Every part is named from TMemoListNames. No signals
 * are connected here, and the counter is updated only through ShowMemoLineCount and ClearMemoList.
 */
#include "MemoListGroup.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "MemoLines.h"
#include "ToolBarButtons.h"

namespace {
const char* const MemoHint =
    "Drop folders/files (behavior highly dependent on \"Include subfolders\" option). You can also edit the list "
    "manually. ";
}  // namespace

TMemoListGroup MakeMemoListGroup(const TMemoListNames& names, QWidget* parent) {
    TMemoListGroup g;
    g.Box = new QGroupBox(names.Caption, parent);
    g.Box->setObjectName(names.Group);
    g.Bar = new QToolBar(g.Box);
    g.Clear = AddToolButton(g.Bar, names.Clear, "Clear", "Clear the list");
    g.Sort = AddToolButton(g.Bar, names.Sort, "Sort", "Sort alphabetically");
    g.Counter = AddToolButton(g.Bar, names.Counter, "NumLines=0");
    g.Memo = new QPlainTextEdit(g.Box);
    g.Memo->setObjectName(names.Memo);
    g.Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    g.Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g.Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g.Memo->setToolTip(MemoHint);
    g.Memo->setStatusTip(MemoHint);
    g.Memo->setAcceptDrops(true);
    // The plain-text edit gets its drag events through its viewport, so the viewport must accept
    // drops too.
    g.Memo->viewport()->setAcceptDrops(true);
    auto* layout = new QVBoxLayout(g.Box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(g.Bar);
    // A stretch of 1 gives the memo all the spare height, and the toolbar keeps its own.
    layout->addWidget(g.Memo, 1);
    return g;
}

void ShowMemoLineCount(QToolButton* counter, const QPlainTextEdit* memo) {
    // The count comes from MemoLines, so a final line break is not counted as a line.
    counter->setText("NumLines=" + QString::number(MemoLines(memo).size()));
}

void ClearMemoList(QPlainTextEdit* memo, QToolButton* counter) {
    memo->clear();
    // Set to 0 directly instead of recounting, since the memo is now empty.
    counter->setText("NumLines=0");
}
