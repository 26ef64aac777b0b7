#include "PictureFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "JobGuard.h"
#include "JobNotices.h"
#include "OutputConflicts.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uProgressForm1.h"

namespace {

void PutU16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rows converted at a time: the memory of a block of rows, not of a second
// picture.
constexpr int kRowBlock = 64;

}  // namespace

void SavePictureBmp(const QImage& shown, const std::string& fileName, const std::vector<std::string>& inputs) {
    RefuseOutputReplacingInput(fileName, inputs);
    // The picture as it is now: a window may draw a new one while the events
    // run.
    const QImage picture = shown;
    if (picture.isNull()) throw StmxError("Can't write " + fileName);
    // The file the image writer makes of a 24-bit picture: the two headers,
    // then the rows from the bottom up, blue, green, red, each row padded to
    // four bytes; written row block by row block.
    const int64_t w = picture.width(), h = picture.height();
    const int64_t rowBytes = (w * 24 + 31) / 32 * 4;
    constexpr int64_t headerBytes = 14 + 40;
    if (rowBytes * h + headerBytes > UINT32_MAX) throw StmxError("Can't write " + fileName);
    uint8_t header[headerBytes] = {'B', 'M'};
    PutU32(header + 2, static_cast<uint32_t>(headerBytes + rowBytes * h));  // file size
    PutU32(header + 10, headerBytes);                                       // offset of the rows
    PutU32(header + 14, 40);                                                // info header size
    PutU32(header + 18, static_cast<uint32_t>(w));
    PutU32(header + 22, static_cast<uint32_t>(h));
    PutU16(header + 26, 1);   // planes
    PutU16(header + 28, 24);  // bits per pixel
    PutU32(header + 34, static_cast<uint32_t>(rowBytes * h));
    PutU32(header + 38, static_cast<uint32_t>(picture.dotsPerMeterX() ? picture.dotsPerMeterX() : 2834));
    PutU32(header + 42, static_cast<uint32_t>(picture.dotsPerMeterY() ? picture.dotsPerMeterY() : 2834));
    TSafeOutputFile out(fileName);
    out.Write(header, sizeof header);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    TPrgForm* progress = PrgForm();
    for (int64_t bottom = h; bottom > 0; bottom -= kRowBlock) {
        LetEventsRun(progress);
        const int top = static_cast<int>(std::max<int64_t>(0, bottom - kRowBlock));
        const QImage block = picture.copy(0, top, static_cast<int>(w), static_cast<int>(bottom) - top)
                                 .convertToFormat(QImage::Format_RGB888);
        for (int y = block.height() - 1; y >= 0; --y) {
            const uchar* rgb = block.constScanLine(y);
            for (int64_t x = 0; x < w; ++x) {
                row[static_cast<size_t>(3 * x)] = rgb[3 * x + 2];
                row[static_cast<size_t>(3 * x + 1)] = rgb[3 * x + 1];
                row[static_cast<size_t>(3 * x + 2)] = rgb[3 * x];
            }
            out.Write(row.data(), row.size());
        }
    }
    out.Commit();
}

bool SavePictureShown(const QImage& picture, const std::string& fileName, const std::vector<std::string>& inputs) {
    try {
        SavePictureBmp(picture, fileName, inputs);
        return true;
    } catch (const StmxStopped&) {
        // Stopped as its commit waited: not written; the job in work reads
        // its Stop.
        return false;
    } catch (const StmxError& e) {
        UI().ShowMessageOfKind(e.what(), JobEndKindOf(e));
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
    if (!ChoosePictureName(title, name, filter)) return;
    // A job of its own: the program's window is held while the file is
    // written, the events running.
    TJobGuard guard(PrgForm() ? PrgForm()->DefaultOwner() : nullptr);
    try {
        SavePictureBmp(picture, name, inputs);
    } catch (const StmxStopped& e) {
        ShowJobEndMessage(StoppedJobMessage(e), TMessageKind::Warning);  // over the window, usable again
    } catch (const StmxError& e) {
        ShowJobEndMessage(e.what(), JobEndKindOf(e));
    }
}
