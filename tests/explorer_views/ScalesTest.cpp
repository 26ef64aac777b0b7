// The colour-scale windows, the palette editor, and the screenshots of the
// views.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>
#include <filesystem>

#include <gmock/gmock.h>

#include "LabeledEdit.h"
#include "LayoutCheck.h"
#include "LinkedSysDir.h"
#include "ShellWidgets.h"
#include "ViewsFixture.h"
#include "WaitFor.h"
#include "uColScaleFiles.h"
#include "TextNum.h"
#include <QSpinBox>
#include "uInitDir01.h"
#include "uROI01.h"
#include "uStructPM06.h"

namespace {

using Scales = ViewsFixture;

// Drives the current-density scale's maximum and gamma through its text box, up arrow and scroll
// bar, then counts the scale-change events that Settle lets through. Each accepted change posts
// exactly one event.
TEST_F(Scales, EveryRedrawPostsOneEventAndBadTextsAreRefused) {
    Start();
    TColorScaleBody& t = Tmx();
    // Only two changes up to Settle are taken: this set and the up click, which moves 2.5 to 2.75.
    // Every text and value refused after it leaves the count at 2 and the maximum at 2.75.
    t.SetScaleMax(2.5f);
    t.MaxUpDownClick(true);
    t.MaxTxt->setText("abc");
    t.MaxTxtKeyDown(13);
    t.MaxTxt->setText("-3");
    t.MaxTxtKeyDown(13);
    t.MaxTxt->setText("4");
    t.MaxTxtKeyDown(10);  // only Enter takes it
    EXPECT_EQ(t.MaxTxt->text(), "4");
    t.GammaTxt->setText("x");
    t.GammaTxtKeyDown(13);
    // A refused gamma text is not just ignored: the box is rewritten with the gamma in force.
    EXPECT_EQ(t.GammaTxt->text(), "1.00");
    // A NaN maximum and a zero maximum are both refused without posting, so the maximum stays at
    // 2.75.
    t.SetScaleMax(NAN);
    t.SetScaleMax(0);
    Settle();
    EXPECT_EQ(events.Count[WM_SOURCESCALECHANGED], 2);
    EXPECT_NEAR(static_cast<double>(t.State.ScaleMax), 2.75, 1e-6);
    // A gamma of 200 is clamped to e^5 ≈ 148.41, with the scroll bar at its top of 10000. The
    // gamma file stores e^5 as text, not the typed 200.
    t.GammaTxt->setText("200");
    t.GammaTxtKeyDown(13);
    EXPECT_EQ(t.GammaTxt->text(), "148.41");
    EXPECT_EQ(t.GammaScroll->value(), 10000);
    EXPECT_EQ(ReadWholeFile(sys.File("Tmxgamma.Info")), SciText23(std::exp(5.0L)));
    // The scroll position maps linearly to the exponent: 10000 is e^5, so -2000 is e^-1 ≈ 0.37.
    // The gamma text and the scroll each posted one more source event, giving 4 below.
    t.GammaScrollScroll(-2000);
    EXPECT_EQ(t.GammaTxt->text(), "0.37");
    // Each reset posts one event of its own scale's kind, so scalp and MRI count 1 each and the
    // source count is untouched.
    Eeg().ResetGammaClick();
    Anat().ResetMaxClick();
    Settle();
    EXPECT_EQ(events.Count[WM_SOURCESCALECHANGED], 4);
    EXPECT_EQ(events.Count[WM_SCALPSCALECHANGED], 1);
    EXPECT_EQ(events.Count[WM_ANATSCALECHANGED], 1);
    // GlobalMax: nothing without a page maximum, else fixed at it.
    t.GlobalMaxButtClick();
    // PageMax is still unset here, so the click leaves the maximum at 2.75.
    EXPECT_NEAR(static_cast<double>(t.State.ScaleMax), 2.75, 1e-6);
    SV().Data.PageMax = 7;
    w->TmxColorScale->GlobalMaxButtClick();
    EXPECT_EQ(t.State.ScaleMax, 7);
    EXPECT_TRUE(w->TmxColorScale->FixedMaxChk->isChecked());
}

// Reads single pixels of the drawn bar: its colours at both ends and the middle, the frame line
// and the tick marks, before and after switching to positive values only.
TEST_F(Scales, BarColoursTicksAndExponentLabel) {
    Start();
    TColorScaleBody& t = Tmx();
    t.DrawScaleBar();
    const QImage& bar = t.BarBitmap;
    // The colour part spans x 41 to 560. With the default palette, -ScaleMax maps to the left end
    // and +ScaleMax to the right.
    EXPECT_EQ(Pixel(bar, 41, 40), 0x0000FFu);   // -ScaleMax: blue
    EXPECT_EQ(Pixel(bar, 560, 40), 0xFF0000u);  // +ScaleMax: red
    EXPECT_EQ(Pixel(bar, 300, 40), 0x000000u);  // the middle: anchor 0
    EXPECT_EQ(Pixel(bar, 41, 21), 0x0000FFu);
    EXPECT_EQ(Pixel(bar, 41, 20), 0u);         // the frame
    // Eight intervals over 519 px are 64.875 px each, so the ticks round to 41, 106, 171 … 560. x
    // 333 lies between two ticks and stays white.
    for (int x : {41, 106, 171, 236, 300, 365, 430, 495, 560}) EXPECT_EQ(Pixel(bar, x, 62), 0u) << x;
    EXPECT_EQ(Pixel(bar, 333, 62), 0xFFFFFFu);
    t.OnlyPos->setChecked(true);
    t.OnlyPosClick();
    // With only positive values the left end no longer shows the negative colour and reads black.
    EXPECT_EQ(Pixel(bar, 41, 40), 0u);
    // No explicit redraw call follows: changing the spin box redraws the bar by itself, and with 2
    // its tick at 106 is gone.
    t.SpinEdit->setValue(2);
    EXPECT_EQ(Pixel(bar, 106, 62), 0xFFFFFFu);
    w->show();
    w->TmxColorScale->SetNormalState();
    w->TmxColorScale->BringToFront();
    Settle();
    ExpectLaidOut(w->TmxColorScale, {620, 250}, "current-density colour scale");
    SaveScreenshot(w->TmxColorScale, "explorer-scale-tmx-only-positive");
}

// Black at 0, red at 1, yellow at 2, blue at -1.
TColScalePalette HotPalette() {
    // Only four entries are enabled, so the positive side has two segments. This is the
    // PosSegments of 2 checked after the palette is picked.
    TColScalePalette hot;
    hot[0] = {0, true};
    hot[1] = {0x0000FF, true};
    hot[2] = {0x00FFFF, true};
    hot[-1] = {0xFF0000, true};
    return hot;
}

TEST_F(Scales, PaletteMenusAndFiles) {
    // The list file starts with a comment line and a count, then name and file pairs. The second
    // entry's file does not exist, yet both entries still get a menu item.
    WriteTextFile(sys.File("ColScaleEEG&TmxList.txt"), "// list\r\n2\r\nHot\r\nHot.ColScale\r\nMissing\r\nNone.ColScale\r\n");
    const TColScalePalette hot = HotPalette();
    WritePaletteFile(hot, sys.File("Hot.ColScale"));
    Start();
    ASSERT_EQ(Eeg().PopupMenu1->actions().size(), 2);
    // Picking the entry copies the palette file's bytes into the scale's own file. With two
    // positive segments, 0.75 lies halfway between red at 1 and yellow at 2, so green is 0.5.
    Eeg().PopupMenu1->actions()[0]->trigger();
    EXPECT_EQ(Eeg().State.PosSegments, 2);
    EXPECT_EQ(ReadWholeFile(sys.File("EEGPalette.Info")), ReadWholeFile(sys.File("Hot.ColScale")));
    EXPECT_EQ(w->EEGColorScale->ValueToRgb(0.75).G, 0.5f);
    Anat().PopupMenu1->actions()[0]->trigger();
    EXPECT_TRUE(Anat().PopupMenu1->actions()[0]->isChecked());
    // Save as and load a user palette.
    ui.saveFileAnswers.push_back({true, sys.File("mine.ColScale")});
    // The scripted save answer is queued before the click, which takes it from the front of the
    // queue.
    Eeg().SavPalClick();
    EXPECT_EQ(ui.fileChoices.back().Title, "Save color scale");
    EXPECT_EQ(ReadWholeFile(sys.File("mine.ColScale")), ReadWholeFile(sys.File("Hot.ColScale")));
    ui.openFileAnswers.push_back({true, sys.File("EEGgamma.Info")});  // too short for a palette
    Eeg().LodPalClick();
    EXPECT_EQ(ui.LastMessage(), "Can't read " + sys.File("EEGgamma.Info"));
    EXPECT_EQ(Eeg().State.PosSegments, 2);
    // The font: the dialog, then its colour.
    TFontChoice f;
    f.Family = "Courier New";
    f.Size = 10;
    f.Color = 0x0000FF;
    ui.fontAnswers.push_back({true, f});
    Eeg().FontButtClick();
    EXPECT_EQ(ReadWholeFile(sys.File("EEGColScaleFont.Info")).substr(0, 4), std::string("\xFF\x00\x00\x00", 4));
    // The saved image is the 600 x 100 bar as drawn, pixel for pixel.
    ui.saveFileAnswers.push_back({true, sys.File("bar.bmp")});
    Eeg().SavImgClick();
    QImage saved(QString::fromStdString(sys.File("bar.bmp")));
    EXPECT_EQ(saved.size(), QSize(600, 100));
    EXPECT_EQ(Pixel(saved, 560, 40), Pixel(Eeg().BarBitmap, 560, 40));
}

// A palette or font file shorter than its record is reported by name and
// changes nothing: not the palette or font in force, not the scale's files,
// not the MRI scale's checked menu item.
TEST_F(Scales, ShortPaletteAndFontFilesAreReported) {
    WriteTextFile(sys.File("ColScaleEEG&TmxList.txt"), "2\r\nHot\r\nHot.ColScale\r\nShort\r\nShort.ColScale\r\n");
    const TColScalePalette hot = HotPalette();
    WritePaletteFile(hot, sys.File("Hot.ColScale"));
    const std::string hotBytes = ReadWholeFile(sys.File("Hot.ColScale"));
    // The palette file is cut to 74 bytes, shorter than one record. Its list entry is the second
    // menu item.
    WriteTextFile(sys.File("Short.ColScale"), hotBytes.substr(0, 74));
    TColScaleFont courier;
    courier.Name = "Courier New";
    WriteScaleFontFile(courier, sys.File("TmxColScaleFont.Info"));
    // The font file is written whole and then cut to 264 bytes, so only its length is wrong.
    const std::string shortFont = ReadWholeFile(sys.File("TmxColScaleFont.Info")).substr(0, 264);
    WriteTextFile(sys.File("TmxColScaleFont.Info"), shortFont);
    WriteTextFile(sys.File("EEGPalette.Info"), hotBytes.substr(0, 74));
    Start();
    // At start-up: the default font and palette, the files left as they are.
    EXPECT_THAT(ui.messages, ::testing::IsSupersetOf({"Can't read " + sys.File("TmxColScaleFont.Info"),
                                                      "Can't read " + sys.File("EEGPalette.Info")}));
    // The cut font is replaced by the default font in memory, while the file on disk stays cut.
    EXPECT_EQ(Tmx().Font.Name, TColScaleFont().Name);
    EXPECT_EQ(ReadWholeFile(sys.File("TmxColScaleFont.Info")), shortFont);
    EXPECT_TRUE(Eeg().State.Palette == DefaultScalePalette());
    EXPECT_EQ(ReadWholeFile(sys.File("EEGPalette.Info")), hotBytes.substr(0, 74));

    // From the palette menu.
    for (TColorScaleBody* body : {&Tmx(), &Anat()}) {
        // Picking the good entry first gives a known palette and file. Clearing messages and
        // counts afterwards leaves only the short entry's effects to check.
        body->PopupMenu1->actions()[0]->trigger();
        ASSERT_TRUE(body->State.Palette == hot);
        Settle();
        ui.messages.clear();
        events.Count.clear();
        body->PopupMenu1->actions()[1]->trigger();
        EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't read " + sys.File("Short.ColScale")});
        EXPECT_TRUE(body->State.Palette == hot);
        // The scale's palette file still holds the good bytes: the failed read did not overwrite
        // it.
        EXPECT_EQ(ReadWholeFile(body->PaletteFileName), hotBytes);
        Settle();
        EXPECT_TRUE(events.Count.empty());  // no redraw
    }
    // The MRI scale's check mark stays on the entry whose palette is in force.
    EXPECT_TRUE(Anat().PopupMenu1->actions()[0]->isChecked());
    EXPECT_FALSE(Anat().PopupMenu1->actions()[1]->isChecked());
}

TEST_F(Scales, EditorEnableRules) {
    Start();
    TColScaleDialogForm& e = Editor();
    // Maps a segment number to its check box at k+7, so segment 3 is Boxes[10] and segment -7
    // would be Boxes[0].
    auto box = [&](int k) { return e.Boxes[static_cast<size_t>(k + 7)]; };
    box(3)->setChecked(true);  // +2 unchecked: refused
    EXPECT_FALSE(box(3)->isChecked());
    EXPECT_FALSE(e.WorkPalette[3].Enabled);
    // Checking 2 to 5 in this order works because each segment's inner neighbour is already on.
    for (int k : {2, 3, 4, 5}) box(k)->setChecked(true);
    EXPECT_TRUE(e.WorkPalette[5].Enabled);
    // Unchecking one segment also clears every segment beyond it on that side.
    box(2)->setChecked(false);
    for (int k : {2, 3, 4, 5}) {
        EXPECT_FALSE(box(k)->isChecked());
        EXPECT_FALSE(e.WorkPalette[k].Enabled);
    }
    // The negative side follows the same rule, outward from -1.
    box(-2)->setChecked(true);
    box(-3)->setChecked(true);
    EXPECT_TRUE(e.WorkPalette[-3].Enabled);
    e.p2buttClick(4);  // disabled: no colour dialog
    EXPECT_EQ(ui.colorChoices, 0);
    ui.colorAnswers.push_back({true, 0x00FF00});
    // Only an enabled segment opens the colour dialog, and it takes the queued green.
    e.p2buttClick(-3);
    EXPECT_EQ(e.WorkPalette[-3].Color, 0x00FF00u);
    // A palette with a gap is shown contiguous.
    TColScalePalette gap = DefaultScalePalette();
    // Segment 3 is enabled while segment 2 is not. After WritePalette the work palette shows 3
    // off, as the rule above demands.
    gap[3].Enabled = true;
    e.WritePalette(gap, sys.File("gap.Info"));
    EXPECT_FALSE(e.WorkPalette[3].Enabled);
}

// One way to close the editor: the close action, the yes or no answers queued for a title-bar
// close, and whether the edited colour should reach the scale.
struct EditCase {
    const char* name;
    std::function<void(TColScaleDialogForm&)> close;
    std::deque<bool> answers;
    bool kept;
};

TEST_F(Scales, EditPaletteOkCancelAndTitleBar) {
    Start();
    const TColorRef green = 0x00FF00;
    const EditCase cases[] = {
        {"OK", [](TColScaleDialogForm& e) { e.OK1Click(); }, {}, true},
        {"Cancel", [](TColScaleDialogForm& e) { e.Cancel1Click(); }, {}, false},
        {"title bar, Yes", [](TColScaleDialogForm& e) { e.close(); }, {true}, true},
        {"title bar, No", [](TColScaleDialogForm& e) { e.close(); }, {false}, false},
    };
    for (const EditCase& c : cases) {
        TColorScaleBody& t = Tmx();
        t.DefPalClick();  // no default palette file here: the scale's stays
        // Each case starts from the default palette, so a kept edit is the only way segment 1 can
        // turn green.
        t.State.Palette = DefaultScalePalette();
        ui.answers = c.answers;
        ui.colorAnswers.push_back({true, green});
        // Runs while the editor is modal: it picks green for segment 1 and then closes the editor
        // in the case's way.
        TAnswerModal edit(&Editor(), [&] {
            Editor().p2buttClick(1);
            c.close(Editor());
        });
        t.NewPalClick();
        EXPECT_TRUE(edit.Answered()) << c.name;
        EXPECT_EQ(t.State.Palette[1].Color == green, c.kept) << c.name;
        TColScalePalette file;
        // In every case, kept or not, the scale's palette file matches the palette in force.
        ASSERT_TRUE(ReadPaletteFile(file, sys.File("TmxPalette.Info")));
        EXPECT_TRUE(file == t.State.Palette) << c.name;
        // Only the title-bar cases ask the question.
        if (c.answers.size()) {
            EXPECT_EQ(ui.questions.back(), "Use these colors?");
        }
    }
    // "LastPal.Info" cannot be written: the edit still reaches the scale.
    std::filesystem::remove(sys.File("LastPal.Info"));
    // A directory with the file's name makes the write of that file fail.
    std::filesystem::create_directory(sys.File("LastPal.Info"));
    Tmx().State.Palette = DefaultScalePalette();
    ui.colorAnswers.push_back({true, green});
    TAnswerModal edit(&Editor(), [&] {
        Editor().p2buttClick(1);
        Editor().OK1Click();
    });
    Tmx().NewPalClick();
    EXPECT_TRUE(edit.Answered());
    EXPECT_EQ(Tmx().State.Palette[1].Color, green);
    Settle();
    EXPECT_GT(events.Count[WM_SOURCESCALECHANGED], 0);
}

// ---------------------------------------------------------------- screenshots

// The slice viewer as it is and the montage it opens: each checked at its
// design size with its drawn texts apart, and saved (names end in `suffix`).
void CheckAndShootSliceViews(ViewsFixture& f, const std::string& suffix) {
    // Checks the layout at the design size first, then the drawn texts against the picture's own
    // size, and only then saves the screenshot.
    ExpectLaidOut(f.w->SliceViewer, {784, 611}, "slice viewer");
    ExpectTextsApart(f.SV().DrawnTexts, f.SV().ViewBitmap.size(), "slice viewer picture");
    SaveScreenshot(f.w->SliceViewer, "explorer-slice-viewer" + suffix);
    f.SV().AllSlicesButtClick();
    ExpectLaidOut(f.w->AllAxialSlices, {600, 500}, "all axial slices window");
    ExpectTextsApart(f.All().DrawnTexts, f.All().SliceBitmap.size(), "montage picture");
    // The montage is enlarged only after its layout check, so the saved picture is bigger than the
    // checked size.
    f.All().MdiWindow()->resize(1000, 800);
    f.Settle();
    SaveScreenshot(f.w->AllAxialSlices, "explorer-all-axial-slices" + suffix);
}

TEST_F(Scales, Screenshots) {
    // A list with a single entry, Hot.
    WriteTextFile(sys.File("ColScaleEEG&TmxList.txt"), "1\r\nHot\r\nHot.ColScale\r\n");
    Start();
    w->show();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1400, 1000);
    // A positive Gaussian centred at (30, -40) minus 0.6 times one at (-40, 20), using only the
    // first two coordinates of each voxel.
    std::vector<float> image(VoxelCount, 0.0f);
    for (int v = 1; v <= VoxelCount; ++v) {
        // VoxelCoords rows and columns are 1-based, so c[0], c[1] and c[2] are columns 1 to 3 of
        // voxel v.
        const int32_t* c = &SV().Data.VoxelCoords[v][1];
        image[static_cast<size_t>(v - 1)] = std::exp(-((c[0] - 30) * (c[0] - 30) + (c[1] + 40) * (c[1] + 40)) / 900.0f) -
                                            0.6f * std::exp(-((c[0] + 40) * (c[0] + 40) + (c[1] - 20) * (c[1] - 20)) / 600.0f);
    }
    MakeSeries(1, image);
    w->Session.MarkLabel = "[subject01.txt ; 120 ms]";
    w->Session.EEGFileName = "/data/subject01.txt";
    SV().MdiWindow()->showNormal();
    SV().ShowSeriesFrame(1);
    SV().J2ButtClick();
    Settle();
    CheckAndShootSliceViews(*this, "");
    All().Settings1Click();
    Settle();
    ExpectLaidOut(w->AllAxialSlices, {600, 500}, "all axial slices window with its settings");
    SaveScreenshot(w->AllAxialSlices, "explorer-all-axial-slices-settings");
    // Cancelling closes the settings panel, so it does not cover the scale windows shot next.
    All().Cancel1Click();
    for (TMdiChildForm* s : {static_cast<TMdiChildForm*>(w->TmxColorScale), static_cast<TMdiChildForm*>(w->EEGColorScale)}) {
        s->SetNormalState();
        s->BringToFront();
    }
    Settle();
    ExpectLaidOut(w->TmxColorScale, {620, 250}, "current-density colour scale");
    ExpectTextsApart(Tmx().DrawnTexts, Tmx().BarBitmap.size(), "current-density scale bar");
    SaveScreenshot(w->TmxColorScale, "explorer-scale-current-density");
    ExpectLaidOut(w->EEGColorScale, {620, 250}, "scalp colour scale");
    SaveScreenshot(w->EEGColorScale, "explorer-scale-scalp");
    w->AnatColorScale->show();
    Settle();
    ExpectLaidOut(w->AnatColorScale, {620, 250}, "MRI colour scale");
    ExpectTextsApart(Anat().DrawnTexts, Anat().BarBitmap.size(), "MRI scale bar");
    SaveScreenshot(w->AnatColorScale, "explorer-scale-mri");
    w->AnatColorScale->hide();
    Editor().show();
    Settle();
    ExpectLaidOut(&Editor(), {1010, 153}, "palette editor");
    SaveScreenshot(&Editor(), "explorer-palette-editor");
    Editor().hide();
    // A threshold of 0.5 on this image must give more than two rows.
    MaxMin().ThreshTxt->setText("0.5");
    MaxMin().GoClick();
    w->wMaxMin3->show();
    Settle();
    ExpectLaidOut(w->wMaxMin3, {576, 534}, "supra-threshold window");
    SaveScreenshot(w->wMaxMin3, "explorer-supra-threshold");
    EXPECT_GT(MaxMin().ListBox1->count(), 2);
}

// The views on the generated system data: the real MRI template, voxel
// grid and atlas.
struct GeneratedData : ViewsFixture {
    TLinkedSysDir linked;
    void SetUp() override {
        // Skips before the base fixture's SetUp, so no fixture state is built when the folder is
        // absent.
        if (!linked.Ready()) GTEST_SKIP() << "no generated system folder";
        ViewsFixture::SetUp();
        // Both folders point at the linked path before the voxel and atlas tables are loaded from
        // it.
        SysDir = ExeDir = linked.Path();
        LoadVoxelTable();
        LoadAtlasTable();
    }
};

TEST_F(GeneratedData, SliceViewerAndMontageShowTheTemplateWithTheImage) {
    Start(false);  // the generated MRI palette
    w->show();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1400, 1000);
    // A positive blob in the right parietal lobe, a weaker negative one on
    // the left in front.
    std::vector<float> image(VoxelCount, 0.0f);
    for (int v = 1; v <= VoxelCount; ++v) {
        const int32_t* c = &SV().Data.VoxelCoords[v][1];
        // A 3-D Gaussian with spread `width`, centred at (x, y, z).
        auto blob = [c](int x, int y, int z, float width) {
            return std::exp(-((c[0] - x) * (c[0] - x) + (c[1] - y) * (c[1] - y) + (c[2] - z) * (c[2] - z)) / width);
        };
        image[static_cast<size_t>(v - 1)] = blob(30, -50, 40, 500) - 0.6f * blob(-40, 20, 10, 400);
    }
    MakeSeries(1, image);
    w->Session.SamplingRateHz = 250;
    w->Session.EEGFileName = "/data/subject01.txt";
    SV().MdiWindow()->showNormal();
    SV().ShowSeriesFrame(1);
    Settle();
    CheckAndShootSliceViews(*this, "-generated-data");
}

}  // namespace
