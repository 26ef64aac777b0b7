/*
 * Builds the synthetic system folder the transformation-matrix tests run on, and reads back and
 * checks what those tests produce. The constructor places the template electrodes on a cap of
 * radius 95 around Centre and keeps the 6239 grid points nearest Centre as voxels. It fills Lead
 * with one row per template electrode of 3 × 6239 values, then writes both the electrode file and
 * the lead field file into the folder, so any later change to Lead needs RewriteLeadField before
 * it is read again. User and subset electrode files are placed around the template's centroid
 * rather than around Centre. CountMislocalised maps every unit dipole through a read-back matrix,
 * in parallel, and counts the images that peak away from their voxel.
 */
#include "SynthSystem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "BinaryInput.h"
#include "uInitDir01.h"
#include "uTmxParallel.h"

// Point i gets z = 1 − (1 − zMin)(i + 0.5)/n, evenly spaced in z, and an angle that grows by the
// golden angle each step plus turn. With n = 2 and zMin = −0.45 this gives z = 0.6375 and −0.0875;
// a different turn rotates the whole set about the z axis.
std::vector<TXyz> CapDirections(int n, double zMin, double turn) {
    // A Fibonacci spiral over the cap: even coverage, no two points in the
    // same direction.
    std::vector<TXyz> d;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - (1.0 - zMin) * (i + 0.5) / n;
        // The max keeps rounding from producing a tiny negative under the square root when z is
        // close to ±1.
        const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double phi = golden * i + turn;
        d.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    return d;
}

// The layout is the count on its own line, then one line per point with x, y, z and a label E1,
// E2, …, each line ended by CRLF; %.17g prints enough digits for every double to read back
// unchanged.
void WriteElectrodeFile(const std::string& fileName, const std::vector<TXyz>& xyz) {
    std::string text = std::to_string(xyz.size()) + "\r\n";
    char buf[128];
    int k = 0;
    for (const auto& p : xyz) {
        std::snprintf(buf, sizeof buf, " %.17g %.17g %.17g E%d\r\n", p.x, p.y, p.z, ++k);
        text += buf;
    }
    WriteTextFile(fileName, text);
}

TSynthSystem::TSynthSystem(int N1) {
    for (const auto& d : CapDirections(N1, -0.45))
        Template.push_back({Centre[0] + Radius * d.x, Centre[1] + Radius * d.y, Centre[2] + Radius * d.z});
    // The 6239 points of a 5 mm grid nearest to the centre.
    std::vector<std::array<int, 3>> g;
    // 29³ = 24389 candidates from −14 to 14 steps; the stable sort by squared distance keeps loop
    // order among equal distances, so the points cut off at 6239 are the same on every run.
    for (int x = -14; x <= 14; ++x)
        for (int y = -14; y <= 14; ++y)
            for (int z = -14; z <= 14; ++z) g.push_back({x, y, z});
    std::stable_sort(g.begin(), g.end(), [](const auto& a, const auto& b) {
        return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    });
    g.resize(6239);
    for (const auto& p : g) Voxels.push_back({Centre[0] + 5.0 * p[0], Centre[1] + 5.0 * p[1], Centre[2] + 5.0 * p[2]});
    // 18717 = 3 × 6239: voxel v owns columns 3v, 3v+1 and 3v+2 of each row, its x, y and z dipole
    // components.
    Lead.resize(static_cast<size_t>(N1) * 18717);
    for (int e = 0; e < N1; ++e)
        for (int v = 0; v < 6239; ++v) {
            const double dx = Template[e].x - Voxels[v].x, dy = Template[e].y - Voxels[v].y,
                         dz = Template[e].z - Voxels[v].z;
            // Each component is 1000·d/r³ for the electrode's offset d: an electrode 100 mm
            // straight above a voxel gives dz = 100, r³ = 10⁶, so 0.1 in the z component and 0 in
            // the others.
            const double r3 = std::pow(dx * dx + dy * dy + dz * dz, 1.5);
            float* out = &Lead[static_cast<size_t>(e) * 18717 + 3 * v];
            out[0] = static_cast<float>(1000.0 * dx / r3);
            out[1] = static_cast<float>(1000.0 * dy / r3);
            out[2] = static_cast<float>(1000.0 * dz / r3);
        }
    WriteElectrodeFile(File("QuibMNI-316-electrodes.sxyz"), Template);
    RewriteLeadField();
}

void TSynthSystem::RewriteLeadField() const { WriteFloatFile(File("AllExesIn1.res"), Lead); }

// The plain mean of the template positions; since the cap reaches only down to z = −0.45, the
// centroid lies above Centre in z.
std::array<double, 3> TSynthSystem::Centroid() const {
    std::array<double, 3> c{0, 0, 0};
    for (const auto& p : Template) {
        c[0] += p.x; c[1] += p.y; c[2] += p.z;
    }
    for (auto& v : c) v /= static_cast<double>(Template.size());
    return c;
}

std::string TSynthSystem::WriteUserElectrodes(const std::string& name, int ne, double turn) const {
    const auto c = Centroid();
    std::vector<TXyz> xyz;
    int k = 0;
    for (const auto& d : CapDirections(ne, -0.3, turn)) {
        // The radius cycles through 85 + 3·((7k) mod 5): 85, 91, 97, 88, 94 mm for k = 0 to 4,
        // then repeats.
        const double r = 85.0 + 3.0 * ((k++ * 7) % 5);
        xyz.push_back({c[0] + r * d.x, c[1] + r * d.y, c[2] + r * d.z});
    }
    WriteElectrodeFile(File(name), xyz);
    return File(name);
}

std::string TSynthSystem::WriteTemplateSubset(const std::string& name, const std::vector<int>& rows,
                                              double scale) const {
    const auto c = Centroid();
    std::vector<TXyz> xyz;
    for (int r : rows) {
        // rows are 1-based, so r − 1 indexes Template; a scale of 1 writes the template positions
        // themselves.
        const TXyz& p = Template[static_cast<size_t>(r - 1)];
        xyz.push_back({c[0] + scale * (p.x - c[0]), c[1] + scale * (p.y - c[1]), c[2] + scale * (p.z - c[2])});
    }
    WriteElectrodeFile(File(name), xyz);
    return File(name);
}

// The first two floats are the voxel and electrode counts, rounded to int; a file of fewer than
// two floats yields zero counts and an empty T.
TTmxFile ReadTmxFile(const std::string& fileName) {
    TTmxFile f;
    const std::vector<float> all = ReadFloatFile(fileName);
    if (all.size() < 2) return f;
    f.Voxels = static_cast<int>(std::lround(all[0]));
    f.Electrodes = static_cast<int>(std::lround(all[1]));
    f.T.assign(all.begin() + 2, all.end());
    return f;
}

int CountMislocalised(const TTmxFile& F, const TMatrixE& K, double tol, int& firstBad) {
    const int NE = F.Electrodes, N = F.Voxels, S = 3 * N;
    std::vector<double> T(F.T.begin(), F.T.end());
    // Kt transposes K so that each source column's NE values are contiguous; K.Items is indexed
    // from 0 here.
    std::vector<double> Kt(static_cast<size_t>(S) * NE);  // column s of K as a row
    for (int e = 0; e < NE; ++e)
        for (int s = 0; s < S; ++s) Kt[static_cast<size_t>(s) * NE + e] = static_cast<double>(K.Items[e][s]);
    std::atomic<int> bad{0};
    std::atomic<int> first{S};
    ParallelRanges(S, 16, [&](int64_t s0, int64_t s1) {
        std::vector<double> power(static_cast<size_t>(N));
        for (int64_t s = s0; s < s1; ++s) {
            const double* phi = &Kt[static_cast<size_t>(s) * NE];
            for (int u = 0; u < N; ++u) {
                double p = 0;
                for (int c = 0; c < 3; ++c) {
                    const double* t = &T[static_cast<size_t>(3 * u + c) * NE];
                    double j = 0;
                    for (int e = 0; e < NE; ++e) j += t[e] * phi[e];
                    p += j * j;
                }
                power[static_cast<size_t>(u)] = p;
            }
            // Column s belongs to voxel s/3: s = 7 is voxel 2's third component.
            const int v = static_cast<int>(s / 3);
            const double pv = power[static_cast<size_t>(v)];
            const double pmax = *std::max_element(power.begin(), power.end());
            if (pv < pmax * (1 - tol)) {
                ++bad;
                int f = first.load();
                // compare_exchange_weak reloads f when it fails, so the loop only ends once first
                // holds s or something smaller, and first keeps the smallest bad column across
                // threads.
                while (s < f && !first.compare_exchange_weak(f, static_cast<int>(s))) {}
            }
        }
    });
    // firstBad is S when no column was mislocalised, since first starts at S.
    firstBad = first.load();
    return bad.load();
}
