// Pages "ROI maker 1", "ROI maker 2" and "ROI maker 3" on a synthetic voxel
// table, and the reader of their notes.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextBrowser>

#include "BinaryInput.h"
#include "FileNames.h"
#include "SynthSysDir.h"
#include "TextNum.h"
#include "uPageControl.h"
#include "uROI01.h"
#include "uRoiPages.h"
#include "uRtfNotes.h"
#include "UtilsFixture.h"

namespace {
// Collects the item texts in row order, so the comparisons also check the order of the lists.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// The synthetic areas numbered up to 47, formatted by AreaItem. Both Brodmann lists are expected
// to start with exactly these, in this order.
QStringList AllAreaItems() {
    QStringList items;
    for (int a : SynthAreas())
        if (a <= 47) items << QString::fromStdString(AreaItem(a));
    return items;
}

// Exactly one match is required. Because this ASSERT sits in a void helper, a failure returns from
// the helper only and the test goes on.
void SelectItem(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->setCurrentItem(found[0]);
}

struct TRoiCalls {
    std::vector<std::string> calls;
    std::vector<TAreaSet> sets;
};

// Each maker is replaced by a recorder that appends a pipe-joined line. The areas maker also keeps
// a copy of the sets it received, and nothing is written to disk.
TRoiEngines FakeRoiEngines(TRoiCalls& c) {
    TRoiEngines e;
    e.SingleVoxel = [&c](TProgress&, const std::string& s, const std::string& m, const std::string& b) {
        c.calls.push_back("single|" + s + "|" + m + "|" + b);
    };
    e.NearestSeed = [&c](TProgress&, const std::string& s, const std::string& m, const std::string& b) {
        c.calls.push_back("nearest|" + s + "|" + m + "|" + b);
    };
    e.Radius = [&c](TProgress&, const std::string& s, const std::string& m, const std::string& b, long double r) {
        // The radius is rendered through GeneralText; the test types " 12.5 " and expects 12.5
        // here.
        c.calls.push_back("radius|" + s + "|" + m + "|" + b + "|" + GeneralText(r));
    };
    e.FromBrodmannAreas = [&c](TProgress&, int n, const std::vector<TAreaSet>& sets, bool single, const std::string& m,
                               const std::string& b) {
        // single is printed as 0 or 1 through std::to_string.
        c.calls.push_back("areas|" + std::to_string(n) + "|" + std::to_string(single) + "|" + m + "|" + b);
        c.sets = sets;
    };
    e.FromUserCsv = [&c](TProgress&, const std::string& csv, const std::string& m, const std::string& b) {
        c.calls.push_back("csv|" + csv + "|" + m + "|" + b);
    };
    e.WriteBlankCsv = [&c](const std::string& f) { c.calls.push_back("blank|" + f); };
    return e;
}
}  // namespace

// Writes the synthetic voxel table into SysDir and loads it before any page is used, so every test
// here works on the same voxels.
struct RoiPagesFixture : UtilsWindowFixture {
    TRoiMaker1Page* p11 = nullptr;
    TRoiMaker2Page* p12 = nullptr;
    TRoiMaker3Page* p13 = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        WriteSynthVoxelTable(SysDir);
        LoadVoxelTable();
        p11 = w->RoiMaker1Page;
        p12 = w->RoiMaker2Page;
        p13 = w->RoiMaker3Page;
    }
    QString Q(const std::string& s) const { return QString::fromStdString(s); }
    std::string S(const QString& s) const { return s.toStdString(); }
    // Lists the data folder with its current entry count, selects the one file and drops it on the
    // field the way a drag from the shell list would.
    void DropOn(TSingleFileField* field, const std::string& name) {
        Browse(install->Data(), static_cast<int>(std::distance(std::filesystem::directory_iterator(install->Data()),
                                                               std::filesystem::directory_iterator())));
        Select({name});
        field->DropFrom(w->ShellListView1);
    }
    // The answer is queued before the click so that the count prompt opened by the button can take
    // it.
    void SetRoiCount(const std::string& typed) {
        ui.promptAnswers.push_back({true, typed});
        p12->NroibaButt->click();
    }
};

// ---------------------------------------------------------------- page 11

TEST_F(RoiPagesFixture, SeedsGiveTheRoiFilesBesideThem) {
    // Two synthetic voxels: (0, 0, 10) and (20, -30, 15).
    WriteTextFile(Data("seeds.txt"), "2\n0 0 10 Front\n21 -29 15\n");
    // Dropping the seeds proposes the output base seeds., which is the input name cut after its
    // dot.
    DropOn(p11->FnRoiSeedsTxt, "seeds.txt");
    EXPECT_EQ(S(p11->FnRoiOut1Txt->text()), Data("seeds."));
    p11->GoButt10->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    for (const char* suffix : {"-ROIcentroids.txt", "-ROI.csv", "-ROI.stmx"})
        EXPECT_TRUE(FileExists(Data(std::string("seeds") + suffix))) << suffix;
    // With no matrix named, no ROIspinv file is made, and no file is written under the bare base
    // name.
    EXPECT_FALSE(FileExists(Data("seeds.ROIspinv")));
    EXPECT_FALSE(FileExists(Data("seeds.")));
    EXPECT_EQ(FileSizeOf(Data("seeds-ROI.stmx")), (2 + 1) * 6239 * 4);  // a frame per ROI, then the centroid marks
    EXPECT_EQ(w->RefreshCount(), 1);

    // Two seeds nearest to one voxel: the maker's message and no file at all.
    for (const char* suffix : {"-ROIcentroids.txt", "-ROI.csv", "-ROI.stmx"})
        std::filesystem::remove(Data(std::string("seeds") + suffix));
    // Two seeds half a unit apart share their nearest voxel, which the real maker rejects before
    // writing any output.
    WriteTextFile(Data("seeds.txt"), "2\n0 0 10 A\n0.5 0 10 B\n");
    ui.messages.clear();
    p11->GoButt10Click();
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind from position 0 can only match at the start, so this checks the message's prefix.
    EXPECT_EQ(ui.messages[0].rfind("Aborting! Voxel# ", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("shared by two ROIs: 1 and 2"), std::string::npos) << ui.messages[0];
    for (const char* suffix : {"-ROIcentroids.txt", "-ROI.csv", "-ROI.stmx"})
        EXPECT_FALSE(FileExists(Data(std::string("seeds") + suffix))) << suffix;
    EXPECT_TRUE(w->isEnabled());
}

// The cases follow the order of the page's checks: seeds file, matrix if one is named, output,
// then the radius, which is checked only under the radius method.
TEST_F(RoiPagesFixture, SeedPageChecksItsEntriesInOrder) {
    TRoiCalls calls;
    p11->Engines = FakeRoiEngines(calls);
    WriteTextFile(Data("seeds.txt"), "1\n0 0 10\n");
    WriteTextFile(Data("m.spinv"), "m");
    struct Case {
        const char* what;
        std::string seeds, matrix, out, radius;
        bool radiusMethod;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no seeds file", Data("none.txt"), "", Data("o."), "", false,
         "Can't read input file with seeds for the ROIs " + Data("none.txt") + ": No such file or directory"},
        {"no seeds file named", "", "", Data("o."), "", false,
         "Can't read input file with seeds for the ROIs: no file named"},
        {"a named matrix that is missing", Data("seeds.txt"), Data("none.spinv"), Data("o."), "", false,
         "Can't read input file with sTOMIRA transformation matrix " + Data("none.spinv") +
             ": No such file or directory"},
        {"no output", Data("seeds.txt"), "", "", "", false, "Can't create file for ROIs: no output file name"},
        {"an output in a missing folder", Data("seeds.txt"), "", Data("gone/o.txt"), "", false,
         "Can't create file for ROIs: No such file or directory"},
        {"radius 0", Data("seeds.txt"), "", Data("o."), "0", true, "Incorrect radius"},
        {"radius not a number", Data("seeds.txt"), "", Data("o."), "abc", true, "Incorrect radius"},
        {"radius negative", Data("seeds.txt"), "", Data("o."), "-2", true, "Incorrect radius"},
        {"radius empty", Data("seeds.txt"), "", Data("o."), "", true, "Incorrect radius"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        p11->FnRoiSeedsTxt->setText(Q(c.seeds));
        p11->FnTMroiTxt->setText(Q(c.matrix));
        p11->FnRoiOut1Txt->setText(Q(c.out));
        p11->RadiusRoi1txt->setText(Q(c.radius));
        (c.radiusMethod ? p11->RadiusButt : p11->SingleButt)->click();
        // The radius entry is visible only when the radius method is chosen.
        EXPECT_EQ(p11->RadiusRoi1txt->isVisibleTo(p11), c.radiusMethod);
        p11->GoButt10Click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        // Every refusal of an entry must be shown as a warning.
        EXPECT_EQ(ui.kinds.back(), TMessageKind::Warning) << "a refusal of an entry";
    }
    EXPECT_TRUE(calls.calls.empty());

    // Each method calls its maker; the output becomes its base.
    p11->FnTMroiTxt->setText(Q(Data("m.spinv")));
    // With valid entries, out.txt is cut to out.; each maker receives that base and the field is
    // expected to show it afterwards.
    p11->FnRoiOut1Txt->setText(Q(Data("out.txt")));
    p11->RadiusRoi1txt->setText(" 12.5 ");
    // Single, All and Radius call the single-voxel, nearest-seed and radius makers, in that order.
    for (QRadioButton* method : {p11->SingleButt, p11->AllButt, p11->RadiusButt}) {
        method->click();
        p11->GoButt10Click();
    }
    const std::string args = Data("seeds.txt") + "|" + Data("m.spinv") + "|" + Data("out.");
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"single|" + args, "nearest|" + args, "radius|" + args + "|12.5"}));
    EXPECT_EQ(S(p11->FnRoiOut1Txt->text()), Data("out."));

    // One clear button empties all three file fields.
    p11->ClrSeedsFN1butt->click();
    EXPECT_EQ(p11->FnRoiSeedsTxt->text(), "");
    EXPECT_EQ(p11->FnTMroiTxt->text(), "");
    EXPECT_EQ(p11->FnRoiOut1Txt->text(), "");
}

TEST_F(RoiPagesFixture, OutputNamesComeFromTheSecondSaveDialog) {
    struct Case {
        QPushButton* button;
        TLabeledEdit* field;
    };
    for (const Case& c : {Case{p11->ClrRoiFN1butt, p11->FnRoiOut1Txt}, Case{p12->ClrRoiFN3butt, p12->FnRoiOut3Txt},
                          Case{p13->ChngRoi5, p13->FnRoiOut5}}) {
        ui.fileChoices.clear();
        ui.saveFileAnswers.push_back({true, Data("rois.v2.txt")});
        c.button->click();
        EXPECT_EQ(S(c.field->text()), Data("rois.v2."));
        ASSERT_EQ(ui.fileChoices.size(), 1u);
        EXPECT_EQ(ui.fileChoices[0].Filter, "Text files (*.txt)|*.txt|All files (*.*)|*.*");
        EXPECT_EQ(ui.fileChoices[0].FilterIndex, 2);
        EXPECT_EQ(ui.fileChoices[0].DefaultExt, "");
        c.button->click();  // cancelled
        EXPECT_EQ(S(c.field->text()), Data("rois.v2."));
    }
}

// ---------------------------------------------------------------- page 12

TEST_F(RoiPagesFixture, AreasMoveBetweenTheirListsAndTheRois) {
    // Both side lists start full and the count is 0, so adding an area is refused with a request
    // to set the count.
    EXPECT_EQ(Items(p12->ListBAleft), AllAreaItems());
    EXPECT_EQ(Items(p12->ListBAright), AllAreaItems());
    EXPECT_EQ(p12->NroibaButt->text(), "Number of ROIs (click here to change) = 0");
    p12->AddBAleft->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Set number of ROIs to some value greater than zero"});

    SetRoiCount("3");
    // The prompt is recorded as its title, range and current value joined by pipes.
    EXPECT_EQ(ui.prompts, std::vector<std::string>{"Number of ROIs|(1...84)|0"});
    EXPECT_EQ(p12->NroibaButt->text(), "Number of ROIs (click here to change) = 3");
    EXPECT_EQ(Items(p12->RoisList), QStringList({"ROI-01:", "ROI-02:", "ROI-03:"}));
    // With no ROI selected SelectedRoi is 0; later, with row 0 current, it is 1.
    EXPECT_EQ(p12->SelectedRoi(), 0);
    ui.messages.clear();
    p12->AddBAleft->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Select your target ROI"});
    p12->RoisList->setCurrentRow(0);
    p12->ListBAleft->setCurrentRow(-1);
    ui.messages.clear();
    p12->AddBAleft->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Select a Brodmann area"});

    ui.messages.clear();
    // Adding area 10 to ROI 1 removes it from the left list, and the next area, 11, takes over the
    // same row.
    SelectItem(p12->ListBAleft, "10");
    const int row10 = p12->ListBAleft->currentRow();
    p12->AddBAleft->click();
    EXPECT_EQ(S(p12->RoisList->item(0)->text()), "ROI-01: 10L");
    EXPECT_EQ(p12->ListBAleft->currentItem()->text(), "11");  // the next area, at the same position
    EXPECT_EQ(p12->ListBAleft->currentRow(), row10);
    SelectItem(p12->ListBAright, "10");
    p12->AddBAright->click();
    // The ROI text is expected to list 10R before 10L, and areas appear without leading zeros, so
    // 03 later shows as 3L.
    EXPECT_EQ(S(p12->RoisList->item(0)->text()), "ROI-01: 10R 10L");
    EXPECT_EQ(p12->SelectedRoi(), 1);
    EXPECT_FALSE(Items(p12->ListBAleft).contains("10"));
    EXPECT_FALSE(Items(p12->ListBAright).contains("10"));
    // The last area of a list: the selection moves up.
    SelectItem(p12->ListBAright, "47");
    p12->AddBAright->click();
    // Taking the last row of a list moves the selection up to the new last row, which is the
    // second-to-last of the full list.
    EXPECT_EQ(p12->ListBAright->currentItem()->text(), AllAreaItems()[AllAreaItems().size() - 2]);
    EXPECT_EQ(S(p12->RoisList->item(0)->text()), "ROI-01: 10R 10L 47R");
    SelectItem(p12->ListBAleft, "03");
    p12->RoisList->setCurrentRow(2);
    p12->AddBAleft->click();
    EXPECT_EQ(Items(p12->RoisList), QStringList({"ROI-01: 10R 10L 47R", "ROI-02:", "ROI-03: 3L"}));
    EXPECT_TRUE(ui.messages.empty());

    // Go with the second ROI empty.
    p12->FnRoiOut3Txt->setText(Q(Data("areas.txt")));
    // Go refuses while any ROI is empty and names the empty one by its 1-based number.
    p12->GoButt11Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"ROI number 2 is empty."});

    // Deleting ROI 1's areas puts them back in their places.
    p12->RoisList->setCurrentRow(0);
    // Every area of the selected ROI goes back to its list. The right list is full again, the left
    // list lacks only 03, which ROI 3 still holds, and ROI 1 stays selected.
    p12->DelBAright->click();
    EXPECT_EQ(Items(p12->RoisList), QStringList({"ROI-01:", "ROI-02:", "ROI-03: 3L"}));
    EXPECT_EQ(p12->SelectedRoi(), 1);
    EXPECT_EQ(Items(p12->ListBAright), AllAreaItems());
    QStringList left = AllAreaItems();
    left.removeAll("03");
    EXPECT_EQ(Items(p12->ListBAleft), left);
    ui.messages.clear();
    // A second delete on the now empty ROI is refused.
    p12->DelBAright->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The selectd ROI has no BAs to delete"});

    // A new count asks first; No keeps everything.
    ui.messages.clear();
    // No answer is queued, so the restart question gets No and the three ROIs remain.
    p12->NroibaButt->click();
    EXPECT_EQ(ui.questions, std::vector<std::string>{"This will restart your ROI definitions. Continue?"});
    EXPECT_EQ(p12->RoisList->count(), 3);
    // Clearing all asks too.
    p12->ClrRoi3Butt->click();
    EXPECT_EQ(ui.questions.back(), "Sure you want to clear all?");
    EXPECT_EQ(p12->RoisList->count(), 3);
    ui.answers.push_back(true);
    // With Yes queued, clearing empties the ROIs, resets the count and returns every area to its
    // list.
    p12->ClrRoi3Butt->click();
    EXPECT_EQ(p12->RoisList->count(), 0);
    EXPECT_EQ(w->RoiCount, 0);
    EXPECT_EQ(p12->NroibaButt->text(), "Number of ROIs (click here to change) = 0");
    EXPECT_EQ(Items(p12->ListBAleft), AllAreaItems());
    EXPECT_TRUE(w->RoiBaSets[3].none());
}

// Counts typed above 84 are clamped to 84, while non-numbers, 0 and negative values give 0. Each
// case queues a Yes for the restart question asked while ROIs exist.
TEST_F(RoiPagesFixture, RoiCountPromptIsClampedAndZeroIsRefusedAtGo) {
    struct Case {
        std::string typed;
        int count;
    };
    for (const Case& c : {Case{"100", 84}, Case{"abc", 0}, Case{"0", 0}, Case{"-3", 0}, Case{"84", 84}}) {
        SCOPED_TRACE(c.typed);
        ui.answers.push_back(true);  // the restart question, asked when ROIs exist
        SetRoiCount(c.typed);
        EXPECT_EQ(w->RoiCount, c.count);
        EXPECT_EQ(p12->RoisList->count(), c.count);
        ui.answers.clear();
    }
    // At count 84 the last item is ROI-84, so numbering starts at 1 and is two digits wide.
    EXPECT_EQ(S(p12->RoisList->item(83)->text()), "ROI-84:");
    ui.answers.push_back(true);
    SetRoiCount("0");
    ui.messages.clear();
    p12->FnRoiOut3Txt->setText(Q(Data("areas.txt")));
    // With an output set, a count of 0 is refused at Go.
    p12->GoButt11Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Set number of ROIs to some value greater than zero"});
    // The output check comes first.
    ui.messages.clear();
    p12->FnRoiOut3Txt->setText("");
    p12->GoButt11Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't create file for ROIs: no output file name"});
}

// Each TAreaSet holds bit n for right area n and bit n + 47 for left area n. Right 04 and left 04
// give bits 4 and 51 in ROI 1, and left 17 gives bit 64 in ROI 2.
TEST_F(RoiPagesFixture, AreaRoisGoToTheMaker) {
    TRoiCalls calls;
    p12->Engines = FakeRoiEngines(calls);
    WriteTextFile(Data("m.spinv"), "m");
    SetRoiCount("2");
    p12->RoisList->setCurrentRow(0);
    SelectItem(p12->ListBAright, "04");
    p12->AddBAright->click();
    SelectItem(p12->ListBAleft, "04");
    p12->AddBAleft->click();
    p12->RoisList->setCurrentRow(1);
    SelectItem(p12->ListBAleft, "17");
    p12->AddBAleft->click();
    DropOn(p12->FnTMroi3Txt, "m.spinv");
    // Dropping the matrix proposes m. as the output base while no output is set.
    EXPECT_EQ(S(p12->FnRoiOut3Txt->text()), Data("m."));
    p12->AllButt3->click();
    p12->GoButt11->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    // The areas maker receives count 2 and single 0, since AllButt3 was chosen.
    ASSERT_EQ(calls.calls, std::vector<std::string>{"areas|2|0|" + Data("m.spinv") + "|" + Data("m.")});
    ASSERT_EQ(calls.sets.size(), 2u);
    TAreaSet first, second;
    first.set(4).set(4 + 47);
    second.set(17 + 47);
    EXPECT_EQ(calls.sets[0], first);
    EXPECT_EQ(calls.sets[1], second);

    // With the real maker the files appear.
    p12->Engines = DefaultRoiEngines();
    p12->FnTMroi3Txt->setText("");
    p12->FnRoiOut3Txt->setText(Q(Data("areas.txt")));
    ui.messages.clear();
    p12->GoButt11Click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(ReadWholeFile(Data("areas-ROIcentroids.txt")).substr(0, 3), "2\r\n");
    EXPECT_TRUE(FileExists(Data("areas-ROI.csv")));
}

// ---------------------------------------------------------------- page 13

TEST_F(RoiPagesFixture, UserTablePageChecksAndCallsItsMaker) {
    // Each case has one faulty input, checked in the order table, matrix, output, and none of them
    // reaches the maker.
    TRoiCalls calls;
    p13->Engines = FakeRoiEngines(calls);
    WriteTextFile(Data("my-ROI.csv"), "x");
    WriteTextFile(Data("m.spinv"), "m");
    struct Case {
        const char* what;
        std::string csv, matrix, out, message;
    };
    const std::vector<Case> cases = {
        {"no table", Data("none.csv"), Data("m.spinv"), Data("o."),
         "Can't read Input User-defined ROIs file (*.CSV) " + Data("none.csv") + ": No such file or directory"},
        {"no matrix", Data("my-ROI.csv"), "", Data("o."),
         "Can't read input file with sTOMIRA transformation matrix: no file named"},
        {"a folder for the matrix", Data("my-ROI.csv"), Data(""), Data("o."),
         "Can't read input file with sTOMIRA transformation matrix " + Data("") + ": Is a directory"},
        {"no output", Data("my-ROI.csv"), Data("m.spinv"), Data("gone/o."),
         "Can't create file for ROIs: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        p13->UserRoiFn->setText(Q(c.csv));
        p13->TmRoiFn5->setText(Q(c.matrix));
        p13->FnRoiOut5->setText(Q(c.out));
        p13->GoRoi5Click();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(calls.calls.empty());
    DropOn(p13->UserRoiFn, "my-ROI.csv");
    // Dropping the table proposes its base as the output; dropping the matrix afterwards keeps
    // that proposal.
    EXPECT_EQ(S(p13->FnRoiOut5->text()), Data("my-ROI."));
    DropOn(p13->TmRoiFn5, "m.spinv");
    EXPECT_EQ(S(p13->FnRoiOut5->text()), Data("my-ROI."));
    ui.messages.clear();
    p13->GoRoi5->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(calls.calls,
              std::vector<std::string>{"csv|" + Data("my-ROI.csv") + "|" + Data("m.spinv") + "|" + Data("my-ROI.")});
    p13->ClrRoi5->click();
    EXPECT_EQ(p13->UserRoiFn->text() + p13->TmRoiFn5->text() + p13->FnRoiOut5->text(), "");
}

TEST_F(RoiPagesFixture, BlankTableExportAsksBeforeReplacingANameTheDialogDidNotConfirm) {
    struct Case {
        const char* what;
        std::string chosen;
        bool existed;
        std::vector<bool> answers;
        bool asked, written;
    };
    const std::vector<Case> cases = {
        {"a new name", Data("blank.csv"), false, {}, false, true},
        {"the dialog's own name", Data("blank.csv"), true, {}, false, true},
        {"another extension, replacement refused", Data("blank.txt"), true, {false}, true, false},
        {"another extension, replacement confirmed", Data("blank.txt"), true, {true}, true, true},
        {"another extension, new file", Data("blank.txt"), false, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets blank.csv and queues its dialog and question answers. The export is
        // expected to go to blank.csv even when blank.txt is chosen, and to ask before replacing
        // blank.csv only when the dialog confirmed a different name.
        std::filesystem::remove(Data("blank.csv"));
        if (c.existed) WriteTextFile(Data("blank.csv"), "old");
        ui.questions.clear();
        ui.fileChoices.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        ui.saveFileAnswers.push_back({true, c.chosen});
        p13->ExportRois5->click();
        ASSERT_EQ(ui.fileChoices.size(), 1u);
        EXPECT_EQ(ui.fileChoices[0].Title, "Save a blank User-Defined ROIs file");
        EXPECT_EQ(ui.fileChoices[0].FilterIndex, 4);
        EXPECT_EQ(ui.fileChoices[0].DefaultExt, "csv");
        EXPECT_EQ(ui.questions, c.asked ? std::vector<std::string>{Data("blank.csv") + " exists. Replace it?"}
                                        : std::vector<std::string>{});
        const std::string text = ReadWholeFile(Data("blank.csv"));
        // A written table starts with its voxel count line; a refused one keeps the old content.
        if (c.written)
            EXPECT_EQ(text.substr(0, 25), "6239 = number of voxels\r\n");
        else
            EXPECT_EQ(text, "old");
        EXPECT_FALSE(FileExists(Data("blank.txt")));
    }
    EXPECT_TRUE(ui.messages.empty());
}

// ---------------------------------------------------------------- notes

TEST(RtfNotesTest, ParagraphsBoldAndEscapesAreKeptTheRestDropped) {
    using P = std::vector<TRtfParagraph>;
    // Each paragraph is a list of runs, each with its text and a bold flag, and the whole
    // structure is compared at once.
    struct Case {
        const char* what;
        std::string rtf;
        P expected;
    };
    const std::vector<Case> cases = {
        {"paragraphs and bold", R"({\rtf1\ansi\pard Hello \b bold\b0  world\par Second\par })",
         {{{"Hello ", false}, {"bold", true}, {" world", false}}, {{"Second", false}}}},
        {"a bold group ends with its group", R"({\rtf1 {\b B}N})", {{{"B", true}, {"N", false}}}},
        {"\\plain and \\b1", R"({\rtf1 \b1 x\plain y})", {{{"x", true}, {"y", false}}}},
        {"escapes", R"({\rtf1 a\\b\{c\}d\'e9\'93q\'94\u8364?e\uc0\u252 f})", {{{"a\\b{c}d\xc3\xa9\xe2\x80\x9cq\xe2\x80\x9d\xe2\x82\xac" "e\xc3\xbc" "f", false}}}},
        {"destinations dropped", R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red0\green0\blue0;}{\*\generator Gen 1;}{\info{\title T}}Text})",
         {{{"Text", false}}}},
        {"unknown words dropped with their parameter and delimiter", R"({\rtf1\fs24\cf1 X\qc\sa120 Y})",
         {{{"XY", false}}}},
        {"line breaks and tabs", R"({\rtf1 a\line b\tab c})", {{{"a\nb\tc", false}}}},
        {"file line ends are no text; an empty paragraph stays", "{\\rtf1 a\r\nb\\par\n\\par c}",
         {{{"ab", false}}, {}, {{"c", false}}}},
        {"nothing", R"({\rtf1\ansi })", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseRtf(c.rtf), c.expected);
    }
    // The HTML form escapes < and &, wraps bold runs in b tags and gives an empty paragraph a
    // non-breaking space.
    EXPECT_EQ(RtfParagraphsToHtml(ParseRtf(R"({\rtf1 a<b {\b &c}\par\par d})")),
              "<html><body><p style=\"margin:0\">a&lt;b <b>&amp;c</b></p><p style=\"margin:0\">&nbsp;</p>"
              "<p style=\"margin:0\">d</p></body></html>");
}

// Each shipped note must parse to more than five paragraphs and open with a bold run beginning ROI
// maker. No run may contain a backslash, so no control word reached the text.
TEST(RtfNotesTest, TheShippedNotesReadAsTextWithBoldTitles) {
    for (const char* name : {"!!ROIhelp01.rtf", "!!ROIhelp03.rtf", "!!ROIhelp05.rtf"}) {
        SCOPED_TRACE(name);
        const auto paragraphs = ParseRtf(ReadWholeFile(std::string(STOMIRA_SOURCE_DIR) + "/utilities/notes/" + name));
        ASSERT_GT(paragraphs.size(), 5u);
        ASSERT_FALSE(paragraphs[0].empty());
        EXPECT_TRUE(paragraphs[0][0].Bold);
        EXPECT_EQ(paragraphs[0][0].Text.rfind("ROI maker ", 0), 0u) << paragraphs[0][0].Text;
        for (const auto& p : paragraphs)
            for (const auto& r : p) EXPECT_EQ(r.Text.find('\\'), std::string::npos) << r.Text;
    }
}

// ---------------------------------------------------------------- screenshots

TEST_F(RoiPagesFixture, ScreenshotsOfTheRoiPages) {
    // Fills the three ROI pages with sample entries at a fixed window size, then saves a grab of
    // each page and checks its layout.
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 860);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    p11->FnRoiSeedsTxt->setText(Q(Data("seeds.txt")));
    p11->FnRoiOut1Txt->setText(Q(Data("seeds.")));
    p11->RadiusButt->click();
    p11->RadiusRoi1txt->setText("15");
    SetRoiCount("2");
    p12->RoisList->setCurrentRow(0);
    // Areas 10 and 11 go into ROI 1 on both sides; right area 17 then goes into ROI 2.
    for (const char* a : {"10", "11"}) {
        SelectItem(p12->ListBAleft, a);
        p12->AddBAleft->click();
        SelectItem(p12->ListBAright, a);
        p12->AddBAright->click();
    }
    p12->RoisList->setCurrentRow(1);
    SelectItem(p12->ListBAright, "17");
    p12->AddBAright->click();
    p12->FnRoiOut3Txt->setText(Q(Data("areas.")));
    p13->UserRoiFn->setText(Q(Data("my-ROI.csv")));
    p13->TmRoiFn5->setText(Q(Data("subj.spinv")));
    p13->FnRoiOut5->setText(Q(Data("my-ROI.")));
    for (int page : {11, 12, 13}) {
        w->PageControl1->SetCurrentIndex(page);
        RunPostedEvents();
        const std::string file = ScreenshotFolder() + "utilities-page" + std::to_string(page) + ".png";
        ASSERT_TRUE(w->grab().save(QString::fromStdString(file)));
        EXPECT_GT(FileSizeOf(file), 1000);
        CheckPageLayout(page);
    }
}
