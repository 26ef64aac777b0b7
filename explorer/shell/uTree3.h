#pragma once
// The file tree window "Folders and files" (an MDI child of the main
// window; created minimised).
#include "ExplorerViews.h"

class TTreeForm : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TTreeForm(QWidget* parent = nullptr);
};
