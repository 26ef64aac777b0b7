#pragma once
// A click on a button of an MDI sub-window's title bar, as the mouse does it:
// the pointer moves over the button, then presses and lets go there.
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

// The centre of the button (QStyle::SC_TitleBarMinButton, ...) in the
// sub-window's coordinates.
inline QPoint TitleBarButtonCentre(QMdiSubWindow* w, QStyle::SubControl button) {
    QStyleOptionTitleBar opt;
    opt.initFrom(w);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = w->windowFlags();
    opt.titleBarState = w->windowState();
    opt.text = w->windowTitle();
    opt.rect = QRect(0, 0, w->width(), w->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, w));
    return w->style()->subControlRect(QStyle::CC_TitleBar, &opt, button, w).center();
}

inline void ClickTitleBarButton(QMdiSubWindow* w, QStyle::SubControl button) {
    const QPoint p = TitleBarButtonCentre(w, button);
    QMouseEvent hover(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &hover);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
}
