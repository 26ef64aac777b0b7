#pragma once
// Texts drawn into a picture and the rectangles they took, kept by the
// windows that draw them so that a picture can be checked for texts running
// into one another.
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

struct TDrawnText {
    QString Text;
    QRect Rect;  // in picture pixels
};
using TDrawnTexts = std::vector<TDrawnText>;

// Draws text from the top left corner of box (clipped to it) in the
// painter's font, pen and background mode, and adds the rectangle it took
// to `noted` (when given).
void DrawNotedText(QPainter& p, const QRect& box, const QString& text, TDrawnTexts* noted);
