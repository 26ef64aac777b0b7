#include "AboveOwnWindows.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace {
// Set on a modal window that got the stay-on-top hint for the time a
// stay-on-top window of the program was shown (not one it has by design).
constexpr const char* kOnTopAdded = "stmxOnTopAdded";
constexpr const char* kKeepRaised = "stmxKeepModalRaised";

bool Stacked(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip;
}

// Sets or clears the stay-on-top hint of a window not shown, or being shown
// (from its show event: visible for Qt, not yet mapped): then on its native
// window as it is, since a change of flags through QWidget would make the
// window anew inside its own show.
void SetStayOnTop(QWidget* w, bool onTop) {
    if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    if (!w->isVisible()) {
        w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        return;
    }
    const Qt::WindowFlags flags =
        onTop ? w->windowFlags() | Qt::WindowStaysOnTopHint : w->windowFlags() & ~Qt::WindowStaysOnTopHint;
    w->overrideWindowFlags(flags);
    if (QWindow* handle = w->windowHandle()) handle->setFlags(flags);
}
}  // namespace

bool StacksAboveOwnWindows(const QString& platform) { return platform == "xcb" || platform == "offscreen"; }

bool StacksAboveOwnWindows() { return StacksAboveOwnWindows(QGuiApplication::platformName()); }

bool StayOnTopWindowShown(const QWidget* except) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == except || !w->isVisible() || w->isMinimized()) continue;
        if (!Stacked(w)) continue;
        if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
    }
    return false;
}

bool MatchStayOnTop(QWidget* window) {
    const bool onTop = StacksAboveOwnWindows() && StayOnTopWindowShown(window);
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return false;
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown && !window->isVisible()) window->show();
    return true;
}

void TransientForNone(QWidget* window) {
    if (!StacksAboveOwnWindows()) return;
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

void OpenAboveOwnWindows(QWidget* window) {
    if (!StacksAboveOwnWindows()) return;
    const bool onTop = StayOnTopWindowShown(window);
    if (onTop != window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
        (onTop || window->property(kOnTopAdded).toBool())) {
        SetStayOnTop(window, onTop);
        window->setProperty(kOnTopAdded, onTop);
    }
    if (onTop) {
        TransientForNone(window);
    } else if (QWidget* parent = window->parentWidget()) {
        // Made transient for none while it was shown over a stay-on-top
        // window: above its parent again.
        QWindow* handle = window->windowHandle();
        QWindow* parentHandle = parent->window()->windowHandle();
        if (handle && parentHandle && !handle->transientParent()) handle->setTransientParent(parentHandle);
    }
    if (!window->findChild<TKeepRaised*>(kKeepRaised, Qt::FindDirectChildrenOnly)) {
        QPointer<QWidget> w(window);
        auto* keepRaised = new TKeepRaised(window, [w] { return w && QApplication::activeModalWidget() == w; });
        keepRaised->setObjectName(kKeepRaised);
        keepRaised->setParent(window);
    }
    // Raised as the window system shows it (the window manager stacks it
    // above the windows of its layer shown before).
    window->raise();
    QTimer::singleShot(0, window, [window] {
        if (window->isVisible()) window->raise();
    });
}

TModalsAboveOwnWindows::TModalsAboveOwnWindows() { qApp->installEventFilter(this); }

TModalsAboveOwnWindows::~TModalsAboveOwnWindows() {
    if (qApp) qApp->removeEventFilter(this);
}

bool TModalsAboveOwnWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && w->isModal() && Stacked(w)) OpenAboveOwnWindows(w);
    return false;
}
