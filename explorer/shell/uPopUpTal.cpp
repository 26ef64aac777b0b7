/*
 * A frameless tool window that stays on top and appears without taking focus, so a hover read-out
 * leaves the focus where it was. SetText turns the "\r" breaks into lines and resizes the window
 * to fit its label.
 */
#include "uPopUpTal.h"

#include <QLabel>
#include <QVBoxLayout>

#include "AppUserInterface.h"

TPopUpTal* PopUpTal = nullptr;

TPopUpTal::TPopUpTal(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("PopUpTal");
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    layout->addWidget(Label1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    setPalette(pal);
}

TPopUpTal::~TPopUpTal() {
    if (PopUpTal == this) PopUpTal = nullptr;
}

void TPopUpTal::SetText(const std::string& text) {
    Label1->setText(QStrLines(text));
    adjustSize();
}
