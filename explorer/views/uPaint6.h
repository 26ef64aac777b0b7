#pragma once
// The six-view composite window ("6 orthogonal views").
#include "uPaint5.h"

class TView6 : public TViewPictureDialog {
    Q_OBJECT
public:
    explicit TView6(QWidget* parent = nullptr);
    QImage& Image6 = Image;
};
