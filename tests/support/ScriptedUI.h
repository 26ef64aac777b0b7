#pragma once
// A scripted user for tests: records every message and question, answers
// questions and prompts from queues, and turns EndProgram into an exception.
#include <deque>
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

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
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
    [[noreturn]] void EndProgram(int exitCode) override { throw ProgramEnded(exitCode); }

    std::string LastMessage() const { return messages.empty() ? std::string() : messages.back(); }

    std::vector<std::string> messages, questions, prompts;
    std::deque<bool> answers;                                 // Yes = true
    std::deque<std::pair<bool, std::string>> promptAnswers;  // (confirmed, text)
};
