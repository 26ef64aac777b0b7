#pragma once
// A user at the progress window: once the job running now has made `step`
// steps (begun its step-th item), the shown window's button is pressed with a
// mouse click on its position, as a user does. The press is watched for from a
// zero timer, which runs whenever the job lets the events run: at the start of
// an item (StepProgress) or inside one (LetEventsRun). Which of these comes
// first after the step depends on how fast the machine is, so a test asserts
// what must hold wherever the press lands, from PressedAtStep() and what it
// noted at the press.
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class TPrgForm;

class TProgressPress {
public:
    enum class TButton { Stop, Abort };
    TProgressPress(TButton button, int step);
    // Pressed once the window is shown and `when` holds (a file of the list
    // written, say), wherever the job is then.
    TProgressPress(TButton button, std::function<bool()> when);
    ~TProgressPress();

    bool Pressed() const { return pressed_; }
    // What the user saw at the press (the press waits for the window to be
    // shown): the window normal, not minimised, so that its buttons were
    // within reach.
    bool WindowNormal() const { return windowNormal_; }
    bool ButtonEnabled() const { return buttonEnabled_; }
    bool ButtonUnderMouse() const { return buttonUnderMouse_; }
    int PressedAtStep() const { return pressedAt_; }
    // Runs just before the click: the test notes what stood then (the
    // outputs finished, say).
    void NoteAtPress(std::function<void()> note) { note_ = std::move(note); }
    // The progress window as a picture at the press (empty name: none saved),
    // and the faults of its layout then.
    void SaveScreenshotAs(const std::string& name) { screenshot_ = name; }
    const std::vector<std::string>& LayoutFaultsAtPress() const { return layoutFaults_; }

private:
    TButton button_;
    int step_;
    std::function<bool()> when_;
    QTimer timer_;
    bool pressed_ = false, windowNormal_ = false, buttonEnabled_ = false, buttonUnderMouse_ = false;
    int pressedAt_ = 0;
    std::function<void()> note_;
    std::string screenshot_;
    std::vector<std::string> layoutFaults_;
    void Watch();
};
