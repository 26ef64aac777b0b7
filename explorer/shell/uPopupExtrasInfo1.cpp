/*
 * A small titled tool window with a close button, showing one label in blue on pale yellow. The
 * timer is created stopped, with a 1000 ms interval. When a caller starts it, the first tick hides
 * the window and stops the timer, so each start gives exactly one hide. Closing from the title bar
 * is turned into the same hide.
 */
#include "uPopupExtrasInfo1.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "AppUserInterface.h"

TPopUpExtraInfo1* PopUpExtraInfo1 = nullptr;

TPopUpExtraInfo1::TPopUpExtraInfo1(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("PopUpExtraInfo1");
    setWindowTitle("Extra info");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 168));
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    layout->addWidget(Label1);
    ExtrasTimer = new QTimer(this);
    ExtrasTimer->setInterval(1000);
    connect(ExtrasTimer, &QTimer::timeout, this, [this] { ExtrasTimerTimer(); });
    adjustSize();
}

TPopUpExtraInfo1::~TPopUpExtraInfo1() {
    if (PopUpExtraInfo1 == this) PopUpExtraInfo1 = nullptr;
}

void TPopUpExtraInfo1::SetText(const std::string& text) {
    Label1->setText(QStrLines(text));
    adjustSize();
}

void TPopUpExtraInfo1::ExtrasTimerTimer() {
    hide();
    ExtrasTimer->stop();
}

void TPopUpExtraInfo1::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the widget and the global pointer alive; stopping the timer keeps a
    // pending tick from acting later.
    event->ignore();
    hide();
    ExtrasTimer->stop();
}
