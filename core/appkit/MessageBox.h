#pragma once
// The box of a message of the user-interface layer: the icon of its kind
// (information, warning, error), its text and OK; or of a question, Yes and
// No.
//
// Every box is laid out by this unit: its text wraps at a readable width as
// the programs' notes wrap (at word boundaries, and inside a word longer
// than a line: a path), measured as it is shown; the box is at least as wide
// as its title.
//
// A message with details (the lines after its first empty line: a
// file-by-file list) shows the text before as its message and the details
// in a scrollable, read-only text the user can select and copy (mouse or
// keyboard, Ctrl+A, Ctrl+C, or its menu), each line wrapped at the box's
// width (inside a long name too). A message too tall for the screen keeps
// the lines that fill half of it as its message, and the lines past them go
// to the scrollable part; a first line taller than that alone (a path of
// thousands of characters) shows shortened, its long words (the paths) cut
// in their middle so that the words that say what happened stay, and whole
// in the scrollable part. Such a box is sized to fit the screen's available
// area, frame included: the scrollable part is as tall as its wrapped lines,
// or as tall as the screen leaves it.
#include <QMessageBox>
#include <QString>
#include <string>

#include "UserInterface.h"

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

// A message's text (line breaks "\n") and its details: the lines after the
// first empty line, "" when it has none.
struct TMessageParts {
    QString Text, Details;
};
TMessageParts SplitMessageDetails(const QString& message);

class TMessageBox : public QMessageBox {
public:
    TMessageBox(TMessageKind kind, const std::string& text, QWidget* parent);
    // A question: its icon, Yes and No (Escape answers No).
    TMessageBox(const std::string& question, QWidget* parent);
    // The scrollable part (objectName "MessageDetails"); null when the
    // message is shown whole as the box's text.
    QPlainTextEdit* Details() const { return details_; }
    // The message's text as shown (objectName "MessageText"); null where the
    // box is Qt's own (its parts not as this unit knows them).
    QLabel* TextLabel() const { return text_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* details_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    // The widest box this screen holds, frame included, and its height.
    QSize Room() const;
    // The width beside the text (margins, icon) and the width its text wraps
    // at.
    int Side() const;
    int WrapWidth() const;
    // Splits the text between the message and the scrollable part, and
    // makes that part when it has lines.
    void SetUp(const std::string& text);
    void LayOut();
    // The box's size: as wide as its title, its text (up to the wrapping
    // width) and the details' lines as far as the screen allows, and as tall
    // as its parts, the details (wrapped at that width) at most as tall as
    // the screen leaves them.
    void FitSize();
};

// A line shortened to about `width` pixels of `font`: its longest words (the
// paths) cut in their middle, so that the other words stay; the line cut in
// its middle only where those words alone are wider.
QString ShortenedLine(const QString& line, const QFont& font, int width);
