#pragma once
// The OpenGL frame of the scalp map: the flat scalp, coloured from the
// shared scalp values with the scalp scale and shaded by the scalp
// curvature.
#include "ExplorerViews.h"
#include "fSurfFrame.h"

class Tf2DsurfGL : public TSurfFrame, public Tf2Dsurf {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 292, DesignHeight = 281;
    explicit Tf2DsurfGL(QWidget* parent = nullptr);

    // The flat scalp mesh (its own triangles), one colour per vertex.
    TMatrix FlatVerts, FlatColors;
    TIntMatrix FlatFaces;

    void LoadMesh(const std::string& fileName, float xShift, float distance);
    void ColorScalp() override;
    void PaintGL() override { TSurfFrame::PaintGL(); }
    void LoadSettings(const std::string& fileName) override;
    void SaveSettings(const std::string& fileName) override;

protected:
    void DrawScene() override;
    void PackMeshes() override;

private:
    TPackedMesh flat_;
};
