/*
 * Saves widget grabs as PNG files in the folder STOMIRA_SCREENSHOT_DIR names at build time,
 * creating it first when missing.
 */
#include "Screenshots.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

std::string ScreenshotFolder() {
    const std::string folder = STOMIRA_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    return folder;
}

void SaveScreenshot(QWidget* w, const std::string& name) {
    ASSERT_TRUE(w->grab().save(QString::fromStdString(ScreenshotFolder() + name + ".png"))) << name;
}
