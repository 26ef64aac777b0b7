// The explorer's start-up, main window, session state and data types, the
// colour-scale events and the window menu.
#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTimer>

#include "ErrorText.h"
#include "ExplorerFixture.h"
#include "LabeledEdit.h"
#include "uDefineDataType.h"
#include "uInfoForm1.h"
#include "uPopupExtrasInfo1.h"
#include "uStructPM06.h"
#include "uTree3.h"

namespace {

using Main = ExplorerFixture;

// Collects the MDI child titles in creation order rather than stacking order, so a test can
// compare them with the exact order in which the form built its children.
QStringList ChildTitles(TMainTOMIRAForm* w) {
    QStringList titles;
    for (QMdiSubWindow* s : w->MdiArea->subWindowList(QMdiArea::CreationOrder)) titles << s->windowTitle();
    return titles;
}

// Start(false) leaves the form unactivated, so the MDI area stays empty until FormActivate runs.
// The two views checked next belong to the program block and exist before any activation.
TEST_F(Main, StartsWithItsChildrenMadeOnce) {
    Start(false);
    EXPECT_FALSE(w->ViewWindowsCreated());
    EXPECT_TRUE(w->MdiArea->subWindowList().isEmpty());
    EXPECT_EQ(w->windowTitle(), "sTOMIRA/eTOMIRA explorer (EEG/ERP time domain)");
    // The program block's windows of the views exist already.
    EXPECT_EQ(w->View5->windowTitle(), "5 orthogonal views");
    EXPECT_EQ(w->AnatColorScale->windowTitle(), "Structural MRI color scale");
    // The first activation builds the nine children. The second must add none: any duplicate would
    // lengthen the title list compared below.
    w->FormActivate();
    w->FormActivate();  // a later activation makes nothing new
    EXPECT_EQ(ChildTitles(w), (QStringList{"Scalp related color scale", "Current density related color scale",
                                           "3D cortex/scalp/electrodes", "3D cortex/scalp/electrodes", "Scalp map",
                                           "All axial slices", "SliceViewer", "EEG/ERP signals",
                                           "Folders and files"}));
    std::vector<bool> minimised;
    for (QMdiSubWindow* s : w->MdiArea->subWindowList(QMdiArea::CreationOrder)) minimised.push_back(s->isMinimized());
    // Creation order pairs each flag with the title above. Both colour scales, the second 3D
    // window, the axial slices and the file tree start minimised. The first 3D window, scalp map,
    // slice viewer and signals window stay open.
    EXPECT_EQ(minimised, (std::vector<bool>{true, true, false, true, false, true, false, false, true}));
    // The voxel count and the slice viewer's coordinate rows must agree. The [2][1] check samples
    // one entry of the third row read from the voxel list.
    EXPECT_EQ(S().NumVoxels, 6239);
    EXPECT_EQ(w->SliceViewer->Data.VoxelCoords.Rows, 6239);
    EXPECT_EQ(w->SliceViewer->Data.VoxelCoords[2][1], -65);
    // Either test passes, because a platform may report maximisation only through windowState
    // until the window is shown.
    EXPECT_TRUE(w->isMaximized() || (w->windowState() & Qt::WindowMaximized));
    EXPECT_TRUE(ui.messages.empty());
}

// Each system file ends the start at a different point. The atlas fails inside InitExplorerUnits,
// while the voxel list fails only when FormActivate reaches the slice viewer, which then throws
// ProgramEnded.
TEST_F(Main, MissingOrBadSystemFilesEndTheStart) {
    // The atlas is read before any window exists.
    const std::string atlas = File("MNI-BAs-6239-voxels.csv");
    std::remove(atlas.c_str());
    EXPECT_EQ(MessageOf([] { InitExplorerUnits(); }), "TOMIRA system file " + atlas + " not found. Aborting");

    // The voxel list is read by the slice viewer at the first activation.
    const std::string list = File("MNI-6239-voxels.sxyz");
    std::remove(list.c_str());
    Start(false);
    EXPECT_THROW(w->FormActivate(), ProgramEnded);
    EXPECT_EQ(ui.LastMessage(), "Can't find system file: " + list);
    // The failed window is freed before the next Start builds a new one, and nulled so nothing
    // later touches the freed object.
    delete w;
    w = nullptr;

    // The header says 6238 and 6238 rows follow, each with four fields and CRLF endings. That is
    // one voxel short of the 6239 the viewer needs, so the file is present but reported as
    // unreadable.
    std::string text = "6238\r\n";
    for (int v = 1; v <= 6238; ++v) text += "0 0 0 " + std::to_string(v) + "\r\n";
    WriteTextFile(list, text);
    Start(false);
    EXPECT_THROW(w->FormActivate(), ProgramEnded);
    EXPECT_EQ(ui.LastMessage(), "Can't read system file: " + list);
}

// A session with every number and name set.
void FillSession(TMainTOMIRAForm* w) {
    // Every session number and file name gets a non-default value so that each reset done by a
    // data type change shows up. The menu captions are set by hand in their "Name(value)" form
    // because only the caption text is compared.
    TSession& s = w->Session;
    s.NumElectrodes = 19;
    s.SamplingRateHz = 250;
    s.FreqResHz = 0.5f;
    s.Offset = 7;
    s.EEGFileName = "e.txt";
    s.ElectrodeFileName = "e.sxyz";
    s.TMFileName = "m.spinv";
    s.StmxFileName = "s.stmx";
    s.CrssFileName = "c.crss";
    s.AutoSaveBase = "base";
    w->NumberOfElectrodesm->setText("NumberOfElectrodes(19)");
    w->SamplingRatem->setText("SamplingRateHz(250)");
    w->FreqResHz1->setText("FreqResHz(0.5)");
    w->Offset1->setText("Offset(7)");
}

// Each case lists which numbers survive the switch: rate in both time domains, electrode count
// only in type 0, frequency resolution only in type 3. A zero value shows as "?" in its caption,
// and the offset always returns to 0.
TEST_F(Main, SetDataTypeResetsNumbersMenusAndCaption) {
    Start();
    // The items are plain functions of the window: the sanitizer build
    // misreads a pointer to member called through the fixture's window
    // pointer as an access to the fixture.
    struct Case {
        int type;
        // A captureless lambda converts to this plain function pointer, which keeps the window
        // pointer out of the call.
        void (*set)(TMainTOMIRAForm&);
        int ne;
        float rate, freqRes;
        const char *neCaption, *rateCaption, *freqCaption, *caption;
        bool crss, stmx, eeg, electrodes, neShown, rateShown, freqShown, enabled;
    };
    const std::vector<Case> cases = {
        {0, [](TMainTOMIRAForm& f) { f.SetDataTypeEEGTime(); }, 19, 250, 0, "NumberOfElectrodes(19)", "SamplingRateHz(250)",
         "FreqResHz(?)", "sTOMIRA/eTOMIRA explorer (EEG/ERP time domain)", false, false, true, true, true, true, false,
         true},
        {1, [](TMainTOMIRAForm& f) { f.SetDataTypeEEGFreq(); }, 0, 0, 0, "NumberOfElectrodes(?)", "SamplingRateHz(?)",
         "FreqResHz(?)", "sTOMIRA/eTOMIRA explorer (EEG frequency domain)", true, false, false, true, true, false,
         true, false},
        {2, [](TMainTOMIRAForm& f) { f.SetDataTypeSourceTime(); }, 0, 250, 0, "NumberOfElectrodes(?)", "SamplingRateHz(250)",
         "FreqResHz(?)", "sTOMIRA/eTOMIRA explorer (sTOMIRA/eTOMIRA time domain)", false, true, false, false, false,
         true, false, true},
        {3, [](TMainTOMIRAForm& f) { f.SetDataTypeSourceFreq(); }, 0, 0, 0.5f, "NumberOfElectrodes(?)", "SamplingRateHz(?)",
         "FreqResHz(0.5)", "sTOMIRA/eTOMIRA explorer (sTOMIRA/eTOMIRA frequecy domain)", false, true, false, false,
         false, false, true, true},
    };
    // The session is refilled before every case so that values cleared by the previous type cannot
    // make the next case pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FillSession(w);
        c.set(*w);
        EXPECT_EQ(S().DataType, c.type);
        EXPECT_EQ(S().NumElectrodes, c.ne);
        EXPECT_EQ(S().SamplingRateHz, c.rate);
        EXPECT_EQ(S().FreqResHz, c.freqRes);
        EXPECT_EQ(S().Offset, 0);
        EXPECT_EQ(w->NumberOfElectrodesm->text(), c.neCaption);
        EXPECT_EQ(w->SamplingRatem->text(), c.rateCaption);
        EXPECT_EQ(w->FreqResHz1->text(), c.freqCaption);
        EXPECT_EQ(w->Offset1->text(), "Offset(0)");
        EXPECT_EQ(w->windowTitle(), c.caption);
        // The array is indexed by the data type number, so its order must stay EEG time, EEG
        // frequency, source time, source frequency.
        QAction* items[4] = {w->EEGtime1, w->EEGfreq1, w->TOMIRAtime1, w->TOMIRAfreq1};
        EXPECT_TRUE(items[c.type]->isChecked());
        EXPECT_EQ(w->OpenCrossspectrumfile1->isVisible(), c.crss);
        EXPECT_EQ(w->OpenTOMIRAfile1->isVisible(), c.stmx);
        EXPECT_EQ(w->OpenEEG1->isVisible(), c.eeg);
        EXPECT_EQ(w->OpenElectrodes1->isVisible(), c.electrodes);
        // The transformation matrix item is shown exactly when the electrode item is, for EEG
        // types 0 and 1 only.
        EXPECT_EQ(w->OpenTransformationmatrix1->isVisible(), c.electrodes);
        EXPECT_EQ(w->NumberOfElectrodesm->isVisible(), c.neShown);
        EXPECT_EQ(w->SamplingRatem->isVisible(), c.rateShown);
        EXPECT_EQ(w->FreqResHz1->isVisible(), c.freqShown);
        // (A hidden menu item reads as disabled too.)
        for (QAction* a : {w->NumberOfElectrodesm, w->FreqResHz1, w->Offset1})
            if (a->isVisible()) {
                EXPECT_EQ(a->isEnabled(), c.enabled) << a->objectName().toStdString();
            }
        // The session is cleared; the automatic picture base stays.
        for (const std::string* name : {&S().EEGFileName, &S().ElectrodeFileName, &S().TMFileName,
                                        &S().StmxFileName, &S().CrssFileName})
            EXPECT_EQ(*name, "");
        // AutoSaveBase sits outside the cleared set: it keeps "base" through every switch.
        EXPECT_EQ(S().AutoSaveBase, "base");
    }
}

// Choosing the type already shown returns before the question, so the session keeps its files.
TEST_F(Main, DataTypeItemsAskFirst) {
    Start();
    FillSession(w);
    w->EEGtime1Click();  // the type shown: nothing asked, nothing changed
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(S().EEGFileName, "e.txt");

    // trigger goes through the action's signal rather than calling the handler directly. With no
    // answer queued the question gets No, so type 0 and its files remain.
    w->TOMIRAtime1->trigger();  // answered No
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], "Changing DataType will close current session.\r\nClose current session?");
    EXPECT_EQ(S().DataType, 0);
    EXPECT_TRUE(w->EEGtime1->isChecked());
    EXPECT_EQ(S().EEGFileName, "e.txt");

    Answer({true});
    w->TOMIRAtime1->trigger();
    EXPECT_EQ(S().DataType, 2);
    EXPECT_TRUE(w->TOMIRAtime1->isChecked());
    // The sampling rate survives 2 -> 0; entering 1 resets it.
    Answer({true, true});
    w->EEGtime1Click();
    EXPECT_EQ(S().SamplingRateHz, 250);
    w->EEGfreq1Click();
    Answer({true});
    w->EEGtime1Click();
    EXPECT_EQ(S().SamplingRateHz, 0);
}

// A recorded prompt joins the label, the title and the current value with "|", so "19" here is the
// old count offered as the default.
TEST_F(Main, SessionNumberPrompts) {
    Start();
    // A different electrode count clears the EEG, electrode and matrix files.
    FillSession(w);
    // 32 differs from 19, so the EEG, electrode and matrix names are cleared. The sTOMIRA and
    // cross-spectrum names and the offset are kept.
    Type({"32"});
    w->NumberOfElectrodesmClick();
    EXPECT_EQ(ui.prompts.back(), "Type in value|Define number of electrodes|19");
    EXPECT_EQ(S().NumElectrodes, 32);
    EXPECT_EQ(w->NumberOfElectrodesm->text(), "NumberOfElectrodes(32)");
    EXPECT_EQ(ui.LastMessage(),
              "Cleared from memory: EEG/ERP, TM, sTmx !\r\nNote that you must reload them if you still want to use "
              "them.");
    EXPECT_EQ(S().EEGFileName, "");
    EXPECT_EQ(S().ElectrodeFileName, "");
    EXPECT_EQ(S().TMFileName, "");
    EXPECT_EQ(S().StmxFileName, "s.stmx");
    EXPECT_EQ(S().CrssFileName, "c.crss");
    EXPECT_EQ(S().Offset, 7);
    // The same count clears nothing.
    ui.messages.clear();
    FillSession(w);
    // Typing the unchanged count skips both the clearing and the message.
    Type({"19"});
    w->NumberOfElectrodesmClick();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(S().EEGFileName, "e.txt");
    // Range and text: clamped, or the old value kept. (The prompts as plain
    // functions, as the data type items above.)
    struct Prompt {
        // Each prompt is described by its click handler, its menu item, and a reader that returns
        // its session field as a float, so all three prompts fit one table.
        void (*click)(TMainTOMIRAForm&);
        QAction* (*item)(TMainTOMIRAForm&);
        float (*value)(const TSession&);
    };
    const Prompt offset = {[](TMainTOMIRAForm& f) { f.Offset1Click(); }, [](TMainTOMIRAForm& f) { return f.Offset1; },
                           [](const TSession& s) { return s.Offset; }};
    const Prompt rate = {[](TMainTOMIRAForm& f) { f.SamplingRatemClick(); },
                         [](TMainTOMIRAForm& f) { return f.SamplingRatem; },
                         [](const TSession& s) { return s.SamplingRateHz; }};
    const Prompt freqRes = {[](TMainTOMIRAForm& f) { f.FreqResHz1Click(); },
                            [](TMainTOMIRAForm& f) { return f.FreqResHz1; },
                            [](const TSession& s) { return s.FreqResHz; }};
    struct Case {
        int dataType;
        Prompt prompt;
        const char* typed;
        float expected;
        const char* caption;
    };
    // Worked cases: -200000 is clamped to -100000. Under type 3 the offset ends at 0 whatever is
    // typed. "fast" does not parse, so the rate keeps 250. One third is shown to six significant
    // digits.
    const std::vector<Case> cases = {
        {0, offset, "-5", -5, "Offset(-5)"},
        {0, offset, "-200000", -100000, "Offset(-100000)"},
        {3, offset, "-5", 0, "Offset(0)"},
        {0, rate, "256.5", 256.5f, "SamplingRateHz(256.5)"},
        {0, rate, "fast", 250, "SamplingRateHz(250)"},
        {1, freqRes, "0.3333333", 0.3333333f, "FreqResHz(0.333333)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Setting DataType directly avoids the question and the reset that a type change would
        // bring. The rate is restored to 250 each time so the unparsable case has a known old
        // value.
        S().DataType = c.dataType;
        S().SamplingRateHz = 250;
        Type({c.typed});
        c.prompt.click(*w);
        EXPECT_EQ(c.prompt.value(S()), c.expected);
        EXPECT_EQ(c.prompt.item(*w)->text(), c.caption);
    }
    // The last prompt offers 0.5, the resolution FillSession left, because earlier cases never
    // changed it.
    EXPECT_EQ(ui.prompts.back(), "Type in value|Define frequency resolution (Hz)|0.5");
}

// The first query gets the default No, returns false and leaves the children alone. A Yes returns
// true and minimises every child.
TEST_F(Main, ClosingAsksAndMinimisesTheChildren) {
    Start();
    EXPECT_FALSE(w->FormCloseQuery());
    EXPECT_EQ(ui.questions.back(),
              "Saving all results is your responsibility.\r\nAre you sure you want to close the sTOMIRA/eTOMIRA "
              "session?");
    EXPECT_FALSE(w->EEGsignals->IsMinimised());
    Answer({true});
    EXPECT_TRUE(w->FormCloseQuery());
    for (QMdiSubWindow* s : w->MdiArea->subWindowList()) EXPECT_TRUE(s->isMinimized()) << s->windowTitle().toStdString();
}

TEST_F(Main, InformationDialogShowsAndSavesTheSession) {
    Start();
    // A fresh session shows zeros, the type 0 name and an empty EEG name.
    InfoForm->FillFields();
    EXPECT_EQ(InfoForm->NeLab->text(), "0");
    EXPECT_EQ(InfoForm->SRLab->text(), "0");
    EXPECT_EQ(InfoForm->OSlab->text(), "0");
    EXPECT_EQ(InfoForm->DataTypeLab->text(), "EEG/ERP time domain");
    EXPECT_EQ(InfoForm->fneegLab->text(), "");

    FillSession(w);
    S().SamplingRateHz = 1.0f / 3;
    S().DataType = 2;
    // With no file answer queued the save dialog is cancelled, but its title and default extension
    // are still recorded.
    InfoForm->Save1Click();  // cancelled: nothing written
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    EXPECT_EQ(ui.fileChoices[0].Title, "Save information to text file");
    EXPECT_EQ(ui.fileChoices[0].DefaultExt, "txt");
    const std::string out = File("info.txt");
    ui.saveFileAnswers.push_back({true, out});
    InfoForm->Save1Click();
    // A third stored as a float and printed with 15 significant digits becomes 0.333333343267441.
    // Type 2 is written as "sTOMIRA time domain".
    EXPECT_EQ(ReadWholeFile(out),
              "Number of electrodes= 19\r\nSampling rate Hz= 0.333333343267441\r\nEEG file name: e.txt\r\n"
              "Electrodes file name: e.sxyz\r\nTransformation matrix file name: m.spinv\r\n"
              "Data type: sTOMIRA time domain\r\nCross-spectrum file name: c.crss\r\nsTOMIRA file name: s.stmx\r\n"
              "Frequency resolution Hz= 0.5\r\nOffset= 7\r\n");
    // A type number with no name leaves the label empty rather than failing.
    S().DataType = 9;  // no name for another number
    InfoForm->FillFields();
    EXPECT_EQ(InfoForm->DataTypeLab->text(), "");
}

TEST_F(Main, DataTypeDialogAndExtraInfoPopUp) {
    Start();
    // DataKind follows the checked button however the dialog ends: the close box with Crss checked
    // gives 3, and the tool button with None checked gives 0.
    TDefineDataTypeForm& d = *DefineDataTypeForm;
    d.None->setChecked(true);
    d.show();
    d.Crss->setChecked(true);
    d.close();  // the close box
    EXPECT_EQ(d.DataKind, 3);
    d.None->setChecked(true);
    d.show();
    d.ToolButton1Click();
    EXPECT_EQ(d.DataKind, 0);

    TPopUpExtraInfo1& p = *PopUpExtraInfo1;
    // SetText turns each carriage return into a newline for the label.
    p.SetText("a\rb");
    EXPECT_EQ(p.Label1->text(), "a\nb");
    p.show();
    p.ExtrasTimer->start();
    // close is refused and returns false, but the pop-up is hidden and its timer stopped, which is
    // the same end state a timer tick reaches.
    EXPECT_FALSE(p.close());  // refused: hidden instead
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.ExtrasTimer->isActive());
    p.show();
    p.ExtrasTimer->start();
    p.ExtrasTimerTimer();
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.ExtrasTimer->isActive());
}

// ---------------------------------------------------------------- colour-scale events

TEST_F(Main, ScaleEventsBeforeTheViewsExistRedrawNothing) {
    // Without an activation the views do not exist yet, so the delivered events must draw nothing.
    Start(false);
    for (int e : {WM_ANATSCALECHANGED, WM_SCALPSCALECHANGED, WM_SOURCESCALECHANGED}) PostViewEvent(e);
    QCoreApplication::processEvents();
    EXPECT_TRUE(views.Calls.empty());
}

// Anatomy redraws the slices unconditionally. Source colours the cortex only with a cursor and an
// image series, and draws slices only when the slice viewer is not minimised. Scalp needs an EEG
// file, and skips the 2D map when it is minimised.
TEST_F(Main, ScaleEventsRedrawTheViewsThatNeedIt) {
    struct Case {
        const char* what;
        int event;
        bool cursor, series, eeg, stmx, electrodes, sliceMinimised, scalpMapMinimised;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"anatomy, nothing loaded", WM_ANATSCALECHANGED, false, false, false, false, false, true, false,
         {"SliceViewer.DrawSlices", "SliceViewer.RefreshAllSlices"}},
        {"source, no cursor yet", WM_SOURCESCALECHANGED, false, true, true, false, false, false, false, {}},
        {"source, slice viewer shown", WM_SOURCESCALECHANGED, true, true, true, false, false, false, false,
         {"SliceViewer.DrawSlices", "ThreeDsurf1.f3Dsurf.ColorCortex"}},
        {"source, slice viewer minimised", WM_SOURCESCALECHANGED, true, true, true, false, false, true, false,
         {"ThreeDsurf1.f3Dsurf.ColorCortex"}},
        {"source, no images", WM_SOURCESCALECHANGED, true, false, true, false, false, false, false, {}},
        {"scalp, EEG and electrodes", WM_SCALPSCALECHANGED, true, false, true, false, true, false, false,
         {"ThreeDsurf1.f3Dsurf.ColorScalp", "ThreeDsurf1.f3Dsurf.ColorElectrodes", "TwoDsurf.f2Dsurf.ColorScalp"}},
        {"scalp, scalp map minimised", WM_SCALPSCALECHANGED, true, false, true, false, true, false, true,
         {"ThreeDsurf1.f3Dsurf.ColorScalp", "ThreeDsurf1.f3Dsurf.ColorElectrodes"}},
        {"scalp, source images only", WM_SCALPSCALECHANGED, true, false, false, true, true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a new window so that minimised states and session names cannot leak
        // between cases.
        Start();
        S().EEGFileName = c.eeg ? "e.txt" : "";
        S().StmxFileName = c.stmx ? "s.stmx" : "";
        S().ElectrodeFileName = c.electrodes ? "e.sxyz" : "";
        // A Mark1X of 0 stands for no cursor set, as in the "no cursor yet" case.
        Signals().Mark1X = c.cursor ? 60 : 0;
        // Allocates an image series of two rows over all 6239 voxels, enough for the series to
        // count as present.
        if (c.series) AllocMatrix(2, 6239, w->SliceViewer->Data.ImageSeries);
        if (c.sliceMinimised) w->SliceViewer->SetMinimisedState();
        if (c.scalpMapMinimised) w->TwoDsurf->SetMinimisedState();
        views.Calls.clear();
        PostViewEvent(c.event);
        // The event is posted, so no view runs until the event loop processes it.
        EXPECT_TRUE(views.Calls.empty());  // posted: nothing runs before the loop
        QCoreApplication::processEvents();
        EXPECT_EQ(views.Calls, c.calls);
        delete w;
        w = nullptr;
    }
}

TEST_F(Main, ScaleMenuItemsReachTheScales) {
    Start();
    auto* tmx = w->TmxColorScale;
    tmx->FixedMaxChk->setChecked(true);
    // Self scale replaces the fixed-maximum mode that was checked just before.
    w->Selfscale1->trigger();
    EXPECT_TRUE(tmx->SelfMaxChk->isChecked());
    // "Force global scale" with no page maximum does nothing; with one, it
    // sets the maximum and the fixed mode, and the scale posts its event.
    w->Forceglobalscale1->trigger();
    // With PageMax still zero only the button click is recorded: no maximum is set and no mode is
    // changed.
    EXPECT_EQ(views.CallsOf("TmxColorScale"), (std::vector<std::string>{"TmxColorScale.GlobalMaxButtClick"}));
    w->SliceViewer->Data.PageMax = 42;
    w->Forceglobalscale1->trigger();
    EXPECT_EQ(views.CallsOf("TmxColorScale").back(), "TmxColorScale.SetScaleMax(42)");
    EXPECT_TRUE(tmx->FixedMaxChk->isChecked());
    // The EEG scale takes its maximum from the signals window's SignalMax, not from the slice
    // viewer's PageMax.
    Signals().SignalMax = 3.5f;
    w->ForceGlobalScaleE->trigger();
    EXPECT_EQ(views.CallsOf("EEGColorScale").back(), "EEGColorScale.SetScaleMax(3.5)");
}

// ---------------------------------------------------------------- window menu

TEST_F(Main, TilesInRowsOrColumnsWithoutTheColourScales) {
    Start();
    // The window is made normal, sized and shown so that the MDI viewport has real geometry before
    // tiling; processEvents lets that layout settle.
    w->showNormal();
    w->resize(1200, 900);
    w->show();
    QCoreApplication::processEvents();
    // The scalp scale is restored first so the tiling below has to minimise it again.
    w->EEGColorScale1Click();  // the scalp scale restored, then tiled away
    EXPECT_FALSE(w->EEGColorScale->IsMinimised());
    const QRect area = w->MdiArea->viewport()->rect();
    for (bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        if (rows)
            w->WindowTileItemClick();
        else
            w->WindowTileItem2Click();
        EXPECT_TRUE(w->EEGColorScale->IsMinimised());
        EXPECT_TRUE(w->TmxColorScale->IsMinimised());
        // 3D window 1, scalp map, slice viewer, signals window, in that order.
        std::vector<QMdiSubWindow*> tiles;
        // The four tiles in the order the tiling is expected to place them.
        for (TMdiChildForm* f : std::initializer_list<TMdiChildForm*>{w->ThreeDsurf1, w->TwoDsurf, w->SliceViewer,
                                                                      w->EEGsignals})
            tiles.push_back(f->MdiWindow());
        for (size_t i = 0; i < tiles.size(); ++i) {
            const QRect g = tiles[i]->geometry();
            if (rows) {
                EXPECT_EQ(g.width(), area.width());
                if (i > 0) {
                    // QRect bottom() is top plus height minus one, so the +1 means the tiles touch
                    // with no gap and no overlap.
                    EXPECT_EQ(g.top(), tiles[i - 1]->geometry().bottom() + 1);
                }
            } else {
                EXPECT_EQ(g.top(), 0);
                if (i > 0) {
                    EXPECT_EQ(g.left(), tiles[i - 1]->geometry().right() + 1);
                }
            }
        }
    }
    w->WindowMinimizeItemClick();
    for (QMdiSubWindow* s : w->MdiArea->subWindowList()) EXPECT_TRUE(s->isMinimized());
    views.Calls.clear();
    // Restore all brings back every child except the two colour scales, then recomputes the slice
    // image from the scalp and interpolates the scalp map.
    w->RestoreAll1Click();
    for (QMdiSubWindow* s : w->MdiArea->subWindowList())
        EXPECT_EQ(s->isMinimized(), s->widget() == w->EEGColorScale || s->widget() == w->TmxColorScale);
    EXPECT_EQ(views.Calls, (std::vector<std::string>{"SliceViewer.ComputeImageFromScalp", "TwoDsurf.InterpolateScalp"}));
}

TEST_F(Main, ToolItemsBringTheirWindowForward) {
    Start();
    // Under data type 0 the second 3D window is restored and the slice image is recomputed from
    // the scalp.
    w->N3Dviewer2->trigger();
    EXPECT_FALSE(w->ThreeDsurf2->IsMinimised());
    EXPECT_EQ(views.Calls.back(), "SliceViewer.ComputeImageFromScalp");
    S().DataType = 2;
    // Under type 2 the slice viewer item shows the current image instead of computing it from the
    // scalp.
    w->Sliceviewer1m->trigger();
    EXPECT_EQ(views.Calls.back(), "SliceViewer.ShowCurrentImage");
    w->Openfileexplorer1->trigger();
    EXPECT_FALSE(w->TreeForm->IsMinimised());
    w->AnatColButtClick();
    EXPECT_EQ(views.Calls.back(), "SliceViewer.AnatColsButtClick");
    w->Scalpmaps1->trigger();
    EXPECT_EQ(views.Calls.back(), "TwoDsurf.InterpolateScalp");
    // Closing a child minimises it.
    w->EEGsignals->MdiWindow()->close();
    EXPECT_TRUE(w->EEGsignals->IsMinimised());
    w->EEGsignals1->trigger();
    EXPECT_FALSE(w->EEGsignals->IsMinimised());
}

}  // namespace

TEST(ColourScaleInterface, RgbFractionsRoundHalfToEven) {
    // Each channel is scaled by 255 and rounded. Red occupies the low byte and blue bits 16 to 23,
    // so 0.25 blue gives 64 shifted left by 16.
    EXPECT_EQ(TTmxColorScale::RgbToColor({0.5f, 0, 0}), 128u);          // 127.5 -> 128
    EXPECT_EQ(TTmxColorScale::RgbToColor({0, 0, 0.25f}), 64u << 16);    // 63.75 -> 64
    // Full white sets all three channel bytes and leaves the top byte zero.
    EXPECT_EQ(TTmxColorScale::RgbToColor({1, 1, 1}), 0x00FFFFFFu);
}
