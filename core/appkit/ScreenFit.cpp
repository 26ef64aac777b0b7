#include "ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {

constexpr Qt::WindowStates kNotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Set once a window was shown: from then on it keeps its place (the user's
// or the window manager's) as far as it fits.
constexpr const char* kPlaced = "stmxScreenFitPlaced";
// The timer of a window settling down after it was shown or came back from
// maximised or minimised: restarted by every move and resize the window
// manager makes, it fits the window once they have stopped.
constexpr const char* kSettleTimer = "stmxScreenFitSettle";
constexpr int kSettleMs = 200;

// Windows with a frame and a place of their own: not menus, tool tips or
// other pop-ups, which place themselves.
bool IsFramedWindow(const QWidget* w) {
    if (!w->isWindow()) return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

int Clamp(int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi)); }

}  // namespace

TWindowFit FitWindow(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum,
                     bool placed) {
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = (available.size() - frameSize).expandedTo(QSize(1, 1));
    TWindowFit fit;
    fit.Minimum = minimum.boundedTo(room);
    const QSize size = client.size().boundedTo(room).expandedTo(fit.Minimum);
    QRect outer(client.topLeft() - QPoint(frame.left(), frame.top()), size + frameSize);
    if (!placed) outer.moveCenter(available.center());
    outer.moveLeft(Clamp(outer.left(), available.left(), available.right() + 1 - outer.width()));
    outer.moveTop(Clamp(outer.top(), available.top(), available.bottom() + 1 - outer.height()));
    fit.Geometry = QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size);
    return fit;
}

QMargins FrameMarginsOf(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint) return QMargins();
    QMargins m = AssumedFrameMargins;
    // Known once the window manager has framed the window; a maximised
    // window's frame may be thinner than its normal one.
    if (const QWindow* handle = window->windowHandle()) {
        const QMargins known = handle->frameMargins();
        m = QMargins(std::max(m.left(), known.left()), std::max(m.top(), known.top()),
                     std::max(m.right(), known.right()), std::max(m.bottom(), known.bottom()));
    }
    return m;
}

void FitToScreen(QWidget* window) {
    if (!window || !IsFramedWindow(window) || (window->windowState() & kNotNormal)) return;
    // A window not yet sized gets its size when it is shown.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) return;
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // A window the window manager has framed fits as it stands, frame
    // included (while it comes back from maximised it may still stand there).
    const QWindow* handle = window->windowHandle();
    if (window->isVisible() && handle && !handle->frameMargins().isNull() &&
        available.contains(window->frameGeometry()))
        return;
    // Windows the program placed, or that were shown, keep their place.
    const bool placed = window->testAttribute(Qt::WA_Moved) || window->property(kPlaced).toBool();
    const TWindowFit fit =
        FitWindow(window->geometry(), FrameMarginsOf(window), available, window->minimumSize(), placed);
    if (fit.Minimum != window->minimumSize()) window->setMinimumSize(fit.Minimum);
    // A dialog not placed yet is placed by Qt as it is shown, over the window
    // it belongs to and inside the screen: it gets its size only (a position
    // given now would be taken for one the program chose).
    if (!placed && qobject_cast<QDialog*>(window)) {
        if (fit.Geometry.size() != window->size()) window->resize(fit.Geometry.size());
        return;
    }
    if (fit.Geometry != window->geometry()) window->setGeometry(fit.Geometry);
}

bool FitPending(const QWidget* window) {
    const auto* timer = window->findChild<QTimer*>(kSettleTimer, Qt::FindDirectChildrenOnly);
    return timer && timer->isActive();
}

void ShowAgainIfMinimised(QWidget* window) {
    if (!window) return;
    QWidget* w = window->window();
    if (!w->isMinimized()) return;
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
}

TScreenFit::TScreenFit() { qApp->installEventFilter(this); }

TScreenFit::~TScreenFit() {
    if (qApp) qApp->removeEventFilter(this);
}

void TScreenFit::FitWhenSettled(QWidget* window) {
    auto* timer = window->findChild<QTimer*>(kSettleTimer, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(window);
        timer->setObjectName(kSettleTimer);
        timer->setSingleShot(true);
        timer->setInterval(kSettleMs);
        QObject::connect(timer, &QTimer::timeout, window, [window] { FitToScreen(window); });
    }
    timer->start();
}

bool TScreenFit::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::WinIdChange && type != QEvent::Show && type != QEvent::WindowStateChange &&
        type != QEvent::Move && type != QEvent::Resize)
        return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!IsFramedWindow(w)) return false;
    switch (type) {
    case QEvent::WinIdChange:
        // Made with its design size, before a window that starts maximised
        // is maximised: the normal size it comes back to.
        FitToScreen(w);
        break;
    case QEvent::Show:
        FitToScreen(w);
        w->setProperty(kPlaced, true);
        FitWhenSettled(w);  // framed by the window manager
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if ((before & kNotNormal) && !(w->windowState() & kNotNormal)) FitWhenSettled(w);
        break;
    }
    default:
        // The window manager places and sizes a window in several steps: a
        // window settling down is fitted once they have stopped.
        if (FitPending(w)) FitWhenSettled(w);
        break;
    }
    return false;
}
