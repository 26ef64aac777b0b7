#include "LinkedSysDir.h"

#include <filesystem>
#include <sstream>
#include <vector>

TLinkedSysDir::TLinkedSysDir() {
    const std::string generated = GeneratedSysDir();
    if (generated.empty()) return;
    // The generator's manifest names what it made ("<sha256>  <name>" a
    // line); settings files a run of the programs left in the folder are not
    // linked, so that the views start from their defaults. The MRI scale's
    // palette is generated but left out of the manifest (it is the user's).
    std::vector<std::string> names{"AnatPalette.Info"};
    std::istringstream manifest(ReadWholeFile(generated + ".sysdata-sha256"));
    for (std::string line; std::getline(manifest, line);) {
        const size_t at = line.find("  ");
        if (at != std::string::npos) names.push_back(line.substr(at + 2));
    }
    if (names.size() == 1) {  // no manifest: the folder holds only what was generated
        names.clear();
        for (const auto& e : std::filesystem::directory_iterator(generated))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    for (const std::string& name : names)
        if (std::filesystem::is_regular_file(generated + name))
            std::filesystem::create_symlink(generated + name, dir_.Path() + name);
    ready_ = true;
}
