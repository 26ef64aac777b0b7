/*
 * Lays out plain text with QTextLayout and returns its height, painting it too when a painter is
 * given. Each newline becomes a line separator, so it breaks the line inside one paragraph.
 * TWrappedLabel measures and paints through the same function, so the height it asks for is the
 * height it draws.
 */
#include "WrappedText.h"

#include <QFont>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

int LayOutWrappedText(const QString& text, const QFont& font, int width, QPainter* painter, QPointF at) {
    QString lines = text;
    lines.replace('\n', QChar::LineSeparator);
    QTextLayout layout(lines, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Widths below one are raised to one, so a zero or negative width still gets laid out.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter) layout.draw(painter, at);
    // Rounded up so a fractional total is never under-reported: a total of 37.2 gives 38.
    return static_cast<int>(std::ceil(y));
}

TWrappedLabel::TWrappedLabel(int preferredWidth, QWidget* parent) : QLabel(parent), preferredWidth_(preferredWidth) {
    setWordWrap(true);  // its height follows its width
    setTextFormat(Qt::PlainText);
}

int TWrappedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // The text wraps at the contents width, which is the width less the side margins; the top and
    // bottom margins are then added back.
    return Lines(width - m.left() - m.right(), nullptr) + m.top() + m.bottom();
}

QSize TWrappedLabel::sizeHint() const {
    // Before the layout has given it a width, width() is 0 and the preferred width stands in.
    const int w = width() > 0 ? width() : preferredWidth_;
    return {w, heightForWidth(w)};
}

QSize TWrappedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {4 * fontMetrics().averageCharWidth() + m.left() + m.right(), heightForWidth(QWIDGETSIZE_MAX)};
}

void TWrappedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    Lines(contentsRect().width(), &painter);
}

int TWrappedLabel::Lines(int width, QPainter* painter) const {
    return LayOutWrappedText(text(), font(), width, painter, contentsRect().topLeft());
}
