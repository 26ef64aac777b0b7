#pragma once
// What the two surface frames have in common: a widget holding an OpenGL
// canvas (legacy fixed-function drawing, depth 24) with the view state and
// its mouse and wheel handling, the projection that keeps the picture's proportions, the
// transform chain, triangle meshes with per-vertex colours, the capture of
// the picture, the settings and the messages of failed paints.
//
// The drawing happens in paintGL; PaintGL() only schedules a repaint (Qt
// merges repaints). Captures render the scene again into the frame's
// framebuffer.
#include <QImage>
#include <QOpenGLWidget>
#include <string>
#include <vector>

#include "uMatToolsDynSingle33.h"
#include "uSurfView.h"
#include "uSurfaceData.h"

class TColorScaleForm;

// A mesh laid out for glDrawElements: positions, colours with alpha, and
// the face corners in the drawing order (third, second, first corner).
struct TPackedMesh {
    std::vector<float> Xyz, Rgba;
    std::vector<uint32_t> Corners;
};

// The colour scale of a colour-scale window as a TValueScale (no window:
// every value shows the base colour).
class TFormValueScale : public TValueScale {
public:
    explicit TFormValueScale(const TColorScaleForm* form) : form_(form) {}
    TRgb Rgb(long double value) const override;
    long double Max() const override;
    long double Gamma() const override;
    const TValueScale* OrNull() const { return form_ ? this : nullptr; }

private:
    const TColorScaleForm* form_;
};

class TSurfFrame;

// The OpenGL surface of a frame: its GL events go to the frame. It is made
// only where the platform gives OpenGL contexts (a window that merely holds
// an OpenGL widget cannot be shown on the others).
class TSurfCanvas : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TSurfCanvas(TSurfFrame& frame);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    TSurfFrame& frame_;
};

class TSurfFrame : public QWidget {
    Q_OBJECT
    friend class TSurfCanvas;

public:
    // designSize: the frame's size in its window's design; its proportions
    // are the ones the projection keeps.
    TSurfFrame(QSize designSize, QWidget* parent = nullptr);
    ~TSurfFrame() override;

    // The GL state is made (initializeGL ran); nothing is drawn before.
    bool GLReady = false;
    uint32_t LastGLError = 0;
    TSurfView View;
    float InitialAspect = 1;
    float ScalpAlpha = 1;
    float Distance = 400;
    TSurfaceSettings Settings;
    // Draw meshes from vertex arrays (same corners, same order) instead of
    // one call per corner.
    bool UseVertexArrays = true;

    // The defaults of the view, the settings and the switches.
    virtual void SetDefaults();
    // Schedules a repaint.
    void PaintGL();
    // The projection follows the frame's proportions again (resizeGL does it
    // at every resize); repaint.
    void ResizeGL();
    // The projection of the design proportions (after a reset to the
    // window's minimum size).
    void SetFixedFrustum();
    void CommitView() { View.Commit(); }
    void ResetView() { View.Reset(); }
    void ViewTop() { Preset(PresetTop); }
    void Preset(TViewPreset p);
    // handled := true; the wheel delta added to the zoom; repaint.
    void WheelZoom(int32_t delta, bool& handled);
    // The picture last drawn (drawn again), as opaque RGB of the
    // framebuffer's size, with "sTOMIRA" at (4, h - 20) and the session's
    // mark label at (60, h - 20).
    QImage CaptureBitmap();
    // Marks the meshes and colours changed (vertex arrays are laid out
    // again at the next paint). The loaders and colour routines call it.
    void MeshesChanged() { packed_ = false; }

    // Reads a mesh file (full path) into V (N x 3, xShift added to x) and F
    // (M x 3, 1-based); the camera distance becomes `distance`. Throws
    // StmxError naming the file and leaves V and F empty.
    void LoadMesh(const std::string& fileName, TMatrix& V, TIntMatrix& F, float xShift, float distance);
    // The colour of a scalp vertex: the scalp scale over the scalp colour,
    // shaded by the vertex's curvature.
    TRgb ScalpVertexColor(float value, float curvature) const;

    void SetScalpColor(uint32_t color);
    void SetBackgroundColor(uint32_t color);
    // Position 1..100: ScalpContrast := position / 2.
    void SetScalpContrast(int32_t position);
    // Position 0..255: ScalpAlpha := 1 - position / 255.
    void SetScalpTransparency(int32_t position);
    virtual void ColorScalp() = 0;
    // The settings file of this frame (3D or 2D layout).
    virtual void LoadSettings(const std::string& fileName) = 0;
    virtual void SaveSettings(const std::string& fileName) = 0;

    // The scalp scale (TEEGColorScale) and the current-density scale
    // (TTmxColorScale); null: the main window's.
    const TColorScaleForm* ScalpScaleForm = nullptr;
    const TColorScaleForm* CortexScaleForm = nullptr;
    TFormValueScale ScalpScale() const;
    TFormValueScale CortexScale() const;

    // The canvas; null on a platform without OpenGL (the frame then shows
    // its background and draws nothing).
    TSurfCanvas* Canvas = nullptr;

protected:
    void InitializeGL();
    void ResizeGLTo(int w, int h);
    void PaintScene();
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // The meshes of the frame, in drawing order; called with the model-view
    // transform in place.
    virtual void DrawScene() = 0;
    // Lays out the vertex arrays of the meshes (called when they changed).
    virtual void PackMeshes() = 0;
    // Applies the transform chain to the current model-view matrix.
    void ApplyViewTransform();
    // One triangle mesh, corners 3, 2, 1 of each face, colour with alpha.
    void DrawMesh(const TMatrix& V, const TMatrix& C, const TIntMatrix& F, float alpha);
    void DrawPacked(const TPackedMesh& m);
    static void Pack(const TMatrix& V, const TMatrix& C, const TIntMatrix& F, float alpha, TPackedMesh& m);
    // Colours := one row per scalp vertex (ScalpCurvature), from ScalpValues
    // (0 beyond them); then the repaint.
    void ColorScalpVertices(TMatrix& Colours);
    // Called after each paint (the spin counts its steps with it).
    virtual void AfterPaint() {}

private:
    float halfW_ = 0.1f, halfH_ = 0.1f;
    bool packed_ = false;
    void ReportPaintErrors(std::vector<uint32_t> errors);
    void ReportContextFailure();
};
