#pragma once
// A mouse click as the window system delivers it: queued for the button's
// window (press and release), not sent at once. It reaches the button when
// the events next run, through the window, as a real click does: a window
// then blocked by a modal box drops it.
class QWidget;

void PostClick(QWidget* button);
