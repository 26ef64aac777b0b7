#pragma once
// Reading the surface files of a system folder the way the viewers need
// them laid out, for the validator and the preview pictures.
#include <string>
#include <vector>

#include "SysMesh.h"

// A mesh file: line 1 any title, line 2 "N M" alone, N lines of three
// numbers, M lines of three 0-based indices, nothing after. `error` names
// the first layout fault (empty when the file is well formed).
struct TMeshFile {
    TMesh Mesh;
    std::string Error;
    bool CrLf = true;  // every line ends with CR LF
};
TMeshFile ReadMeshFile(const std::string& fileName);

// A shading file: the count, then that many numbers; empty and `error` set
// otherwise.
std::vector<double> ReadShadingFile(const std::string& fileName, std::string& error);
