// The file tree window's list operations: averages of a list, the
// difference of two averages, and the pairwise differences and means.
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "ExplorerFixture.h"
#include "BesideEvents.h"
#include "JobNotices.h"
#include "MemoLines.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxBlocks.h"
#include "TextInput.h"
#include "TextNum.h"
#include "WaitFor.h"
#include "uDefineDataType.h"
#include "uListOperands.h"
#include "uTree3.h"

namespace {

struct ListOperations : ExplorerFixture {
    THeadlessProgress progress;
    TTreeForm* tree = nullptr;
    std::string a, b;  // two folders

    void SetUp() override {
        ExplorerFixture::SetUp();
        Start();
        tree = w->TreeForm;
        tree->SetJobProgress(&progress);
        a = sys.File("A/");
        b = sys.File("B/");
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
    }
    void SetLists(const std::vector<std::string>& listA, const std::vector<std::string>& listB) {
        tree->MemoA->clear();
        tree->MemoB->clear();
        AppendMemoLines(tree->MemoA, listA);
        AppendMemoLines(tree->MemoB, listB);
    }
    void SetSizes(int ne, int nt) {
        tree->ListNE = ne;
        tree->ListNT = nt;
    }
};

// An EEG text of nt frames of ne values: value(f, e) = base + 10 f + e.
void WriteText(const std::string& file, int nt, int ne, float base) {
    TTextWriter t(file);
    for (int f = 1; f <= nt; ++f) {
        for (int e = 1; e <= ne; ++e) t.PutSci(base + 10.0f * f + e);
        t.EndLine();
    }
    t.Commit();
}

std::vector<double> Numbers(const std::string& file) { return ReadAllNumbers(file); }

// A source-image file of `frames` frames, every value v.
void WriteConstStmx(const std::string& file, int frames, float v) {
    WriteFloatFile(file, std::vector<float>(static_cast<size_t>(frames) * 6239, v));
}

// A cross-spectrum file: n files, 3 electrodes, 2 matrices, all values v.
void WriteConstCrss(const std::string& file, float n, float v) {
    std::vector<float> values = {n, 3, 256, 256, 2, 3, 128, 1, 3, 0.5f};
    values.resize(10 + 2 * 9, v);
    WriteFloatFile(file, values);
}

// Blocks of `frames` frames while it lives: small files read in several.
struct TBlockFrames {
    explicit TBlockFrames(int frames) { SetStmxBlockFrames(frames); }
    ~TBlockFrames() { SetStmxBlockFrames(0); }
};

// Answers the data-type dialog with `kind` once it is shown.
std::unique_ptr<TAnswerModal> AnswerDataType(QRadioButton* TDefineDataTypeForm::*button) {
    return std::make_unique<TAnswerModal>(DefineDataTypeForm, [button] {
        (DefineDataTypeForm->*button)->setChecked(true);
        DefineDataTypeForm->ToolButton1Click();
    });
}

TEST_F(ListOperations, PairDifferencesAndMeansOverTwoFoldersAndAStop) {
    WriteText(a + "s1.txt", 3, 2, 100);
    WriteText(a + "s2.txt", 3, 2, 200);
    WriteText(b + "s1b.txt", 3, 2, 1);
    WriteText(b + "s2b.txt", 3, 2, 2);
    SetLists({a + "s1.txt", a + "s2.txt"}, {b + "s1b.txt", b + "s2b.txt"});
    SetSizes(2, 3);

    progress.StopAtStep(2);  // the second pair in work is left unwritten
    tree->AminusBiClick();
    EXPECT_EQ(ui.LastMessage(), StoppedJobMessage(StmxStopped(), {}, {b + "s1-Minus-s1b.txt"}));
    EXPECT_EQ(ui.kinds.back(), TMessageKind::Warning);
    EXPECT_TRUE(FileExists(b + "s1-Minus-s1b.txt"));
    EXPECT_FALSE(FileExists(b + "s2-Minus-s2b.txt"));
    // Each line a frame; every difference is 99 in the fixed form.
    const std::string line = FixedField(99) + FixedField(99) + "\r\n";
    EXPECT_EQ(ReadWholeFile(b + "s1-Minus-s1b.txt"), line + line + line);
    EXPECT_EQ(progress.ShowStop, true);

    THeadlessProgress again;
    tree->SetJobProgress(&again);
    tree->AplusBiClick();
    EXPECT_EQ(ui.LastMessage(), "Last [(Ai+Bi)/2] saved to: " + b + "s2-Plus-s2b.txt");
    const std::vector<double> mean = Numbers(b + "s2-Plus-s2b.txt");
    ASSERT_EQ(mean.size(), 6u);
    EXPECT_EQ(mean[0], (211 + 13) / 2.0);  // frame 1, electrode 1
    EXPECT_EQ(mean[5], (232 + 34) / 2.0);
    EXPECT_TRUE(FileExists(b + "s1-Plus-s1b.txt"));
    EXPECT_EQ(again.Steps, 2);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ListOperations, PairChecksAndNames) {
    WriteText(a + "x.txtA.txt", 2, 2, 10);
    WriteText(b + "y.txt", 2, 2, 5);
    SetSizes(2, 2);
    struct Case {
        std::vector<std::string> listA, listB;
        std::string message;
    } cases[] = {
        {{a + "x.txtA.txt"}, {b + "y.txt", b + "z.txt"},
         "Lists A and B have different # of lines.\r\nMake sure files in A and B are paired."},
        {{}, {}, "No files."},
        {{""}, {""}, "List A is empty."},
        {{a + "1.crss"}, {b + "2.crss"}, "No subtraction for cross spectra allowed here (List A)."},
        {{a + "1.txt"}, {b + "2.crss"}, "No subtraction for cross spectra allowed here (List B)."},
        {{a + "1.txt"}, {b + "2.stmx"}, "Files types in Lists A and B are different."},
        {{a + "gone.txt"}, {b + "y.txt"}, "No valid files!\n" + a + "gone.txt: not found, skipped"},
        {{a + "gone.txt"}, {b + "gone.txt"}, "No valid files!"},
        // Only Ai's final extension goes.
        {{a + "x.txtA.txt"}, {b + "y.txt"}, "Last (Ai-Bi) saved to: " + b + "x.txtA-Minus-y.txt"},
    };
    for (const Case& c : cases) {
        SetLists(c.listA, c.listB);
        ui.messages.clear();
        tree->AminusBiClick();
        EXPECT_EQ(ui.LastMessage(), c.message);
    }
    EXPECT_EQ(Numbers(b + "x.txtA-Minus-y.txt"), std::vector<double>(4, 5.0));
}

TEST_F(ListOperations, AverageOfTheDifferenceKeepsBothAveragesInOneFolder) {
    WriteText(a + "p.txt", 2, 2, 100);
    WriteText(a + "q.txt", 2, 2, 300);
    WriteText(a + "r.txt", 2, 2, 0);
    WriteText(a + "s.txt", 2, 2, 50);
    SetLists({a + "p.txt", a + "q.txt"}, {a + "r.txt", a + "s.txt"});
    SetSizes(2, 2);
    tree->aveAminusBClick();
    // List B's average is named apart from List A's, so the two differ.
    EXPECT_EQ(MemoLinesStd(tree->MemoA), std::vector<std::string>{a + "ave.txt"});
    EXPECT_EQ(MemoLinesStd(tree->MemoB), std::vector<std::string>{a + "ave-1.txt"});
    EXPECT_EQ(Numbers(a + "ave.txt")[0], 211);
    EXPECT_EQ(Numbers(a + "ave-1.txt")[0], 36);
    EXPECT_EQ(ui.LastMessage(), "Last (Ai-Bi) saved to: " + a + "ave-Minus-ave-1.txt");
    EXPECT_EQ(Numbers(a + "ave-Minus-ave-1.txt"), std::vector<double>(4, 175.0));
    EXPECT_EQ(tree->TreeFolder(), a.substr(0, a.size() - 1));
}

TEST_F(ListOperations, AFailedDifferenceOfAveragesNamesListAsAverageAsKept) {
    // List B's second file is a frame short: List A's average, written
    // before, is complete and stays, and the message names it as kept.
    WriteText(a + "p.txt", 2, 2, 100);
    WriteText(a + "q.txt", 2, 2, 300);
    WriteText(b + "r.txt", 2, 2, 0);
    WriteText(b + "s.txt", 1, 2, 50);
    SetLists({a + "p.txt", a + "q.txt"}, {b + "r.txt", b + "s.txt"});
    SetSizes(2, 2);
    tree->aveAminusB->click();
    EXPECT_EQ(ui.LastMessage(), "Too few numbers in " + b + "s.txt\r\n1 output written before the failure is complete "
                                "and kept:\r\n\r\n" + a + "ave.txt");
    EXPECT_EQ(ui.kinds.back(), TMessageKind::Error);
    EXPECT_EQ(Numbers(a + "ave.txt")[0], 211);  // as the two files give it
    EXPECT_FALSE(FileExists(b + "ave.txt"));
}

TEST_F(ListOperations, AListAverageGoesToTheFolderOfItsLastValidFile) {
    const std::string c = sys.File("C/");
    std::filesystem::create_directories(c);
    WriteConstStmx(a + "1.stmx", 2, 1);
    WriteConstStmx(b + "2.stmx", 2, 2);
    WriteConstStmx(c + "3.stmx", 2, 6);
    SetLists({a + "1.stmx", b + "2.stmx", "", c + "3.stmx", c + "missing.stmx"}, {});
    tree->aveAClick();
    EXPECT_EQ(ui.LastMessage(), "Average saved to: " + c + "ave.stmx\n" + c + "missing.stmx: not found, skipped");
    EXPECT_EQ(ReadFloatFile(c + "ave.stmx"), std::vector<float>(2 * 6239, 3.0f));

    // A file of another frame count ends the job with its message (the
    // program goes on), and no average is written.
    WriteConstStmx(c + "long.stmx", 3, 1);
    SetLists({}, {a + "1.stmx", c + "long.stmx"});
    std::filesystem::remove(c + "ave.stmx");
    tree->aveBClick();
    EXPECT_EQ(ui.LastMessage(), "Can't average sTOMIRA files unequal sizes. Aborting!");
    EXPECT_FALSE(FileExists(c + "ave.stmx"));
    EXPECT_TRUE(w->isEnabled());

    SetLists({a + "none.stmx"}, {});
    tree->aveAClick();
    EXPECT_EQ(ui.LastMessage(), "No valid files, no average!");
    SetLists({}, {});
    tree->aveBClick();
    EXPECT_EQ(ui.LastMessage(), "List B is empty.");
}

TEST_F(ListOperations, CrossSpectrumPairMeansAreWeightedByTheirFiles) {
    WriteConstCrss(a + "x.crss", 10, 1);
    WriteConstCrss(b + "y.crss", 30, 5);
    SetLists({a + "x.crss"}, {b + "y.crss"});
    tree->AplusBiClick();
    const std::vector<float> out = ReadFloatFile(b + "x-Plus-y.crss");
    ASSERT_EQ(out.size(), 28u);
    EXPECT_EQ(out[0], 40);  // the number of files behind the mean
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(out[i], ReadFloatFile(a + "x.crss")[i]) << i;
    for (size_t i = 10; i < 28; ++i) EXPECT_EQ(out[i], (10 * 1 + 30 * 5) / 40.0f);

    // A cross-spectrum of fewer than one file is refused.
    WriteConstCrss(b + "z.crss", 0, 5);
    SetLists({a + "x.crss"}, {b + "z.crss"});
    tree->AplusBiClick();
    EXPECT_EQ(ui.LastMessage(), "Wrong number of EEG files in cross-spectra file " + b + "z.crss");
    EXPECT_FALSE(FileExists(b + "x-Plus-z.crss"));
    // Other headers: the job ends with the averaging message.
    std::vector<float> other = ReadFloatFile(b + "y.crss");
    other[9] = 0.25f;
    WriteFloatFile(b + "w.crss", other);
    SetLists({a + "x.crss"}, {b + "w.crss"});
    tree->AplusBiClick();
    EXPECT_EQ(ui.LastMessage(), "Can't average Crss files unequal sizes. Aborting!");
    // A failure at the second pair: the first pair's mean stays, named.
    std::filesystem::remove(b + "x-Plus-y.crss");
    WriteConstCrss(a + "v.crss", 10, 1);
    SetLists({a + "x.crss", a + "v.crss"}, {b + "y.crss", b + "w.crss"});
    tree->AplusBiClick();
    EXPECT_EQ(ui.LastMessage(), "Can't average Crss files unequal sizes. Aborting!\r\n1 output written before the "
                                "failure is complete and kept:\r\n\r\n" + b + "x-Plus-y.crss");
    EXPECT_TRUE(FileExists(b + "x-Plus-y.crss"));
    EXPECT_FALSE(FileExists(b + "v-Plus-w.crss"));
}

TEST_F(ListOperations, MixedOrUnknownListsAskForTheirKind) {
    WriteConstStmx(a + "1.dat", 1, 2);
    WriteConstStmx(a + "2.dat", 1, 4);
    SetLists({a + "1.dat", a + "2.dat"}, {});
    auto answer = AnswerDataType(&TDefineDataTypeForm::Stmx);
    tree->aveAClick();
    EXPECT_TRUE(answer->Answered());
    EXPECT_EQ(ui.LastMessage(), "Average saved to: " + a + "ave.stmx");
    EXPECT_EQ(ReadFloatFile(a + "ave.stmx")[6238], 3.0f);
    // "None of the above" starts nothing.
    SetLists({a + "1.dat", a + "2.stmx"}, {});
    ui.messages.clear();
    answer = AnswerDataType(&TDefineDataTypeForm::None);
    tree->aveAClick();
    EXPECT_TRUE(answer->Answered());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(DefineDataTypeForm->DataKind, 0);
}

TEST_F(ListOperations, TextListsAskForTheirSizesFirst) {
    WriteText(a + "p.txt", 2, 2, 0);
    SetLists({a + "p.txt"}, {});
    Type({"0"});
    tree->aveAClick();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Click on button NE=0 and define number of electrodes"});
    EXPECT_EQ(tree->NeButt->text(), "NE=0");
    Type({"2", "2"});
    tree->aveAClick();
    EXPECT_EQ(tree->NeButt->text(), "NE=2");
    EXPECT_EQ(tree->NtButt->text(), "NT=2");
    EXPECT_EQ(ui.LastMessage(), "Average saved to: " + a + "ave.txt");
    // A text too short for its sizes ends the job with a message naming it.
    SetSizes(2, 3);
    tree->aveAClick();
    EXPECT_EQ(ui.LastMessage(), "Too few numbers in " + a + "p.txt");
}

// The files of a folder, sorted: what a job left there.
std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Replaces(const std::string& output, const std::string& input) {
    return "The output file " + output + " would replace the input file " + input + ". Nothing was done.";
}

TEST_F(ListOperations, NoOperationWritesOverAListedFile) {
    // A user's file named as an earlier pair's output, listed for a later
    // pair: the operation would write over it before reading it.
    WriteConstStmx(a + "a1.stmx", 2, 5);
    WriteConstStmx(b + "b1.stmx", 2, 2);
    WriteConstStmx(b + "a1-Minus-b1.stmx", 2, 7);
    WriteConstStmx(b + "a1-Plus-b1.stmx", 2, 8);
    WriteText(a + "t1.txt", 2, 2, 10);
    WriteText(b + "u1.txt", 2, 2, 1);
    WriteText(b + "t1-Minus-u1.txt", 2, 2, 3);
    WriteConstCrss(a + "c1.crss", 1, 1);
    WriteConstCrss(b + "d1.crss", 1, 3);
    WriteConstCrss(b + "c1-Plus-d1.crss", 2, 9);
    WriteConstStmx(a + "ave.stmx", 2, 4);  // a user's file of that name
    WriteConstStmx(a + "x.stmx", 2, 1);
    std::filesystem::create_symlink(b, sys.File("Blink"));
    SetSizes(2, 2);
    struct Case {
        const char* name;
        std::vector<std::string> listA, listB;
        QToolButton* TTreeForm::*button;
        std::string message;
    } cases[] = {
        {"(Ai-Bi)", {a + "a1.stmx", a + "a1.stmx"}, {b + "b1.stmx", b + "a1-Minus-b1.stmx"}, &TTreeForm::AminusBi,
         Replaces(b + "a1-Minus-b1.stmx", b + "a1-Minus-b1.stmx")},
        {"(Ai+Bi)/2", {a + "a1.stmx", a + "a1.stmx"}, {b + "b1.stmx", b + "a1-Plus-b1.stmx"}, &TTreeForm::AplusBi,
         Replaces(b + "a1-Plus-b1.stmx", b + "a1-Plus-b1.stmx")},
        {"another spelling of the folder",
         {a + "a1.stmx", a + "a1.stmx"},
         {b + "b1.stmx", sys.File("Blink/./a1-Minus-b1.stmx")},
         &TTreeForm::AminusBi,
         Replaces(b + "a1-Minus-b1.stmx", sys.File("Blink/./a1-Minus-b1.stmx"))},
        {"texts", {a + "t1.txt", a + "t1.txt"}, {b + "u1.txt", b + "t1-Minus-u1.txt"}, &TTreeForm::AminusBi,
         Replaces(b + "t1-Minus-u1.txt", b + "t1-Minus-u1.txt")},
        {"cross-spectra", {a + "c1.crss", a + "c1.crss"}, {b + "d1.crss", b + "c1-Plus-d1.crss"},
         &TTreeForm::AplusBi, Replaces(b + "c1-Plus-d1.crss", b + "c1-Plus-d1.crss")},
        {"ave(A)", {a + "ave.stmx", a + "x.stmx"}, {}, &TTreeForm::aveA, Replaces(a + "ave.stmx", a + "ave.stmx")},
        // List A's average would replace a file List B has still to read.
        {"ave(A)-ave(B)", {a + "x.stmx"}, {a + "ave.stmx", b + "b1.stmx"}, &TTreeForm::aveAminusB,
         Replaces(a + "ave.stmx", a + "ave.stmx")},
    };
    const std::vector<std::string> filesA = FolderFiles(a), filesB = FolderFiles(b);
    const std::string userFile = ReadWholeFile(b + "a1-Minus-b1.stmx"), userAve = ReadWholeFile(a + "ave.stmx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLists(c.listA, c.listB);
        ui.messages.clear();
        (tree->*c.button)->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        // Nothing written, nothing replaced.
        EXPECT_EQ(FolderFiles(a), filesA);
        EXPECT_EQ(FolderFiles(b), filesB);
        EXPECT_TRUE(ReadWholeFile(b + "a1-Minus-b1.stmx") == userFile);
        EXPECT_TRUE(ReadWholeFile(a + "ave.stmx") == userAve);
        EXPECT_EQ(progress.Starts, 0) << "refused before the job starts";
        EXPECT_TRUE(w->isEnabled());
    }
    // An earlier run's output that is not listed is replaced, as before.
    SetLists({a + "a1.stmx"}, {b + "b1.stmx"});
    tree->AminusBi->click();
    EXPECT_EQ(ui.LastMessage(), "Last (Ai-Bi) saved to: " + b + "a1-Minus-b1.stmx");
    EXPECT_EQ(ReadFloatFile(b + "a1-Minus-b1.stmx"), std::vector<float>(2 * 6239, 3.0f));
}

TEST_F(ListOperations, TwoPairsThatWouldWriteOneFileAreRefused) {
    // Two subjects' files of one name in two folders, each paired with one
    // List B file: both pairs' outputs would be the same file.
    const std::string pd = sys.File("pd/"), pc = sys.File("pc/"), pb = sys.File("pb/");
    for (const std::string& f : {pd, pc, pb}) std::filesystem::create_directories(f);
    WriteConstStmx(pd + "a1.stmx", 2, 5);
    WriteConstStmx(pc + "a1.stmx", 2, 9);
    WriteConstStmx(pb + "y1.stmx", 2, 1);
    std::filesystem::create_symlink(pb, sys.File("pblink"));
    const std::string other = sys.File("pblink/./y1.stmx");
    struct Case {
        const char* name;
        std::vector<std::string> listB;
        QToolButton* TTreeForm::*button;
        std::string output;  // the second pair's, as named
    } cases[] = {
        {"(Ai-Bi)", {pb + "y1.stmx", pb + "y1.stmx"}, &TTreeForm::AminusBi, pb + "a1-Minus-y1.stmx"},
        {"(Ai+Bi)/2", {pb + "y1.stmx", pb + "y1.stmx"}, &TTreeForm::AplusBi, pb + "a1-Plus-y1.stmx"},
        {"List B's file in another spelling", {pb + "y1.stmx", other}, &TTreeForm::AminusBi,
         sys.File("pblink/./a1-Minus-y1.stmx")},
    };
    const std::vector<std::string> before = FolderFiles(pb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLists({pd + "a1.stmx", pc + "a1.stmx"}, c.listB);
        ui.messages.clear();
        (tree->*c.button)->click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{"The files " + pd + "a1.stmx and " + pc +
                                                        "a1.stmx would both be written to " + c.output +
                                                        ". Nothing was done."});
        EXPECT_EQ(FolderFiles(pb), before) << "nothing written";
        EXPECT_EQ(progress.Starts, 0) << "refused before the job starts";
    }
    // One pair listed twice writes the same file twice, as the utilities do.
    SetLists({pd + "a1.stmx", pd + "a1.stmx"}, {pb + "y1.stmx", pb + "y1.stmx"});
    tree->AminusBi->click();
    EXPECT_EQ(ui.LastMessage(), "Last (Ai-Bi) saved to: " + pb + "a1-Minus-y1.stmx");
    EXPECT_EQ(ReadFloatFile(pb + "a1-Minus-y1.stmx"), std::vector<float>(2 * 6239, 4.0f));
}

// A pair list that a failure ends at its second pair: the first pair's
// output is complete and named as kept, and the pairs after the failing one
// whose two files exist are named as not tried, List A's file and List B's.
TEST_F(ListOperations, AFailedPairListNamesThePairsKeptAndThePairsNotTried) {
    SetSizes(2, 3);
    for (const char* n : {"1", "3", "4"}) WriteText(a + "a" + n + ".txt", 3, 2, 100);
    WriteText(a + "a2.txt", 2, 2, 100);  // a frame short
    for (const char* n : {"1", "2", "3", "4"}) WriteText(b + "b" + n + ".txt", 3, 2, 1);
    const std::string failure = "Too few numbers in " + a + "a2.txt";
    const std::string kept = b + "a1-Minus-b1.txt";
    struct Case {
        const char* what;
        std::vector<std::string> gone;  // before the job
        std::string message;
    } cases[] = {
        {"four pairs", {},
         failure + "\r\n1 output written before the failure is complete and kept.\r\n2 pairs were not tried.\r\n"
                   "\r\nWritten before the failure:\r\n" + kept + "\r\nNot tried:\r\n" + a + "a3.txt and " + b +
                   "b3.txt\r\n" + a + "a4.txt and " + b + "b4.txt"},
        {"the last pair without its List B file", {b + "b4.txt"},
         failure + "\r\n1 output written before the failure is complete and kept.\r\n1 pair was not tried.\r\n"
                   "\r\nWritten before the failure:\r\n" + kept + "\r\nNot tried:\r\n" + a + "a3.txt and " + b +
                   "b3.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : c.gone) std::filesystem::remove(f);
        SetLists({a + "a1.txt", a + "a2.txt", a + "a3.txt", a + "a4.txt"},
                 {b + "b1.txt", b + "b2.txt", b + "b3.txt", b + "b4.txt"});
        tree->AminusBi->click();
        EXPECT_EQ(ui.LastMessage(), c.message);
        EXPECT_EQ(ui.kinds.back(), TMessageKind::Error);
        EXPECT_TRUE(FileExists(kept));
        for (const char* n : {"2", "3", "4"}) EXPECT_FALSE(FileExists(b + "a" + n + "-Minus-b" + n + ".txt")) << n;
        EXPECT_TRUE(w->isEnabled());
    }
}

// A Stop read between pairs looks once at all the pairs left, beside the
// job's events: the events run once or so for the look, not once per pair
// (each look of its own lets them run before it starts).
TEST_F(ListOperations, AStopBetweenPairsLooksAtThePairsLeftAtOnce) {
    SetSizes(2, 2);
    constexpr int Left = 120;
    // The first pair has neither file: nothing runs the events but the look.
    std::vector<std::string> listA = {a + "gone.txt"}, listB = {b + "gone.txt"};
    for (int i = 1; i <= Left; ++i) {
        const std::string n = std::to_string(i);
        WriteText(a + "a" + n + ".txt", 2, 2, 1);
        WriteText(b + "b" + n + ".txt", 2, 2, 1);
        listA.push_back(a + "a" + n + ".txt");
        listB.push_back(b + "b" + n + ".txt");
    }
    SetLists(listA, listB);
    // Stop at the first pair: read after it, with every other pair left.
    THeadlessProgress pressed;
    pressed.StopAtStep(1);
    int runsAfterTheStop = 0;
    pressed.OnEventsRun = [&] { runsAfterTheStop += pressed.Stopped() ? 1 : 0; };
    tree->SetJobProgress(&pressed);
    const auto start = std::chrono::steady_clock::now();
    tree->AminusBi->click();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    tree->SetJobProgress(&progress);
    EXPECT_EQ(ui.LastMessage(), "You forced a Stop!\n" + a + "gone.txt: not found, skipped\n" + b +
                                    "gone.txt: not found, skipped");
    EXPECT_GE(runsAfterTheStop, 1) << "the look runs beside the job's events";
    // A look per pair lets the events run once per pair at least; one look
    // lets them run once a turn while it lasts, however slow the machine.
    const long turns = 2 + static_cast<long>(elapsed / BesideEventsInterval);
    EXPECT_LT(runsAfterTheStop, std::max<long>(Left / 2, turns)) << "one look for all the pairs left";
    EXPECT_EQ(pressed.Steps, 1);
    EXPECT_EQ(FolderFiles(b).size(), static_cast<size_t>(Left)) << "nothing written";
}

TEST_F(ListOperations, AStopThatLeavesNothingOutEndsAsAFinishedJob) {
    // Stop pressed during the last item is read after it: every output is
    // written and whole, and the job ends as a finished one that says the
    // Stop came after its last output. Pressed during the first of two, it
    // leaves the second out.
    WriteConstStmx(a + "a1.stmx", 2, 5);
    WriteConstStmx(a + "a2.stmx", 2, 7);
    WriteConstStmx(b + "b1.stmx", 2, 1);
    WriteConstStmx(b + "b2.stmx", 2, 2);
    WriteText(a + "t1.txt", 2, 2, 10);
    WriteText(a + "t2.txt", 2, 2, 20);
    SetSizes(2, 2);
    struct Case {
        const char* name;
        std::vector<std::string> listA, listB;
        QToolButton* TTreeForm::*button;
        int stopAtStep;
        std::string message;
        std::vector<std::string> written;
    } cases[] = {
        // The output in work at the Stop is not written; the job ends as a
        // finished one only when nothing is left.
        {"(Ai-Bi), Stop in the last pair", {a + "a1.stmx", a + "a2.stmx"}, {b + "b1.stmx", b + "b2.stmx"},
         &TTreeForm::AminusBi, 2, StoppedJobMessage(StmxStopped(), {}, {b + "a1-Minus-b1.stmx"}), {b + "a1-Minus-b1.stmx"}},
        {"(Ai-Bi), Stop in the first pair", {a + "a1.stmx", a + "a2.stmx"}, {b + "b1.stmx", b + "b2.stmx"},
         &TTreeForm::AminusBi, 1, "You forced a Stop!", {}},
        {"(Ai-Bi), Stop at a blank line after the last pair", {a + "a1.stmx", a + "a2.stmx", ""},
         {b + "b1.stmx", b + "b2.stmx", ""}, &TTreeForm::AminusBi, 3,
         "Last (Ai-Bi) saved to: " + b + "a2-Minus-b2.stmx\n" + StopAfterLastOutputNotice,
         {b + "a1-Minus-b1.stmx", b + "a2-Minus-b2.stmx"}},
        {"(Ai+Bi)/2, Stop in the only pair", {a + "a1.stmx"}, {b + "b1.stmx"}, &TTreeForm::AplusBi, 1,
         "You forced a Stop!", {}},
        {"ave(A) of texts, Stop in the last file", {a + "t1.txt", a + "t2.txt"}, {}, &TTreeForm::aveA, 2,
         "You forced a Stop!", {}},
        {"ave(A) of texts, Stop at a blank line after the last file: the average is in work",
         {a + "t1.txt", a + "t2.txt", ""}, {}, &TTreeForm::aveA, 3, "You forced a Stop!", {}},
        {"ave(A) of texts, Stop in the first file", {a + "t1.txt", a + "t2.txt"}, {}, &TTreeForm::aveA, 1,
         "You forced a Stop!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"a1-Minus-b1.stmx", "a2-Minus-b2.stmx", "a1-Plus-b1.stmx"})
            std::filesystem::remove(b + f);
        std::filesystem::remove(a + "ave.txt");
        THeadlessProgress pressed;
        pressed.StopAtStep(c.stopAtStep);
        tree->SetJobProgress(&pressed);
        SetLists(c.listA, c.listB);
        (tree->*c.button)->click();
        EXPECT_EQ(ui.LastMessage(), c.message);
        for (const std::string& f : {b + "a1-Minus-b1.stmx", b + "a2-Minus-b2.stmx", b + "a1-Plus-b1.stmx", a + "ave.txt"})
            EXPECT_EQ(FileExists(f), std::find(c.written.begin(), c.written.end(), f) != c.written.end()) << f;
        for (const std::string& f : c.written) {
            EXPECT_TRUE(FileExists(f)) << f;
            if (f.ends_with(".stmx")) {
                EXPECT_EQ(FileSizeOf(f), 2 * 6239 * 4) << "whole: " << f;
            }
        }
        for (const std::string& folder : {a, b})
            for (const std::string& f : FolderFiles(folder))
                EXPECT_EQ(f.find(".part-"), std::string::npos) << "a partial file: " << f;
        EXPECT_TRUE(w->isEnabled());
    }
    tree->SetJobProgress(&progress);
}

TEST_F(ListOperations, FilesNotFoundAtTheirTurnAreNamed) {
    for (const char* n : {"a1", "a2", "a4"}) WriteConstStmx(a + n + ".stmx", 3, 5);
    for (const char* n : {"b1", "b2", "b3"}) WriteConstStmx(b + n + ".stmx", 3, 1);
    // Line 2's b2 is deleted while the first pair runs; line 3 is blank; a3
    // and b4 never existed.
    SetLists({a + "a1.stmx", a + "a2.stmx", "", a + "a3.stmx", a + "a4.stmx"},
             {b + "b1.stmx", b + "b2.stmx", "", b + "b3.stmx", b + "b4.stmx"});
    progress.OnEventsRun = [&] { std::filesystem::remove(b + "b2.stmx"); };
    tree->AminusBi->click();
    progress.OnEventsRun = nullptr;
    EXPECT_EQ(ui.LastMessage(), "Last (Ai-Bi) saved to: " + b + "a1-Minus-b1.stmx\n" + b +
                                    "b2.stmx: not found, skipped\n" + a + "a3.stmx: not found, skipped\n" + b +
                                    "b4.stmx: not found, skipped");
    EXPECT_EQ(FolderFiles(b), (std::vector<std::string>{"a1-Minus-b1.stmx", "b1.stmx", "b3.stmx"}));

    // A list average of texts: a file deleted while the first is read.
    WriteText(a + "p.txt", 2, 2, 1);
    WriteText(a + "q.txt", 2, 2, 3);
    WriteText(a + "r.txt", 2, 2, 5);
    SetSizes(2, 2);
    SetLists({a + "p.txt", a + "q.txt", a + "r.txt", ""}, {});
    progress.OnEventsRun = [&] { std::filesystem::remove(a + "q.txt"); };
    tree->aveA->click();
    progress.OnEventsRun = nullptr;
    EXPECT_EQ(ui.LastMessage(), "Average saved to: " + a + "ave.txt\n" + a + "q.txt: not found, skipped");
    EXPECT_EQ(Numbers(a + "ave.txt")[0], 14);  // (11 + 17) / 2: p and r
    // A stopped job names those before the stop.
    SetLists({a + "gone.txt", a + "p.txt", a + "r.txt"}, {});
    progress.StopAtStep(2);
    tree->aveA->click();
    progress.StopAtStep(0);
    EXPECT_EQ(ui.LastMessage(), "You forced a Stop!\n" + a + "gone.txt: not found, skipped");
}

TEST_F(ListOperations, SourceImagesAreReadInBlocksWithEventsAndStopInsideAFile) {
    TBlockFrames blocks(2);
    for (int i = 1; i <= 2; ++i) {
        WriteConstStmx(a + "a" + std::to_string(i) + ".stmx", 9, 10.0f * i);
        WriteConstStmx(b + "b" + std::to_string(i) + ".stmx", 9, 1.0f * i);
    }
    SetLists({a + "a1.stmx", a + "a2.stmx"}, {b + "b1.stmx", b + "b2.stmx"});
    // Events run in every block of a pair (5 blocks of 2 frames, two files).
    tree->AplusBi->click();
    EXPECT_EQ(ui.LastMessage(), "Last [(Ai+Bi)/2] saved to: " + b + "a2-Plus-b2.stmx");
    EXPECT_EQ(ReadFloatFile(b + "a1-Plus-b1.stmx"), std::vector<float>(9 * 6239, 5.5f));
    EXPECT_GE(progress.EventRuns, 2 * 10);
    // Stop pressed inside the second pair: it is left unwritten between its
    // blocks, the first pair's file stays.
    std::filesystem::remove(b + "a1-Plus-b1.stmx");
    std::filesystem::remove(b + "a2-Plus-b2.stmx");
    progress.OnEventsRun = [&] {
        if (FileExists(b + "a1-Minus-b1.stmx")) progress.StopAtEventRun(progress.EventRuns + 1);
    };
    tree->AminusBi->click();
    progress.OnEventsRun = nullptr;
    EXPECT_EQ(ui.LastMessage(), StoppedJobMessage(StmxStopped(), {}, {b + "a1-Minus-b1.stmx"}));
    EXPECT_EQ(ReadFloatFile(b + "a1-Minus-b1.stmx"), std::vector<float>(9 * 6239, 9.0f));
    EXPECT_FALSE(FileExists(b + "a2-Minus-b2.stmx"));
    for (const std::string& f : FolderFiles(b)) EXPECT_EQ(f.find(".part-"), std::string::npos) << f;

    // A list average reads its files together: one step per line as it goes,
    // events in every block; a Stop inside writes nothing.
    progress.StopAtEventRun(0);
    SetLists({a + "a1.stmx", a + "a2.stmx", b + "b1.stmx"}, {});
    progress.StopAtEventRun(4);
    tree->aveA->click();
    EXPECT_EQ(ui.LastMessage(), "You forced a Stop!");
    EXPECT_FALSE(FileExists(b + "ave.stmx"));
    progress.StopAtEventRun(0);
    tree->aveA->click();
    EXPECT_EQ(ui.LastMessage(), "Average saved to: " + b + "ave.stmx");
    EXPECT_EQ(ReadFloatFile(b + "ave.stmx"), std::vector<float>(9 * 6239, 31.0f / 3));
    EXPECT_EQ(progress.Steps, 3);
    EXPECT_GE(progress.EventRuns, 3 * 5);
    EXPECT_TRUE(w->isEnabled());

    // Pressed once the gauge has taken its last step (a third of the work
    // is still to do), the Stop is read at the next block all the same.
    std::filesystem::remove(b + "ave.stmx");
    progress.OnEventsRun = [&] {
        if (progress.Steps == 3) progress.StopAtEventRun(progress.EventRuns + 1);
    };
    tree->aveA->click();
    progress.OnEventsRun = nullptr;
    progress.StopAtEventRun(0);
    EXPECT_EQ(ui.LastMessage(), "You forced a Stop!");
    EXPECT_FALSE(FileExists(b + "ave.stmx"));
    for (const std::string& f : FolderFiles(b)) EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
}

TEST(PairOutputName, DropsOnlyTheFinalExtensionOfAi) {
    EXPECT_EQ(PairOutputName("/a/x.txtA.txt", "/b/y.txt", "-Minus-"), "/b/x.txtA-Minus-y.txt");
    EXPECT_EQ(PairOutputName("/a/s1.stmx", "/b/s1b.stmx", "-Plus-"), "/b/s1-Plus-s1b.stmx");
    EXPECT_EQ(PairOutputName("/a.v/subject", "/b/c.crss", "-Plus-"), "/b/subject-Plus-c.crss");
}

}  // namespace
