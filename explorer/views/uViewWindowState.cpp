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
        if (event->type() == QEvent::WindowStateChange && hooked_ && watched == hooked_.data())
            if (auto* w = qobject_cast<QMdiSubWindow*>(watched))
                QMetaObject::invokeMethod(w, [w] { FollowWindowState(w); }, Qt::QueuedConnection);
        return false;
    }
    void Hook() {
        QMdiSubWindow* w = form_.MdiWindow();
        if (!w || w == hooked_.data()) return;
        if (hooked_) hooked_->removeEventFilter(this);
        hooked_ = w;
        w->installEventFilter(this);
    }

private:
    TMdiChildForm& form_;
    // Held as a plain object: events also reach the filter while the
    // sub-window is being destroyed, when it is no longer a sub-window.
    QPointer<QObject> hooked_;
};

}  // namespace

void HideWhileMinimised(TMdiChildForm& form) {
    auto* filter = new THideWhenMinimised(form);
    form.installEventFilter(filter);
    filter->Hook();
}
