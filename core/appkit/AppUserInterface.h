#pragma once
// The Qt form of the user-interface layer: message boxes, Yes/No questions
// and input boxes over the active window, titled with the program's title.
#include <QString>

#include "UserInterface.h"

class TQtUserInterface : public TUserInterface {
public:
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    bool PromptText(const std::string& caption, const std::string& prompt, std::string& text) override;
    [[noreturn]] void EndProgram(int exitCode) override;
};

inline QString QStr(const std::string& s) { return QString::fromStdString(s); }
inline std::string StdStr(const QString& s) { return s.toStdString(); }
