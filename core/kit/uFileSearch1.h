#pragma once
// Lists the files of a folder that match a mask, optionally through all
// subfolders: a folder's own files (sorted by name) come before those of its
// subfolders (sorted by name, depth first). Masks use "*" and "?" and ignore
// case; "*.*" matches every name. Symbolic links to folders are not followed.
#include <string>
#include <vector>

void FindFilesByMask(const std::string& Folder, const std::string& Mask, bool Recurse,
                     std::vector<std::string>& List);
// True when name matches mask ("*", "?"), ignoring case.
bool MatchesMask(const std::string& name, const std::string& mask);
