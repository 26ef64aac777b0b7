// The layout check's rule for scroll areas: a scroll area of controls (its
// widget sized to its view) must not need a sideways scroll; a taller one
// may scroll up and down, and a picture may scroll either way.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "LayoutCheck.h"

namespace {

bool ScrollsSideways(const std::vector<std::string>& faults) {
    for (const auto& f : faults)
        if (f.find("scrolls sideways") != std::string::npos) return true;
    return false;
}

struct TCase {
    const char* what;
    bool resizable;     // a scroll area of controls, not of a picture
    QSize content;      // the minimum size of what it holds
    bool sidewaysFault;
};

}  // namespace

TEST(LayoutCheck, ScrollAreaOfControlsWiderThanItsViewIsAFault) {
    const TCase cases[] = {
        {"controls that fit", true, {300, 100}, false},
        {"controls taller than the view", true, {300, 900}, false},
        {"controls wider than the view", true, {700, 100}, true},
        {"a picture wider than the view", false, {700, 100}, false},
    };
    for (const TCase& c : cases) {
        QWidget window;
        window.setObjectName("Window");
        auto* area = new QScrollArea(&window);
        area->setObjectName("Area");
        area->setWidgetResizable(c.resizable);
        auto* content = new QWidget;
        content->setObjectName("Content");
        auto* row = new QHBoxLayout(content);
        auto* go = new QPushButton("Go", content);
        go->setObjectName("Go");
        row->addStretch(1);
        row->addWidget(go);
        content->setMinimumSize(c.content);
        if (!c.resizable) content->resize(c.content);
        area->setWidget(content);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(area);
        window.resize(500, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        EXPECT_EQ(ScrollsSideways(LayoutFaults(&window, "window")), c.sidewaysFault) << c.what;
    }
}
