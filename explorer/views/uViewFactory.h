#pragma once
// The explorer's view windows: the slice viewer, the axial montage, the
// three colour scales, the palette editor, the supra-threshold window, the
// 3D windows, the scalp map and the composite views.
#include "ExplorerViews.h"

class TColScaleDialogForm;

class TImageViewFactory : public TViewFactory {
public:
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

private:
    TColScaleDialogForm* editor_ = nullptr;
    TColScaleDialogForm& Editor(TMainTOMIRAForm& main);
};
