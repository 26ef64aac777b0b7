#pragma once
// Saving a window's picture as a BMP file: written under a temporary name and
// renamed when complete, so that a failed save leaves no partial file and an
// existing file as it was.
#include <QImage>
#include <string>
#include <vector>

// Writes `picture` as a 24-bit BMP to `fileName` (same pixels whatever the
// picture's own format); throws StmxError("Can't write " + fileName, with the
// system's reason) when the file cannot be written. It is written a block of
// rows at a time, with the events of a running job let run through the
// program's progress window. `inputs` are files the program still reads: a
// picture never replaces one (the job's refusal OutputReplacesInputMessage,
// before anything is written).
void SavePictureBmp(const QImage& picture, const std::string& fileName, const std::vector<std::string>& inputs = {});

// The filter of the windows' picture saves.
inline constexpr const char* BmpPictureFilter = "Image files (*.bmp)|*.bmp|All files (*.*)|*.*";

// SavePictureBmp with a failure shown to the user instead of thrown; true
// when the file was written.
bool SavePictureShown(const QImage& picture, const std::string& fileName,
                      const std::vector<std::string>& inputs = {});
// Asks for a picture file name (title, filter, "bmp" added to a name typed
// without an extension); false when the user cancels.
bool ChoosePictureName(const std::string& title, std::string& name, const std::string& filter = BmpPictureFilter);
// Asks for a file name as ChoosePictureName and saves `picture` there as
// SavePictureShown does.
void ChooseAndSavePicture(const QImage& picture, const std::string& title,
                          const std::string& filter = BmpPictureFilter, const std::vector<std::string>& inputs = {});
