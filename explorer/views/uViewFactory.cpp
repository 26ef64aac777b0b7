#include "uViewFactory.h"

#include "uAllAxialSlices.h"
#include "uAnatColorScale.h"
#include "uColorScaleDialog.h"
#include "uEEGColorScale.h"
#include "uSliceViewer.h"
#include "uTOMIRAexplorer.h"
#include "uTmxColorScale.h"
#include "wMaxMin1.h"

TColScaleDialogForm& TImageViewFactory::Editor(TMainTOMIRAForm& main) {
    // The editor must exist before any scale: the scales load their palettes
    // through it.
    if (auto* e = qobject_cast<TColScaleDialogForm*>(main.ColScaleDialogForm)) return *e;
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
