#include "uViewWindowState.h"

#include <QEvent>
#include <QMdiSubWindow>

#include "ExplorerViews.h"

namespace {

class THideWhenMinimised : public QObject {
public:
    explicit THideWhenMinimised(TMdiChildForm& form) : QObject(&form), form_(form) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ParentChange) Hook();
        return false;
    }
    void Hook() {
        QMdiSubWindow* w = form_.MdiWindow();
        if (!w || w == hooked_) return;
        hooked_ = w;
        QObject::connect(w, &QMdiSubWindow::windowStateChanged, w, [w](Qt::WindowStates, Qt::WindowStates now) {
            if (now & Qt::WindowMinimized) w->hide();
        });
    }

private:
    TMdiChildForm& form_;
    QMdiSubWindow* hooked_ = nullptr;
};

}  // namespace

void HideWhileMinimised(TMdiChildForm& form) {
    auto* filter = new THideWhenMinimised(form);
    form.installEventFilter(filter);
    filter->Hook();
}
