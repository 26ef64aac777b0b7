/*
 * Helpers that add tool bar buttons and show or hide them through the bar's own actions, plus
 * three small widgets. The first widget is a scroll bar that emits EndScroll once a user scroll
 * ends. The second is an up-down arrow pair that steps a clamped or wrapping position and emits
 * Click. The third is a picture box that paints an image it does not own and emits Resized. Both
 * visibility helpers go through BarAction, so a button on a tool bar is handled by its action
 * rather than by the widget.
 */
#include "ShellWidgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

QToolButton* AddViewToolButton(QToolBar* bar, const char* name, const char* caption, const char* hint) {
    // The bar becomes the button's parent, and addWidget creates the action that BarAction later
    // finds.
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
}

namespace {
QAction* BarAction(const QToolButton* button) {
    // A button that is not on a tool bar gives nullptr, and the callers then act on the widget
    // itself.
    auto* bar = qobject_cast<QToolBar*>(button->parentWidget());
    if (!bar) return nullptr;
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button) return a;
    return nullptr;
}
}  // namespace

void SetToolButtonVisible(QToolButton* button, bool visible) {
    if (QAction* a = BarAction(button))
        a->setVisible(visible);
    else
        button->setVisible(visible);
}

bool ToolButtonVisible(const QToolButton* button) {
    if (const QAction* a = BarAction(button)) return a->isVisible();
    // This uses isHidden rather than isVisible, so a button counts as shown while its window is
    // closed.
    return !button->isHidden();
}

TEndScrollBar::TEndScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void TEndScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    QScrollBar::mouseReleaseEvent(event);
    emit EndScroll(value());
}

void TEndScrollBar::keyReleaseEvent(QKeyEvent* event) {
    QScrollBar::keyReleaseEvent(event);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Auto-repeat releases are skipped, so holding an arrow key down reports once, when the
        // key is let go.
        if (!event->isAutoRepeat()) emit EndScroll(value());
        break;
    default:
        break;
    }
}

void TEndScrollBar::wheelEvent(QWheelEvent* event) {
    const int before = value();
    QScrollBar::wheelEvent(event);
    // At either end of the range a wheel step does not move the value, and nothing is emitted.
    if (value() != before) emit EndScroll(value());
}

TUpDown::TUpDown(int min, int max, bool wrap, QWidget* parent)
    : QWidget(parent), min_(min), max_(max), position_(min <= 0 && max >= 0 ? 0 : min), wrap_(wrap) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    UpButton = new QToolButton(this);
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(this);
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {UpButton, DownButton}) {
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setMinimumSize(12, 8);  // an arrow shows in less than a text button's room
        layout->addWidget(b);
    }
    connect(UpButton, &QToolButton::clicked, this, [this] { Step(true); });
    connect(DownButton, &QToolButton::clicked, this, [this] { Step(false); });
}

void TUpDown::SetPosition(int position) { position_ = position < min_ ? min_ : (position > max_ ? max_ : position); }

void TUpDown::Step(bool up) {
    int p = position_ + (up ? 1 : -1);
    // With min 0, max 3 and wrap, stepping up from 3 gives 0; without wrap it stays 3, and Click
    // is still emitted.
    if (p > max_) p = wrap_ ? min_ : max_;
    if (p < min_) p = wrap_ ? max_ : min_;
    position_ = p;
    emit Click(up);
}

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With the opaque-paint attribute the background is not erased first, so the whole rect is
    // filled before the image is drawn unscaled at the origin.
    p.fillRect(rect(), palette().window());
    if (picture_) p.drawImage(0, 0, *picture_);
}

void TPictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit Resized();
}
