#pragma once
// A program's stay-on-top windows (the explorer's supra-threshold window, its
// pop-ups) cover every window of the program that does not stay on top
// itself, the progress window and the message boxes of a job too: a box
// nobody sees blocks every window. While one of them is shown, the windows a
// user must reach go on top as well, are kept above every window of the
// program (transient for none of them) and are raised, shown after it, so
// that the window manager stacks them above it within its layer. With none
// shown they are plain windows again: a user switching to another program
// during a long job finds it above the progress window.
//
// That is the X window managers' way (Qt's xcb platform). On Wayland the
// compositor ignores the stay-on-top hint and a raise, and keeps a window
// above its parent only while it is transient for it: there every window
// keeps its parent, and nothing of the above is done.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// Whether windows are kept above the program's stay-on-top windows by the
// stay-on-top hint, raises and being transient for none of them on the
// platform so named (QGuiApplication::platformName()): on xcb, and on the
// offscreen platform of the tests, which stands in for it.
bool StacksAboveOwnWindows(const QString& platform);
// ... on the platform the program runs on.
bool StacksAboveOwnWindows();

// True when a top-level window of the program other than `except` is shown,
// not minimised, and stays on top. Menus and tooltips do not count (they
// are never stacked by the window manager).
bool StayOnTopWindowShown(const QWidget* except = nullptr);

// Gives the top-level `window` the stay-on-top hint while another window of
// the program stays on top (StayOnTopWindowShown(window)), and takes it away
// when none does. A shown window whose hint changes is shown again (a change
// of flags may hide it). True when the hint changed. Where the platform does
// not stack so (StacksAboveOwnWindows), the hint is taken away.
bool MatchStayOnTop(QWidget* window);

// Makes the top-level `window` (shown or not) transient for none of the
// program's windows: the window manager keeps it above them all, not only
// above its parent. The parent's child widgets stay part of the parent.
// Nothing is done where the platform does not stack so.
void TransientForNone(QWidget* window);

// Keeps a window on top raised while it lives: a click on another
// stay-on-top window of the program raises that one above it (the window
// manager's click-to-raise, which neither a modal box nor a disabled window
// prevents), and the program cannot tell. While the window stays on top and
// `due` holds (the window is the one to answer now), it is raised again every
// Interval ms, as the events run.
class TKeepRaised : public QObject {
public:
    TKeepRaised(QWidget* window, std::function<bool()> due);
    static constexpr int Interval = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // runs while the window is shown

private:
    QPointer<QWidget> window_;
    std::function<bool()> due_;
    QTimer timer_;
};

// Every modal window of the program opens above its stay-on-top windows, as
// the boxes of the user-interface layer and the progress window do: while
// one is shown, a modal window being shown gets the stay-on-top hint, is
// made transient for none of the program's windows, is raised, and is kept
// raised while it is the window to answer; with none shown it opens as a
// plain window above its parent (a hint it has by design stays). The
// programs make one at start-up; it watches every window for its lifetime.
class TModalsAboveOwnWindows : public QObject {
public:
    TModalsAboveOwnWindows();
    ~TModalsAboveOwnWindows() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// What TModalsAboveOwnWindows does to a modal window as it is shown (from
// its show event, before the window system maps it; a window not yet shown
// gets the same): public for the boxes that are opened modal by hand.
void OpenAboveOwnWindows(QWidget* window);
