// The explorer.
#include "ProgramStart.h"
#include "RecordingViews.h"
#include "uTOMIRAexplorer.h"

int main(int argc, char** argv) {
    // The image views are stand-ins in this build, except the surface views.
    static TRecordingViewFactory views;
    views.SurfaceViews = true;
    return RunStmxProgram(argc, argv, "sTOMIRA/eTOMIRA explorer", [] {
        InitExplorerUnits();
        TMainTOMIRAForm* mainWindow = CreateExplorerWindows(views);
        mainWindow->show();
    });
}
