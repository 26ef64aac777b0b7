// The utilities program.
#include <QMainWindow>

#include "ProgramStart.h"
#include "uProgressForm1.h"

int main(int argc, char** argv) {
    return RunStmxProgram(argc, argv, "sTOMIRA/eTOMIRA utilities", [] {
        auto* mainWindow = new QMainWindow;
        mainWindow->setObjectName("TmxExplForm");
        mainWindow->setWindowTitle("sTOMIRA/eTOMIRA utilities");
        mainWindow->resize(1000, 700);
        auto* progress = new TPrgForm(mainWindow);
        progress->SetDefaultOwner(mainWindow);
        SetPrgForm(progress);
        mainWindow->show();
    });
}
