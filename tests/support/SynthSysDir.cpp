/*
 * Builds a synthetic system folder. Each voxel number maps to a point on a 5 mm lattice and to an
 * area from SynthAreas(), and three writers turn the 6239 voxels into the voxel table, the area
 * list and the voxel list. TSynthSysDir writes all three into its temporary folder when it is
 * constructed. Install() points SysDir and ExeDir at that folder and loads the voxel table; the
 * destructor puts the old paths back only if Install() ran. LinkSynthT2Volume builds the T2 volume
 * once per process and links it into any folder it is given.
 */
#include "SynthSysDir.h"

#include <filesystem>
#include <stdexcept>

#include "uInitDir01.h"
#include "uROI01.h"

namespace {
// There are 29 columns for x = -70..70 in 5 mm steps and 34 rows for y; one layer holds 29 x 34 =
// 986 voxels.
constexpr int kCols = 29, kRows = 34;
}

const std::vector<int>& SynthAreas() {
    // The list is built on the first call only: 1..47 without the five skipped numbers leaves 42
    // areas, in ascending order.
    static const std::vector<int> areas = [] {
        std::vector<int> a;
        for (int n = 1; n <= 47; ++n)
            if (n != 12 && n != 14 && n != 15 && n != 16 && n != 26) a.push_back(n);
        return a;
    }();
    return areas;
}

TSynthVoxel SynthVoxel(int v) {
    if (v < 1 || v > 6239) throw std::out_of_range("SynthVoxel");
    int i = v - 1;
    // Worked example for v = 1000: i = 999, col = 999 % 29 = 13, row = (999 / 29) % 34 = 34 % 34 =
    // 0 and layer = 999 / 986 = 1. That gives x = -5, y = -100, z = 0.
    int col = i % kCols, row = (i / kCols) % kRows, layer = i / (kCols * kRows);
    TSynthVoxel s;
    s.x = -70 + 5 * col;
    s.y = -100 + 5 * row;
    s.z = -5 + 5 * layer;
    // Blocks of about 15 mm share an area; mirrored blocks differ between
    // the hemispheres so that both hold most areas.
    int bx = (s.x < 0 ? -s.x : s.x) / 15, by = row / 3, bz = layer;
    // Continuing v = 1000: bx = 5 / 15 = 0, by = 0, bz = 1, and the +5 for x < 0 gives k = 12,
    // which is area 17. The sum can reach 84, so the modulo keeps k inside the 42 entries.
    int k = (bx + 3 * by + 7 * bz + (s.x < 0 ? 5 : 0)) % 42;
    s.area = SynthAreas()[static_cast<size_t>(k)];
    return s;
}

std::string SynthVoxelLine(int v) {
    TSynthVoxel s = SynthVoxel(v);
    // The lobe and structure follow from the area by mod 5 and mod 6. Area 17 gives
    // "-5,-100,0,Temporal Lobe,Insula,Brodmann area 17".
    static const char* lobes[] = {"Frontal Lobe", "Parietal Lobe", "Temporal Lobe", "Occipital Lobe", "Limbic Lobe"};
    static const char* structures[] = {"Superior Frontal Gyrus", "Precuneus", "Middle Temporal Gyrus", "Cuneus",
                                       "Cingulate Gyrus", "Insula"};
    return std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.z) + "," +
           lobes[static_cast<size_t>(s.area) % 5] + "," + structures[static_cast<size_t>(s.area) % 6] +
           ",Brodmann area " + std::to_string(s.area);
}

void WriteSynthVoxelTable(const std::string& folder) {
    std::string text;
    // Voxels are written in order 1..6239, so line v of the table is voxel v.
    for (int v = 1; v <= 6239; ++v) text += SynthVoxelLine(v) + "\r\n";
    WriteTextFile(folder + "MNI-BAs-6239-voxels.csv", text);
}

void WriteSynthBrodmannList(const std::string& folder) {
    std::string text = "Brodmann areas present in the voxel table\r\n";
    for (int a : SynthAreas()) text += std::to_string(a) + "\r\n";
    WriteTextFile(folder + "!!BrodmannAreasList42Distinct.txt", text);
}

void WriteSynthVoxelList(const std::string& folder) {
    std::string text = "6239\r\n";
    for (int v = 1; v <= 6239; ++v) {
        TSynthVoxel s = SynthVoxel(v);
        text += std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.z) + " " +
                std::to_string(v) + "\r\n";
    }
    WriteTextFile(folder + "MNI-6239-voxels.sxyz", text);
}

TSynthSysDir::TSynthSysDir() {
    WriteSynthVoxelTable(Path());
    WriteSynthBrodmannList(Path());
    WriteSynthVoxelList(Path());
}

TSynthSysDir::~TSynthSysDir() {
    if (installed_) {
        SysDir = oldSys_;
        ExeDir = oldExe_;
    }
}

// The old paths are saved only on the first call. A second Install() would otherwise save the
// synthetic path and never restore the real one.
void TSynthSysDir::Install() {
    if (!installed_) {
        oldSys_ = SysDir;
        oldExe_ = ExeDir;
        installed_ = true;
    }
    SysDir = Path();
    ExeDir = Path();
    LoadVoxelTable();
}

// For example, (1, 2, 3) gives 1 + 6 + 21 = 28, and (0, 0, 0) gives 0.
uint8_t SynthT2Value(int x, int y, int z) { return static_cast<uint8_t>((x + 3 * y + 7 * z) % 256); }

void LinkSynthT2Volume(const std::string& folder) {
    // The folder and the file are static, so the volume is written once and the link target lasts
    // until the program exits.
    static TTempDir dir;
    static const std::string file = [] {
        // The volume has 181 * 217 * 181 = 7,109,137 bytes. The loops run z outermost and x
        // innermost, which makes x the fastest axis.
        std::string bytes(181u * 217u * 181u, '\0');
        size_t i = 0;
        for (int z = 0; z < 181; ++z)
            for (int y = 0; y < 217; ++y)
                for (int x = 0; x < 181; ++x) bytes[i++] = static_cast<char>(SynthT2Value(x, y, z));
        WriteTextFile(dir.File("MNI152T2.raw"), bytes);
        return dir.File("MNI152T2.raw");
    }();
    // std::filesystem::create_symlink throws if the folder already has an entry with this name.
    std::filesystem::create_symlink(file, folder + "MNI152T2.raw");
}
