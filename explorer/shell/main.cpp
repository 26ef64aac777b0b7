// The explorer.
#include <QMainWindow>

#include "ProgramStart.h"
#include "uProgressForm1.h"

int main(int argc, char** argv) {
    return RunStmxProgram(argc, argv, "sTOMIRA/eTOMIRA explorer", [] {
        auto* mainWindow = new QMainWindow;
        mainWindow->setObjectName("MainTOMIRAForm");
        mainWindow->setWindowTitle("sTOMIRA/eTOMIRA explorer");
        mainWindow->resize(1000, 700);
        auto* progress = new TPrgForm(mainWindow);
        progress->SetDefaultOwner(mainWindow);
        SetPrgForm(progress);
        mainWindow->show();
    });
}
