#include "ExplorerViews.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>

#include <algorithm>

#include "NumRound.h"
#include "uTOMIRAexplorer.h"

void PostViewEvent(int type) {
    if (MainTOMIRAForm) QCoreApplication::postEvent(MainTOMIRAForm, new QEvent(static_cast<QEvent::Type>(type)));
}

void TMdiChildForm::SetClientSize(int width, int height) {
    clientSize_ = QSize(width, height);
    resize(clientSize_);
}

QSize TMdiChildForm::sizeHint() const { return clientSize_.isValid() ? clientSize_ : QWidget::sizeHint(); }

QMdiSubWindow* TMdiChildForm::MdiWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

bool TMdiChildForm::IsMinimised() const {
    const QMdiSubWindow* w = MdiWindow();
    return w && w->isMinimized();
}

void TMdiChildForm::SetNormalState() {
    if (QMdiSubWindow* w = MdiWindow()) w->showNormal();
}

void TMdiChildForm::SetMinimisedState() {
    if (QMdiSubWindow* w = MdiWindow()) w->showMinimized();
}

void TMdiChildForm::BringToFront() {
    QMdiSubWindow* w = MdiWindow();
    if (!w) return;
    if (!w->isVisible()) w->show();
    w->raise();
    if (QMdiArea* area = w->mdiArea()) area->setActiveSubWindow(w);
}

void TMdiChildForm::FollowMinimisedState() {
    QMdiSubWindow* w = MdiWindow();
    if (!w) return;
    if (w->isMinimized())
        w->hide();
    else if (!w->isVisible())
        w->show();
}

namespace {

// An event filter on a form and on the MDI sub-window around it, which it
// follows when the form moves to another one.
class TSubWindowFilter : public QObject {
public:
    explicit TSubWindowFilter(TMdiChildForm& form) : QObject(&form), form_(form) {
        form.installEventFilter(this);
        Hook();
    }

protected:
    TMdiChildForm& form_;

    // True for the form's sub-window; hooks a new one when the form moved.
    bool FromSubWindow(QObject* watched, QEvent* event) {
        if (watched == &form_ && event->type() == QEvent::ParentChange) Hook();
        return hooked_ && watched == hooked_.data();
    }

private:
    // Held as a plain object: events also reach the filter while the
    // sub-window is being destroyed, when it is no longer a sub-window.
    QPointer<QObject> hooked_;

    void Hook() {
        QMdiSubWindow* w = form_.MdiWindow();
        if (!w || w == hooked_.data()) return;
        if (hooked_) hooked_->removeEventFilter(this);
        hooked_ = w;
        w->installEventFilter(this);
    }
};

class THideWhenMinimised : public TSubWindowFilter {
public:
    using TSubWindowFilter::TSubWindowFilter;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acted on once the sub-window has taken its new state: minimising
        // (by code, the title-bar button or the system menu) shows the
        // window again after setting the state.
        if (FromSubWindow(watched, event) && event->type() == QEvent::WindowStateChange)
            QMetaObject::invokeMethod(&form_, [this] { form_.FollowMinimisedState(); }, Qt::QueuedConnection);
        return false;
    }
};

class TKeepMinimumSize : public TSubWindowFilter {
public:
    using TSubWindowFilter::TSubWindowFilter;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool fromSubWindow = FromSubWindow(watched, event);
        // The form's minimum changes with what it shows (a panel, rows of
        // wrapped buttons).
        if (watched == &form_ && event->type() == QEvent::LayoutRequest) FitLater();
        if (fromSubWindow && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                              event->type() == QEvent::WindowStateChange))
            FitLater();
        return false;
    }

private:
    bool pending_ = false;

    // Once the resize (a tile sets every window in turn) is done, and then
    // the re-dealing of wrapping tool bars that it brings (queued as well),
    // on which the form's minimum height depends.
    void FitLater() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] {
            QMetaObject::invokeMethod(this, [this] {
                pending_ = false;
                Fit();
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }
    void Fit() {
        QMdiSubWindow* w = form_.MdiWindow();
        if (!w || w->isHidden() || w->isMinimized() || w->isMaximized()) return;
        const QSize need = form_.minimumSize().expandedTo(form_.minimumSizeHint());
        QSize missing = (need - w->contentsRect().size()).expandedTo(QSize(0, 0));
        if (missing.isNull()) return;
        // The width first: the rows of wrapped tool bars the height is
        // measured with re-wrap in the wider window, and need less height.
        // The height is fitted once they have (the resize brings it here
        // again).
        if (missing.width() > 0) missing.setHeight(0);
        QRect g(w->geometry().topLeft(), w->size() + missing);
        if (const QWidget* area = w->parentWidget()) {
            g.moveLeft(std::max(0, std::min(g.left(), area->width() - g.width())));
            g.moveTop(std::max(0, std::min(g.top(), area->height() - g.height())));
        }
        w->setGeometry(g);
    }
};

}  // namespace

void TMdiChildForm::HideWhileMinimised() { new THideWhenMinimised(*this); }

void TMdiChildForm::KeepMinimumSize() { new TKeepMinimumSize(*this); }

TImageViewForm::TImageViewForm(QWidget* parent) : TMdiChildForm(parent) {
    DeltaVlab = new QToolButton(this);
    DeltaVlab->setObjectName("DeltaVlab");
    DeltaVlab->setAutoRaise(true);
    DeltaVlab->hide();
}

TColorScaleForm::TColorScaleForm(QWidget* parent) : TMdiChildForm(parent) {
    SelfMaxChk = new QRadioButton("SelfMax", this);
    SelfMaxChk->setObjectName("SelfMaxChk");
    FixedMaxChk = new QRadioButton("FixedMax", this);
    FixedMaxChk->setObjectName("FixedMaxChk");
    SelfMaxChk->setChecked(true);
}

TThreeDsurf::TThreeDsurf(QWidget* parent) : TImageViewForm(parent) {
    ElctrOnOffButt = new QToolButton(this);
    ElctrOnOffButt->setObjectName("ElctrOnOffButt");
    ElctrOnOffButt->setText("ElctrOn");
    ElctrOnOffButt->setToolTip("Show/Hide electrodes");
}

void BuildScalpWeights() {
    if (MainTOMIRAForm && MainTOMIRAForm->TwoDsurf) MainTOMIRAForm->TwoDsurf->BuildScalpWeights();
}

void InterpolateScalp() {
    if (MainTOMIRAForm && MainTOMIRAForm->TwoDsurf) MainTOMIRAForm->TwoDsurf->InterpolateScalp();
}

TColorRef TTmxColorScale::RgbToColor(TRgbFractions rgb) {
    auto channel = [](float f) {
        long double v = std::clamp(255.0L * f, 0.0L, 255.0L);
        return static_cast<TColorRef>(RoundHalfEvenE(v));
    };
    return channel(rgb.R) | (channel(rgb.G) << 8) | (channel(rgb.B) << 16);
}
