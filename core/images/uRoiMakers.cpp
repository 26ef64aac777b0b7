/*
 * Builds a set of ROIs as one job, from seeds, from lists of area indexes or from a user table,
 * and writes it out. Each entry point checks that no output would replace an input and then clears
 * the shared job state through a guard that also clears it at exit. It then fills RoiOfVoxel,
 * RoiCentroids and RoiSeeds. RunPipeline optionally reads a voxel transformation matrix and
 * averages it over each ROI before writing the centroid list, the "-ROI.csv" table, the mask image
 * and the ".ROIspinv" file as one result.
 */
#include "uRoiMakers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "FileNames.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "StmxErrors.h"
#include "uEEG2Tmx15.h"
#include "uInitDir01.h"

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// Clears the job state on entry and again on exit, even when the job throws.
struct TJobStateGuard {
    TJobStateGuard() { FreeRoiJobState(); }
    ~TJobStateGuard() { FreeRoiJobState(); }
};

std::vector<std::string> OutputNames(const std::string& OutBase, bool withMatrix) {
    // The order matters: RunPipeline writes outs[0] as the centroid list and outs[3] as the
    // matrix.
    std::vector<std::string> names = {ChangeFileExt(OutBase, "-ROIcentroids.txt"), ChangeFileExt(OutBase, "-ROI.csv"),
                                      ChangeFileExt(OutBase, "-ROI.stmx")};
    if (withMatrix) names.push_back(ChangeFileExt(OutBase, ".ROIspinv"));
    return names;
}

// No output may replace an input of the job (or the voxel table), nor a
// file that may not be replaced: refused before anything is written.
void CheckOutputs(const std::string& OutBase, const std::string& input, const std::string& spinvFile) {
    if (OutBase.empty()) throw StmxRefusal("Can't create file for ROIs");
    for (const std::string& out : OutputNames(OutBase, !spinvFile.empty())) {
        // The voxel table is protected as well, because WriteRoiCsv copies from it.
        for (const std::string& in : {input, spinvFile, SysDir + VoxelTableName})
            if (!in.empty() && SameFilePath(out, in))
                throw StmxRefusal("The output " + out + " would replace the input " + in);
        if (const std::string why = ReplaceRefusal(out); !why.empty()) throw StmxRefusal(CantWriteMessage(out, why));
    }
}

// Nearest seed of a point; the first seed wins a tie. Returns the squared
// distance too.
int32_t NearestSeed(const float* p, long double& best) {
    // Returns 0 when there are no seeds; a strict < keeps the first seed on a tie.
    best = 1e30L;
    int32_t found = 0;
    for (int32_t s = 1; s <= RoiSeeds.Rows; ++s) {
        const float* q = RoiSeeds.Row(s);
        long double dx = static_cast<long double>(p[0]) - q[0];
        long double dy = static_cast<long double>(p[1]) - q[1];
        long double dz = static_cast<long double>(p[2]) - q[2];
        long double d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            found = s;
        }
    }
    return found;
}

// Each point (row of Points) gets its nearest voxel as the only voxel of ROI
// t; two points on one voxel end the job.
void AssignSingleVoxels(const TMatrix& Points) {
    AllocIntVector(VoxelCount, RoiOfVoxel);
    FillIntVector(RoiOfVoxel, 0);
    for (int32_t t = 1; t <= Points.Rows; ++t) {
        LetScopeEventsRun();
        int32_t v = NearestVoxel(Points[t][1], Points[t][2], Points[t][3]);
        // Each row must land on its own voxel. For example, if points 1 and 3 are both nearest to
        // voxel 42, the job aborts naming 1 and 3.
        if (RoiOfVoxel[v] > 0)
            throw StmxError("Aborting! Voxel# " + Int(v) + " shared by two ROIs: " + Int(RoiOfVoxel[v]) + " and " +
                            Int(t));
        RoiOfVoxel[v] = t;
    }
}

// Radius < 0: no limit.
void AssignToNearestSeed(long double Radius) {
    // Compared with the squared distance: with a radius of 10, a voxel 12 away (144 > 100) gets no
    // ROI, while one exactly 10 away is kept.
    const long double r2 = Radius * Radius;
    AllocIntVector(VoxelCount, RoiOfVoxel);
    for (int32_t v = 1; v <= VoxelCount; ++v) {
        if (v % 64 == 0) LetScopeEventsRun();
        long double best;
        int32_t s = NearestSeed(VoxelXyz.Row(v), best);
        RoiOfVoxel[v] = (Radius >= 0 && best > r2) ? 0 : s;
    }
    // Throws if any seed won no voxel, for example a duplicate seed that always loses the tie, or
    // a radius too small to reach any voxel.
    ComputeRoiCentroids(RoiSeeds.Rows);
}

// Reads and checks everything the outputs need, then writes them.
void RunPipeline(const std::string& SpinvFile, const std::string& OutBase) {
    // The matrix is read and reduced before anything is written; it must also come before
    // WriteRoiCsv, which overwrites RoiOfVoxel with the centroid marks.
    if (!SpinvFile.empty()) {
        ReadSourceTransfMatrix(SpinvFile);
        LetScopeEventsRun();
        BuildRoiTransfMatrix();
    }
    std::vector<std::string> outs = OutputNames(OutBase, !SpinvFile.empty());
    // The files are one result: all of them, or none.
    AsOneResult([&] {
        PlanResultTargets(outs);
        LetScopeEventsRun();
        WriteRoiCentroids(outs[0]);
        LetScopeEventsRun();
        WriteRoiCsv(OutBase);
        LetScopeEventsRun();
        std::string why;
        if (!SpinvFile.empty() && !WriteTransfMatrixSingle(outs[3], RoiTransfMatrix, &why)) throw StmxError(why);
    });
}

void SeedMaker(TProgress& progress, const std::string& SeedFile, const std::string& SpinvFile,
               const std::string& OutBase, int mode, long double Radius) {
    const TEventsScope events(progress);
    // Checked before the outputs so that a missing table is reported first.
    VoxelTableLine(1);  // throws when the table is not loaded
    CheckOutputs(OutBase, SeedFile, SpinvFile);
    TJobStateGuard guard;
    ReadRoiSeeds(SeedFile);
    // Mode 0 assigns single voxels, mode 1 the nearest seed and mode 2 the nearest seed within
    // Radius.
    if (mode == 0)
        AssignSeedVoxels();
    else if (mode == 1)
        AssignNearestSeed();
    else
        AssignWithinRadius(Radius);
    RunPipeline(SpinvFile, OutBase);
}

}  // namespace

void AssignSeedVoxels() {
    AssignSingleVoxels(RoiSeeds);
    // Each centroid is the coordinate of the ROI's single voxel, not of its seed;
    // AssignSingleVoxels gives every ROI exactly one voxel or throws.
    AllocMatrix(RoiSeeds.Rows, 3, RoiCentroids);
    for (int32_t v = 1; v <= VoxelCount; ++v)
        if (int32_t r = RoiOfVoxel[v]; r > 0)
            for (int c = 1; c <= 3; ++c) RoiCentroids[r][c] = VoxelXyz[v][c];
}

void AssignNearestSeed() { AssignToNearestSeed(-1); }

void AssignWithinRadius(long double Radius) { AssignToNearestSeed(Radius); }

void ReadSourceTransfMatrix(const std::string& SpinvFile) {
    TMatrix m;
    ReadTransfMatrixChecked(SpinvFile, m);
    // There are three rows per voxel; 6239 voxels need 18717 rows.
    if (m.Rows != 3 * VoxelCount)
        throw StmxError("Transformation matrix " + SpinvFile + " is for " + Int(m.Rows / 3) + " voxels; " +
                        Int(VoxelCount) + " are required");
    SourceTransfMatrix = std::move(m);
}

// Row 3(r-1)+c of the result is the mean of rows 3(v-1)+c of the source over the member voxels v.
// For example, with members 5 and 9 and c = 2, it is 0.5 times (row 14 + row 26).
void BuildRoiTransfMatrix() {
    const int32_t m = NumRois();
    const int32_t ne = SourceTransfMatrix.Cols;
    if (SourceTransfMatrix.Rows != 3 * VoxelCount || RoiOfVoxel.Count != VoxelCount)
        throw DimensionError("BuildRoiTransfMatrix: source matrix or ROI assignment missing");
    // Each voxel belongs to one ROI, so the averaging operator is applied as
    // lists of members: the same sums as the full product, without its zeros.
    std::vector<std::vector<int32_t>> members(static_cast<size_t>(m) + 1);
    for (int32_t v = 1; v <= VoxelCount; ++v)
        if (int32_t r = RoiOfVoxel[v]; r >= 1 && r <= m) members[static_cast<size_t>(r)].push_back(v);
    TMatrix out;
    AllocMatrix(3 * m, ne, out);
    std::vector<long double> acc(static_cast<size_t>(ne));
    for (int32_t r = 1; r <= m; ++r) {
        LetScopeEventsRun();
        const auto& list = members[static_cast<size_t>(r)];
        // The weight is rounded to float, the same value BuildRoiMatrix stores, and is then
        // accumulated in long double; an empty ROI gets zero rows.
        const long double w = list.empty() ? 0.0L : static_cast<float>(1.0L / static_cast<long double>(list.size()));
        for (int c = 1; c <= 3; ++c) {
            std::fill(acc.begin(), acc.end(), 0.0L);
            for (int32_t v : list) {
                const float* row = SourceTransfMatrix.Row(3 * (v - 1) + c);
                for (int32_t e = 0; e < ne; ++e) acc[static_cast<size_t>(e)] += w * row[e];
            }
            float* dst = out.Row(3 * (r - 1) + c);
            for (int32_t e = 0; e < ne; ++e) dst[e] = static_cast<float>(acc[static_cast<size_t>(e)]);
        }
    }
    RoiTransfMatrix = std::move(out);
}

void MakeRoisSingleVoxel(TProgress& Progress, const std::string& SeedFile, const std::string& SpinvFile,
                         const std::string& OutBase) {
    SeedMaker(Progress, SeedFile, SpinvFile, OutBase, 0, 0);
}

void MakeRoisNearestSeed(TProgress& Progress, const std::string& SeedFile, const std::string& SpinvFile,
                         const std::string& OutBase) {
    SeedMaker(Progress, SeedFile, SpinvFile, OutBase, 1, 0);
}

void MakeRoisRadius(TProgress& Progress, const std::string& SeedFile, const std::string& SpinvFile,
                    const std::string& OutBase, long double Radius) {
    // The form !(Radius > 0) also rejects NaN.
    if (!(Radius > 0) || !std::isfinite(Radius)) throw StmxError("Incorrect radius");
    SeedMaker(Progress, SeedFile, SpinvFile, OutBase, 2, Radius);
}

void MakeRoisFromBrodmannAreas(TProgress& Progress, int32_t NumRois, const std::vector<TAreaSet>& Sets,
                               bool SingleVoxel, const std::string& SpinvFile, const std::string& OutBase) {
    const TEventsScope events(Progress);
    VoxelTableLine(1);
    if (NumRois < 1) throw StmxError("Set number of ROIs to some value greater than zero");
    if (NumRois > MaxRois) throw StmxError("Too many ROIs. MaxRois=" + Int(MaxRois) + ". Aborting.");
    if (Sets.size() < static_cast<size_t>(NumRois))
        throw DimensionError("MakeRoisFromBrodmannAreas: fewer area sets than ROIs");
    CheckOutputs(OutBase, std::string(), SpinvFile);
    TJobStateGuard guard;
    AllocIntVector(VoxelCount, RoiOfVoxel);
    for (int32_t v = 1; v <= VoxelCount; ++v) {
        // Voxels with negative x use the area number plus 47. For example, area 17 gives index 64
        // at x = -10 and 17 at x = 10; the first set that contains the index claims the voxel.
        const int32_t index = VoxelBA[v] + (VoxelXyz[v][1] >= 0 ? 0 : 47);
        RoiOfVoxel[v] = 0;
        if (index < 0 || index > 255) continue;
        for (int32_t r = 1; r <= NumRois; ++r)
            if (Sets[static_cast<size_t>(r - 1)].test(static_cast<size_t>(index))) {
                RoiOfVoxel[v] = r;
                break;
            }
    }
    // Throws if any set claimed no voxel; voxels claimed by none are left with 0.
    ComputeRoiCentroids(NumRois);
    AllocMatrix(NumRois, 3, RoiSeeds);
    // The seeds become the centroids, so NumRois() equals the requested count; with SingleVoxel,
    // each ROI shrinks to the voxel nearest its mean while the centroids stay the means.
    CopyMatrix(RoiSeeds, RoiCentroids);
    if (SingleVoxel) AssignSingleVoxels(RoiSeeds);
    RunPipeline(SpinvFile, OutBase);
}

void MakeRoisFromUserCsv(TProgress& Progress, const std::string& CsvFile, const std::string& SpinvFile,
                         const std::string& OutBase) {
    const TEventsScope events(Progress);
    // The transformation matrix is required here, unlike in the other makers, where it is
    // optional.
    if (SpinvFile.empty()) throw StmxError("Can't read input file with sTOMIRA transformation matrix");
    CheckOutputs(OutBase, CsvFile, SpinvFile);
    TJobStateGuard guard;
    ReadUserRoiCsv(CsvFile);
    RunPipeline(SpinvFile, OutBase);
}
