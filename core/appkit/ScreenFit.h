#pragma once
// Windows inside the screen. A window's normal (not maximised) size and
// place lie inside the available area of its screen, frame included: a
// window whose design size does not fit is made smaller (its pages scroll,
// as they do maximised) and a window that would reach beyond the area is
// moved inside it.
//
// The programs keep every top-level window so (TScreenFit): when its native
// window is made (before a window that starts maximised is maximised: its
// normal size is the one it comes back to when un-maximised), when it is
// shown, once the window manager has framed it, and whenever it comes back
// from maximised or minimised. Where the user moves or sizes it later is left
// alone.
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// A window's geometry (without its frame) and the minimum size it is given.
struct TWindowFit {
    QRect Geometry;
    QSize Minimum;
};

// Fits a window's geometry `client` with frame margins `frame` into the
// screen area `available`: the size at most what the area holds, the frame
// inside the area. A minimum size that the area does not hold is lowered to
// what it holds. A placed window keeps its position as far as it fits; one
// that is not is centred in the area.
TWindowFit FitWindow(const QRect& client, const QMargins& frame, const QRect& available, const QSize& minimum,
                     bool placed);

// The frame a window is given by the window manager, assumed as large as the
// usual title bars and borders until the window manager has told a larger
// one (none for a frameless window).
QMargins FrameMarginsOf(const QWidget* window);
// The frame assumed for a window before it is known.
inline const QMargins AssumedFrameMargins{4, 34, 4, 6};

// Fits a top-level window's normal geometry (and minimum size) into its
// screen's available area now. A maximised or minimised window is left as it
// is; its normal size is fitted when it comes back. A dialog that Qt has yet
// to place (over its parent, as it is shown) only gets its size.
void FitToScreen(QWidget* window);

// Whether a window shown, or come back from maximised or minimised, is still
// settling: its fit is yet to come.
bool FitPending(const QWidget* window);

// A window minimised during a job (the window manager minimises a window
// with its progress window) shown again in its state before: maximised or
// normal, raised and active.
void ShowAgainIfMinimised(QWidget* window);

// Keeps every top-level window of the application inside the screen, as
// above, for its own lifetime (the programs make one at start-up).
class TScreenFit : public QObject {
public:
    TScreenFit();
    ~TScreenFit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fits the window once its moves and resizes (the window manager's
    // answer to a change) have stopped.
    static void FitWhenSettled(QWidget* window);
};
