#pragma once
// The explorer's view windows: the slice viewer, the axial montage, the
// three colour scales, the palette editor and the supra-threshold window;
// the 3D windows, the scalp map and the composite views are still the
// recording stand-ins.
#include "RecordingViews.h"

class TColScaleDialogForm;

class TImageViewFactory : public TViewFactory {
public:
    QWidget* CreateColScaleDialogForm(TMainTOMIRAForm& main) override;
    QWidget* CreateView5(TMainTOMIRAForm& main) override { return standIns_.CreateView5(main); }
    QWidget* CreateView6(TMainTOMIRAForm& main) override { return standIns_.CreateView6(main); }
    QWidget* CreateAnatColorScale(TMainTOMIRAForm& main) override;
    QWidget* CreateMaxMinWindow(TMainTOMIRAForm& main) override;
    TEEGColorScale* CreateEEGColorScale(TMainTOMIRAForm& main) override;
    TTmxColorScale* CreateTmxColorScale(TMainTOMIRAForm& main) override;
    TThreeDsurf* CreateThreeDsurf(TMainTOMIRAForm& main, int number) override {
        return standIns_.CreateThreeDsurf(main, number);
    }
    TTwoDsurf* CreateTwoDsurf(TMainTOMIRAForm& main) override { return standIns_.CreateTwoDsurf(main); }
    TAllAxialSlices* CreateAllAxialSlices(TMainTOMIRAForm& main) override;
    TSliceViewer* CreateSliceViewer(TMainTOMIRAForm& main) override;

    // The calls the stand-ins received.
    const TCallLog& StandInCalls() const { return standIns_.Calls; }

private:
    TRecordingViewFactory standIns_;
    TColScaleDialogForm* editor_ = nullptr;
    TColScaleDialogForm& Editor(TMainTOMIRAForm& main);
};
