/*
 * Reads a plain-text memo as a list of lines, selects one line, and appends lines. The list
 * group's counter relies on MemoLines' rule that a trailing line break adds no empty line.
 */
#include "MemoLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "AppUserInterface.h"

QStringList MemoLines(const QPlainTextEdit* memo) {
    QString text = memo->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split('\n');
    // "a\nb\n" splits into "a", "b" and "", and the empty last piece is dropped, giving 2 lines.
    if (lines.back().isEmpty()) lines.removeLast();
    // A carriage return ending a line is removed, so "a\r\nb" gives "a" and "b".
    for (auto& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

std::vector<std::string> MemoLinesStd(const QPlainTextEdit* memo) {
    std::vector<std::string> out;
    for (const auto& l : MemoLines(memo)) out.push_back(StdStr(l));
    return out;
}

void HighlightMemoLine(QPlainTextEdit* memo, int index) {
    QTextBlock block = memo->document()->findBlockByNumber(index);
    // A negative index, or one past the last line, gives an invalid block, and the memo is left
    // unchanged.
    if (!block.isValid()) return;
    QTextCursor c(block);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
    memo->ensureCursorVisible();
}

void AppendMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    QString add;
    for (const auto& l : lines) add += QStr(l) + '\n';
    QTextCursor c(memo->document());
    c.movePosition(QTextCursor::End);
    // A memo whose last line is not ended gets its line break first.
    QString text = memo->toPlainText();
    // Memo "x" plus {"y"} becomes "x\ny\n" rather than "xy\n".
    if (!text.isEmpty() && !text.endsWith('\n')) add.prepend('\n');
    c.insertText(add);
}

