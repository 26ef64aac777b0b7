#include "uTree3.h"

TTreeForm::TTreeForm(QWidget* parent) : TMdiChildForm(parent) {
    setObjectName("TreeForm");
    setWindowTitle("Folders and files");
    SetClientSize(864, 643);
}
