/*
 * Builds and draws a montage of axial slices: a toolbar, a scroll area that shows Picture, and a
 * hidden settings panel that takes the scroll area's place while it is open. The layout is read at
 * creation and again on Cancel. Accept and DefaultSettings check the panel's texts, save the
 * layout and ask the slice viewer to redraw, which comes back through DrawAllSlices. DrawAllSlices
 * paints frames, tile pixels and labels at 100 % into SliceBitmap, copies the result into Picture
 * and resamples that copy when another zoom is checked. A zoom that would make too large a picture
 * is refused, and the previous zoom is checked again.
 */
#include "uAllAxialSlices.h"

#include <QAction>
#include <QActionGroup>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "DrawnTexts.h"
#include "FontFamilies.h"
#include "LabeledEdit.h"
#include "NumRound.h"
#include "PictureFile.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "ToolBarRows.h"
#include "UserInterface.h"
#include "uReSample.h"
#include "uTOMIRAexplorer.h"

namespace {

// Each label gets a 400 x 40 box from its top-left corner and is recorded in noted, which is
// DrawnTexts, cleared at the start of each DrawAllSlices.
void Text(QPainter& p, int x, int y, const QString& s, TDrawnTexts& noted) {
    DrawNotedText(p, QRect(x, y, 400, 40), s, &noted);
}

}  // namespace

TAllAxialSlicesWindow::TAllAxialSlicesWindow(TMainTOMIRAForm& main) : main_(main) {
    setObjectName("AllAxialSlices");
    setWindowTitle("All axial slices");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar1");
    Save = AddViewToolButton(bar, "Save", "Save", "Save as image file");
    Settings = AddViewToolButton(bar, "Settings", "Settings", "Set #slices, limits & layout");
    Zoom = AddViewToolButton(bar, "Zoom", "Zoom", "");
    PopupZoom = new QMenu(Zoom);
    // The group makes the six zoom items exclusive. Each item's data holds its percent, which
    // ZoomPercent reads back and N100mClick receives as tag.
    auto* group = new QActionGroup(PopupZoom);
    auto item = [&](const char* name, const char* caption, int tag) {
        QAction* a = PopupZoom->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setData(tag);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] { N100mClick(tag); });
        return a;
    };
    N100m = item("N100m", "100%", 100);
    N75m = item("N75m", "75%", 75);
    N50m = item("N50m", "50%", 50);
    N25m = item("N25m", "25%", 25);
    N200m = item("N200m", "200%", 200);
    N300m = item("N300m", "300%", 300);
    // 100 % starts checked, the same value that zoomInForce_ starts with.
    N100m->setChecked(true);
    Zoom->setMenu(PopupZoom);
    Zoom->setPopupMode(QToolButton::InstantPopup);
    ToolButton11 = AddViewToolButton(bar, "ToolButton11", "Max", "Maximize window");
    HelpButt = AddViewToolButton(bar, "HelpButt", "Help", "");
    // DeltaVlab sits on this bar but stays hidden in this window.
    bar->addWidget(DeltaVlab);
    SetToolButtonVisible(DeltaVlab, false);
    layout->addWidget(new TWrappingToolBar(bar));

    ImageScroll = new QScrollArea(this);
    ImageScroll->setObjectName("ImageScroll");
    Image = new TPictureBox;
    Image->setObjectName("Image");
    ImageScroll->setWidget(Image);
    layout->addWidget(ImageScroll, 1);

    SlicePanel = new QWidget(this);
    SlicePanel->setObjectName("SlicePanel");
    auto* panel = new QVBoxLayout(SlicePanel);
    LowZ1 = new TLabeledEdit("LowZ1", "Lowest Axial slice at Z-MNI (mm)", SlicePanel);
    HiZ1 = new TLabeledEdit("HiZ1", "Highest Axial slice at Z-MNI (mm)", SlicePanel);
    DeltaSlice = new TLabeledEdit("DeltaSlice", "Slice interdistance (mm)", SlicePanel);
    Nslices1 = new TLabeledEdit("Nslices1", "Number of slices", SlicePanel);
    // The slice count is shown from the layout and is not typed by the user.
    Nslices1->Edit->setReadOnly(true);
    Nrows1 = new TLabeledEdit("Nrows1", "Number of rows", SlicePanel);
    Ncols1 = new TLabeledEdit("Ncols1", "Number of columns", SlicePanel);
    for (TLabeledEdit* e : {LowZ1, HiZ1, DeltaSlice, Nslices1, Nrows1, Ncols1}) panel->addWidget(e);
    auto* panelBar = new QToolBar(SlicePanel);
    panelBar->setObjectName("SlicePanelBar");
    AutoArrng = AddViewToolButton(panelBar, "AutoArrng", "AutoArrange && Check", "");
    Accept1 = AddViewToolButton(panelBar, "Accept1", "Accept", "");
    ToolButton14 = AddViewToolButton(panelBar, "ToolButton14", "DefaultSettings", "");
    Cancel1 = AddViewToolButton(panelBar, "Cancel1", "Cancel", "");
    panel->addWidget(new TWrappingToolBar(panelBar));
    panel->addStretch(1);
    layout->addWidget(SlicePanel, 1);
    // The panel starts hidden. Settings1Click swaps it in for the image, and Cancel or a passing
    // Accept swaps it back.
    SlicePanel->hide();

    connect(Save, &QToolButton::clicked, this, [this] { Save1Click(); });
    connect(Settings, &QToolButton::clicked, this, [this] { Settings1Click(); });
    connect(ToolButton11, &QToolButton::clicked, this, [this] { ToolButton11Click(); });
    connect(AutoArrng, &QToolButton::clicked, this, [this] { AutoArrngClick(); });
    connect(Accept1, &QToolButton::clicked, this, [this] { Accept1Click(); });
    connect(ToolButton14, &QToolButton::clicked, this, [this] { ToolButton14Click(); });
    connect(Cancel1, &QToolButton::clicked, this, [this] { Cancel1Click(); });

    // The layout has to be loaded before the blank montage can be sized from it.
    LoadSliceInfo();
    SliceBitmap = QImage(Layout.MontageWidth(), Layout.MontageHeight(), QImage::Format_RGB32);
    SliceBitmap.fill(Qt::white);
    // Picture is what the box shows and what Save writes. At creation it is the blank white
    // montage at 100 %.
    Picture = SliceBitmap;
    Image->SetPicture(&Picture);
    Image->setFixedSize(Picture.size());
    SetClientSize(600, 500);
    HideWhileMinimised();
    KeepMinimumSize();
}

void TAllAxialSlicesWindow::DrawAllSlices(const TSliceViewerData& d, const TSliceColoring& c, TColorRef BackColor,
                                          TColorRef ForeColor, const std::string& MarkLabel) {
    const TSliceLayout& l = Layout;
    // The pictures of the last drawing go before the new ones are made: a
    // redraw never holds two montages (MontagePictureBytes counts one).
    Picture = QImage();
    SliceBitmap = QImage();
    SliceBitmap = QImage(l.MontageWidth(), l.MontageHeight(), QImage::Format_RGB32);
    DrawnTexts.clear();
    const QColor fore = ColorOfRef(ForeColor), back = ColorOfRef(BackColor);
    {
        QPainter p(&SliceBitmap);
        p.fillRect(SliceBitmap.rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(0, 0, SliceBitmap.width() - 1, SliceBitmap.height() - 1);
    }
    // Tiles run row by row: tile k is in column k % NumCols and row k / NumCols, 232 px apart
    // across and 254 px apart down, one pixel in from the border. With 4 columns, k = 5 lands at
    // (233, 255).
    auto origin = [&](int k, int& x0, int& y0) {  // tile k, 0-based
        x0 = (k % l.NumCols) * 232 + 1;
        y0 = (k / l.NumCols) * 254 + 1;
    };
    // Tile pixels are drawn only when the MRI volume has exactly GridCells values. Otherwise the
    // tiles keep just their frames and labels over the background colour.
    const bool volumes = d.MRIVolume.size() == static_cast<size_t>(GridCells);
    {
        QPainter p(&SliceBitmap);
        p.setPen(fore);
        for (int k = 0; k < l.NumSlices; ++k) {
            int x0, y0;
            origin(k, x0, y0);
            // Each tile is a 229 x 252 background box with an outline, with a 183 x 219 image
            // frame inside it at offset 9.
            p.fillRect(x0, y0, 229, 252, back);
            p.drawRect(x0, y0, 228, 251);
            p.fillRect(x0 + 9, y0 + 9, 183, 219, back);
            p.drawRect(x0 + 9, y0 + 9, 182, 218);
        }
    }
    // DrawTilePixels writes straight into the image memory. The stride is bytes per line divided
    // by 4 because each pixel is one 32-bit word. The painters above are already closed by their
    // scopes when these writes happen.
    const TPixelTarget target{reinterpret_cast<uint32_t*>(SliceBitmap.bits()), SliceBitmap.width(),
                              SliceBitmap.height(), static_cast<int32_t>(SliceBitmap.bytesPerLine() / 4)};
    const uint32_t forePixel = PixelOfColor(ForeColor);
    for (int k = 0; k < l.NumSlices; ++k) {
        int x0, y0;
        origin(k, x0, y0);
        // The plane of tile k is LowZ + 73 plus k slice steps. For example, LowZ -45 with step 10
        // gives planes 28, 38, 48 and so on.
        const int32_t zi = l.LowZ + 73 + k * l.SliceStep;
        if (volumes) DrawTilePixels(target, d, c, zi, x0, y0, forePixel);
    }
    {
        QPainter p(&SliceBitmap);
        p.setFont(PictureFont("MS Sans Serif", 8));
        p.setPen(fore);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(back);
        // Captions show Z as LowZ + k * SliceStep, so a 10 mm step from -45 reads -45, -35, -25
        // and so on.
        int z = l.LowZ;
        for (int k = 0; k < l.NumSlices; ++k, z += l.SliceStep) {
            int x0, y0;
            origin(k, x0, y0);
            Text(p, x0 + 43, y0 + 233, "-5", DrawnTexts);
            Text(p, x0 + 98, y0 + 233, "0", DrawnTexts);
            Text(p, x0 + 140, y0 + 233, "+5 cm   ( X )", DrawnTexts);
            Text(p, x0 + 197, y0 + 192, "-10", DrawnTexts);
            Text(p, x0 + 197, y0 + 142, "  -5", DrawnTexts);
            Text(p, x0 + 197, y0 + 92, "   0", DrawnTexts);
            Text(p, x0 + 197, y0 + 42, " +5", DrawnTexts);
            Text(p, x0 + 197, y0 + 12, "( Y )", DrawnTexts);
            Text(p, x0 + 12, y0 + 11, "L", DrawnTexts);
            Text(p, x0 + 177, y0 + 11, "R", DrawnTexts);
            Text(p, x0 + 13, y0 + 209, QString("(Z=%1)").arg(z), DrawnTexts);
        }
        int x0, y0;
        // The tile position just after the last slice holds the program name and, if one is given,
        // the mark label.
        origin(l.NumSlices, x0, y0);
        Text(p, x0 + 10, y0 + 10, "sTOMIRA", DrawnTexts);
        if (!MarkLabel.empty()) Text(p, x0 + 10, y0 + 30, QString::fromStdString(MarkLabel), DrawnTexts);
    }
    Picture = SliceBitmap;
    // Only Picture is zoomed; SliceBitmap keeps the 100 % montage. At 100 % no resampling happens.
    const int zoom = ZoomPercent();
    if (zoom != 100) ZoomImage(ZoomedLength(Picture.width(), zoom), ZoomedLength(Picture.height(), zoom));
    Image->SetPicture(&Picture);
    Image->setFixedSize(Picture.size());
    Image->update();
}

void TAllAxialSlicesWindow::ZoomImage(int NewW, int NewH) {
    // Straight from the 32-bit montage into the 32-bit zoomed picture: no
    // 24-bit copy of either is made.
    const TFilterKernel& k = FilterKernels[BSplineKernelIndex];
    try {
        // Width and height are kept at 1 pixel or more, so a tiny zoom still asks for a real
        // image.
        Picture = ResampledRGB32(Picture, std::max(1, NewW), std::max(1, NewH), k.Kernel, k.Width);
    } catch (const StmxError&) {
        // An empty montage is shown as it is.
    }
}

// Returns the percent stored on the checked zoom item, or 100 when no item is checked.
int TAllAxialSlicesWindow::ZoomPercent() const {
    for (QAction* a : PopupZoom->actions())
        if (a->isChecked()) return a->data().toInt();
    return 100;
}

// ---------------------------------------------------------------- settings

TSliceLayoutTexts TAllAxialSlicesWindow::Texts() const {
    return {LowZ1->text().toStdString(),    HiZ1->text().toStdString(),  DeltaSlice->text().toStdString(),
            Nslices1->text().toStdString(), Nrows1->text().toStdString(), Ncols1->text().toStdString()};
}

void TAllAxialSlicesWindow::ShowTexts(const TSliceLayoutTexts& t) {
    LowZ1->setText(QString::fromStdString(t.LowZ));
    HiZ1->setText(QString::fromStdString(t.HiZ));
    DeltaSlice->setText(QString::fromStdString(t.Delta));
    Nslices1->setText(QString::fromStdString(t.NSlices));
    Nrows1->setText(QString::fromStdString(t.NRows));
    Ncols1->setText(QString::fromStdString(t.NCols));
}

// Replaces Layout with the stored layout and refills every edit from it, which discards anything
// the user typed.
void TAllAxialSlicesWindow::LoadSliceInfo() {
    Layout = ::LoadSliceInfo();
    ShowTexts(TextsOf(Layout));
}

void TAllAxialSlicesWindow::SaveSliceInfo() { ::SaveSliceInfo(Layout); }

void TAllAxialSlicesWindow::Settings1Click() {
    ImageScroll->hide();
    SlicePanel->show();
}

void TAllAxialSlicesWindow::Cancel1Click() {
    // Reloading the stored layout throws away the typed values before the panel closes.
    LoadSliceInfo();
    ImageScroll->show();
    SlicePanel->hide();
}

void TAllAxialSlicesWindow::AcceptChecked() {
    TSliceLayoutTexts t = Texts();
    // The texts go back into the edits after the check whether it passes or not. A non-empty
    // message keeps the panel open, and nothing is saved.
    const std::string message = CheckSliceLayout(t, Layout, true, ZoomPercent());
    ShowTexts(t);
    if (!message.empty()) {
        ShowWarning(message);
        return;
    }
    SaveSliceInfo();
    ImageScroll->show();
    SlicePanel->hide();
    // The slice viewer redraws the montage and calls back into DrawAllSlices. Without a slice
    // viewer, only the saved settings change.
    if (main_.SliceViewer) main_.SliceViewer->AllSlicesButtClick();
}

void TAllAxialSlicesWindow::Accept1Click() { AcceptChecked(); }

void TAllAxialSlicesWindow::ToolButton14Click() {
    // The defaults are Z from -45 to 75 mm every 10 mm, in 4 rows by 4 columns. The slice count
    // field keeps its current text, and then the usual Accept checks run.
    ShowTexts({"-45", "75", "10", Nslices1->text().toStdString(), "4", "4"});
    AcceptChecked();
}

void TAllAxialSlicesWindow::AutoArrngClick() {
    TSliceLayoutTexts t = Texts();
    // The texts are checked with false and no zoom. AutoArrange then picks rows and columns, which
    // are only shown in the edits; nothing is saved until Accept.
    const std::string message = CheckSliceLayout(t, Layout, false);
    ShowTexts(t);
    if (!message.empty()) {
        ShowWarning(message);
        return;
    }
    AutoArrange(Layout);
    Nrows1->setText(QString::number(Layout.NumRows));
    Ncols1->setText(QString::number(Layout.NumCols));
    UI().ShowMessage("New values calculated. Check if all OK.");
}

void TAllAxialSlicesWindow::N100mClick(int tag) {
    // For a refused zoom, the exclusive group has already checked the triggered item, so the loop
    // checks zoomInForce_, the last accepted zoom, again. For example, at 100 %, a refused 300 %
    // leaves 100 % checked and shows the warning.
    const std::string tooLarge = CheckMontagePicture(Layout.NumRows, Layout.NumCols, tag);
    if (!tooLarge.empty()) tag = zoomInForce_;
    for (QAction* a : PopupZoom->actions())
        if (a->data().toInt() == tag) a->setChecked(true);
    if (!tooLarge.empty()) {
        ShowWarning(tooLarge);
        return;
    }
    // An accepted zoom is remembered, and the redraw through the slice viewer ends in
    // DrawAllSlices reading ZoomPercent.
    zoomInForce_ = tag;
    if (main_.SliceViewer) main_.SliceViewer->AllSlicesButtClick();
}

void TAllAxialSlicesWindow::Save1Click() {
    // Saves Picture, so the file holds the zoom currently shown rather than the 100 % montage.
    ChooseAndSavePicture(Picture, "Save image", BmpPictureFilter, SessionFiles(main_.Session));
}

void TAllAxialSlicesWindow::ToolButton11Click() {
    // Nothing happens when the window is not inside an MDI sub-window.
    if (QMdiSubWindow* w = MdiWindow()) w->showMaximized();
}
