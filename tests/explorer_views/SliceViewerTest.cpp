// The slice viewer and the axial montage: start-up, pixels, navigation,
// images of a series and the supra-threshold table.
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QListWidget>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "LabeledEdit.h"
#include "LayoutCheck.h"
#include "ShellWidgets.h"
#include "ViewsFixture.h"
#include "uColScaleFiles.h"
#include "uInitDir01.h"
#include "uPopUpTal.h"
#include "uReSample.h"
#include "uStructPM06.h"
#include "uTal2MNI2Tal.h"

namespace {

using SliceViewer = ViewsFixture;

int CountPixels(const QImage& img, QRect area, uint32_t rgb) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += (img.pixel(x, y) & 0xFFFFFFu) == rgb;
    return n;
}

TEST_F(SliceViewer, FirstStartInAnEmptySystemFolderMakesTheSettingsFiles) {
    Start(false);
    EXPECT_EQ(ReadWholeFile(sys.File("LastMRI.txt")), "MNI152T2.raw\r\n");
    EXPECT_TRUE(SV().TemplateItems[2]->isChecked());
    EXPECT_EQ(w->Session.NumVoxels, VoxelCount);
    for (const char* f : {"EEGPalette.Info", "TmxPalette.Info", "AnatPalette.Info"}) {
        TColScalePalette p;
        ASSERT_TRUE(ReadPaletteFile(p, sys.File(f))) << f;
        EXPECT_TRUE(p == DefaultScalePalette()) << f;
    }
    for (const char* f : {"EEGgamma.Info", "Tmxgamma.Info", "AnatGamma.Info"})
        EXPECT_EQ(ReadWholeFile(sys.File(f)), " 1.00000000000000E+0000");
    EXPECT_EQ(ReadWholeFile(sys.File("TmxColScaleFont.Info")).substr(8, 14), "\x0DMS Sans Serif");
    TColScalePalette last;
    ASSERT_TRUE(ReadPaletteFile(last, sys.File("LastPal.Info")));
    EXPECT_EQ(last[-3].Color, 0xFF00FFu);
    EXPECT_FALSE(last[-3].Enabled);
    EXPECT_TRUE(last[1].Enabled);
    // No palette list: empty menus, the windows are made all the same.
    EXPECT_TRUE(Tmx().PopupMenu1->actions().isEmpty());
    EXPECT_EQ(Tmx().State.ScaleMax, 1);
    EXPECT_EQ(Anat().State.ScaleMax, 255);
}

TEST_F(SliceViewer, TemplateMenuAndMissingOrShortTemplates) {
    Start();
    SV().TemplateClick(6);  // MNI305.raw is not there
    EXPECT_EQ(ui.LastMessage(), "sTOMIRA system file " + sys.File("MNI305.raw") + " not found. Aborting");
    EXPECT_TRUE(SV().TemplateItems[2]->isChecked());
    WriteTextFile(sys.File("Colin27T1.raw"), std::string(1000, '\0'));
    const uint8_t before = SV().Data.MRIVolume[12345];
    SV().TemplateClick(4);
    EXPECT_EQ(ui.LastMessage(), "Can't read " + sys.File("Colin27T1.raw"));
    EXPECT_EQ(SV().Data.MRIVolume[12345], before);
    EXPECT_TRUE(SV().TemplateItems[2]->isChecked());
    EXPECT_EQ(ReadWholeFile(sys.File("LastMRI.txt")), "MNI152T2.raw\r\n");
}

TEST_F(SliceViewer, TemplatePixelsInEveryPaneAndTile) {
    Start();
    const TScaleState& anat = Anat().State;
    // Cursor at the grid's first indices: corners of every pane.
    for (auto [xi, yi, zi] : {std::tuple{1, 1, 1}, {181, 217, 181}, {91, 127, 73}}) {
        SV().Data.CursorIdx[0] = xi, SV().Data.CursorIdx[1] = yi, SV().Data.CursorIdx[2] = zi;
        SV().SyncCursorUpDowns();
        SV().DrawSlices();
        const QImage& img = SV().ViewBitmap;
        for (auto [a, b] : {std::pair{1, 1}, {181, 217}, {1, 217}, {181, 1}, {50, 60}}) {
            // Axial: (xi, yi) = (a, b) on slice zi.
            EXPECT_EQ(Pixel(img, 1 + 9 + a, 1 + 227 - b), TemplatePixel(anat, SynthT2Value(a - 1, b - 1, zi - 1)));
            // Sagittal: (yi, zi) = (b, a) on slice xi; coronal: (xi, zi) = (a, a) on slice yi.
            EXPECT_EQ(Pixel(img, 231 + 227 - b, 32 + 191 - a), TemplatePixel(anat, SynthT2Value(xi - 1, b - 1, a - 1)));
            EXPECT_EQ(Pixel(img, 498 + 9 + a, 32 + 191 - a), TemplatePixel(anat, SynthT2Value(a - 1, yi - 1, a - 1)));
        }
        // Markers at the extreme columns and rows (black apex pixels).
        EXPECT_EQ(Pixel(img, 1 + 9 + xi, 8 - 1), 0u);
        EXPECT_EQ(Pixel(img, 1 + 7, 1 + 227 - yi), 0u);
        EXPECT_EQ(Pixel(img, 498 + 7, 32 + 191 - zi), 0u);
    }
    // Montage tile k shows the axial slice at z = -50 + 5k.
    SV().AllSlicesButtClick();
    const QImage& m = All().Picture;
    ASSERT_EQ(m.width(), 6 * 233);
    ASSERT_EQ(m.height(), 5 * 255);
    for (int k : {0, 7, 25}) {
        const int x0 = (k % 6) * 232 + 1, y0 = (k / 6) * 254 + 1, zi = -50 + 5 * k + 73;
        for (auto [i, j] : {std::pair{0, 0}, {180, 216}, {90, 100}})
            EXPECT_EQ(Pixel(m, x0 + 10 + i, y0 + 10 + j), TemplatePixel(anat, SynthT2Value(i, 216 - j, zi - 1)));
        EXPECT_EQ(Pixel(m, x0 + 100, y0 + 7), 0u);  // the x tick at 0 mm
    }
}

TEST_F(SliceViewer, OneVoxelAtTheMaximumPaintsAFiveByFiveSquarePerPane) {
    Start();
    std::vector<float> image(VoxelCount, 0.0f);
    const int v = 1500;
    image[v - 1] = 1;
    MakeSeries(1, image);
    SV().Fixedslices1->setChecked(true);
    const int32_t* c = &SV().Data.VoxelCoords[v][1];
    SV().Data.CursorMm[0] = c[0], SV().Data.CursorMm[1] = c[1], SV().Data.CursorMm[2] = c[2];
    SV().CursorToGridIndex();
    SV().ShowSeriesFrame(1);
    EXPECT_EQ(Tmx().State.ScaleMax, 1);  // self-scaled to the image
    const uint32_t red = 0xFF0000u;
    const QImage& img = SV().ViewBitmap;
    EXPECT_EQ(CountPixels(img, QRect(11, 11, 181, 217), red), 25);
    EXPECT_EQ(CountPixels(img, QRect(241, 42, 217, 181), red), 25);
    EXPECT_EQ(CountPixels(img, QRect(508, 42, 181, 181), red), 25);
    const int xi = c[0] + 91, yi = c[1] + 127;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) EXPECT_EQ(Pixel(img, 10 + xi + dx, 228 - yi - dy), red);
    // The montage tile of that z.
    SV().AllSlicesButtClick();
    int n = 0;
    for (int k = 0; k < All().Layout.NumSlices; ++k) {
        const int x0 = (k % 6) * 232 + 1, y0 = (k / 6) * 254 + 1;
        n += CountPixels(All().Picture, QRect(x0 + 10, y0 + 10, 181, 217), red);
    }
    EXPECT_EQ(n, 25);  // voxels lie on the 5 mm grid of the tiles
    // All zero: the anatomy alone.
    SV().Voxel0ButtClick();
    EXPECT_EQ(CountPixels(img, QRect(0, 0, 730, 255), red), 0);
    const TScaleState& anat = Anat().State;
    EXPECT_EQ(Pixel(img, 10 + xi, 228 - yi), TemplatePixel(anat, SynthT2Value(xi - 1, yi - 1, c[2] + 72)));
}

TEST_F(SliceViewer, SavedPicturesHoldTheShownPixels) {
    Start();
    SV().DrawSlices();
    ui.saveFileAnswers.push_back({true, sys.File("brain.bmp")});
    SV().SaveImage2xyzClick();
    const std::string saved = sys.File("brain(0,-18,18).bmp");
    ASSERT_TRUE(FileExists(saved));
    QImage back(QString::fromStdString(saved));
    ASSERT_EQ(back.size(), SV().ViewBitmap.size());
    EXPECT_EQ(ReadWholeFile(saved).substr(28, 2), std::string("\x18\x00", 2));  // 24 bits a pixel
    for (auto [x, y] : {std::pair{50, 50}, {300, 100}, {600, 150}, {0, 0}})
        EXPECT_EQ(Pixel(back, x, y), Pixel(SV().ViewBitmap, x, y));
}

TEST_F(SliceViewer, ClicksDragsWheelAndKeys) {
    Start();
    auto idx = [&] { return std::tuple{SV().Data.CursorIdx[0], SV().Data.CursorIdx[1], SV().Data.CursorIdx[2]}; };
    // A plain click at the axial pane's corners and the other panes' edges.
    SV().ImageMouseDown(ssLeft, 11, 227);
    EXPECT_EQ(idx(), std::tuple(1, 1, 91));
    SV().ImageMouseDown(ssLeft, 457, 42);
    EXPECT_EQ(idx(), std::tuple(1, 1, 181));
    SV().ImageMouseDown(ssLeft, 688, 222);
    EXPECT_EQ(idx(), std::tuple(181, 1, 1));
    EXPECT_EQ(SV().xRightLeft1->value(), 181);
    // Ctrl+left: not on the press, on the click.
    SV().ImageMouseDown(ssLeft | ssCtrl, 100, 100);
    EXPECT_EQ(std::get<0>(idx()), 181);
    SV().ImageClick();
    EXPECT_EQ(std::get<0>(idx()), 90);
    // Dragging with Ctrl held moves nothing.
    SV().ImageMouseMove(ssLeft | ssCtrl, 120, 100);
    EXPECT_EQ(std::get<0>(idx()), 90);
    // Alt+left without a series: no trace, the click moves the cursor.
    SV().ImageMouseDown(ssLeft | ssAlt, 150, 100);
    EXPECT_FALSE(SV().Data.SkipNextClick);
    SV().ImageClick();
    EXPECT_EQ(std::get<0>(idx()), 140);
    // With a series the press swallows the click that follows.
    MakeSeries(2, std::vector<float>(VoxelCount, 1.0f));
    // (The signals window adds the trace of the nearest voxel and the slices
    // jump to that voxel.)
    SV().ImageMouseDown(ssLeft | ssAlt, 60, 100);
    EXPECT_TRUE(SV().Data.SkipNextClick);
    const auto atTraceVoxel = idx();
    SV().ImageClick();
    EXPECT_EQ(idx(), atTraceVoxel);
    EXPECT_FALSE(SV().Data.SkipNextClick);
    // The wheel is clamped where the arrows wrap.
    SV().zUpDown1->setValue(181);
    SV().FormMouseWheel(0, 120, 100, 100);
    EXPECT_EQ(SV().zUpDown1->value(), 181);
    EXPECT_EQ(std::get<2>(idx()), 181);
    const int x0 = std::get<0>(idx());
    SV().FormMouseWheel(0, -360, 300, 100);  // sagittal: x, one step
    EXPECT_EQ(std::get<0>(idx()), x0 - 1);
    SV().FormMouseWheel(0, 120, 720, 100);  // outside: nothing
    EXPECT_EQ(std::get<0>(idx()), x0 - 1);
    SV().zUpDown1->stepBy(1);
    EXPECT_EQ(SV().zUpDown1->value(), 1);
    EXPECT_EQ(std::get<2>(idx()), 1);
    // The right button shows the atlas pop-up, outside hides it.
    SV().ImageMouseDown(ssRight, 101, 101);
    ASSERT_TRUE(PopUpTal);
    EXPECT_TRUE(PopUpTal->isVisible());
    EXPECT_TRUE(PopUpTal->Label1->text().contains("Value= 0.00E+0"));
    EXPECT_TRUE(PopUpTal->Label1->text().contains("(X= 0 , Y= 0 , Z= "));
    SV().ImageMouseMove(ssRight, 720, 5);
    EXPECT_FALSE(PopUpTal->isVisible());
    // Alt+arrows step the signals window's cursor by one frame.
    w->EEGsignals->CursorStep = 7;
    SV().FormKeyDown(Qt::Key_Left, ssAlt);
    EXPECT_EQ(w->EEGsignals->CursorStep, 1);
}

// Real mouse events on the picture: an Alt+left press adds one trace, the
// moves of a drag, a wheel turn with the buttons held and the second press
// of a double click add none.
TEST_F(SliceViewer, AltLeftDragWheelAndDoubleClickAddOneTraceEach) {
    Start();
    MakeSeries(2, std::vector<float>(VoxelCount, 1.0f));
    QWidget* image = SV().Image;
    const int32_t& traces = w->EEGsignals->SourceSignalCount;
    ASSERT_EQ(traces, 0);

    QTest::mousePress(image, Qt::LeftButton, Qt::AltModifier, QPoint(60, 100));
    for (int i = 1; i <= 9; ++i)
        QTest::mouseEvent(QTest::MouseMove, image, Qt::NoButton, Qt::AltModifier, QPoint(60 + 4 * i, 100));
    EXPECT_EQ(traces, 1);
    // The wheel over the axial pane steps the slice and tracks the mouse.
    const int z = SV().zUpDown1->value();
    QWheelEvent wheel(QPointF(100, 100), image->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                      Qt::LeftButton, Qt::AltModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(image, &wheel);
    EXPECT_EQ(SV().zUpDown1->value(), z - 1);
    QTest::mouseRelease(image, Qt::LeftButton, Qt::AltModifier, QPoint(96, 100));
    EXPECT_EQ(traces, 1);

    // A double click: press, release, the double-click press, release.
    QTest::mousePress(image, Qt::LeftButton, Qt::AltModifier, QPoint(300, 100));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::AltModifier, QPoint(300, 100));
    const auto atTraceVoxel = std::tuple{SV().Data.CursorIdx[0], SV().Data.CursorIdx[1], SV().Data.CursorIdx[2]};
    QTest::mouseDClick(image, Qt::LeftButton, Qt::AltModifier, QPoint(300, 100));
    QTest::mouseRelease(image, Qt::LeftButton, Qt::AltModifier, QPoint(300, 100));
    EXPECT_EQ(traces, 2);
    // Neither release moved the cursor off the trace's voxel.
    EXPECT_EQ(std::tuple(SV().Data.CursorIdx[0], SV().Data.CursorIdx[1], SV().Data.CursorIdx[2]), atTraceVoxel);
    EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
}

TEST_F(SliceViewer, JumpPanelAndAtlasLabels) {
    Start();
    SV().J2ButtClick();
    EXPECT_TRUE(SV().JumpPanel->isVisibleTo(&SV()));
    SV().JumpButtClick();
    EXPECT_EQ(ui.LastMessage(), "X-MNI incorrect value. Must be an integer -89...+89mm");
    SV().xmnitxt->setText("0");
    SV().ymnitxt->setText("86");
    SV().JumpButtClick();
    EXPECT_EQ(ui.LastMessage(), "Y-MNI incorrect value. Must be an integer -117...+85mm");
    SV().ymnitxt->setText("0");
    SV().zmnitxt->setText("0");
    SV().JumpButtClick();
    EXPECT_EQ(SV().Data.CursorIdx[0], 91);
    EXPECT_EQ(SV().Data.CursorIdx[1], 127);
    EXPECT_EQ(SV().Data.CursorIdx[2], 73);
    int tx, ty, tz;
    MniToTal(0, 0, 0, tx, ty, tz);
    EXPECT_EQ(SV().ztaltxt->text().toInt(), tz);
    SV().TalButtClick();
    SV().ztaltxt->setText("-61");
    SV().JumpButtClick();
    EXPECT_EQ(ui.LastMessage(), "Z-Tal incorrect value. Must be an integer -60...+98mm");
    // A Talairach point whose MNI z lies above the grid: the nearest cell.
    SV().xtaltxt->setText("0");
    SV().ytaltxt->setText("85");
    SV().ztaltxt->setText("98");
    SV().JumpButtClick();
    int x, y, z;
    TalToMni(0, 85, 98, x, y, z);
    ASSERT_GT(z, 108);
    EXPECT_EQ(SV().Data.CursorIdx[2], 181);
    EXPECT_EQ(SV().Data.CursorMm[2], 108);
    EXPECT_EQ(SV().zmnitxt->text().toInt(), z);
    // Labels: three hits appended per redraw.
    SV().NumHits->setValue(3);
    SV().Append->setChecked(true);
    SV().MemoTal->clear();
    SV().DrawSlices();
    SV().DrawSlices();
    const QStringList lines = SV().MemoTal->toPlainText().split('\n');
    EXPECT_EQ(lines.size(), 2 * (3 + 3 * 5));
    EXPECT_EQ(lines[17], "-------------");
    EXPECT_TRUE(lines[18].startsWith("Value= "));
    SV().TrackLabels->setChecked(false);
    SV().UpdateTalLabels();
    EXPECT_TRUE(SV().MemoTal->toPlainText().isEmpty());
}

TEST_F(SliceViewer, SeriesFramesMoveTheCursorToTheExtreme) {
    Start();
    std::vector<float> image(VoxelCount, 0.0f);
    image[99] = 2;
    image[199] = -3;  // the larger magnitude: the cursor goes there
    MakeSeries(3, image);
    SV().ShowSeriesFrame(2);
    const int32_t* trough = &SV().Data.VoxelCoords[200][1];
    EXPECT_EQ(SV().Data.CursorMm[0], trough[0]);
    EXPECT_EQ(SV().Data.CursorMm[2], trough[2]);
    EXPECT_FLOAT_EQ(Tmx().State.ScaleMax, 6);
    EXPECT_EQ(SV().Data.CurrentImage[200], -6);
    SV().Jumptomaximum1->setChecked(true);
    SV().ShowSeriesFrame(3);
    EXPECT_EQ(SV().Data.CursorMm[0], SV().Data.VoxelCoords[100][1]);
    // Frames outside the series and a missing matrix change nothing.
    SV().ShowSeriesFrame(4);
    w->Session.TMFileName.clear();
    SV().ShowSeriesFrame(1);
    EXPECT_EQ(SV().Data.CurrentImage[100], 6);
    // Fixed scale: the maximum stays; one infinite voxel never becomes it.
    w->Session.TMFileName = "/data/made.spinv";
    image[300] = INFINITY;
    MakeSeries(1, image);
    SV().ShowSeriesFrame(1);
    EXPECT_FLOAT_EQ(Tmx().State.ScaleMax, 3);
    // After Voxel0 the jump still goes to the old maximum.
    SV().Voxel0ButtClick();
    SV().Data.CursorIdx[0] = 1;
    SV().JMaxButtClick();
    EXPECT_EQ(SV().Data.CursorIdx[0], SV().Data.VoxelCoords[301][1] + 91);
}

TEST_F(SliceViewer, SupraThresholdTable) {
    Start();
    MaxMin().GoClick();
    EXPECT_EQ(ui.LastMessage(), "No sTOMIRA image loaded");
    std::vector<float> image(VoxelCount, 0.0f);
    image[10] = 3;
    image[20] = -5;
    MakeSeries(1, image);
    SV().ShowSeriesFrame(1);
    MaxMin().ThreshTxt->setText("abc");
    MaxMin().GoClick();
    EXPECT_EQ(ui.LastMessage(), "Can't read threshold");
    EXPECT_EQ(MaxMin().ThreshTxt->text(), "0");
    MaxMin().GoClick();
    EXPECT_EQ(ui.LastMessage(), "Type in a non-zero threshold value");
    MaxMin().ThreshTxt->setText("-2");
    MaxMin().GoClick();
    EXPECT_EQ(MaxMin().ThreshTxt->text(), "2");
    EXPECT_EQ(MaxMin().ListBox1->count(), 0);
    MaxMin().GoClick();
    ASSERT_EQ(MaxMin().ListBox1->count(), 3);
    EXPECT_EQ(MaxMin().ListBox1->item(0)->text().toStdString(), MaxMinHeader);
    EXPECT_TRUE(MaxMin().ListBox1->item(1)->text().contains("-5.00000E+0000"));
    ui.saveFileAnswers.push_back({true, sys.File("table.csv")});
    MaxMin().SaveClick();
    EXPECT_EQ(ReadWholeFile(sys.File("table.csv")),
              MaxMinHeader + "\r\n" + MaxMin().ListBox1->item(1)->text().toStdString() + "\r\n" +
                  MaxMin().ListBox1->item(2)->text().toStdString() + "\r\n");
    EXPECT_EQ(ui.fileChoices.back().Title, "Save supra-threshold voxels");
    MaxMin().ListBox1->setCurrentRow(2);
    MaxMin().ListBox1DblClick();
    EXPECT_EQ(SV().Data.CursorMm[0], SV().Data.VoxelCoords[11][1]);
    EXPECT_EQ(SV().zUpDown1->value(), SV().Data.VoxelCoords[11][3] + 73);
    MaxMin().ListBox1->setCurrentRow(0);
    MaxMin().ListBox1DblClick();  // the header: nothing
    EXPECT_EQ(SV().Data.CursorMm[0], SV().Data.VoxelCoords[11][1]);
    MaxMin().ClearClick();
    MaxMin().SaveClick();
    EXPECT_EQ(ui.LastMessage(), "List Box is empty");
    w->wMaxMin3->show();
    w->wMaxMin3->close();
    EXPECT_FALSE(w->wMaxMin3->isVisible());
}

TEST_F(SliceViewer, MontageLayoutZoomAndSettings) {
    Start();
    All().N100mClick(50);
    EXPECT_EQ(All().Picture.size(), QSize(699, 638));
    All().N100mClick(200);
    EXPECT_EQ(All().Picture.size(), QSize(2796, 2550));
    All().N100mClick(100);
    All().Settings1Click();
    All().LowZ1->setText("-45");
    All().HiZ1->setText("75");
    All().DeltaSlice->setText("10");
    All().Nrows1->setText("3");
    All().Ncols1->setText("4");
    All().Accept1Click();
    EXPECT_EQ(ui.LastMessage(), "(#Rows X #Cols) must be larger than #Slices");
    EXPECT_FALSE(FileExists(sys.File("SliceInfo.txt")));
    All().AutoArrngClick();
    EXPECT_EQ(ui.LastMessage(), "New values calculated. Check if all OK.");
    EXPECT_EQ(All().Ncols1->text(), "5");
    All().Accept1Click();
    EXPECT_EQ(ReadWholeFile(sys.File("SliceInfo.txt")), "-45\r\n75\r\n10\r\n4\r\n5\r\n13\r\n");
    EXPECT_EQ(All().Picture.size(), QSize(5 * 233, 4 * 255));
    All().ToolButton14Click();
    EXPECT_EQ(All().Layout.NumRows, 4);
}

// A layout or a zoom whose picture would pass the memory budget is refused
// before anything is drawn; the montage and its settings stay as they were.
TEST_F(SliceViewer, MontageTooLargeForTheBudgetIsRefused) {
    Start();
    ASSERT_FALSE(FileExists(sys.File("SliceInfo.txt")));
    const QSize shown = All().Picture.size();
    All().Settings1Click();
    All().LowZ1->setText("-55");
    All().HiZ1->setText("75");
    All().DeltaSlice->setText("1");
    All().Nrows1->setText("132");
    All().Ncols1->setText("132");
    QTest::mouseClick(All().Accept1, Qt::LeftButton);
    EXPECT_EQ(ui.LastMessage(), "The montage picture would be too large: 132 rows x 132 columns at 100% need "
                                "3,950 MB, more than 512 MB");
    EXPECT_FALSE(FileExists(sys.File("SliceInfo.txt")));
    EXPECT_TRUE(All().SlicePanel->isVisibleTo(&All()));
    EXPECT_EQ(All().Layout.NumRows, 5);
    EXPECT_EQ(All().Layout.NumCols, 6);
    EXPECT_EQ(All().Picture.size(), shown);

    // 16 x 16 fits at 100 % but not at 300 %: the zoom stays at 100 %.
    All().Nrows1->setText("16");
    All().Ncols1->setText("16");
    QTest::mouseClick(All().Accept1, Qt::LeftButton);
    ASSERT_EQ(All().Picture.size(), QSize(16 * 233, 16 * 255));
    All().N300m->trigger();
    EXPECT_EQ(ui.LastMessage(),
              "The montage picture would be too large: 16 rows x 16 columns at 300% need 597 MB, more than 512 MB");
    EXPECT_TRUE(All().N100m->isChecked());
    EXPECT_FALSE(All().N300m->isChecked());
    EXPECT_EQ(All().ZoomPercent(), 100);
    EXPECT_EQ(All().Picture.size(), QSize(16 * 233, 16 * 255));
}

// The pictures the window keeps after the redraw are those the budget
// counts for a layout and zoom: the montage drawn and, at a zoom other than
// 100 %, its zoomed picture (at 100 % the montage itself is shown); the
// zoomed picture has the pixels of the 24-bit resampling of the montage.
TEST_F(SliceViewer, MontageBudgetCoversThePicturesKept) {
    Start();
    w->show();
    All().MdiWindow()->showNormal();
    struct Case {
        int rows, cols, zoom;
        QAction* item;
    } cases[] = {
        {5, 6, 100, All().N100m}, {5, 6, 25, All().N25m}, {2, 4, 75, All().N75m},
        {5, 6, 200, All().N200m}, {1, 7, 300, All().N300m}, {2, 4, 50, All().N50m},
    };
    for (const Case& c : cases) {
        // The zoom for the montage in force, then the layout: six slices
        // (-50 .. 75 mm, 25 mm apart) in rows x cols.
        c.item->trigger();
        QTest::mouseClick(All().Settings, Qt::LeftButton);
        All().LowZ1->setText("-50");
        All().HiZ1->setText("75");
        All().DeltaSlice->setText("25");
        All().Nrows1->setText(QString::number(c.rows));
        All().Ncols1->setText(QString::number(c.cols));
        QTest::mouseClick(All().Accept1, Qt::LeftButton);
        const std::string where = std::to_string(c.rows) + " x " + std::to_string(c.cols) + " at " + std::to_string(c.zoom);
        ASSERT_EQ(All().Layout.NumRows, c.rows) << where << ": " << ui.LastMessage();
        ASSERT_EQ(All().ZoomPercent(), c.zoom) << where;

        const QImage& drawn = All().SliceBitmap;
        const QImage& shown = All().Picture;
        ASSERT_EQ(drawn.size(), QSize(c.cols * 233, c.rows * 255)) << where;
        ASSERT_EQ(shown.size(), QSize(ZoomedLength(drawn.width(), c.zoom), ZoomedLength(drawn.height(), c.zoom)))
            << where;
        // The budget counts the montage once at 100 %: the picture shown is
        // the montage drawn, not a copy of it.
        if (c.zoom == 100) {
            EXPECT_EQ(shown.cacheKey(), drawn.cacheKey()) << where;
        }

        QImage source = drawn, zoomed(shown.size(), QImage::Format_RGB888);
        if (c.zoom != 100) {
            const TFilterKernel& k = FilterKernels[BSplineKernelIndex];
            ResampleBitmap(source, zoomed, k.Kernel, k.Width);
            source = zoomed.convertToFormat(QImage::Format_RGB32);
        }
        EXPECT_TRUE(shown == source) << where;
    }
    Settle();
    ExpectLaidOut(w->AllAxialSlices, {600, 500}, "all axial slices window zoomed to 50 %");
    SaveScreenshot(w->AllAxialSlices, "explorer-all-axial-slices-zoom50");
}

}  // namespace
