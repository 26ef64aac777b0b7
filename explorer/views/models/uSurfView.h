#pragma once
// The view of a surface frame without any window: committed rotations, zoom
// and pan plus the uncommitted change of the current drag, wheel turn or
// spin. Every use takes committed + delta; a mouse release commits.
#include <cstdint>

// What a mouse move with the buttons and keys held does (exact states: any
// other combination does nothing).
enum class TDragKind { None, Rotate, Zoom, Pan };
TDragKind DragKindOf(bool leftButton, bool otherButton, bool ctrl, bool alt, bool shift);

struct TSurfView {
    int32_t MouseDownX = 0, MouseDownY = 0;
    float RotYDelta = 0, RotXDelta = 0, ZoomDelta = 0, PanXDelta = 0, PanYDelta = 0, PanZDelta = 0;
    float RotY = 0, RotX = 0, Zoom = 0, PanX = 0, PanY = 0, PanZ = 0;

    float TotalRotY() const { return RotY + RotYDelta; }
    float TotalRotX() const { return RotX + RotXDelta; }
    float TotalZoom() const { return Zoom + ZoomDelta; }
    float TotalPanX() const { return PanX + PanXDelta; }
    float TotalPanY() const { return PanY + PanYDelta; }
    float TotalPanZ() const { return PanZ + PanZDelta; }

    void MouseDown(int32_t x, int32_t y) { MouseDownX = x, MouseDownY = y; }
    // True when the view changed (a repaint is due).
    bool MouseMove(TDragKind kind, int32_t x, int32_t y);
    // Deltas added to the committed values and zeroed.
    void Commit();
    // Wheel delta (120 a notch) added to the zoom delta in thousandths.
    void Wheel(int32_t delta) { ZoomDelta += static_cast<float>(delta) / 1000.0f; }
    // Everything 0.
    void Reset();
    // Reset, then the preset's rotations.
    void Preset(float rotY, float rotX);
    // One spin step of `step` degrees in the directions given (-1, 0, 1).
    void SpinStep(int32_t vertical, int32_t horizontal, int32_t step);
};

// The preset views (RotY, RotX) in degrees.
struct TViewPreset {
    float RotY, RotX;
};
inline constexpr TViewPreset PresetTop{0, 0}, PresetBack{0, -90}, PresetLeft{90, -90}, PresetBottom{180, 0},
    PresetFront{180, -90}, PresetRight{-90, -90};
