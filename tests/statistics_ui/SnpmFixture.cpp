#include "SnpmFixture.h"

#include "MemoLines.h"
#include "uTestSetup.h"

TSnpmInstall::TSnpmInstall() {
    std::filesystem::create_directories(Exe());
    std::filesystem::create_directories(Data());
    SetInstallDirsFrom(Exe() + "sTOMIRA_SnPM");
    std::filesystem::copy_file(std::string(STOMIRA_SOURCE_DIR) + "/statistics/!Blank.txt", Exe() + "!Blank.txt");
}

void SnpmWindowFixture::SetUp() {
    w = CreateStatisticsWindows();
    w->SetJobProgress(&progress);
}

void SnpmWindowFixture::TearDown() {
    delete w;
    StmxSnpmForm = nullptr;
    SetPrgForm(nullptr);
}

std::vector<std::string> SnpmWindowFixture::MakeFiles(const std::vector<std::string>& names, const std::string& text) {
    std::vector<std::string> paths;
    for (const auto& n : names) {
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
    return QTest::qWaitFor([&] { return page->ListLoaded() && page->ListRowCount() == n; }, 10000);
}
