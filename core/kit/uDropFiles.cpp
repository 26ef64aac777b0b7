/*
 * Turns a drop from the shell browser into lists of paths. DropMask cuts the page's mask text down
 * to "*" plus its last extension. DroppedFileNames then either searches folders through
 * FindFilesByMask or filters the selected list files with MatchesMask. The folder and single-name
 * variants read the selection only and never touch the disk.
 */
#include "uDropFiles.h"

#include "FileNames.h"
#include "uFileSearch1.h"

std::string DropMask(const std::string& maskText) {
    // Only the last dot counts, wherever it stands: "Data *.dat" gives "*.dat", "a.b.txt" gives
    // "*.txt", "abc" gives "*".
    size_t dot = maskText.rfind('.');
    return dot == std::string::npos ? std::string("*") : "*" + maskText.substr(dot);
}

std::vector<std::string> DroppedFileNames(TDropSource source, const std::string& treeFolder,
                                          const std::vector<TShellItem>& listSelection, const std::string& maskText,
                                          bool includeSubfolders, bool maskListFiles) {
    std::vector<std::string> names;
    const std::string mask = DropMask(maskText);
    if (source == TDropSource::Tree) {
        // An empty tree folder adds nothing instead of being searched.
        if (!treeFolder.empty()) FindFilesByMask(treeFolder, mask, includeSubfolders, names);
    } else if (source == TDropSource::List) {
        for (const auto& item : listSelection) {
            if (item.IsFolder) {
                // A selected folder is always searched with all its subfolders; includeSubfolders
                // only decides whether it is searched at all.
                if (includeSubfolders) FindFilesByMask(item.Path, mask, true, names);
            } else if (!maskListFiles || MatchesMask(ExtractFileName(item.Path), mask)) {
                // Only the name part is matched, so mask "*.txt" tests "b.txt" of "/a/b.txt".
                names.push_back(item.Path);
            }
        }
    }
    return names;
}

std::vector<std::string> DroppedFolderNames(TDropSource source, const std::string& treeFolder,
                                            const std::vector<TShellItem>& listSelection) {
    std::vector<std::string> folders;
    if (source == TDropSource::Tree) {
        if (!treeFolder.empty()) folders.push_back(treeFolder);
    } else if (source == TDropSource::List) {
        for (const auto& item : listSelection)
            if (item.IsFolder) folders.push_back(item.Path);
    }
    return folders;
}

std::string SingleDroppedName(TDropSource source, const std::vector<TShellItem>& listSelection) {
    // A folder, a selection of zero or several items, or a drop from the tree all give "".
    if (source != TDropSource::List || listSelection.size() != 1 || listSelection.front().IsFolder)
        return std::string();
    return listSelection.front().Path;
}
