// Every page of the utilities window fits its page area, at the window's
// own size and maximised on a 1366 x 768 screen, in every mode its radios
// and check boxes set: no sideways scroll, nothing squeezed, and Go stays
// where it is when the mode changes.
#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "LayoutCheck.h"
#include "UtilsFixture.h"
#include "WaitFor.h"
#include "fReadNum.h"
#include "uEegToStmxPage.h"
#include "uPageControl.h"

namespace {
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += "\n  " + l;
    return s;
}

std::string SizeText(QSize s) { return std::to_string(s.width()) + " x " + std::to_string(s.height()); }

// The radios and check boxes of the page the user can click now.
std::vector<QAbstractButton*> ModeButtons(QWidget* page) {
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
        if ((qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b)) && b->isVisible() && b->isEnabled())
            buttons.push_back(b);
    return buttons;
}

// The page's Go button (some pages call it so twice, one per panel).
QPushButton* GoButton(QWidget* page) {
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == "Go" && b->isVisible()) return b;
    return nullptr;
}

int LeftInWindow(QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); }

void ClickRadio(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }
}  // namespace

TEST_F(UtilsWindowFixture, EveryPageFitsInEveryMode) {
    w->setWindowState(Qt::WindowNoState);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    for (QSize size : {QSize(1280, 860), QSize(1366, 728)}) {
        w->resize(size);
        for (int p = 0; p < w->PageControl1->count(); ++p) {
            QTest::mouseClick(w->PageControl1->TabButton(p), Qt::LeftButton);
            RunPostedEvents();
            QWidget* page = w->PageControl1->Page(p);
            const std::string name =
                "page " + std::to_string(p) + " \"" + w->PageControl1->Caption(p).toStdString() + "\"";
            const auto shown = LayoutFaults(w, name);
            EXPECT_TRUE(shown.empty()) << SizeText(size) << Joined(shown);
            QPushButton* go = GoButton(page);
            const int goLeft = go ? LeftInWindow(go) : 0;
            for (QAbstractButton* b : ModeButtons(page)) {
                if (!b->isVisible() || !b->isEnabled()) continue;  // an earlier click hid it
                ClickRadio(b);
                RunPostedEvents();
                const std::string after = name + " after " + b->objectName().toStdString();
                const auto faults = LayoutFaults(w, after);
                EXPECT_TRUE(faults.empty()) << SizeText(size) << Joined(faults);
                if (go && go->isVisible()) {
                    EXPECT_EQ(LeftInWindow(go), goLeft) << SizeText(size) << " " << after;
                }
            }
        }
    }
}

// Maximised on a 1366 x 768 screen: "Convert all time frames" hides the frame
// entries, Go stays in place and whole in sight.
TEST_F(UtilsWindowFixture, EegPageGoStaysPutWhenTheFramesModeChanges) {
    w->setWindowState(Qt::WindowNoState);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->resize(1366, 728);
    QTest::mouseClick(w->PageControl1->TabButton(4), Qt::LeftButton);
    RunPostedEvents();
    TEegToStmxPage* page = w->EegPage;
    auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    QPushButton* go = page->GoButt3;
    std::vector<int> lefts;
    for (QRadioButton* mode : {page->ConvertAllTFs, page->SpecifyTFs, page->ConvertAllTFs}) {
        ClickRadio(mode);
        RunPostedEvents();
        ASSERT_TRUE(mode->isChecked());
        EXPECT_EQ(page->TF1stuff->isVisible(), mode == page->SpecifyTFs);
        lefts.push_back(LeftInWindow(go));
        const QRect inView(go->mapTo(area->viewport(), QPoint(0, 0)), go->size());
        EXPECT_TRUE(area->viewport()->rect().contains(inView))
            << "Go at " << inView.x() << ".." << inView.right() << " in a view of " << area->viewport()->width();
    }
    EXPECT_EQ(lefts, std::vector<int>(3, lefts.front()));
}
