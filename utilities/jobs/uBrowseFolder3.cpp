/*
 * SelectFolder opens the UI's folder dialog at the starting folder and, only on confirmation,
 * passes the answer through ChosenFolder.
 */
#include "uBrowseFolder3.h"

#include <filesystem>

#include "FileNames.h"
#include "UserInterface.h"

std::string ChosenFolder(const std::string& chosen) {
    std::error_code ec;
    // A failed directory test reports through ec instead of throwing, and counts as not a folder.
    std::string folder = std::filesystem::is_directory(chosen, ec) ? chosen : ExtractFilePath(chosen);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool SelectFolder(const std::string& title, const std::string& initialDir, std::string& folder) {
    std::string chosen = initialDir;
    if (!UI().ChooseFolder(title, chosen)) return false;
    folder = ChosenFolder(chosen);
    return true;
}
