// The explorer.
#include "ProgramStart.h"
#include "uTOMIRAexplorer.h"
#include "uViewFactory.h"

int main(int argc, char** argv) {
    static TImageViewFactory views;
    return RunStmxProgram(argc, argv, "sTOMIRA/eTOMIRA explorer", [] {
        InitExplorerUnits();
        TMainTOMIRAForm* mainWindow = CreateExplorerWindows(views);
        mainWindow->show();
    });
}
