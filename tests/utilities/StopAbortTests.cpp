// Stop and Abort as a user gives them: a real batch on the format converter
// page (and on the cross-spectrum page) runs under the program's own progress
// window, and the window's shown buttons are clicked while the job runs.
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <set>

#include <QLineEdit>

#include "JobNotices.h"
#include "ProgressPress.h"
#include "StopInCommit.h"
#include "TextInput.h"
#include "uFileBatch.h"
#include "fReadNum.h"
#include "uConverterPage.h"
#include "uCrsFrame1.h"
#include "uEegToStmxPage.h"
#include "uPageKit.h"
#include "UtilsFixture.h"

namespace {

constexpr int kFiles = 12;

std::string Name(int i) { return "s" + std::to_string(100 + i); }

// Every file of the folder, by name.
std::set<std::string> FolderFiles(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

struct ConverterStopFixture : UtilsWindowFixture {
    TConverterPage* page = nullptr;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        w->SetJobProgress(nullptr);  // the program's progress window
        w->resize(1280, 860);
        w->show();
        page = w->ConverterPage;
        page->StmxInputBinary->click();
        std::vector<std::string> lines;
        for (int i = 1; i <= kFiles; ++i) {
            std::vector<float> image(6239 * 3, static_cast<float>(i));
            WriteFloatFile(Data(Name(i) + ".stmx"), image);
            lines.push_back(Data(Name(i) + ".stmx"));
        }
        SetList(page->FileLst9Box->Memo, lines);
    }
    // The converted texts present, as file numbers.
    std::vector<int> Converted() const {
        std::vector<int> done;
        for (int i = 1; i <= kFiles; ++i)
            if (FileExists(Data(Name(i) + "-stmx.txt"))) done.push_back(i);
        return done;
    }
    std::vector<int> FirstFiles(int n) const {
        std::vector<int> v;
        for (int i = 1; i <= n; ++i) v.push_back(i);
        return v;
    }
    // Inputs and finished outputs only: no temporary or partial file.
    void ExpectOnlyInputsAndFinishedOutputs() {
        std::set<std::string> expected = {};
        for (int i = 1; i <= kFiles; ++i) expected.insert(Name(i) + ".stmx");
        for (int i : Converted()) expected.insert(Name(i) + "-stmx.txt");
        EXPECT_EQ(FolderFiles(install->Data()), expected);
        for (int i : Converted())
            EXPECT_EQ(ReadTextLines(Data(Name(i) + "-stmx.txt")).size(), 3u) << "a whole text for file " << i;
    }
};

TEST_F(ConverterStopFixture, StopClickedDuringTheThirdFileEndsTheJobAfterIt) {
    ui.answers = {true};  // "Are you sure you want STOP?"
    TProgressPress press(TProgressPress::TButton::Stop, 3);
    press.SaveScreenshotAs("ProgressWindowUtilities");
    page->GoButt9->click();
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled()) << "Stop must be clickable while the main window is disabled";
    EXPECT_TRUE(press.ButtonUnderMouse());
    EXPECT_EQ(press.LayoutFaultsAtPress(), std::vector<std::string>{});
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
    // The file being converted at the click (at its start or inside it) is
    // finished, no further one; a stop that leaves no file out ends the job
    // as a finished one. A click that lands as that file is written out to
    // the disk (a wait of its commit) ends the wait: that file is not
    // written.
    ASSERT_EQ(ui.messages.size(), 1u);
    const bool inItsCommit = ui.messages.front().find(OutputInWorkWords) != std::string::npos;
    EXPECT_EQ(Converted(), FirstFiles(press.PressedAtStep() - (inItsCommit ? 1 : 0)));
    // A stopped job names the complete texts it keeps.
    std::vector<std::string> kept;
    for (int i : Converted()) kept.push_back(Data(Name(i) + "-stmx.txt"));
    if (inItsCommit) {
        EXPECT_EQ(ui.messages.front(),
                  StoppedInItsCommitMessage(kept, Data(Name(static_cast<int>(kept.size()) + 1) + "-stmx.txt")));
    } else {
        // The file in work at the click is named as finished after the Stop.
        const std::vector<std::string> before(kept.begin(), kept.end() - 1), inWork(kept.end() - 1, kept.end());
        EXPECT_EQ(ui.messages.front(), press.PressedAtStep() < kFiles
                                           ? StoppedJobMessage(StmxStopped(), {}, before, inWork)
                                           : FinishedJobMessage(FinishedMsg, {}, true, inWork));
    }
    ExpectOnlyInputsAndFinishedOutputs();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(PrgForm()->isVisible());
}

TEST_F(ConverterStopFixture, AbortAnsweredNoLetsTheJobFinish) {
    ui.answers = {false};  // "Are you sure you want ABORT?"
    TProgressPress press(TProgressPress::TButton::Abort, 3);
    page->GoButt9->click();
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want ABORT?"});
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(Converted(), FirstFiles(kFiles));
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ConverterStopFixture, AbortAnsweredYesEndsTheProgramWithoutPartialOutput) {
    ui.answers = {true};
    TProgressPress press(TProgressPress::TButton::Abort, 3);
    std::vector<int> convertedAtPress;
    press.NoteAtPress([&] { convertedAtPress = Converted(); });
    // The handler is called as the button's click would: the end of the
    // program (an exception here) must not unwind through Qt's own frames.
    try {
        page->GoButt9Click();
    } catch (const ProgramEnded&) {
    }
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_EQ(ui.programEnds, 1) << "the program must be ended through the user-interface layer";
    EXPECT_EQ(ui.endExitCode, 1);
    EXPECT_TRUE(ui.messagesBeforeEnd.empty()) << "no message before the end";
    // Pressed inside a file, the program ends there (that file's output
    // removed); pressed at a file's start, that file may be finished before
    // the job sees the abort. Either way the files finished before the press
    // stay, whole, and no file after the pressed one is begun.
    const std::vector<int> converted = Converted();
    EXPECT_EQ(converted, FirstFiles(static_cast<int>(converted.size())));
    EXPECT_TRUE(std::includes(converted.begin(), converted.end(), convertedAtPress.begin(), convertedAtPress.end()))
        << "a file finished before the press was removed";
    EXPECT_LE(static_cast<int>(converted.size()), press.PressedAtStep()) << "a file after the pressed one";
    ExpectOnlyInputsAndFinishedOutputs();
}

TEST_F(ConverterStopFixture, TheEndMessageIsShownOverTheEnabledWindow) {
    std::vector<bool> enabledAtMessage;
    ui.onMessage = [&](const std::string&) { enabledAtMessage.push_back(w->isEnabled() && !PrgForm()->isVisible()); };
    page->GoButt9->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(enabledAtMessage, std::vector<bool>{true});
}

// The user minimises the progress window during the job; the window manager
// minimises the main window with it (it keeps the one above the other). At
// the end the main window is back, maximised as before, when "Finished" is
// shown over it.
TEST_F(ConverterStopFixture, AMainWindowMinimisedWithItsProgressWindowIsBackBeforeTheEndMessage) {
    w->showMaximized();
    QCoreApplication::processEvents();
    bool minimised = false;
    QTimer minimise;
    minimise.setInterval(0);
    QObject::connect(&minimise, &QTimer::timeout, [&] {
        TPrgForm* form = PrgForm();
        if (!form->isVisible() || form->StepsTaken() < 3) return;
        minimise.stop();
        form->showMinimized();
        w->showMinimized();
        minimised = w->isMinimized();
    });
    minimise.start();
    struct TSeen {
        bool minimised, maximised, enabled;
    };
    std::vector<TSeen> atMessage;
    ui.onMessage = [&](const std::string&) {
        atMessage.push_back({w->isMinimized(), w->isMaximized(), w->isEnabled()});
    };
    page->GoButt9->click();
    ASSERT_TRUE(minimised);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    ASSERT_EQ(atMessage.size(), 1u);
    EXPECT_FALSE(atMessage[0].minimised);
    EXPECT_TRUE(atMessage[0].maximised);
    EXPECT_TRUE(atMessage[0].enabled);
    EXPECT_EQ(Converted(), FirstFiles(kFiles));

    // A window the user minimised before the job stays minimised.
    ui.messages.clear();
    atMessage.clear();
    w->showMinimized();
    page->GoButt9->click();
    ASSERT_EQ(atMessage.size(), 1u);
    EXPECT_TRUE(atMessage[0].minimised);
}

// "Each BIG file to many CRS" reads every recording to name its per-epoch
// outputs before it writes any: the window stays up through that pass (it
// does not close itself at its last steps) and its Stop ends the job with
// nothing written.
struct ManyCrsStopFixture : UtilsWindowFixture {
    TCrsFr1* f = nullptr;
    std::vector<std::string> recordings;
    void SetUp() override {
        UtilsWindowFixture::SetUp();
        w->SetJobProgress(nullptr);  // the program's progress window
        w->resize(1280, 860);
        w->show();
        f = w->CrsFr11;
        f->EachBigFileToManyCrs->click();
        f->NEtxt4->NumEdit->setText("2");
        f->NTFsTxt->NumEdit->setText("64");
        f->SampRateTxt->NumEdit->setText("64");
        f->ClassicalB2->click();
        for (int i = 1; i <= 3; ++i) {
            std::vector<float> values(2 * 64 * 3);
            for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>((k * 7 + i) % 11) - 5;
            recordings.push_back(Data("rec" + std::to_string(i) + ".txt"));
            WriteFrames(recordings.back(), 2, values);
        }
        SetList(f->EEGlst4Box->Memo, recordings);
    }
};

TEST_F(ManyCrsStopFixture, StopWhileTheRecordingsAreNamedWritesNothing) {
    ui.answers = {true};  // "Are you sure you want STOP?"
    // The second of three steps: where a window that closes itself at its
    // maximum would already be gone.
    TProgressPress press(TProgressPress::TButton::Stop, 2);
    press.SaveScreenshotAs("ProgressWindowNamingEpochOutputs");
    f->GoButt4->click();
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_TRUE(press.ButtonUnderMouse());
    EXPECT_EQ(press.LayoutFaultsAtPress(), std::vector<std::string>{});
    EXPECT_EQ(ui.messages, std::vector<std::string>{"You forced a Stop!"});
    std::set<std::string> expected;
    for (int i = 1; i <= 3; ++i) expected.insert("rec" + std::to_string(i) + ".txt");
    EXPECT_EQ(FolderFiles(install->Data()), expected) << "no output before the stop";
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(PrgForm()->isVisible());

    // Not stopped, the same job writes every epoch of every recording.
    ui.messages.clear();
    f->GoButt4->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    for (int i = 1; i <= 3; ++i)
        for (const char* epoch : {"-001.crss", "-002.crss", "-003.crss"})
            EXPECT_TRUE(FileExists(Data("rec" + std::to_string(i) + epoch))) << i << epoch;
}

// "EEG/ERPs to sTOMIRA" over many short ERPs: one progress window stays for
// the whole list (never hidden and shown again between files), each file's
// frames on its gauge, and a Stop or an Abort click is taken whenever it
// comes.
struct EegListStopFixture : UtilsWindowFixture {
    static constexpr int kErps = 40, kFrames = 20;
    TEegToStmxPage* page = nullptr;
    int hides = 0, shows = 0;  // of the progress window, during the job

    void SetUp() override {
        UtilsWindowFixture::SetUp();
        w->SetJobProgress(nullptr);  // the program's progress window
        w->resize(1280, 860);
        w->show();
        page = w->EegPage;
        // Two electrodes: every voxel's three rows (1, 0), (0, 1), (1, 1).
        std::vector<float> matrix = {6239, 2};
        for (int v = 0; v < 6239; ++v) matrix.insert(matrix.end(), {1, 0, 0, 1, 1, 1});
        WriteFloatFile(Data("m.spinv"), matrix);
        page->FNtm3->setText(QString::fromStdString(Data("m.spinv")));
        page->ConvertAllTFs->click();
        std::vector<std::string> lines;
        for (int i = 1; i <= kErps; ++i) {
            std::string text;
            for (int f = 1; f <= kFrames; ++f) text += std::to_string(i) + " " + std::to_string(f) + "\r\n";
            WriteTextFile(Data(Name(i) + ".txt"), text);
            lines.push_back(Data(Name(i) + ".txt"));
        }
        SetList(page->EEGlstBox->Memo, lines);
        PrgForm()->installEventFilter(&counter_);
        counter_.fixture = this;
    }
    std::vector<int> Converted() const {
        std::vector<int> done;
        for (int i = 1; i <= kErps; ++i)
            if (FileExists(Data(Name(i) + ".stmx"))) done.push_back(i);
        return done;
    }
    static std::vector<int> FirstFiles(int n) {
        std::vector<int> v;
        for (int i = 1; i <= n; ++i) v.push_back(i);
        return v;
    }
    void ExpectWholeOutputsOnly() {
        for (int i : Converted()) EXPECT_EQ(FileSizeOf(Data(Name(i) + ".stmx")), int64_t{kFrames} * 6239 * 4) << i;
        for (const std::string& f : FolderFiles(install->Data()))
            EXPECT_EQ(f.find(".part-"), std::string::npos) << "a partial file: " << f;
    }

private:
    struct TCounter : QObject {
        EegListStopFixture* fixture = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) ++fixture->hides;
            if (e->type() == QEvent::Show) ++fixture->shows;
            return false;
        }
    } counter_;
};

// Pressed once a third of the list is written: between two files or among
// a file's frames, wherever the job is then.
TEST_F(EegListStopFixture, OneWindowForTheListTakesAStopWheneverItComes) {
    ui.answers = {true};  // "Are you sure you want STOP?"
    TProgressPress press(TProgressPress::TButton::Stop, [this] { return Converted().size() >= kErps / 3; });
    press.SaveScreenshotAs("ProgressWindowEegList");
    std::vector<int> convertedAtPress;
    press.NoteAtPress([&] { convertedAtPress = Converted(); });
    page->GoButt3->click();
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_TRUE(press.ButtonUnderMouse());
    EXPECT_EQ(press.LayoutFaultsAtPress(), std::vector<std::string>{});
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Are you sure you want STOP?"});
    // The file in work at the press is left unwritten (or, pressed as its
    // last frames were written, finished, and named so when it was put in
    // place once the Stop was confirmed): no file after it is begun.
    const std::vector<int> converted = Converted();
    std::vector<std::string> kept;
    for (int i : converted) kept.push_back(Data(Name(i) + ".stmx"));
    const std::string inWork = Data(Name(static_cast<int>(converted.size()) + 1) + ".stmx");
    std::vector<std::string> said = {StoppedJobMessage(StmxStopped(), {}, kept),
                                     StoppedInItsCommitMessage(kept, inWork)};
    if (converted.size() > convertedAtPress.size())
        said.push_back(StoppedJobMessage(StmxStopped(), {}, std::vector<std::string>(kept.begin(), kept.end() - 1),
                                         {kept.back()}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(std::find(said.begin(), said.end(), ui.messages.front()), said.end()) << ui.messages.front();
    EXPECT_EQ(converted, FirstFiles(static_cast<int>(converted.size())));
    EXPECT_GE(converted.size(), convertedAtPress.size());
    EXPECT_LE(converted.size(), convertedAtPress.size() + 1);
    EXPECT_LT(static_cast<int>(converted.size()), kErps);
    ExpectWholeOutputsOnly();
    EXPECT_EQ(shows, 1) << "the window is shown once for the list";
    EXPECT_EQ(hides, 1) << "and hidden once, at its end";
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(PrgForm()->isVisible());
}

TEST_F(EegListStopFixture, NotStoppedTheWindowStaysUpFromTheFirstFileToTheLast) {
    page->GoButt3->click();
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Finished"});
    EXPECT_EQ(Converted(), FirstFiles(kErps));
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);
}

TEST_F(EegListStopFixture, AbortEndsTheProgramWithoutPartialOutput) {
    ui.answers = {true};  // "Are you sure you want ABORT?"
    TProgressPress press(TProgressPress::TButton::Abort, [this] { return Converted().size() >= kErps / 3; });
    std::vector<int> convertedAtPress;
    press.NoteAtPress([&] { convertedAtPress = Converted(); });
    try {
        page->GoButt3Click();
    } catch (const ProgramEnded&) {
    }
    ASSERT_TRUE(press.Pressed());
    EXPECT_TRUE(press.ButtonEnabled());
    EXPECT_EQ(ui.programEnds, 1);
    EXPECT_TRUE(ui.messagesBeforeEnd.empty());
    const std::vector<int> converted = Converted();
    EXPECT_EQ(converted, FirstFiles(static_cast<int>(converted.size())));
    EXPECT_LE(converted.size(), convertedAtPress.size() + 1);
    EXPECT_LT(static_cast<int>(converted.size()), kErps);
    ExpectWholeOutputsOnly();
}

}  // namespace
