#pragma once
// The one layer through which the system talks to its user: messages,
// Yes/No questions, text prompts and ending the program. The programs install
// their Qt implementation at start-up; tests install a scripted double;
// without either, messages go to standard error and questions get "No".
#include <string>

class TUserInterface {
public:
    virtual ~TUserInterface() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // A text prompt showing `text` first; true when confirmed. The box's
    // text is left in `text` whichever button closed it.
    virtual bool PromptText(const std::string& caption, const std::string& prompt, std::string& text) = 0;
    // Ends the program (after Abort or a fatal start-up error).
    [[noreturn]] virtual void EndProgram(int exitCode) = 0;
};

TUserInterface& UI();
// Installs ui (not owned); nullptr restores the console fallback.
void SetUI(TUserInterface* ui);

class TConsoleUserInterface : public TUserInterface {
public:
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    bool PromptText(const std::string& caption, const std::string& prompt, std::string& text) override;
    [[noreturn]] void EndProgram(int exitCode) override;
};
