// The utilities program.
#include "ProgramStart.h"
#include "uTree1.h"

// Hands the program's name and a start routine that sets up the units and shows the main window
// maximized to RunStmxProgram.
int main(int argc, char** argv) {
    return RunStmxProgram(argc, argv, "sTOMIRA/eTOMIRA utilities", [] {
        InitUtilitiesUnits();
        TTmxExplForm* mainWindow = CreateUtilitiesWindows();
        mainWindow->showMaximized();
    });
}
