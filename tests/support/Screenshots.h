#pragma once
// Pictures of windows saved by the tests: build/tests/screenshots/, whatever
// folder a test binary runs in.
#include <string>

class QWidget;

// The folder (ending in "/"), made when missing.
std::string ScreenshotFolder();
// Saves a widget's picture as <name>.png there (a test failure when it cannot).
void SaveScreenshot(QWidget* w, const std::string& name);
inline void SaveScreenshot(QWidget& w, const std::string& name) { SaveScreenshot(&w, name); }
