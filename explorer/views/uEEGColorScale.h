#pragma once
// The scalp colour scale "Scalp related color scale": scalp maps and
// electrodes; posts WM_SCALPSCALECHANGED; its page maximum is the signals
// window's SignalMax.
#include "ExplorerViews.h"
#include "uColorScaleBody.h"

class TColScaleDialogForm;
class TMainTOMIRAForm;

class TEEGColorScaleWindow : public TEEGColorScale {
    Q_OBJECT
public:
    TEEGColorScaleWindow(TMainTOMIRAForm& main, TColScaleDialogForm& editor);
    TRgbFractions ValueToRgb(long double value) const override { return ::ValueToRgb(Body->State, value); }
    long double ScaleMax() const override { return Body->State.ScaleMax; }
    long double Gamma() const override { return Body->State.Gamma; }
    void SetScaleMax(float value) override { Body->SetScaleMax(value); }
    void GlobalMaxButtClick() override { Body->GlobalMaxButtClick(); }
    TColorScaleBody* Body;
};
