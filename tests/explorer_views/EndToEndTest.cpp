// End to end on a copy of the generated system folder: a standardized
// matrix for the 21 template electrodes, a page whose frame 5 is the field
// of a unit dipole at one voxel, its image series and that frame shown.
#include <QListWidget>

#include <cmath>
#include <filesystem>
#include <memory>

#include "LabeledEdit.h"
#include "SafeOutput.h"
#include "ScalpShared.h"
#include "ViewsFixture.h"
#include "uInitDir01.h"
#include "uMakeLeadField1.h"
#include "uScalpStuff.h"
#include "uStructPM06.h"
#include "uTMs05.h"

namespace {

// Needs the generated system folder, and is skipped without it.
TEST(EndToEnd, DipoleFrameLandsOnItsVoxel) {
    const std::string generated = GeneratedSysDir();
    if (generated.empty()) GTEST_SKIP() << "generated system folder not made";
    TScriptedUI ui;
    TTempDir dir;
    const std::string electrodes = generated + "QuibMNI-21-electrodes.sxyz";
    const std::string matrix = dir.File("cap21.spinv");
    TMatrixE K;
    {
        // The scope covers only the matrix and lead-field computation. Later reads use the copy
        // made below.
        TSysDirScope scope(generated);
        THeadlessProgress progress;
        ComputeStandardizedInverse(electrodes, matrix, progress, 0, 1, true, false, false, false, false);
        // K has one row per electrode and three columns per voxel.
        MakeLeadField(progress, electrodes, K);
    }
    ASSERT_EQ(K.Rows, 21);
    // The explorer runs on a copy of what it reads.
    std::filesystem::create_directory(dir.File("sys"));
    const std::string sys = dir.File("sys/");
    for (const char* f : {"MNI-6239-voxels.sxyz", "MNI-BAs-6239-voxels.csv", "MNI152T2.raw", "AnatPalette.Info"})
        std::filesystem::copy_file(generated + f, sys + f);
    TSysDirScope scope(sys);
    // ExeDir points at the copy while the windows run and is restored once they are destroyed.
    const std::string oldExe = ExeDir;
    ExeDir = sys;
    LoadAtlasTable();
    TViewsWithSurfaceStandIns views;  // no OpenGL here: stand-in 3D windows
    std::unique_ptr<TMainTOMIRAForm> w(CreateExplorerWindows(views));
    w->FormActivate();
    auto& viewer = static_cast<TSliceViewerWindow&>(*w->SliceViewer);
    // The voxel nearest (30, -20, 20): inside the montage's z range.
    int v = 1;
    double best = 1e9;
    for (int i = 1; i <= VoxelCount; ++i) {
        const int32_t* c = &viewer.Data.VoxelCoords[i][1];
        const double dd = std::hypot(c[0] - 30.0, c[1] + 20.0, c[2] - 20.0);
        if (dd < best) best = dd, v = i;
    }
    ASSERT_TRUE(w->OpenDataFile(matrix));
    std::vector<std::vector<float>> frames(10, std::vector<float>(21, 0.0f));
    for (int e = 1; e <= 21; ++e) {
        // Row 4 is frame 5, counted from 1. Column 3 * v - 2 is the first of voxel v's three
        // columns, so frame 5 holds that unit dipole's field.
        frames[4][static_cast<size_t>(e - 1)] = static_cast<float>(K[e][3 * v - 2]);
        for (int f = 0; f < 10; ++f)
            if (f != 4) frames[static_cast<size_t>(f)][static_cast<size_t>(e - 1)] = 1e-3f * std::sin(f + e);
    }
    {
        TTextWriter t(dir.File("dipole.txt"));
        for (const auto& fr : frames) {
            for (float x : fr) t.PutSci(x);
            t.EndLine();
        }
        t.Commit();
    }
    // Opening the text file asks two questions, and each is answered "250".
    ui.promptAnswers.push_back({true, "250"});
    ui.promptAnswers.push_back({true, "250"});
    ASSERT_TRUE(w->OpenDataFile(dir.File("dipole.txt")));
    w->AllAxialSlices->SetNormalState();
    viewer.ComputeSeriesFromEEG();
    ASSERT_EQ(viewer.Data.ImageSeries.Rows, 10);
    // The marks and AutoSaveBase make ShowSeriesFrame write run1-slices.bmp and
    // run1-allslices.bmp, which are checked below.
    w->EEGsignals->Mark1X = 60;
    w->EEGsignals->Mark1Frame = 5;
    w->Session.AutoSaveBase = dir.File("run1.txt");
    viewer.ShowSeriesFrame(5);
    const int32_t* c = &viewer.Data.VoxelCoords[v][1];
    EXPECT_EQ(viewer.Data.CursorMm[0], c[0]);
    EXPECT_EQ(viewer.Data.CursorMm[1], c[1]);
    EXPECT_EQ(viewer.Data.CursorMm[2], c[2]);
    const float peak = viewer.Data.ImageSeries[5][v];
    EXPECT_EQ(viewer.Data.ImageMax, peak);
    const uint32_t red = 0xFF0000u;  // the default current-density palette's maximum
    // In the slice bitmap, x is drawn at 10 + x + 91 and y at 228 - (y + 127).
    EXPECT_EQ(ViewsFixture::Pixel(viewer.ViewBitmap, 10 + c[0] + 91, 228 - (c[1] + 127)), red);
    auto& all = static_cast<TAllAxialSlicesWindow&>(*w->AllAxialSlices);
    // The all-slices picture has 6 tiles per row, each 232 by 254, and one slice per 5 mm of z
    // starting at -50. For example, z = 20 is tile 14, in column 2 of row 2.
    const int k = (c[2] + 50) / 5, x0 = (k % 6) * 232 + 1, y0 = (k / 6) * 254 + 1;
    EXPECT_EQ(ViewsFixture::Pixel(all.Picture, x0 + 10 + c[0] + 90, y0 + 10 + 90 - c[1]), red);
    auto& table = *static_cast<TwMaxMin3*>(w->wMaxMin3)->fMaxMin31;
    // Half the peak as threshold keeps the dipole's voxel in the table as its first row.
    table.ThreshTxt->setText(QString::number(peak / 2));
    table.GoClick();
    ASSERT_GE(table.TableRows.size(), 1u);
    EXPECT_EQ(table.TableRows[0].X, c[0]);
    EXPECT_EQ(table.TableRows[0].Z, c[2]);
    EXPECT_TRUE(FileExists(dir.File("run1-slices.bmp")));
    EXPECT_TRUE(FileExists(dir.File("run1-allslices.bmp")));
    // The windows are destroyed before ExeDir and the shared scalp state are reset.
    w.reset();
    ExeDir = oldExe;
    ResetScalpShared();
}

}  // namespace
