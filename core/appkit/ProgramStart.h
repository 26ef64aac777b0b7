#pragma once
// The common start of the three programs: the Qt application with the
// program's title, the Qt user-interface layer, its windows kept inside the
// screen (ScreenFit.h), its modal windows above its stay-on-top windows
// (AboveOwnWindows.h), the installation folders,
// then the program's own start-up (units that load system data, then its
// windows), then the message loop. A StmxFatalError during start-up shows its
// message and ends the program.
#include <QString>
#include <functional>

// createWindows runs after the folders are set; it creates the program's
// windows (the main window first) and shows the main window.
int RunStmxProgram(int argc, char** argv, const QString& title, const std::function<void()>& createWindows);

// True once the test hook STOMIRA_AUTOQUIT_MS has begun closing the
// program's windows: windows then close without asking.
bool AutoQuitting();
