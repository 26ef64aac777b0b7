/*
 * Holds the shared scalp globals and the electrode label table, and interpolates electrode values
 * onto the scalp vertices. BuildScalpWeightTables must run before InterpolateScalpValues. For each
 * vertex above the floor, it finds the three nearest electrodes by squared distance and stores
 * inverse-distance weights that sum to 1. InterpolateScalpValues then rebuilds every ScalpValues
 * entry from ElectrodeValues through those tables, whenever it is called.
 */
#include "uScalpStuff.h"

#include <algorithm>
#include <cmath>

TVector ScalpValues;
TVector ElectrodeValues;
TElectrodeLabels ElectrodeLabels;
TVector ScalpCurvature;
TMatrix ScalpWeights;
TIntMatrix ScalpNeighbours;

namespace {
const std::string kNoLabel;
}  // namespace

const std::string& TElectrodeLabels::operator[](int32_t i) const {
    // An out-of-range index returns a shared empty string rather than failing.
    if (i < 1 || i > Count()) return kNoLabel;
    return items_[static_cast<size_t>(i - 1)];
}

void TElectrodeLabels::Set(int32_t i, const std::string& label) {
    if (i < 1) return;
    Reserve(i);
    // Reserve(i) makes index i - 1 valid before the write.
    items_[static_cast<size_t>(i - 1)] = label.substr(0, MaxLabelLength);
}

void TElectrodeLabels::Reserve(int32_t count) {
    if (count > Count()) items_.resize(static_cast<size_t>(count));
}

// Clear restores ElectrodeLabelSlots empty entries, which also shrinks a table that has grown.
void TElectrodeLabels::Clear() { items_.assign(ElectrodeLabelSlots, std::string()); }

void EnsureElectrodeValues(int32_t count) {
    if (ElectrodeValues.Count >= count) return;
    TVector grown;
    AllocVector(count, grown);
    FillVector(grown, 0);
    // The old values are copied to the front; the new tail stays 0.
    std::copy(ElectrodeValues.begin(), ElectrodeValues.end(), grown.begin());
    ElectrodeValues = std::move(grown);
}

void BuildScalpWeightTables(const TMatrix& ScalpVerts, const TMatrix& ElectrodePos, int32_t NumElectrodes) {
    FreeMatrix(ScalpWeights);
    FreeIntMatrix(ScalpNeighbours);
    const int32_t n = ScalpVerts.Rows;
    AllocMatrix(n, 3, ScalpWeights);
    FillMatrix(ScalpWeights, 0);
    AllocIntMatrix(n, 3, ScalpNeighbours);
    FillIntMatrix(ScalpNeighbours, 0);
    FreeVector(ScalpValues);
    AllocVector(n, ScalpValues);
    FillVector(ScalpValues, 0);
    // The clamp keeps reads within ElectrodePos's rows and turns a negative count into no
    // electrodes.
    const int32_t ne = std::clamp(NumElectrodes, 0, ElectrodePos.Rows);
    for (int32_t i = 1; i <= n; ++i) {
        const float* v = ScalpVerts.Row(i);
        // The test is written as !(z > floor), so a NaN z is skipped as well.
        if (!(v[2] > ScalpInterpolationFloorZ)) continue;
        double d[3] = {1e20, 1e20, 1e20};
        int32_t k[3] = {0, 0, 0};
        for (int32_t j = 1; j <= ne; ++j) {
            const float* p = ElectrodePos.Row(j);
            const double dx = double(v[0]) - p[0], dy = double(v[1]) - p[1], dz = double(v[2]) - p[2];
            const double e = dx * dx + dy * dy + dz * dz;
            // This keeps three sorted slots; strict < keeps the earlier electrode on ties.
            if (e < d[0]) {
                d[2] = d[1], k[2] = k[1];
                d[1] = d[0], k[1] = k[0];
                d[0] = e, k[0] = j;
            } else if (e < d[1]) {
                d[2] = d[1], k[2] = k[1];
                d[1] = e, k[1] = j;
            } else if (e < d[2]) {
                d[2] = e, k[2] = j;
            }
        }
        // With no electrodes, the row stays all zeros and the vertex is not interpolated.
        if (k[0] == 0) continue;
        int32_t* nb = ScalpNeighbours.Row(i);
        float* w = ScalpWeights.Row(i);
        for (int c = 0; c < 3; ++c) nb[c] = k[c];
        // Within squared distance 1e-5, the nearest electrode gets weight 1; the other neighbours
        // stay recorded with weight 0.
        if (d[0] < 1e-5) {
            w[0] = 1;
            continue;
        }
        double wk[3] = {0, 0, 0}, sum = 0;
        for (int c = 0; c < 3; ++c)
            if (k[c] > 0) sum += (wk[c] = 1 / std::sqrt(d[c]));
        for (int c = 0; c < 3; ++c) w[c] = static_cast<float>(wk[c] / sum);
    }
}

void InterpolateScalpValues() {
    const int32_t n = std::min(ScalpValues.Count, ScalpNeighbours.Rows);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t* nb = ScalpNeighbours.Row(i);
        const float* w = ScalpWeights.Row(i);
        float v = 0;
        // A row whose first neighbour is 0 yields 0.
        if (nb[0] >= 1)
            for (int c = 0; c < 3; ++c)
                if (nb[c] >= 1 && nb[c] <= ElectrodeValues.Count) v += w[c] * ElectrodeValues.Items[nb[c] - 1];
        ScalpValues.Items[i - 1] = v;
    }
}
