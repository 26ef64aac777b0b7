// Set-up files: both layouts byte for byte, the round trip through Open,
// ClearAll&Restart and Save, and loads of damaged files.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

#include "SnpmFixture.h"
#include "StmxErrors.h"
#include "uTestSetup.h"

namespace {
// Joins the lines with CRLF after each one, the last included; for {"a","b"} it gives
// "a\r\nb\r\n", and an empty list gives "".
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// Adds two lists of three data files and two folders to the window fixture; Fill puts them into
// the wizard, and ExpectedSetup and ExpectedText give the bytes that saving them must produce.
struct SetupFixture : SnpmWindowFixture {
    std::vector<std::string> listA, listB;
    std::string folder1, folder2;

    void SetUp() override {
        SnpmWindowFixture::SetUp();
        listA = MakeFiles({"a1.txt", "a2.txt", "a3.txt"});
        // The files of list B lie in data/sub, which is folder2; MakeFiles creates that folder
        // first.
        listB = MakeFiles({"sub/b1.txt", "sub/b2.txt", "sub/b3.txt"});
        // The data folder without its trailing slash, so folder1 has the same form as folder2 from
        // Data("sub").
        folder1 = install->Data().substr(0, install->Data().size() - 1);
        folder2 = Data("sub");
    }

    // The blank set-up's lines.
    std::vector<std::string> BlankLines() const {
        // Reads "!Blank.txt" and splits it into lines, so a test can change single values by index
        // and write the file back with Join.
        std::vector<std::string> lines;
        std::string all = ReadWholeFile(BlankSetupFile()), line;
        // Splits on '\n' and drops every '\r', so CRLF and LF files give the same lines;
        // characters after the last '\n' are not returned.
        for (char c : all) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line += c;
            }
        }
        return lines;
    }

    // Sets a value on most pages, so a save differs from the blank set-up in many places;
    // ExpectedSetup and ExpectedText list the result of exactly these values.
    void Fill() {
        TStmxSnpmForm::Select(w->ERP);
        TStmxSnpmForm::Select(w->AveRef);
        w->NeTxt->setText("32");
        w->NtTxt->setText("100");
        TStmxSnpmForm::Select(w->NoNorm);
        TStmxSnpmForm::Select(w->Paired1);
        TStmxSnpmForm::Select(w->UseBaseLC);
        w->A1TFstartBL->setText("1");
        w->A1TFendBL->setText("10");
        w->BLBNotNeeded->setChecked(true);
        w->TabFiles1->SetTreePath(QString::fromStdString(folder1));
        w->IncldSubFlder1Chk->setChecked(true);
        // Filter index 1 appears in the text layout as "Filter= *.txt", and index 4 on page 8 as
        // "Filter= *.stmx".
        w->FilterComboBox1->setCurrentIndex(1);
        SetLines(w->MemoA, listA);
        SetLines(w->MemoB, listB);
        w->TabFiles2->SetTreePath(QString::fromStdString(folder2));
        w->FilterComboBox2->setCurrentIndex(4);
        // The empty middle line must survive save and load: the count written is 3, and x, "" and
        // y follow it.
        SetLines(w->MemoB2, {"x", "", "y"});
        TStmxSnpmForm::Select(w->SingleTest);
        w->A1TFstart->setText("5");
        w->A1TFend->setText("8");
        TStmxSnpmForm::Select(w->YesRand1);
        TStmxSnpmForm::Select(w->TTest);
        w->SmoothVarTxt->setText("0.5");
        TStmxSnpmForm::Select(w->YesRand2);
        w->Nrand2->setText("1000");
        w->SaveFN2->setText(QString::fromStdString(Data("res")));
    }

    // One value per line, in the order of the .TestSetup file: buttons and check boxes as TRUE or
    // FALSE, edits as their text, folders as paths, and each list as its count followed by its
    // lines.
    std::vector<std::string> ExpectedSetup() const {
        const std::string F = "FALSE", T = "TRUE";
        std::vector<std::string> l = {T, F, F, F, F,                // kind
                                      T, F, "32", "100",            // reference, counts
                                      T, F, F, F,                   // normalisation
                                      T, F, F, F, F, F, F,          // design
                                      F, T,                         // baseline
                                      F, "1", "10", T, "", "",      // baseline intervals
                                      folder1, T, "1", "3"};
        // List A's count "3" ends the initializer; its three paths follow, then list B's count and
        // paths.
        l.insert(l.end(), listA.begin(), listA.end());
        l.push_back("3");
        l.insert(l.end(), listB.begin(), listB.end());
        // Page 8 holds folder2, no subfolders and filter 4, then an A2 count of 0 with no lines
        // after it, then B2's count 3 and its lines.
        for (const std::string& s : {folder2, F, std::string("4"), std::string("0"), std::string("3"),
                                     std::string("x"), std::string(""), std::string("y")})
            l.push_back(s);
        // Nrand1 is never set in Fill, so its default "5000" is expected here next to Nrand2's
        // "1000".
        for (const std::string& s :
             {F, T, F, std::string("5"), std::string("8"), std::string(""), std::string(""),  // 39-45
              F, F, F, F, F, F, std::string(""), F, F, std::string(""),                     // 46-55
              F, T, std::string("5000"), std::string(""),                                   // 56-59
              T, F, F, std::string("0.5"), F, T, std::string("1000"), Data("res")})         // 60-67
            l.push_back(s);
        return l;
    }

    // The same set-up as readable "label= value" lines grouped by blank lines; unlike the
    // .TestSetup layout, the filter is written as its pattern and each list has a label line
    // before its paths.
    std::vector<std::string> ExpectedText() const {
        const char* noRand =
            "Do NOT perform randomization SnPM, do NOT compute bullet proof, corrected critical thresholds and p "
            "values= ";
        const char* yesRand =
            "Perform randomization SnPM, and compute bullet proof, corrected critical thresholds and p values= ";
        std::vector<std::string> l = {
            "ERP= TRUE", "sTOMIRA= FALSE", "sTOMIRA-XYZ= FALSE", "Cross-spectrum= FALSE",
            "Measures of dependence= FALSE", "",
            "Average reference= TRUE", "No re-referencing= FALSE", "Number of electrodes= 32",
            "Number of time frames= 100", "",
            "No normalization= TRUE", "TimeFrame/Frequency-wise normalization= FALSE",
            "Subject-wise normalization= FALSE",
            "Electrode/Voxel-wise normalization (relative power type)= FALSE", "",
            "Paired groups, test A=B: TRUE", "Independent groups, test A=B: FALSE",
            "Single group, zero mean test A=0: FALSE", "Paired groups, test (A-A2)=(B-B2): FALSE",
            "Independent groups, test (A-A2)=(B-B2) [NOTE: A and A2 are paired; B and B2 are paired; but (A,A2) is "
            "independent of (B,B2)]: FALSE",
            "Regression, single group A vs. external independent variables: FALSE",
            "Regression, paired contrast (A1-A2) vs. external independent variables: FALSE", "",
            "No baseline= FALSE", "Use baseline= TRUE", "",
            "A baseline not needed= FALSE", "A baseline start= 1", "A baseline end= 10", "B baseline not needed= TRUE",
            "B baseline start= ", "B baseline end= ", "",
            "Last folder= " + folder1, "Include subfolders= TRUE", "Filter= *.txt", "List A number of files= 3",
            "List A files:"};
        l.insert(l.end(), listA.begin(), listA.end());
        l.push_back("List B number of files= 3");
        l.push_back("List B files:");
        l.insert(l.end(), listB.begin(), listB.end());
        // A2 has count 0, so only its "files:" label is written; the blank line after B2's "y"
        // closes the page-8 group.
        for (const std::string& s :
             {std::string(""), "Last folder= " + folder2, std::string("Include subfolders= FALSE"),
              std::string("Filter= *.stmx"), std::string("List A2 number of files= 0"), std::string("List A2 files:"),
              std::string("List B2 number of files= 3"), std::string("List B2 files:"), std::string("x"),
              std::string(""), std::string("y"), std::string("")})
            l.push_back(s);
        for (const std::string& s : {
                 std::string("All tests for all TimeFrames/Frequencies= FALSE"),
                 std::string("1 single test for averge in a specified interval= TRUE"),
                 std::string("All tests for each TimeFrame/Frequency in a specified interval = FALSE"), std::string(""),
                 std::string("A start= 5"), std::string("A end= 8"), std::string("B start= "), std::string("B end= "),
                 std::string(""),
                 std::string("No transform for data= FALSE"), std::string("Log transform for data= FALSE"),
                 std::string("Sqr transform for data= FALSE"), std::string("No transform for Indep.Vars.= FALSE"),
                 std::string("Log transform for Indep.Vars.= FALSE"), std::string("Sqr transform for Indep.Vars.= FALSE"),
                 std::string("Number of Indep.Vars.= "), std::string("Use all Indep.Vars.= FALSE"),
                 std::string("Use single Indep.Var.= FALSE"), std::string("Which Indep.Var.= "),
                 std::string(noRand) + "FALSE", std::string(yesRand) + "TRUE",
                 std::string("Number of randomizations= 5000"), std::string("Save to= "), std::string(""),
                 std::string("t-statistic= TRUE"), std::string("t-statistic on Log transformed data= FALSE"),
                 std::string("Log of ratio of averages (similar to log of F-ratio)= FALSE"),
                 std::string("Variance smoothing parameter= 0.5"), std::string(noRand) + "FALSE",
                 std::string(yesRand) + "TRUE", std::string("Number of randomizations= 1000"),
                 "Save to= " + Data("res"), std::string("")})
            l.push_back(s);
        return l;
    }
};

// Saves both layouts from Fill, clears, opens the .TestSetup again and saves once more; equal
// bytes from the second save show that load and save lose nothing.
TEST_F(SetupFixture, BothLayoutsByteForByteAndTheRoundTrip) {
    Fill();
    SaveTestSetup(*w, Data("one.TestSetup"));
    WriteTestSetupText(*w, Data("one-TestSetup.txt"));
    EXPECT_EQ(ReadWholeFile(Data("one.TestSetup")), Join(ExpectedSetup()));
    EXPECT_EQ(ReadWholeFile(Data("one-TestSetup.txt")), Join(ExpectedText()));

    // ClearAll&Restart: the blank set-up.
    ui.answers.push_back(true);
    // The queued true answers the confirmation; the checks that follow show the blank set-up's
    // defaults that are not empty: 5000 randomisations, smoothing "0", and FDRoff with FDRindep.
    w->ClearAllRestart1Click();
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want to clear all data?"});
    EXPECT_FALSE(w->ERP->isChecked());
    EXPECT_FALSE(w->YesRand1->isChecked());
    EXPECT_FALSE(w->IncldSubFlder1Chk->isChecked());
    EXPECT_TRUE(Lines(w->MemoA).empty());
    EXPECT_TRUE(Lines(w->MemoB2).empty());
    EXPECT_EQ(w->NumLinesA->text(), "NumLines=0");
    EXPECT_EQ(w->Nrand1->text(), "5000");
    EXPECT_EQ(w->Nrand2->text(), "5000");
    EXPECT_EQ(w->SmoothVarTxt->text(), "0");
    EXPECT_EQ(w->NeTxt->text(), "");
    EXPECT_EQ(w->FilterComboBox2->currentIndex(), 0);
    EXPECT_TRUE(w->FDRoff->isChecked());
    EXPECT_TRUE(w->FDRindep->isChecked());

    // Open: everything comes back; saving again gives the same bytes.
    ui.openFileAnswers.push_back({true, Data("one.TestSetup")});
    // Takes the queued file answer in place of a dialog; the load also restores which controls are
    // shown and returns to page 1 with Back disabled.
    w->Open1Click();
    ASSERT_TRUE(ui.messages.empty()) << ui.LastMessage();
    EXPECT_EQ(ui.fileChoices.back().Title, "Open test setup file");
    EXPECT_EQ(ui.fileChoices.back().Filter, "Test setup file (*.TestSetup)|*.TestSetup");
    EXPECT_TRUE(w->ERP->isChecked());
    EXPECT_EQ(Lines(w->MemoB2), (std::vector<std::string>{"x", "", "y"}));
    EXPECT_EQ(w->NumLinesB2->text(), "NumLines=3");
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->Nrand1));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->Nrand2));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->WhatIndVar));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->SmoothVarTxt));
    // B baseline not needed was TRUE in the file, so B's start edit stays hidden while A's start
    // edit is shown.
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->B1TFstartBL));  // B baseline not needed
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->A1TFstartBL));
    EXPECT_EQ(w->CurrentPage(), 1);
    EXPECT_FALSE(w->BackButt->isEnabled());
    SaveTestSetup(*w, Data("two.TestSetup"));
    WriteTestSetupText(*w, Data("two-TestSetup.txt"));
    // Byte equality of the two saves is the round-trip check.
    EXPECT_EQ(ReadWholeFile(Data("two.TestSetup")), ReadWholeFile(Data("one.TestSetup")));
    EXPECT_EQ(ReadWholeFile(Data("two-TestSetup.txt")), ReadWholeFile(Data("one-TestSetup.txt")));

    // ClearAll&Restart answered No changes nothing.
    w->ClearAllRestart1Click();
    // No answer is queued any more, so the confirmation gets no, and ERP, checked by Open, stays
    // checked.
    EXPECT_TRUE(w->ERP->isChecked());
}

// Only a line equal to "FALSE" leaves a button or check box unselected; lower case, an empty line,
// a trailing space and any other word select it.
TEST_F(SetupFixture, OnlyFALSEUnselects) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"FALSE", false}, {"false", true}, {"TRUE", true}, {"", true}, {"FALSE ", true}, {"no", true}};
    for (const auto& [flag, selected] : cases) {
        SCOPED_TRACE("\"" + flag + "\"");
        auto lines = BlankLines();
        lines[2] = flag;    // Stmx3
        lines[29] = flag;   // IncldSubFlder1Chk
        WriteTextFile(Data("flags.TestSetup"), Join(lines));
        // ERP is selected before each load and ends unselected in every case: Stmx3 clears it when
        // selected, and for "FALSE" the blank file's own FALSE on ERP's line clears it.
        TStmxSnpmForm::Select(w->ERP);
        LoadTestSetup(*w, Data("flags.TestSetup"));
        EXPECT_EQ(w->Stmx3->isChecked(), selected);
        EXPECT_EQ(w->IncldSubFlder1Chk->isChecked(), selected);
        // A selected button unselects its group; "FALSE" unselects only itself.
        EXPECT_FALSE(w->ERP->isChecked());
    }
    // A FALSE line leaves the rest of the group as it was.
    auto lines = BlankLines();
    // Index 0 is ERP's line; all other kind lines stay FALSE, and those leave ERP selected.
    lines[0] = "TRUE";
    WriteTextFile(Data("erp.TestSetup"), Join(lines));
    LoadTestSetup(*w, Data("erp.TestSetup"));
    EXPECT_TRUE(w->ERP->isChecked());
}

// A load that stops part way keeps every value it had read, and the values after the stop come
// from the blank set-up that Open loads first.
TEST_F(SetupFixture, DamagedFilesKeepWhatWasLoaded) {
    Fill();
    SaveTestSetup(*w, Data("full.TestSetup"));
    auto full = ReadWholeFile(Data("full.TestSetup"));
    // Cut after line 40 (item 34, the page-8 folder).
    size_t pos = 0;
    // Each pass moves pos just past the next '\n', so after 40 passes substr keeps 40 whole lines,
    // the last being folder2 at index 39.
    for (int i = 0; i < 40; ++i) pos = full.find('\n', pos) + 1;
    WriteTextFile(Data("cut.TestSetup"), full.substr(0, pos));
    ui.openFileAnswers.push_back({true, Data("cut.TestSetup")});
    w->Open1Click();
    // Open1Click reports the failure as a message and does not throw.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't read " + Data("cut.TestSetup")});
    EXPECT_TRUE(w->ERP->isChecked());
    // List B and folder2 come before the cut and are kept; SingleTest and SaveFN2 come after it
    // and hold the blank values.
    EXPECT_EQ(Lines(w->MemoB), listB);
    EXPECT_EQ(w->TabFiles2->TreeFolder().toStdString(), folder2);
    EXPECT_FALSE(w->SingleTest->isChecked());  // from the blank set-up
    EXPECT_EQ(w->SaveFN2->text(), "");
    EXPECT_EQ(w->CurrentPage(), 1);
    // Page 1, FDRoff and an enabled window are the same as after a load that succeeds.
    EXPECT_TRUE(w->FDRoff->isChecked());
    EXPECT_TRUE(w->isEnabled());

    // A list count that is no whole number.
    auto lines = BlankLines();
    // In the blank file, index 28 is page 7's folder, 29 its subfolder flag, 30 its filter index
    // and 31 list A's count; with list A's count at 0, list B's count follows at 32.
    lines[0] = "TRUE";
    lines[29] = "TRUE";
    lines[31] = "three";
    WriteTextFile(Data("count.TestSetup"), Join(lines));
    ui.messages.clear();
    // A count that does not parse makes LoadTestSetup throw StmxError; the two values read before
    // it stay, and MemoA has no lines.
    EXPECT_THROW(LoadTestSetup(*w, Data("count.TestSetup")), StmxError);
    EXPECT_TRUE(w->ERP->isChecked());
    EXPECT_TRUE(w->IncldSubFlder1Chk->isChecked());
    EXPECT_TRUE(Lines(w->MemoA).empty());

    // An index out of range, a negative count, a number followed by text and a
    // folder that does not exist: the load goes on to the end.
    lines = BlankLines();
    // Each of these values is accepted or replaced, and the load reads on to the last line, as
    // SaveFN2 shows.
    lines[28] = Data("no/such/folder");
    // Filter index 25 is out of range and becomes 0.
    lines[30] = "25";
    // A count of -2 gives list A no lines and takes no line from the file, so list B's count is
    // still read from index 32.
    lines[31] = "-2";
    // "1 file" is read as the count 1, so the inserted "onlyB" becomes list B's single line and
    // every later index moves one down.
    lines[32] = "1 file";
    lines.insert(lines.begin() + 33, "onlyB");
    lines[36] = "7";  // the page-8 filter (one line further): beyond its seven entries
    lines.back() = "/x/res";
    WriteTextFile(Data("odd.TestSetup"), Join(lines));
    // Tree and filter are set to other values first, so the checks see what the load put there and
    // not what was there before.
    w->TabFiles1->SetTreePath(QString::fromStdString(folder2));
    w->FilterComboBox1->setCurrentIndex(3);
    LoadTestSetup(*w, Data("odd.TestSetup"));
    EXPECT_EQ(w->FilterComboBox1->currentIndex(), 0);
    EXPECT_TRUE(Lines(w->MemoA).empty());
    EXPECT_EQ(Lines(w->MemoB), std::vector<std::string>{"onlyB"});
    EXPECT_EQ(w->FilterComboBox2->currentIndex(), 0);
    EXPECT_EQ(w->SaveFN2->text(), "/x/res");
    // The tree went back to the start folder and stayed there.
    EXPECT_EQ(w->TabFiles1->TreeFolder(), ReadLastFolder());

    // A file that does not open.
    EXPECT_THROW(LoadTestSetup(*w, Data("none.TestSetup")), StmxError);
}

TEST_F(SetupFixture, LoadFailuresAreShownOverTheEnabledWizard) {
    w->show();
    std::vector<bool> enabledAtMessage;
    // Records whether the window is enabled at the moment each message is shown.
    ui.onMessage = [&](const std::string&) { enabledAtMessage.push_back(w->isEnabled()); };
    // A single line is far too short for a set-up file, so the load fails.
    WriteTextFile(Data("cut.TestSetup"), "TRUE\r\n");
    ui.openFileAnswers.push_back({true, Data("cut.TestSetup")});
    // trigger goes through the menu action and its connection, not through a direct call of the
    // handler.
    w->Open1->trigger();
    // Without the blank file, the reset that ClearAll&Restart does cannot read its file.
    std::filesystem::remove(BlankSetupFile());
    ui.answers = {true};  // "Are you sure you want to clear all data?"
    w->ClearAllRestart1->trigger();
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Can't read " + Data("cut.TestSetup"),
                                                     "Can't read " + BlankSetupFile()}));
    EXPECT_EQ(enabledAtMessage, (std::vector<bool>{true, true}));
}

// The regression values use page 11's edits (Nrand1, SaveFN1, WhatIndVar); saving twice gives one
// file with randomisation and one without.
TEST_F(SetupFixture, RegressionSetUpAndTheResidualChoice) {
    Fill();
    TStmxSnpmForm::Select(w->Regression);
    TStmxSnpmForm::Select(w->Use1IndVar);
    w->WhatIndVar->setText("2");
    w->Nrand1->setText("3000");
    w->SaveFN1->setText("/x/reg");
    // OutPutResStand is selected before the saves and never reset, so it can show that loading
    // leaves it alone.
    TStmxSnpmForm::Select(w->OutPutResStand);
    SaveTestSetup(*w, Data("reg.TestSetup"));
    // The second file differs in NoRand1 and UseAllIndVar, which hide Nrand1 and WhatIndVar after
    // its load.
    TStmxSnpmForm::Select(w->NoRand1);
    TStmxSnpmForm::Select(w->UseAllIndVar);
    SaveTestSetup(*w, Data("reg-norand.TestSetup"));

    ui.openFileAnswers.push_back({true, Data("reg.TestSetup")});
    w->Open1Click();
    EXPECT_TRUE(w->Regression->isChecked());
    EXPECT_EQ(w->SaveFN1->text(), "/x/reg");
    EXPECT_EQ(w->Nrand1->text(), "3000");
    // Visibility follows the loaded choices, here YesRand1 and Use1IndVar from the first file.
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->Nrand1));
    EXPECT_TRUE(TStmxSnpmForm::Shown(w->WhatIndVar));
    EXPECT_TRUE(w->OutPutResStand->isChecked());  // not part of the set-up

    ui.openFileAnswers.push_back({true, Data("reg-norand.TestSetup")});
    w->Open1Click();
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->Nrand1));
    EXPECT_FALSE(TStmxSnpmForm::Shown(w->WhatIndVar));
    EXPECT_TRUE(w->OutPutResStand->isChecked());

    // Without "!Blank.txt" Open stops before the chosen file.
    std::filesystem::remove(BlankSetupFile());
    // Crss is selected so that it staying selected shows that nothing of reg.TestSetup, which
    // selects ERP, was loaded.
    TStmxSnpmForm::Select(w->Crss);
    ui.openFileAnswers.push_back({true, Data("reg.TestSetup")});
    w->Open1Click();
    EXPECT_EQ(ui.LastMessage(), "Can't read " + BlankSetupFile());
    EXPECT_TRUE(w->Crss->isChecked());
    ui.answers.push_back(true);
    // ClearAll&Restart reports the missing blank file in the same way.
    w->ClearAllRestart1Click();
    EXPECT_EQ(ui.LastMessage(), "Can't read " + BlankSetupFile());
}

TEST_F(SetupFixture, SaveWritesBothFilesAndReplacesThem) {
    Fill();
    ui.saveFileAnswers.push_back({true, Data("mine.txt")});
    w->Save1Click();
    // One dialog only, although two files are written.
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    EXPECT_EQ(ui.fileChoices[0].Title, "Save test setup file");
    EXPECT_EQ(ui.fileChoices[0].FilterIndex, 1);
    EXPECT_EQ(ui.fileChoices[0].DefaultExt, "txt");
    EXPECT_EQ(ui.fileChoices[0].Filter, "Test setup file (*-TestSetup.txt)|*.txt|All files (*.*)|*.*");
    EXPECT_EQ(ReadWholeFile(Data("mine.TestSetup")), Join(ExpectedSetup()));
    EXPECT_EQ(ReadWholeFile(Data("mine-TestSetup.txt")), Join(ExpectedText()));
    // A second save to the same name replaces both files: the new electrode count 64 is found in
    // each.
    w->NeTxt->setText("64");
    ui.saveFileAnswers.push_back({true, Data("mine.txt")});
    w->Save1Click();
    EXPECT_NE(ReadWholeFile(Data("mine.TestSetup")).find("\r\n64\r\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile(Data("mine-TestSetup.txt")).find("Number of electrodes= 64\r\n"), std::string::npos);
    // No numbered name such as mine1 is made when the files already exist.
    EXPECT_FALSE(FileExists(Data("mine1.TestSetup")));
    EXPECT_TRUE(ui.messages.empty());
}
}  // namespace
