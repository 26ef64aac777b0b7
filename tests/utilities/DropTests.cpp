// What drops from the shell browser add to the pages' lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileNames.h"
#include "ScriptedUI.h"
#include "TestFiles.h"
#include "uBrowseFolder3.h"
#include "uDropFiles.h"
#include "uPageKit.h"

namespace {
struct DropFixture : ::testing::Test {
    TTempDir dir;
    std::string d;
    void SetUp() override {
        d = dir.Path();
        // create_directories makes both sub and sub/deeper in one call; the files below cannot be
        // written until their folders exist.
        std::filesystem::create_directories(d + "sub/deeper");
        for (const char* f : {"a.txt", "b.TXT", "c.asc", "sub/d.txt", "sub/deeper/e.txt", "sub/f.asc"})
            WriteTextFile(d + f, "1\n");
    }
};
}  // namespace

// Only the part after the last dot is kept and turned into "*.ext", so "name.v1.asc" gives
// "*.asc". A mask with no dot, or an empty one, gives "*".
TEST(DropMaskTest, OnlyTheExtensionOfTheMaskCounts) {
    EXPECT_EQ(DropMask("*.txt"), "*.txt");
    EXPECT_EQ(DropMask("subj*.stmx"), "*.stmx");
    EXPECT_EQ(DropMask("name.v1.asc"), "*.asc");
    EXPECT_EQ(DropMask("*"), "*");
    EXPECT_EQ(DropMask(""), "*");
}

// Tree drops search the folder d, and List drops use the selection. b.TXT matching "*.txt" shows
// the extension is compared without regard to case. With subfolders on, a folder's own files come
// before the files in its subfolders.
TEST_F(DropFixture, TreeAndListDropsFollowMaskAndSubfolders) {
    struct Case {
        const char* what;
        TDropSource source;
        std::vector<TShellItem> selection;
        std::string mask;
        bool subfolders;
        std::vector<std::string> expected;
    };
    // The "x.txt" case shows that only the mask's extension matters: c.asc is dropped, and the two
    // .txt files keep the order they had in the list, not alphabetical order.
    std::vector<Case> cases = {
        {"tree, own files only", TDropSource::Tree, {}, "*.txt", false, {d + "a.txt", d + "b.TXT"}},
        {"tree with subfolders", TDropSource::Tree, {}, "*.txt", true,
         {d + "a.txt", d + "b.TXT", d + "sub/d.txt", d + "sub/deeper/e.txt"}},
        {"tree, mask without a dot takes every file", TDropSource::Tree, {}, "*", false,
         {d + "a.txt", d + "b.TXT", d + "c.asc"}},
        {"list folder ignored without subfolders", TDropSource::List, {{d + "sub", true}}, "*.txt", false, {}},
        {"list folder searched with subfolders", TDropSource::List, {{d + "sub", true}}, "*.txt", true,
         {d + "sub/d.txt", d + "sub/deeper/e.txt"}},
        {"list files filtered by the mask, in list order", TDropSource::List,
         {{d + "c.asc", false}, {d + "b.TXT", false}, {d + "a.txt", false}}, "x.txt", false,
         {d + "b.TXT", d + "a.txt"}},
        {"other sources add nothing", TDropSource::Other, {{d + "a.txt", false}}, "*.txt", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DroppedFileNames(c.source, d, c.selection, c.mask, c.subfolders), c.expected);
    }
}

// A name comes back only for a List drop of exactly one item that is not a folder. Two items, a
// single folder, or a Tree source all give "".
TEST(SingleDropTest, OnlyOneFileFromTheListIsTaken) {
    std::vector<TShellItem> one = {{"/x/a.sxyz", false}};
    std::vector<TShellItem> two = {{"/x/a.sxyz", false}, {"/x/b.sxyz", false}};
    std::vector<TShellItem> folder = {{"/x/sub", true}};
    EXPECT_EQ(SingleDroppedName(TDropSource::List, one), "/x/a.sxyz");
    EXPECT_EQ(SingleDroppedName(TDropSource::List, two), "");
    EXPECT_EQ(SingleDroppedName(TDropSource::List, folder), "");
    EXPECT_EQ(SingleDroppedName(TDropSource::Tree, one), "");
}

// The extension is swapped for the new one. If that name exists, -1, -2, and so on are tried in
// turn, so with subj.spinv and subj-1.spinv present the result is subj-2.spinv.
TEST(NumberedNameTest, FirstFreeNameGetsACounter) {
    TTempDir dir;
    const std::string d = dir.Path();
    WriteTextFile(d + "subj.sxyz", "1\n");
    EXPECT_EQ(FirstFreeNumberedName(d + "subj.sxyz", ".spinv"), d + "subj.spinv");
    WriteTextFile(d + "subj.spinv", "");
    WriteTextFile(d + "subj-1.spinv", "");
    EXPECT_EQ(FirstFreeNumberedName(d + "subj.sxyz", ".spinv"), d + "subj-2.spinv");
}

// A false sixth argument turns the mask off, so c.asc is taken as well. The folder is still
// skipped because subfolders are off. The folder argument is "" because List drops read only the
// selection.
TEST_F(DropFixture, ListDropsMayTakeEverySelectedFile) {
    std::vector<TShellItem> selection = {{d + "a.txt", false}, {d + "c.asc", false}, {d + "sub", true}};
    EXPECT_EQ(DroppedFileNames(TDropSource::List, "", selection, "*.txt", false, false),
              (std::vector<std::string>{d + "a.txt", d + "c.asc"}));
    EXPECT_EQ(DroppedFileNames(TDropSource::List, "", selection, "*.txt", false),
              (std::vector<std::string>{d + "a.txt"}));
}

// An existing folder only gains a trailing slash. Anything else is cut back to the text up to its
// last slash, even when that folder is missing. Empty stays empty.
TEST_F(DropFixture, ChosenFoldersEndWithASlash) {
    struct {
        std::string chosen, expected;
    } cases[] = {
        {d + "sub", d + "sub/"},                  // an existing folder is taken whole
        {d + "sub/", d + "sub/"},
        {d + "sub/Folders", d + "sub/"},          // a proposed name inside it: its path part
        {d + "missing/x", d + "missing/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ChosenFolder(c.chosen), c.expected) << c.chosen;
}

// With no answer queued, the scripted dialog is cancelled, so the call returns false and leaves
// folder as it was. The queued {true, d + "sub"} answer is then returned with a slash added.
// folderChoices logs each call as "caption|start folder".
TEST_F(DropFixture, SelectFolderKeepsTheFolderOnCancel) {
    TScriptedUI ui;
    std::string folder = "unchanged";
    EXPECT_FALSE(SelectFolder("Select folder for saving images", d, folder));
    EXPECT_EQ(folder, "unchanged");
    ui.folderAnswers.push_back({true, d + "sub"});
    EXPECT_TRUE(SelectFolder("Select folder for saving images", d, folder));
    EXPECT_EQ(folder, d + "sub/");
    ASSERT_EQ(ui.folderChoices.size(), 2u);
    EXPECT_EQ(ui.folderChoices[1], "Select folder for saving images|" + d);
}
