// The statistics program.
#include <QMainWindow>

#include "ProgramStart.h"
#include "uProgressForm1.h"

int main(int argc, char** argv) {
    return RunStmxProgram(argc, argv, "sTOMIRA/eTOMIRA SnPM", [] {
        auto* mainWindow = new QMainWindow;
        mainWindow->setObjectName("StmxSnpmForm");
        mainWindow->setWindowTitle("sTOMIRA/eTOMIRA SnPM");
        mainWindow->resize(1000, 700);
        auto* progress = new TPrgForm(mainWindow);
        progress->SetDefaultOwner(mainWindow);
        SetPrgForm(progress);
        mainWindow->show();
    });
}
