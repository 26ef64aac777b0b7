#pragma once
// The one layer through which the system talks to its user: messages,
// Yes/No questions, text prompts, file, folder, colour and font choices, and
// ending the program. The programs install their Qt implementation at
// start-up; tests install a scripted double; without either, messages go to
// standard error, questions get "No" and every choice is cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What an open- or save-file choice shows.
struct TFileChoice {
    std::string Title;
    // Entries as "Description|mask|Description|mask" ("Text files
    // (*.txt)|*.txt|All files (*.*)|*.*"); a mask may list several patterns
    // separated by ";".
    std::string Filter;
    int FilterIndex = 1;         // the entry shown first, 1-based
    std::string InitialDir;      // "" for the current folder
    std::string FileName;        // the name proposed
    std::string DefaultExt;      // without its dot: added to a name typed without one
    bool OverwritePrompt = true; // save choices: ask before replacing a file
};

// Colours as the programs store them: red in the low byte, then green, then
// blue (0x00BBGGRR).
using TColorRef = uint32_t;

struct TFontChoice {
    std::string Family = "Arial";
    int Size = 8;  // points
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    TColorRef Color = 0;
};

// What a message tells, shown by its box's icon: an outcome (information),
// a refusal of what the user asked or gave, or a job stopped short
// (warning), a failure (error).
enum class TMessageKind { Information, Warning, Error };

class TUserInterface {
public:
    virtual ~TUserInterface() = default;
    // A message of the information kind.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowMessageOfKind(const std::string& text, TMessageKind kind) {
        (void)kind;
        ShowMessage(text);
    }
    // The message that ends a job (ShowJobEndMessage): over the program's
    // main window, whatever window is active.
    virtual void ShowJobMessage(const std::string& text) { ShowMessage(text); }
    virtual void ShowJobMessageOfKind(const std::string& text, TMessageKind kind) {
        (void)kind;
        ShowJobMessage(text);
    }
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // A text prompt showing `text` first; true when confirmed. The box's
    // text is left in `text` whichever button closed it.
    virtual bool PromptText(const std::string& caption, const std::string& prompt, std::string& text) = 0;
    // Ends the program (after Abort or a fatal start-up error).
    [[noreturn]] virtual void EndProgram(int exitCode) = 0;

    // The choices below return true with their result when the user
    // confirmed, false (result untouched) when the user cancelled.
    virtual bool ChooseOpenFile(const TFileChoice& choice, std::string& path);
    virtual bool ChooseOpenFiles(const TFileChoice& choice, std::vector<std::string>& paths);
    virtual bool ChooseSaveFile(const TFileChoice& choice, std::string& path);
    // A folder; `folder` holds the starting folder on entry.
    virtual bool ChooseFolder(const std::string& title, std::string& folder);
    virtual bool ChooseColor(TColorRef& color);
    virtual bool ChooseFont(TFontChoice& font);
};

TUserInterface& UI();
// Installs ui (not owned); nullptr restores the console fallback.
void SetUI(TUserInterface* ui);

// Shows the message that reports how a job ended ("Finished", "You forced a
// Stop!", a failure that ends it, "Animation finished"): the job's end
// action runs first, so the message is not shown over the job's disabled
// window; it opens over the main window. That action may end
// the program (after a confirmed Abort); the message is then not shown.
void ShowJobEndMessage(const std::string& text, TMessageKind kind = TMessageKind::Information);
// UI().ShowMessageOfKind with the warning and the error kind.
void ShowWarning(const std::string& text);
void ShowError(const std::string& text);
// The action that makes a job's window usable again; the programs' job guard
// installs it for the length of a job (an empty function removes it).
void SetJobEndAction(std::function<void()> action);

class TConsoleUserInterface : public TUserInterface {
public:
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    bool PromptText(const std::string& caption, const std::string& prompt, std::string& text) override;
    [[noreturn]] void EndProgram(int exitCode) override;
};
