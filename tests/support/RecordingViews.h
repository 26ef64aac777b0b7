#pragma once
// Stand-ins for the image views: plain windows captioned as the views, that
// record every call of the shell into one log and do nothing else, except
// what the shell needs of them: the slice viewer reads the voxel list, the
// 3D windows read electrode files, the electrode button keeps its caption,
// the colour scales keep their maximum and post their event, and the zero
// buttons zero the shared scalp vectors.
#include <QLabel>
#include <string>
#include <vector>

#include "ExplorerViews.h"
#include "uViewFactory.h"

// The calls recorded, in order: "<window>.<operation>", for example
// "SliceViewer.DrawSlices", "ThreeDsurf2.f3Dsurf.LoadElectrodes(<file>)".
using TCallLog = std::vector<std::string>;

class TRecordingSliceViewer : public TSliceViewer {
    Q_OBJECT
public:
    // Reads SysDir + VoxelListName into Data.VoxelCoords and sets
    // main.Session.NumVoxels; throws StmxFatalError when it cannot.
    TRecordingSliceViewer(TMainTOMIRAForm& main, TCallLog& log);
    void DrawSlices() override { Record("DrawSlices"); }
    void RefreshAllSlices() override { Record("RefreshAllSlices"); }
    void CursorToGridIndex() override { Record("CursorToGridIndex"); }
    void SyncCursorUpDowns() override { Record("SyncCursorUpDowns"); }
    void ComputeImageFromScalp() override { Record("ComputeImageFromScalp"); }
    void ShowCurrentImage() override { Record("ShowCurrentImage"); }
    void ShowSeriesFrame(int32_t frame) override { Record("ShowSeriesFrame(" + std::to_string(frame) + ")"); }
    void ComputeSeriesFromEEG() override { Record("ComputeSeriesFromEEG"); }
    void ComputeSeriesFromCrss(int32_t p) override { Record("ComputeSeriesFromCrss(" + std::to_string(p) + ")"); }
    void ComputeSeriesSummaries() override { Record("ComputeSeriesSummaries"); }
    void Voxel0ButtClick() override { Record("Voxel0ButtClick"); }
    void AllSlicesButtClick() override { Record("AllSlicesButtClick"); }
    void AnatColsButtClick() override { Record("AnatColsButtClick"); }

private:
    TCallLog& log_;
    void Record(const std::string& call) { log_.push_back("SliceViewer." + call); }
};

class TRecordingAllAxialSlices : public TAllAxialSlices {
    Q_OBJECT
public:
    TRecordingAllAxialSlices();
};

// The scale keeps its maximum and posts its event (scalp or source).
class TRecordingScale {
public:
    TRecordingScale(TColorScaleForm& form, TCallLog& log, const char* name, int event);
    float ScaleMax = 1;
    void SetScaleMax(float value);
    // Blue (-ScaleMax), white (0), red (+ScaleMax), exponent 1.
    TRgbFractions ValueToRgb(long double value) const;
    void GlobalMax(float pageMax);

private:
    TColorScaleForm& form_;
    TCallLog& log_;
    std::string name_;
    int event_;
};

class TRecordingEEGColorScale : public TEEGColorScale {
    Q_OBJECT
public:
    TRecordingEEGColorScale(TMainTOMIRAForm& main, TCallLog& log);
    void SetScaleMax(float value) override { scale_.SetScaleMax(value); }
    // With the signals window's SignalMax.
    void GlobalMaxButtClick() override;
    TRgbFractions ValueToRgb(long double value) const override { return scale_.ValueToRgb(value); }
    long double ScaleMax() const override { return scale_.ScaleMax; }
    long double Gamma() const override { return 1; }

private:
    TMainTOMIRAForm& main_;
    TRecordingScale scale_;
};

class TRecordingTmxColorScale : public TTmxColorScale {
    Q_OBJECT
public:
    TRecordingTmxColorScale(TMainTOMIRAForm& main, TCallLog& log);
    void SetScaleMax(float value) override { scale_.SetScaleMax(value); }
    // With the slice viewer's PageMax.
    void GlobalMaxButtClick() override;
    TRgbFractions ValueToRgb(long double value) const override { return scale_.ValueToRgb(value); }
    long double ScaleMax() const override { return scale_.ScaleMax; }
    long double Gamma() const override { return 1; }

private:
    TMainTOMIRAForm& main_;
    TRecordingScale scale_;
};

// The frame of a 3D window: reads electrode files, records the rest.
class TRecording3Dsurf : public Tf3Dsurf {
public:
    TRecording3Dsurf(TCallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void LoadElectrodes(const std::string& FileName) override;
    void ColorElectrodes() override { Record("ColorElectrodes"); }
    void ColorScalp() override { Record("ColorScalp"); }
    void ColorCortex() override { Record("ColorCortex"); }
    void MapImageToCortex(const TVector&) override { Record("MapImageToCortex"); }
    void PaintGL() override { Record("PaintGL"); }

private:
    TCallLog& log_;
    std::string name_;
    void Record(const std::string& call) { log_.push_back(name_ + ".f3Dsurf." + call); }
};

class TRecordingThreeDsurf : public TThreeDsurf {
    Q_OBJECT
public:
    TRecordingThreeDsurf(TCallLog& log, int number);
    Tf3Dsurf& f3Dsurf() override { return frame_; }
    void Cortex0ButtClick() override { Record("Cortex0ButtClick"); }
    void Scalp0ButtClick() override;
    void Electrode0ButtClick() override;
    void ElctrOnOffButtClick() override;
    void StopSpinClick() override { Record("StopSpinClick"); }
    void SaveAutoImage(const std::string& Suffix) override { Record("SaveAutoImage(" + Suffix + ")"); }

private:
    TCallLog& log_;
    std::string name_;
    TRecording3Dsurf frame_;
    void Record(const std::string& call) { log_.push_back(name_ + "." + call); }
};

class TRecording2Dsurf : public Tf2Dsurf {
public:
    explicit TRecording2Dsurf(TCallLog& log) : log_(log) {}
    void ColorScalp() override { log_.push_back("TwoDsurf.f2Dsurf.ColorScalp"); }
    void PaintGL() override { log_.push_back("TwoDsurf.f2Dsurf.PaintGL"); }

private:
    TCallLog& log_;
};

class TRecordingTwoDsurf : public TTwoDsurf {
    Q_OBJECT
public:
    explicit TRecordingTwoDsurf(TCallLog& log);
    Tf2Dsurf& f2Dsurf() override { return frame_; }
    void Scalp0ButtClick() override;
    void BuildScalpWeights() override { log_.push_back("TwoDsurf.BuildScalpWeights"); }
    void InterpolateScalp() override { log_.push_back("TwoDsurf.InterpolateScalp"); }

private:
    TCallLog& log_;
    TRecording2Dsurf frame_;
};

// Makes the stand-ins; every call of every window goes to Calls.
class TRecordingViewFactory : public TViewFactory {
public:
    TCallLog Calls;
    // The calls recorded that start with prefix.
    std::vector<std::string> CallsOf(const std::string& prefix) const;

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
};

// The real views, but with the 3D windows, the scalp map and the composite
// views as stand-ins: for tests without an OpenGL display.
class TViewsWithSurfaceStandIns : public TImageViewFactory {
public:
    QWidget* CreateView5(TMainTOMIRAForm& main) override { return standIns_.CreateView5(main); }
    QWidget* CreateView6(TMainTOMIRAForm& main) override { return standIns_.CreateView6(main); }
    TThreeDsurf* CreateThreeDsurf(TMainTOMIRAForm& main, int number) override {
        return standIns_.CreateThreeDsurf(main, number);
    }
    TTwoDsurf* CreateTwoDsurf(TMainTOMIRAForm& main) override { return standIns_.CreateTwoDsurf(main); }
    // The calls the stand-ins received.
    const TCallLog& StandInCalls() const { return standIns_.Calls; }

private:
    TRecordingViewFactory standIns_;
};
