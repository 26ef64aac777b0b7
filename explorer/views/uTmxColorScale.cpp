/*
 * Builds the current-density colour-scale window around one shared colour-scale body, set up with
 * this scale's files and change message; the body asks the slice viewer for its page maximum and,
 * when the max mode is clicked, has the signals window redraw its maps.
 */
#include "uTmxColorScale.h"

#include <QVBoxLayout>

#include "uEEGsignals.h"
#include "uTOMIRAexplorer.h"

namespace {
const TScaleKind kTmxScale{"TmxColScaleFont.Info", "TmxPalette.Info", "Tmxgamma.Info", "CyanBlueBlackRedYellow.ColScale",
                           WM_SOURCESCALECHANGED, false};
}

TTmxColorScaleWindow::TTmxColorScaleWindow(TMainTOMIRAForm& main, TColScaleDialogForm& editor) {
    setObjectName("TmxColorScale");
    setWindowTitle("Current density related color scale");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Body = new TColorScaleBody(kTmxScale, editor, SelfMaxChk, FixedMaxChk, this);
    layout->addWidget(Body);
    // Yields 0 while no slice viewer exists.
    Body->PageMaximum = [&main] { return main.SliceViewer ? main.SliceViewer->Data.PageMax : 0.0f; };
    Body->MaxModeClicked = [&main] {
        if (main.EEGsignals) main.EEGsignals->UpdateMaps();
    };
    SetClientSize(620, 250);
    HideWhileMinimised();
    KeepMinimumSize();
}
