#pragma once
// The explorer with its real image views on the synthetic system folder
// (voxel table and list, the synthetic T2 template, a grey MRI palette),
// the scripted user, and a counter of the colour-scale events posted to the
// main window.
#include <QApplication>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "RecordingViews.h"
#include "ScriptedUI.h"
#include "Screenshots.h"
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "uAllAxialSlices.h"
#include "uAnatColorScale.h"
#include "uColorScaleDialog.h"
#include "uEEGColorScale.h"
#include "uEEGsignals.h"
#include "uSliceViewer.h"
#include "uTOMIRAexplorer.h"
#include "uTmxColorScale.h"
#include "uViewFactory.h"
#include "VoxelGrid.h"
#include "fMaxMin1.h"
#include "wMaxMin1.h"

// Counts the events of the three scales reaching the main window.
class TScaleEventCounter : public QObject {
public:
    std::map<int, int> Count;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() >= 1125 && e->type() <= 1127) ++Count[e->type()];
        return false;
    }
};

struct ViewsFixture : ::testing::Test {
    TScriptedUI ui;
    TSynthSysDir sys;
    TViewsWithSurfaceStandIns views;  // no OpenGL here: stand-in 3D windows
    TMainTOMIRAForm* w = nullptr;
    TScaleEventCounter events;

    void SetUp() override;
    void TearDown() override;
    // The grey MRI palette (0 black .. +1 white) unless told otherwise.
    void Start(bool greyAnatomy = true);
    void Settle();
    TSliceViewerWindow& SV() { return *static_cast<TSliceViewerWindow*>(w->SliceViewer); }
    TAllAxialSlicesWindow& All() { return *static_cast<TAllAxialSlicesWindow*>(w->AllAxialSlices); }
    TColorScaleBody& Tmx() { return *static_cast<TTmxColorScaleWindow*>(w->TmxColorScale)->Body; }
    TColorScaleBody& Eeg() { return *static_cast<TEEGColorScaleWindow*>(w->EEGColorScale)->Body; }
    TColorScaleBody& Anat() { return *static_cast<TAnatColorScale*>(w->AnatColorScale)->Body; }
    TColScaleDialogForm& Editor() { return *static_cast<TColScaleDialogForm*>(w->ColScaleDialogForm); }
    TfMaxMin3& MaxMin() { return *static_cast<TwMaxMin3*>(w->wMaxMin3)->fMaxMin31; }
    // A series of `frames` images, image f = values, the first cursor placed
    // on frame 1 and a matrix name set, so that the views redraw.
    void MakeSeries(int frames, const std::vector<float>& values);
    // The picture pixel (RGB, no alpha).
    static uint32_t Pixel(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }
};

// ScanLinePixel of the MRI scale for a template byte b (stored inverted).
uint32_t TemplatePixel(const TScaleState& anat, uint8_t fileByte);
