/*
 * Builds a small installation in a temporary folder for each test and opens the statistics window
 * on it. TSnpmInstall creates the program folder, with a copy of "!Blank.txt", and the data
 * folder. SetUp creates the window and routes its job progress to the headless progress object;
 * TearDown deletes the window and clears the two globals that refer to it. The helpers write data
 * files, fill and read memos line by line, and build an ERP paired test and walk it through the
 * wizard's Next button.
 */
#include "SnpmFixture.h"

#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

#include "MemoLines.h"
#include "TextNum.h"
#include "uTestSetup.h"

TSnpmInstall::TSnpmInstall() {
    std::filesystem::create_directories(Exe());
    std::filesystem::create_directories(Data());
    SetInstallDirsFrom(Exe() + "sTOMIRA_SnPM");
    // The blank set-up is copied from the source tree, so Open and ClearAll&Restart find it beside
    // the program.
    std::filesystem::copy_file(std::string(STOMIRA_SOURCE_DIR) + "/statistics/!Blank.txt", Exe() + "!Blank.txt");
}

void SnpmWindowFixture::SetUp() {
    w = CreateStatisticsWindows();
    w->SetJobProgress(&progress);
}

void SnpmWindowFixture::TearDown() {
    delete w;
    // Cleared so that no later code reaches the deleted window through these globals.
    StmxSnpmForm = nullptr;
    SetPrgForm(nullptr);
}

std::vector<std::string> SnpmWindowFixture::MakeFiles(const std::vector<std::string>& names, const std::string& text) {
    std::vector<std::string> paths;
    for (const auto& n : names) {
        // Names may hold subfolders, as "sub/b1.txt" does; the folder is created before the file.
        std::filesystem::create_directories(std::filesystem::path(Data(n)).parent_path());
        WriteTextFile(Data(n), text);
        paths.push_back(Data(n));
    }
    return paths;
}

void SnpmWindowFixture::SetLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    memo->clear();
    AppendMemoLines(memo, lines);
}

std::vector<std::string> SnpmWindowFixture::Lines(const QPlainTextEdit* memo) { return MemoLinesStd(memo); }

bool SnpmWindowFixture::WaitForList(TFilesPage* page, int n) {
    return WaitUntil([&] { return page->ListLoaded() && page->ListRowCount() == n; });
}

std::vector<std::string> SnpmWindowFixture::ErpFiles(const std::string& prefix, int n, double shift) {
    std::vector<std::string> files;
    for (int i = 1; i <= n; ++i) {
        std::string text;
        for (int f = 1; f <= 3; ++f)
            text += GeneralText(shift * f + i * 0.25 + (i % 2) * f, 9) + " " + GeneralText(i - f * 0.5, 9) + "\r\n";
        files.push_back(MakeFiles({prefix + std::to_string(i) + ".txt"}, text).front());
    }
    return files;
}

void SnpmWindowFixture::ErpPairedSetUp(int subjects) {
    TStmxSnpmForm::Select(w->ERP);
    TStmxSnpmForm::Select(w->NoAveRef);
    w->NeTxt->setText("2");
    w->NtTxt->setText("3");
    TStmxSnpmForm::Select(w->NoNorm);
    TStmxSnpmForm::Select(w->Paired1);
    TStmxSnpmForm::Select(w->NoBaseLC);
    SetLines(w->MemoA, ErpFiles("a", subjects, 2));
    SetLines(w->MemoB, ErpFiles("b", subjects, 1));
    TStmxSnpmForm::Select(w->AllTFs);
    TStmxSnpmForm::Select(w->TTest);
    w->TTestClick();
    w->SmoothVarTxt->setText("0");
    TStmxSnpmForm::Select(w->NoRand2);
    w->SaveFN2->setText(QString::fromStdString(Data("res")));
}

bool SnpmWindowFixture::ToLastPage() {
    // At most 20 presses; a press that leaves the page unchanged means a page check refused it,
    // and the walk returns false.
    for (int guard = 0; guard < 20 && w->CurrentPage() < 13; ++guard) {
        const int before = w->CurrentPage();
        w->NextButtClick();
        if (w->CurrentPage() == before) return false;
    }
    return w->CurrentPage() == 13;
}

std::vector<std::string> SnpmWindowFixture::DataFolder() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(install->Data()))
        names.push_back(e.path().filename().string());
    // Sorted so that the directory's own order does not matter in comparisons.
    std::sort(names.begin(), names.end());
    return names;
}
