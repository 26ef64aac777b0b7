// Page 17: the time-varying cross-spectrum viewer and the matrix plot.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QGroupBox>
#include <QTableView>

#include <cmath>
#include <functional>

#include "BinaryInput.h"
#include "fReadNum.h"
#include "fSaveFile.h"
#include "uCrsFrame1.h"
#include "uCrsFrame3.h"
#include "uCrsFrame5.h"
#include "uCrsFrame7.h"
#include "uPageControl.h"
#include "uPageKit.h"
#include "uPlotMat1.h"
#include "uViewTvCrssFrame01.h"
#include "UtilsFixture.h"

namespace {
// A ".tvcrss" of ne electrodes, ntf frames and nm bands whose auto-spectra
// of band k at frame t are all gfp(k, t) (so that is the GFP).
void WriteTvCrss(const std::string& file, int ne, int ntf, int nm, const std::function<float(int, int)>& gfp) {
    // Twelve header values, read back one per line in the memo. Only the second (ne), third (ntf)
    // and fifth (nm) depend on the arguments.
    std::vector<float> v = {2, static_cast<float>(ne), static_cast<float>(ntf), 64, static_cast<float>(nm), 4, 2, 8,
                            128, 0, 64, 2};
    // Frames are outermost, then bands, then an ne-by-ne matrix row by row. For ne 3, ntf 64 and
    // nm 8 this writes 12 + 64*8*9 = 4620 floats.
    for (int t = 1; t <= ntf; ++t)
        for (int k = 1; k <= nm; ++k)
            for (int i = 0; i < ne; ++i)
                for (int j = 0; j < ne; ++j) v.push_back(i == j ? gfp(k, t) : 0.25f);
    WriteFloatFile(file, v);
}

// Renders the viewer's current pixmap as a QImage, so that two views can be compared pixel by
// pixel and their sizes checked.
QImage Picture(const TViewTvCrss* v) { return v->Image1->pixmap().toImage(); }

// Each test starts from the fixture's utilities window, with page 17's view and its group box set
// to one fixed size before any file is loaded.
struct ViewFixture : UtilsWindowFixture {
    TViewTvCrss* v = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        v = w->ViewTvCrss1;
        v->GroupBox1->resize(699, 551);
    }
    // Puts the full data-folder path in the file field and returns what LoadTvCrssView returns.
    // After a failed load the field shows the last good file again, as the bad-file test checks.
    bool Load(const std::string& name) {
        v->InFnTvCr->setText(QString::fromStdString(Data(name)));
        return v->LoadTvCrssView();
    }
};
}  // namespace

TEST(PlotMatrix, ColourLawAndFirstRowAtTheBottom) {
    TMatrix m;
    AllocMatrix(2, 3, m);
    const float values[2][3] = {{4, 2, 0}, {-4, -1, 1}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) m.Items[i][j] = values[i][j];
    // The values are scaled by the maxAbs of 4 given here. Row 1's -1 gives 255/4 = 63.75, which
    // rounds to the blue 64 checked at (1, 0).
    QImage px = MatrixPixels(m, 4, 1);
    ASSERT_EQ(px.size(), QSize(3, 2));
    EXPECT_EQ(px.pixel(0, 1), qRgb(255, 0, 0));  // the largest value, first row, bottom line
    EXPECT_EQ(px.pixel(1, 1), qRgb(128, 0, 0));  // half of it: Round(127.5)
    EXPECT_EQ(px.pixel(2, 1), qRgb(0, 0, 0));
    EXPECT_EQ(px.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(px.pixel(1, 0), qRgb(0, 0, 64));
    // Sharpness 2 darkens weak values: (1/2)^2 of 255.
    EXPECT_EQ(MatrixPixels(m, 4, 2).pixel(1, 1), qRgb(64, 0, 0));

    TMatrix one;
    AllocMatrix(1, 1, one);
    one.Items[0][0] = -2;
    // A 1x1 matrix drawn into a 5x3 image fills every pixel. maxAbs comes back as |-2| = 2, and
    // the one negative value makes every pixel full blue.
    QImage dest(5, 3, QImage::Format_RGB32);
    float maxAbs = 0;
    PlotMatrixToBitmap(one, dest, maxAbs, 1);
    EXPECT_EQ(maxAbs, 2);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_EQ(dest.pixel(x, y), qRgb(0, 0, 255));
}

TEST_F(ViewFixture, TheFirstPictureFillsTheGroupBox) {
    WriteTvCrss(Data("a.tvcrss"), 3, 64, 8, [](int k, int t) { return static_cast<float>(k * 100 + t); });
    ASSERT_TRUE(Load("a.tvcrss"));
    EXPECT_EQ(v->WidthUpDown->value(), 100);
    EXPECT_EQ(v->HeightUpDown->value(), 500);
    EXPECT_EQ(Picture(v).size(), QSize(640, 400));
    EXPECT_EQ(v->GfpMatrix.Rows, 8);
    EXPECT_EQ(v->GfpMatrix.Cols, 64);
    // With gfp = k*100 + t, this entry is band 3 at frame 5. The view's maximum of 864 is band 8
    // at frame 64.
    EXPECT_FLOAT_EQ(v->GfpMatrix[3][5], 305);
    EXPECT_FLOAT_EQ(v->ViewMaxAbs, 864);
    // The header in the memo, fields 9-12 in the general form.
    QStringList lines = v->Memo1->toPlainText().split("\n");
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[1], "3 = Number Electrodes");
    EXPECT_EQ(lines[6].left(4), "2 = ");
    EXPECT_EQ(lines[9], "0 = Freq1 Hz");
    EXPECT_EQ(lines[11], "2 = Frequency resolution Hz");
    EXPECT_FALSE(v->Memo1->isVisibleTo(v));
    v->InfoButt->click();  // through the window's forwarder
    EXPECT_TRUE(v->Memo1->isVisibleTo(v));
    EXPECT_EQ(v->InfoButt->text(), "HideInfo");
    v->InfoButt->click();
    EXPECT_EQ(v->InfoButt->text(), "ShowInfo");

    // The up-downs step by 10 while their buttons are down, and redraw.
    v->WidthButt->click();
    // The first click on WidthButt makes the step 10 (100 to 110), and the second click makes it 1
    // again (110 to 111). The width scales with the up-down's value: 640 * 110 / 100 = 704.
    v->WidthUpDown->stepUp();
    EXPECT_EQ(v->WidthUpDown->value(), 110);
    EXPECT_EQ(Picture(v).width(), 704);
    v->WidthButt->click();
    v->WidthUpDown->stepUp();
    EXPECT_EQ(v->WidthUpDown->value(), 111);
    // The picture stops growing at 8192 pixels; the up-down keeps its range.
    v->HeightUpDown->setValue(10000);
    EXPECT_EQ(v->HeightUpDown->value(), 10000);
    EXPECT_EQ(Picture(v).height(), 8000);
    v->WidthUpDown->setValue(10000);
    EXPECT_EQ(Picture(v).size(), QSize(8192, 8000));
}

TEST_F(ViewFixture, LogarithmDownAndUpGivesTheLinearPictureBack) {
    // GFP is 1 + k*t, so band 1 at frame 1 has the smallest value, 2. Going to logarithms and back
    // must give every red and blue channel again to within 1.
    WriteTvCrss(Data("a.tvcrss"), 2, 16, 4, [](int k, int t) { return static_cast<float>(1 + k * t); });
    ASSERT_TRUE(Load("a.tvcrss"));
    const QImage linear = Picture(v);
    v->LogTr->click();
    EXPECT_TRUE(v->LogTr->isChecked());
    const QImage logPicture = Picture(v);
    EXPECT_NE(logPicture, linear);
    // Below the mean logarithm is blue: band 1 at frame 1 (GFP 2) is at the bottom left.
    EXPECT_GT(qBlue(logPicture.pixel(0, logPicture.height() - 1)), 100);
    v->LogTr->click();
    const QImage back = Picture(v);
    ASSERT_EQ(back.size(), linear.size());
    int worst = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            worst = std::max({worst, std::abs(qRed(back.pixel(x, y)) - qRed(linear.pixel(x, y))),
                              std::abs(qBlue(back.pixel(x, y)) - qBlue(linear.pixel(x, y)))});
    EXPECT_LE(worst, 1);

    // A GFP of zero cannot be shown in logarithms.
    WriteTvCrss(Data("z.tvcrss"), 2, 16, 4, [](int k, int t) { return static_cast<float>(k * (t - 1)); });
    ASSERT_TRUE(Load("z.tvcrss"));
    v->LogTr->click();
    EXPECT_EQ(ui.LastMessage(), "Can't take the logarithm of a value <= 0 in " + Data("z.tvcrss"));
    EXPECT_FALSE(v->LogTr->isChecked());
}

TEST_F(ViewFixture, OneBandOrOneFrameAndABadFileLeavesTheOldView) {
    // One band with 32 frames, and below it one frame with six bands. Both still give the 640x400
    // first picture.
    WriteTvCrss(Data("band.tvcrss"), 2, 32, 1, [](int, int t) { return static_cast<float>(t); });
    ASSERT_TRUE(Load("band.tvcrss"));
    EXPECT_EQ(Picture(v).height(), 400);  // Round((5510 - 1510) / 1) = 4000 tenths
    WriteTvCrss(Data("frame.tvcrss"), 2, 1, 6, [](int k, int) { return static_cast<float>(k); });
    ASSERT_TRUE(Load("frame.tvcrss"));
    EXPECT_EQ(Picture(v).size(), QSize(640, 400));
    const QImage before = Picture(v);
    const QString memo = v->Memo1->toPlainText();

    // A file one value short, and a file that is no ".tvcrss" at all.
    std::vector<float> shortFile = ReadFloatFile(Data("band.tvcrss"));
    shortFile.pop_back();
    WriteFloatFile(Data("short.tvcrss"), shortFile);
    WriteTextFile(Data("text.tvcrss"), "hello");
    // Each bad file must give exactly one message naming it. The path field, memo and picture must
    // still show frame.tvcrss.
    for (const char* bad : {"short.tvcrss", "text.tvcrss"}) {
        SCOPED_TRACE(bad);
        ui.messages.clear();
        EXPECT_FALSE(Load(bad));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.LastMessage().find(Data(bad)), std::string::npos) << ui.LastMessage();
        EXPECT_EQ(v->InFnTvCr->text().toStdString(), Data("frame.tvcrss"));
        EXPECT_EQ(v->Memo1->toPlainText(), memo);
        EXPECT_EQ(Picture(v), before);
    }
}

TEST_F(ViewFixture, ADropFromTheListLoadsTheFile) {
    WriteTvCrss(Data("a.tvcrss"), 2, 8, 2, [](int k, int t) { return static_cast<float>(k + t); });
    // The file is picked in the shell list and dropped on the path field, which loads it just as
    // typing the name and loading would.
    Browse(install->Data(), 1);
    Select({"a.tvcrss"});
    v->InFnTvCr->DropFrom(w->ShellListView1);
    EXPECT_EQ(v->ShownFile().toStdString(), Data("a.tvcrss"));
    EXPECT_EQ(v->ViewNTF, 8);
    EXPECT_FALSE(Picture(v).isNull());
    // Before any file the buttons do nothing.
    TTmxExplForm* other = CreateUtilitiesWindows();
    other->ViewTvCrss1->LogTr->click();
    EXPECT_FALSE(other->ViewTvCrss1->LogTr->isChecked());
    EXPECT_EQ(other->ViewTvCrss1->GfpMatrix.Rows, 1);
    delete other;
    // After the second window is deleted, the global points at the fixture's window again.
    TmxExplForm = w;
}

// ---------------------------------------------------------------- screenshots

TEST_F(UtilsWindowFixture, ScreenshotsOfTheSpectralAndConnectivityPages) {
    // These one-line files only need to exist for the fields that name them in the screenshots.
    for (const char* f : {"rest1.txt", "rest2.txt", "subj.ROIspinv"}) WriteTextFile(Data(f), "1\n");
    WriteTvCrss(Data("rest.tvcrss"), 4, 64, 8, [](int k, int t) {
        // One smooth peak over band 4.5 and frame 30 on a floor of 1, so the viewer shows a
        // visible shape.
        return static_cast<float>(1 + std::exp(-0.5 * std::pow((k - 4.5) / 1.5, 2) - std::pow((t - 30) / 12.0, 2)));
    });
    // The window is taken out of any maximised or minimised state before the resize, so every
    // screenshot is 1280x860.
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 860);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    Browse(install->Data(), 4);
    // All four cross-spectrum frames share the list, electrode, frame, rate and save fields
    // through the TCrsFrameBase base, so one loop fills them all.
    for (TCrsFrameBase* f : {static_cast<TCrsFrameBase*>(w->CrsFr11), static_cast<TCrsFrameBase*>(w->CrsFr31),
                             static_cast<TCrsFrameBase*>(w->CrsFr51), static_cast<TCrsFrameBase*>(w->CrsFr71)}) {
        f->EEGlst4Box->Memo->setPlainText(QString::fromStdString(Data("rest1.txt") + "\n" + Data("rest2.txt")));
        f->NEtxt4->NumEdit->setText("32");
        f->NTFsTxt->NumEdit->setText("256");
        f->SampRateTxt->NumEdit->setText("256");
        f->ClassicalB2->click();
        f->SaveF4->SetSaveFileName(QString::fromStdString(Data("rest.crss")));
    }
    w->CrsFr31->RoiTmFn1->setText(QString::fromStdString(Data("subj.ROIspinv")));
    w->CrsFr31->SelAllButt->click();
    w->CrsFr71->RoiTmFn1->setText(QString::fromStdString(Data("subj.ROIspinv")));
    w->CrsFr71->ConnLst->SetChecked(16, true);
    w->CrsFr71->TWidth->setText("64");
    w->CrsFr71->TAnal->setText("128");
    w->CrsFr51->TWidth->setText("32");
    w->CrsFr51->DiscrFreq->click();
    // The viewer page is shown and its events run before the drop, so the file loads into a
    // laid-out page.
    w->PageControl1->SetCurrentIndex(17);
    RunPostedEvents();
    Select({"rest.tvcrss"});
    w->ViewTvCrss1->InFnTvCr->DropFrom(w->ShellListView1);
    ASSERT_EQ(w->ViewTvCrss1->ViewNTF, 64);
    w->ViewTvCrss1->InfoButt->click();
    for (int page : {5, 15, 16, 17, 19}) {
        w->PageControl1->SetCurrentIndex(page);
        // Posted events run after each page change, so the grab sees the new page laid out. A
        // saved PNG of at most 1000 bytes counts as a failed picture.
        RunPostedEvents();
        const std::string file = ScreenshotFolder() + "utilities-page" + std::to_string(page) + ".png";
        ASSERT_TRUE(w->grab().save(QString::fromStdString(file)));
        EXPECT_GT(FileSizeOf(file), 1000);
        CheckPageLayout(page);
    }
}
