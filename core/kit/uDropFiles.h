#pragma once
// What a drop from the shell browser adds to a page's file list, free of
// widgets: the tree gives its selected folder, the list its selected items.
#include <string>
#include <vector>

enum class TDropSource { Other, Tree, List };

struct TShellItem {
    std::string Path;
    bool IsFolder = false;
};

// "*" followed by the mask text from its last dot on ("*" when it has no
// dot): only the extension of a page's "File mask" counts.
std::string DropMask(const std::string& maskText);

// The file names a drop appends to a list, in order:
// - from the tree: the matching files of its folder (and of all subfolders
//   when includeSubfolders is on);
// - from the list: each selected item in list order; a folder is searched
//   (with its subfolders) only when includeSubfolders is on, else ignored; a
//   file is taken when its name matches the mask (any selected file when
//   maskListFiles is false);
// - from anything else: nothing.
std::vector<std::string> DroppedFileNames(TDropSource source, const std::string& treeFolder,
                                          const std::vector<TShellItem>& listSelection, const std::string& maskText,
                                          bool includeSubfolders, bool maskListFiles = true);

// The folders a drop appends to a list that takes folders (an averager's
// "each folder" mode): from the tree its selected folder; from the list each
// selected folder in list order, files ignored; from anything else nothing.
std::vector<std::string> DroppedFolderNames(TDropSource source, const std::string& treeFolder,
                                            const std::vector<TShellItem>& listSelection);

// Single-name fields take a drop only from the list, with exactly one
// selected item that is not a folder; the path, or "" when the rule refuses.
std::string SingleDroppedName(TDropSource source, const std::vector<TShellItem>& listSelection);
