#pragma once
// A utilities main window on a small synthetic installation:
// <tmp>/131-SysFiles/, <tmp>/Programs/sTOMIRAutils/ (ExeDir), and a data
// folder the shell browser shows.
#include <QApplication>
#include <QDir>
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
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "uInitDir01.h"
#include "uProgressForm1.h"
#include "uTree1.h"
#include "WaitFor.h"

class TInstallTree {
public:
    TInstallTree() {
        std::filesystem::create_directories(Root() + "131-SysFiles");
        std::filesystem::create_directories(Root() + "Programs/sTOMIRAutils");
        std::filesystem::create_directories(Data());
        SetInstallDirsFrom(Root() + "Programs/sTOMIRAutils/sTOMIRAutils");
        WriteSynthBrodmannList(ExeDir);
        for (const auto& note : std::filesystem::directory_iterator(std::string(STOMIRA_SOURCE_DIR) + "/utilities/notes"))
            std::filesystem::copy_file(note.path(), ExeDir + note.path().filename().string());
        LinkSynthT2Volume(SysDir);
    }
    std::string Root() const { return tmp_.Path(); }
    std::string Data() const { return tmp_.Path() + "data/"; }

private:
    TTempDir tmp_;
};

// Fills a file-list memo with lines, one per line.
void SetList(QPlainTextEdit* memo, const std::vector<std::string>& lines);

struct UtilsWindowFixture : ::testing::Test {
    TScriptedUI ui;
    std::unique_ptr<TInstallTree> install = std::make_unique<TInstallTree>();
    THeadlessProgress progress;
    TTmxExplForm* w = nullptr;

    void SetUp() override {
        w = CreateUtilitiesWindows();
        w->SetJobProgress(&progress);
    }
    void TearDown() override {
        delete w;
        TmxExplForm = nullptr;
        SetPrgForm(nullptr);
    }
    std::string Data(const std::string& name) const { return install->Data() + name; }
    // Shows folder in the browser and waits until the list has read its n entries.
    void Browse(const std::string& folder, int n) {
        w->SetTreePath(QString::fromStdString(folder));
        ASSERT_TRUE(WaitUntil([&] { return ListCount() == n; }))
            << "list shows " << ListCount() << " entries";
        // The views sort in the background too: wait for the shown order.
        ASSERT_TRUE(WaitUntil([&] { return ListSorted(); }));
    }
    // The layout of the window showing page `page` at its own size and on a
    // 1366 x 768 screen (maximised: 1366 x 728), with a picture at each; the
    // window gets its size back.
    void CheckPageLayout(int page);
    int ListCount() const;
    bool ListSorted() const;
    void Select(const std::vector<std::string>& names) {
        QStringList paths;
        for (const auto& n : names) paths << QString::fromStdString(Data(n));
        w->SelectListItems(paths);
    }
};
