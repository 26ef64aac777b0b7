#pragma once
// The OpenGL frame of a 3D window: the two cortex hemispheres, the scalp and
// the electrodes as coloured triangle meshes and spheres; the cortex is
// coloured from the current source image through the voxel-to-vertex
// links, the scalp and the electrodes from the shared scalp values.
#include <QTimer>

#include "ExplorerViews.h"
#include "fSurfFrame.h"

class Tf3DsurfGL : public TSurfFrame, public Tf3Dsurf {
    Q_OBJECT
public:
    // The design size of the frame in its window.
    static constexpr int DesignWidth = 260, DesignHeight = 260;
    explicit Tf3DsurfGL(QWidget* parent = nullptr);

    QTimer* Timer1;  // spin timer
    int32_t SpinVert = 1, SpinHorz = 1, SpinStep = 1;
    bool ShowLeft = true, ShowRight = true, ShowScalp = false, ShowElectrodes = false;
    TMatrix LeftVerts, LeftColors, RightVerts, RightColors, ScalpVerts, ScalpColors;
    TIntMatrix LeftFaces, RightFaces, ScalpFaces;
    TVector LeftDepth, RightDepth, LeftValues, RightValues;
    // One link row per cortex vertex, left hemisphere first: Count, Voxel1..3.
    TIntMatrix CortexLinks;

    void SetDefaults() override;

    // ---- loaders (full paths); each throws StmxError naming the file and
    // leaves its target empty
    void LoadShading(const std::string& fileName, TVector& S);
    // CortexLinks := one row per vertex of LeftDepth and RightDepth.
    void LoadCortexLinks(const std::string& fileName);
    void LoadElectrodes(const std::string& FileName) override;

    // ---- values and colours
    void MapImageToCortex(const TVector& Image) override;
    TRgb CortexVertexColor(float value, float depth) const;
    TRgb ElectrodeValueColor(float value) const;
    void ColorCortex() override;
    void ColorScalp() override;
    void ColorElectrodes() override;
    void PaintGL() override { TSurfFrame::PaintGL(); }
    void SetCortexColor(uint32_t color);
    void SetElectrodeColor(uint32_t color);
    // Position 1..100: CortexContrast := position / 100.
    void SetCortexContrast(int32_t position);
    void LoadSettings(const std::string& fileName) override;
    void SaveSettings(const std::string& fileName) override;

    // ---- views and spin
    void ViewBack() { Preset(PresetBack); }
    void ViewLeft() { Preset(PresetLeft); }
    void ViewBottom() { Preset(PresetBottom); }
    void ViewFront() { Preset(PresetFront); }
    void ViewRight() { Preset(PresetRight); }
    void StartSpin(int32_t vertical, int32_t horizontal, int32_t step);
    // One spin step per painted frame: a tick while the last step has not
    // been painted yet does nothing.
    void Timer1Timer();
    // One spin step now, then a repaint.
    void SpinOneStep();

protected:
    void DrawScene() override;
    void PackMeshes() override;
    void AfterPaint() override { stepPainted_ = true; }

private:
    TPackedMesh left_, right_, scalp_;
    bool stepPainted_ = true;
    void DrawElectrodes();
};
