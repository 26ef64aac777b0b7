#pragma once
// The current-density colour scale "Current density related color scale":
// source images on slices, montages and the cortex; posts
// WM_SOURCESCALECHANGED; its page maximum is the slice viewer's PageMax.
#include "ExplorerViews.h"
#include "uColorScaleBody.h"

class TColScaleDialogForm;
class TMainTOMIRAForm;

class TTmxColorScaleWindow : public TTmxColorScale {
    Q_OBJECT
public:
    TTmxColorScaleWindow(TMainTOMIRAForm& main, TColScaleDialogForm& editor);
    TRgbFractions ValueToRgb(long double value) const override { return ::ValueToRgb(Body->State, value); }
    long double ScaleMax() const override { return Body->State.ScaleMax; }
    long double Gamma() const override { return Body->State.Gamma; }
    void SetScaleMax(float value) override { Body->SetScaleMax(value); }
    void GlobalMaxButtClick() override { Body->GlobalMaxButtClick(); }
    TColorScaleBody* Body;
};
