#include "AppUserInterface.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace {
QWidget* DialogParent() { return QApplication::activeWindow(); }
}  // namespace

void TQtUserInterface::ShowMessage(const std::string& text) {
    QMessageBox::information(DialogParent(), QApplication::applicationDisplayName(), QStr(text));
}

bool TQtUserInterface::Confirm(const std::string& text) {
    return QMessageBox::question(DialogParent(), QApplication::applicationDisplayName(), QStr(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TQtUserInterface::PromptText(const std::string& caption, const std::string& prompt, std::string& text) {
    QInputDialog box(DialogParent());
    box.setWindowTitle(QStr(caption));
    box.setLabelText(QStr(prompt));
    box.setTextValue(QStr(text));
    bool ok = box.exec() == QDialog::Accepted;
    text = StdStr(box.textValue());
    return ok;
}

void TQtUserInterface::EndProgram(int exitCode) {
    std::fflush(nullptr);
    std::exit(exitCode);
}
