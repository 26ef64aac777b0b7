#pragma once
// A six-electrode template pair written under the names of the 316-electrode
// pair: Fp1, Fp2, T7/T3, T8/T4, Cz, P7/T5, with the MNI lines in CR LF and
// irregular spacing (the maker copies them byte for byte).
#include <string>
#include <vector>

#include "TestFiles.h"
#include "uElectrodeFiles.h"

inline const std::vector<std::string>& SixElectrodeMniLines() {
    static const std::vector<std::string> lines = {
        "  -27.5    70.25  -2.0 Fp1",   "\t28.0 70.5 -2.25  Fp2 ",     " -84.0 -16.0 -9.5 T7/T3",
        "  84.5  -16.0   -9.5  T8/T4", "0.0 -10.0 95.0 Cz",          "-72.0 -72.5 -3.0\tP7/T5"};
    return lines;
}

inline void WriteSixElectrodePair(const std::string& folder) {
    std::string mni = "6\r\n", sphere = "6\n";
    for (const auto& l : SixElectrodeMniLines()) mni += l + "\r\n";
    const char* names[6] = {"Fp1", "Fp2", "T7/T3", "T8/T4", "Cz", "P7/T5"};
    for (int i = 0; i < 6; ++i) sphere += "0.1 0.2 0.97 " + std::string(names[i]) + "\n";
    WriteTextFile(folder + LeadFieldElectrodesFile, mni);
    WriteTextFile(folder + ElectrodeTemplates[2].SphereFile, sphere);
}
