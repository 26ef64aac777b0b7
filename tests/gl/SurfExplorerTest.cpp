// The explorer with its real surface views on a linked copy of the generated
// system folder: the cortex coloured from a dipole's source image and its
// automatic pictures, the dipole's scalp field interpolated onto the scalps.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>

#include <cmath>
#include <filesystem>

#include "MdiTitleBar.h"
#include "RecordingViews.h"
#include "ScalpShared.h"
#include "ScriptedUI.h"
#include "LayoutCheck.h"
#include "Screenshots.h"
#include "SurfFixtures.h"
#include "u2Dsurf.h"
#include "u3Dsurf.h"
#include "uEEGsignals.h"
#include "uInitDir01.h"
#include "uMakeLeadField1.h"
#include "uScalpStuff.h"
#include "uSliceViewerData.h"
#include "uStructPM06.h"
#include "uTOMIRAexplorer.h"
#include "uTree3.h"
#include "uViewFactory.h"

namespace {

struct TQuiet : TProgress {
    void StartProgress(int, int, bool, bool, bool) override {}
    void StepProgress() override {}
    void EndProgress() override {}
    bool Stopped() const override { return false; }
    void SetCaption(const std::string&) override {}
};

struct SurfExplorer : ::testing::Test {
    TScriptedUI ui;
    TLinkedSysDir sys;
    TTempDir out;
    std::string oldSys, oldExe;
    TImageViewFactory views;
    TMainTOMIRAForm* w = nullptr;
    TThreeDsurfForm* w1 = nullptr;
    TTwoDsurfForm* map = nullptr;

    void SetUp() override {
        if (!sys.Ready()) GTEST_SKIP() << "no generated system folder";
        oldSys = SysDir, oldExe = ExeDir;
        SysDir = ExeDir = sys.Path();
        InitExplorerUnits();
        w = CreateExplorerWindows(views);
        w->show();
        w->FormActivate();
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        w1 = dynamic_cast<TThreeDsurfForm*>(w->ThreeDsurf1);
        map = dynamic_cast<TTwoDsurfForm*>(w->TwoDsurf);
        ASSERT_TRUE(w1 && map && dynamic_cast<TThreeDsurfForm*>(w->ThreeDsurf2));
    }
    void TearDown() override {
        delete w;
        if (!oldSys.empty() || !oldExe.empty()) SysDir = oldSys, ExeDir = oldExe;
        ResetScalpShared();
    }
    // The data the scalp predicates ask for: an EEG file, electrodes and a
    // placed cursor.
    void ScalpDataShown() {
        ASSERT_TRUE(w->LoadSessionElectrodes(sys.Path() + "QuibMNI-316-electrodes.sxyz", false));
        w->Session.EEGFileName = out.File("run.txt");
        w->EEGsignals->Mark1X = 10;
    }
};

// The voxel whose cortex vertices a test colours: one with several links.
int32_t LinkedVoxel(const Tf3DsurfGL& f, std::vector<int32_t>& vertices) {
    const int32_t v = f.CortexLinks[f.LeftVerts.Rows / 2][2];
    vertices.clear();
    for (int32_t i = 1; i <= f.CortexLinks.Rows; ++i)
        for (int j = 1; j <= f.CortexLinks[i][1]; ++j)
            if (f.CortexLinks[i][j + 1] == v) vertices.push_back(i);
    return v;
}

}  // namespace

TEST_F(SurfExplorer, StartsWithRealViewsAndColoursTheCortexFromAnImage) {
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    const Tf3DsurfGL& f = *w1->Frame;
    EXPECT_TRUE(w1->Colin1->isChecked() && w1->Normal1->isChecked());
    ASSERT_GT(f.LeftVerts.Rows, 0);
    EXPECT_TRUE(w->ThreeDsurf2->IsMinimised());
    EXPECT_TRUE(w1->Frame->GLReady);
    EXPECT_TRUE(map->Frame->GLReady);

    // A dipole at voxel v: the current image has 1 (the scale's maximum)
    // there. The vertices linked to v get the scale's maximum colour times
    // their depth shading.
    std::vector<int32_t> linked;
    const int32_t v = LinkedVoxel(f, linked);
    ASSERT_FALSE(linked.empty());
    TVector image;
    AllocVector(3 * 6239, image);
    FillVector(image, 0);
    image[v] = 1;
    w1->f3Dsurf().MapImageToCortex(image);
    w1->f3Dsurf().ColorCortex();
    const TRgb max = {1, 0, 0};  // the stand-in scale's colour at its maximum 1
    for (int32_t i : linked) {
        const bool left = i <= f.LeftVerts.Rows;
        const int32_t k = left ? i : i - f.LeftVerts.Rows;
        const float depth = left ? f.LeftDepth[k] : f.RightDepth[k];
        const float e = std::clamp(std::exp(-0.1f * depth), 0.0f, 1.0f), shade = (2 * e + 1) / 3;
        const TMatrix& c = left ? f.LeftColors : f.RightColors;
        EXPECT_NEAR(c[k][1], max.R * shade, 1e-5f);
        EXPECT_NEAR(c[k][2], max.G * shade, 1e-5f);
        EXPECT_NEAR(c[k][3], max.B * shade, 1e-5f);
    }
    w->Session.AutoSaveBase = out.File("frame07.txt");
    w1->SaveAutoImage("-crtxA.bmp");
    EXPECT_TRUE(FileExists(out.File("frame07-crtxA.bmp")));

    // A composite inside the main window: the window back at its design
    // size, the frame 260 x 260.
    w1->MdiWindow()->resize(700, 600);
    QApplication::processEvents();
    QImage five(1310, 265, QImage::Format_RGB888);
    w1->ComposeFiveViews(five);
    EXPECT_EQ(w1->Frame->size(), QSize(260, 260));
    EXPECT_EQ(w1->size(), QSize(348, 450));

    // The average brain loads and colours too.
    w1->vanEssenAverage1Click();
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    EXPECT_EQ(f.LeftColors.Rows, f.LeftVerts.Rows);
    EXPECT_EQ(f.RightColors.Rows, f.RightVerts.Rows);
    EXPECT_EQ(f.CortexLinks.Rows, f.LeftVerts.Rows + f.RightVerts.Rows);
}

// The dipole road through the slice viewer: with the current-density scale
// self-scaling, ShowSeriesFrame(1) of an image series whose frame holds a
// dipole at voxel v leaves the vertices linked to v in the scale's maximum
// colour times their depth shading and writes "-crtxA.bmp".
TEST_F(SurfExplorer, DipoleRoadThroughShowSeriesFrame) {
    const Tf3DsurfGL& f = *w1->Frame;
    std::vector<int32_t> linked;
    const int32_t v = LinkedVoxel(f, linked);
    ASSERT_FALSE(linked.empty());
    TSliceViewerData& d = w->SliceViewer->Data;
    w->Session.TMFileName = out.File("m.spinv");
    FreeMatrix(d.TMMatrix);
    AllocMatrix(3 * 6239, 316, d.TMMatrix);
    FillMatrix(d.TMMatrix, 0);
    FreeMatrix(d.ImageSeries);
    AllocMatrix(1, 6239, d.ImageSeries);
    FillMatrix(d.ImageSeries, 0);
    d.ImageSeries[1][v] = 1;
    FreeVector(d.CurrentImage);  // as a loaded matrix leaves it: three values per voxel
    AllocVector(3 * 6239, d.CurrentImage);
    FillVector(d.CurrentImage, 0);
    w->EEGsignals->Mark1X = 10;  // a placed cursor: the 3D view needs a redraw
    w->Session.AutoSaveBase = out.File("frame07.txt");
    w->TmxColorScale->SelfMaxChk->setChecked(true);
    w->SliceViewer->ShowSeriesFrame(1);
    ASSERT_EQ(w->TmxColorScale->ScaleMax(), 1);
    for (int32_t i : linked) {
        const bool left = i <= f.LeftVerts.Rows;
        const int32_t k = left ? i : i - f.LeftVerts.Rows;
        const float depth = left ? f.LeftDepth[k] : f.RightDepth[k];
        const float e = std::clamp(std::exp(-0.1f * depth), 0.0f, 1.0f), shade = (2 * e + 1) / 3;
        const TRgbFractions max = w->TmxColorScale->ValueToRgb(w->TmxColorScale->ScaleMax());
        const TMatrix& c = left ? f.LeftColors : f.RightColors;
        EXPECT_NEAR(c[k][1], max.R * shade, 1e-5f);
        EXPECT_NEAR(c[k][2], max.G * shade, 1e-5f);
        EXPECT_NEAR(c[k][3], max.B * shade, 1e-5f);
    }
    EXPECT_TRUE(FileExists(out.File("frame07-crtxA.bmp")));
}

TEST_F(SurfExplorer, DipoleScalpFieldPeaksAtItsElectrodeAndTheMapIsSaved) {
    ScalpDataShown();
    ASSERT_EQ(w->Session.NumElectrodes, 316);
    ASSERT_EQ(ScalpValues.Count, w1->Frame->ScalpVerts.Rows);
    // The dipole's scalp field from the template lead field: voxel v with a
    // radial moment.
    TQuiet quiet;
    TMatrixE K;
    MakeLeadField(quiet, sys.Path() + "QuibMNI-316-electrodes.sxyz", K);
    const int32_t v = 2000;
    TIntMatrix xyz;
    ReadVoxelList(sys.Path() + "MNI-6239-voxels.sxyz", xyz);
    double m[3] = {double(xyz[v][1]), double(xyz[v][2]) + 18, double(xyz[v][3])};
    const double norm = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    int32_t peak = 1;
    for (int32_t e = 1; e <= 316; ++e) {
        long double s = 0;
        for (int c = 0; c < 3; ++c) s += K[e][3 * (v - 1) + c + 1] * m[c] / norm;
        ElectrodeValues[e] = static_cast<float>(s);
        if (ElectrodeValues[e] > ElectrodeValues[peak]) peak = e;
    }
    w->Session.AutoSaveBase = out.File("frame07.txt");
    map->InterpolateScalp();
    const Tf3DsurfGL& f = *w1->Frame;
    int32_t top = 1;
    for (int32_t i = 1; i <= ScalpValues.Count; ++i)
        if (ScalpValues[i] > ScalpValues[top]) top = i;
    double d2 = 0;
    for (int c = 1; c <= 3; ++c) d2 += std::pow(f.ScalpVerts[top][c] - f.ElectrodePos[peak][c], 2);
    EXPECT_LT(std::sqrt(d2), 10.0);
    // The flat map is coloured (not all one colour) and saved.
    const TMatrix& flat = map->Frame->FlatColors;
    float lo = 1, hi = 0;
    for (int32_t i = 1; i <= flat.Rows; ++i) lo = std::min(lo, flat[i][2]), hi = std::max(hi, flat[i][2]);
    EXPECT_GT(hi - lo, 0.3f);
    EXPECT_TRUE(FileExists(out.File("frame07-scalp.bmp")));
    // The electrodes of the shown 3D window are coloured from their values.
    EXPECT_NE(f.ElectrodeColors[peak][2], f.ElectrodeColors[peak][1]);

    w1->ScalpOnOffButtClick();
    w1->ElctrOnOffButtClick();
    w1->FrontButtClick();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1200, 900);
    w->WindowTileItemClick();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    ExpectLaidOut(w, {1366, 728}, "explorer main window");
    SaveScreenshot(w, "surface-explorer-main");
}

// All views open in a 1366 x 728 main window, tiled in rows and in columns:
// no tile leaves a view smaller than its smallest size (the surface views'
// is their design size), so that every view shows all its tool bar buttons
// (wrapped into rows where the tile is narrow) and is laid out whole.
TEST_F(SurfExplorer, TiledViewsKeepTheirSmallestSizeAndShowEveryToolBarButton) {
    auto settle = [] {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    };
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 728);
    w->Sliceviewer1mClick();
    w->N3Dviewer3Click();
    w->Scalpmaps1Click();
    w->AllSlicesButtClick();
    w->EEGsignals1Click();
    w->Openfileexplorer1Click();
    settle();
    auto* w2 = dynamic_cast<TThreeDsurfForm*>(w->ThreeDsurf2);
    const struct {
        TMdiChildForm* view;
        std::string name;
        QSize design;
    } surfaces[] = {{w1, "3D window 1", {348, 450}},
                    {w2, "3D window 2", {348, 450}},
                    {map, "scalp map", {292, 382}},
                    {w->AllAxialSlices, "all axial slices", {600, 500}},
                    {w->SliceViewer, "slice viewer", {784, 611}},
                    {w->TreeForm, "file tree", {914, 643}},
                    {w->EEGsignals, "signals window", {842, 566}}};
    for (bool rows : {true, false}) {
        rows ? w->WindowTileItemClick() : w->WindowTileItem2Click();
        settle();
        const std::string tiling = rows ? "tiled in rows" : "tiled in columns";
        SaveScreenshot(w, std::string("surface-explorer-") + (rows ? "tiled-rows" : "tiled-columns"));
        for (const auto& s : surfaces) {
            QMdiSubWindow* sub = s.view->MdiWindow();
            ASSERT_TRUE(sub->isVisible()) << s.name;
            EXPECT_TRUE(QRect(QPoint(0, 0), w->MdiArea->viewport()->size()).contains(sub->geometry())) << s.name;
            const QSize tile = sub->contentsRect().size();
            EXPECT_GE(tile.width(), s.view->minimumSizeHint().width()) << s.name << " " << tiling;
            EXPECT_GE(tile.height(), s.view->minimumSizeHint().height()) << s.name << " " << tiling;
            if (s.view == w->TreeForm && !rows) {
                // At its narrowest the file tree's panes are at their smallest
                // (50 pixels; too narrow for the filter and the file list's
                // columns): its tool bars only.
                for (const std::string& f : LayoutFaults(s.view, s.name + " " + tiling))
                    EXPECT_EQ(f.find("tool bar"), std::string::npos) << f;
            } else {
                ExpectLaidOut(s.view, tile, s.name + " " + tiling);
            }
        }
    }
    for (const auto& s : surfaces) ExpectLaidOut(s.view, s.design, s.name);
    SaveScreenshot(map->MdiWindow(), "surface-scalp-map-in-explorer");
}

// The Window menu's item of a child (the items follow the children's
// creation order after the separator).
QAction* WindowMenuItem(TMainTOMIRAForm& w, QMdiSubWindow* sub) {
    emit w.Window1->aboutToShow();
    const QList<QMdiSubWindow*> all = w.MdiArea->subWindowList(QMdiArea::CreationOrder);
    const QList<QAction*> items = w.Window1->actions();
    return items.value(items.size() - all.size() + all.indexOf(sub));
}

// Minimised 3D windows and the scalp map leave no icon, whether the code or
// the title bar's button minimised them; a spin stops; the Window menu
// brings each back.
TEST_F(SurfExplorer, MinimisedSurfaceViewsAreHiddenAndTheWindowMenuRestoresThem) {
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    settle();
    auto* w2 = dynamic_cast<TThreeDsurfForm*>(w->ThreeDsurf2);
    EXPECT_TRUE(w2->MdiWindow()->isMinimized());
    EXPECT_TRUE(w2->MdiWindow()->isHidden());  // started minimised
    for (TMdiChildForm* form : {static_cast<TMdiChildForm*>(w1), static_cast<TMdiChildForm*>(w2),
                                static_cast<TMdiChildForm*>(map)}) {
        SCOPED_TRACE(form->objectName().toStdString());
        QMdiSubWindow* sub = form->MdiWindow();
        WindowMenuItem(*w, sub)->trigger();
        settle();
        ASSERT_FALSE(sub->isMinimized());
        ASSERT_TRUE(sub->isVisible());
        auto* surface = dynamic_cast<TThreeDsurfForm*>(form);
        if (surface) surface->BeginSpin(0, 1);
        ClickTitleBarButton(sub, QStyle::SC_TitleBarMinButton);
        settle();
        EXPECT_TRUE(sub->isMinimized());
        EXPECT_TRUE(sub->isHidden());
        if (surface) {
            EXPECT_FALSE(surface->Spinning());
        }
        WindowMenuItem(*w, sub)->trigger();
        settle();
        EXPECT_TRUE(sub->isVisible());
        EXPECT_FALSE(sub->isMinimized());
        form->SetMinimisedState();
        settle();
        EXPECT_TRUE(sub->isHidden());
    }
}

TEST_F(SurfExplorer, BothScalpViewsMinimisedChangesNothing) {
    ScalpDataShown();
    FillVector(ElectrodeValues, 2);
    map->InterpolateScalp();
    ASSERT_NEAR(ScalpValues[ScalpValues.Count / 2], 2, 1e-4);
    w1->SetMinimisedState();
    map->SetMinimisedState();
    QApplication::processEvents();
    FillVector(ElectrodeValues, 5);
    map->InterpolateScalp();
    EXPECT_NEAR(ScalpValues[ScalpValues.Count / 2], 2, 1e-4);
    w1->SetNormalState();
    QApplication::processEvents();
    map->InterpolateScalp();
    EXPECT_NEAR(ScalpValues[ScalpValues.Count / 2], 5, 1e-4);
}
