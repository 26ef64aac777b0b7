#pragma once
// The Qt form of the user-interface layer: message boxes, Yes/No questions
// and input boxes titled with the program's title, over the active window,
// and a job's over the program's main window (over its progress window
// while the job holds the main window disabled). A job's end message opens
// over the main window, also when the job has already ended. While a window
// of the program stays on top, every box and dialog opens on top too,
// raised above it (see AboveOwnWindows.h). A message's box shows the icon
// of its kind and its details in a scrollable part (see MessageBox.h).
#include <QColor>
#include <QString>
#include <QStringList>

#include "UserInterface.h"

class TQtUserInterface : public TUserInterface {
public:
    void ShowMessage(const std::string& text) override;
    void ShowMessageOfKind(const std::string& text, TMessageKind kind) override;
    void ShowJobMessage(const std::string& text) override;
    void ShowJobMessageOfKind(const std::string& text, TMessageKind kind) override;
    bool Confirm(const std::string& text) override;
    bool PromptText(const std::string& caption, const std::string& prompt, std::string& text) override;
    [[noreturn]] void EndProgram(int exitCode) override;
    bool ChooseOpenFile(const TFileChoice& choice, std::string& path) override;
    bool ChooseOpenFiles(const TFileChoice& choice, std::vector<std::string>& paths) override;
    bool ChooseSaveFile(const TFileChoice& choice, std::string& path) override;
    bool ChooseFolder(const std::string& title, std::string& folder) override;
    bool ChooseColor(TColorRef& color) override;
    bool ChooseFont(TFontChoice& font) override;
};

// "Text files (*.txt)|*.txt|All files (*.*)|*.*" as the name filters of a Qt
// file dialog ("Text files (*.txt)", "All files (*.*)"), with each
// description followed by its masks when it does not show them.
QStringList QtNameFilters(const std::string& filter);
QColor ColorOfRef(TColorRef color);
TColorRef RefOfColor(const QColor& color);

inline QString QStr(const std::string& s) { return QString::fromStdString(s); }
// A text whose "\r\n" and lone "\r" are line breaks (messages, labels), with
// the line breaks Qt shows.
QString QStrLines(const std::string& s);
inline std::string StdStr(const QString& s) { return s.toStdString(); }
