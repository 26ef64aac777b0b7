// stomira_sysdata: makes the system folder from packaged public templates.
//
//   stomira_sysdata --templates <dir> --elc <file> --sysdir <dir> --listdir <dir> [--threads N]
//
// <dir> of --templates holds ch2.nii.gz (Colin27 T1), ch2bet.nii.gz (its
// brain), aal.nii.gz with aal.nii.txt and brodmann.nii.gz; --elc is the 10-05
// positions file "standard_1005.elc" (MNI mm on the Colin27 head). The system
// files go to --sysdir, "!!BrodmannAreasList42Distinct.txt" and the example
// band file "!MyBands.txt" to --listdir. No output byte depends on --threads.
//
// Template lead field "AllExesIn1.res": potentials in volts of unit (1 A·m)
// dipoles along x, y, z at every voxel, zero mean over the outer sphere, in a
// head of three concentric shells (brain, skull, scalp: radii 0.87, 0.92 and
// 1.0 of the scalp sphere, conductivities 0.33, 0.0042, 0.33 S/m). The scalp
// sphere is fitted by least squares to the 316 template electrodes; the
// electrodes are projected radially onto it and a voxel farther out than 0.98
// of the brain radius is moved radially to that distance.
//
// Cortex and scalp surfaces, sulcal depths and voxel-to-vertex links are made
// from the Colin27 head (SysSurfaces.h), the colour-scale palettes and their
// list are fixed data (SysPalettes.cpp).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>

#include "SafeOutput.h"
#include "SysData.h"
#include "SysGrid.h"
#include "SysHeadModel.h"
#include "SysSurfaces.h"
#include "TextNum.h"

namespace {

std::string WithSlash(std::string d) {
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

void WriteVoxelTable(const std::string& fileName, const std::vector<TSysVoxel>& voxels) {
    TTextWriter w(fileName);
    for (const TSysVoxel& v : voxels)
        w.PutInt(v.X).Put(",").PutInt(v.Y).Put(",").PutInt(v.Z).Put(",").Put(v.Lobe).Put(",").Put(v.Structure)
            .Put(",Brodmann area ").PutInt(v.Area).EndLine();
    w.Commit();
}

void WriteVoxelList(const std::string& fileName, const std::vector<TSysVoxel>& voxels) {
    TTextWriter w(fileName);
    w.PutInt(static_cast<int64_t>(voxels.size())).EndLine();
    for (size_t i = 0; i < voxels.size(); ++i)
        w.PutInt(voxels[i].X).Put(" ").PutInt(voxels[i].Y).Put(" ").PutInt(voxels[i].Z).Put(" ")
            .PutInt(static_cast<int64_t>(i + 1)).EndLine();
    w.Commit();
}

void WriteAreaList(const std::string& fileName) {
    TTextWriter w(fileName);
    w.Line("Brodmann areas of MNI-BAs-6239-voxels.csv (42 distinct)");
    for (int a : SystemBrodmannAreas()) w.PutInt(a).EndLine();
    w.Commit();
}

// Seconds of each stage, in order.
class TStageClock {
public:
    void Done(const char* stage) {
        const auto now = std::chrono::steady_clock::now();
        stages_.emplace_back(stage, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    void Print() const {
        std::printf("  stages (s):");
        for (const auto& [name, s] : stages_) std::printf(" %s %.1f;", name.c_str(), s);
        std::printf("\n");
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, double>> stages_;
};

int Run(int argc, char** argv) {
    std::map<std::string, std::string> arg;
    for (int i = 1; i + 1 < argc; i += 2) arg[argv[i]] = argv[i + 1];
    for (const char* need : {"--templates", "--elc", "--sysdir", "--listdir"})
        if (!arg.count(need)) {
            std::fprintf(stderr, "usage: stomira_sysdata --templates DIR --elc FILE --sysdir DIR --listdir DIR [--threads N]\n");
            return 2;
        }
    const std::string tpl = WithSlash(arg["--templates"]), sysDir = WithSlash(arg["--sysdir"]),
                      listDir = WithSlash(arg["--listdir"]);
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (arg.count("--threads")) threads = std::max(1, std::atoi(arg["--threads"].c_str()));
    TStageClock clock;

    // Voxel grid and atlas table.
    const auto regions = ReadAalRegions(tpl + "aal.nii.txt");
    const TByteVolume aal = ReadTemplateVolume(tpl + "aal.nii.gz");
    const TByteVolume brodmann = ReadTemplateVolume(tpl + "brodmann.nii.gz");
    std::vector<TSysVoxel> voxels = SelectVoxels(aal, regions);
    AssignBrodmannAreas(voxels, brodmann, regions);
    WriteVoxelTable(sysDir + "MNI-BAs-6239-voxels.csv", voxels);
    WriteVoxelList(sysDir + "MNI-6239-voxels.sxyz", voxels);
    WriteAreaList(listDir + "!!BrodmannAreasList42Distinct.txt");
    WriteBandExample(listDir);
    clock.Done("voxels");

    // Electrodes.
    const auto all = ReadElcFile(arg["--elc"]);
    const TElectrodeSets sets = SelectElectrodes(all);
    std::map<std::string, int> turned;
    const std::pair<const char*, const std::vector<TSysElectrode>*> named[] = {
        {"21", &sets.Set21}, {"71", &sets.Set71}, {"316", &sets.Set316}};
    for (const auto& [n, set] : named) {
        auto dirs = SphereDirections(*set, sets.Centroid);
        turned[n] = SeparateOnNameGrid(dirs);
        const std::string clash = GridCollision(*set, dirs);
        if (!clash.empty()) throw std::runtime_error(std::string("the ") + n + "-electrode sphere twins share a grid cell: " + clash);
        WriteElectrodeFile(sysDir + "QuibMNI-" + n + "-electrodes.sxyz", *set);
        WriteSphereFile(sysDir + "KavremundSphere-" + n + "-electrodes.sxyz", *set, dirs);
    }
    WriteElectrodeFile(sysDir + "SysLandMarks.sxyz", sets.Landmarks);
    clock.Done("electrodes");

    // Template lead field.
    std::vector<TVec3> elecPos;
    for (const auto& e : sets.Set316) elecPos.push_back(e.Pos);
    const TSphereFit fit = FitSphere(elecPos);
    const double mm = 1e-3, outer = fit.Radius * mm;
    const TShellHead head = {{0.87 * outer, 0.92 * outer, outer}, {0.33, 0.0042, 0.33}};
    std::vector<TVec3> dirs;
    for (const TVec3& p : elecPos) {
        const TVec3 d = Sub(p, fit.Centre);
        dirs.push_back(Scale(d, 1.0 / Norm(d)));
    }
    const double limit = 0.98 * head.Radius[0];
    int moved = 0;
    double deepest = 0;
    std::vector<TVec3> dipoles;
    for (const TSysVoxel& v : voxels) {
        TVec3 p = Scale(Sub(TVec3{double(v.X), double(v.Y), double(v.Z)}, fit.Centre), mm);
        const double r = Norm(p);
        deepest = std::max(deepest, r / head.Radius[0]);
        if (r > limit) {
            p = Scale(p, limit / r);
            ++moved;
        }
        dipoles.push_back(p);
    }
    const std::vector<float> lf = ShellLeadField(head, dirs, dipoles, threads);
    TBinaryWriter lfOut(sysDir + "AllExesIn1.res");
    lfOut.WriteFloats(lf.data(), lf.size());
    lfOut.Commit();
    const auto [lo, hi] = std::minmax_element(lf.begin(), lf.end());
    clock.Done("lead field");

    // MRI templates.
    const TByteVolume t1 = ReadTemplateVolume(tpl + "ch2.nii.gz");
    const TByteVolume brain = ReadTemplateVolume(tpl + "ch2bet.nii.gz");
    const TMriSummary mri = WriteMriTemplates(sysDir, t1, brain, threads);
    clock.Done("MRI");

    // Cortex and scalp surfaces, palettes.
    TSurfaceInputs surf;
    surf.Grid = SystemGrid();
    surf.T1 = BytesOnGrid(t1, surf.Grid);
    surf.Bet = BytesOnGrid(brain, surf.Grid);
    surf.Aal = BytesOnGrid(aal, surf.Grid);
    surf.CsfLevel = mri.CsfLevel;
    surf.GreyLevel = mri.GreyLevel;
    for (const TSysVoxel& v : voxels) surf.Voxels.push_back({double(v.X), double(v.Y), double(v.Z)});
    surf.Electrodes = elecPos;
    surf.SphereCentre = fit.Centre;
    const TSurfaceSet surfaces = MakeSurfaces(surf, TSurfaceSettings{}, threads);
    WriteSurfaceFiles(sysDir, surfaces);
    clock.Done("surfaces");
    WritePalettes(sysDir);
    clock.Done("palettes");

    // Summary.
    std::map<std::string, int> perLobe;
    std::map<int, int> perArea;
    for (const TSysVoxel& v : voxels) {
        ++perLobe[v.Lobe];
        ++perArea[v.Area];
    }
    std::printf("System data in %s\n", sysDir.c_str());
    std::printf("  voxels: %zu;", voxels.size());
    for (const auto& [lobe, n] : perLobe) std::printf(" %s %d,", lobe.c_str(), n);
    std::printf("\n  Brodmann areas (%zu):", perArea.size());
    for (const auto& [a, n] : perArea) std::printf(" %d:%d", a, n);
    std::printf("\n  electrodes: %zu positions, kept 316/71/21, dropped %zu:", all.size(), sets.Dropped.size());
    for (const auto& n : sets.Dropped) std::printf(" %s", n.c_str());
    std::printf("\n  sphere twins turned to a free name-grid cell: %d (21), %d (71), %d (316)", turned["21"],
                turned["71"], turned["316"]);
    std::printf("\n  scalp sphere: centre (%.1f, %.1f, %.1f) mm, radius %.1f mm, rms residual %.1f mm\n", fit.Centre.x,
                fit.Centre.y, fit.Centre.z, fit.Radius, fit.RmsResidual);
    std::printf("  voxels moved inside 0.98 of the brain shell: %d (deepest at %.3f of its radius)\n", moved, deepest);
    std::printf("  lead field: 316 x %zu, %.4g .. %.4g V per A·m\n", lf.size() / 316, double(*lo), double(*hi));
    std::printf("  MRI: T1 class centres CSF %.0f, grey %.0f, white %.0f\n", mri.CsfLevel, mri.GreyLevel,
                mri.WhiteLevel);
    PrintSurfaceSummary(stdout, surfaces);
    clock.Print();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stomira_sysdata: %s\n", e.what());
        return 1;
    }
}
