/*
 * OpenGL frame for a 3D view holding two cortex hemisphere meshes, a scalp mesh and electrode
 * spheres. Loaders fill the meshes, shading, cortex links and electrodes. The colour routines turn
 * values into per-vertex colours: cortex from values and depth, electrodes from their own values.
 * DrawScene draws each shown mesh from its packed copy or from the matrices, and always draws the
 * electrodes in immediate mode. Spinning is timer driven, but a step only runs once the previous
 * one has been painted.
 */
#include "f3Dsurf1.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "StmxErrors.h"
#include "uEEGsignals.h"
#include "uScalpStuff.h"

Tf3DsurfGL::Tf3DsurfGL(QWidget* parent) : TSurfFrame(QSize(DesignWidth, DesignHeight), parent) {
    setObjectName("f3Dsurf");
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // A 1 ms interval lets the spin run about as fast as frames are painted, because Timer1Timer
    // skips ticks until the last step is on screen.
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, &Tf3DsurfGL::Timer1Timer);
    // Timer1 has to exist before this call, since SetDefaults stops it and resets its interval.
    SetDefaults();
}

void Tf3DsurfGL::SetDefaults() {
    TSurfFrame::SetDefaults();
    // Resetting to defaults also stops any running spin.
    Timer1->stop();
    Timer1->setInterval(1);
    SpinVert = SpinHorz = SpinStep = 1;
    ShowLeft = ShowRight = true;
    ShowScalp = ShowElectrodes = false;
}

// ---------------------------------------------------------------- loaders

void Tf3DsurfGL::LoadShading(const std::string& fileName, TVector& S) {
    // Called before the load, so the change flag is already set if LoadShadingFile throws.
    MeshesChanged();
    LoadShadingFile(fileName, S);
}

void Tf3DsurfGL::LoadCortexLinks(const std::string& fileName) {
    // The link file is checked against the vertex total of both hemispheres, with left vertices
    // first.
    LoadCortexLinksFile(fileName, LeftDepth.Count + RightDepth.Count, CortexLinks);
}

void Tf3DsurfGL::LoadElectrodes(const std::string& FileName) {
    TSurfaceElectrodes e = ReadSurfaceElectrodes(FileName);
    // The row count is read before e.Pos is moved out.
    const int32_t n = e.Pos.Rows;
    ElectrodePos = std::move(e.Pos);
    // Colours and values are rebuilt to n rows and zeroed, so they match the new electrode count.
    FreeMatrix(ElectrodeColors);
    AllocMatrix(n, 3, ElectrodeColors);
    FillMatrix(ElectrodeColors, 0);
    FreeVector(ElectrodeValues);
    AllocVector(n, ElectrodeValues);
    FillVector(ElectrodeValues, 0);
    // Labels 1..n are electrode names, and n+1..n+4 are four summary traces. For example, with n =
    // 32 the slots 33..36 hold eegGFP, maxEEG, tmxGFP and maxTMX. Space beyond that is reserved
    // for MaxSourceTraces more.
    ElectrodeLabels.Reserve(n + 4 + MaxSourceTraces);
    // Label slots are 1-based while e.Labels is 0-based.
    for (int32_t i = 1; i <= n; ++i) ElectrodeLabels.Set(i, e.Labels[static_cast<size_t>(i - 1)]);
    ElectrodeLabels.Set(n + 1, "eegGFP");
    ElectrodeLabels.Set(n + 2, "maxEEG");
    ElectrodeLabels.Set(n + 3, "tmxGFP");
    ElectrodeLabels.Set(n + 4, "maxTMX");
}

// ---------------------------------------------------------------- colours

void Tf3DsurfGL::MapImageToCortex(const TVector& Image) {
    ::MapImageToCortex(Image, CortexLinks, LeftValues, RightValues);
}

TRgb Tf3DsurfGL::CortexVertexColor(float value, float depth) const {
    const TFormValueScale s = CortexScale();
    return ::CortexVertexColor(s.OrNull(), Settings.CortexColor, Settings.CortexContrast, value, depth);
}

TRgb Tf3DsurfGL::ElectrodeValueColor(float value) const {
    const TFormValueScale s = ScalpScale();
    return BlendValueColor(s.OrNull(), value, Settings.ElectrodeColor);
}

namespace {
// Callers pass 1-based row numbers.
void SetRow(TMatrix& m, int32_t i, const TRgb& c) {
    float* r = m.Row(i);
    r[0] = c.R, r[1] = c.G, r[2] = c.B;
}
// Reallocates only when the shape differs. Otherwise the old rows are kept, and every caller
// overwrites them all.
void SizeColours(TMatrix& colours, int32_t n) {
    if (colours.Rows != n || colours.Cols != 3) {
        FreeMatrix(colours);
        AllocMatrix(n, 3, colours);
    }
}
}  // namespace

// Each hemisphere gets one colour per depth entry. A vertex without a value is coloured as value
// 0. For example, with 10 depths and 8 values, vertices 9 and 10 use 0.
void Tf3DsurfGL::ColorCortex() {
    const TFormValueScale scale = CortexScale();
    const TValueScale* s = scale.OrNull();
    auto colour = [&](const TVector& depth, const TVector& values, TMatrix& colours) {
        SizeColours(colours, depth.Count);
        for (int32_t i = 1; i <= depth.Count; ++i) {
            const float v = i <= values.Count ? values.Items[i - 1] : 0;
            SetRow(colours, i, ::CortexVertexColor(s, Settings.CortexColor, Settings.CortexContrast, v, depth.Items[i - 1]));
        }
    };
    colour(LeftDepth, LeftValues, LeftColors);
    colour(RightDepth, RightValues, RightColors);
    // Marks the meshes as changed before the repaint, so new colours can reach the packed copies.
    MeshesChanged();
    PaintGL();
}

void Tf3DsurfGL::ColorScalp() { ColorScalpVertices(ScalpColors); }

void Tf3DsurfGL::ColorElectrodes() {
    const TFormValueScale scale = ScalpScale();
    const TValueScale* s = scale.OrNull();
    SizeColours(ElectrodeColors, ElectrodePos.Rows);
    for (int32_t i = 1; i <= ElectrodePos.Rows; ++i) {
        // With no values loaded, every electrode gets the plain electrode colour. Otherwise
        // electrodes past the value count are blended as 0.
        if (ElectrodeValues.Count < 1)
            SetRow(ElectrodeColors, i, Settings.ElectrodeColor);
        else {
            const float v = i <= ElectrodeValues.Count ? ElectrodeValues.Items[i - 1] : 0;
            SetRow(ElectrodeColors, i, BlendValueColor(s, v, Settings.ElectrodeColor));
        }
    }
    PaintGL();
}

void Tf3DsurfGL::SetCortexColor(uint32_t color) {
    Settings.CortexColor = ColorRefToRgb(color);
    ColorCortex();
}

void Tf3DsurfGL::SetElectrodeColor(uint32_t color) {
    Settings.ElectrodeColor = ColorRefToRgb(color);
    ColorElectrodes();
}

void Tf3DsurfGL::SetCortexContrast(int32_t position) {
    // For example, position 50 gives a contrast of 0.5.
    Settings.CortexContrast = static_cast<float>(position) / 100;
    ColorCortex();
}

void Tf3DsurfGL::LoadSettings(const std::string& fileName) { LoadSettings3D(fileName, Settings); }

void Tf3DsurfGL::SaveSettings(const std::string& fileName) { SaveSettings3D(fileName, Settings); }

// ---------------------------------------------------------------- spin

void Tf3DsurfGL::StartSpin(int32_t vertical, int32_t horizontal, int32_t step) {
    SpinVert = vertical;
    SpinHorz = horizontal;
    SpinStep = step;
    // Starting with the flag set lets the first tick step at once.
    stepPainted_ = true;
    Timer1->start();
}

void Tf3DsurfGL::Timer1Timer() {
    // Ticks that arrive before AfterPaint has set the flag are dropped, so steps never pile up
    // ahead of painting.
    if (!stepPainted_) return;
    stepPainted_ = false;
    SpinOneStep();
}

void Tf3DsurfGL::SpinOneStep() {
    View.SpinStep(SpinVert, SpinHorz, SpinStep);
    PaintGL();
}

// ---------------------------------------------------------------- drawing

void Tf3DsurfGL::PackMeshes() {
    // Hemispheres are packed opaque (alpha 1). The scalp uses ScalpAlpha.
    Pack(LeftVerts, LeftColors, LeftFaces, 1, left_);
    Pack(RightVerts, RightColors, RightFaces, 1, right_);
    Pack(ScalpVerts, ScalpColors, ScalpFaces, ScalpAlpha, scalp_);
}

void Tf3DsurfGL::DrawScene() {
    if (UseVertexArrays) {
        if (ShowLeft) DrawPacked(left_);
        if (ShowRight) DrawPacked(right_);
        if (ShowScalp) DrawPacked(scalp_);
    } else {
        if (ShowLeft) DrawMesh(LeftVerts, LeftColors, LeftFaces, 1);
        if (ShowRight) DrawMesh(RightVerts, RightColors, RightFaces, 1);
        if (ShowScalp) DrawMesh(ScalpVerts, ScalpColors, ScalpFaces, ScalpAlpha);
    }
    // Electrodes are drawn after the meshes, in immediate mode, whatever UseVertexArrays says.
    if (ShowElectrodes) DrawElectrodes();
}

void Tf3DsurfGL::DrawElectrodes() {
    // Taking the smaller count keeps the loop inside both matrices when they differ in rows.
    const int32_t n = std::min(ElectrodePos.Rows, ElectrodeColors.Rows);
    if (n == 0) return;
    GLUquadric* q = gluNewQuadric();
    if (!q) return;
    for (int32_t i = 1; i <= n; ++i) {
        const float* p = ElectrodePos.Row(i);
        const float* c = ElectrodeColors.Row(i);
        glPushMatrix();
        glTranslatef(p[0], p[1], p[2]);
        glColor3f(c[0], c[1], c[2]);
        // Each sphere has radius 5 in position units, with 7 slices and 7 stacks.
        gluSphere(q, 5, 7, 7);
        glPopMatrix();
    }
    // One quadric serves every sphere and is freed after the loop.
    gluDeleteQuadric(q);
}
