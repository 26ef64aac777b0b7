// What the surface frames draw, pixel by pixel, on a real display.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "SurfFixtures.h"
#include "f2Dsurf1.h"

namespace {

// Each test draws into a 260 x 260 frame that is shown and exposed first; the assertion stops a
// test early when the frame has no OpenGL context.
struct Frame3D : ::testing::Test {
    Tf3DsurfGL f;
    void SetUp() override {
        f.resize(260, 260);
        ShowAndWait(f);
        ASSERT_TRUE(f.GLReady);
    }
};

// Rows of column x that are not the background.
int ObjectHeight(const QImage& image, int x) {
    int n = 0;
    // The last 24 rows are left out because the capture tag is drawn there. With a height of 260,
    // rows 0..235 are counted, and the tag's rows 240..255 are not.
    for (int y = 0; y < image.height() - 24; ++y)
        if (!Near(Pixel(image, x, y), Rgb(191, 191, 191), 2)) ++n;
    return n;
}

}  // namespace

// Seen from the top, the triangle (-50,-50), (50,-50), (0,60) covers the origin, so the centre
// pixel must be pure red. Each corner left uncovered must keep the background grey of 191.
TEST_F(Frame3D, RedTriangleFromTheTopAndTheCaptureTag) {
    SetMatrix(f.LeftVerts, {{-50, -50, 0}, {50, -50, 0}, {0, 60, 0}});
    SetFaces(f.LeftFaces, {{1, 2, 3}});
    Uniform(f.LeftColors, 3, {1, 0, 0});
    f.MeshesChanged();
    f.ViewTop();
    const QImage picture = f.CaptureBitmap();
    ASSERT_EQ(picture.size(), QSize(260, 260));
    EXPECT_EQ(Pixel(picture, 130, 130), Rgb(255, 0, 0));
    for (QPoint p : {QPoint(0, 0), QPoint(259, 0), QPoint(259, 259)})
        EXPECT_EQ(Pixel(picture, p.x(), p.y()), Rgb(191, 191, 191));
    // "sTOMIRA" 20 pixels above the bottom at x = 4.
    int ink = 0;
    // The tag's band is 16 rows from y = 240, 50 pixels wide from x = 4. More than 20 inked pixels
    // show that text was drawn there.
    for (int y = 240; y < 256; ++y)
        for (int x = 4; x < 54; ++x) ink += Pixel(picture, x, y) != Rgb(191, 191, 191);
    EXPECT_GT(ink, 20);
    int below = 0;
    // The rows just above the tag stay background, so the tag sits at the bottom and not higher.
    for (int y = 200; y < 238; ++y)
        for (int x = 0; x < 60; ++x) below += Pixel(picture, x, y) != Rgb(191, 191, 191);
    EXPECT_EQ(below, 0);
}

TEST_F(Frame3D, TwoColourHemispheresUnderThePresets) {
    SetTwoColourCortex(f);
    const QRgb red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
    f.ViewTop();
    QImage p = f.CaptureBitmap();
    // From the top, the column at x = 90 lies left of centre and shows the left box (x < 0). The
    // column at x = 170 shows the right box.
    EXPECT_EQ(Pixel(p, 90, 130), red);
    EXPECT_EQ(Pixel(p, 170, 130), blue);
    f.ViewLeft();
    EXPECT_EQ(Pixel(f.CaptureBitmap(), 130, 130), red);
    f.ViewRight();
    EXPECT_EQ(Pixel(f.CaptureBitmap(), 130, 130), blue);
    f.ViewFront();
    p = f.CaptureBitmap();
    // The front and bottom presets show the left hemisphere on the picture's right, so red and
    // blue swap places. The back preset keeps the top preset's sides.
    EXPECT_EQ(Pixel(p, 90, 130), blue);
    EXPECT_EQ(Pixel(p, 170, 130), red);
    f.ViewBottom();
    p = f.CaptureBitmap();
    EXPECT_EQ(Pixel(p, 90, 130), blue);
    EXPECT_EQ(Pixel(p, 170, 130), red);
    f.ViewBack();
    p = f.CaptureBitmap();
    EXPECT_EQ(Pixel(p, 90, 130), red);
    EXPECT_EQ(Pixel(p, 170, 130), blue);
}

TEST_F(Frame3D, VertexArraysDrawTheSamePixelsAsOneCallPerCorner) {
    SetTwoColourCortex(f);
    // Shaded corners so that the colour interpolation is compared too.
    f.LeftColors[3][2] = 1;
    f.RightColors[7][1] = 0.5f;
    SetBox(f.ScalpVerts, f.ScalpFaces, -90, 90, -80, 80, -40, 60);
    Uniform(f.ScalpColors, 8, {0, 1, 0});
    f.ScalpColors[5][1] = 1;
    f.ShowScalp = true;
    f.ScalpAlpha = 0.4f;
    f.MeshesChanged();
    for (TViewPreset view : {PresetTop, PresetLeft, PresetFront}) {
        f.Preset(view);
        // Each preset is turned by an extra 17 so the boxes are not drawn straight along their
        // axes.
        f.View.RotYDelta = 17;
        f.UseVertexArrays = true;
        const QImage arrays = f.CaptureBitmap();
        f.UseVertexArrays = false;
        const QImage corners = f.CaptureBitmap();
        // The comparison is exact: every pixel of both captures must match.
        EXPECT_TRUE(arrays == corners);
    }
}

TEST_F(Frame3D, TransparentScalpBlendsWithTheCortex) {
    SetMatrix(f.LeftVerts, {{-80, -80, 0}, {80, -80, 0}, {0, 80, 0}});
    SetFaces(f.LeftFaces, {{1, 2, 3}});
    Uniform(f.LeftColors, 3, {1, 0, 0});
    SetMatrix(f.ScalpVerts, {{-80, -80, 20}, {80, -80, 20}, {0, 80, 20}});
    SetFaces(f.ScalpFaces, {{1, 2, 3}});
    Uniform(f.ScalpColors, 3, {0, 0, 1});
    f.ShowScalp = true;
    f.ScalpAlpha = 0.5f;
    f.MeshesChanged();
    f.ViewTop();
    // Half-transparent blue over red gives 127.5 in red and blue, so 128 is allowed within 1.
    EXPECT_TRUE(Near(Pixel(f.CaptureBitmap(), 130, 130), Rgb(128, 0, 128), 1));
    // A transparency of 255 leaves only the cortex, while 0 leaves only the opaque scalp.
    f.SetScalpTransparency(255);
    EXPECT_EQ(Pixel(f.CaptureBitmap(), 130, 130), Rgb(255, 0, 0));
    f.SetScalpTransparency(0);
    EXPECT_EQ(Pixel(f.CaptureBitmap(), 130, 130), Rgb(0, 0, 255));
}

TEST_F(Frame3D, AWiderFrameKeepsTheObjectsPixelHeight) {
    SetMatrix(f.LeftVerts, {{-30, -50, 0}, {30, -50, 0}, {0, 60, 0}});
    SetFaces(f.LeftFaces, {{1, 2, 3}});
    Uniform(f.LeftColors, 3, {1, 0, 0});
    f.MeshesChanged();
    f.ViewTop();
    const int height = ObjectHeight(f.CaptureBitmap(), 130);
    EXPECT_GT(height, 50);
    f.resize(520, 260);
    QApplication::processEvents();
    const QImage wide = f.CaptureBitmap();
    ASSERT_EQ(wide.size(), QSize(520, 260));
    // In the 520-wide frame the object's centre column moves to x = 260, and its pixel height must
    // stay within 1 row.
    EXPECT_NEAR(ObjectHeight(wide, 260), height, 1);
    // Taller: the picture shows more above and below, the object shrinks
    // in pixels by the same factor.
    f.resize(260, 520);
    QApplication::processEvents();
    EXPECT_NEAR(ObjectHeight(f.CaptureBitmap(), 130), height, 1);
}

TEST(Frame2D, NothingIsDrawnBeforeInitialisation) {
    Tf2DsurfGL g;
    EXPECT_FALSE(g.GLReady);
    // Painting before the frame is initialised must neither draw nor fail, and it leaves the flag
    // unset.
    g.PaintGL();
    g.resize(292, 281);
    ShowAndWait(g);
    EXPECT_TRUE(g.GLReady);
    const QImage p = g.CaptureBitmap();
    EXPECT_EQ(p.size(), QSize(292, 281));
    EXPECT_EQ(Pixel(p, 146, 140), Rgb(191, 191, 191));
}

#include <GL/gl.h>

#include "ScriptedUI.h"

namespace {
// A frame whose drawing leaves an OpenGL error behind.
class TFaultyFrame : public Tf3DsurfGL {
protected:
    void DrawScene() override {
        Tf3DsurfGL::DrawScene();
        // The driver rejects this capability with GL_INVALID_ENUM, which the test below expects to
        // find.
        glEnable(0x7FFF);
    }
};
}  // namespace

TEST(FramePaintErrors, ReportedAfterThePaintThroughTheMessageLayer) {
    TScriptedUI ui;
    TFaultyFrame f;
    f.resize(260, 260);
    f.show();
    (void)QTest::qWaitForWindowExposed(&f);
    ui.messages.clear();
    // The error is only recorded during the paint. Its message waits for the event loop, which
    // runs at processEvents.
    const QImage p = f.CaptureBitmap();  // paints: no message inside the paint
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(f.LastGLError, uint32_t(GL_INVALID_ENUM));
    QApplication::processEvents();
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.front(), "Error in Paint\rinvalid enumerant");
    // The error leaves the picture drawn: the corner is still the background grey.
    EXPECT_EQ(Pixel(p, 0, 0), Rgb(191, 191, 191));
}

// In sanitizer builds: the display's OpenGL driver and D-Bus connection keep
// blocks to the end of the process, so the tests on a display report no leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
