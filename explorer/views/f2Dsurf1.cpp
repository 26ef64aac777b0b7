#include "f2Dsurf1.h"

#include "uScalpStuff.h"

Tf2DsurfGL::Tf2DsurfGL(QWidget* parent) : TSurfFrame(QSize(DesignWidth, DesignHeight), parent) {
    setObjectName("f2Dsurf");
    SetDefaults();
}

void Tf2DsurfGL::LoadMesh(const std::string& fileName, float xShift, float distance) {
    MeshesChanged();
    LoadMeshFile(fileName, FlatVerts, FlatFaces, xShift);
    Distance = distance;
}

TRgb Tf2DsurfGL::ScalpVertexColor(float value, float curvature) const {
    const TFormValueScale s = ScalpScale();
    return ::ScalpVertexColor(s.OrNull(), Settings.ScalpColor, Settings.ScalpContrast, value, curvature);
}

void Tf2DsurfGL::ColorScalp() {
    const TFormValueScale scale = ScalpScale();
    const TValueScale* s = scale.OrNull();
    const int32_t n = ScalpCurvature.Count;
    if (FlatColors.Rows != n) {
        FreeMatrix(FlatColors);
        AllocMatrix(n, 3, FlatColors);
    }
    for (int32_t i = 1; i <= n; ++i) {
        const float v = i <= ScalpValues.Count ? ScalpValues.Items[i - 1] : 0;
        const TRgb c = ::ScalpVertexColor(s, Settings.ScalpColor, Settings.ScalpContrast, v, ScalpCurvature.Items[i - 1]);
        float* r = FlatColors.Row(i);
        r[0] = c.R, r[1] = c.G, r[2] = c.B;
    }
    MeshesChanged();
    PaintGL();
}

void Tf2DsurfGL::LoadSettings(const std::string& fileName) { LoadSettings2D(fileName, Settings); }

void Tf2DsurfGL::SaveSettings(const std::string& fileName) { SaveSettings2D(fileName, Settings); }

void Tf2DsurfGL::PackMeshes() { Pack(FlatVerts, FlatColors, FlatFaces, ScalpAlpha, flat_); }

void Tf2DsurfGL::DrawScene() {
    if (UseVertexArrays)
        DrawPacked(flat_);
    else
        DrawMesh(FlatVerts, FlatColors, FlatFaces, ScalpAlpha);
}
