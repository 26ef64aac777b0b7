#pragma once
// A scripted user for tests: records every message, question and choice,
// answers them from queues (an empty queue answers No or Cancel), and turns
// EndProgram into an exception (which a handler of the program may catch and
// show: the real program is gone by then).
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UserInterface.h"

struct ProgramEnded : std::runtime_error {
    int exitCode;
    explicit ProgramEnded(int code) : std::runtime_error("program ended"), exitCode(code) {}
};

class TScriptedUI : public TUserInterface {
public:
    TScriptedUI() { SetUI(this); }
    ~TScriptedUI() override { SetUI(nullptr); }

    void ShowMessage(const std::string& text) override { ShowMessageOfKind(text, TMessageKind::Information); }
    void ShowMessageOfKind(const std::string& text, TMessageKind kind) override {
        if (onMessage) onMessage(text);
        messages.push_back(text);
        kinds.push_back(kind);
    }
    void ShowJobMessageOfKind(const std::string& text, TMessageKind kind) override {
        ShowMessageOfKind(text, kind);
    }
    bool Confirm(const std::string& text) override {
        questions.push_back(text);
        if (answers.empty()) return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool PromptText(const std::string& caption, const std::string& prompt, std::string& text) override {
        prompts.push_back(caption + "|" + prompt + "|" + text);
        if (promptAnswers.empty()) return false;
        auto [ok, typed] = promptAnswers.front();
        promptAnswers.pop_front();
        text = typed;
        return ok;
    }
    [[noreturn]] void EndProgram(int exitCode) override {
        ++programEnds;
        endExitCode = exitCode;
        messagesBeforeEnd = messages;
        throw ProgramEnded(exitCode);
    }

    bool ChooseOpenFile(const TFileChoice& choice, std::string& path) override {
        return Answer(choice, openFileAnswers, path);
    }
    bool ChooseOpenFiles(const TFileChoice& choice, std::vector<std::string>& paths) override {
        fileChoices.push_back(choice);
        if (openFilesAnswers.empty()) return false;
        auto [ok, chosen] = openFilesAnswers.front();
        openFilesAnswers.pop_front();
        if (ok) paths = chosen;
        return ok;
    }
    bool ChooseSaveFile(const TFileChoice& choice, std::string& path) override {
        return Answer(choice, saveFileAnswers, path);
    }
    bool ChooseFolder(const std::string& title, std::string& folder) override {
        folderChoices.push_back(title + "|" + folder);
        return Next(folderAnswers, folder);
    }
    bool ChooseColor(TColorRef& color) override {
        ++colorChoices;
        return Next(colorAnswers, color);
    }
    bool ChooseFont(TFontChoice& font) override {
        fontChoices.push_back(font);
        return Next(fontAnswers, font);
    }

    // Called as each message is shown: a test notes there what the user saw
    // then (whether a window was enabled, say).
    std::function<void(const std::string&)> onMessage;

    std::string LastMessage() const { return messages.empty() ? std::string() : messages.back(); }

    std::vector<std::string> messages, questions, prompts;
    std::vector<TMessageKind> kinds;  // of each message
    // EndProgram calls, the last exit code, and the messages shown before it.
    int programEnds = 0, endExitCode = 0;
    std::vector<std::string> messagesBeforeEnd;
    std::deque<bool> answers;                                 // Yes = true
    std::deque<std::pair<bool, std::string>> promptAnswers;  // (confirmed, text)

    // Choices asked, and the answers queued for them: (confirmed, result).
    std::vector<TFileChoice> fileChoices;  // open, open-many and save choices in order
    std::vector<std::string> folderChoices;  // title + "|" + starting folder
    int colorChoices = 0;
    std::vector<TFontChoice> fontChoices;
    std::deque<std::pair<bool, std::string>> openFileAnswers, saveFileAnswers, folderAnswers;
    std::deque<std::pair<bool, std::vector<std::string>>> openFilesAnswers;
    std::deque<std::pair<bool, TColorRef>> colorAnswers;
    std::deque<std::pair<bool, TFontChoice>> fontAnswers;

private:
    template <class T>
    static bool Next(std::deque<std::pair<bool, T>>& queue, T& result) {
        if (queue.empty()) return false;
        auto [ok, value] = queue.front();
        queue.pop_front();
        if (ok) result = value;
        return ok;
    }
    bool Answer(const TFileChoice& choice, std::deque<std::pair<bool, std::string>>& queue, std::string& path) {
        fileChoices.push_back(choice);
        return Next(queue, path);
    }
};
