/*
 * Builds the picture dialogs: a white 24-bit image shown by a fixed-size picture box inside a
 * scroll area, under a menu whose Save item, or Ctrl+S, saves the image.
 */
#include "uPaint5.h"

#include <QAction>
#include <QMenuBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "PictureFile.h"
#include "ShellWidgets.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uTOMIRAexplorer.h"

TViewPictureDialog::TViewPictureDialog(const char* name, const char* caption, QSize size, QSize pictureSize,
                                       QWidget* parent)
    : QDialog(parent), Image(pictureSize, QImage::Format_RGB888) {
    setObjectName(name);
    setWindowTitle(caption);
    Image.fill(Qt::white);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    Save1 = MainMenu1->addAction("&Save (Ctrl+S)");
    Save1->setObjectName("Save1");
    Save1->setShortcut(QKeySequence("Ctrl+S"));
    // The action is added to the dialog itself so Ctrl+S works wherever focus is inside it.
    addAction(Save1);
    connect(Save1, &QAction::triggered, this, &TViewPictureDialog::Save1Click);
    Help1 = MainMenu1->addAction("Help");
    Help1->setObjectName("Help1");
    PictureBox = new TPictureBox;
    // Only two names are told apart: "View5" gets "Image5", and any other name gets "Image6".
    PictureBox->setObjectName(name == std::string("View5") ? "Image5" : "Image6");
    PictureBox->setFixedSize(pictureSize);
    // The box shows Image through a pointer, so drawing into Image and then calling ShowModal's
    // update brings up the new picture.
    PictureBox->SetPicture(&Image);
    auto* holder = new QWidget;
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(8, 8, 8, 8);
    hl->addWidget(PictureBox);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setWidget(holder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(ScrollBox);
    resize(size);
}

void TViewPictureDialog::Save1Click() {
    ChooseAndSavePicture(Image, "Save image file", "Image files (*.bmp)|*.bmp", CurrentSessionFiles());
}

void TViewPictureDialog::ShowModal() {
    PictureBox->update();
    exec();
}

// The picture (1310 x 265) is larger than the window (673 x 240), so it scrolls.
TView5::TView5(QWidget* parent)
    : TViewPictureDialog("View5", "5 orthogonal views", QSize(673, 240), QSize(1310, 265), parent) {}
