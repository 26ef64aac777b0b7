/*
 * Matches names against wildcard masks, ignoring case, and collects the matching files of a folder
 * tree. FindFilesByMask reads one folder with readdir and sorts its entries into files and folders
 * by their lstat type. It appends the full paths of the matching files, then recurses into each
 * real subfolder in name order. MatchesMask is the filter used for each file name.
 */
#include "uFileSearch1.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "FileNames.h"

namespace {
// Worked example: "data.txt" against "*.t?t". The star first takes nothing; each mismatch then
// lets it take one more character. Once it has taken "data", ".t?t" matches ".txt". Case is
// ignored, so "A.TXT" matches "*.txt".
bool MatchFrom(const char* n, const char* m) {
    // Iterative wildcard match with backtracking to the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*m == '*') {
            star = m++;
            resume = n;
        } else if (*m == '?' ||
                   (*m && std::tolower(static_cast<unsigned char>(*m)) == std::tolower(static_cast<unsigned char>(*n)))) {
            ++m;
            ++n;
        } else if (star) {
            // A mismatch after a star restarts the mask just past that star, one name character
            // further on.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*m == '*') ++m;
    return *m == '\0';
}
}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
    // "*.*" accepts a name without a dot, such as "abc", which MatchFrom would reject.
    if (mask == "*.*" || mask == "*") return true;
    return MatchFrom(name.c_str(), mask.c_str());
}

void FindFilesByMask(const std::string& Folder, const std::string& Mask, bool Recurse,
                     std::vector<std::string>& List) {
    std::string d = IncludeTrailingSlash(Folder);
    DIR* dir = ::opendir(d.c_str());
    if (!dir) return;
    std::vector<std::string> files, folders;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // lstat examines a link itself rather than its target; an entry that vanished after
        // readdir is skipped.
        if (::lstat((d + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            folders.push_back(name);
        } else if (S_ISLNK(st.st_mode)) {
            // A link to a file counts as that file; a link to a folder is not followed.
            struct stat target;
            // stat follows the link: it is kept only when the target exists, is a regular file and
            // the link's own name matches.
            if (::stat((d + name).c_str(), &target) == 0 && S_ISREG(target.st_mode) && MatchesMask(name, Mask))
                files.push_back(name);
        } else if (S_ISREG(st.st_mode) && MatchesMask(name, Mask)) {
            files.push_back(name);
        }
    }
    ::closedir(dir);
    // Sorting makes the output order independent of readdir's order; byte order puts "B" before
    // "a".
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& f : files) List.push_back(d + f);
    // Links to folders were classified as links, so recursion never enters them.
    if (Recurse)
        for (const std::string& f : folders) FindFilesByMask(d + f, Mask, true, List);
}
