/*
 * Holds the scalp and electrode value vectors and the electrode labels, with labels indexed from
 * 1.
 */
#include "uScalpStuff.h"

#include <algorithm>

TVector ScalpValues;
TVector ElectrodeValues;
TElectrodeLabels ElectrodeLabels;

namespace {
const std::string kNoLabel;
}  // namespace

const std::string& TElectrodeLabels::operator[](int32_t i) const {
    // Outside 1..Count a shared empty label is returned.
    if (i < 1 || i > Count()) return kNoLabel;
    return items_[static_cast<size_t>(i - 1)];
}

void TElectrodeLabels::Set(int32_t i, const std::string& label) {
    // Indices below 1 are ignored. Larger ones grow the list first, and each label is cut to
    // MaxLabelLength.
    if (i < 1) return;
    Reserve(i);
    items_[static_cast<size_t>(i - 1)] = label.substr(0, MaxLabelLength);
}

void TElectrodeLabels::Reserve(int32_t count) {
    // The list only grows; it never shrinks here.
    if (count > Count()) items_.resize(static_cast<size_t>(count));
}

void TElectrodeLabels::Clear() { items_.assign(ElectrodeLabelSlots, std::string()); }

void EnsureElectrodeValues(int32_t count) {
    // The vector only grows. Old values are kept in front, and new entries are zero-filled.
    if (ElectrodeValues.Count >= count) return;
    TVector grown;
    AllocVector(count, grown);
    FillVector(grown, 0);
    std::copy(ElectrodeValues.begin(), ElectrodeValues.end(), grown.begin());
    ElectrodeValues = std::move(grown);
}
