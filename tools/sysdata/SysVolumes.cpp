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
#include "SysGrid.h"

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

TMriSummary WriteMriTemplates(const std::string& sysDir, const TByteVolume& t1Src, const TByteVolume& brainSrc,
                              int threads) {
    const TGrid grid = SystemGrid();
    const TFloatVolume t1 = FloatsOnGrid(t1Src, grid), brain = FloatsOnGrid(brainSrc, grid);
    const TTissueClasses classes = ClassifyTissues(t1, brain);
    const std::array<double, 3> centre = {classes.Csf, classes.Grey, classes.White};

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
    WriteBytes(sysDir + "MNI152T1.raw", Smooth(t1, grid, 1.5, threads));
    WriteBytes(sysDir + "MNI152T2.raw", Smooth(t2, grid, 1.5, threads));
    WriteBytes(sysDir + "MNI152PD.raw", Smooth(pd, grid, 1.5, threads));
    WriteBytes(sysDir + "MNI305.raw", Smooth(t1, grid, 2.5, threads));
    return {centre[0], centre[1], centre[2]};
}
