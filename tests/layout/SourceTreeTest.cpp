// The source tree's dependency rules: the Qt-free core includes no Qt
// header, the core (application kit too) includes no program's header, no
// program includes another program's header, and the Qt-free part of each
// program (its model folders) includes neither a Qt header nor a header of
// the program's windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Root = STOMIRA_SOURCE_DIR;
const std::vector<std::string> Programs = {"utilities", "explorer", "statistics"};
// The Qt-free folders of the programs, on which their windows build.
const std::vector<std::string> ModelFolders = {"utilities/jobs", "explorer/shell/models", "explorer/views/models",
                                               "statistics/engines"};

bool IsSource(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".h" || e == ".cpp";
}

std::vector<fs::path> SourcesUnder(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(Root + "/" + folder))
        if (e.is_regular_file() && IsSource(e.path())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The names in a file's #include lines, as written.
std::vector<std::string> Includes(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> names;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, include)) names.push_back(m[1]);
    return names;
}

bool InModelFolder(const std::string& relative) {
    return std::any_of(ModelFolders.begin(), ModelFolders.end(),
                       [&](const std::string& m) { return relative.rfind(m + "/", 0) == 0; });
}

bool IsQtHeader(const std::string& name) {
    static const std::regex qt(R"(^(Qt[A-Za-z]*/)?(Q[A-Z][A-Za-z]*|q[a-z]+\.h)$)");
    return std::regex_match(name, qt);
}

std::string Relative(const fs::path& p) { return fs::relative(p, Root).generic_string(); }

TEST(SourceTree, CoreOutsideTheAppKitIncludesNoQtHeader) {
    std::vector<std::string> found;
    for (const auto& f : SourcesUnder("core")) {
        if (Relative(f).rfind("core/appkit/", 0) == 0) continue;
        for (const auto& name : Includes(f))
            if (IsQtHeader(name)) found.push_back(Relative(f) + ": " + name);
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(SourceTree, NoProgramIncludesAnotherProgramsHeaders) {
    // Header names of each program, and of the core, by file name.
    std::map<std::string, std::set<std::string>> headersOf;
    for (const std::string& folder : {std::string("core"), Programs[0], Programs[1], Programs[2]})
        for (const auto& f : SourcesUnder(folder))
            if (f.extension() == ".h") headersOf[folder].insert(f.filename().string());
    std::vector<std::string> found;
    for (const std::string& folder : {std::string("core"), Programs[0], Programs[1], Programs[2]})
        for (const auto& f : SourcesUnder(folder))
            for (const auto& name : Includes(f)) {
                const std::string file = fs::path(name).filename().string();
                if (headersOf[folder].count(file) || headersOf["core"].count(file)) continue;
                for (const std::string& other : Programs)
                    if (other != folder && headersOf[other].count(file))
                        found.push_back(Relative(f) + ": " + name + " (" + other + ")");
            }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(SourceTree, ProgramModelFoldersIncludeNoQtHeader) {
    std::vector<std::string> found;
    for (const std::string& folder : ModelFolders)
        for (const auto& f : SourcesUnder(folder))
            for (const auto& name : Includes(f))
                if (IsQtHeader(name) || name.rfind("GL/", 0) == 0) found.push_back(Relative(f) + ": " + name);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(SourceTree, ProgramModelFoldersIncludeNoWindowOfTheirProgram) {
    std::vector<std::string> found;
    for (const std::string& folder : ModelFolders) {
        const std::string program = folder.substr(0, folder.find('/'));
        // The program's window headers: its headers outside the model folders.
        std::set<std::string> windows;
        for (const auto& f : SourcesUnder(program))
            if (f.extension() == ".h" && !InModelFolder(Relative(f))) windows.insert(f.filename().string());
        for (const auto& f : SourcesUnder(folder))
            for (const auto& name : Includes(f))
                if (windows.count(fs::path(name).filename().string()))
                    found.push_back(Relative(f) + ": " + name);
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
