#pragma once
// The explorer with its real image views on a scratch system folder linking
// the generated system files, one random source image as a series of one
// frame, the montage and the slice viewer shown; and that random image.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "uEEGsignals.h"
#include "uInitDir01.h"
#include "uSliceViewer.h"
#include "uStructPM06.h"
#include "uTOMIRAexplorer.h"
#include "uViewFactory.h"

inline std::vector<float> RandomImage(unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> n(0, 1);
    std::vector<float> image(VoxelCount);
    for (float& a : image) a = n(gen);
    return image;
}

struct TExplorer {
    TBenchFolder folder{"stomira-bench-imageviews-sys"};
    TImageViewFactory views;
    TMainTOMIRAForm* w = nullptr;
    bool ok = false;
    TExplorer() {
        // A scratch folder linking the generated system files: the settings
        // files the views write replace a link, never a generated file.
        const std::string generated = STOMIRA_SYSDATA_DIR;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(generated, ec))
            if (e.is_regular_file()) std::filesystem::create_symlink(e.path(), folder.path + e.path().filename().string(), ec);
        if (ec || !std::filesystem::exists(folder.path + "NewSkinT.asc")) return;
        SysDir = folder.path;
        LoadAtlasTable();
        w = CreateExplorerWindows(views);
        w->FormActivate();
        auto& d = w->SliceViewer->Data;
        AllocMatrix(1, VoxelCount, d.ImageSeries);
        const std::vector<float> image = RandomImage(3);
        std::copy(image.begin(), image.end(), d.ImageSeries.Items[0]);
        AllocVector(3 * VoxelCount, d.CurrentImage);
        w->Session.TMFileName = "bench.spinv";
        w->EEGsignals->Mark1X = 60;
        w->EEGsignals->Mark1Frame = 1;
        w->AllAxialSlices->SetNormalState();
        w->SliceViewer->SetNormalState();
        ok = true;
    }
};

inline TExplorer& Explorer() {
    static TExplorer e;
    return e;
}
