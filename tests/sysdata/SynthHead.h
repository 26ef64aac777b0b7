#pragma once
// A small synthetic head for the surface pipeline: an ellipsoid skin with a
// nose in front, a skull layer, and an ellipsoid brain of grey and white
// matter split at the midline, with two CSF-filled sulci; AAL label 1 on
// the left, 2 on the right; cortical voxels on a 5 mm grid; electrodes
// 0.5 mm outside the skin over the upper head.
#include "SysSurfaces.h"

struct TSynthHead {
    TSurfaceInputs Inputs;
    TVec3 NoseTip;
    double SkinAxes[3];  // x, y, z semi-axes of the skin ellipsoid (centre at the origin)
};
const TSynthHead& SynthHead();
