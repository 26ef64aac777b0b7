#include "AppUserInterface.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#include "AboveOwnWindows.h"
#include "EndingSignals.h"
#include "JobGuard.h"
#include "MessageBox.h"
#include "SafeOutput.h"
#include "uProgressForm1.h"

namespace {
// The window a message or a question opens over. A job's (its end message
// too) open over the program's main window, whatever window was active
// (the progress window, hidden at the job's end, leaves none), but for the
// progress window's own questions (Stop, Abort), asked over it; while the
// job holds the main window disabled, a box over it would be disabled too,
// so they open over the progress window. Outside a job: the active window,
// else the main window.
QWidget* DialogParent() {
    QWidget* main = PrgForm() && PrgForm()->DefaultOwner() ? PrgForm()->DefaultOwner()->window() : nullptr;
    const bool mainUsable = main && main->isVisible() && main->isEnabled();
    QWidget* active = QApplication::activeWindow();
    if (JobRunning()) {
        QWidget* progress = PrgForm() && PrgForm()->isVisible() ? PrgForm() : nullptr;
        if (progress && active == progress) return progress;
        if (mainUsable) return main;
        if (progress) return progress;
    }
    if (active && active->isVisible() && active->isEnabled()) return active;
    return mainUsable ? main : nullptr;
}

// A job's end message: over the main window, whatever window is active (a
// view left open during the job, another message box), the job having
// ended or not; else as any message.
QWidget* JobMessageParent() {
    QWidget* main = PrgForm() && PrgForm()->DefaultOwner() ? PrgForm()->DefaultOwner()->window() : nullptr;
    if (main && main->isVisible() && main->isEnabled()) return main;
    return DialogParent();
}

// Every box and dialog of the layer is modal: one hidden under a window
// that stays on top would block every window of the program unseen. While
// such a window is shown, the box stays on top too, kept above every window
// of the program and raised as it is shown (see OpenAboveOwnWindows); it
// still opens over its parent.
int RunModal(QDialog& box) {
    box.setWindowModality(Qt::ApplicationModal);
    OpenAboveOwnWindows(&box);
    box.show();
    box.raise();
    return box.exec();
}

void ShowBox(QWidget* parent, const std::string& text, TMessageKind kind) {
    TMessageBox box(kind, text, parent);
    RunModal(box);
}
}  // namespace

QString QStrLines(const std::string& s) {
    QString q = QStr(s);
    q.replace("\r\n", "\n");
    q.replace('\r', '\n');
    return q;
}

void TQtUserInterface::ShowMessage(const std::string& text) { ShowMessageOfKind(text, TMessageKind::Information); }

void TQtUserInterface::ShowMessageOfKind(const std::string& text, TMessageKind kind) {
    ShowBox(DialogParent(), text, kind);
}

void TQtUserInterface::ShowJobMessage(const std::string& text) {
    ShowJobMessageOfKind(text, TMessageKind::Information);
}

void TQtUserInterface::ShowJobMessageOfKind(const std::string& text, TMessageKind kind) {
    ShowBox(JobMessageParent(), text, kind);
}

bool TQtUserInterface::Confirm(const std::string& text) {
    // The messages' box: a long path shows whole, the box on the screen.
    TMessageBox box(text, DialogParent());
    RunModal(box);
    return box.clickedButton() && box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

bool TQtUserInterface::PromptText(const std::string& caption, const std::string& prompt, std::string& text) {
    QInputDialog box(DialogParent());
    box.setWindowTitle(QStr(caption));
    box.setLabelText(QStr(prompt));
    box.setTextValue(QStr(text));
    bool ok = RunModal(box) == QDialog::Accepted;
    text = StdStr(box.textValue());
    return ok;
}

void TQtUserInterface::EndProgram(int exitCode) {
    // Nothing unwinds from here: the outputs being written would leave their
    // temporary files. The program ends at once, as a halt: no static
    // destructor runs while a job's helper threads may still be working.
    RemovePendingOutputs();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

QStringList QtNameFilters(const std::string& filter) {
    QStringList parts = QStr(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(';', ' ');
        QString entry = parts[i];
        if (!entry.contains('(')) entry += " (" + masks + ")";
        else if (!entry.contains(masks)) entry += " (" + masks + ")";
        filters << entry;
    }
    return filters;
}

QColor ColorOfRef(TColorRef color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TColorRef RefOfColor(const QColor& color) {
    return TColorRef(color.red()) | (TColorRef(color.green()) << 8) | (TColorRef(color.blue()) << 16);
}

namespace {
// The project's dialogs are Qt's own (not the desktop's), so that they look
// and behave the same everywhere.
void SetUpFileDialog(QFileDialog& box, const TFileChoice& choice) {
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setWindowTitle(QStr(choice.Title));
    QStringList filters = QtNameFilters(choice.Filter);
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        int index = choice.FilterIndex - 1;
        if (index >= 0 && index < filters.size()) box.selectNameFilter(filters[index]);
    }
    if (!choice.InitialDir.empty()) box.setDirectory(QStr(choice.InitialDir));
    if (!choice.FileName.empty()) box.selectFile(QStr(choice.FileName));
    if (!choice.DefaultExt.empty()) box.setDefaultSuffix(QStr(choice.DefaultExt));
}
}  // namespace

bool TQtUserInterface::ChooseOpenFile(const TFileChoice& choice, std::string& path) {
    QFileDialog box(DialogParent());
    SetUpFileDialog(box, choice);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFile);
    if (RunModal(box) != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    path = StdStr(box.selectedFiles().front());
    return true;
}

bool TQtUserInterface::ChooseOpenFiles(const TFileChoice& choice, std::vector<std::string>& paths) {
    QFileDialog box(DialogParent());
    SetUpFileDialog(box, choice);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFiles);
    if (RunModal(box) != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    paths.clear();
    for (const QString& f : box.selectedFiles()) paths.push_back(StdStr(f));
    return true;
}

bool TQtUserInterface::ChooseSaveFile(const TFileChoice& choice, std::string& path) {
    QFileDialog box(DialogParent());
    SetUpFileDialog(box, choice);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    if (!choice.OverwritePrompt) box.setOption(QFileDialog::DontConfirmOverwrite);
    if (RunModal(box) != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    path = StdStr(box.selectedFiles().front());
    return true;
}

bool TQtUserInterface::ChooseFolder(const std::string& title, std::string& folder) {
    QFileDialog box(DialogParent());
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setWindowTitle(QStr(title));
    box.setFileMode(QFileDialog::Directory);
    box.setOption(QFileDialog::ShowDirsOnly);
    if (!folder.empty()) box.setDirectory(QStr(folder));
    if (RunModal(box) != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    folder = StdStr(box.selectedFiles().front());
    return true;
}

bool TQtUserInterface::ChooseColor(TColorRef& color) {
    QColorDialog box(DialogParent());
    box.setOption(QColorDialog::DontUseNativeDialog);
    box.setCurrentColor(ColorOfRef(color));
    if (RunModal(box) != QDialog::Accepted) return false;
    QColor chosen = box.selectedColor();
    if (!chosen.isValid()) return false;
    color = RefOfColor(chosen);
    return true;
}

bool TQtUserInterface::ChooseFont(TFontChoice& font) {
    QFont initial(QStr(font.Family));
    initial.setPointSize(font.Size > 0 ? font.Size : 8);
    initial.setBold(font.Bold);
    initial.setItalic(font.Italic);
    initial.setUnderline(font.Underline);
    initial.setStrikeOut(font.StrikeOut);
    QFontDialog box(DialogParent());
    box.setOption(QFontDialog::DontUseNativeDialog);
    box.setCurrentFont(initial);
    if (RunModal(box) != QDialog::Accepted) return false;
    QFont chosen = box.selectedFont();
    // Qt's font dialog has no colour: the colour is a choice of its own.
    TColorRef color = font.Color;
    ChooseColor(color);
    font.Family = StdStr(chosen.family());
    font.Size = chosen.pointSize() > 0 ? chosen.pointSize() : font.Size;
    font.Bold = chosen.bold();
    font.Italic = chosen.italic();
    font.Underline = chosen.underline();
    font.StrikeOut = chosen.strikeOut();
    font.Color = color;
    return true;
}
