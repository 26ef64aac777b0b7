#include "fSaveFile.h"

#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "UserInterface.h"
#include "uInitDir01.h"

TSaveF::TSaveF(QWidget* parent, const QString& caption) : QFrame(parent) {
    GB = new QGroupBox(caption, this);
    GB->setObjectName("GB");
    FNedit = new QLineEdit(GB);
    FNedit->setObjectName("FNedit");
    FNedit->setReadOnly(true);
    FNedit->setToolTip("Double-click to select");
    // The utilities window shows the hint of the control under the mouse in its status bar.
    FNedit->setStatusTip("Double-click to select");
    FNedit->installEventFilter(this);
    auto* inner = new QVBoxLayout(GB);
    inner->setContentsMargins(4, 2, 4, 4);
    inner->addWidget(FNedit);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GB);

    SD = new QFileDialog(this, "Save file");
    SD->setObjectName("SD");
    SD->setAcceptMode(QFileDialog::AcceptSave);
    SD->setOption(QFileDialog::DontUseNativeDialog, true);
}

bool TSaveF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FNedit && event->type() == QEvent::MouseButtonDblClick) {
        FNeditDblClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TSaveF::FNeditDblClick() {
    if (SD->exec() != QDialog::Accepted || SD->selectedFiles().isEmpty()) return;
    SetSaveFileName(SD->selectedFiles().first());
}

void TSaveF::SetSaveFileName(const QString& name) {
    FNedit->setText(name);
    SaveFileName = name;
}

bool TSaveF::CheckCanCreate(const std::string& Msg) {
    if (!SaveFileName.isEmpty() && CanCreateFile(StdStr(SaveFileName))) return true;
    FNedit->setFocus();
    if (!Msg.empty()) UI().ShowMessage(Msg);
    return false;
}
