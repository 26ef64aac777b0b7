// Electrode coordinate files (".sxyz", ".xyz") through the registration and
// the lead field, landmark files through the registration, and the system
// files of the head model: the template electrodes, the system landmarks,
// the template lead field and the Brodmann-area list.
#include <filesystem>

#include "FuzzTargetList.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "uElectrodeFiles.h"
#include "uInitDir01.h"
#include "uMakeLeadField1.h"
#include "uROI01.h"
#include "uRegisterElectrodes.h"

namespace {

// A fixed landmark file: a count line, then x y z and a name for each of the five points, with
// CRLF endings. It pairs with fuzzed electrodes, so only one registration input is fuzzed at a
// time.
const char* const UserLandmarks = "5\r\n1 95 -35 nz\r\n0 -112 -20 Iz\r\n78 -18 -40 RPA\r\n-81 -22 -44 LPA\r\n2 -12 98 CZ\r\n";
// A fixed four-electrode file of the same form. It pairs with fuzzed landmarks and serves as the
// user electrodes when a system file is fuzzed.
const char* const UserElectrodes = "4\r\n-30 60 40 Fp1\r\n30 60 40 Fp2\r\n0 -20 95 Cz\r\n0 -90 30 Oz\r\n";

// The registration's outputs go to locals that are dropped after the call. The target only checks
// whether the call ends normally, with a StmxError, or with a failure.
void RegisterReal(TFuzzInput& In, const std::string& landmarks, const std::string& electrodes) {
    In.Step([&] {
        std::string final, goodness, partial;
        long double mean, worst;
        int32_t electrode;
        RegisterRealElectrodes(landmarks, electrodes, final, goodness, partial, mean, worst, electrode);
    });
}

// The old ".xyz" registration takes no landmarks; its outputs are dropped the same way.
void RegisterOld(TFuzzInput& In, const std::string& electrodes) {
    In.Step([&] {
        std::string final, goodness;
        long double mean, worst;
        int32_t electrode;
        RegisterOldXyzElectrodes(electrodes, final, goodness, mean, worst, electrode);
    });
}

// Decides in FuzzElectrodes whether the lead field runs. An unreadable file counts as 0, which
// passes the limit of 8, so MakeLeadField still gets the file and must answer with its own error.
int64_t CountElectrodesQuietly(const std::string& file) {
    try {
        return static_cast<int64_t>(ReadElectrodeLines(file).size());
    } catch (const StmxError&) {
        return 0;
    }
}

// The lead field goes into a local matrix that is freed with the step. The progress is a fresh
// local object, not FuzzProgress().
void LeadField(TFuzzInput& In, const std::string& electrodes) {
    In.Step([&] {
        THeadlessProgress progress;
        TMatrixE K;
        MakeLeadField(progress, electrodes, K);
    });
}

}  // namespace

// The first byte chooses engines bit by bit. For example, 7 runs both registrations and the lead
// field on "e.sxyz", and 13 (9 | 4) runs the old registration and the lead field on "e.xyz".
// ReadElectrodesE runs on every input, whatever the byte.
void FuzzElectrodes(TFuzzInput& In) {
    const uint8_t engines = In.Byte();  // 1 old registration, 2 registration, 4 lead field; 8 ".xyz"
    const std::string name = (engines & 8) ? "e.xyz" : "e.sxyz";
    In.WriteInput(name, In.FileBytes(64 * 1024, 2000));
    const std::string file = In.File(name);
    In.Step([&] {
        TMatrixE E;
        ReadElectrodesE(file, E);
    });
    if (engines & 1) RegisterOld(In, file);
    // The registration needs landmarks, so the fixed ones are written beside the fuzzed
    // electrodes.
    if (engines & 2) {
        In.WriteInput("l.sxyz", UserLandmarks);
        RegisterReal(In, In.File("l.sxyz"), file);
    }
    // The lead field of a few electrodes only: 18717 columns each.
    if ((engines & 4) && CountElectrodesQuietly(file) <= 8) LeadField(In, file);
}

// Stretched landmark content is capped at 100 lines, since a landmark file holds only a few
// points.
void FuzzLandmarks(TFuzzInput& In) {
    In.WriteInput("l.sxyz", In.FileBytes(64 * 1024, 100));
    In.WriteInput("e.sxyz", UserElectrodes);
    RegisterReal(In, In.File("l.sxyz"), In.File("e.sxyz"));
}

// One system file is fuzzed per run. For example, which = 6 gives 6 % 4 = 2, the template lead
// field.
void FuzzSysData(TFuzzInput& In) {
    const uint8_t which = In.Byte();  // % 4: template electrodes, system landmarks, lead field, area list
    namespace fs = std::filesystem;
    // A system folder of its own: the fuzzed file, links to the others.
    const std::string sys = In.File("sys/");
    fs::create_directories(sys);
    // The order of this array is the order the seeds' first byte selects in SeedsSysData: 0
    // electrodes, 1 landmarks, 2 lead field, 3 area list.
    const char* names[4] = {LeadFieldElectrodesFile, SysLandmarksFile, TemplateLeadFieldName, BrodmannListName.c_str()};
    const int fuzzed = which % 4;
    // Only the three files that are not fuzzed become links to the synthetic folder. The engines
    // thus see exactly one fuzzed system file beside valid ones.
    for (int i = 0; i < 4; ++i)
        if (i != fuzzed) fs::create_symlink(FuzzSysFolder() + names[i], sys + names[i]);
    // The 1 MiB cap holds a whole lead field of 12 electrodes: 12 × 18717 columns × 4 bytes =
    // 898416 bytes.
    const std::string bytes = In.FileBytes(1 << 20, 2000);
    In.WriteInput(std::string("sys/") + names[fuzzed], bytes);
    // The engines find their system data through these globals, so both point at the mixed folder
    // for the steps below.
    SysDir = ExeDir = sys;
    In.WriteInput("e.sxyz", UserElectrodes);
    In.WriteInput("l.sxyz", UserLandmarks);
    // Each case runs only the engines that read the fuzzed file. The template electrodes feed both
    // the old registration and the lead field.
    switch (fuzzed) {
        case 0:
            RegisterOld(In, In.File("e.sxyz"));
            LeadField(In, In.File("e.sxyz"));
            break;
        case 1:
            RegisterReal(In, In.File("l.sxyz"), In.File("e.sxyz"));
            break;
        case 2:
            LeadField(In, In.File("e.sxyz"));
            break;
        default:
            In.Step([] {
                TAreaSet set;
                ReadBrodmannAreaSet(set);
            });
    }
    // The links are no outputs; the folder goes with the run.
}

// The first byte of each seed is FuzzElectrodes' engine mask. The ".xyz" seed covers a blank line,
// a tab, a trailing space and a line without a name.
TFuzzSeeds SeedsElectrodes(const std::string& sysDir) {
    TFuzzSeeds seeds = {
        {"user-4", std::string{7} + RawFile(UserElectrodes)},
        {"xyz-3-blank-lines", std::string{9 | 4} + RawFile("3\n\n10 80 20 A\n\t-10 80 20 B \n0 0 100\n")},
    };
    if (!sysDir.empty()) {
        // The 22 lines are the count line and 21 electrodes. The mask 3 leaves out the lead field,
        // which more than 8 electrodes would skip anyway.
        const std::string t21 = FileHead(sysDir + "QuibMNI-21-electrodes.sxyz", 22);
        if (!t21.empty()) seeds.push_back({"generated-template-21", std::string{3} + RawFile(t21)});
    }
    return seeds;
}

TFuzzSeeds SeedsLandmarks(const std::string& sysDir) {
    // FuzzLandmarks reads no parameter byte, so the seed is the file content alone.
    TFuzzSeeds seeds = {{"user-landmarks", RawFile(UserLandmarks)}};
    if (!sysDir.empty()) {
        const std::string sys = FileHead(sysDir + SysLandmarksFile, 6);
        if (!sys.empty()) seeds.push_back({"generated-system-landmarks", RawFile(sys)});
    }
    return seeds;
}

TFuzzSeeds SeedsSysData(const std::string& sysDir) {
    // The 13 lines are the count line and the 12 electrodes of the synthetic template.
    const std::string templ = FileHead(FuzzSysFolder() + LeadFieldElectrodesFile, 13);
    std::string lf;
    // The 64 small floats vary with i. For example, i = 8 gives 8 × 1 − 100 = −92, which becomes
    // −0.092. StretchedBytes repeats them to exactly 12 electrodes × LeadFieldColumns floats × 4
    // bytes.
    for (int i = 0; i < 64; ++i) lf += FloatBytes({0.001f * static_cast<float>(i * (i % 7) - 100)});
    TFuzzSeeds seeds = {
        {"template-electrodes", std::string{0} + RawFile(templ)},
        {"system-landmarks", std::string{1} + RawFile(FileHead(FuzzSysFolder() + SysLandmarksFile, 6))},
        {"lead-field-12", std::string{2} + StretchedBytes(12 * LeadFieldColumns * 4, lf)},
        {"area-list", std::string{3} + RawFile(FileHead(FuzzSysFolder() + BrodmannListName, 10))},
    };
    // The generated landmarks are added only when a generated system folder was given and its file
    // could be read.
    if (!sysDir.empty()) {
        const std::string sys = FileHead(sysDir + SysLandmarksFile, 6);
        if (!sys.empty()) seeds.push_back({"generated-system-landmarks", std::string{1} + RawFile(sys)});
    }
    return seeds;
}
