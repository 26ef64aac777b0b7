#pragma once
// The electrode viewer: for one electrode of an ".sxyz" file, an axial, a
// sagittal and a coronal slice of the MNI152 T2 template through the
// electrode, with the electrode marked as a magenta 5 x 5 x 5 mm cube, drawn
// into one 579 x 240 picture; the picture of every electrode can be saved as
// JPEG files. Plain routines over the unit's own state, which lives from
// InitElectrodeViewer to the end of the program.
//
// Template volume SysDir + "MNI152T2.raw": 181 x 217 x 181 unsigned bytes,
// x fastest, then y, then z; 1-based voxel (i, j, k) is MNI (i - 91, j - 127,
// k - 73) mm. A value v shows as grey 255 - v; 0 marks the electrode (the
// template's own zeros are read as 1).
#include <QImage>
#include <cstdint>
#include <string>

class QLabel;
class QListWidget;
class TProgress;

inline constexpr int ViewerWidth = 579, ViewerHeight = 240;
inline constexpr int ViewerNx = 181, ViewerNy = 217, ViewerNz = 181;
inline constexpr int64_t ViewerVolumeBytes = int64_t{ViewerNx} * ViewerNy * ViewerNz;
inline constexpr int32_t MaxViewerElectrodes = 1000;
inline const std::string ViewerVolumeName = "MNI152T2.raw";

// The 1-based voxel of an electrode: each coordinate moved into the range
// that holds the whole marker (i and k 3..179, j 3..215) and then rounded,
// halves to the even neighbour.
struct TViewerVoxel {
    int I, J, K;
    bool operator==(const TViewerVoxel&) const = default;
};
TViewerVoxel ElectrodeVoxel(double X, double Y, double Z);

// The texts of the three panels, with the plane's MNI coordinate in mm.
std::string AxialCaption(int K);     // "Axial[Z=<k-73>][Top view]"
std::string SagittalCaption(int I);  // "Sagittal[X=<i-91>][Left view]"
std::string CoronalCaption(int J);   // "Coronal[Y=<j-127>][Front view]"
// The list entry of electrode E (1-based): "007: CZ".
std::string ElectrodeListEntry(int E, const std::string& Name);
// The picture's file name: "001-T7-T3.jpg" for electrode 1 named "T7/T3".
std::string ElectrodeImageName(int E, const std::string& Name);

// Prepares the picture shown in Image, then reads the volume. A missing or
// short volume throws StmxError with its message; the viewer then answers
// every load with that message.
void InitElectrodeViewer(QLabel* Image);
// Loads an electrode file (0 to 1000 electrodes), fills List with one entry
// per electrode, selects and draws the first. An unreadable file throws
// StmxError naming it and leaves the viewer and List empty.
void LoadElectrodeFile(const std::string& FileName, QListWidget* List);
// Draws the electrode selected in List (nothing when none is).
void DrawElectrode(QListWidget* List);
// Saves the picture of every electrode as Folder + ElectrodeImageName(...),
// then shows "Finished saving electrode images". A picture that cannot be
// written throws StmxError naming it; the pictures saved before stay. The
// job's events run at every picture.
void SaveElectrodeImages(TProgress& Progress, const std::string& Folder, QListWidget* List);
// Blanks the picture and forgets the electrodes (the caller clears its list).
void ClearElectrodeViewer();

void DrawAxialSlice(int K);
void DrawSagittalSlice(int I, const std::string& Name);
void DrawCoronalSlice(int J);
void SetViewerPixel(int Column, int Row, uint8_t Blue, uint8_t Green, uint8_t Red);
void ClearViewerPicture();
void InitViewerScanlines();

// What tests and the page read of the state.
const QImage& ViewerPicture();
int32_t ViewerElectrodeCount();
bool ViewerVolumeLoaded();
// The volume as loaded, 0-based indices (x fastest).
uint8_t ViewerVolumeAt(int X, int Y, int Z);
