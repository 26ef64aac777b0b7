// A view's wrapping tool bar: the buttons dealt to rows by the bar's own
// rule of fit, none ever in the overflow, and the bar's place in its layout
// kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "LayoutCheck.h"
#include "ToolBarButtons.h"
#include "ToolBarRows.h"
#include "WaitFor.h"

namespace {

// How many buttons each row shows, and how many the rows hide.
std::vector<int> ShownPerRow(const TWrappingToolBar& box, int& hidden) {
    std::vector<int> shown;
    hidden = 0;
    for (QToolBar* row : box.Rows()) {
        int n = 0;
        for (QAction* a : row->actions()) (row->widgetForAction(a)->isVisible() ? n : hidden) += 1;
        shown.push_back(n);
    }
    return shown;
}

struct WrappingBar : ::testing::Test {
    QWidget window;
    QGridLayout* grid = new QGridLayout(&window);
    QToolBar* bar = new QToolBar(&window);
    TWrappingToolBar* box = nullptr;
    std::vector<QToolButton*> buttons;

    WrappingBar() {
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(new QLabel("above"), 0, 0);
        grid->addWidget(bar, 1, 0, 1, 2);  // the bar under two columns
        bar->setObjectName("Bar");
        for (const char* c : {"Save", "Settings", "Zoom", "Maximise", "Help"}) buttons.push_back(AddToolButton(bar, c, c));
        box = new TWrappingToolBar(bar);
        window.show();
        RunPostedEvents();
    }
    void Width(int width) {
        window.resize(width, window.height());
        RunPostedEvents();
    }
};

TEST_F(WrappingBar, TakesTheBarsPlaceAndAsksForItsOneRowWidth) {
    int row, column, rows, columns;
    grid->getItemPosition(grid->indexOf(box), &row, &column, &rows, &columns);
    EXPECT_EQ(std::vector<int>({row, column, rows, columns}), std::vector<int>({1, 0, 1, 2}));
    EXPECT_EQ(grid->indexOf(bar), -1);
    EXPECT_EQ(bar->parentWidget(), box);
    EXPECT_EQ(box->objectName(), "BarBox");
    // The width a plain bar asks for to show all its buttons, and the widest
    // button within the bar's margins at least.
    EXPECT_EQ(box->sizeHint().width(), bar->sizeHint().width());
    const QMargins m = bar->layout()->contentsMargins();
    EXPECT_EQ(box->minimumSizeHint().width(), buttons[3]->sizeHint().width() + m.left() + m.right());
}

TEST_F(WrappingBar, DealsTheButtonsToRowsAndNeverToTheOverflow) {
    const int oneRow = box->sizeHint().width(), narrowest = box->minimumSizeHint().width();
    const struct {
        int width;
        std::vector<int> rows;
    } cases[] = {
        {oneRow + 40, {5}},
        {oneRow, {5}},                     // just fits
        {oneRow - 1, {4, 1}},              // a pixel less: the last button below
        {narrowest, {1, 1, 1, 1, 1}},      // the widest button alone fits a row
        {oneRow, {5}},                     // wide again: one row, the rows below hidden
    };
    for (const auto& c : cases) {
        Width(c.width);
        int hidden = 0;
        EXPECT_EQ(ShownPerRow(*box, hidden), c.rows) << c.width;
        EXPECT_EQ(hidden, 0) << c.width;
        for (QToolBar* r : box->findChildren<QToolBar*>())
            EXPECT_EQ(r->isVisible(), r == bar || !r->actions().isEmpty()) << r->objectName().toStdString();
        // In the bar's order, row after row.
        std::vector<QToolButton*> order;
        for (QToolBar* r : box->Rows())
            for (QAction* a : r->actions()) order.push_back(static_cast<QToolButton*>(r->widgetForAction(a)));
        EXPECT_EQ(order, buttons) << c.width;
    }
    // A caption that grows takes its button to the next row.
    Width(oneRow);
    buttons[2]->setText("Zoom 300 %");
    RunPostedEvents();
    int hidden = 0;
    EXPECT_EQ(ShownPerRow(*box, hidden), std::vector<int>({4, 1}));
    EXPECT_EQ(hidden, 0);
    EXPECT_GT(box->sizeHint().width(), oneRow);
}

// The layout check sees a button as hidden when its row is cut off, as when
// it is in the bar's overflow.
TEST(ToolBarLayoutCheck, ButtonsOfARowCutOffOrInTheOverflowAreHidden) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* panel = new QWidget;
    panel->setObjectName("Panel");
    auto* inPanel = new QVBoxLayout(panel);
    inPanel->setContentsMargins(0, 0, 0, 0);
    auto* wrapped = new QToolBar(panel);
    wrapped->setObjectName("Wrapped");
    auto* plain = new QToolBar(&window);
    plain->setObjectName("Plain");
    for (QToolBar* bar : {wrapped, plain})
        for (const char* c : {"Save", "Settings", "Zoom", "Help"}) AddToolButton(bar, QString(bar->objectName()) + c, c);
    inPanel->addWidget(new TWrappingToolBar(wrapped));
    panel->setFixedHeight(wrapped->sizeHint().height());  // room for one row only
    column->addWidget(panel);
    column->addWidget(plain);
    window.show();
    RunPostedEvents();
    window.resize(wrapped->sizeHint().width() / 2, window.height());
    RunPostedEvents();
    const std::vector<std::string> faults = LayoutFaults(&window, "bars");
    auto reported = [&](const std::string& text) {
        return std::any_of(faults.begin(), faults.end(), [&](const std::string& f) { return f.find(text) != std::string::npos; });
    };
    // One button a row at this width; the rows below the first cut off.
    EXPECT_TRUE(reported("tool bar WrappedRow2 has WrappedSettings \"Settings\" cut off from sight"));
    EXPECT_TRUE(reported("tool bar WrappedRow4 has WrappedHelp \"Help\" cut off from sight"));
    EXPECT_FALSE(reported("WrappedSave \"Save\" cut off"));
    EXPECT_TRUE(reported("tool bar Plain has PlainHelp \"Help\" in its overflow"));
}

}  // namespace
