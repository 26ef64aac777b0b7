#pragma once
// The coordinate pop-up: a borderless stay-on-top window with one label,
// which the image views and the signals window move, fill and show for
// their hover read-outs.
#include <QWidget>
#include <string>

class QLabel;

class TPopUpTal : public QWidget {
    Q_OBJECT
public:
    explicit TPopUpTal(QWidget* parent = nullptr);
    ~TPopUpTal() override;
    // The label's text ("\r" breaks lines); the window fits it.
    void SetText(const std::string& text);
    QLabel* Label1;
};

extern TPopUpTal* PopUpTal;
