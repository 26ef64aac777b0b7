// Pages "Electrode names to coordinates", "Registering real electrodes" and
// "Electrodes viewer" on a synthetic installation whose template volume's
// greys tell their voxel.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <QTableView>

#include "BinaryInput.h"
#include "Colours.h"
#include "ElectrodeTemplates.h"
#include "FileNames.h"
#include "JpegDecode.h"
#include "StmxErrors.h"
#include "SynthSysDir.h"
#include "uElectrodePages.h"
#include "uPageControl.h"
#include "uViewEl1.h"
#include "UtilsFixture.h"

namespace {
// Counts the folder's direct entries without descending into subfolders. DropOn passes this count
// to Browse along with the folder, so it has to include every file the test has written so far.
int EntriesIn(const std::string& folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                          std::filesystem::directory_iterator()));
}

QRgb Grey(uint8_t v) {
    // Inverts the template value, so higher values draw darker. For example, Grey(200) gives g =
    // 55, and Grey(0) gives g = 254, the same as Grey(1).
    const int g = 255 - (v == 0 ? 1 : v);  // the template's zeros are read as 1
    return qRgb(g, g, g);
}

// The marker colour the viewer paints over every voxel of the electrode's marker.
const QRgb Magenta = qRgb(255, 0, 255);
// The colour of every pixel outside the three slice panels, and of the whole picture when nothing
// is loaded.
const QRgb White = qRgb(255, 255, 255);

// Reads the viewer's current picture with the column first and the row second, so it matches the
// x/y comments in the viewer tests.
QRgb Px(int column, int row) { return ViewerPicture().pixel(column, row); }

// Scans the whole ViewerWidth x ViewerHeight picture. It returns true only when no slice, marker
// or text is drawn, which is the state expected after a clear or a refused file.
bool PictureIsWhite() {
    for (int r = 0; r < ViewerHeight; ++r)
        for (int c = 0; c < ViewerWidth; ++c)
            if (Px(c, r) != White) return false;
    return true;
}

// Dark pixels of a text in a region of the picture.
int DarkPixels(int left, int top, int right, int bottom) {
    // Both bounds are inclusive. The region (7, 223)-(150, 239), for example, covers 144 x 17
    // pixels.
    int n = 0;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (qGray(Px(c, r)) < 100) ++n;
    return n;
}
}  // namespace

// Every test on this fixture starts with the six-electrode template pair in SysDir and with direct
// pointers to pages 0, 1 and 2 of the window.
struct ElectrodePagesFixture : UtilsWindowFixture {
    TElectrNamesPage* names = nullptr;
    TRegistrationPage* reg = nullptr;
    TElectrViewerPage* viewer = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        // Runs after the base SetUp and before any page acts, so every lookup of a name in the
        // template finds only the six electrodes of SixElectrodeMniLines.
        WriteSixElectrodePair(SysDir);
        names = w->ElectrNamesPage;
        reg = w->RegistrationPage;
        viewer = w->ElectrViewerPage;
    }
    // Drives a drop the way a user does it: show the data folder in the shell list, select one
    // entry, then drop onto the field. The selection must exist before DropFrom, which takes the
    // dropped name from the list view.
    void DropOn(TSingleFileField* field, const std::string& name) {
        Browse(install->Data(), EntriesIn(install->Data()));
        Select({name});
        field->DropFrom(w->ShellListView1);
    }
    // Turns a field's text into std::string so it can be compared with the std::string paths that
    // Data returns.
    std::string Q(const QString& s) const { return s.toStdString(); }
};

// ---------------------------------------------------------------- page 0

TEST_F(ElectrodePagesFixture, NamesPageProposesAFreeNameWritesTheFileAndShowsIt) {
    // A names.sxyz already exists, so the page has to propose a name that is not taken.
    WriteTextFile(Data("names.txt"), "cz\nFp1\n");
    WriteTextFile(Data("names.sxyz"), "old");
    DropOn(names->FNElctrdLst, "names.txt");
    EXPECT_EQ(Q(names->FNElctrdLst->text()), Data("names.txt"));
    EXPECT_EQ(Q(names->FNElctrdCoord1->text()), Data("names-1.sxyz"));

    // The coordinates file is named but not yet written, so View asks for Go instead of switching
    // pages.
    names->ViewElPage1->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Create the electrode coordinates file first [click Go]"});
    ui.messages.clear();

    names->GoElctrdLst->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    // The output holds the count, then the template's Cz and Fp1 lines copied byte for byte in
    // list order, with CR LF endings. The lookup ignores case, so "cz" finds Cz.
    EXPECT_EQ(ReadWholeFile(Data("names-1.sxyz")),
              "2\r\n" + SixElectrodeMniLines()[4] + "\r\n" + SixElectrodeMniLines()[0] + "\r\n");
    EXPECT_EQ(ReadWholeFile(Data("names.sxyz")), "old");
    // A successful Go refreshes the shell view exactly once.
    EXPECT_EQ(w->RefreshCount(), 1);
    EXPECT_TRUE(w->isEnabled());

    names->ViewElPage1->click();
    // View switches to page index 2, the viewer, and loads the new file. Each entry is the 1-based
    // number padded to three digits followed by the template's spelling of the name.
    EXPECT_EQ(w->PageControl1->CurrentIndex(), 2);
    EXPECT_EQ(Q(viewer->FnEcView->text()), Data("names-1.sxyz"));
    ASSERT_EQ(viewer->EviewerLst->count(), 2);
    EXPECT_EQ(viewer->EviewerLst->item(0)->text(), "001: Cz");
    EXPECT_EQ(viewer->EviewerLst->item(1)->text(), "002: Fp1");
    EXPECT_EQ(viewer->EviewerLst->currentRow(), 0);

    // Clear empties both names. View then gives a different message, because no output name is set
    // at all.
    names->ClrNamesButt1->click();
    EXPECT_EQ(names->FNElctrdLst->text(), "");
    EXPECT_EQ(names->FNElctrdCoord1->text(), "");
    ui.messages.clear();
    names->ViewElPage1->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Create an electrode coordinates file"});
}

TEST_F(ElectrodePagesFixture, NamesPageRefusalsLeaveTheOldOutput) {
    std::string many;
    // The 501 names are refused as too many. The cases below reuse this list, so each of their
    // refusals has to come before the count is checked.
    for (int i = 0; i < 501; ++i) many += "Cz\n";
    WriteTextFile(Data("many.txt"), many);
    WriteTextFile(Data("out.sxyz"), "old");
    struct Case {
        const char* what;
        std::string list, out;
        std::function<void()> prepare;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"501 names: the maker's message only", Data("many.txt"), Data("out.sxyz"), [] {},
         {"Aborting! Too many electrodes in the list file."}},
        {"no list file", Data("none.txt"), Data("out.sxyz"), [] {}, {"Can't read electrode names"}},
        {"an output that cannot be created", Data("many.txt"), Data("missing/out.sxyz"), [] {},
         {"Can't create electrode coordinates: No such file or directory"}},
        {"no template", Data("many.txt"), Data("out.sxyz"),
         [] { std::filesystem::remove(SysDir + LeadFieldElectrodesFile); },
         {"Can't open " + SysDir + LeadFieldElectrodesFile}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case it came from.
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        // The template removal in the last case persists, so that case has to stay last.
        c.prepare();
        names->FNElctrdLst->setText(QString::fromStdString(c.list));
        names->FNElctrdCoord1->setText(QString::fromStdString(c.out));
        names->GoElctrdLstClick();
        EXPECT_EQ(ui.messages, c.messages);
        // Checks out.sxyz even in the cases that name another output or fail earlier: no refusal
        // may touch the existing file.
        EXPECT_EQ(ReadWholeFile(Data("out.sxyz")), "old");
    }
}

TEST_F(ElectrodePagesFixture, NamesPageEndMessagesAreShownOverTheEnabledWindow) {
    std::string many;
    for (int i = 0; i < 501; ++i) many += "Cz\n";
    WriteTextFile(Data("many.txt"), many);
    WriteTextFile(Data("blank.txt"), "\nCz\n");  // the list ends at its first, empty line
    WriteTextFile(Data("two.txt"), "cz\nFp1\n");
    // The window is shown at a fixed size, because QTest::mouseClick needs a visible button.
    w->resize(1280, 860);
    w->show();
    w->PageControl1->SetCurrentIndex(0);
    std::vector<bool> enabledAtMessage;
    // Records whether the window is enabled at the moment each message is shown. Exactly one entry
    // of true means the page re-enabled the window before it reported.
    ui.onMessage = [&](const std::string&) { enabledAtMessage.push_back(w->isEnabled()); };
    const std::pair<std::string, std::string> cases[] = {
        {"many.txt", "Aborting! Too many electrodes in the list file."},
        {"blank.txt", "No electrodes found in the list file."},
        {"two.txt", "Finished"},
    };
    for (const auto& [list, message] : cases) {
        SCOPED_TRACE(list);
        ui.messages.clear();
        enabledAtMessage.clear();
        names->FNElctrdLst->setText(QString::fromStdString(Data(list)));
        names->FNElctrdCoord1->setText(QString::fromStdString(Data(list + ".sxyz")));
        // A click on a hidden widget would not reach the slot, so visibility is asserted first.
        ASSERT_TRUE(names->GoElctrdLst->isVisible());
        QTest::mouseClick(names->GoElctrdLst, Qt::LeftButton);
        EXPECT_EQ(ui.messages, std::vector<std::string>{message});
        EXPECT_EQ(enabledAtMessage, std::vector<bool>{true});
    }
}

TEST_F(ElectrodePagesFixture, NamesPageAsksForTheOutputNameThroughTheSaveDialog) {
    // Only one answer is queued, so the second click below finds none and acts as a cancelled
    // dialog. The chosen .txt name comes back with its extension replaced by sxyz.
    ui.saveFileAnswers.push_back({true, Data("chosen.txt")});
    names->ChngSaveButt1->click();
    EXPECT_EQ(Q(names->FNElctrdCoord1->text()), Data("chosen.sxyz"));
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    EXPECT_EQ(ui.fileChoices[0].Title, "Output file with electrode coordinates");
    // The dialog opens on the second filter, uses sxyz as its default extension and asks before
    // overwriting.
    EXPECT_EQ(ui.fileChoices[0].FilterIndex, 2);
    EXPECT_EQ(ui.fileChoices[0].DefaultExt, "sxyz");
    EXPECT_TRUE(ui.fileChoices[0].OverwritePrompt);
    // Cancelled: the name stays.
    names->ChngSaveButt1->click();
    EXPECT_EQ(Q(names->FNElctrdCoord1->text()), Data("chosen.sxyz"));
}

// Label1 acts as a button: white while pressed, back to light grey on release. The release also
// tries to start the outside maker program.
TEST_F(ElectrodePagesFixture, TheMakerPanelStartsTheOutsideProgram) {
    w->show();
    QLabel* label = names->Label1;
    auto colour = [label] { return label->palette().color(QPalette::Window); };
    EXPECT_EQ(colour(), QColor(224, 224, 224));
    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(colour(), QColor(255, 255, 255));
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(colour(), QColor(224, 224, 224));
    // No maker exists yet under ParentDir, so the attempt reports it cannot open the program.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't open the electrode maker."});

    const std::string folder = ParentDir + "303-ElecCoordToolFromTemplate/";
    std::filesystem::create_directories(folder);
    const std::string record = install->Root() + "started.txt";
    // The script writes its working directory into the record file, so the test can see where the
    // program was started.
    WriteTextFile(folder + "ElecCoordTool1", "#!/bin/sh\npwd > '" + record + "'\n");
    // owner_all makes the script executable for the owner.
    std::filesystem::permissions(folder + "ElecCoordTool1", std::filesystem::perms::owner_all);
    names->Label1Click();
    // A successful start adds no message.
    EXPECT_EQ(ui.messages.size(), 1u);
    // pwd prints the folder without its trailing slash. The program therefore runs with its own
    // folder as the working directory, which is checked by polling until the record appears.
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(record) == folder.substr(0, folder.size() - 1) + "\n"; }))
        << ReadWholeFile(record);
}

// ---------------------------------------------------------------- page 1

namespace {
// Builds engines that record each call's arguments in calls and return fixed results. calls is
// captured by reference, so it must outlive any use of the returned engines.
TRegistrationEngines FakeRegistration(std::vector<std::string>& calls, const std::string& final) {
    TRegistrationEngines e;
    // The real route records the two names joined by "|" and fills all six result fields.
    e.Real = [&calls, final](const std::string& landmarks, const std::string& electrodes) {
        calls.push_back(landmarks + "|" + electrodes);
        TRegistrationResult r;
        r.AffineFile = "/r/a-MNI-PartialResult.sxyz";
        r.FinalFile = final;
        r.GoodnessFile = "/r/a-GoodnessOfRegistrationInfo.txt";
        r.MeanError = 1.25L;
        r.WorstError = 3.5L;
        r.WorstElectrode = 7;
        return r;
    };
    // The old route records its single file name and leaves AffineFile empty, so one result field
    // stays hidden.
    e.Old = [&calls, final](const std::string& xyz) {
        calls.push_back(xyz);
        TRegistrationResult r;
        r.FinalFile = final;
        r.GoodnessFile = "/r/o-GoodnessOfRegistrationInfo.txt";
        r.MeanError = 0.5L;
        r.WorstError = 2;
        r.WorstElectrode = 3;
        return r;
    };
    return e;
}
}  // namespace

TEST_F(ElectrodePagesFixture, RegistrationRoutesFillTheirResultFieldsAndNewInputsHideThem) {
    std::vector<std::string> calls;
    reg->Engines = FakeRegistration(calls, Data("a-MNI-FinalRegistered.sxyz"));
    const std::vector<TLabeledEdit*> results = {reg->RegistFN1, reg->RegistFN2, reg->RegistErr1,
                                                reg->RegistWorstEl, reg->RegistErr2, reg->RegistFN3};
    // isVisibleTo(reg) judges visibility relative to the page, so it works without showing the
    // window.
    auto shown = [&] {
        int n = 0;
        for (auto* f : results) n += f->isVisibleTo(reg) ? 1 : 0;
        return n;
    };
    // The page starts on the realistic-coordinates route, with the old-file field and all results
    // hidden.
    EXPECT_TRUE(reg->RealEcButt->isChecked());
    EXPECT_FALSE(reg->OldTmxEcFn->isVisibleTo(reg));
    EXPECT_EQ(shown(), 0);

    WriteTextFile(Data("lm.sxyz"), "5\n");
    WriteTextFile(Data("el.sxyz"), "1\n");
    reg->LandMarksFN->setText(QString::fromStdString(Data("lm.sxyz")));
    reg->RealEcFn->setText(QString::fromStdString(Data("el.sxyz")));
    reg->GoRealEC->click();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(calls, std::vector<std::string>{Data("lm.sxyz") + "|" + Data("el.sxyz")});
    EXPECT_EQ(shown(), 6);
    EXPECT_EQ(reg->RegistFN1->text(), "/r/a-MNI-PartialResult.sxyz");
    EXPECT_EQ(Q(reg->RegistFN2->text()), Data("a-MNI-FinalRegistered.sxyz"));
    EXPECT_EQ(reg->RegistFN3->text(), "/r/a-GoodnessOfRegistrationInfo.txt");
    // The long double results are written in their shortest form: 1.25L gives "1.25" and 3.5L
    // gives "3.5".
    EXPECT_EQ(reg->RegistErr1->text(), "1.25");
    EXPECT_EQ(reg->RegistErr2->text(), "3.5");
    EXPECT_EQ(reg->RegistWorstEl->text(), "7");
    EXPECT_EQ(w->RefreshCount(), 1);

    // A new landmarks file hides and empties the results.
    DropOn(reg->LandMarksFN, "el.sxyz");
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(reg->RegistErr1->text(), "");

    // The old coordinates: five fields, the affine one stays hidden.
    reg->OldTmxEcButt->click();
    EXPECT_TRUE(reg->OldTmxEcFn->isVisibleTo(reg));
    EXPECT_FALSE(reg->LandMarksFN->isVisibleTo(reg));
    EXPECT_EQ(reg->LandMarksFN->text(), "");
    reg->OldTmxEcFn->setText(QString::fromStdString(Data("el.sxyz")));
    reg->GoRealEC->click();
    EXPECT_EQ(calls.back(), Data("el.sxyz"));
    EXPECT_EQ(shown(), 5);
    EXPECT_FALSE(reg->RegistFN1->isVisibleTo(reg));
    EXPECT_EQ(reg->RegistErr1->text(), "0.5");
    EXPECT_EQ(reg->RegistWorstEl->text(), "3");

    // ClrButt3 empties the old-file field and hides the results again.
    reg->ClrButt3->click();
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(reg->OldTmxEcFn->text(), "");
    reg->RealEcButt->click();
    EXPECT_TRUE(reg->LandMarksFN->isVisibleTo(reg));
    EXPECT_FALSE(reg->OldTmxEcFn->isVisibleTo(reg));
}

TEST_F(ElectrodePagesFixture, RegistrationRefusesEmptyNamesOnly) {
    std::vector<std::string> calls;
    reg->Engines = FakeRegistration(calls, "x");
    struct Case {
        const char* what;
        bool old;
        std::string a, b;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no old file", true, "", "", "Select a file with old TOMIRA electrode coordinates (*.xyz)"},
        {"no landmarks", false, "", "e", "Select a file with realistic coordinates for 5 fixed landmarks (*.sxyz)"},
        {"no electrodes", false, "l", "",
         "Select a file with realistic coordinates for cephalic recording electrodes (*.sxyz)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        (c.old ? reg->OldTmxEcButt : reg->RealEcButt)->click();
        (c.old ? reg->OldTmxEcFn : reg->LandMarksFN)->setText(QString::fromStdString(c.a));
        reg->RealEcFn->setText(QString::fromStdString(c.b));
        reg->GoRealECClick();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
    }
    // No refused case reaches an engine.
    EXPECT_TRUE(calls.empty());
    // Names of files that do not exist go to the engine, which judges them.
    reg->LandMarksFN->setText("/nowhere/l.sxyz");
    reg->RealEcFn->setText("/nowhere/e.sxyz");
    reg->GoRealECClick();
    EXPECT_EQ(calls.size(), 1u);
}

// No Engines are set here, so the page's own engine reads the files. It refuses the landmarks file
// because its count is 4.
TEST_F(ElectrodePagesFixture, RegistrationWithFourLandmarksShowsTheEnginesMessage) {
    WriteTextFile(Data("lm.sxyz"), "4\n0 80 0 NZ\n0 -100 0 IZ\n80 0 0 RPA\n-80 0 0 LPA\n");
    WriteTextFile(Data("el.sxyz"), "1\n0 0 90 CZ\n");
    reg->LandMarksFN->setText(QString::fromStdString(Data("lm.sxyz")));
    reg->RealEcFn->setText(QString::fromStdString(Data("el.sxyz")));
    reg->GoRealECClick();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"First line in Landmarks file must be 5. Aborting."});
    // After a refusal the results stay hidden, and the window is enabled again.
    EXPECT_FALSE(reg->RegistFN2->isVisibleTo(reg));
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ElectrodePagesFixture, DoubleClickOnARegisteredFileOpensTheViewer) {
    std::vector<std::string> calls;
    WriteTextFile(Data("a-MNI-FinalRegistered.sxyz"), "1\n10 20 30 C3\n");
    reg->Engines = FakeRegistration(calls, Data("a-MNI-FinalRegistered.sxyz"));
    reg->LandMarksFN->setText("l");
    reg->RealEcFn->setText("e");
    reg->GoRealECClick();
    w->show();
    // The double-click has to land on the inner Edit of the labeled field.
    QTest::mouseDClick(reg->RegistFN2->Edit, Qt::LeftButton);
    EXPECT_EQ(w->PageControl1->CurrentIndex(), 2);
    EXPECT_EQ(Q(viewer->FnEcView->text()), Data("a-MNI-FinalRegistered.sxyz"));
    ASSERT_EQ(viewer->EviewerLst->count(), 1);
    EXPECT_EQ(viewer->EviewerLst->item(0)->text(), "001: C3");
    // The affine result names no file here: the viewer says so and stays empty.
    QTest::mouseDClick(reg->RegistFN1->Edit, Qt::LeftButton);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("/r/a-MNI-PartialResult.sxyz"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(viewer->EviewerLst->count(), 0);
}

// ---------------------------------------------------------------- page 2

TEST(ElectrodeViewerTest, ElectrodesMapToVoxelsThatHoldTheWholeMarker) {
    // ElectrodeVoxel adds 91, 127 and 73 to x, y and z and rounds halves to even: 0.5 gives 91.5,
    // then 92, and 1.5 gives 92.5, then 92. It then clamps each axis to 3..179, 3..215 and 3..179.
    // For example, (-100, -200, -100) gives -9, -73 and -27, all clamped to 3.
    struct Case {
        double x, y, z;
        TViewerVoxel voxel;
    };
    const Case cases[] = {
        {0, 0, 0, {91, 127, 73}},
        {0.5, 0, 0, {92, 127, 73}},      // halves to the even neighbour
        {1.5, 0, 0, {92, 127, 73}},
        {-0.5, -0.5, 0.5, {90, 126, 74}},
        {0, 0, 200, {91, 127, 179}},     // outside: the last plane that holds the marker
        {0, 0, 1e30, {91, 127, 179}},
        {-1e30, 1e30, -1e30, {3, 215, 3}},
        {-100, -200, -100, {3, 3, 3}},
        {88, 88, 106, {179, 215, 179}},
    };
    for (const auto& c : cases) EXPECT_EQ(ElectrodeVoxel(c.x, c.y, c.z), c.voxel) << c.x << " " << c.y << " " << c.z;
    // Each caption turns the 1-based voxel back into millimetres: voxel 179 gives Z = 179 - 73 =
    // 106, and coronal voxel 3 gives Y = 3 - 127 = -124.
    EXPECT_EQ(AxialCaption(73), "Axial[Z=0][Top view]");
    EXPECT_EQ(AxialCaption(179), "Axial[Z=106][Top view]");
    EXPECT_EQ(SagittalCaption(91), "Sagittal[X=0][Left view]");
    EXPECT_EQ(CoronalCaption(3), "Coronal[Y=-124][Front view]");
    // The entry number is padded to three digits and widens past 999.
    EXPECT_EQ(ElectrodeListEntry(7, "CZ"), "007: CZ");
    EXPECT_EQ(ElectrodeListEntry(1000, "X"), "1000: X");
    // Each "/" in a name becomes "-", so the name can serve as a file name.
    EXPECT_EQ(ElectrodeImageName(1, "T7/T3"), "001-T7-T3.jpg");
    EXPECT_EQ(ElectrodeImageName(12, "a/b/c"), "012-a-b-c.jpg");
}

TEST_F(ElectrodePagesFixture, ViewerDrawsTheMarkerAndTheGreysOfTheSlices) {
    ASSERT_TRUE(ViewerVolumeLoaded());
    EXPECT_EQ(ViewerVolumeAt(8, 0, 72), 1);  // a zero of the template is read as 1
    WriteTextFile(Data("two.sxyz"), "2\n0 0 0 Cz\n20.4 -30 40 Pz\n");
    // Loading a file draws its first electrode at once.
    viewer->ShowFile(QString::fromStdString(Data("two.sxyz")));
    ASSERT_EQ(viewer->EviewerLst->count(), 2);
    EXPECT_EQ(ViewerElectrodeCount(), 2);
    // Cz at voxel (91, 127, 73): 0-based x 88..92, y 124..128, z 70..74 marked.
    // Axial at z = 72: pixel (c, r) shows x = c, y = 216 - r.
    EXPECT_EQ(Px(90, 90), Magenta);
    // Column 88, row 92 is x = 88, y = 124, the corner of the marked block.
    EXPECT_EQ(Px(88, 92), Magenta);
    // Column 87 lies one voxel left of the marker, so it shows the slice's grey.
    EXPECT_EQ(Px(87, 90), Grey(SynthT2Value(87, 126, 72)));
    EXPECT_EQ(Px(90, 87), Grey(SynthT2Value(90, 129, 72)));
    EXPECT_EQ(Px(10, 20), Grey(SynthT2Value(10, 196, 72)));
    // Row 216 is y = 0, where the template holds a zero that is drawn as the grey of 1.
    EXPECT_EQ(Px(8, 216), Grey(0));
    // Sagittal at x = 90: pixel (181 + c, r) shows y = 216 - c, z = 180 - r.
    EXPECT_EQ(Px(181 + 90, 108), Magenta);
    EXPECT_EQ(Px(181 + 30, 40), Grey(SynthT2Value(90, 186, 140)));
    // Coronal at y = 126: pixel (398 + c, r) shows x = 180 - c, z = 180 - r.
    EXPECT_EQ(Px(398 + 90, 108), Magenta);
    EXPECT_EQ(Px(398 + 5, 170), Grey(SynthT2Value(175, 126, 10)));
    // Outside the panels: white; the texts are drawn below them.
    EXPECT_EQ(Px(570, 190), White);
    EXPECT_GT(DarkPixels(7, 223, 150, 239), 30);   // Axial[Z=0][Top view]
    EXPECT_GT(DarkPixels(254, 200, 300, 216), 10);  // [Cz]
    EXPECT_GT(DarkPixels(400, 223, 570, 239), 30);

    // The second electrode: (20.4, -30, 40) is voxel (111, 97, 113).
    viewer->EviewerLst->setCurrentRow(1);
    EXPECT_NE(Px(90, 90), Magenta);
    // 0-based y = 96 lies in the axial panel at row 216 - 96 = 120.
    EXPECT_EQ(Px(110, 216 - 96), Magenta);
    // The same pixel now shows axial plane 112, the 0-based plane of voxel 113.
    EXPECT_EQ(Px(10, 20), Grey(SynthT2Value(10, 196, 112)));
}

TEST_F(ElectrodePagesFixture, ViewerTakesEmptyFilesAndRefusesUnusableOnesWhole) {
    WriteTextFile(Data("good.sxyz"), "1\n0 0 0 Cz\n");
    WriteTextFile(Data("none.sxyz"), "0\n");
    std::string big = "1001\n";
    // The header and line count agree, so the refusal comes from the count of 1001 alone.
    for (int i = 0; i < 1001; ++i) big += "0 0 0 E" + std::to_string(i) + "\n";
    WriteTextFile(Data("big.sxyz"), big);
    // The second coordinate of line B is not a number, which makes the whole file unusable.
    WriteTextFile(Data("bad.sxyz"), "3\n0 0 0 A\n1 x 2 B\n0 0 0 C\n");
    struct Case {
        const char* file;
        bool message;
    };
    for (const Case& c : {Case{"none.sxyz", false}, Case{"big.sxyz", true}, Case{"bad.sxyz", true}}) {
        SCOPED_TRACE(c.file);
        ui.messages.clear();
        // Each case starts from a loaded file, so the checks below prove the new file cleared it.
        viewer->ShowFile(QString::fromStdString(Data("good.sxyz")));
        ASSERT_EQ(viewer->EviewerLst->count(), 1);
        viewer->ShowFile(QString::fromStdString(Data(c.file)));
        EXPECT_EQ(viewer->EviewerLst->count(), 0);
        EXPECT_EQ(ViewerElectrodeCount(), 0);
        EXPECT_TRUE(PictureIsWhite());
        // A refused file also clears its name. An empty file is accepted silently and keeps its
        // name.
        if (c.message) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_NE(ui.messages[0].find(Data(c.file)), std::string::npos) << ui.messages[0];
            EXPECT_EQ(viewer->FnEcView->text(), "");
        } else {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(Q(viewer->FnEcView->text()), Data(c.file));
        }
    }
    viewer->ShowFile(QString::fromStdString(Data("good.sxyz")));
    viewer->ClrEviewer->click();
    EXPECT_EQ(viewer->EviewerLst->count(), 0);
    EXPECT_EQ(viewer->FnEcView->text(), "");
    EXPECT_TRUE(PictureIsWhite());
}

TEST_F(ElectrodePagesFixture, ViewerSavesOneColourJpegPerElectrode) {
    std::filesystem::create_directories(Data("pictures"));
    // The existing 002-Cz.jpg must be replaced: it is decoded as a JPEG below.
    WriteTextFile(Data("pictures/002-Cz.jpg"), "old");
    WriteTextFile(Data("two.sxyz"), "2\n-84 -16 -9.5 T7/T3\n0 0 0 Cz\n");
    DropOn(viewer->FnEcView, "two.sxyz");
    ASSERT_EQ(viewer->EviewerLst->count(), 2);
    const auto workingFolder = std::filesystem::current_path();
    const int refreshes = w->RefreshCount();

    // Cancelled: nothing saved.
    viewer->SaveEviewer->click();
    ASSERT_EQ(ui.folderChoices.size(), 1u);
    EXPECT_EQ(ui.folderChoices[0], "Select folder for saving images|" + w->TreeFolder());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(FileExists(Data("pictures/001-T7-T3.jpg")));

    ui.folderAnswers.push_back({true, Data("pictures")});
    viewer->SaveEviewer->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished saving electrode images"});
    for (const char* name : {"001-T7-T3.jpg", "002-Cz.jpg"}) {
        SCOPED_TRACE(name);
        // Each picture is a baseline (non-progressive) three-component YCbCr JPEG the size of the
        // viewer picture.
        const TDecodedJpeg d = DecodeJpeg(Data("pictures/") + name);
        EXPECT_EQ(d.Width, ViewerWidth);
        EXPECT_EQ(d.Height, ViewerHeight);
        EXPECT_EQ(d.Components, 3);
        EXPECT_EQ(d.Space, JCS_YCbCr);
        EXPECT_FALSE(d.Progressive);
    }
    // The Cz picture: magenta marker, grey slice, white margin.
    const TDecodedJpeg cz = DecodeJpeg(Data("pictures/002-Cz.jpg"));
    // Near allows for JPEG's lossy colours.
    EXPECT_TRUE(Near(cz.Pixel(90, 90), Magenta)) << std::hex << cz.Pixel(90, 90);
    EXPECT_TRUE(Near(cz.Pixel(20, 30), Grey(SynthT2Value(20, 186, 72))));
    EXPECT_TRUE(Near(cz.Pixel(570, 190), White));
    // Saving leaves the process working directory unchanged but moves the tree to the chosen
    // folder and refreshes it.
    EXPECT_EQ(std::filesystem::current_path(), workingFolder);
    EXPECT_EQ(w->TreeFolder(), Data("pictures"));
    EXPECT_GT(w->RefreshCount(), refreshes);
    // The list shows the last electrode drawn.
    EXPECT_EQ(viewer->EviewerLst->currentRow(), 1);
}

TEST_F(ElectrodePagesFixture, ViewerReportsAPictureItCannotWrite) {
    // A folder with the second picture's name makes that write fail.
    std::filesystem::create_directories(Data("pictures/002-Cz.jpg"));  // a folder in the way
    WriteTextFile(Data("two.sxyz"), "2\n-84 -16 -9.5 T7/T3\n0 0 0 Cz\n");
    viewer->ShowFile(QString::fromStdString(Data("two.sxyz")));
    // The folder is given with a trailing slash, and the message still shows a single slash before
    // the file name.
    ui.folderAnswers.push_back({true, Data("pictures/")});
    viewer->SaveEviewerClick();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't write " + Data("pictures/002-Cz.jpg") + ": Is a directory"});
    // The picture written before the failure stays on disk.
    EXPECT_GT(FileSizeOf(Data("pictures/001-T7-T3.jpg")), 1000);
    EXPECT_TRUE(w->isEnabled());

    ui.messages.clear();
    viewer->ClrEviewerClick();
    // After a clear, saving asks for a coordinates file.
    viewer->SaveEviewerClick();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Select an electrode coordinates file"});
}

// ---------------------------------------------------------------- screenshots

TEST_F(ElectrodePagesFixture, ScreenshotsOfTheElectrodePages) {
    WriteTextFile(Data("names.txt"), "Cz\n");
    WriteTextFile(Data("two.sxyz"), "2\n-84 -16 -9.5 T7/T3\n10 -20 60 C3\n");
    // A normal window state at a fixed size keeps the screenshots comparable.
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 860);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    names->FNElctrdLst->setText(QString::fromStdString(Data("names.txt")));
    names->FNElctrdCoord1->setText(QString::fromStdString(Data("names.sxyz")));
    std::vector<std::string> calls;
    reg->Engines = FakeRegistration(calls, Data("subj-MNI-FinalRegistered.sxyz"));
    reg->LandMarksFN->setText(QString::fromStdString(Data("landmarks.sxyz")));
    reg->RealEcFn->setText(QString::fromStdString(Data("subj.sxyz")));
    // The registration engines only record the names, so absent files still produce results to
    // photograph.
    reg->GoRealECClick();
    viewer->ShowFile(QString::fromStdString(Data("two.sxyz")));
    // Row 1 selects C3 for the viewer picture.
    viewer->EviewerLst->setCurrentRow(1);
    for (int page : {0, 1, 2}) {
        w->PageControl1->SetCurrentIndex(page);
        // Posted layout and paint events run before the grab.
        RunPostedEvents();
        const std::string file = ScreenshotFolder() + "utilities-page" + std::to_string(page) + ".png";
        ASSERT_TRUE(w->grab().save(QString::fromStdString(file)));
        EXPECT_GT(FileSizeOf(file), 1000);
        // CheckPageLayout runs on each page as it is shown.
        CheckPageLayout(page);
    }
    ASSERT_TRUE(ViewerPicture().save(QString::fromStdString(ScreenshotFolder() + "utilities-electrode-viewer.png")));
}
