/*
 * Creates each explorer view window when the main form asks for it. The colour scales all receive
 * one palette editor. Editor takes it from the main form when the form holds one of this type;
 * otherwise it creates one once and caches it in editor_. CreateColScaleDialogForm always builds a
 * fresh editor and stores it in editor_, replacing any earlier one, so scales made later without
 * an editor on the main form use that newest one.
 */
#include "uViewFactory.h"

#include "u2Dsurf.h"
#include "u3Dsurf.h"
#include "uAllAxialSlices.h"
#include "uAnatColorScale.h"
#include "uColorScaleDialog.h"
#include "uEEGColorScale.h"
#include "uSliceViewer.h"
#include "uPaint5.h"
#include "uPaint6.h"
#include "uTOMIRAexplorer.h"
#include "uTmxColorScale.h"
#include "wMaxMin1.h"

TColScaleDialogForm& TImageViewFactory::Editor(TMainTOMIRAForm& main) {
    // The editor must exist before any scale: the scales load their palettes
    // through it.
    if (auto* e = qobject_cast<TColScaleDialogForm*>(main.ColScaleDialogForm)) return *e;
    // Reached only when the main form holds no editor of this type; the first call creates one and
    // later calls reuse it.
    if (!editor_) editor_ = new TColScaleDialogForm(&main);
    return *editor_;
}

QWidget* TImageViewFactory::CreateColScaleDialogForm(TMainTOMIRAForm& main) {
    editor_ = new TColScaleDialogForm(&main);
    return editor_;
}

QWidget* TImageViewFactory::CreateAnatColorScale(TMainTOMIRAForm& main) {
    return new TAnatColorScale(&main, Editor(main));
}

// The main form is both the window's source and its Qt parent.
QWidget* TImageViewFactory::CreateMaxMinWindow(TMainTOMIRAForm& main) { return new TwMaxMin3(main, &main); }

TEEGColorScale* TImageViewFactory::CreateEEGColorScale(TMainTOMIRAForm& main) {
    return new TEEGColorScaleWindow(main, Editor(main));
}

TTmxColorScale* TImageViewFactory::CreateTmxColorScale(TMainTOMIRAForm& main) {
    return new TTmxColorScaleWindow(main, Editor(main));
}

TAllAxialSlices* TImageViewFactory::CreateAllAxialSlices(TMainTOMIRAForm& main) {
    return new TAllAxialSlicesWindow(main);
}

TSliceViewer* TImageViewFactory::CreateSliceViewer(TMainTOMIRAForm& main) { return new TSliceViewerWindow(main); }

QWidget* TImageViewFactory::CreateView5(TMainTOMIRAForm& main) {
    return new TView5(&main);
}

QWidget* TImageViewFactory::CreateView6(TMainTOMIRAForm& main) {
    return new TView6(&main);
}

TThreeDsurf* TImageViewFactory::CreateThreeDsurf(TMainTOMIRAForm&, int number) {
    return new TThreeDsurfForm(number);
}

TTwoDsurf* TImageViewFactory::CreateTwoDsurf(TMainTOMIRAForm&) {
    return new TTwoDsurfForm;
}
