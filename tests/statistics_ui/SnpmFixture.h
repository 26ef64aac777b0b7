#pragma once
// The statistics window on a small installation:
// <tmp>/Programs/sTOMIRA_SnPM/ (ExeDir, with "!Blank.txt") and a data folder.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Progress.h"
#include "ScriptedUI.h"
#include "Screenshots.h"
#include "TestFiles.h"
#include "uInitDir01.h"
#include "uProgressForm1.h"
#include "usTomiraSnPM.h"
#include "WaitFor.h"

class TSnpmInstall {
public:
    TSnpmInstall();
    std::string Root() const { return tmp_.Path(); }
    std::string Data() const { return tmp_.Path() + "data/"; }
    std::string Exe() const { return tmp_.Path() + "Programs/sTOMIRA_SnPM/"; }

private:
    TTempDir tmp_;
};

struct SnpmWindowFixture : ::testing::Test {
    TScriptedUI ui;
    std::unique_ptr<TSnpmInstall> install = std::make_unique<TSnpmInstall>();
    THeadlessProgress progress;
    TStmxSnpmForm* w = nullptr;

    void SetUp() override;
    void TearDown() override;

    std::string Data(const std::string& name) const { return install->Data() + name; }
    // Writes small files in the data folder and returns their full paths.
    std::vector<std::string> MakeFiles(const std::vector<std::string>& names, const std::string& text = "1\n");
    static void SetLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);
    static std::vector<std::string> Lines(const QPlainTextEdit* memo);
    // Waits until a file page's list has read its folder and shows n rows.
    static bool WaitForList(TFilesPage* page, int n);
    // ERP texts <prefix>1.txt .. <prefix>n.txt of 3 frames x 2 electrodes,
    // shifted apart by `shift`.
    std::vector<std::string> ErpFiles(const std::string& prefix, int n, double shift);
    // An ERP paired test of `subjects` subjects, 2 electrodes, 3 frames, no
    // randomisation, results named "res" in the data folder.
    void ErpPairedSetUp(int subjects);
    // Walks Next to the last page; false when a page check stops it.
    bool ToLastPage();
    // The names in the data folder, sorted.
    std::vector<std::string> DataFolder() const;
};
