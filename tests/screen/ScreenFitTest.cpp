// Windows on a desktop of 1366 x 768 (this binary's offscreen screen, with
// framed windows: run it with
// QT_QPA_PLATFORM=offscreen:configfile=tests/screen/desktop-1366x768.json).
// The programs keep their windows inside the screen (TScreenFit): a window
// un-maximised, or opened, lies inside the screen's available area with its
// frame, its buttons within reach.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "AboveOwnWindows.h"
#include "AppUserInterface.h"
#include "JobGuard.h"
#include "LayoutCheck.h"
#include "MessageBox.h"
#include "RecordingViews.h"
#include "ScreenFit.h"
#include "Screenshots.h"
#include "ScriptedUI.h"
#include "SynthSysDir.h"
#include "TestFiles.h"
#include "WaitFor.h"
#include "uAboutBox.h"
#include "uDefineDataType.h"
#include "uInfoForm1.h"
#include "uInitDir01.h"
#include "uPaint5.h"
#include "uPaint6.h"
#include "uPageControl.h"
#include "uPopupExtrasInfo1.h"
#include "uProgressForm1.h"
#include "uRecentJobs1.h"
#include "uStructPM06.h"
#include "uTOMIRAexplorer.h"
#include "uTree1.h"
#include "usTomiraSnPM.h"

namespace {

QRect Desktop() { return QGuiApplication::primaryScreen()->availableGeometry(); }

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The window with its frame inside the screen's available area.
void ExpectOnDesktop(const QWidget* window, const std::string& name) {
    EXPECT_TRUE(window->isVisible()) << name;
    EXPECT_FALSE(window->isMaximized()) << name;
    EXPECT_TRUE(Desktop().contains(window->frameGeometry()))
        << name << ": " << Text(window->frameGeometry()) << " beyond the screen's " << Text(Desktop());
}

// Once the window has settled and its fit is done (delayed until the window
// manager's moves and resizes have stopped): the window on the screen, as
// above.
void ExpectFittedOnDesktop(const QWidget* window, const std::string& name) {
    EXPECT_TRUE(WaitUntil([&] {
        return !FitPending(window) && window->isVisible() && !window->isMaximized() &&
               Desktop().contains(window->frameGeometry());
    })) << name << ": not fitted within the limit";
    ExpectOnDesktop(window, name);
}

// A control in sight on the screen (its whole rectangle).
void ExpectInReach(const QWidget* control, const std::string& name) {
    ASSERT_TRUE(control) << name;
    const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
    EXPECT_TRUE(Desktop().contains(global)) << name << " at " << Text(global) << ", the screen " << Text(Desktop());
}

TEST(ScreenFit, FitsAWindowAndItsFrameIntoTheAvailableArea) {
    const QMargins frame(1, 20, 1, 5);
    const QRect screen(0, 0, 1366, 768), belowPanel(0, 24, 1366, 744), small(0, 0, 1024, 600);
    const struct Case {
        const char* what;
        QRect client, available;
        QSize minimum;
        bool placed;
        QRect geometry;
        QSize fitMinimum;
    } cases[] = {
        {"fits: unchanged", {100, 100, 800, 600}, screen, {0, 0}, true, {100, 100, 800, 600}, {0, 0}},
        {"too tall, not placed: shortened, centred", {0, 0, 1280, 860}, screen, {0, 0}, false, {43, 20, 1280, 743}, {0, 0}},
        {"below a panel", {0, 0, 1280, 860}, belowPanel, {0, 0}, false, {43, 44, 1280, 719}, {0, 0}},
        {"too tall, placed: moved up", {200, 300, 900, 766}, screen, {900, 680}, true, {200, 20, 900, 743}, {900, 680}},
        {"minimum taller than the area", {0, 0, 900, 766}, small, {900, 680}, false, {62, 20, 900, 575}, {900, 575}},
        {"wider than the area", {50, 10, 1280, 500}, small, {0, 0}, true, {1, 20, 1022, 500}, {0, 0}},
        {"beyond the left and top", {-50, -10, 400, 300}, screen, {0, 0}, true, {1, 20, 400, 300}, {0, 0}},
        {"beyond the right and bottom", {1200, 600, 400, 300}, screen, {0, 0}, true, {965, 463, 400, 300}, {0, 0}},
        {"not placed but fitting: centred", {0, 0, 384, 74}, screen, {384, 74}, false, {491, 354, 384, 74}, {384, 74}},
    };
    for (const Case& c : cases) {
        const TWindowFit fit = FitWindow(c.client, frame, c.available, c.minimum, c.placed);
        EXPECT_EQ(fit.Geometry, c.geometry) << c.what << ": " << Text(fit.Geometry);
        EXPECT_EQ(fit.Minimum, c.fitMinimum) << c.what;
        EXPECT_TRUE(c.available.contains(fit.Geometry.marginsAdded(frame))) << c.what;
    }
}

TEST(ScreenFit, ThisBinaryRunsOnADesktopOf1366x768) {
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
}

// ---------------------------------------------------------------- utilities

struct UtilitiesDesktop : ::testing::Test {
    TScriptedUI ui;
    TTempDir tmp;
    TScreenFit fit;
    TTmxExplForm* w = nullptr;
    void SetUp() override {
        std::filesystem::create_directories(tmp.Path() + "131-SysFiles");
        std::filesystem::create_directories(tmp.Path() + "Programs/sTOMIRAutils");
        SetInstallDirsFrom(tmp.Path() + "Programs/sTOMIRAutils/sTOMIRAutils");
        WriteSynthBrodmannList(ExeDir);
        for (const auto& note :
             std::filesystem::directory_iterator(std::string(STOMIRA_SOURCE_DIR) + "/utilities/notes"))
            std::filesystem::copy_file(note.path(), ExeDir + note.path().filename().string());
        LinkSynthT2Volume(SysDir);
        w = CreateUtilitiesWindows();  // as the program makes it
    }
    void TearDown() override {
        delete w;
        TmxExplForm = nullptr;
        SetPrgForm(nullptr);
    }
};

// The window starts maximised; un-maximised it lies on the screen, its status
// bar and every page's Go button (scrolled to, as the pages scroll) in reach.
TEST_F(UtilitiesDesktop, UnmaximisedTheWindowLiesOnTheScreenWithItsButtonsInReach) {
    w->showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return w->isMaximized(); }));
    w->showNormal();
    ExpectFittedOnDesktop(w, "utilities window");
    ExpectInReach(w->statusBar(), "status bar");
    int goButtons = 0;
    for (int i = 0; i < w->PageControl1->count(); ++i) {
        w->PageControl1->SetCurrentIndex(i);
        QWidget* page = w->PageControl1->Page(i);
        auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        ASSERT_TRUE(area) << "page " << i << " scrolls";
        for (QPushButton* go : page->findChildren<QPushButton*>()) {
            if (!go->objectName().startsWith("GoButt") || !go->isVisibleTo(page)) continue;
            ++goButtons;
            area->ensureWidgetVisible(go);
            QCoreApplication::processEvents();
            ExpectInReach(go, "page " + std::to_string(i) + " " + go->objectName().toStdString());
        }
    }
    EXPECT_GE(goButtons, 14);
    w->PageControl1->SetCurrentIndex(4);
    ExpectLaidOut(w, w->size(), "utilities window un-maximised on 1366 x 768");
    SaveScreenshot(w, "utilities-unmaximised-1366x768");
}

// ---------------------------------------------------------------- statistics

struct StatisticsDesktop : ::testing::Test {
    TScriptedUI ui;
    TTempDir tmp;
    TScreenFit fit;
    TStmxSnpmForm* w = nullptr;
    void SetUp() override {
        std::filesystem::create_directories(tmp.Path() + "Programs/sTOMIRA_SnPM");
        SetInstallDirsFrom(tmp.Path() + "Programs/sTOMIRA_SnPM/sTOMIRA_SnPM");
        std::filesystem::copy_file(std::string(STOMIRA_SOURCE_DIR) + "/statistics/!Blank.txt", ExeDir + "!Blank.txt");
        w = CreateStatisticsWindows();
    }
    void TearDown() override {
        delete w;
        StmxSnpmForm = nullptr;
        SetPrgForm(nullptr);
    }
};

TEST_F(StatisticsDesktop, UnmaximisedTheWizardLiesOnTheScreenWithItsButtonsInReach) {
    w->show();  // maximises itself when first shown
    ASSERT_TRUE(WaitUntil([&] { return w->isMaximized(); }));
    w->showNormal();
    ExpectFittedOnDesktop(w, "statistics wizard");
    EXPECT_GE(w->width(), 900) << "the design width fits";
    ExpectInReach(w->statusBar(), "status bar");
    ExpectInReach(w->NextButt, "Next>");
    ExpectLaidOut(w, w->size(), "statistics wizard un-maximised on 1366 x 768");
    SaveScreenshot(w, "statistics-unmaximised-1366x768");
}

// ---------------------------------------------------------------- explorer

struct ExplorerDesktop : ::testing::Test {
    TScriptedUI ui;
    TSynthSysDir sys;
    TViewsWithSurfaceStandIns views;
    TScreenFit fit;
    TMainTOMIRAForm* w = nullptr;
    void SetUp() override {
        sys.Install();
        LoadAtlasTable();
        LinkSynthT2Volume(sys.Path());
        w = CreateExplorerWindows(views);
    }
    void TearDown() override {
        delete w;
        SetPrgForm(nullptr);
    }
};

TEST_F(ExplorerDesktop, UnmaximisedTheMainWindowAndEveryWindowItOpensLieOnTheScreen) {
    w->show();
    w->FormActivate();  // maximised, the views made
    // Activated, the window maximises itself once more (from a zero timer):
    // done before it is un-maximised.
    ASSERT_TRUE(WaitUntil([&] { return w->isActiveWindow(); }));
    RunPostedEvents();
    ASSERT_TRUE(w->isMaximized());
    w->showNormal();
    ExpectFittedOnDesktop(w, "explorer main window");
    ExpectInReach(w->statusBar(), "status bar");
    ExpectLaidOut(w, w->size(), "explorer main window un-maximised on 1366 x 768");
    SaveScreenshot(w, "explorer-unmaximised-1366x768");

    TView5 view5(w);
    TView6 view6(w);
    const std::vector<std::pair<QWidget*, std::string>> windows = {
        {w->ColScaleDialogForm, "palette editor"},
        {&view5, "five-view window"},
        {&view6, "six-view window"},
        {w->AnatColorScale, "anatomy colour scale"},
        {RecentJobsForm, "recent jobs"},
        {InfoForm, "information"},
        {DefineDataTypeForm, "data type"},
        {PopUpExtraInfo1, "extra information"},
        {w->wMaxMin3, "supra-threshold search"},
        {AboutBox, "about box"},
    };
    for (const auto& [window, name] : windows) {
        ASSERT_TRUE(window) << name;
        window->show();
        ExpectFittedOnDesktop(window, name);
        window->hide();
    }
    // The progress window over the main window.
    PrgForm()->StartProgress(w, 1, 3, true, true, true);
    ExpectFittedOnDesktop(PrgForm(), "progress window");
    PrgForm()->EndProgress();
}

// The dialogs of the user-interface layer (messages, questions, prompts,
// file choices) open on the screen too.
TEST_F(ExplorerDesktop, TheDialogsOfTheUserInterfaceLieOnTheScreen) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return w->isActiveWindow(); }));
    RunPostedEvents();  // activated, the window maximises itself
    ASSERT_TRUE(WaitUntil([&] { return !FitPending(w); }));
    TQtUserInterface qt;
    std::vector<std::string> seen;
    std::unique_ptr<TAnswerModal> inspect;
    // Once the dialog the next call opens is shown and fitted: checked,
    // pictured and closed.
    auto inspectNextDialog = [&](const std::string& name) {
        inspect = std::make_unique<TAnswerModal>([this, &seen, name](QWidget* box) {
            seen.push_back(name);
            ExpectFittedOnDesktop(box, name);
            // Placed by Qt over the window it belongs to.
            const QPoint off = box->frameGeometry().center() - w->frameGeometry().center();
            EXPECT_LE(off.manhattanLength(), 40) << name << " " << Text(box->frameGeometry()) << " over the window "
                                                 << Text(w->frameGeometry());
            SaveScreenshot(box, "dialog-" + name);
            box->close();
        });
    };
    inspectNextDialog("message");
    qt.ShowMessage("Finished");
    inspectNextDialog("question");
    qt.Confirm("Are you sure you want STOP?");
    inspectNextDialog("prompt");
    std::string text = "1";
    qt.PromptText("Type in value", "Define number of electrodes", text);
    inspectNextDialog("open-file");
    std::string path;
    qt.ChooseOpenFile(TFileChoice{}, path);
    inspectNextDialog("save-file");
    qt.ChooseSaveFile(TFileChoice{}, path);
    EXPECT_EQ(seen, (std::vector<std::string>{"message", "question", "prompt", "open-file", "save-file"}));
}

// "Current information" opens modal while the supra-threshold window (a
// stay-on-top window) is shown: above it, kept above every window of the
// program, and raised again after a click on the supra-threshold window.
TEST_F(ExplorerDesktop, CurrentInformationOpensAboveTheSupraThresholdWindow) {
    const TModalsAboveOwnWindows modalsAbove;  // as the program makes it at start-up
    w->show();
    ASSERT_TRUE(WaitUntil([&] { return !FitPending(w); }));
    ASSERT_TRUE(w->wMaxMin3 && InfoForm);
    w->wMaxMin3->show();
    ASSERT_TRUE(w->wMaxMin3->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    struct TRaises : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::ZOrderChange) ++count;
            return false;
        }
    } raises;
    bool onTop = false, transientForNone = false, raisedAgain = false;
    TAnswerModal answer(InfoForm, [&] {
        onTop = InfoForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        transientForNone = InfoForm->windowHandle() && !InfoForm->windowHandle()->transientParent();
        InfoForm->installEventFilter(&raises);
        w->wMaxMin3->raise();  // a click on the supra-threshold window
        raisedAgain = WaitUntil([&] { return raises.count > 0; });
        InfoForm->removeEventFilter(&raises);
        ExpectFittedOnDesktop(InfoForm, "current information");
        InfoForm->close();
    });
    w->ViewInfo1Click();
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(transientForNone) << "kept above every window of the program, not only above the main window";
    EXPECT_TRUE(raisedAgain);
    w->wMaxMin3->hide();
}

// ---------------------------------------------------------------- boxes

// The lines of a text (line breaks "\n").
QStringList Lines(const QString& text) { return text.split('\n'); }

// A message of a job with a file-by-file list (the lines after its first
// empty line) of 500 files, and one of 300 notice lines with no empty line:
// the box fits the screen, its text and buttons in sight, the list (or the
// lines past what fits) in a scrollable part the user can copy whole.
TEST(MessageBoxes, ALongMessageFitsTheScreenWithItsListInAScrollablePart) {
    std::string list;
    QStringList files;
    for (int i = 1; i <= 500; ++i) {
        const std::string name = "/data/lab/Results/Subtract average ERP/subject-" + std::to_string(i) +
                                 "/ERP minus average.stmx";
        files << QString::fromStdString(name);
        // Every seventh line as a failure names a file kept aside: about 190
        // characters, its hidden name at the end.
        list += "\r\n" + name +
                (i % 7 == 0 ? " holds this job's file: the earlier one could not be put back (Operation not "
                              "permitted) and is kept as /data/lab/.ERP minus average.stmx.earlier-Ab3dEf."
                            : "");
    }
    const std::string head =
        "Can't write ERP minus average.stmx: Operation not permitted\r\n"
        "500 final names hold this job's files; 71 earlier versions are kept aside under hidden names "
        "(.earlier-<name>). Rename them back, or delete them once the new results are checked.";
    std::string notices;
    for (int i = 1; i <= 300; ++i) notices += (i > 1 ? "\r\n" : "") + std::string("Notice ") + std::to_string(i) +
                                             ": electrode " + std::to_string(i) + " has no coordinates and was left out.";
    const struct {
        const char* what;
        std::string text;
        TMessageKind kind;
        QMessageBox::Icon icon;
    } cases[] = {
        {"message-500-files", head + "\r\n" + list, TMessageKind::Error, QMessageBox::Critical},
        {"message-300-notices", notices, TMessageKind::Warning, QMessageBox::Warning},
    };
    QWidget main;
    main.resize(900, 600);
    main.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQtUserInterface qt;
        bool seen = false;
        TAnswerModal answer([&](QWidget* modal) {
            auto* box = dynamic_cast<TMessageBox*>(modal);
            ASSERT_TRUE(box);
            seen = true;
            EXPECT_EQ(box->icon(), c.icon);
            ExpectFittedOnDesktop(box, c.what);
            QPlainTextEdit* details = box->Details();
            ASSERT_TRUE(details);
            EXPECT_TRUE(details->isVisible());
            EXPECT_TRUE(details->isReadOnly());
            EXPECT_GT(details->verticalScrollBar()->maximum(), 0) << "scrolls";
            EXPECT_EQ(details->horizontalScrollBar()->maximum(), 0) << "a line past the right edge";
            EXPECT_GE(details->height(), 8 * details->fontMetrics().lineSpacing()) << "shows a part of the list";
            ExpectInReach(box->button(QMessageBox::Ok), "OK");
            ExpectInReach(details, "the list");
            const QString shown = box->text() + "\n" + details->toPlainText();
            EXPECT_EQ(shown, QStrLines(c.text).replace("\n\n", "\n")) << "every line, once, in order";
            EXPECT_LE(box->TextLabel()->height(), Desktop().height() / 2);
            for (const auto& fault : LayoutFaults(box, c.what)) ADD_FAILURE() << fault;
            SaveScreenshot(box, std::string(c.what) + "-1366x768");
            // Shown, the box rests (no layout after layout), and the list
            // scrolls to its end and stays there.
            struct TLayouts : QObject {
                int count = 0;
                bool eventFilter(QObject*, QEvent* e) override {
                    count += e->type() == QEvent::LayoutRequest;
                    return false;
                }
            } layouts;
            box->installEventFilter(&layouts);
            details->setFocus();
            QTest::keyClick(details, Qt::Key_End, Qt::ControlModifier);
            RunPostedEvents();
            EXPECT_LE(layouts.count, 1) << "laid out again and again";
            box->removeEventFilter(&layouts);
            EXPECT_GT(details->verticalScrollBar()->value(), 0);
            EXPECT_TRUE(details->viewport()->rect().contains(details->cursorRect())) << "the last line in sight";
            // The user copies the whole list.
            QTest::keyClick(details, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(details, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), details->toPlainText());
            box->button(QMessageBox::Ok)->click();
        });
        qt.ShowJobMessageOfKind(c.text, c.kind);
        EXPECT_TRUE(seen);
    }
    // The list of the first: its whole 500 files.
    const QString details = SplitMessageDetails(QStrLines(head + "\r\n" + list)).Details;
    EXPECT_EQ(Lines(details).size(), 500);
}

TEST(MessageBoxes, AMessageOrAQuestionOfOneLongLineFitsTheScreen) {
    // A path of 4,000 characters in one line: the box stays on the screen,
    // its button in reach, the line whole in the scrollable part (wrapped,
    // nothing past its right edge) and shortened in its middle above it.
    std::string path = "/data";
    while (path.size() < 4000) path += "/recording-session-" + std::to_string(path.size());
    path += "/image.stmx";
    const std::string message = "Can't read " + path + ": No such file or directory";
    const std::string question = "Replace " + path + "?";
    QWidget main;
    main.resize(900, 600);
    main.show();
    const auto check = [&](QWidget* modal, const std::string& text, const char* what,
                           std::initializer_list<QMessageBox::StandardButton> buttons) {
        auto* box = dynamic_cast<TMessageBox*>(modal);
        ASSERT_TRUE(box) << what;
        ExpectFittedOnDesktop(box, what);
        for (QMessageBox::StandardButton b : buttons) ExpectInReach(box->button(b), what);
        const QLabel* label = box->TextLabel();
        EXPECT_LE(label->height(), Desktop().height() / 2) << what;
        EXPECT_TRUE(label->text().startsWith(QString::fromStdString(text.substr(0, 20)))) << what;
        EXPECT_TRUE(label->text().endsWith(QString::fromStdString(text.substr(text.size() - 20)))) << what;
        QPlainTextEdit* details = box->Details();
        ASSERT_TRUE(details) << what;
        EXPECT_EQ(details->toPlainText(), QString::fromStdString(text)) << what;
        EXPECT_EQ(details->horizontalScrollBar()->maximum(), 0) << what;
        for (const auto& fault : LayoutFaults(box, what)) ADD_FAILURE() << fault;
        SaveScreenshot(box, std::string(what) + "-1366x768");
    };
    TQtUserInterface qt;
    {
        TAnswerModal answer([&](QWidget* modal) {
            check(modal, message, "message-one-long-line", {QMessageBox::Ok});
            static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        qt.ShowMessageOfKind(message, TMessageKind::Error);
        EXPECT_TRUE(answer.Answered());
    }
    for (const bool yes : {true, false}) {
        TAnswerModal answer([&](QWidget* modal) {
            check(modal, question, "question-one-long-line", {QMessageBox::Yes, QMessageBox::No});
            EXPECT_EQ(static_cast<QMessageBox*>(modal)->icon(), QMessageBox::Question);
            static_cast<QMessageBox*>(modal)->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(qt.Confirm(question), yes);
        EXPECT_TRUE(answer.Answered());
    }
}

// Boxes without a list: 36 notices of a batch and a question naming 30
// files, lines of about 75 characters, fit the screen with their buttons in reach, their text wrapped as
// measured; a name of 170 characters without a blank wraps inside the box;
// a refusal of one line too long for the screen keeps the words that say
// why, its paths shortened; "Finished" is as wide as its title.
TEST(MessageBoxes, EveryBoxFitsItsTextItsTitleAndTheScreen) {
    const std::string title = "sTOMIRA/eTOMIRA utilities";
    const QString displayName = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QString::fromStdString(title));
    std::string notices = "Finished";
    for (int i = 1; i <= 36; ++i)
        notices += "\r\n/data/lab/oddball-study/subject-" + std::to_string(i) + "/epochs-condition-A.txt: not found, skipped";
    std::string question = "These 30 files would be replaced:";
    for (int i = 1; i <= 30; ++i)
        question += "\r\n/data/lab/oddball-study/subject-" + std::to_string(i) + "/average-of-condition-A-BLC.txt";
    question += "\r\nReplace them?";
    std::string longName = "/data/";
    while (longName.size() < 170) longName += "recording_session_of_the_auditory_oddball_study_";
    longName += ".txt";
    const std::string wrapped = "Can't read " + longName + ": No such file or directory";
    std::string path1 = "/data", path2 = "/results";
    while (path1.size() < 2000) path1 += "/session-" + std::to_string(path1.size());
    while (path2.size() < 2000) path2 += "/average-" + std::to_string(path2.size());
    const std::string refusal = "The output " + path2 + "/ave.txt would replace the input file " + path1 +
                                "/ave.txt. Nothing was done.";
    struct TCase {
        const char* what;
        std::string text;
        bool question;
    };
    const std::vector<TCase> cases = {
        {"message-36-notices", notices, false},
        {"question-30-files", question, true},
        {"message-long-name", wrapped, false},
        {"message-refusal-two-paths", refusal, false},
        {"message-finished", "Finished", false},
    };
    QWidget main;
    main.resize(900, 600);
    main.show();
    TQtUserInterface qt;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TAnswerModal answer([&](QWidget* modal) {
            auto* box = dynamic_cast<TMessageBox*>(modal);
            ASSERT_TRUE(box);
            ExpectFittedOnDesktop(box, c.what);
            const QMessageBox::StandardButton button = c.question ? QMessageBox::No : QMessageBox::Ok;
            ExpectInReach(box->button(button), c.what);
            QLabel* text = box->TextLabel();
            ASSERT_TRUE(text);
            // The text shows whole at its width, inside the box.
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
            EXPECT_LE(text->geometry().right(), box->width());
            QFont titleFont = box->font();
            titleFont.setBold(true);
            EXPECT_GT(box->width(), QFontMetrics(titleFont).horizontalAdvance(QString::fromStdString(title)) + 100);
            if (std::string(c.what) == "message-refusal-two-paths") {
                const std::string shown = text->text().toStdString();
                EXPECT_NE(shown.find(" would replace the input file "), std::string::npos) << shown;
                EXPECT_NE(shown.find("The output /results"), std::string::npos) << shown;
                EXPECT_NE(shown.find("/ave.txt. Nothing was done."), std::string::npos) << shown;
                ASSERT_TRUE(box->Details());
                EXPECT_EQ(box->Details()->toPlainText().toStdString(), refusal);
            } else {
                EXPECT_EQ(box->text(), QStrLines(c.text)) << "shown whole as its text";
            }
            for (const auto& fault : LayoutFaults(box, c.what)) ADD_FAILURE() << fault;
            SaveScreenshot(box, std::string(c.what) + "-1366x768");
            box->button(button)->click();
        });
        if (c.question)
            EXPECT_FALSE(qt.Confirm(c.text));
        else
            qt.ShowMessageOfKind(c.text, TMessageKind::Warning);
        EXPECT_TRUE(answer.Answered());
    }
    QApplication::setApplicationDisplayName(displayName);
}

// A commit waits while the job's window stands near the bottom of the
// screen: the window grows for the note (a folder's long name wrapped) and
// stays on the screen, Stop and Abort in reach.
TEST(ProgressWaitOnScreen, TheWaitingWindowShowsTheNoteWholeOnTheScreen) {
    TScriptedUI ui;
    TScreenFit fit;
    QWidget main;
    main.resize(900, 600);
    main.show();
    TPrgForm* form = CreateProgressWindow(&main);
    TJobGuard guard(&main);
    form->StartProgressSimple(nullptr, 1, 10);  // the Averager's write: no Stop, no Abort
    ASSERT_TRUE(WaitUntil([&] { return !FitPending(form); }));
    form->move(form->x(), Desktop().bottom() - form->frameGeometry().height() + 1 - 10);
    const std::string note =
        "Waiting for another program writing into /data/lab/EEG studies/2024 auditory oddball with "
        "thirty-two subjects/Averages_per_subject_and_condition_before_artefact_rejection (sTOMIRAutils, "
        "process 48213).";
    form->BeginWait(note);
    ExpectFittedOnDesktop(form, "progress window waiting");
    ExpectInReach(form->WaitNote, "the note");
    ExpectInReach(form->StopButt, "Stop");
    ExpectInReach(form->AbortButt, "Abort");
    EXPECT_EQ(form->WaitNote->text().toStdString(), note);
    ExpectLaidOut(form, form->size(), "progress window waiting");
    SaveScreenshot(form, "progress-waiting-1366x768");
    form->EndWait();
    EXPECT_FALSE(form->StopButt->isVisibleTo(form));
}

// A batch's 45 notices: the lines past half the screen go to the scrollable
// part, which they fit; it is no taller than its lines (to a line's height),
// however the widths of its lines round.
TEST(MessageBoxes, AScrollablePartThatHoldsItsLinesIsNoTallerThanThem) {
    std::string notices = "Finished";
    for (int i = 1; i <= 45; ++i)
        notices += "\r\n/data/lab/oddball-study/subject-" + std::to_string(i) + "/epochs-condition-A.txt: not found, skipped";
    QWidget main;
    main.resize(900, 600);
    main.show();
    TQtUserInterface qt;
    TAnswerModal answer([&](QWidget* modal) {
        auto* box = dynamic_cast<TMessageBox*>(modal);
        ASSERT_TRUE(box);
        QPlainTextEdit* details = box->Details();
        ASSERT_TRUE(details);
        EXPECT_EQ(details->verticalScrollBar()->maximum(), 0) << "its lines fit";
        qreal linesHeight = 0;
        for (QTextBlock b = details->document()->firstBlock(); b.isValid(); b = b.next())
            for (int i = 0; i < b.layout()->lineCount(); ++i) linesHeight += b.layout()->lineAt(i).height();
        const qreal margins = 2 * details->document()->documentMargin();
        EXPECT_LT(details->viewport()->height(), linesHeight + margins + details->fontMetrics().lineSpacing())
            << "room for lines it never shows";
        for (const auto& fault : LayoutFaults(box, "message-45-notices")) ADD_FAILURE() << fault;
        SaveScreenshot(box, "message-45-notices-1366x768");
        box->button(QMessageBox::Ok)->click();
    });
    qt.ShowMessageOfKind(notices, TMessageKind::Warning);
    EXPECT_TRUE(answer.Answered());
}

}  // namespace
