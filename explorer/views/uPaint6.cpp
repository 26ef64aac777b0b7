/*
 * Builds the six-view dialog: a 786 x 524 picture in a 698 x 262 scrolled window.
 */
#include "uPaint6.h"

TView6::TView6(QWidget* parent)
    : TViewPictureDialog("View6", "6 orthogonal views", QSize(698, 262), QSize(786, 524), parent) {}
