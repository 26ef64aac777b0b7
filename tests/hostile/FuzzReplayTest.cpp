// Every committed seed and reproducer of the fuzz targets, replayed through
// the targets' own entry points: a correct answer for each (a message of
// the project's own errors, or outputs that are whole and finite).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

const std::string FuzzDir = std::string(STOMIRA_SOURCE_DIR) + "/fuzz/";

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(FuzzReplay, EveryTargetHasSeedsAndEveryFolderATarget) {
    for (const TFuzzTarget& t : FuzzTargets())
        EXPECT_FALSE(FilesIn(FuzzDir + "corpus/" + t.Name).empty()) << t.Name;
    for (const char* kind : {"corpus", "reproducers"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(FuzzDir + kind, ec))
            EXPECT_NE(FindFuzzTarget(e.path().filename().string()), nullptr) << e.path();
    }
}

TEST(FuzzReplay, SeedsAndReproducersGiveCorrectAnswers) {
    int replayed = 0;
    for (const TFuzzTarget& t : FuzzTargets())
        for (const char* kind : {"corpus/", "reproducers/"})
            for (const fs::path& file : FilesIn(FuzzDir + kind + t.Name)) {
                if (std::getenv("STOMIRA_FUZZ_VERBOSE")) std::fprintf(stderr, "%s\n", file.c_str());
                const std::string bytes = ReadWholeFile(file.string());
                const std::string failure =
                    RunFuzzInput(t, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                EXPECT_EQ(failure, "") << file;
                ++replayed;
            }
    EXPECT_GT(replayed, 0);
}

// The committed seeds made from tiny synthetic files are the seed maker's
// own (those made from generated system data need that folder).
TEST(FuzzReplay, CommittedSeedsAreTheSeedMakersOwn) {
    for (const TFuzzTarget& t : FuzzTargets())
        for (const auto& [name, bytes] : t.Seeds("")) {
            const std::string committed = FuzzDir + "corpus/" + t.Name + "/" + name;
            ASSERT_TRUE(FileExists(committed)) << committed;
            EXPECT_EQ(ReadWholeFile(committed), bytes) << committed;
        }
}
