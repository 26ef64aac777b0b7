#pragma once
// Small controls of the explorer's windows: a scroll bar that reports the end
// of a scroll, an up-down pair of arrow buttons, and a picture box that shows
// an off-screen picture pixel for pixel.
#include <QImage>
#include <QScrollBar>
#include <QWidget>

class QToolBar;
class QToolButton;

// Adds a text button to the end of a view's tool bar; the hint is its tool
// tip only (the main window's status bar does not show it).
QToolButton* AddViewToolButton(QToolBar* bar, const char* name, const char* caption, const char* hint);

// Shows or hides a button; on a tool bar through the bar's action for it
// (the bar would show the button again otherwise).
void SetToolButtonVisible(QToolButton* button, bool visible);
// Whether the button is to be shown (also while its window is hidden).
bool ToolButtonVisible(const QToolButton* button);

// A scroll bar whose EndScroll(position) comes once a scroll has ended: when
// the mouse button or the key that moved it is released, or after a wheel
// step. Positions set by the program report nothing.
class TEndScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TEndScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
signals:
    void EndScroll(int position);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

// Two arrow buttons, one above the other; Click(true) for the upper one.
// The position runs from Min to Max and wraps when Wrap is set.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(int min, int max, bool wrap, QWidget* parent = nullptr);
    int Position() const { return position_; }
    void SetPosition(int position);
    QToolButton* UpButton;
    QToolButton* DownButton;
signals:
    void Click(bool up);

private:
    int min_, max_, position_;
    bool wrap_;
    void Step(bool up);
};

// Shows a picture at its top-left corner, one picture pixel a screen pixel.
class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);
    // The picture shown (not owned; repainted on update()).
    void SetPicture(const QImage* picture) { picture_ = picture; update(); }
signals:
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QImage* picture_ = nullptr;
};
