#pragma once
// Plain text wrapped as the programs' notes and messages wrap it: at word
// boundaries, and inside a word longer than a line (a folder's path), so
// that nothing of it is cut off; each "\n" starts a line.
#include <QLabel>
#include <QPointF>
#include <QString>

class QFont;
class QPainter;

// The height of `text` in `font` wrapped at `width`; drawn with its top
// left corner at `at` when a painter is given.
int LayOutWrappedText(const QString& text, const QFont& font, int width, QPainter* painter = nullptr,
                      QPointF at = {});

// A label of such text: its height follows its width (the layout gives it
// its height for its width); `preferredWidth` is its width before it has
// one.
class TWrappedLabel : public QLabel {
public:
    explicit TWrappedLabel(int preferredWidth, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // As a word-wrapped label's: a few characters wide, its lines unwrapped
    // tall.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int preferredWidth_;
    // The text's height wrapped at `width`; drawn into the contents when a
    // painter is given.
    int Lines(int width, QPainter* painter) const;
};
