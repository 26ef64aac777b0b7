#include "WrappedText.h"

#include <QFont>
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
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter) layout.draw(painter, at);
    return static_cast<int>(std::ceil(y));
}
