/*
 * Wraps the supra-threshold table frame in a stay-on-top top-level window parented to the main
 * form; a close request is ignored and the window only hides, so the frame and its state survive
 * until shown again.
 */
#include "wMaxMin1.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "fMaxMin1.h"

TwMaxMin3::TwMaxMin3(TMainTOMIRAForm& main, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("wMaxMin3");
    setWindowTitle("Find supra-threshold voxels");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fMaxMin31 = new TfMaxMin3(main, this);
    fMaxMin31->setObjectName("fMaxMin31");
    layout->addWidget(fMaxMin31);
    resize(576, 534);
}

void TwMaxMin3::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}
