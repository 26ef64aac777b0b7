// The views' tool bars wrap their buttons into rows: every button stays in
// sight, and works, at the view's design size, in a tile of the explorer's
// main window and at the narrowest width the view can take.
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "LayoutCheck.h"
#include "ViewsFixture.h"
#include "WaitFor.h"
#include "uTree3.h"

namespace {

using ViewToolBars = ViewsFixture;

// A view's tile when the explorer's main window (1366 x 728) tiles the views.
const QSize kTile(616, 451);

// The window checked at its design size, in a tile (MDI children) and at
// its narrowest width with the design height; the last two saved as
// pictures named `picture`-tile and `picture`-narrowest.
void ExpectButtonsInSight(QWidget* window, QSize design, const std::string& name, const std::string& picture) {
    ExpectLaidOut(window, design, name);
    if (!window->isWindow()) {
        ExpectLaidOut(window, kTile, name + " in a tile");
        SaveScreenshot(window, picture + "-tile");
    }
    ExpectLaidOut(window, {window->minimumSizeHint().width(), design.height()}, name + " at its narrowest");
    SaveScreenshot(window, picture + "-narrowest");
}

// The bar a button sits on now: its own or one of the rows below it.
std::string RowOf(const QToolButton* b) { return b->parentWidget()->objectName().toStdString(); }

TEST_F(ViewToolBars, SliceViewerAndMontageWithItsSettings) {
    Start();
    w->show();
    Settle();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 728);
    SV().MdiWindow()->showNormal();
    ExpectButtonsInSight(w->SliceViewer, {784, 611}, "slice viewer", "explorer-slice-viewer");

    // At its narrowest the viewer's lower bar wraps: its AllSlices button,
    // on a row below the bar, opens the montage.
    EXPECT_EQ(RowOf(SV().AllSlicesButt).substr(0, 12), "ToolBar2Row2");
    QTest::mouseClick(SV().AllSlicesButt, Qt::LeftButton);
    Settle();
    ASSERT_TRUE(All().MdiWindow()->isVisible());
    ExpectButtonsInSight(w->AllAxialSlices, {600, 500}, "all axial slices window", "explorer-all-axial-slices");
    QTest::mouseClick(All().Settings, Qt::LeftButton);
    // The window takes the width its rows need, they re-wrap, then it takes
    // the height they need.
    for (int i = 0; i < 3; ++i) Settle();
    ASSERT_TRUE(All().SlicePanel->isVisible());
    // The settings need more room than the montage: the window grows to
    // hold them.
    EXPECT_GE(All().width(), All().minimumSizeHint().width());
    EXPECT_TRUE(LayoutFaults(w->AllAxialSlices, "all axial slices settings").empty());
    ExpectButtonsInSight(w->AllAxialSlices, {600, 500}, "all axial slices settings", "explorer-all-axial-slices-settings");

    // The wrapped buttons work where they are shown.
    EXPECT_NE(RowOf(All().Cancel1), "SlicePanelBar");
    QTest::mouseClick(All().Cancel1, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(All().SlicePanel->isVisible());
    ExpectLaidOut(w->AllAxialSlices, {All().minimumSizeHint().width(), 500}, "all axial slices window at its narrowest");
    EXPECT_NE(RowOf(All().ToolButton11), "ToolBar1");
    QTest::mouseClick(All().ToolButton11, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(All().MdiWindow()->isMaximized());

    // Wide again, each bar is one row.
    All().MdiWindow()->showNormal();
    ExpectLaidOut(w->AllAxialSlices, {600, 500}, "all axial slices window");
    EXPECT_EQ(RowOf(All().ToolButton11), "ToolBar1");
    const QToolBar* row2 = All().findChild<QToolBar*>("ToolBar1Row2");
    EXPECT_TRUE(row2 && !row2->isVisible());
}

TEST_F(ViewToolBars, ColourScalesAndSupraThresholdTable) {
    Start();
    w->show();
    Settle();
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 728);
    for (TMdiChildForm* s : {static_cast<TMdiChildForm*>(w->TmxColorScale), static_cast<TMdiChildForm*>(w->EEGColorScale)}) {
        s->SetNormalState();
        s->BringToFront();
    }
    Settle();
    ExpectButtonsInSight(w->TmxColorScale, {620, 250}, "current-density colour scale", "explorer-scale-current-density");
    ExpectButtonsInSight(w->EEGColorScale, {620, 250}, "scalp colour scale", "explorer-scale-scalp");
    w->AnatColorScale->show();
    Settle();
    ExpectButtonsInSight(w->AnatColorScale, {620, 250}, "MRI colour scale", "explorer-scale-mri");
    w->AnatColorScale->hide();

    w->wMaxMin3->show();
    Settle();
    ExpectButtonsInSight(w->wMaxMin3, {576, 534}, "supra-threshold window", "explorer-supra-threshold");
    // Its Clear button, wrapped below Go, empties the table.
    MaxMin().ListBox1->addItem("row");
    EXPECT_NE(RowOf(MaxMin().Clear), "ToolBar1");
    QTest::mouseClick(MaxMin().Clear, Qt::LeftButton);
    EXPECT_EQ(MaxMin().ListBox1->count(), 0);
}

// A menu item clicked as a user does: the menu opened from the menu bar,
// then the item.
void ClickMenuItem(QMainWindow& window, QMenu* menu, QAction* item) {
    QMenuBar* bar = window.menuBar();
    const QRect title = bar->actionGeometry(menu->menuAction());
    ASSERT_FALSE(title.isEmpty()) << menu->title().toStdString() << " in sight on the menu bar";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, title.center());
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
}

// Tiled in columns (the Window menu's "Tile Vertically") in a small main
// window with the views open: a view narrower than its tool bars need is
// widened, its rows re-wrap, and it is then as tall as its rows need and no
// taller: every view stays inside the main window's area, none smaller than
// it can be.
TEST_F(ViewToolBars, TiledInColumnsInASmallMainWindowEveryViewStaysInsideTheArea) {
    Start();
    w->show();
    Settle();
    w->setWindowState(Qt::WindowNoState);
    w->Sliceviewer1mClick();
    w->AllSlicesButtClick();
    w->EEGsignals1Click();
    w->Openfileexplorer1Click();
    w->EEGColorScale1Click();
    w->TOMIRAcolorscale1Click();
    const std::vector<TMdiChildForm*> keeping = {w->SliceViewer, w->AllAxialSlices, w->EEGsignals, w->TreeForm};
    for (QSize size : {QSize(800, 600), QSize(760, 560)}) {
        const std::string where = std::to_string(size.width()) + " x " + std::to_string(size.height());
        w->resize(size);
        Settle();
        ClickMenuItem(*w, w->Window1, w->WindowTileItem2);
        for (int i = 0; i < 6; ++i) Settle();
        const QRect area = w->MdiArea->viewport()->rect();
        for (QMdiSubWindow* sub : w->MdiArea->subWindowList()) {
            if (!sub->isVisible() || sub->isMinimized()) continue;
            EXPECT_TRUE(area.contains(sub->geometry()))
                << sub->objectName().toStdString() << " in " << where << ": " << sub->width() << " x "
                << sub->height() << " at " << sub->x() << "," << sub->y() << ", the area " << area.width() << " x "
                << area.height();
        }
        for (TMdiChildForm* form : keeping) {
            const std::string name = form->objectName().toStdString() + " in " + where;
            const QSize tile = form->MdiWindow()->contentsRect().size();
            EXPECT_GE(tile.width(), form->minimumSizeHint().width()) << name;
            EXPECT_GE(tile.height(), form->minimumSizeHint().height()) << name;
        }
        SaveScreenshot(w, "explorer-views-tiled-in-columns-" + std::to_string(size.width()) + "x" +
                              std::to_string(size.height()));
    }
    // At its narrowest the file tree's panes are at their smallest (too
    // narrow for the filter): its tool bars whole.
    for (const std::string& f : LayoutFaults(w->TreeForm, "file tree tiled in a column"))
        EXPECT_EQ(f.find("tool bar"), std::string::npos) << f;
}

}  // namespace
