#include "AboveOwnWindows.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

bool StayOnTopWindowShown(const QWidget* except) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == except || !w->isVisible() || w->isMinimized()) continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip) continue;
        if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
    }
    return false;
}

bool MatchStayOnTop(QWidget* window) {
    const bool onTop = StayOnTopWindowShown(window);
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return false;
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown && !window->isVisible()) window->show();
    return true;
}

void TransientForNone(QWidget* window) {
    // Only the window's own native handle is made. By default winId() on a
    // window with a parent makes every child of that parent a native window
    // too (the main window's menu bar, tool bar, status bar, central widget),
    // no longer drawn with the parent: after a job they kept the disabled look
    // they had during it, and the image of closed menus.
    const bool nonNativeSiblings = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    window->winId();
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, nonNativeSiblings);
    window->windowHandle()->setTransientParent(nullptr);
}

TKeepRaised::TKeepRaised(QWidget* window, std::function<bool()> due) : window_(window), due_(std::move(due)) {
    timer_.setInterval(Interval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        if (window_ && window_->isVisible() && window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
            due_())
            window_->raise();
    });
    window->installEventFilter(this);
    if (window->isVisible()) timer_.start();
}

bool TKeepRaised::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show) timer_.start();
    if (event->type() == QEvent::Hide) timer_.stop();
    return false;
}
