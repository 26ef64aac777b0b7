/*
 * Builds a group box holding a read-only edit; a double click on the edit, caught by the event
 * filter, opens the save dialog through UI(). The chosen name goes to both the edit and
 * SaveFileName, and its folder is kept for the next dialog. CheckCanCreate then tests that name
 * before an owner writes.
 */
#include "fSaveFile.h"

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "FileNames.h"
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
    // A read-only edit does nothing with a double click itself; the filter turns it into the
    // dialog.
    FNedit->installEventFilter(this);
    auto* inner = new QVBoxLayout(GB);
    inner->setContentsMargins(4, 2, 4, 4);
    inner->addWidget(FNedit);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GB);

    SD.Title = "Save file";
    SD.OverwritePrompt = true;
}

bool TSaveF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FNedit && event->type() == QEvent::MouseButtonDblClick) {
        FNeditDblClick();
        // Consumed, so the edit does not also select a word.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TSaveF::FNeditDblClick() {
    std::string chosen = StdStr(SaveFileName);
    // Works on a copy, so the owner's SD is left as set; an empty entry falls back to the current
    // name.
    TFileChoice choice = SD;
    if (choice.FileName.empty()) choice.FileName = chosen;
    if (choice.FileName.empty() && choice.InitialDir.empty())
        choice.InitialDir = !lastFolder_.empty() ? lastFolder_ : StartFolder ? StartFolder() : "";
    // A cancelled dialog leaves the name and the last folder unchanged.
    if (!UI().ChooseSaveFile(choice, chosen)) return;
    lastFolder_ = ExtractFilePath(chosen);
    SetSaveFileName(QStr(chosen));
}

void TSaveF::SetSaveFileName(const QString& name) {
    FNedit->setText(name);
    SaveFileName = name;
}

bool TSaveF::CheckCanCreate(const std::string& Msg) {
    std::string reason;
    // An empty name fails without asking CanCreateFile, so no reason comes with the warning.
    if (!SaveFileName.isEmpty() && CanCreateFile(StdStr(SaveFileName), &reason)) return true;
    FNedit->setFocus();
    // With an empty Msg the check fails silently, though the edit still takes focus.
    if (!Msg.empty()) ShowWarning(WithReason(Msg, reason));
    return false;
}
