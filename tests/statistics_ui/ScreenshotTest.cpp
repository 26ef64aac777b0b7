// A picture of each of the thirteen pages.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "LayoutCheck.h"
#include "SnpmFixture.h"

namespace {
// Fills a paired Stmx set-up with randomisation part way. Then each of the thirteen pages is saved
// as a picture and its layout is checked at three window sizes.
TEST_F(SnpmWindowFixture, ScreenshotsOfTheThirteenPages) {
    auto files = MakeFiles({"subj01-A.stmx", "subj02-A.stmx", "subj03-A.stmx", "subj01-B.stmx", "subj02-B.stmx",
                            "subj03-B.stmx", "notes.txt"});
    w->show();
    // The window must be exposed before it is resized and grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // A normal window state lets the resize below take effect.
    w->setWindowState(Qt::WindowNoState);
    w->resize(900, 766);
    // A paired source-image test with randomisation, part way filled.
    TStmxSnpmForm::Select(w->Stmx);
    // Each page check must accept the entries so far before the next page's choices are made.
    ASSERT_TRUE(w->CheckDataTypePage());
    TStmxSnpmForm::Select(w->AveRef);
    w->NeTxt->setText("64");
    w->NtTxt->setText("256");
    TStmxSnpmForm::Select(w->NoNorm);
    TStmxSnpmForm::Select(w->Paired1);
    ASSERT_TRUE(w->CheckTestTypePage());
    TStmxSnpmForm::Select(w->UseBaseLC);
    w->A1TFstartBL->setText("1");
    w->A1TFendBL->setText("50");
    w->B1TFstartBL->setText("1");
    w->B1TFendBL->setText("50");
    w->TabFiles1->SetTreePath(QString::fromStdString(install->Data()));
    w->TabFiles2->SetTreePath(QString::fromStdString(install->Data()));
    // Waits until the file list shows seven entries before lists are filled from it.
    ASSERT_TRUE(WaitForList(w->TabFiles1, 7));
    SetLines(w->MemoA, {files[0], files[1], files[2]});
    SetLines(w->MemoB, {files[3], files[4], files[5]});
    SetLines(w->MemoA2, {files[0], files[1], files[2]});
    TStmxSnpmForm::Select(w->AllTFsInWindow);
    w->A1TFstart->setText("100");
    w->A1TFend->setText("150");
    w->B1TFstart->setText("100");
    w->B1TFend->setText("150");
    TStmxSnpmForm::Select(w->NoTrans);
    TStmxSnpmForm::Select(w->YesRand1);
    w->NoRand1Click();
    w->NumIndVar->setText("3");
    TStmxSnpmForm::Select(w->Use1IndVar);
    w->Use1IndVarClick();
    w->WhatIndVar->setText("2");
    w->SaveFN1->setText(QString::fromStdString(Data("regression")));
    TStmxSnpmForm::Select(w->TTest);
    w->TTestClick();
    TStmxSnpmForm::Select(w->YesRand2);
    w->NoRand2Click();
    w->SaveFN2->setText(QString::fromStdString(Data("paired")));
    // Shown so that the last page's picture includes "Finished!".
    TStmxSnpmForm::SetShown(w->FinishP1, true);
    for (int page = 1; page <= 13; ++page) {
        w->SetPageEnabled(page, true);  // as the user sees a page: enabled
        w->ShowOnlyPage(page);
        // Posted events are handled so that the page is laid out before the grab.
        RunPostedEvents();
        // Page numbers below 10 get a leading zero, so page 3 gives statistics-page03.png.
        const std::string file = ScreenshotFolder() + "statistics-page" + (page < 10 ? "0" : "") +
                                 std::to_string(page) + ".png";
        ASSERT_TRUE(w->grab().save(QString::fromStdString(file))) << file;
        // A file under 1000 bytes would mean an empty or failed picture.
        EXPECT_GT(std::filesystem::file_size(file), 1000u);
        // The window's size, its smallest, and a maximised window on a
        // 1366 x 768 screen.
        const std::string name = "statistics page " + std::to_string(page);
        ExpectLaidOut(w, {900, 680}, name);
        ExpectLaidOut(w, {1366, 728}, name);
        SaveScreenshot(w, "statistics-page" + std::string(page < 10 ? "0" : "") + std::to_string(page) + "-1366x728");
        // The size is set back to 900 x 766, so every page's first picture has the same size.
        ExpectLaidOut(w, {900, 766}, name);
    }
    // The window is left on the first page.
    w->ShowOnlyPage(1);
}
}  // namespace
