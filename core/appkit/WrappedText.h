#pragma once
// Plain text wrapped as the programs' notes and messages wrap it: at word
// boundaries, and inside a word longer than a line (a folder's path), so
// that nothing of it is cut off; each "\n" starts a line.
#include <QPointF>
#include <QString>

class QFont;
class QPainter;

// The height of `text` in `font` wrapped at `width`; drawn with its top
// left corner at `at` when a painter is given.
int LayOutWrappedText(const QString& text, const QFont& font, int width, QPainter* painter = nullptr,
                      QPointF at = {});
