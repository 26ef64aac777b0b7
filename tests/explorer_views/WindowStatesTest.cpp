// Minimised view windows and the signals window leave no icon: hidden
// whichever way they were minimised, brought back by the main window's
// Window menu.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "MdiTitleBar.h"
#include "ViewsFixture.h"

namespace {

using ViewWindowStates = ViewsFixture;

// The Window menu's item of a child (the items follow the children's
// creation order after the separator).
QAction* WindowMenuItem(TMainTOMIRAForm& w, QMdiSubWindow* sub) {
    emit w.Window1->aboutToShow();
    const QList<QMdiSubWindow*> all = w.MdiArea->subWindowList(QMdiArea::CreationOrder);
    const QList<QAction*> items = w.Window1->actions();
    const qsizetype first = items.size() - all.size();
    return items.value(first + all.indexOf(sub));
}

TEST_F(ViewWindowStates, MinimisedViewsAreHiddenAndTheWindowMenuRestoresThem) {
    Start();
    w->show();
    Settle();
    // Started minimised: the montage and the two scales are hidden.
    for (TMdiChildForm* form : {static_cast<TMdiChildForm*>(w->AllAxialSlices),
                                static_cast<TMdiChildForm*>(w->TmxColorScale),
                                static_cast<TMdiChildForm*>(w->EEGColorScale)})
        EXPECT_TRUE(form->MdiWindow()->isHidden()) << form->objectName().toStdString();

    const std::initializer_list<TMdiChildForm*> children = {
        w->SliceViewer, w->AllAxialSlices, w->TmxColorScale, w->EEGColorScale, w->EEGsignals};
    for (TMdiChildForm* form : children) {
        SCOPED_TRACE(form->objectName().toStdString());
        QMdiSubWindow* sub = form->MdiWindow();
        QAction* restore = WindowMenuItem(*w, sub);
        ASSERT_TRUE(restore);
        ASSERT_EQ(restore->text(), sub->windowTitle());
        restore->trigger();
        Settle();
        ASSERT_FALSE(sub->isMinimized());
        ASSERT_TRUE(sub->isVisible());

        // The title bar's button.
        ClickTitleBarButton(sub, QStyle::SC_TitleBarMinButton);
        Settle();
        EXPECT_TRUE(sub->isMinimized());
        EXPECT_TRUE(sub->isHidden());
        WindowMenuItem(*w, sub)->trigger();
        Settle();
        EXPECT_FALSE(sub->isMinimized());
        EXPECT_TRUE(sub->isVisible());

        // The sub-window's own menu, then the code path.
        const QList<QAction*> system = sub->systemMenu()->actions();
        const auto minimise = std::find_if(system.begin(), system.end(),
                                           [](QAction* a) { return a->text().remove('&') == "Minimize"; });
        ASSERT_NE(minimise, system.end());
        (*minimise)->trigger();
        Settle();
        EXPECT_TRUE(sub->isHidden());
        WindowMenuItem(*w, sub)->trigger();
        Settle();
        EXPECT_TRUE(sub->isVisible());
        form->SetMinimisedState();
        Settle();
        EXPECT_TRUE(sub->isHidden());
    }
    // Minimize All hides every one of them; the Window menu brings one back.
    for (TMdiChildForm* form : children) WindowMenuItem(*w, form->MdiWindow())->trigger();
    Settle();
    w->WindowMinimizeItem->trigger();
    Settle();
    for (TMdiChildForm* form : children) EXPECT_TRUE(form->MdiWindow()->isHidden()) << form->objectName().toStdString();
    WindowMenuItem(*w, w->EEGsignals->MdiWindow())->trigger();
    Settle();
    EXPECT_TRUE(w->EEGsignals->MdiWindow()->isVisible());
    EXPECT_FALSE(w->EEGsignals->IsMinimised());
    SaveScreenshot(w, "explorer-signals-back-from-window-menu");

    // Restore All brings the views back (the scales stay minimised there).
    w->RestoreAll1Click();
    Settle();
    EXPECT_TRUE(w->SliceViewer->MdiWindow()->isVisible());
    EXPECT_TRUE(w->AllAxialSlices->MdiWindow()->isVisible());
    EXPECT_TRUE(w->EEGsignals->MdiWindow()->isVisible());
}

}  // namespace
