#include "ProgramStart.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <cstdlib>

#include "AboveOwnWindows.h"
#include "AppUserInterface.h"
#include "EndingSignals.h"
#include "ScreenFit.h"
#include "StmxErrors.h"
#include "uInitDir01.h"

namespace {
bool autoQuitting = false;
}  // namespace

bool AutoQuitting() { return autoQuitting; }

int RunStmxProgram(int argc, char** argv, const QString& title, const std::function<void()>& createWindows) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    static TQtUserInterface qtUi;
    SetUI(&qtUi);
    // A logout, a shutdown or ^C ends the program as Abort does, without
    // leaving the temporary files of the outputs being written.
    RemovePendingOutputsOnSignals();
    // Test hook: STOMIRA_AUTOQUIT_MS closes every window after that delay,
    // a start-up message box included.
    if (const char* ms = std::getenv("STOMIRA_AUTOQUIT_MS")) {
        QTimer::singleShot(std::atoi(ms), &app, [] {
            autoQuitting = true;
            QApplication::closeAllWindows();
            QApplication::quit();
        });
    }
    // Every window inside the screen, from the first one made on; every
    // modal one above the program's stay-on-top windows.
    TScreenFit screenFit;
    TModalsAboveOwnWindows modalsAbove;
    try {
        SetInstallDirs();
        createWindows();
    } catch (const StmxFatalError& e) {
        UI().ShowMessage(e.what());
        return 1;
    }
    return app.exec();
}
