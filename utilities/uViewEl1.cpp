/*
 * Shows one electrode at a time in three orthogonal slices of a template byte volume.
 * InitElectrodeViewer must run first. It creates the RGB32 picture and reads the volume, turning
 * zeros into 1 so that 0 is free as the marker value. LoadElectrodeFile then fills the list from
 * an electrode file. Each draw maps the electrode's coordinates to clamped voxel indices and
 * stamps a 0-valued cube into a fresh copy of the volume. It paints the axial, sagittal and
 * coronal slices side by side through raw scanline pointers and adds their captions. Saving
 * repeats this for every electrode and writes one JPEG per electrode.
 */
#include "uViewEl1.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "JobNotices.h"
#include "AppUserInterface.h"
#include "JpegFile.h"
#include "Progress.h"
#include "NumRound.h"
#include "StmxErrors.h"
#include "UserInterface.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"

namespace {

struct TViewerElectrode {
    double X = 0, Y = 0, Z = 0;
    std::string Name;
};

QLabel* ViewerImage = nullptr;
QImage Picture;
// Row pointers into Picture. They must be fetched again whenever the image may have been shared.
uint32_t* ViewerRows[ViewerHeight] = {};
std::vector<uint8_t> ViewerVolume;        // as read, zeros made 1
std::vector<uint8_t> ViewerMarkedVolume;  // with the current electrode's marker (0)
std::vector<TViewerElectrode> ViewerElectrodes;
std::string VolumeError;  // why the volume is missing

// x varies fastest, then y, then z. For example, (1,0,0) gives 1 and (0,1,0) gives ViewerNx.
size_t VoxelIndex(int x, int y, int z) {
    return static_cast<size_t>(x) + static_cast<size_t>(ViewerNx) * (static_cast<size_t>(y) +
                                                                     static_cast<size_t>(ViewerNy) * z);
}

// One 1-based index: the coordinate plus its offset, moved inside [lo, hi]
// before rounding so that huge values never become integers.
int ClampedIndex(double coordinate, double offset, int lo, int hi) {
    // For example, 300 with offset 91 gives 391, clamped to 179; -100 + 91 = -9, raised to 3.
    double v = coordinate + offset;
    if (!(v >= lo)) v = lo;  // NaN too
    if (v > hi) v = hi;
    return static_cast<int>(RoundHalfEvenE(v));
}

// The marker value 0 is drawn magenta, since the arguments are blue, green, red. Other values are
// inverted grays, so a higher value is darker: 1 becomes 254, near white.
void PutVoxel(int column, int row, uint8_t v) {
    if (v == 0)
        SetViewerPixel(column, row, 255, 0, 255);
    else
        SetViewerPixel(column, row, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(255 - v),
                       static_cast<uint8_t>(255 - v));
}

// Paints into Picture, not the label. The text is clipped to the rectangle from (left, top) to the
// picture's bottom-right corner.
void DrawText(int left, int top, const std::string& text) {
    QPainter p(&Picture);
    QFont font;
    font.setFamily("Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    font.setBold(true);
    // Narrowed a little so that the longest coronal text fits between its
    // place and the picture's right edge.
    font.setStretch(88);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(left, top, ViewerWidth - left, ViewerHeight - top), Qt::AlignLeft | Qt::AlignTop,
               QStr(text));
}

void ShowPicture() {
    if (ViewerImage) ViewerImage->setPixmap(QPixmap::fromImage(Picture));
}

// Throws unless exactly ViewerVolumeBytes bytes are read. Zeros become 1 so that only the marker
// is 0, and the marked copy starts equal to the volume.
void ReadVolume() {
    const std::string name = SysDir + ViewerVolumeName;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!f) throw StmxError("Can't open " + name);
    std::vector<uint8_t> volume(static_cast<size_t>(ViewerVolumeBytes));
    if (std::fread(volume.data(), 1, volume.size(), f.get()) != volume.size())
        throw StmxError("Can't read " + name + ": " + std::to_string(ViewerVolumeBytes) + " bytes expected");
    std::replace(volume.begin(), volume.end(), uint8_t{0}, uint8_t{1});
    ViewerVolume = std::move(volume);
    ViewerMarkedVolume = ViewerVolume;
}

// e is 1-based. The cube spans index-3 to index+1 on each axis, 5 voxels per side. The clamp's
// lower bound of 3 keeps index-3 at least 0.
void MarkAndDraw(int e) {
    const TViewerElectrode& el = ViewerElectrodes[static_cast<size_t>(e - 1)];
    const TViewerVoxel v = ElectrodeVoxel(el.X, el.Y, el.Z);
    // Restoring from the unmarked volume leaves only the current electrode's marker. Both vectors
    // have the same size because ReadVolume copies one into the other.
    std::memcpy(ViewerMarkedVolume.data(), ViewerVolume.data(), ViewerVolume.size());
    for (int z = v.K - 3; z <= v.K + 1; ++z)
        for (int y = v.J - 3; y <= v.J + 1; ++y)
            for (int x = v.I - 3; x <= v.I + 1; ++x) ViewerMarkedVolume[VoxelIndex(x, y, z)] = 0;
    ClearViewerPicture();
    DrawAxialSlice(v.K);
    DrawSagittalSlice(v.I, el.Name);
    DrawCoronalSlice(v.J);
}

}  // namespace

// Offsets 91, 127 and 73 put the coordinate origin at those indices. The captions subtract the
// same offsets, so they show the clamped position: X = 200 gives I = 179 and "X=88".
TViewerVoxel ElectrodeVoxel(double X, double Y, double Z) {
    return {ClampedIndex(X, 91, 3, 179), ClampedIndex(Y, 127, 3, 215), ClampedIndex(Z, 73, 3, 179)};
}

std::string AxialCaption(int K) { return "Axial[Z=" + std::to_string(K - 73) + "][Top view]"; }
std::string SagittalCaption(int I) { return "Sagittal[X=" + std::to_string(I - 91) + "][Left view]"; }
std::string CoronalCaption(int J) { return "Coronal[Y=" + std::to_string(J - 127) + "][Front view]"; }

// Zero-padded to three digits: E = 7 gives "007: " followed by the name.
std::string ElectrodeListEntry(int E, const std::string& Name) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", E);
    return std::string(number) + ": " + Name;
}

// A '/' in a name would otherwise point into a subfolder. For example, 12 and "A/B" give
// "012-A-B.jpg".
std::string ElectrodeImageName(int E, const std::string& Name) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", E);
    std::string file = std::string(number) + "-" + Name + ".jpg";
    std::replace(file.begin(), file.end(), '/', '-');
    return file;
}

void InitViewerScanlines() {
    // Format_RGB32 stores one 32-bit value per pixel, so each row is addressed as uint32_t.
    for (int r = 0; r < ViewerHeight; ++r) ViewerRows[r] = reinterpret_cast<uint32_t*>(Picture.scanLine(r));
}

void SetViewerPixel(int Column, int Row, uint8_t Blue, uint8_t Green, uint8_t Red) {
    // The parameters arrive blue first and are stored through qRgb in red, green, blue order.
    ViewerRows[Row][Column] = qRgb(Red, Green, Blue);
}

void ClearViewerPicture() {
    // Writing the rows detaches the picture from the one shown.
    InitViewerScanlines();
    // Every pixel is set to white before the slices are painted.
    for (int r = 0; r < ViewerHeight; ++r) std::fill(ViewerRows[r], ViewerRows[r] + ViewerWidth, qRgb(255, 255, 255));
}

// Resets the picture, the electrodes and the volume state. If reading fails, the reason is kept in
// VolumeError for LoadElectrodeFile and the error is rethrown.
void InitElectrodeViewer(QLabel* Image) {
    ViewerImage = Image;
    Picture = QImage(ViewerWidth, ViewerHeight, QImage::Format_RGB32);
    ClearViewerPicture();
    ViewerElectrodes.clear();
    if (ViewerImage) {
        ViewerImage->setFixedSize(ViewerWidth, ViewerHeight);
        ShowPicture();
    }
    ViewerVolume.clear();
    ViewerMarkedVolume.clear();
    VolumeError.clear();
    try {
        ReadVolume();
    } catch (const StmxError& e) {
        VolumeError = e.what();
        throw;
    }
}

void LoadElectrodeFile(const std::string& FileName, QListWidget* List) {
    List->clear();
    ClearElectrodeViewer();
    // The list and picture are already cleared, so a failed load leaves nothing stale.
    if (ViewerVolume.empty())
        throw StmxError(VolumeError.empty() ? "The electrode viewer has no template volume" : VolumeError);
    const std::vector<TElectrodeLine> lines = ReadElectrodeLines(FileName, 0, MaxViewerElectrodes);
    std::vector<TViewerElectrode> electrodes;
    for (const auto& line : lines)
        electrodes.push_back({static_cast<double>(line.X), static_cast<double>(line.Y),
                              static_cast<double>(line.Z), ElectrodeName(line)});
    ViewerElectrodes = std::move(electrodes);
    for (size_t e = 0; e < ViewerElectrodes.size(); ++e)
        List->addItem(QStr(ElectrodeListEntry(static_cast<int>(e + 1), ViewerElectrodes[e].Name)));
    ClearViewerPicture();
    if (!ViewerElectrodes.empty()) {
        // Blocking signals stops the list's change handler from drawing; the explicit
        // DrawElectrode below draws once. With no electrodes the row stays -1 and the picture
        // stays blank.
        const QSignalBlocker block(List);
        List->setCurrentRow(0);
    }
    DrawElectrode(List);
    ShowPicture();
}

void DrawElectrode(QListWidget* List) {
    // The list row is 0-based and the electrode number 1-based.
    const int e = List->currentRow() + 1;
    if (e < 1 || e > static_cast<int>(ViewerElectrodes.size()) || ViewerVolume.empty()) return;
    MarkAndDraw(e);
    ShowPicture();
    if (ViewerImage) ViewerImage->repaint();
}

void SaveElectrodeImages(TProgress& Progress, const std::string& Folder, QListWidget* List) {
    std::vector<uint8_t> rgb(static_cast<size_t>(ViewerWidth) * ViewerHeight * 3);
    std::vector<std::string> saved;  // complete: a Stop read in a later commit leaves them
    try {
        for (int e = 1; e <= static_cast<int>(ViewerElectrodes.size()); ++e) {
            // Lets the interface respond between images; a Stop arrives as StmxStopped and ends
            // the loop.
            Progress.LetEventsRun();
            {
                const QSignalBlocker block(List);
                List->setCurrentRow(e - 1);
            }
            MarkAndDraw(e);
            ShowPicture();
            // Converts the picture into packed row-major bytes in red, green, blue order for
            // WriteJpegFile, at quality 100.
            for (int r = 0; r < ViewerHeight; ++r)
                for (int c = 0; c < ViewerWidth; ++c) {
                    const QRgb px = ViewerRows[r][c];
                    uint8_t* out = &rgb[(static_cast<size_t>(r) * ViewerWidth + c) * 3];
                    out[0] = static_cast<uint8_t>(qRed(px));
                    out[1] = static_cast<uint8_t>(qGreen(px));
                    out[2] = static_cast<uint8_t>(qBlue(px));
                }
            const std::string file =
                Folder + ElectrodeImageName(e, ViewerElectrodes[static_cast<size_t>(e - 1)].Name);
            WriteJpegFile(file, rgb.data(), ViewerWidth, ViewerHeight, 100);
            saved.push_back(file);
        }
    } catch (const StmxStopped& e) {
        // A stopped job reports the files written so far and skips the finish message.
        ShowJobEndMessage(StoppedJobMessage(e, {}, saved), TMessageKind::Warning);
        return;
    }
    ShowJobEndMessage("Finished saving electrode images");
}

void ClearElectrodeViewer() {
    // The picture is cleared only once InitElectrodeViewer has created it.
    if (!Picture.isNull()) {
        ClearViewerPicture();
        ShowPicture();
    }
    ViewerElectrodes.clear();
}

void DrawAxialSlice(int K) {
    const int z = K - 1;
    // Occupies columns 0..180. Row r reads y = 216 - r, so y grows upward; z is the 0-based slice.
    for (int r = 0; r <= 216; ++r)
        for (int c = 0; c <= 180; ++c) PutVoxel(c, r, ViewerMarkedVolume[VoxelIndex(c, 216 - r, z)]);
    DrawText(7, 223, AxialCaption(K));
}

void DrawSagittalSlice(int I, const std::string& Name) {
    const int x = I - 1;
    for (int r = 0; r <= 180; ++r)
        for (int c = 0; c <= 216; ++c) PutVoxel(181 + c, r, ViewerMarkedVolume[VoxelIndex(x, 216 - c, 180 - r)]);
    DrawText(254, 200, "[" + Name + "]");
    DrawText(188, 223, SagittalCaption(I));
}

void DrawCoronalSlice(int J) {
    const int y = J - 1;
    for (int r = 0; r <= 180; ++r)
        for (int c = 0; c <= 180; ++c) PutVoxel(398 + c, r, ViewerMarkedVolume[VoxelIndex(180 - c, y, 180 - r)]);
    DrawText(400, 223, CoronalCaption(J));
}

const QImage& ViewerPicture() { return Picture; }
int32_t ViewerElectrodeCount() { return static_cast<int32_t>(ViewerElectrodes.size()); }
bool ViewerVolumeLoaded() { return !ViewerVolume.empty(); }
// Reads the volume as loaded, with zeros turned into 1, not the marked copy.
uint8_t ViewerVolumeAt(int X, int Y, int Z) { return ViewerVolume[VoxelIndex(X, Y, Z)]; }
