/*
 * Posts a left-button press and release at the button's centre, addressed to its top-level window,
 * so the click arrives only when the event loop next runs.
 */
#include "QueuedClick.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void PostClick(QWidget* button) {
    QWidget* window = button->window();
    // Forces a native handle, so that windowHandle() below is not null.
    window->winId();  // the window's handle, which takes the click
    const QPoint centre = button->rect().center();
    const QPointF local(button->mapTo(window, centre));
    const QPointF global(button->mapToGlobal(centre));
    QCoreApplication::postEvent(window->windowHandle(), new QMouseEvent(QEvent::MouseButtonPress, local, local, global,
                                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(window->windowHandle(), new QMouseEvent(QEvent::MouseButtonRelease, local, local, global,
                                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}
