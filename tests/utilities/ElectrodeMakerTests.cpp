// The electrode coordinates maker on a six-electrode template pair.
#include <gtest/gtest.h>

#include <filesystem>

#include "ErrorText.h"
#include "ScriptedUI.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "uElectrMaker1.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "ElectrodeTemplates.h"

namespace {
// Members are built in declaration order, so dir exists before scope points the system folder at
// it and before list and out are named inside it. SetUp writes the six-electrode template pair
// that each maker reads.
struct MakerFixture : ::testing::Test {
    TTempDir dir;
    TSysDirScope scope{dir.Path()};
    TScriptedUI ui;
    std::string list = dir.File("names.txt");
    std::string out = dir.File("names.sxyz");
    void SetUp() override { WriteSixElectrodePair(dir.Path()); }
};
}  // namespace

TEST_F(MakerFixture, NameListsGiveTheTemplateLinesInListOrder) {
    const auto& mni = SixElectrodeMniLines();  // Fp1, Fp2, T7/T3, T8/T4, Cz, P7/T5
    struct Case {
        const char* what;
        std::string names;
        std::vector<std::string> messages;
        std::vector<int> electrodes;  // template lines written, in order
    };
    const std::vector<Case> cases = {
        {"case and blanks", "  fp2 \r\n\tcz\r\nFP1\r\n", {}, {1, 4, 0}},
        {"an alias in lower case", "t3\n", {}, {2}},
        {"T4 then T8: one electrode", "T4\nT8\n", {"Electrode T8/T4 not found."}, {3}},
        {"a line of blanks is the empty name", "Cz\n   \nP7\n", {"Electrode  not found."}, {4, 5}},
        {"names after an empty line are ignored", "Cz\n\nFp1\n", {}, {4}},
        {"no match", "A1\n", {"Electrode A1 not found."}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's ui is shared across cases, so its messages are cleared to keep each case's
        // checks separate.
        ui.messages.clear();
        WriteTextFile(list, c.names);
        TElectrMaker1 maker;
        // Names that are not found are only reported; the call still succeeds and writes the names
        // that matched.
        EXPECT_TRUE(maker.ElectrodeListToCoordinates(list, out));
        EXPECT_EQ(ui.messages, c.messages);
        std::string expected = std::to_string(c.electrodes.size()) + "\r\n";
        for (int e : c.electrodes) expected += mni[static_cast<size_t>(e)] + "\r\n";
        // The template's own line text, byte for byte.
        EXPECT_EQ(ReadWholeFile(out), expected);
        EXPECT_EQ(maker.ChosenCount, static_cast<int>(c.electrodes.size()));
        // The six template electrodes are split between the two list boxes, which together always
        // hold all six.
        EXPECT_EQ(maker.ListBox1.Items.size() + maker.ListBox2.Items.size(), 6u);
    }
}

TEST_F(MakerFixture, RefusedListsWriteNothing) {
    // five00 holds Cz plus X1 to X499, 500 names in all. five01 adds Fp1 to make 501.
    std::string five00 = "Cz\n", five01;
    for (int i = 1; i < 500; ++i) five00 += "X" + std::to_string(i) + "\n";
    five01 = five00 + "Fp1\n";
    struct Case {
        const char* what;
        std::string names;
        std::vector<std::string> messages;
        bool written;
    };
    const std::vector<Case> cases = {
        {"an empty first line", "\nCz\n", {"No electrodes found in the list file."}, false},
        {"an empty file", "", {"No electrodes found in the list file."}, false},
        {"501 names", five01, {"Aborting! Too many electrodes in the list file."}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        // Output starts as "old" so each refusal can be shown to leave the file untouched.
        WriteTextFile(out, "old");
        WriteTextFile(list, c.names);
        TElectrMaker1 maker;
        EXPECT_FALSE(maker.ElectrodeListToCoordinates(list, out));
        EXPECT_EQ(ui.messages, c.messages);
        EXPECT_EQ(ReadWholeFile(out), "old");
    }
    // 500 names are taken.
    ui.messages.clear();
    WriteTextFile(list, five00);
    TElectrMaker1 maker;
    EXPECT_TRUE(maker.ElectrodeListToCoordinates(list, out));
    // Only Cz matches, and each of the 499 X names gives one not-found message.
    EXPECT_EQ(ui.messages.size(), 499u);
    EXPECT_EQ(ReadWholeFile(out), "1\r\n" + SixElectrodeMniLines()[4] + "\r\n");
}

// The template pair is checked when the maker is built, so these errors come from the constructor.
// The message is expected to name the files involved.
TEST_F(MakerFixture, UnusableTemplatePairsAndOutputsAreRefused) {
    WriteTextFile(list, "Cz\n");
    const std::string mni = dir.File(LeadFieldElectrodesFile);
    const std::string sphere = dir.File("KavremundSphere-316-electrodes.sxyz");
    // Counts that differ.
    WriteTextFile(sphere, "1\n0 0 1 Cz\n");
    std::string e = MessageOf([&] { TElectrMaker1 maker; });
    EXPECT_NE(e.find(mni), std::string::npos) << e;
    EXPECT_NE(e.find(sphere), std::string::npos) << e;
    // More than 500 electrodes.
    std::string big = "501\n";
    for (int i = 0; i < 501; ++i) big += "0 0 1 E" + std::to_string(i) + "\n";
    WriteTextFile(mni, big);
    WriteTextFile(sphere, big);
    e = MessageOf([&] { TElectrMaker1 maker; });
    EXPECT_NE(e.find("500"), std::string::npos) << e;
    EXPECT_NE(e.find(mni), std::string::npos) << e;
    // The output may not replace the list.
    WriteSixElectrodePair(dir.Path());
    TElectrMaker1 maker;
    EXPECT_THROW(maker.ElectrodeListToCoordinates(list, list), StmxError);
    EXPECT_EQ(ReadWholeFile(list), "Cz\n");
}

// Leading and trailing blanks and control characters are trimmed, and only a to z are upper-cased,
// so \xe9 is kept. Both the old and new names of a temporal or parietal site map to the combined
// name, and CZ stays as it is.
TEST(MakerNamesTest, NamesAreTrimmedUpperCasedAndAliased) {
    EXPECT_EQ(MakerName(" \tfp1z\x01 "), "FP1Z");
    EXPECT_EQ(MakerName("t7/t3"), "T7/T3");
    EXPECT_EQ(MakerName("\xe9z"), "\xe9Z");  // letters a to z only
    const std::pair<const char*, const char*> aliases[] = {{"T3", "T7/T3"}, {"T7", "T7/T3"}, {"T4", "T8/T4"},
                                                           {"T8", "T8/T4"}, {"P7", "P7/T5"}, {"T5", "P7/T5"},
                                                           {"P8", "P8/T6"}, {"T6", "P8/T6"}, {"CZ", "CZ"}};
    for (const auto& [name, alias] : aliases) EXPECT_EQ(MakerAlias(name), alias);
}
