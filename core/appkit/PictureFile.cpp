#include "PictureFile.h"

#include <QBuffer>
#include <QByteArray>

#include "OutputConflicts.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "UserInterface.h"

void SavePictureBmp(const QImage& picture, const std::string& fileName, const std::vector<std::string>& inputs) {
    RefuseOutputReplacingInput(fileName, inputs);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP"))
        throw StmxError("Can't write " + fileName);
    TSafeOutputFile out(fileName);
    out.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    out.Commit();
}

bool SavePictureShown(const QImage& picture, const std::string& fileName, const std::vector<std::string>& inputs) {
    try {
        SavePictureBmp(picture, fileName, inputs);
        return true;
    } catch (const StmxError& e) {
        UI().ShowMessage(e.what());
        return false;
    }
}

bool ChoosePictureName(const std::string& title, std::string& name, const std::string& filter) {
    TFileChoice c;
    c.Title = title;
    c.Filter = filter;
    c.DefaultExt = "bmp";
    return UI().ChooseSaveFile(c, name);
}

void ChooseAndSavePicture(const QImage& picture, const std::string& title, const std::string& filter,
                          const std::vector<std::string>& inputs) {
    std::string name;
    if (ChoosePictureName(title, name, filter)) SavePictureShown(picture, name, inputs);
}
