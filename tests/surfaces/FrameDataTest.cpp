// The surface frames' data without drawing (the frames are never shown).
#include <gtest/gtest.h>

#include "ErrorText.h"
#include "TestFiles.h"
#include "f2Dsurf1.h"
#include "f3Dsurf1.h"
#include "uScalpStuff.h"

TEST(FrameData, ElectrodesWithSummaryLabelsAndARefusedFileKeepsTheOld) {
    TTempDir d;
    // The second electrode's label keeps everything after its coordinates, "Pz extra" included.
    WriteTextFile(d.File("e.sxyz"), "2\r\n1 2 3 Cz\r\n4 5 6 Pz extra\r\n");
    Tf3DsurfGL f;
    f.LoadElectrodes(d.File("e.sxyz"));
    ASSERT_EQ(f.ElectrodePos.Rows, 2);
    EXPECT_EQ(f.ElectrodeColors.Rows, 2);
    EXPECT_EQ(ElectrodeValues.Count, 2);
    // The four summary labels follow straight after the electrode labels.
    const char* expected[] = {"Cz", "Pz extra", "eegGFP", "maxEEG", "tmxGFP", "maxTMX"};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(ElectrodeLabels[i], expected[i - 1]);

    std::string text = "1021\r\n";
    for (int i = 1; i <= 1021; ++i) text += "1 2 3 E\r\n";
    WriteTextFile(d.File("many.sxyz"), text);
    // 1021 electrodes is one over the limit, so the file is refused and the two electrodes loaded
    // before stay as they were.
    EXPECT_EQ(MessageOf([&] { f.LoadElectrodes(d.File("many.sxyz")); }),
              "More than 1020 electrodes in " + d.File("many.sxyz"));
    EXPECT_EQ(f.ElectrodePos.Rows, 2);
    EXPECT_EQ(ElectrodeValues.Count, 2);
    EXPECT_EQ(ElectrodeLabels[3], "eegGFP");

    // Without values every electrode shows the electrode colour.
    FreeVector(ElectrodeValues);
    f.Settings.ElectrodeColor = {0.5f, 0.25f, 1};
    f.ColorElectrodes();
    // 0.25 is the green part of the electrode colour set just above.
    EXPECT_FLOAT_EQ(f.ElectrodeColors[2][2], 0.25f);
}

TEST(FrameData, PresetsKeepDistanceAndDefaults) {
    Tf3DsurfGL f;
    f.Distance = 350;
    f.View.Zoom = 2;
    // A preset resets zoom to 0 and sets the rotation, but leaves Distance alone.
    f.ViewLeft();
    EXPECT_EQ(f.Distance, 350);
    EXPECT_EQ(f.View.Zoom, 0);
    EXPECT_EQ(f.View.RotY, 90);
    f.Settings.CortexContrast = 0.5f;
    f.ShowScalp = true;
    f.SetDefaults();
    // SetDefaults also brings back the contrast and the visibility flags changed above.
    EXPECT_FLOAT_EQ(f.Settings.CortexContrast, 0.1f);
    EXPECT_FALSE(f.ShowScalp);
    EXPECT_TRUE(f.ShowLeft);
    EXPECT_FLOAT_EQ(f.Settings.BackgroundColor.R, 0.75f);
    EXPECT_FALSE(f.GLReady);  // never shown: no GL state, nothing drawn
    // PaintGL runs without a GL context and must not fail.
    f.PaintGL();
    EXPECT_FLOAT_EQ(f.InitialAspect, 1);
    Tf2DsurfGL g;
    // Each frame has its own starting aspect ratio: 1 for the 3D frame and 292/281 for the 2D one.
    EXPECT_FLOAT_EQ(g.InitialAspect, 292.0f / 281.0f);
}

TEST(FrameData, CortexColoursWithoutValuesAreTheShadedCortexColour) {
    Tf3DsurfGL f;
    AllocVector(2, f.LeftDepth);
    f.LeftDepth[1] = 10, f.LeftDepth[2] = -1;
    f.Settings.CortexColor = {1, 0.5f, 0};
    f.ColorCortex();
    ASSERT_EQ(f.LeftColors.Rows, 2);
    // Depth 10 gives a shaded colour whose green stays half the red, matching the ratio of the
    // cortex colour; depth -1 gives the unshaded colour.
    EXPECT_NEAR(f.LeftColors[1][1], 0.57859f, 1e-5f);
    EXPECT_NEAR(f.LeftColors[1][2], 0.57859f / 2, 1e-5f);
    EXPECT_FLOAT_EQ(f.LeftColors[2][1], 1);
    EXPECT_EQ(f.RightColors.Rows, 0);
}

#include <QApplication>

#include "ScriptedUI.h"

TEST(FrameData, AFrameWithoutContextIsNotReadyAndSaysSoOnce) {
    TScriptedUI ui;
    Tf2DsurfGL a, b;
    a.show();
    b.show();
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    // Skipped when contexts can be made, because the test is about their failure.
    if (a.GLReady) GTEST_SKIP() << "this platform makes OpenGL contexts";
    EXPECT_FALSE(b.GLReady);
    // There are two frames but only one message.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"wglCreateContext failed 0"});
    a.PaintGL();
    const QImage p = a.CaptureBitmap();
    EXPECT_EQ(p.size(), a.size());
    // 0xBF = 191 = 0.75 * 255, the default background grey read back from a corner of the captured
    // picture.
    EXPECT_EQ(p.pixel(p.width() - 1, 0) & 0xFFFFFF, 0xBFBFBFu);
}
