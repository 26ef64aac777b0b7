#pragma once
// A matrix as a picture: positive values red, negative blue, the brightness
// |value| / MaxAbs raised to the power Sharpness; the first row at the
// bottom; the cells stretched to the picture's size with the B-Spline
// resampler.
#include <QImage>

#include "uMatToolsDynSingle33.h"

// One pixel per element (M.Cols x M.Rows, 32 bits): row i of M on line
// M.Rows - i, so that the first row is at the bottom.
QImage MatrixPixels(const TMatrix& M, float MaxAbs, float Sharpness);

// MaxAbs := the largest |M[i][j]| (1 when none is above 0); Dest, at its
// size, := the matrix's pixels resampled.
void PlotMatrixToBitmap(const TMatrix& M, QImage& Dest, float& MaxAbs, float Sharpness);
