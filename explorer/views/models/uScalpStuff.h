#pragma once
// Scalp data shared by the signals window, the 3D windows and the scalp map.
//
// ElectrodeValues: the scalp value of each electrode (at least NumElectrodes
// values), written by the signals window and read by the maps and the
// source image computed from the scalp. ScalpValues: one value per scalp
// mesh vertex. ElectrodeLabels: the channel labels of the signals window,
// entry i labelling channel i: the electrodes, then "eegGFP", "maxEEG",
// "tmxGFP", "maxTMX", then the source traces.
#include <cstdint>
#include <string>
#include <vector>

#include "uMatToolsDynSingle33.h"

// At most this many characters per label.
inline constexpr size_t MaxLabelLength = 16;
// The table starts with this many entries and grows when more are set.
inline constexpr int32_t ElectrodeLabelSlots = 1024;

// A 1-based table of labels of at most MaxLabelLength characters.
class TElectrodeLabels {
public:
    TElectrodeLabels() : items_(ElectrodeLabelSlots) {}
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Label i; "" for an entry never set.
    const std::string& operator[](int32_t i) const;
    // Sets label i (cut to MaxLabelLength characters), growing the table.
    void Set(int32_t i, const std::string& label);
    // Makes room for labels 1..count.
    void Reserve(int32_t count);
    void Clear();

private:
    std::vector<std::string> items_;  // entry i at items_[i - 1]
};

extern TVector ScalpValues;
extern TVector ElectrodeValues;
extern TElectrodeLabels ElectrodeLabels;
// One shading value per scalp vertex ("ScalpCurv.txt", read by the 3D
// windows); its count is the number of scalp vertices.
extern TVector ScalpCurvature;
// The interpolation tables, one row per scalp vertex: the normalised weights
// and the 1-based numbers of the (up to) three nearest electrodes, nearest
// first; a row whose first neighbour is 0 is not interpolated (value 0).
extern TMatrix ScalpWeights;
extern TIntMatrix ScalpNeighbours;

// Vertices at or below this z are not interpolated.
inline constexpr float ScalpInterpolationFloorZ = -18;

// Builds ScalpNeighbours and ScalpWeights for the scalp vertices ScalpVerts
// (n x 3) and the first NumElectrodes rows of ElectrodePos (inverse-distance
// weights over the nearest three, ties to the lower number; a vertex within
// sqrt(1e-5) mm of an electrode takes that electrode alone; with fewer than
// three electrodes the weights run over those found); ScalpValues := n zeros.
void BuildScalpWeightTables(const TMatrix& ScalpVerts, const TMatrix& ElectrodePos, int32_t NumElectrodes);
// ScalpValues from ElectrodeValues through the tables; neighbours beyond
// ElectrodeValues' count are skipped.
void InterpolateScalpValues();

// Makes ElectrodeValues hold at least count values; new values are 0, the
// values it held are kept.
void EnsureElectrodeValues(int32_t count);
