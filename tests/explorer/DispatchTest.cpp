// Files opened and dropped on the explorer: the data type switch, the
// prompts and refusals, the transformation matrix and electrode files, and
// the Clear items.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "ExplorerFixture.h"
#include "ShellWidgets.h"
#include "uScalpStuff.h"

namespace {

using Dispatch = ExplorerFixture;

// The two expected notices, which differ only in the list of cleared data.
const std::string kClearedByElectrodes =
    "Cleared from memory: EEG/ERP, Crs, TM !\r\nNote that you must reload them if you still want to use them.";
const std::string kClearedByPrompt =
    "Cleared from memory: EEG/ERP, TM, sTmx !\r\nNote that you must reload them if you still want to use them.";

// Sends a drag-enter and then a drop to the MDI area's viewport, the same order a file manager's
// drag ends in. The enter must be accepted. The mime data is deleted only after both events,
// because the events refer to it.
void Drop(TMainTOMIRAForm* w, const std::vector<std::string>& files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    mime->setUrls(urls);
    // As a file manager's drag ends: entered, then dropped.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->MdiArea->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->MdiArea->viewport(), &drop);
    delete mime;
}

// Type queues answers for the prompts in order: 19 electrodes and 250 Hz for the EEG file. The
// drop only schedules the opening, so the files are handled in their listed order once
// processEvents runs.
TEST_F(Dispatch, OneDropOfEegElectrodesAndMatrixInThatOrder) {
    Start();
    WriteEegText(File("a.txt"), 20, 19);
    WriteSxyz(File("e32.sxyz"), 32);
    WriteSpinv(File("m32.spinv"), 6239, 32);
    Type({"19", "250"});
    Drop(w, {File("a.txt"), File("e32.sxyz"), File("m32.spinv")});
    // Nothing is opened inside the drop itself.
    EXPECT_TRUE(ui.prompts.empty());
    EXPECT_EQ(S().EEGFileName, "");
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.prompts, (std::vector<std::string>{"Type in value|Define number of electrodes|0",
                                                    "Type in value|Define sampling rate (Hz)|0"}));
    // The EEG file was loaded with 19 electrodes, then cleared by the 32
    // electrodes; the matrix for 32 electrodes was then taken.
    EXPECT_EQ(ui.messages, (std::vector<std::string>{kClearedByPrompt, kClearedByElectrodes}));
    EXPECT_EQ(S().EEGFileName, "");
    EXPECT_EQ(S().ElectrodeFileName, File("e32.sxyz"));
    EXPECT_EQ(S().TMFileName, File("m32.spinv"));
    EXPECT_EQ(S().NumElectrodes, 32);
    EXPECT_EQ(w->NumberOfElectrodesm->text(), "NumberOfElectrodes(32)");
    // The matrix taken has three rows per voxel and one column per electrode, and the current
    // image has the same length.
    EXPECT_EQ(w->SliceViewer->Data.TMMatrix.Rows, 3 * 6239);
    EXPECT_EQ(w->SliceViewer->Data.TMMatrix.Cols, 32);
    EXPECT_EQ(w->SliceViewer->Data.CurrentImage.Count, 3 * 6239);
    EXPECT_EQ(ElectrodeValues.Count, 32);
    EXPECT_EQ(ElectrodeLabels[1], "E1");
    // After the 32 electrode labels, the summary channels follow: eegGFP at 33 and maxTMX at 36.
    EXPECT_EQ(ElectrodeLabels[33], "eegGFP");
    EXPECT_EQ(ElectrodeLabels[36], "maxTMX");
    EXPECT_EQ(w->ThreeDsurf2->f3Dsurf().ElectrodePos.Rows, 32);
    EXPECT_EQ(w->ThreeDsurf1->f3Dsurf().ElectrodePos[2][1], 2.5f);
    EXPECT_EQ(views.CallsOf("TwoDsurf.BuildScalpWeights").size(), 1u);
    EXPECT_EQ(Signals().PageLab->text(), "Page: 0/0");

    // The EEG file again, now with 32 electrodes: the matrix stays, and the
    // source summaries are among the channels shown.
    WriteEegText(File("b.txt"), 20, 32);
    // The EEG now has 32 channels, matching the matrix, so the matrix is kept. The track bar's
    // maximum of 36 is 32 channels plus 4 summary channels.
    EXPECT_TRUE(w->OpenDataFile(File("b.txt")));
    EXPECT_EQ(S().TMFileName, File("m32.spinv"));
    EXPECT_EQ(Signals().NeShownTrackBar->maximum(), 36);
    EXPECT_EQ(Signals().Page.Rows, 20);
    // The helper's value for frame 20, channel 32 reads 20.32.
    EXPECT_EQ(Signals().Page[20][32], 20.32f);
}

// A source file dropped while viewing EEG/ERP asks two questions. Yes switches the type, then No
// picks the frequency domain (DataType 3), which prompts for the frequency resolution.
TEST_F(Dispatch, SourceImagesDroppedInTheEegTypeAskTwice) {
    Start();
    WriteStmx(File("s.stmx"), 3);
    Answer({true, false});
    Type({"2"});
    Drop(w, {File("s.stmx")});
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.questions,
              (std::vector<std::string>{
                  "Can't drop sTOMIRA/eTOMIRA\r\nChange DataType to sTOMIRA/eTOMIRA?",
                  "Click \"Yes\" to change DataType to sTOMIRA/eTOMIRA time domain\r\n(Otherwise, click \"No\" to "
                  "change DataType to sTOMIRA/eTOMIRA frequency domain)"}));
    EXPECT_EQ(S().DataType, 3);
    EXPECT_EQ(ui.prompts, (std::vector<std::string>{"Type in value|Define frequency resolution (Hz)|0"}));
    EXPECT_EQ(S().FreqResHz, 2);
    EXPECT_EQ(S().StmxFileName, File("s.stmx"));
    EXPECT_EQ(Signals().TotalTFsButt->text(), "TotalTFs=3");
    EXPECT_EQ(w->SliceViewer->Data.ImageSeries.Rows, 3);
    // Frame 2, voxel 6239 holds 2000 + 6239, the helper's pattern for the source images.
    EXPECT_EQ(w->SliceViewer->Data.ImageSeries[2][6239], 2000.0f + 6239);
    EXPECT_EQ(ElectrodeLabels[1], "tmxGFP");
    EXPECT_EQ(ElectrodeLabels[2], "maxTMX");

    // A second source file in any letter case goes straight in.
    WriteStmx(File("t.STMX3"), 5);
    // The file is already of the current type, so its upper-case extension opens it without a
    // question, and the question count stays at 2.
    EXPECT_TRUE(w->OpenDataFile(File("t.STMX3")));
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(Signals().TotalTFsButt->text(), "TotalTFs=5");
}

TEST_F(Dispatch, QuestionsAndPromptsAnsweredNoLoadNothing) {
    Start();
    WriteStmx(File("s.stmx"), 2);
    WriteEegText(File("a.txt"), 4, 3);
    // No to the first question: nothing changes.
    EXPECT_FALSE(w->OpenDataFile(File("s.stmx")));
    EXPECT_EQ(S().DataType, 0);
    // Yes, Yes: source time domain; the sampling rate prompt left at 0 ends
    // the call after the switch.
    Answer({true, true});
    Type({"0"});
    EXPECT_FALSE(w->OpenDataFile(File("s.stmx")));
    EXPECT_EQ(S().DataType, 2);
    EXPECT_EQ(S().StmxFileName, "");
    // A text file now: back to EEG/ERP after the question, then the prompts.
    Answer({true});
    Type({"3", "100"});
    EXPECT_TRUE(w->OpenDataFile(File("a.txt")));
    EXPECT_EQ(ui.questions.back(), "Can't drop EEG/ERP\r\nChange DataType to EEG/ERP?");
    EXPECT_EQ(S().DataType, 0);
    EXPECT_EQ(S().SamplingRateHz, 100);
    EXPECT_EQ(Signals().TotalTFsButt->text(), "TotalTFs=4");
}

TEST_F(Dispatch, UnknownFilesAndFilesRefusedWhileViewingSourceImages) {
    Start();
    const std::string eeg = File("sub/a.eeg");
    // An unknown extension is refused with a message naming the path.
    EXPECT_FALSE(w->OpenDataFile(eeg));
    EXPECT_EQ(ui.LastMessage(), "Unknown file type: " + eeg + "\r\nNot processed.");
    w->SetDataTypeSourceTime();
    WriteSxyz(File("e.sxyz"), 4);
    WriteSpinv(File("m.spinv"), 6239, 4);
    // While viewing source images, both electrode and matrix files are refused. Nothing about them
    // is stored, and no electrode positions appear.
    EXPECT_FALSE(w->OpenDataFile(File("e.sxyz")));
    EXPECT_EQ(ui.LastMessage(), "Can't drop Electrode coordinates when viewing sTOMIRA/eTOMIRA.");
    EXPECT_FALSE(w->OpenDataFile(File("m.spinv")));
    EXPECT_EQ(ui.LastMessage(), "Can't drop Transformation matrix when viewing sTOMIRA/eTOMIRA.");
    EXPECT_EQ(S().ElectrodeFileName, "");
    EXPECT_EQ(S().TMFileName, "");
    EXPECT_EQ(w->ThreeDsurf1->f3Dsurf().ElectrodePos.Rows, 0);
}

TEST_F(Dispatch, MatricesAreCheckedAgainstTheSession) {
    Start();
    WriteSpinv(File("m19.spinv"), 6239, 19);
    WriteSpinv(File("m32.spinv"), 6239, 32);
    WriteSpinv(File("v6238.spinv"), 6238, 19);
    // An eight-byte header followed by three bytes, shorter than the body the header announces.
    // The explicit length keeps the embedded zero bytes in the string.
    WriteTextFile(File("short.spinv"), std::string("\x00\xf8\xc2\x45\x00\x00\x98\x41", 8) + "abc");
    // Nothing loaded: the matrix sets the electrode count.
    EXPECT_TRUE(w->OpenDataFile(File("m19.spinv")));
    EXPECT_EQ(S().NumElectrodes, 19);
    EXPECT_EQ(w->NumberOfElectrodesm->text(), "NumberOfElectrodes(19)");
    EXPECT_EQ(w->SliceViewer->Data.TMMatrix.Cols, 19);
    // Another voxel count: refused, nothing else read.
    EXPECT_FALSE(w->OpenDataFile(File("v6238.spinv")));
    EXPECT_EQ(ui.LastMessage(), "Number of voxels is=6238. Must be=6239");
    // A file shorter than its header announces: a message naming it.
    EXPECT_FALSE(w->OpenDataFile(File("short.spinv")));
    EXPECT_NE(ui.LastMessage().find(File("short.spinv")), std::string::npos) << ui.LastMessage();
    EXPECT_EQ(S().TMFileName, File("m19.spinv"));
    EXPECT_EQ(w->SliceViewer->Data.TMMatrix.Cols, 19);
    // With 19-electrode EEG (or an electrode file) loaded, 32 electrodes are refused.
    WriteEegText(File("a.txt"), 5, 19);
    // The electrode count is already known from the matrix, so only the sampling rate is prompted
    // for.
    Type({"250"});
    ASSERT_TRUE(w->OpenDataFile(File("a.txt")));
    EXPECT_FALSE(w->OpenDataFile(File("m32.spinv")));
    EXPECT_EQ(ui.LastMessage(), "Number of electrodes is=32. Your data have=19");
    EXPECT_EQ(S().TMFileName, File("m19.spinv"));
    // After the EEG is cleared, an electrode file of 19 blocks the 32-electrode matrix in the same
    // way.
    w->ClearEEGERPfile1Click();
    WriteSxyz(File("e19.sxyz"), 19);
    ASSERT_TRUE(w->OpenDataFile(File("e19.sxyz")));
    EXPECT_FALSE(w->OpenDataFile(File("m32.spinv")));
    EXPECT_EQ(ui.LastMessage(), "Number of electrodes is=32. Your data have=19");
    EXPECT_EQ(S().NumElectrodes, 19);
}

TEST_F(Dispatch, ElectrodeFilesThatCannotBeReadChangeNothing) {
    Start();
    WriteSxyz(File("e4.sxyz"), 4);
    ASSERT_TRUE(w->OpenDataFile(File("e4.sxyz")));
    // The header announces 5 electrodes, but the only line has a non-numeric field. The refusal
    // keeps the earlier 4-electrode file, its positions and its labels.
    WriteTextFile(File("bad.sxyz"), "5\r\n1 2 3 A\r\n");
    EXPECT_FALSE(w->OpenDataFile(File("bad.sxyz")));
    EXPECT_NE(ui.LastMessage().find(File("bad.sxyz")), std::string::npos) << ui.LastMessage();
    EXPECT_EQ(S().ElectrodeFileName, File("e4.sxyz"));
    EXPECT_EQ(S().NumElectrodes, 4);
    EXPECT_EQ(w->ThreeDsurf1->f3Dsurf().ElectrodePos.Rows, 4);
    EXPECT_EQ(ElectrodeLabels[4], "E4");
}

TEST_F(Dispatch, CrossSpectraTakeTheirCountsFromTheFile) {
    Start();
    WriteCrss(File("bands.crss"), 3, 8, 1, 0.5f, 2);
    WriteCrss(File("freqs.crss"), 3, 8, 3, 2.5f, 0.25f);
    WriteCrss(File("five.crss"), 5, 4);
    // One Yes switches to the cross-spectrum type (DataType 1). No prompts follow, because the
    // counts come from the file.
    Answer({true});
    EXPECT_TRUE(w->OpenDataFile(File("bands.crss")));
    EXPECT_TRUE(ui.prompts.empty());
    EXPECT_EQ(S().DataType, 1);
    EXPECT_EQ(S().NumElectrodes, 3);
    EXPECT_EQ(w->NumberOfElectrodesm->text(), "NumberOfElectrodes(3)");
    EXPECT_EQ(w->FreqResHz1->text(), "FreqResHz(1)");
    EXPECT_EQ(w->Offset1->text(), "Offset(1)");
    EXPECT_EQ(Signals().TotalTFsButt->text(), "TotalFrqs=8");
    EXPECT_EQ(Signals().AvRefButt->text(), "AvRefIsOff");
    EXPECT_EQ(Signals().CrssMatrices.Count(), 8);
    EXPECT_EQ(Signals().Page[8][3], 833);  // the power of electrode 3 at band 8
    EXPECT_EQ(Signals().SignalMax, 833);
    EXPECT_EQ(ElectrodeLabels[4], "CrsGFP");
    // Discrete frequencies keep the file's axis.
    EXPECT_TRUE(w->OpenDataFile(File("freqs.crss")));
    EXPECT_EQ(w->FreqResHz1->text(), "FreqResHz(0.25)");
    EXPECT_EQ(w->Offset1->text(), "Offset(2.5)");
    // With an electrode file of 3 electrodes, a 5-electrode file is refused.
    WriteSxyz(File("e3.sxyz"), 3);
    ASSERT_TRUE(w->OpenDataFile(File("e3.sxyz")));
    // The 3-electrode file sets the session's count, so a 5-electrode cross-spectra file is
    // refused and the previous matrices stay.
    EXPECT_FALSE(w->OpenDataFile(File("five.crss")));
    EXPECT_EQ(ui.LastMessage(), "Number of electrodes is=5. Your data have=3");
    EXPECT_EQ(S().CrssFileName, File("freqs.crss"));
    EXPECT_EQ(S().NumElectrodes, 3);
    EXPECT_EQ(Signals().CrssMatrices.Count(), 8);
    // An unreadable file: its message, nothing changed.
    WriteTextFile(File("cut.crss"), "abcd");
    EXPECT_FALSE(w->OpenDataFile(File("cut.crss")));
    EXPECT_NE(ui.LastMessage().find(File("cut.crss")), std::string::npos);
    EXPECT_EQ(S().CrssFileName, File("freqs.crss"));

    // Clearing empties the file name and the matrices and resets the page. The first view call
    // recorded after the clear must be SliceViewer.Voxel0ButtClick.
    views.Calls.clear();
    w->ClearCrsfile1Click();
    EXPECT_EQ(S().CrssFileName, "");
    EXPECT_EQ(Signals().CrssMatrices.Count(), 0);
    EXPECT_EQ(Signals().PageLab->text(), "Page: 0/0");
    EXPECT_EQ(views.Calls.front(), "SliceViewer.Voxel0ButtClick");
}

TEST_F(Dispatch, FilesWithoutACompleteFrameAreNotLoaded) {
    Start();
    // Three values with 4 electrodes make no complete frame, so the file is refused and the page
    // stays empty.
    WriteTextFile(File("three.txt"), "1 2 3\r\n");
    S().NumElectrodes = 4;
    S().SamplingRateHz = 100;
    EXPECT_FALSE(w->OpenDataFile(File("three.txt")));
    EXPECT_EQ(ui.LastMessage(), "No complete frame in " + File("three.txt") + ". Not loaded.");
    EXPECT_EQ(S().EEGFileName, "");
    EXPECT_EQ(Signals().PageLab->text(), "Page: 0/0");
    EXPECT_EQ(Signals().Page.Rows, 0);
    w->SetDataTypeSourceTime();
    S().SamplingRateHz = 100;
    // 6238 floats fall short of one 6239-voxel source frame.
    WriteFloatFile(File("short.stmx"), std::vector<float>(6238, 1.0f));
    EXPECT_FALSE(w->OpenDataFile(File("short.stmx")));
    EXPECT_EQ(ui.LastMessage(), "No complete frame in " + File("short.stmx") + ". Not loaded.");
    EXPECT_EQ(S().StmxFileName, "");
}

TEST_F(Dispatch, MissingOrUnreadableFilesReportTheReadError) {
    // A file that is gone or cannot be read is an input/output error naming
    // it and the system's reason, not a file without a complete frame; the
    // window stays empty.
    Start();
    S().NumElectrodes = 4;
    S().SamplingRateHz = 100;
    const std::string folder = File("folder.txt");
    // A directory named like a text file can be opened but not read, which gives the "Is a
    // directory" reason.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const struct {
        std::string name, message;
    } texts[] = {{File("gone.txt"), "Can't open " + File("gone.txt")}, {folder, "Can't read " + folder + ": Is a directory"}};
    for (const auto& c : texts) {
        Drop(w, {c.name});
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.LastMessage(), c.message);
        EXPECT_EQ(ui.kinds.back(), TMessageKind::Error);
        EXPECT_EQ(S().EEGFileName, "");
        EXPECT_EQ(Signals().PageLab->text(), "Page: 0/0");
    }
    w->SetDataTypeSourceTime();
    S().SamplingRateHz = 100;
    const std::string stmxFolder = File("folder.stmx");
    ASSERT_EQ(mkdir(stmxFolder.c_str(), 0755), 0);
    // For source files, both a missing file and a directory give the same "Can't open" message.
    for (const std::string& name : {File("gone.stmx"), stmxFolder}) {
        Drop(w, {name});
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.LastMessage(), "Can't open " + name);
        EXPECT_EQ(S().StmxFileName, "");
        EXPECT_EQ(Signals().PageLab->text(), "Page: 0/0");
    }
}

TEST_F(Dispatch, TheLargestElectrodeCountFitsTheTables) {
    Start();
    WriteEegValues(File("wide.txt"), {std::vector<float>(1024, 1.0f)});
    // A single 1024-value row. The typed 1500 electrodes is clamped to 1024, and the label and
    // page tables hold 54 extra columns past the electrodes. maxTMX then sits at 1024 + 4.
    Type({"1500", "100"});  // clamped to 1024
    ASSERT_TRUE(w->OpenDataFile(File("wide.txt")));
    EXPECT_EQ(S().NumElectrodes, 1024);
    EXPECT_GE(ElectrodeValues.Count, 1024);
    EXPECT_GE(ElectrodeLabels.Count(), 1024 + 54);
    EXPECT_EQ(ElectrodeLabels[1024], "1024");
    EXPECT_EQ(ElectrodeLabels[1028], "maxTMX");
    EXPECT_EQ(Signals().Page.Cols, 1024 + 54);
    EXPECT_EQ(Signals().TotalFrames, 1);
}

TEST_F(Dispatch, ClearItems) {
    Start();
    WriteSxyz(File("e3.sxyz"), 3);
    WriteSpinv(File("m3.spinv"), 6239, 3);
    WriteEegText(File("a.txt"), 6, 3);
    Type({"250"});
    ASSERT_TRUE(w->OpenDataFile(File("e3.sxyz")));
    ASSERT_TRUE(w->OpenDataFile(File("m3.spinv")));
    ASSERT_TRUE(w->OpenDataFile(File("a.txt")));
    EXPECT_EQ(ElectrodeLabels[1], "E1");
    // The electrodes: shown spheres hidden, positions dropped, the EEG
    // reloaded with numbered channels; the count stays.
    w->ThreeDsurf1->ElctrOnOffButtClick();
    EXPECT_EQ(w->ThreeDsurf1->ElctrOnOffButt->text(), "ElctrOff");
    w->Clearelectrodecoordinatesfile1Click();
    EXPECT_EQ(w->ThreeDsurf1->ElctrOnOffButt->text(), "ElctrOn");
    EXPECT_EQ(w->ThreeDsurf1->f3Dsurf().ElectrodePos.Rows, 0);
    EXPECT_EQ(S().ElectrodeFileName, "");
    EXPECT_EQ(S().NumElectrodes, 3);
    EXPECT_EQ(ElectrodeLabels[1], "001");
    EXPECT_EQ(Signals().NeShownTrackBar->maximum(), 7);
    // The matrix: freed, the EEG reloaded without the source channels.
    w->ClearTransMat1Click();
    EXPECT_EQ(S().TMFileName, "");
    EXPECT_EQ(w->SliceViewer->Data.TMMatrix.Rows, 0);
    EXPECT_EQ(Signals().NeShownTrackBar->maximum(), 5);
    // The EEG.
    w->ClearEEGERPfile1Click();
    EXPECT_EQ(S().EEGFileName, "");
    EXPECT_EQ(Signals().PageLab->text(), "Page: 0/0");
    // Clear all asks first.
    S().StmxFileName = "s.stmx";
    // No answer is queued, so the question is declined and the session keeps its source file name.
    // A queued Yes then clears it.
    w->Clearallfiles1Click();
    EXPECT_EQ(ui.questions.back(), "Are you sure you want to clear this session");
    EXPECT_EQ(S().StmxFileName, "s.stmx");
    Answer({true});
    w->Clearallfiles1Click();
    EXPECT_EQ(S().StmxFileName, "");
}

TEST_F(Dispatch, MenuOpenItemsUseTheDialog) {
    Start();
    WriteEegText(File("a.eeg"), 5, 2);
    Type({"2", "128"});
    // The queued answer picks a.eeg in the open dialog. The dialog's title and filter index are
    // recorded in fileChoices.
    ui.openFileAnswers.push_back({true, File("a.eeg")});
    w->OpenEEG1->trigger();
    ASSERT_EQ(ui.fileChoices.size(), 1u);
    EXPECT_EQ(ui.fileChoices[0].Title, "Open EEG/ERP");
    EXPECT_EQ(ui.fileChoices[0].FilterIndex, 2);
    EXPECT_EQ(S().EEGFileName, File("a.eeg"));  // read as EEG/ERP text whatever its extension
    EXPECT_EQ(Signals().TotalTFsButt->text(), "TotalTFs=5");
    // The cross-spectrum item does nothing outside its data type.
    w->OpenCrossspectrumfile1Click();
    // The cross-spectrum item shows no dialog outside its data type, so only one file choice is
    // recorded.
    EXPECT_EQ(ui.fileChoices.size(), 1u);
    w->SetDataTypeSourceFreq();
    S().FreqResHz = 1;
    w->OpenTOMIRAfile1Click();  // cancelled
    // In the source frequency type, the open item shows a dialog with its own title and filter
    // index. No answer is queued, so the dialog is cancelled.
    EXPECT_EQ(ui.fileChoices.back().FilterIndex, 7);
    EXPECT_EQ(ui.fileChoices.back().Title, "Open sTOMIRA/eTOMIRA");
}

}  // namespace
