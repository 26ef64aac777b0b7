/*
 * Sets up and tears down the explorer for view tests. SetUp installs the synthetic system folder,
 * loads the atlas table and links the T2 volume. Start optionally writes a grey palette, builds
 * the windows with the event counter attached and lets them settle. MakeSeries fills the slice
 * viewer with a scaled image series.
 */
#include "ViewsFixture.h"

#include <filesystem>

#include "ScalpShared.h"
#include "uColScaleFiles.h"
#include "uInitDir01.h"
#include "uScalpStuff.h"
#include "uStructPM06.h"

uint32_t TemplatePixel(const TScaleState& anat, uint8_t fileByte) {
    // Template bytes are stored inverted, so byte 0 becomes value 255 and byte 255 becomes 0
    // before the anatomy scale maps it to a pixel.
    return AnatValueToPixel(anat, 255 - fileByte);
}

void ViewsFixture::SetUp() {
    sys.Install();
    LoadAtlasTable();
    LinkSynthT2Volume(sys.Path());
}

void ViewsFixture::Start(bool greyAnatomy) {
    if (greyAnatomy) {
        TColScalePalette grey;
        grey[-1] = {0, true};
        grey[0] = {0, true};
        grey[1] = {0xFFFFFF, true};
        WritePaletteFile(grey, SysDir + "AnatPalette.Info");
    }
    w = CreateExplorerWindows(views);
    w->installEventFilter(&events);
    w->FormActivate();
    Settle();
    // Cleared after settling, so only the events the test itself causes are counted.
    events.Count.clear();
}

void ViewsFixture::Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void ViewsFixture::TearDown() {
    if (w) w->removeEventFilter(&events);
    delete w;
    w = nullptr;
    ResetScalpShared();
}

void ViewsFixture::MakeSeries(int frames, const std::vector<float>& values) {
    TSliceViewerData& d = SV().Data;
    FreeMatrix(d.ImageSeries);
    AllocMatrix(frames, VoxelCount, d.ImageSeries);
    for (int f = 1; f <= frames; ++f)
        for (int v = 1; v <= VoxelCount; ++v) d.ImageSeries[f][v] = values[static_cast<size_t>(v - 1)] * f;
    FreeVector(d.CurrentImage);
    AllocVector(3 * VoxelCount, d.CurrentImage);
    FillVector(d.CurrentImage, 0);
    w->Session.TMFileName = "/data/made.spinv";
    w->EEGsignals->Mark1X = 60;
    w->EEGsignals->Mark1Frame = 1;
}
