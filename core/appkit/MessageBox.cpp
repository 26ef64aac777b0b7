#include "MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "AppUserInterface.h"
#include "ScreenFit.h"
#include "WrappedText.h"

namespace {

constexpr int kMargin = 11, kSpacing = 8;
// The message's text wraps at this width, however wide its details.
constexpr int kReadableWidth = 560;
constexpr int kNarrowest = 380;
// The widest box, however long the details' lines (they wrap).
constexpr int kWidest = 1000;
// Lines of the details shown at least, however little room the screen leaves.
constexpr int kFewestDetailLines = 4;
// Room a box's parts other than its text take, at most (margins, buttons).
constexpr int kBoxChrome = 120;
// Room the frame's title bar takes beside the title (the window's icon and
// buttons).
constexpr int kTitleBarChrome = 140;

QMessageBox::Icon IconOf(TMessageKind kind) {
    switch (kind) {
    case TMessageKind::Warning:
        return QMessageBox::Warning;
    case TMessageKind::Error:
        return QMessageBox::Critical;
    default:
        return QMessageBox::Information;
    }
}

// The height of plain text wrapped at `width` as the box's label and its
// scrollable part wrap it.
int WrappedHeight(const QFont& font, const QString& text, int width) { return LayOutWrappedText(text, font, width); }

// How many of the first lines fill at most `height` wrapped at `width`.
qsizetype LinesFitting(const QStringList& lines, const QFont& font, int width, int height) {
    int used = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        used += WrappedHeight(font, lines[i], width);
        if (used > height) return i;
    }
    return lines.size();
}

}  // namespace

TMessageParts SplitMessageDetails(const QString& message) {
    const qsizetype empty = message.indexOf("\n\n");
    if (empty < 0) return {message, QString()};
    QString details = message.mid(empty + 2);
    while (details.endsWith('\n')) details.chop(1);
    return {message.left(empty), details};
}

QString ShortenedLine(const QString& line, const QFont& font, int width) {
    const QFontMetrics fm(font);
    if (fm.horizontalAdvance(line) <= width) return line;
    QStringList words = line.split(' ');
    // The long words: wider than an eighth of the room; the others stay.
    const int space = fm.horizontalAdvance(' ');
    int others = 0, longWords = 0;
    for (const QString& word : words) {
        const int w = fm.horizontalAdvance(word);
        if (w > width / 8)
            ++longWords;
        else
            others += w + space;
    }
    const int share = longWords > 0 ? (width - others) / longWords : 0;
    if (share < 12 * fm.averageCharWidth()) return fm.elidedText(line, Qt::ElideMiddle, width);
    for (QString& word : words)
        if (fm.horizontalAdvance(word) > width / 8) word = fm.elidedText(word, Qt::ElideMiddle, share - space);
    return words.join(' ');
}

TMessageBox::TMessageBox(TMessageKind kind, const std::string& text, QWidget* parent)
    : QMessageBox(IconOf(kind), QApplication::applicationDisplayName(), QString(), QMessageBox::Ok, parent) {
    SetUp(text);
}

TMessageBox::TMessageBox(const std::string& question, QWidget* parent)
    : QMessageBox(QMessageBox::Question, QApplication::applicationDisplayName(), QString(),
                  QMessageBox::Yes | QMessageBox::No, parent) {
    setEscapeButton(QMessageBox::No);
    SetUp(question);
}

int TMessageBox::Side() const { return kMargin * 2 + (icon_ ? icon_->sizeHint().width() : 0) + kSpacing; }

int TMessageBox::WrapWidth() const { return std::max(kNarrowest / 2, std::min(kReadableWidth, Room().width() - Side())); }

void TMessageBox::SetUp(const std::string& text) {
    setTextFormat(Qt::PlainText);
    TMessageParts parts = SplitMessageDetails(QStrLines(text));
    icon_ = findChild<QLabel*>("qt_msgboxex_icon_label");
    QLabel* ownLabel = findChild<QLabel*>("qt_msgbox_label");
    buttons_ = findChild<QDialogButtonBox*>("qt_msgbox_buttonbox");
    if (!icon_ || !ownLabel || !buttons_) {
        // Not the box's parts as this unit knows them: Qt's own box.
        icon_ = nullptr;
        buttons_ = nullptr;
        setText(parts.Text);
        if (!parts.Details.isEmpty()) setDetailedText(parts.Details);
        return;
    }
    // A text too tall for the screen keeps the lines that fill half of it;
    // the lines past them lead the details. A first line taller than that
    // shows shortened, and whole in the details.
    const QSize room = Room();
    const QFont font = this->font();
    const int wrap = WrapWidth();
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    const int textRoom = room.height() - kBoxChrome - (parts.Details.isEmpty() ? 0 : kFewestDetailLines * lineSpacing);
    if (WrappedHeight(font, parts.Text, wrap) > textRoom) {
        const QStringList lines = parts.Text.split('\n');
        const qsizetype kept = LinesFitting(lines, font, wrap, room.height() / 2);
        const QString rest = lines.mid(std::max<qsizetype>(kept, 1)).join('\n');
        QString shown = lines.mid(0, kept).join('\n');
        QString whole;
        if (kept == 0) {
            // As much as a few lines hold.
            shown = ShortenedLine(lines.front(), font, wrap * 3);
            whole = lines.front();
        }
        QStringList details;
        for (const QString& part : {whole, rest, parts.Details})
            if (!part.isEmpty()) details << part;
        parts.Details = details.join('\n');
        parts.Text = shown;
    }
    // The box's own text (Ctrl+C copies it) stays; its label gives way to
    // one that wraps inside a path too.
    setText(parts.Text);
    ownLabel->hide();
    text_ = new TWrappedLabel(wrap, this);
    text_->setObjectName("MessageText");
    text_->setText(parts.Text);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!parts.Details.isEmpty()) {
        details_ = new QPlainTextEdit(this);
        details_->setObjectName("MessageDetails");
        details_->setReadOnly(true);
        details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // One line per file, wrapped at the box's width: nothing past its edge.
        details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        details_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        details_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        details_->setPlainText(parts.Details);
        if (escapeButton() == nullptr) setEscapeButton(QMessageBox::Ok);
    }
    LayOut();
}

QSize TMessageBox::Room() const {
    const QWidget* over = parentWidget() ? parentWidget()->window() : this;
    const QScreen* screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameMarginsOf(this);
    return {std::min(kWidest, area.width() - frame.left() - frame.right()),
            area.height() - frame.top() - frame.bottom()};
}

void TMessageBox::LayOut() {
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    grid->setHorizontalSpacing(kSpacing);
    grid->setVerticalSpacing(kSpacing);
    grid->addWidget(icon_, 0, 0, 1, 1, Qt::AlignTop);
    grid->addWidget(text_, 0, 1);
    if (details_) {
        grid->addWidget(details_, 1, 1);
        grid->setRowStretch(1, 1);
    }
    grid->addWidget(buttons_, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
}

void TMessageBox::FitSize() {
    auto* grid = static_cast<QGridLayout*>(layout());
    const QSize room = Room();
    const int side = Side();
    // As wide as the text's longest line, up to where it wraps, and as the
    // title with the frame's buttons beside it.
    int textWidth = 0;
    const QFontMetrics textFont(text_->font());
    for (const QString& line : text_->text().split('\n')) textWidth = std::max(textWidth, textFont.horizontalAdvance(line));
    QFont titleFont = font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarChrome;
    int content = std::max({std::min(textWidth + 1, WrapWidth()), titleWidth - side,
                            buttons_->sizeHint().width() + 2 * kMargin - side});
    int longest = 0, frame = 0, bar = 0;
    QString lines;
    if (details_) {
        // Measured to the fraction of a pixel the lines are laid out in: a
        // line a fraction wider than its rounded width would wrap where it is
        // measured below, and its box keep room for a line it never shows.
        const QFontMetricsF fm(details_->font());
        lines = details_->toPlainText();
        for (const QString& line : lines.split('\n'))
            longest = std::max(longest, static_cast<int>(std::ceil(fm.horizontalAdvance(line))));
        const int margin = static_cast<int>(std::ceil(details_->document()->documentMargin()));
        frame = 2 * details_->frameWidth() + 2 * margin;
        bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, details_);
        content = std::max({content, longest + frame + bar + 2, kNarrowest});
    }
    content = std::min(content, room.width() - side);
    const int width = side + content;
    if (details_) {
        // The lines wrapped at the width they get beside the vertical bar.
        const QFontMetrics fm(details_->font());
        const int chrome = frame + 2;
        const int wanted = WrappedHeight(details_->font(), lines, content - frame - bar - 2) + chrome;
        const int fewest = std::min(wanted, kFewestDetailLines * fm.lineSpacing() + chrome);
        // The box's other parts take the same height whatever the details' (a
        // row of their own). Measured with the details as they stand, so that
        // a box fitted already keeps its details as they are (a resize would
        // scroll them back to their start).
        if (details_->minimumHeight() != details_->maximumHeight()) details_->setFixedHeight(fewest);
        grid->invalidate();
        const int others = grid->totalHeightForWidth(width) - details_->minimumHeight();
        details_->setFixedHeight(std::clamp(room.height() - others, fewest, wanted));
    }
    grid->invalidate();
    const int height = std::min(grid->totalHeightForWidth(width), room.height());
    setFixedSize(width, height);
    grid->activate();
    // Laid out now: the requests the changes above posted would only bring
    // this back (and again, for as long as the box is shown).
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

bool TMessageBox::event(QEvent* event) {
    // Sized here, not by the message box's own rule (which knows nothing of
    // the text as this unit wraps it, nor of the details).
    if (text_ && event->type() == QEvent::LayoutRequest) {
        const bool done = QDialog::event(event);
        if (isVisible()) FitSize();
        return done;
    }
    return QMessageBox::event(event);
}

void TMessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);
    if (!text_) return;
    FitSize();
    // Placed again over its parent, inside the screen, with its size.
    if (!event->spontaneous()) adjustPosition(parentWidget());
}
