// The file tree window's list operations: averages of a list, the
// difference of two averages, and the pairwise differences and means.
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "ExplorerFixture.h"
#include "MemoLines.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "TextNum.h"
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

// Answers the data-type dialog with `kind` once it is shown.
void AnswerDataType(QRadioButton* TDefineDataTypeForm::*button) {
    QTimer::singleShot(0, [button] {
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

    progress.StopAtStep(1);
    tree->AminusBiClick();
    EXPECT_EQ(ui.LastMessage(), "You forced a Stop!");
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
}

TEST_F(ListOperations, MixedOrUnknownListsAskForTheirKind) {
    WriteConstStmx(a + "1.dat", 1, 2);
    WriteConstStmx(a + "2.dat", 1, 4);
    SetLists({a + "1.dat", a + "2.dat"}, {});
    AnswerDataType(&TDefineDataTypeForm::Stmx);
    tree->aveAClick();
    EXPECT_EQ(ui.LastMessage(), "Average saved to: " + a + "ave.stmx");
    EXPECT_EQ(ReadFloatFile(a + "ave.stmx")[6238], 3.0f);
    // "None of the above" starts nothing.
    SetLists({a + "1.dat", a + "2.stmx"}, {});
    ui.messages.clear();
    AnswerDataType(&TDefineDataTypeForm::None);
    tree->aveAClick();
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

TEST(PairOutputName, DropsOnlyTheFinalExtensionOfAi) {
    EXPECT_EQ(PairOutputName("/a/x.txtA.txt", "/b/y.txt", "-Minus-"), "/b/x.txtA-Minus-y.txt");
    EXPECT_EQ(PairOutputName("/a/s1.stmx", "/b/s1b.stmx", "-Plus-"), "/b/s1-Plus-s1b.stmx");
    EXPECT_EQ(PairOutputName("/a.v/subject", "/b/c.crss", "-Plus-"), "/b/subject-Plus-c.crss");
}

}  // namespace
