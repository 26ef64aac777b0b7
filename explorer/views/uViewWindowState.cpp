#include "uViewWindowState.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QPointer>

#include "ExplorerViews.h"

namespace {

// Hidden while minimised, shown otherwise.
void FollowWindowState(QMdiSubWindow* w) {
    if (w->isMinimized())
        w->hide();
    else if (!w->isVisible())
        w->show();
}

class THideWhenMinimised : public QObject {
public:
    explicit THideWhenMinimised(TMdiChildForm& form) : QObject(&form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &form_ && event->type() == QEvent::ParentChange) Hook();
        // Acted on once the sub-window has taken its new state: minimising
        // (by code, the title-bar button or the system menu) shows the
        // window again after setting the state.
        if (hooked_ && watched == hooked_ && event->type() == QEvent::WindowStateChange) {
            QMdiSubWindow* w = hooked_;
            QMetaObject::invokeMethod(w, [w] { FollowWindowState(w); }, Qt::QueuedConnection);
        }
        return false;
    }
    void Hook() {
        QMdiSubWindow* w = form_.MdiWindow();
        if (!w || w == hooked_) return;
        if (hooked_) hooked_->removeEventFilter(this);
        hooked_ = w;
        w->installEventFilter(this);
    }

private:
    TMdiChildForm& form_;
    QPointer<QMdiSubWindow> hooked_;
};

}  // namespace

void HideWhileMinimised(TMdiChildForm& form) {
    auto* filter = new THideWhenMinimised(form);
    form.installEventFilter(filter);
    filter->Hook();
}
