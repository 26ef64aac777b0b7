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
#include <climits>
#include <cmath>

#include "AppUserInterface.h"
#include "ScreenFit.h"

namespace {

constexpr int kMargin = 11, kSpacing = 8;
// The message's text wraps at this width, however wide its details.
constexpr int kReadableWidth = 560;
constexpr int kNarrowest = 380;
// The widest box, however long the details' lines (they scroll sideways).
constexpr int kWidest = 1000;
// Lines of the details shown at least, however little room the screen leaves.
constexpr int kFewestDetailLines = 4;
// Room a box's parts other than its text take, at most (margins, buttons).
constexpr int kBoxChrome = 120;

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

int TextHeight(const QFontMetrics& fm, const QString& text, int width) {
    return fm.boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap, text).height();
}

// How many of the first lines fill at most `height` wrapped at `width`.
qsizetype LinesFitting(const QStringList& lines, const QFontMetrics& fm, int width, int height) {
    int used = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        used += TextHeight(fm, lines[i].isEmpty() ? QStringLiteral(" ") : lines[i], width);
        if (used > height) return std::max<qsizetype>(i, 1);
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

TMessageBox::TMessageBox(TMessageKind kind, const std::string& text, QWidget* parent)
    : QMessageBox(IconOf(kind), QApplication::applicationDisplayName(), QString(), QMessageBox::Ok, parent) {
    setTextFormat(Qt::PlainText);
    TMessageParts parts = SplitMessageDetails(QStrLines(text));
    // A text too tall for the screen keeps the lines that fill half of it;
    // the lines past them lead the details.
    const QSize room = Room();
    const QFontMetrics fm(font());
    const int textRoom = room.height() - kBoxChrome - (parts.Details.isEmpty() ? 0 : kFewestDetailLines * fm.lineSpacing());
    if (TextHeight(fm, parts.Text, kReadableWidth) > textRoom) {
        QStringList lines = parts.Text.split('\n');
        const qsizetype kept = LinesFitting(lines, fm, kReadableWidth, room.height() / 2);
        const QString rest = lines.mid(kept).join('\n');
        parts.Details = parts.Details.isEmpty() ? rest : rest + "\n" + parts.Details;
        parts.Text = lines.mid(0, kept).join('\n');
    }
    setText(parts.Text);
    if (parts.Details.isEmpty()) return;
    icon_ = findChild<QLabel*>("qt_msgboxex_icon_label");
    label_ = findChild<QLabel*>("qt_msgbox_label");
    buttons_ = findChild<QDialogButtonBox*>("qt_msgbox_buttonbox");
    if (!icon_ || !label_ || !buttons_) {
        // Not the box's parts as this unit knows them: Qt's own details.
        setDetailedText(parts.Details);
        return;
    }
    details_ = new QPlainTextEdit(this);
    details_->setObjectName("MessageDetails");
    details_->setReadOnly(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details_->setLineWrapMode(QPlainTextEdit::NoWrap);  // one line per file
    details_->setPlainText(parts.Details);
    detailLines_ = details_->blockCount();
    setEscapeButton(QMessageBox::Ok);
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
    grid->addWidget(label_, 0, 1);
    grid->addWidget(details_, 1, 1);
    grid->addWidget(buttons_, 2, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TMessageBox::FitSize() {
    auto* grid = static_cast<QGridLayout*>(layout());
    const QSize room = Room();
    label_->setWordWrap(true);
    const QFontMetrics fm(details_->font());
    int longest = 0;
    for (const QString& line : details_->toPlainText().split('\n'))
        longest = std::max(longest, fm.horizontalAdvance(line));
    const int margin = static_cast<int>(std::ceil(details_->document()->documentMargin()));
    const int frame = 2 * details_->frameWidth() + 2 * margin;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, details_);
    const int side = kMargin * 2 + icon_->sizeHint().width() + kSpacing;
    const int textWidth = label_->fontMetrics().size(0, label_->text()).width();
    const int content = std::min(std::max({longest + frame + bar + 2, std::min(textWidth, kReadableWidth), kNarrowest}),
                                 room.width() - side);
    const int width = side + content;
    const bool sideways = longest + frame + bar + 2 > content;
    const int chrome = frame + (sideways ? bar : 0) + 2;
    const int wanted = detailLines_ * fm.lineSpacing() + chrome;
    const int fewest = std::min(wanted, kFewestDetailLines * fm.lineSpacing() + chrome);
    // The box's other parts take the same height whatever the details' (a
    // row of their own). Measured with the details as they stand, so that
    // a box fitted already keeps its details as they are (a resize would
    // scroll them back to their start).
    if (details_->minimumHeight() != details_->maximumHeight()) details_->setFixedHeight(fewest);
    grid->invalidate();
    const int all = grid->hasHeightForWidth() ? grid->totalHeightForWidth(width) : grid->totalSizeHint().height();
    const int others = all - details_->minimumHeight();
    details_->setFixedHeight(std::clamp(room.height() - others, fewest, wanted));
    const int height = others + details_->minimumHeight();
    setFixedSize(width, height);
    grid->activate();
    // Laid out now: the requests the changes above posted would only bring
    // this back (and again, for as long as the box is shown).
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

bool TMessageBox::event(QEvent* event) {
    // Sized here, not by the message box's own rule (which knows nothing of
    // the details).
    if (details_ && event->type() == QEvent::LayoutRequest) {
        const bool done = QDialog::event(event);
        if (isVisible()) FitSize();
        return done;
    }
    return QMessageBox::event(event);
}

void TMessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);
    if (!details_) return;
    FitSize();
    // Placed again over its parent, inside the screen, with its size.
    if (!event->spontaneous()) adjustPosition(parentWidget());
}
