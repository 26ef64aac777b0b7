// stomira_fuzzseeds <corpus-folder> [<system-folder>]: writes the seeds of
// every target to <corpus-folder>/<target>/, taking excerpts of the
// generated system data when a system folder is given.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "FuzzHarness.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus-folder> [<system-folder>]\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    std::string sys = argc > 2 ? argv[2] : "";
    if (!sys.empty() && sys.back() != '/') sys += '/';
    for (const TFuzzTarget& t : FuzzTargets()) {
        const std::string folder = corpus + "/" + t.Name;
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : t.Seeds(sys)) {
            std::ofstream f(folder + "/" + name, std::ios::binary);
            f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!f) {
                std::fprintf(stderr, "can't write %s/%s\n", folder.c_str(), name.c_str());
                return 1;
            }
        }
    }
    return 0;
}
