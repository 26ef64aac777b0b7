/*
 * A plain dialog captioned "About"; the destructor clears the global AboutBox when it points at
 * this instance.
 */
#include "uAboutBox.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    resize(320, 200);
}

TAboutBox::~TAboutBox() {
    if (AboutBox == this) AboutBox = nullptr;
}
