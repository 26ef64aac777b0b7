/*
 * Lists every target once, with its corpus folder name, description, entry point and seed maker.
 * The seed program and any lookup by name walk this same table.
 */
#include "FuzzTargetList.h"

const std::vector<TFuzzTarget>& FuzzTargets() {
    // A function-local static: it is built on the first call, only once even across threads, and
    // kept for the program's life, so returned references and pointers stay valid.
    static const std::vector<TFuzzTarget> targets = {
        {"eeg_text", "EEG/ERP text", FuzzEegText, SeedsEegText},
        {"eeg_binary", "EEG/ERP float32 (.eegb, .erpb)", FuzzEegBinary, SeedsEegBinary},
        {"spinv", "transformation matrix (.spinv)", FuzzSpinv, SeedsSpinv},
        {"roispinv", "ROI transformation matrix (.ROIspinv)", FuzzRoiSpinv, SeedsRoiSpinv},
        {"crss", "cross-spectra (.crss)", FuzzCrss, SeedsCrss},
        {"crs_old", "old cross-spectra (.crs)", FuzzOldCrs, SeedsOldCrs},
        {"tvcrss", "time-varying cross-spectra (.tvcrss)", FuzzTvCrss, SeedsTvCrss},
        {"bands", "user band file", FuzzBands, SeedsBands},
        {"stmx", "source images (.stmx)", FuzzStmx, SeedsStmx},
        {"electrodes", "electrode coordinates (.sxyz, .xyz)", FuzzElectrodes, SeedsElectrodes},
        {"landmarks", "landmark file", FuzzLandmarks, SeedsLandmarks},
        {"rois", "ROI seed files and user ROI tables", FuzzRois, SeedsRois},
        {"voxel_table", "voxel table", FuzzVoxelTable, SeedsVoxelTable},
        {"sysdata", "template electrodes, system landmarks, template lead field, area list", FuzzSysData,
         SeedsSysData},
    };
    return targets;
}

// Exact, case-sensitive match on the folder name, returning nullptr when none matches; for
// example, "crs" finds nothing because the old reader's folder is "crs_old".
const TFuzzTarget* FindFuzzTarget(const std::string& Name) {
    for (const TFuzzTarget& t : FuzzTargets())
        if (Name == t.Name) return &t;
    return nullptr;
}
