// Template volumes: reading the packaged NIfTI files and writing the seven
// MRI templates of the slice viewer.
//
// "Colin27T1.raw" is the Colin27 T1 head itself. The other contrasts are
// derived from it, since no packaged source exists: the brain (non-zero in the
// brain-extracted Colin27) is split into CSF, grey and white matter by
// three-class k-means on the T1 intensities, and each contrast maps the T1
// intensity piecewise linearly through the class centres to its own levels
// (T2: CSF 220, grey 140, white 90; PD: CSF 200, grey 170, white 145); outside
// the brain T2 is 0.55 and PD 0.6 of the T1 value. The MNI152 slots are these
// volumes smoothed by a Gaussian of sigma 1.5 mm, "MNI305.raw" the T1 smoothed
// by sigma 2.5 mm.
//
// Files are 181 x 217 x 181 bytes, x fastest, cell (xi, yi, zi) (1-based) at
// MNI (xi - 91, yi - 127, zi - 73); cells beyond the source volume are 0.
#include <nifti1_io.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "NumRound.h"
#include "SafeOutput.h"
#include "SysData.h"

TByteVolume ReadTemplateVolume(const std::string& fileName) {
    nifti_set_debug_level(0);
    std::unique_ptr<nifti_image, void (*)(nifti_image*)> nim(nifti_image_read(fileName.c_str(), 1), nifti_image_free);
    if (!nim) throw std::runtime_error("Can't read " + fileName);
    if (nim->nx != VolNx || nim->ny != VolNy || nim->nz != VolNz || nim->nvox != static_cast<int64_t>(VolCells) ||
        nim->datatype != DT_UINT8 || !nim->data)
        throw std::runtime_error(fileName + ": not an 8-bit 181 x 217 x 181 volume");
    const mat44& m = nim->sform_code > 0 ? nim->sto_xyz : nim->qto_xyz;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            if (std::fabs(m.m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-4f)
                throw std::runtime_error(fileName + ": not on the 1 mm MNI grid");
        if (std::fabs(m.m[r][3] - NiftiOrigin[r]) > 1e-3f)
            throw std::runtime_error(fileName + ": voxel (0, 0, 0) is not at MNI (-90, -125, -71)");
    }
    // Scaled data would not be the stored labels or grey levels.
    if (nim->scl_slope != 0 && (nim->scl_slope != 1 || nim->scl_inter != 0))
        throw std::runtime_error(fileName + ": scaled intensities");
    TByteVolume v;
    const auto* p = static_cast<const uint8_t*>(nim->data);
    v.V.assign(p, p + VolCells);
    return v;
}

namespace {

using TFloatVolume = std::vector<float>;  // on the system grid

// Resamples a source volume onto the system grid (a shift by whole voxels).
TFloatVolume ToSystemGrid(const TByteVolume& src) {
    TFloatVolume out(VolCells, 0.0f);
    for (int zi = 1; zi <= VolNz; ++zi)
        for (int yi = 1; yi <= VolNy; ++yi)
            for (int xi = 1; xi <= VolNx; ++xi)
                out[(size_t(zi - 1) * VolNy + (yi - 1)) * VolNx + (xi - 1)] = src.AtMni(xi - 91, yi - 127, zi - 73);
    return out;
}

// Separable Gaussian, zero beyond the volume.
TFloatVolume Smooth(const TFloatVolume& in, double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& w : k) w /= sum;
    TFloatVolume a = in, b(VolCells);
    const size_t stride[3] = {1, size_t(VolNx), size_t(VolNx) * VolNy};
    const int len[3] = {VolNx, VolNy, VolNz};
    for (int axis = 0; axis < 3; ++axis) {
        for (int z = 0; z < VolNz; ++z)
            for (int y = 0; y < VolNy; ++y)
                for (int x = 0; x < VolNx; ++x) {
                    const int pos[3] = {x, y, z};
                    const size_t c = (size_t(z) * VolNy + y) * VolNx + x;
                    double s = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        const int q = pos[axis] + i;
                        if (q < 0 || q >= len[axis]) continue;
                        s += k[i + radius] * a[c + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(stride[axis])];
                    }
                    b[c] = static_cast<float>(s);
                }
        std::swap(a, b);
    }
    return a;
}

void WriteBytes(const std::string& fileName, const TFloatVolume& v) {
    std::vector<uint8_t> bytes(VolCells);
    for (size_t i = 0; i < VolCells; ++i)
        bytes[i] = static_cast<uint8_t>(std::clamp<long double>(RoundHalfEvenE(v[i]), 0, 255));
    TSafeOutputFile out(fileName);
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

// Piecewise-linear map through (level[i], target[i]), constant beyond the ends.
float MapThrough(float x, const std::array<double, 3>& level, const std::array<double, 3>& target) {
    if (x <= level[0]) return static_cast<float>(target[0]);
    for (int i = 1; i < 3; ++i)
        if (x <= level[i]) {
            const double f = (x - level[i - 1]) / (level[i] - level[i - 1]);
            return static_cast<float>(target[i - 1] + f * (target[i] - target[i - 1]));
        }
    return static_cast<float>(target[2]);
}

}  // namespace

TMriSummary WriteMriTemplates(const std::string& sysDir, const TByteVolume& t1Src, const TByteVolume& brainSrc) {
    const TFloatVolume t1 = ToSystemGrid(t1Src), brain = ToSystemGrid(brainSrc);

    // Three-class k-means on the brain's T1 intensities (histogram based).
    std::array<double, 256> hist{};
    double total = 0;
    for (size_t i = 0; i < VolCells; ++i)
        if (brain[i] > 0) {
            hist[static_cast<int>(t1[i])] += 1;
            total += 1;
        }
    if (total == 0) throw std::runtime_error("empty brain mask");
    auto percentile = [&](double p) {
        double acc = 0;
        for (int g = 0; g < 256; ++g)
            if ((acc += hist[g]) >= p * total) return double(g);
        return 255.0;
    };
    std::array<double, 3> centre = {percentile(0.1), percentile(0.5), percentile(0.9)};
    for (int iter = 0; iter < 100; ++iter) {
        std::array<double, 3> sum{}, n{};
        for (int g = 0; g < 256; ++g) {
            int best = 0;
            for (int c = 1; c < 3; ++c)
                if (std::fabs(g - centre[c]) < std::fabs(g - centre[best])) best = c;
            sum[best] += g * hist[g];
            n[best] += hist[g];
        }
        for (int c = 0; c < 3; ++c)
            if (n[c] > 0) centre[c] = sum[c] / n[c];
    }
    std::sort(centre.begin(), centre.end());
    if (!(centre[0] < centre[1] && centre[1] < centre[2])) throw std::runtime_error("tissue classes not separable");

    auto derive = [&](const std::array<double, 3>& target, double outside) {
        TFloatVolume v(VolCells);
        for (size_t i = 0; i < VolCells; ++i)
            v[i] = brain[i] > 0 ? MapThrough(t1[i], centre, target) : static_cast<float>(outside * t1[i]);
        return v;
    };
    const TFloatVolume t2 = derive({220, 140, 90}, 0.55), pd = derive({200, 170, 145}, 0.6);

    WriteBytes(sysDir + "Colin27T1.raw", t1);
    WriteBytes(sysDir + "Colin27T2.raw", t2);
    WriteBytes(sysDir + "Colin27PD.raw", pd);
    WriteBytes(sysDir + "MNI152T1.raw", Smooth(t1, 1.5));
    WriteBytes(sysDir + "MNI152T2.raw", Smooth(t2, 1.5));
    WriteBytes(sysDir + "MNI152PD.raw", Smooth(pd, 1.5));
    WriteBytes(sysDir + "MNI305.raw", Smooth(t1, 2.5));
    return {centre[0], centre[1], centre[2]};
}
