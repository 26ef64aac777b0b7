#include "AboveOwnWindows.h"

#include <QApplication>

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
