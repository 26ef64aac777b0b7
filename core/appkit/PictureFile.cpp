#include "PictureFile.h"

#include <QBuffer>
#include <QByteArray>

#include "SafeOutput.h"
#include "StmxErrors.h"

void SavePictureBmp(const QImage& picture, const std::string& fileName) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP"))
        throw StmxError("Can't write " + fileName);
    TSafeOutputFile out(fileName);
    out.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    out.Commit();
}
