/*
 * Turns mouse buttons and keys into a drag kind and keeps a surface view's pending deltas apart
 * from its committed rotations, zoom and pan. MouseDown fixes the origin, MouseMove and SpinStep
 * change only the deltas, and Commit folds the deltas into the committed values.
 */
#include "uSurfView.h"

TDragKind DragKindOf(bool leftButton, bool otherButton, bool ctrl, bool alt, bool shift) {
    // Shift or a second button cancels any drag, and Ctrl with Alt together also gives None.
    if (!leftButton || otherButton || shift) return TDragKind::None;
    if (!ctrl && !alt) return TDragKind::Rotate;
    if (ctrl && !alt) return TDragKind::Zoom;
    if (alt && !ctrl) return TDragKind::Pan;
    return TDragKind::None;
}

bool TSurfView::MouseMove(TDragKind kind, int32_t x, int32_t y) {
    // Deltas are measured from the press point and replaced, not added. A move 40 pixels right of
    // the press sets RotYDelta to 20, wherever the mouse went in between.
    const float dx = static_cast<float>(x - MouseDownX), dy = static_cast<float>(y - MouseDownY);
    switch (kind) {
    case TDragKind::Rotate:
        RotYDelta = dx / 2;
        RotXDelta = dy / 2;
        return true;
    case TDragKind::Zoom:
        // Moving up zooms in: dy = -100 gives ZoomDelta +1.
        ZoomDelta = -dy / 100;
        return true;
    case TDragKind::Pan:
        PanXDelta = dx / 2;
        PanYDelta = -dy / 2;
        return true;
    case TDragKind::None:
        break;
    }
    return false;
}

void TSurfView::Commit() {
    RotY += RotYDelta, RotX += RotXDelta, Zoom += ZoomDelta;
    PanX += PanXDelta, PanY += PanYDelta, PanZ += PanZDelta;
    RotYDelta = RotXDelta = ZoomDelta = PanXDelta = PanYDelta = PanZDelta = 0;
}

// Assigning a default-constructed view also zeroes the press point.
void TSurfView::Reset() { *this = TSurfView(); }

void TSurfView::Preset(float rotY, float rotX) {
    Reset();
    RotY = rotY;
    RotX = rotX;
}

// Unlike MouseMove, spin steps accumulate. Three steps of 2 with vertical 1 leave RotXDelta at -6
// until Commit.
void TSurfView::SpinStep(int32_t vertical, int32_t horizontal, int32_t step) {
    RotYDelta += static_cast<float>(horizontal * step);
    RotXDelta -= static_cast<float>(vertical * step);
}
