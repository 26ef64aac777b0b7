#pragma once
// The structural MRI colour scale "Structural MRI color scale": the grey
// values 0..255 of the template; shown modally; posts WM_ANATSCALECHANGED
// after every bar redraw.
#include <QDialog>

#include "uColorScaleBody.h"

class TColScaleDialogForm;

class TAnatColorScale : public QDialog {
    Q_OBJECT
public:
    TAnatColorScale(QWidget* parent, TColScaleDialogForm& editor);
    TColorScaleBody* Body;
};
