#pragma once
// The file in the program's folder that remembers the folder its shell
// browser showed last: one line, the folder.
#include <QString>
#include <string>

// The folder named by the first line of file `name` in the program's folder;
// the user's home folder when the file is missing, empty or unreadable
// (not reported).
QString ReadLastFolderFile(const std::string& name);
// Writes the file; errors are not reported (the next start opens at the
// home folder).
void WriteLastFolderFile(const std::string& name, const std::string& folder);
