// The voxel grid of the solution space and its anatomical labels.
//
// Grid rule: candidates are the points of the 5 mm lattice (coordinates
// multiples of 5 mm) that lie at least 2 mm inside the 181 x 217 x 181 grid
// (x -85..85, y -120..85, z -70..105). The score of a candidate is the number
// of 1 mm voxels of its 5 x 5 x 5 cell (offsets -2..2) that carry a cortical
// AAL label (all cerebral AAL regions and the hippocampus; no cerebellum,
// vermis, amygdala, caudate, putamen, pallidum or thalamus). Candidates are
// ranked by score, highest first, ties in ascending (z, y, x) order, and the
// first 6239 are kept. The kept voxels are ordered by z, then y, then x,
// ascending.
//
// Labels: the AAL region at the point when it is cortical, else the most
// frequent cortical region of the cell (ties: the lower region index); lobe
// and structure follow from the region (calcarine cortex and Rolandic
// operculum: see SplitRegions). Brodmann area: the area of the
// Brodmann atlas at the point, or of its nearest voxel carrying one of the
// system's 42 areas (so areas 26 and 48 go to their nearest neighbouring
// area); then insula voxels get 13, the dorsal posterior cingulate 31 and the
// pregenual anterior cingulate 33, areas the atlas does not carry (31: middle
// and posterior cingulate regions at y <= -30 and z >= 25; 33: anterior
// cingulate at |x| <= 5, y >= 25 and z <= 10). An area that still has no
// voxel takes the voxel nearest to its atlas voxels (from an area with more
// than one voxel).
#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "SysData.h"

namespace {

struct TRegionLabel {
    const char* Base;
    const char* Lobe;
    const char* Structure;
};

// AAL regions of the solution space, named in the Talairach atlas' words.
const TRegionLabel CorticalRegions[] = {
    {"Precentral", "Frontal Lobe", "Precentral Gyrus"},
    {"Frontal_Sup", "Frontal Lobe", "Superior Frontal Gyrus"},
    {"Frontal_Sup_Orb", "Frontal Lobe", "Superior Frontal Gyrus"},
    {"Frontal_Mid", "Frontal Lobe", "Middle Frontal Gyrus"},
    {"Frontal_Mid_Orb", "Frontal Lobe", "Middle Frontal Gyrus"},
    {"Frontal_Inf_Oper", "Frontal Lobe", "Inferior Frontal Gyrus"},
    {"Frontal_Inf_Tri", "Frontal Lobe", "Inferior Frontal Gyrus"},
    {"Frontal_Inf_Orb", "Frontal Lobe", "Inferior Frontal Gyrus"},
    {"Rolandic_Oper", "Frontal Lobe", "Precentral Gyrus"},
    {"Supp_Motor_Area", "Frontal Lobe", "Medial Frontal Gyrus"},
    {"Olfactory", "Frontal Lobe", "Subcallosal Gyrus"},
    {"Frontal_Sup_Medial", "Frontal Lobe", "Medial Frontal Gyrus"},
    {"Frontal_Med_Orb", "Frontal Lobe", "Medial Frontal Gyrus"},
    {"Rectus", "Frontal Lobe", "Rectal Gyrus"},
    {"Insula", "Sub-lobar", "Insula"},
    {"Cingulum_Ant", "Limbic Lobe", "Anterior Cingulate"},
    {"Cingulum_Mid", "Limbic Lobe", "Cingulate Gyrus"},
    {"Cingulum_Post", "Limbic Lobe", "Posterior Cingulate"},
    {"Hippocampus", "Limbic Lobe", "Hippocampus"},
    {"ParaHippocampal", "Limbic Lobe", "Parahippocampal Gyrus"},
    {"Calcarine", "Occipital Lobe", "Cuneus"},
    {"Cuneus", "Occipital Lobe", "Cuneus"},
    {"Lingual", "Occipital Lobe", "Lingual Gyrus"},
    {"Occipital_Sup", "Occipital Lobe", "Superior Occipital Gyrus"},
    {"Occipital_Mid", "Occipital Lobe", "Middle Occipital Gyrus"},
    {"Occipital_Inf", "Occipital Lobe", "Inferior Occipital Gyrus"},
    {"Fusiform", "Temporal Lobe", "Fusiform Gyrus"},
    {"Postcentral", "Parietal Lobe", "Postcentral Gyrus"},
    {"Parietal_Sup", "Parietal Lobe", "Superior Parietal Lobule"},
    {"Parietal_Inf", "Parietal Lobe", "Inferior Parietal Lobule"},
    {"SupraMarginal", "Parietal Lobe", "Supramarginal Gyrus"},
    {"Angular", "Parietal Lobe", "Angular Gyrus"},
    {"Precuneus", "Parietal Lobe", "Precuneus"},
    {"Paracentral_Lobule", "Frontal Lobe", "Paracentral Lobule"},
    {"Heschl", "Temporal Lobe", "Transverse Temporal Gyrus"},
    {"Temporal_Sup", "Temporal Lobe", "Superior Temporal Gyrus"},
    {"Temporal_Pole_Sup", "Temporal Lobe", "Superior Temporal Gyrus"},
    {"Temporal_Mid", "Temporal Lobe", "Middle Temporal Gyrus"},
    {"Temporal_Pole_Mid", "Temporal Lobe", "Middle Temporal Gyrus"},
    {"Temporal_Inf", "Temporal Lobe", "Inferior Temporal Gyrus"},
};

std::string BaseName(const std::string& name) {
    if (name.size() > 2 && (name.ends_with("_L") || name.ends_with("_R"))) return name.substr(0, name.size() - 2);
    return name;
}

bool IsRegion(const std::map<int, TAalRegion>& regions, int index, const char* base) {
    auto it = regions.find(index);
    return it != regions.end() && BaseName(it->second.Name) == base;
}

bool IsCortical(const std::map<int, TAalRegion>& regions, int index) {
    auto it = regions.find(index);
    return it != regions.end() && it->second.Cortical;
}

// Boxes (MNI mm) of the two cingulate areas the Brodmann atlas does not carry.
bool InDorsalPosteriorCingulate(const TSysVoxel& v) { return v.Y <= -30 && v.Z >= 25; }
bool InPregenualCingulate(const TSysVoxel& v) { return std::abs(v.X) <= 5 && v.Y >= 25 && v.Z <= 10; }

// Value of the nearest 1 mm voxel (Euclidean; ties: the first found, shell
// by shell, z then y then x ascending) whose value passes `accept`; 0 when
// none lies within 60 mm.
template <typename TAccept>
int NearestMatching(const TByteVolume& vol, int x, int y, int z, TAccept accept) {
    int bestD2 = std::numeric_limits<int>::max(), best = 0;
    for (int r = 0; r <= 60; ++r) {
        for (int k = -r; k <= r; ++k)
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i) {
                    if (std::max({std::abs(i), std::abs(j), std::abs(k)}) != r) continue;
                    const int a = vol.AtMni(x + i, y + j, z + k);
                    const int d2 = i * i + j * j + k * k;
                    if (a != 0 && d2 < bestD2 && accept(a)) {
                        bestD2 = d2;
                        best = a;
                    }
                }
        // Voxels of later shells are at least r + 1 away.
        if (best != 0 && bestD2 < (r + 1) * (r + 1)) return best;
    }
    return best;
}

// Regions that straddle two gyri of the Talairach atlas take the structure of
// the nearest voxel of either: the calcarine cortex that of the cuneus or the
// lingual gyrus, the Rolandic operculum that of the pre- or postcentral gyrus.
const std::map<std::string, std::pair<const char*, const char*>> SplitRegions = {
    {"Calcarine", {"Cuneus", "Lingual"}},
    {"Rolandic_Oper", {"Precentral", "Postcentral"}},
};

}  // namespace

const std::vector<int>& SystemBrodmannAreas() {
    static const std::vector<int> areas = [] {
        std::vector<int> a;
        for (int i = 1; i <= 11; ++i) a.push_back(i);
        a.push_back(13);
        for (int i = 17; i <= 25; ++i) a.push_back(i);
        for (int i = 27; i <= 47; ++i) a.push_back(i);
        return a;
    }();
    return areas;
}

std::map<int, TAalRegion> ReadAalRegions(const std::string& fileName) {
    std::ifstream in(fileName);
    if (!in) throw std::runtime_error("Can't read " + fileName);
    std::map<int, TAalRegion> regions;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int index;
        std::string name;
        if (!(ls >> index >> name)) continue;
        TAalRegion r;
        r.Name = name;
        for (const TRegionLabel& l : CorticalRegions) {
            if (BaseName(name) == l.Base) {
                r.Lobe = l.Lobe;
                r.Structure = l.Structure;
                r.Cortical = true;
            }
        }
        regions[index] = r;
    }
    // Every region of the table must be found, else the label file changed.
    for (const TRegionLabel& l : CorticalRegions) {
        int found = 0;
        for (const auto& [i, r] : regions) found += BaseName(r.Name) == l.Base;
        if (found != 2) throw std::runtime_error(fileName + ": region " + l.Base + " not found for both hemispheres");
    }
    return regions;
}

std::vector<TSysVoxel> SelectVoxels(const TByteVolume& aal, const std::map<int, TAalRegion>& regions) {
    struct TCandidate {
        int Score, X, Y, Z;
    };
    std::vector<TCandidate> cands;
    for (int z = -70; z <= 105; z += 5)
        for (int y = -120; y <= 85; y += 5)
            for (int x = -85; x <= 85; x += 5) {
                int score = 0;
                for (int k = -2; k <= 2; ++k)
                    for (int j = -2; j <= 2; ++j)
                        for (int i = -2; i <= 2; ++i) score += IsCortical(regions, aal.AtMni(x + i, y + j, z + k));
                if (score > 0) cands.push_back({score, x, y, z});
            }
    if (cands.size() < SysVoxelCount)
        throw std::runtime_error("the cortical labels cover only " + std::to_string(cands.size()) + " grid points");
    // cands is in (z, y, x) order already; a stable sort keeps it among ties.
    std::stable_sort(cands.begin(), cands.end(), [](const TCandidate& a, const TCandidate& b) { return a.Score > b.Score; });
    cands.resize(SysVoxelCount);
    std::sort(cands.begin(), cands.end(), [](const TCandidate& a, const TCandidate& b) {
        return std::tie(a.Z, a.Y, a.X) < std::tie(b.Z, b.Y, b.X);
    });
    std::vector<TSysVoxel> voxels;
    for (const TCandidate& c : cands) {
        TSysVoxel v;
        v.X = c.X;
        v.Y = c.Y;
        v.Z = c.Z;
        int label = aal.AtMni(c.X, c.Y, c.Z);
        if (!IsCortical(regions, label)) {
            std::map<int, int> counts;
            for (int k = -2; k <= 2; ++k)
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i) {
                        const int l = aal.AtMni(c.X + i, c.Y + j, c.Z + k);
                        if (IsCortical(regions, l)) ++counts[l];
                    }
            int best = 0;
            label = 0;
            for (const auto& [l, n] : counts)  // ascending index: the lower wins a tie
                if (n > best) {
                    best = n;
                    label = l;
                }
        }
        v.Aal = label;
        int named = label;
        if (auto split = SplitRegions.find(BaseName(regions.at(label).Name)); split != SplitRegions.end()) {
            const auto [first, second] = split->second;
            const int near = NearestMatching(aal, c.X, c.Y, c.Z, [&](int l) {
                return IsRegion(regions, l, first) || IsRegion(regions, l, second);
            });
            if (near != 0) named = near;
        }
        v.Lobe = regions.at(named).Lobe;
        v.Structure = regions.at(named).Structure;
        voxels.push_back(v);
    }
    return voxels;
}

namespace {

bool IsSystemArea(int a) {
    const auto& s = SystemBrodmannAreas();
    return std::binary_search(s.begin(), s.end(), a);
}

}  // namespace

void AssignBrodmannAreas(std::vector<TSysVoxel>& voxels, const TByteVolume& brodmann,
                         const std::map<int, TAalRegion>& regions) {
    for (TSysVoxel& v : voxels) {
        v.Area = NearestMatching(brodmann, v.X, v.Y, v.Z, IsSystemArea);
        if (v.Area == 0)
            throw std::runtime_error("no Brodmann area near MNI " + std::to_string(v.X) + " " + std::to_string(v.Y) +
                                     " " + std::to_string(v.Z));
        if (IsRegion(regions, v.Aal, "Insula")) v.Area = 13;
        if ((IsRegion(regions, v.Aal, "Cingulum_Mid") || IsRegion(regions, v.Aal, "Cingulum_Post")) &&
            InDorsalPosteriorCingulate(v))
            v.Area = 31;
        if (IsRegion(regions, v.Aal, "Cingulum_Ant") && InPregenualCingulate(v)) v.Area = 33;
    }
    std::map<int, int> count;
    for (const TSysVoxel& v : voxels) ++count[v.Area];
    for (int area : SystemBrodmannAreas()) {
        if (count[area] > 0) continue;
        long bestD2 = std::numeric_limits<long>::max();
        TSysVoxel* best = nullptr;
        for (int k = 0; k < VolNz; ++k)
            for (int j = 0; j < VolNy; ++j)
                for (int i = 0; i < VolNx; ++i) {
                    if (brodmann.V[(size_t(k) * VolNy + j) * VolNx + i] != area) continue;
                    const int x = i + NiftiOrigin[0], y = j + NiftiOrigin[1], z = k + NiftiOrigin[2];
                    for (TSysVoxel& v : voxels) {
                        if (count[v.Area] <= 1) continue;
                        const long d2 = long(v.X - x) * (v.X - x) + long(v.Y - y) * (v.Y - y) + long(v.Z - z) * (v.Z - z);
                        if (d2 < bestD2) {
                            bestD2 = d2;
                            best = &v;
                        }
                    }
                }
        if (!best) throw std::runtime_error("Brodmann area " + std::to_string(area) + " has no voxel");
        --count[best->Area];
        best->Area = area;
        ++count[area];
    }
}
