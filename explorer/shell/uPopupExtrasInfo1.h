#pragma once
// The "Extra info" pop-up: a short result of the signals window, which
// hides itself at its timer's first tick when the caller starts the timer.
#include <QWidget>
#include <string>

class QLabel;
class QTimer;

class TPopUpExtraInfo1 : public QWidget {
    Q_OBJECT
public:
    explicit TPopUpExtraInfo1(QWidget* parent = nullptr);
    ~TPopUpExtraInfo1() override;
    // The label's text ("\r" breaks lines); the window fits it.
    void SetText(const std::string& text);
    void ExtrasTimerTimer();

    QLabel* Label1;
    QTimer* ExtrasTimer;  // 1000 ms, disabled until a caller starts it

protected:
    // The pop-up cannot be closed: closing hides it.
    void closeEvent(QCloseEvent* event) override;
};

extern TPopUpExtraInfo1* PopUpExtraInfo1;
