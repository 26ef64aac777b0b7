// The icon of a message's box says what it tells: an outcome (information),
// a refusal or a job stopped short (warning), a failure (error); whichever
// way the message is shown.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <string>

#include "AppUserInterface.h"
#include "UserInterface.h"
#include "WaitFor.h"

TEST(MessageKinds, EachKindShowsItsIcon) {
    TQtUserInterface qt;
    SetUI(&qt);
    QWidget main;
    main.show();
    const struct {
        const char* what;
        std::function<void()> show;
        QMessageBox::Icon icon;
    } cases[] = {
        {"a message", [] { UI().ShowMessage("Finished"); }, QMessageBox::Information},
        {"a job's message", [] { UI().ShowJobMessage("Finished!"); }, QMessageBox::Information},
        {"a job's end", [] { ShowJobEndMessage("Finished"); }, QMessageBox::Information},
        {"a job stopped short", [] { ShowJobEndMessage("You forced a Stop!", TMessageKind::Warning); },
         QMessageBox::Warning},
        {"a job's failure", [] { ShowJobEndMessage("Can't read a.stmx: Input/output error", TMessageKind::Error); },
         QMessageBox::Critical},
        {"a refusal", [] { ShowWarning("Number less than 1"); }, QMessageBox::Warning},
        {"a failure", [] { ShowError("Can't create electrode coordinates: no output name"); }, QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        // Stays NoIcon when the modal that comes up is not a QMessageBox, so such a case fails its
        // expectation.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        TAnswerModal answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box) icon = box->icon();
            // Closing the modal ends its loop, so c.show() can return and the icon read here be
            // compared.
            modal->close();
        });
        c.show();
        EXPECT_EQ(icon, c.icon) << c.what;
    }
    // Nothing after this test may reach the interface through UI() once `qt` is gone.
    SetUI(nullptr);
}
