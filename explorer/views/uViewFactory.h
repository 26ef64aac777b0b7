#pragma once
// The explorer's view windows: the slice viewer, the axial montage, the
// three colour scales, the palette editor, the supra-threshold window, the
// 3D windows, the scalp map and the composite views. Tests without a display
// may keep the OpenGL windows as recording stand-ins (SurfaceStandIns).
#include "RecordingViews.h"

class TColScaleDialogForm;

class TImageViewFactory : public TViewFactory {
public:
    explicit TImageViewFactory(bool surfaceStandIns = false) : SurfaceStandIns(surfaceStandIns) {}
    QWidget* CreateColScaleDialogForm(TMainTOMIRAForm& main) override;
    QWidget* CreateView5(TMainTOMIRAForm& main) override;
    QWidget* CreateView6(TMainTOMIRAForm& main) override;
    QWidget* CreateAnatColorScale(TMainTOMIRAForm& main) override;
    QWidget* CreateMaxMinWindow(TMainTOMIRAForm& main) override;
    TEEGColorScale* CreateEEGColorScale(TMainTOMIRAForm& main) override;
    TTmxColorScale* CreateTmxColorScale(TMainTOMIRAForm& main) override;
    TThreeDsurf* CreateThreeDsurf(TMainTOMIRAForm& main, int number) override;
    TTwoDsurf* CreateTwoDsurf(TMainTOMIRAForm& main) override;
    TAllAxialSlices* CreateAllAxialSlices(TMainTOMIRAForm& main) override;
    TSliceViewer* CreateSliceViewer(TMainTOMIRAForm& main) override;

    // The 3D windows, scalp map and composites as recording stand-ins.
    bool SurfaceStandIns = false;
    // The calls the stand-ins received.
    const TCallLog& StandInCalls() const { return standIns_.Calls; }

private:
    TRecordingViewFactory standIns_;
    TColScaleDialogForm* editor_ = nullptr;
    TColScaleDialogForm& Editor(TMainTOMIRAForm& main);
};
