#pragma once
// Saving a window's picture as a BMP file: written under a temporary name and
// renamed when complete, so that a failed save leaves no partial file and an
// existing file as it was.
#include <QImage>
#include <string>

// Writes `picture` as a 24-bit BMP to `fileName` (same pixels whatever the
// picture's own format); throws StmxError("Can't write " + fileName) when the
// file cannot be written.
void SavePictureBmp(const QImage& picture, const std::string& fileName);
