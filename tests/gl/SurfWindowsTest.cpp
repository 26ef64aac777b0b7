// The 3D window, the scalp map and the composite views on a display.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWheelEvent>

#include <filesystem>

#include "ScalpShared.h"
#include "ScriptedUI.h"
#include "ShellWidgets.h"
#include "LayoutCheck.h"
#include "Screenshots.h"
#include "SurfFixtures.h"
#include "u2Dsurf.h"
#include "u3Dsurf.h"
#include "uInitDir01.h"
#include "uPaint5.h"
#include "uPaint6.h"
#include "uScalpStuff.h"

namespace {

// Counts the pixels of a rectangle that are pure red and pure blue.
std::pair<int, int> RedBlue(const QImage& image, const QRect& r) {
    // Both loops use QRect's inclusive right() and bottom(), so a 260 by 260 rectangle visits all
    // 67600 pixels; only exact matches count, and a blended pixel adds to neither total.
    int red = 0, blue = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = Pixel(image, x, y);
            // The comparison yields a bool, which adds 0 or 1.
            red += p == Rgb(255, 0, 0);
            blue += p == Rgb(0, 0, 255);
        }
    return {red, blue};
}

// Closes every modal dialog that opens, counting them.
struct TModalCloser {
    // Raised once for each timer tick that finds an active modal widget, and that tick also closes
    // the widget.
    int opened = 0;
    QTimer timer;
    TModalCloser() {
        // A QTimer fires only while an event loop runs, so the 20 ms poll reaches a dialog through
        // that dialog's own modal loop and lets the click that opened it return.
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                ++opened;
                m->close();
            }
        });
        timer.start();
    }
};

// A 3D window on an empty system folder (every file missing), holding the
// red/blue fixture cortex.
struct FixtureWindow : ::testing::Test {
    // Holds scripted answers and records messages; tests push file and colour answers before the
    // click that asks for them, and read the messages afterwards.
    TScriptedUI ui;
    TTempDir sys;
    // Held by pointer so that SetUp can make it after the shared scalp data is reset, pointing the
    // system folder at the empty temporary folder before the window reads it.
    std::unique_ptr<TSysDirScope> scope;
    TTestScaleForm scale;
    // Made after the scope so the window reads the empty folder, and reset in TearDown while that
    // scope still stands.
    std::unique_ptr<TThreeDsurfForm> w;
    void SetUp() override {
        // Called both before and after each test, so shared scalp data left by one test cannot
        // reach the next.
        ResetScalpShared();
        scope = std::make_unique<TSysDirScope>(sys.Path());
        // Building the window on the empty folder produces the missing-file messages that the
        // first test counts.
        w = std::make_unique<TThreeDsurfForm>(1);
        // Both colour scales point at the test's own form before any colouring happens.
        w->Frame->CortexScaleForm = w->Frame->ScalpScaleForm = &scale;
        SetTwoColourCortex(*w->Frame);
        ShowAndWait(*w);
        // A failed assertion in SetUp skips the test body, so no test runs against a frame that is
        // not GL-ready.
        ASSERT_TRUE(w->Frame->GLReady);
    }
    void TearDown() override {
        // The window is destroyed first, then the shared data is cleared.
        w.reset();
        ResetScalpShared();
    }
};

// A window on a linked copy of the generated system folder.
struct SystemWindow : ::testing::Test {
    TScriptedUI ui;
    TLinkedSysDir sys;
    std::unique_ptr<TSysDirScope> scope;
    TTestScaleForm scale;
    void SetUp() override {
        // Skipping here leaves out every test of this fixture when the generated folder is absent;
        // each test builds its own window after the scope is set.
        if (!sys.Ready()) GTEST_SKIP() << "no generated system folder";
        ResetScalpShared();
        scope = std::make_unique<TSysDirScope>(sys.Path());
    }
    void TearDown() override { ResetScalpShared(); }
};

}  // namespace

TEST_F(FixtureWindow, MissingSystemFilesAreNamedAndCreationGoesOn) {
    // At least five messages, each naming the temporary folder, show that the missing files are
    // reported by path while the window is still built.
    EXPECT_GE(ui.messages.size(), 5u);
    for (const std::string& m : ui.messages) EXPECT_NE(m.find(sys.Path()), std::string::npos) << m;
    // The settings file is still written into the otherwise empty folder.
    EXPECT_TRUE(FileExists(sys.File("3Dsurf.Info")));
    EXPECT_EQ(w->Frame->geometry(), QRect(44, 0, 260, 260));
}

TEST_F(FixtureWindow, FiveViewComposite) {
    QImage five(1310, 265, QImage::Format_RGB888);
    w->ComposeFiveViews(five);
    ASSERT_EQ(w->Frame->size(), QSize(260, 260));
    // Panes one, three and five start at x 0, 520 and 1040, a 260-pixel stride; the first must be
    // red only, the third blue only, and the fifth must show both.
    const auto [r1, b1] = RedBlue(five, QRect(0, 0, 260, 260));
    const auto [r3, b3] = RedBlue(five, QRect(520, 0, 260, 260));
    const auto [r5, b5] = RedBlue(five, QRect(1040, 0, 260, 260));
    // 1000 of a pane's 67600 pixels is the threshold for counting a colour as present.
    EXPECT_GT(r1, 1000);
    EXPECT_EQ(b1, 0);
    EXPECT_EQ(r3, 0);
    EXPECT_GT(b3, 1000);
    EXPECT_GT(r5, 1000);
    EXPECT_GT(b5, 1000);
    // The last pane's choice stays: bottom view, both hemispheres.
    EXPECT_TRUE(w->Bothhemispheres1->isChecked());
    // ComposeFiveViews leaves the window on its last pane's view instead of restoring the earlier
    // one.
    EXPECT_EQ(w->Frame->View.RotY, 180);
    ExpectLaidOut(w.get(), {348, 450}, "3D window");
    SaveScreenshot(*w, "surface-3d-fixture");
}

TEST_F(FixtureWindow, SixViewCompositePanes) {
    // Three 260-pixel columns and two 3-pixel gaps give 3*260+6 = 786; two rows and one gap give
    // 523, one row short of the 524 allocated.
    QImage six(786, 524, QImage::Format_RGB888);
    w->ComposeSixViews(six);
    const int W = 260, H = 260;
    // Each pane starts W+3 = 263 pixels after the previous one, both across and down.
    const QRect panes[6] = {{0, 0, W, H},         {W + 3, 0, W, H},         {2 * W + 6, 0, W, H},
                            {0, H + 3, W, H},     {W + 3, H + 3, W, H},     {2 * W + 6, H + 3, W, H}};
    // Panes 0, 2 and 5 are checked: the top pane must show both colours, pane 2 only red and pane
    // 5 only blue.
    const auto [rTop, bTop] = RedBlue(six, panes[0]);
    const auto [rLeft, bLeft] = RedBlue(six, panes[2]);
    const auto [rRight, bRight] = RedBlue(six, panes[5]);
    EXPECT_GT(rTop, 1000);
    EXPECT_GT(bTop, 1000);
    EXPECT_GT(rLeft, 1000);
    EXPECT_EQ(bLeft, 0);
    EXPECT_EQ(rRight, 0);
    EXPECT_GT(bRight, 1000);
    // Top pane: red on the left, blue on the right; front pane the other way.
    EXPECT_EQ(Pixel(six, 90, 130), Rgb(255, 0, 0));
    // The same offset inside pane 4 is (263+90, 263+130) = (353, 393).
    EXPECT_EQ(Pixel(six, W + 3 + 90, H + 3 + 130), Rgb(0, 0, 255));
    // The gaps keep the background.
    EXPECT_EQ(Pixel(six, W + 1, 100), Rgb(191, 191, 191));
}

TEST_F(FixtureWindow, CompositesIgnoredWhileSpinningAndShownAfter) {
    // Created before any click so that its timer is already polling when a composite opens its
    // modal loop.
    TModalCloser closer;
    w->BeginSpin(0, 1);
    ASSERT_TRUE(w->Spinning());
    w->FiveViewsButtClick();
    w->SixViewsButtClick();
    EXPECT_EQ(closer.opened, 0);
    w->StopSpinClick();
    w->FiveViewsButtClick();
    // After the stop, each click opens exactly one modal view, which the closer shuts, so the
    // count rises by one per click.
    EXPECT_EQ(closer.opened, 1);
    w->SixViewsButtClick();
    EXPECT_EQ(closer.opened, 2);
}

TEST_F(FixtureWindow, SpinTurnsOneStepPerPaintedFrame) {
    // Each painted frame adds one step of 3 to RotYDelta; 40 rounds of event processing paint at
    // most 40 frames, so the delta is a multiple of 3 no larger than 120.
    w->SpinSpeed->setValue(3);
    w->BeginSpin(0, 1);
    for (int i = 0; i < 40; ++i) QApplication::processEvents();
    const float turned = w->Frame->View.RotYDelta;
    w->StopSpinClick();
    EXPECT_GT(turned, 0);
    EXPECT_EQ(static_cast<int>(turned) % 3, 0);
    EXPECT_LE(turned, 3 * 40);
    // Stopping moves the accumulated delta into RotY; equality here holds only if RotY started at
    // 0.
    EXPECT_EQ(w->Frame->View.RotY, turned);  // committed
    EXPECT_FALSE(w->Frame->Timer1->isActive());
}

TEST_F(FixtureWindow, SpinExportNamesAndCounts) {
    TTempDir out;
    struct Case {
        int speed, count;
    } cases[] = {{7, 51}, {16, 22}, {100, 4}};
    for (const Case& c : cases) {
        // Each step size gets its own subfolder, so counting entries counts only that run's
        // images.
        const std::string folder = out.File(std::to_string(c.speed) + "/");
        std::filesystem::create_directories(folder);
        w->SpinSpeed->setValue(c.speed);
        w->BeginSpin(0, 1);
        // The scripted answer accepts the save dialog with spin.bmp; the images are written as
        // spin-NNN.bmp next to that name.
        ui.saveFileAnswers.push_back({true, folder + "spin.bmp"});
        ui.messages.clear();
        w->SaveSpinClick();
        EXPECT_EQ(ui.LastMessage(), "Finished saving spinning images.");
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            (void)e;
            ++files;
        }
        // An exact count also means the export writes no other file into the folder.
        EXPECT_EQ(files, static_cast<size_t>(c.count));
        char last[32];
        // %03d pads to three digits: a count of 4 gives spin-004.bmp, a count of 51 gives
        // spin-051.bmp.
        std::snprintf(last, sizeof last, "spin-%03d.bmp", c.count);
        EXPECT_TRUE(FileExists(folder + "spin-001.bmp"));
        EXPECT_TRUE(FileExists(folder + last));
    }
}

TEST_F(FixtureWindow, SpinExportStartsOneStepPastTheStoppedView) {
    TTempDir out;
    w->TopButtClick();
    w->SpinSpeed->setValue(90);
    // With a step of 90, a full turn takes 4 images (4 * 90 = 360), so the fourth image should
    // return to the stopped view.
    w->BeginSpin(0, 1);
    w->StopSpinClick();
    const QImage stopped = w->Frame->CaptureBitmap();
    // Setting the delta by hand renders the view one step on; it is reset to 0 so that the export
    // starts from the stopped view.
    w->Frame->View.RotYDelta = 90;
    const QImage oneStep = w->Frame->CaptureBitmap();
    w->Frame->View.RotYDelta = 0;
    ui.saveFileAnswers.push_back({true, out.File("turn.bmp")});
    w->SaveSpinClick();
    const QImage first = QImage(QString::fromStdString(out.File("turn-001.bmp"))).convertToFormat(QImage::Format_RGB888);
    const QImage fourth = QImage(QString::fromStdString(out.File("turn-004.bmp"))).convertToFormat(QImage::Format_RGB888);
    EXPECT_FALSE(FileExists(out.File("turn-005.bmp")));
    EXPECT_TRUE(first == oneStep);
    EXPECT_TRUE(fourth == stopped);
    // Rules out an export whose first image is the stopped view itself.
    EXPECT_FALSE(first == stopped);
}

TEST_F(FixtureWindow, SwitchesZeroButtonsAndSettingsOnChange) {
    // The button shows the action it offers; with no electrodes loaded, the click leaves both the
    // text and the flag unchanged.
    EXPECT_EQ(w->ElctrOnOffButt->text(), "ElctrOn");
    w->ElctrOnOffButtClick();  // no electrodes loaded: nothing
    EXPECT_EQ(w->ElctrOnOffButt->text(), "ElctrOn");
    EXPECT_FALSE(w->Frame->ShowElectrodes);
    w->ScalpOnOffButtClick();
    EXPECT_EQ(w->ScalpOnOffButt->text(), "SclpOff");
    EXPECT_TRUE(w->Frame->ShowScalp);
    w->None1Click();
    // With the scalp still on after None1Click, BeginSpin spins; once the scalp is off too,
    // BeginSpin starts nothing.
    w->BeginSpin(0, 1);  // scalp shown: spins
    EXPECT_TRUE(w->Spinning());
    w->StopSpinClick();
    w->ScalpOnOffButtClick();
    w->BeginSpin(0, 1);  // nothing shown: no spin controls
    EXPECT_FALSE(w->Spinning());

    // The colour answer 0x0000FF is stored with its low byte as red, so the saved cortex colour
    // has R 1 and B 0.
    ui.colorAnswers.push_back({true, 0x0000FF});
    // Each change is written to 3Dsurf.Info at once, which is why the file is read again after
    // each one.
    w->CortexColButtClick();
    TSurfaceSettings s;
    ASSERT_TRUE(LoadSettings3D(sys.File("3Dsurf.Info"), s));
    EXPECT_FLOAT_EQ(s.CortexColor.R, 1);
    EXPECT_FLOAT_EQ(s.CortexColor.B, 0);
    // Scroll position 40 becomes contrast 0.4, the position divided by 100.
    w->CortexGammaScrlScroll(40);
    ASSERT_TRUE(LoadSettings3D(sys.File("3Dsurf.Info"), s));
    EXPECT_FLOAT_EQ(s.CortexContrast, 0.4f);
}

TEST_F(SystemWindow, StartsWithColinNormalThenDefaultsBrainAndStyleSwitches) {
    TThreeDsurfForm w(1);
    w.Frame->CortexScaleForm = w.Frame->ScalpScaleForm = &scale;
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    const Tf3DsurfGL& f = *w.Frame;
    EXPECT_TRUE(w.Colin1->isChecked());
    EXPECT_TRUE(w.Normal1->isChecked());
    EXPECT_EQ(f.Distance, 400);
    EXPECT_GT(f.LeftVerts.Rows, 1000);
    EXPECT_EQ(f.LeftColors.Rows, f.LeftVerts.Rows);
    // Links cover the vertices of both hemispheres, the scalp has one vertex per ScalpCurvature
    // entry, and 316 electrode positions are loaded.
    EXPECT_EQ(f.CortexLinks.Rows, f.LeftVerts.Rows + f.RightVerts.Rows);
    EXPECT_EQ(f.ScalpVerts.Rows, ScalpCurvature.Count);
    EXPECT_EQ(f.ElectrodePos.Rows, 316);
    EXPECT_FALSE(f.ShowScalp);

    // A style switch keeps the values, a brain switch re-sizes them.
    const int32_t colinLeft = f.LeftVerts.Rows;
    // Values are set to 3 so the test can see that the style switch keeps them and the brain
    // switch drops them.
    FillVector(w.Frame->LeftValues, 3);
    w.Inflated1Click();
    EXPECT_EQ(f.LeftVerts.Rows, colinLeft);
    EXPECT_EQ(f.LeftValues.Count, colinLeft);
    EXPECT_EQ(f.LeftValues[1], 3);
    EXPECT_LT(f.LeftVerts[1][1], 0);
    w.vanEssenAverage1Click();
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    EXPECT_EQ(f.Distance, 350);
    EXPECT_EQ(f.LeftValues.Count, f.LeftVerts.Rows);
    EXPECT_EQ(f.LeftColors.Rows, f.LeftVerts.Rows);
    EXPECT_EQ(f.CortexLinks.Rows, f.LeftVerts.Rows + f.RightVerts.Rows);
    // Values are resized to the new brain's vertex count and start again at 0.
    EXPECT_EQ(f.LeftValues[1], 0);

    // Defaults.
    w.Frame->SetBackgroundColor(0x000000);
    w.Frame->SetScalpContrast(80);
    // The slider position and its handler are set separately; the handler is called directly.
    w.ScalpTransparencyScrl->setValue(100);
    w.ScalpTransparencyScrlScroll(100);
    w.Lefthemisphere1Click();
    w.DefltButtClick();
    EXPECT_FLOAT_EQ(f.Settings.CortexContrast, 0.1f);
    EXPECT_FLOAT_EQ(f.Settings.ScalpContrast, 5);
    EXPECT_FLOAT_EQ(f.Settings.BackgroundColor.G, 0.75f);
    EXPECT_FLOAT_EQ(f.Settings.CortexColor.B, 1);
    EXPECT_FLOAT_EQ(f.ScalpAlpha, 1);
    EXPECT_EQ(w.ScalpTransparencyScrl->value(), 0);
    EXPECT_TRUE(f.ShowLeft && f.ShowRight);
    EXPECT_TRUE(w.Colin1->isChecked() && w.Normal1->isChecked() && w.Bothhemispheres1->isChecked());
    // Defaults also switch the brain back to the Colin normal surface, with its distance of 400
    // and its vertex count.
    EXPECT_EQ(f.Distance, 400);
    EXPECT_EQ(f.LeftVerts.Rows, colinLeft);
}

TEST_F(SystemWindow, CortexScalpAndElectrodesScreenshotAndFlatMapPixels) {
    TThreeDsurfForm w3(1);
    w3.Frame->CortexScaleForm = w3.Frame->ScalpScaleForm = &scale;
    TTwoDsurfForm w2;
    w2.Frame->ScalpScaleForm = &scale;
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
    ASSERT_EQ(w2.Frame->FlatVerts.Rows, ScalpCurvature.Count);
    EXPECT_EQ(w2.Frame->Distance, 330);
    EXPECT_TRUE(FileExists(sys.Path() + "2Dsurf.Info"));

    // Cortex values from a few linked voxels, a transparent scalp, electrodes.
    TVector image;
    // Indices run from 1 to 6239, one value per voxel; sin gives values of both signs.
    AllocVector(6239, image);
    for (int v = 1; v <= 6239; ++v) image[v] = static_cast<float>(std::sin(v * 0.01));
    w3.Frame->MapImageToCortex(image);
    w3.Frame->ColorCortex();
    w3.ScalpOnOffButtClick();
    w3.ScalpTransparencyScrlScroll(160);
    w3.ElctrOnOffButtClick();
    EXPECT_EQ(w3.ElctrOnOffButt->text(), "ElctrOff");
    w3.Frame->View.RotX = -60;
    ShowAndWait(w3);
    ExpectLaidOut(&w3, {348, 450}, "3D window");
    SaveScreenshot(w3, "surface-3d-window");

    // Flat map: values linear in x, no shading; the pixel at a vertex's
    // projected position has that vertex's colour.
    const Tf2DsurfGL& f = *w2.Frame;
    FreeVector(ScalpValues);
    AllocVector(f.FlatVerts.Rows, ScalpValues);
    // Values grow linearly with the first coordinate, scaled by 0.004, so nearby vertices get
    // different colours.
    for (int i = 1; i <= ScalpValues.Count; ++i) ScalpValues[i] = f.FlatVerts[i][1] * 0.004f;
    // Zero curvature removes shading, so a vertex's colour depends only on its value.
    FillVector(ScalpCurvature, 0);
    w2.Frame->ColorScalp();
    ShowAndWait(w2);
    ASSERT_EQ(f.geometry(), QRect(0, 29, 292, 281));
    const QImage picture = w2.Frame->CaptureBitmap();
    int checked = 0;
    // Every 97th vertex is tried, stopping after 40 that pass the filters below.
    for (int i = 1; i <= f.FlatVerts.Rows && checked < 40; i += 97) {
        const float x = f.FlatVerts[i][1], y = f.FlatVerts[i][2], z = f.FlatVerts[i][3];
        // A perspective projection with the frame's distance 330, mapped from -1..1 onto 292
        // columns; a vertex at x 0 lands on px 146.
        const double px = (0.3 * x / (330 - z) / 0.1 + 1) / 2 * 292;
        // Rows are flipped: a vertex at y 0 lands on py 281 - 140.5 = 140.5.
        const double py = 281 - (0.3 * y / (330 - z) / 0.1 + 1) / 2 * 281;
        const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
        // Within 0.25 of a pixel centre, rounding cannot give the pixel a neighbour's colour.
        if (std::fabs(px - ix - 0.5) > 0.25 || std::fabs(py - iy - 0.5) > 0.25) continue;  // near a pixel centre
        // Leaves out the first 70 columns and the last 26 rows (281 - 255).
        if (ix < 70 || ix >= 292 || iy < 0 || iy >= 255) continue;                          // clear of the tag
        // The expected colour uses curvature 0, as the map does; channels are rounded to 8 bits
        // and Near allows a difference of 1.
        const TRgb c = w2.Frame->ScalpVertexColor(ScalpValues[i], 0);
        const QRgb expected = Rgb(int(std::lround(c.R * 255)), int(std::lround(c.G * 255)), int(std::lround(c.B * 255)));
        EXPECT_TRUE(Near(Pixel(picture, ix, iy), expected, 1))
            << "vertex " << i << " pixel " << ix << "," << iy << " " << std::hex << Pixel(picture, ix, iy) << " "
            << expected;
        ++checked;
    }
    // At least six vertices must pass the filters, so the loop cannot pass without checking
    // anything.
    EXPECT_GT(checked, 5);
    ExpectLaidOut(&w2, {292, 382}, "scalp map");
    SaveScreenshot(w2, "surface-scalp-map");
}

TEST_F(SystemWindow, CompositeWindowsScreenshots) {
    TThreeDsurfForm w(1);
    w.Frame->CortexScaleForm = &scale;
    TVector image;
    AllocVector(6239, image);
    for (int v = 1; v <= 6239; ++v) image[v] = static_cast<float>(std::cos(v * 0.003));
    w.Frame->MapImageToCortex(image);
    w.Frame->ColorCortex();
    ShowAndWait(w);
    TView5 v5;
    // The five- and six-view windows show an image that the 3D window fills before they are shown.
    w.ComposeFiveViews(v5.Image);
    v5.resize(900, 340);
    ShowAndWait(v5);
    ExpectLaidOut(&v5, v5.size(), "five views");
    SaveScreenshot(v5, "surface-five-views");
    TView6 v6;
    w.ComposeSixViews(v6.Image);
    v6.resize(820, 600);
    ShowAndWait(v6);
    ExpectLaidOut(&v6, v6.size(), "six views");
    SaveScreenshot(v6, "surface-six-views");
    // The scripted answer sends the six-view save to six.bmp in the system folder.
    ui.saveFileAnswers.push_back({true, sys.Path() + "six.bmp"});
    v6.Save1Click();
    EXPECT_TRUE(FileExists(sys.Path() + "six.bmp"));
}

TEST_F(FixtureWindow, AltShiftArrowsSpinUntilReleasedAndWheelZooms) {
    w->Frame->setFocus();
    // Alt+Shift with an arrow spins only while the key is held; Right gives a horizontal direction
    // of 1 and a vertical one of 0.
    QTest::keyPress(w->Frame, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w->Spinning());
    EXPECT_EQ(w->Frame->SpinHorz, 1);
    EXPECT_EQ(w->Frame->SpinVert, 0);
    QTest::keyRelease(w->Frame, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(w->Spinning());
    // Home with Alt+Shift sets both directions, -1 across and 1 vertically.
    w->FormKeyDown(Qt::Key_Home, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->Frame->SpinHorz, -1);
    EXPECT_EQ(w->Frame->SpinVert, 1);
    w->FormKeyDown(Qt::Key_Left, Qt::ShiftModifier);  // not the exact state: nothing
    EXPECT_EQ(w->Frame->SpinHorz, -1);
    w->StopSpinClick();

    const float zoom = w->Frame->View.TotalZoom();
    // An angle delta of 120 is one wheel notch; the pixel delta is left empty.
    QWheelEvent wheel(QPointF(130, 130), w->Frame->mapToGlobal(QPointF(130, 130)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->Frame, &wheel);
    // One notch adds 0.12 to the total zoom.
    EXPECT_NEAR(w->Frame->View.TotalZoom() - zoom, 0.12f, 1e-6f);
}
