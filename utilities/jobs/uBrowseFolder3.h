#pragma once
// The folder picker of the utilities program: where the electrode viewer
// saves its pictures.
#include <string>

// Asks for a folder (title, starting folder); on confirmation Folder := the
// chosen folder with a trailing "/" and true; on Cancel false, Folder as it was.
bool SelectFolder(const std::string& title, const std::string& initialDir, std::string& folder);

// What a confirmed choice becomes: an existing folder whole, else its path
// part up to and including the last "/"; a trailing "/" added when missing
// ("" stays "").
std::string ChosenFolder(const std::string& chosen);
