#include "EndingSignals.h"
#include "UserInterface.h"

#include <cstdio>
#include <cstdlib>

#include "OutputSet.h"
#include "SafeOutput.h"

namespace {
TConsoleUserInterface consoleUi;
TUserInterface* currentUi = &consoleUi;
std::function<void()> jobEndAction;
}  // namespace

TUserInterface& UI() { return *currentUi; }
void SetUI(TUserInterface* ui) { currentUi = ui ? ui : &consoleUi; }

void ShowJobEndMessage(const std::string& text, TMessageKind kind) {
    if (jobEndAction) jobEndAction();
    // Earlier versions the job's commits could not remove are named: a
    // warning, whatever the job says.
    const std::string left = TakeEarlierFilesLeftNote();
    if (!left.empty() && kind == TMessageKind::Information) kind = TMessageKind::Warning;
    const std::string shown = left.empty() ? text : WithNoteAdded(text, left);
    if (kind == TMessageKind::Information)
        UI().ShowJobMessage(shown);
    else
        UI().ShowJobMessageOfKind(shown, kind);
}

void ShowWarning(const std::string& text) { UI().ShowMessageOfKind(text, TMessageKind::Warning); }

void ShowError(const std::string& text) { UI().ShowMessageOfKind(text, TMessageKind::Error); }

void SetJobEndAction(std::function<void()> action) { jobEndAction = std::move(action); }

void TConsoleUserInterface::ShowMessage(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool TConsoleUserInterface::Confirm(const std::string& text) {
    std::fprintf(stderr, "%s [No]\n", text.c_str());
    return false;
}

bool TConsoleUserInterface::PromptText(const std::string&, const std::string&, std::string&) {
    return false;
}

void TConsoleUserInterface::EndProgram(int exitCode) {
    // Nothing unwinds from here: the outputs being written would leave their
    // temporary files. The program ends at once, as a halt: no static
    // destructor runs while a job's helper threads may still be working.
    RemovePendingOutputs();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// Without a window system every choice is cancelled.
bool TUserInterface::ChooseOpenFile(const TFileChoice&, std::string&) { return false; }
bool TUserInterface::ChooseOpenFiles(const TFileChoice&, std::vector<std::string>&) { return false; }
bool TUserInterface::ChooseSaveFile(const TFileChoice&, std::string&) { return false; }
bool TUserInterface::ChooseFolder(const std::string&, std::string&) { return false; }
bool TUserInterface::ChooseColor(TColorRef&) { return false; }
bool TUserInterface::ChooseFont(TFontChoice&) { return false; }
