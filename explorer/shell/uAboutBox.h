#pragma once
// The about box: a window captioned "About".
#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;
};

extern TAboutBox* AboutBox;
