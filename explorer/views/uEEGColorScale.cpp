/*
 * Builds the scalp scale window around one shared body with the scalp kind's files, default
 * palette and event; its page maximum and maximum-mode clicks go to the signals window whenever
 * that exists.
 */
#include "uEEGColorScale.h"

#include <QVBoxLayout>

#include "uEEGsignals.h"
#include "uTOMIRAexplorer.h"

namespace {
const TScaleKind kEEGScale{"EEGColScaleFont.Info", "EEGPalette.Info", "EEGgamma.Info", "BlueWhiteRed.ColScale",
                           WM_SCALPSCALECHANGED, false};
}

TEEGColorScaleWindow::TEEGColorScaleWindow(TMainTOMIRAForm& main, TColScaleDialogForm& editor) {
    setObjectName("EEGColorScale");
    setWindowTitle("Scalp related color scale");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Body = new TColorScaleBody(kEEGScale, editor, SelfMaxChk, FixedMaxChk, this);
    layout->addWidget(Body);
    // The page maximum is 0 while no signals window is open.
    Body->PageMaximum = [&main] { return main.EEGsignals ? main.EEGsignals->SignalMax : 0.0f; };
    Body->MaxModeClicked = [&main] {
        if (main.EEGsignals) main.EEGsignals->UpdateMaps();
    };
    SetClientSize(620, 250);
    HideWhileMinimised();
    KeepMinimumSize();
}
