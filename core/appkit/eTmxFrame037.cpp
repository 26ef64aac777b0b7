#include "eTmxFrame037.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <new>

#include "AppUserInterface.h"
#include "JobGuard.h"
#include "JobNotices.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "eTmxFrame037Engine.h"
#include "uProgressForm1.h"

namespace {

// The frame's fields as the engine sees them.
class TFrameView : public TExactView {
public:
    explicit TFrameView(TeTmx037& f) : f_(f) {}
    void ShowSettings(int MaxIter, long double Eps, int NE, int NV, long double RegValue) override {
        f_.MaxIterLab->setText(QString::number(MaxIter));
        f_.EpsLab->setText(QStr(GeneralText(Eps)));
        f_.NElab->setText(QString::number(NE));
        f_.NVlab->setText(QString::number(NV));
        f_.RegLab->setText(QStr(GeneralText(RegValue)));
    }
    void ShowIteration(int Iter) override { f_.IterLab->setText(QString::number(Iter)); }
    void ShowConvergence(long double Conv) override { f_.ConvLab->setText(QStr(GeneralText(Conv))); }
    void ProcessMessages() override {
        // The owner is disabled, so the events processed here can repaint
        // the fields but cannot start a second job.
        QCoreApplication::processEvents();
    }

private:
    TeTmx037& f_;
};

class TRunningFlag {
public:
    explicit TRunningFlag(bool& f) : f_(f) { f_ = true; }
    ~TRunningFlag() { f_ = false; }

private:
    bool& f_;
};

}  // namespace

TeTmx037::TeTmx037(QWidget* parent) : QFrame(parent) {
    setObjectName("eTmx037");
    setFixedSize(279, 184);
    IterLab = MakeField("IterLab", "Iter", 151, 111);
    ConvLab = MakeField("ConvLab", "Conv", 151, 153);
    MaxIterLab = MakeField("MaxIterLab", "MaxIter", 7, 111);
    EpsLab = MakeField("EpsLab", "Eps", 7, 153);
    NElab = MakeField("NElab", "Number of electrodes", 7, 69);
    NVlab = MakeField("NVlab", "Numbre of voxels", 151, 69);
    RegLab = MakeField("RegLab", "Regularization", 7, 27);
}

QLineEdit* TeTmx037::MakeField(const char* name, const char* caption, int left, int top) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // Edits one pixel taller than the frame was drawn with, and captions
    // reaching to the next column or the frame's edge, so that the fonts
    // here show them whole.
    edit->setGeometry(left, top, 121, 22);
    const int labelWidth = std::min(140, width() - 4 - left);
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setObjectName(QString::fromUtf8(name) + "Label");
    label->setBuddy(edit);
    label->setGeometry(left, top - 16, labelWidth, 15);
    return edit;
}

bool TeTmx037::ComputeExactTransfMatrix() {
    if (running_) return false;
    TRunningFlag flag(running_);
    TJobGuard guard(Owner);
    THeadlessProgress headless;
    TProgress& progress = PrgForm() ? static_cast<TProgress&>(*PrgForm()) : headless;
    try {
        RunExactJob(progress);
    } catch (const StmxStopped& e) {
        ShowJobEndMessage(StoppedJobMessage(e), TMessageKind::Warning);
        return false;
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));
        return false;
    } catch (const std::bad_alloc&) {
        // A large electrode set can exceed the memory of the machine; the
        // records are released on the way out.
        ShowJobEndMessage("Not enough memory", TMessageKind::Error);
        return false;
    }
    ShowJobEndMessage("Finished");
    return true;
}

TExactResult TeTmx037::RunExactJob(TProgress& progress) {
    TFrameView view(*this);
    return ComputeExactTransfMatrixJob(Inputs, progress, view);
}
