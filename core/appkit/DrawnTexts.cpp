/*
 * Draws text into a box and records the rectangle it took, skipping empty texts.
 */
#include "DrawnTexts.h"

#include <QPainter>

void DrawNotedText(QPainter& p, const QRect& box, const QString& text, TDrawnTexts* noted) {
    QRect taken;
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text, &taken);
    if (noted && !text.isEmpty()) noted->push_back({text, taken});
}
