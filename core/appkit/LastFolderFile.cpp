#include "LastFolderFile.h"

#include <QDir>
#include <exception>
#include <vector>

#include "AppUserInterface.h"
#include "SafeOutput.h"
#include "TextInput.h"
#include "uInitDir01.h"

QString ReadLastFolderFile(const std::string& name) {
    QString folder = QDir::homePath();
    const std::string path = ExeDir + name;
    if (!FileExistsNonEmpty(path)) return folder;
    try {
        std::vector<std::string> lines = ReadTextLines(path);
        if (!lines.empty()) folder = QStr(lines.front());
    } catch (const std::exception&) {
        // Not reported: the default folder stays.
    }
    return folder;
}

void WriteLastFolderFile(const std::string& name, const std::string& folder) {
    try {
        TTextWriter w(ExeDir + name);
        w.Line(folder);
        w.Commit();
    } catch (const std::exception&) {
        // Not reported: the next start opens at the default folder.
    }
}
