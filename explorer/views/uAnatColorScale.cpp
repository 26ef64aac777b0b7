/*
 * Wraps one colour-scale body set up for the structural MRI grey scale, with its own files in the
 * system folder and no maximum-mode radio buttons.
 */
#include "uAnatColorScale.h"

#include <QVBoxLayout>

#include "ExplorerViews.h"

namespace {
const TScaleKind kAnatScale{"AnatColScaleFont.Info", "AnatPalette.Info", "AnatGamma.Info", "BlackAndWhite.ColScale",
                            WM_ANATSCALECHANGED, true};
}

TAnatColorScale::TAnatColorScale(QWidget* parent, TColScaleDialogForm& editor) : QDialog(parent) {
    setObjectName("AnatColorScale");
    setWindowTitle("Structural MRI color scale");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Body = new TColorScaleBody(kAnatScale, editor, nullptr, nullptr, this);
    layout->addWidget(Body);
    resize(620, 250);
}
