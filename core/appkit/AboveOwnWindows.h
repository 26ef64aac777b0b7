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
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// True when a top-level window of the program other than `except` is shown,
// not minimised, and stays on top. Menus and tooltips do not count (they
// are never stacked by the window manager).
bool StayOnTopWindowShown(const QWidget* except = nullptr);

// Gives the top-level `window` the stay-on-top hint while another window of
// the program stays on top (StayOnTopWindowShown(window)), and takes it away
// when none does. A shown window whose hint changes is shown again (a change
// of flags may hide it). True when the hint changed.
bool MatchStayOnTop(QWidget* window);

// Makes the top-level `window` (shown or not) transient for none of the
// program's windows: the window manager keeps it above them all, not only
// above its parent. The parent's child widgets stay part of the parent.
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
