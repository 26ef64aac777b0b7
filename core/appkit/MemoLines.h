#pragma once
// Lines of a memo (a plain-text edit holding one item per line).
#include <QStringList>
#include <string>
#include <vector>

class QPlainTextEdit;

// The lines of a memo as the pages see them: a final line break ends the
// last line rather than starting an empty one; an empty memo has no lines.
QStringList MemoLines(const QPlainTextEdit* memo);
std::vector<std::string> MemoLinesStd(const QPlainTextEdit* memo);
// Selects line `index` (0-based) whole, so that the line being processed is
// highlighted, and scrolls it into view.
void HighlightMemoLine(QPlainTextEdit* memo, int index);
// Appends lines to a memo (never clears it).
void AppendMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);

