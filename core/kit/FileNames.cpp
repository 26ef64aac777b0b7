/*
 * Splits and rebuilds "/"-separated file names, and decides whether two names lead to the same
 * file so that an output never replaces one of its inputs. A name is resolved once into its device
 * and inode (when it exists) and its canonical path, and SameFile compares two resolved names.
 * TNameResolver caches resolutions per name and per folder. TSameFileIndex files resolved names
 * under each key SameFile compares, so a lookup does not scan every input. TInputFiles joins the
 * two, keeping the names as given so that a refusal can quote the input it hit.
 */
#include "FileNames.h"

#include "StmxErrors.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace {
// Only a dot after the last slash counts: in "/d/v1.2/subject" the dot is at 4 and the name starts
// at 8, so there is no extension; ".bashrc" has its dot at 0 and counts as all extension.
size_t ExtStart(const std::string& name) {
    size_t slash = name.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return std::string::npos;
    return dot;
}
}  // namespace

std::string ExtractFileExt(const std::string& fileName) {
    size_t dot = ExtStart(fileName);
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ExtractFileName(const std::string& fileName) {
    size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& fileName) {
    size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// "a/b.c.txt" with "-flt.txt" cuts at the last dot (5) and gives "a/b.c-flt.txt".
std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    size_t dot = ExtStart(fileName);
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ext;
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool HasExt(const std::string& fileName, const std::string& ext) {
    return SameText(ExtractFileExt(fileName), ext);
}

// An empty folder gives "/", the root.
std::string IncludeTrailingSlash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

// Every input is resolved afresh on each call; the first input in list order that matches is
// named.
void RefuseOutputOverInputs(const std::string& output, std::initializer_list<std::string> inputs) {
    for (const std::string& in : inputs)
        if (SameFilePath(in, output)) throw StmxRefusal("Output would replace the input " + in);
}

void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs)
        if (SameFilePath(in, output)) throw StmxRefusal("Output would replace the input " + in);
}

TInputFiles::TInputFiles(const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs) Add(in);
}

// The entry number Add gives equals the position in names_, so FindFirst's result indexes names_
// directly.
void TInputFiles::Add(const std::string& input) {
    index_.Add(resolver_.Resolve(input));
    names_.push_back(input);
}

void TInputFiles::RefuseOutputOver(const std::string& output) {
    const size_t first = index_.FindFirst(resolver_.Resolve(output));
    if (first != TSameFileIndex::NoEntry) throw StmxRefusal("Output would replace the input " + names_[first]);
}

bool SameFilePath(const std::string& a, const std::string& b) { return SameFile(ResolveName(a), ResolveName(b)); }

namespace {
// The name with its device and inode when it exists; err: stat's error, else 0.
TResolvedName StatName(const std::string& name, int& err) {
    TResolvedName r;
    r.Name = name;
    struct stat st;
    err = 0;
    // stat follows symbolic links, so a link and its target get the same device and inode.
    if (::stat(name.c_str(), &st) == 0) {
        r.Exists = true;
        r.Device = static_cast<uint64_t>(st.st_dev);
        r.Inode = static_cast<uint64_t>(st.st_ino);
    } else {
        err = errno;
    }
    return r;
}

void MakeCanonical(TResolvedName& r) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(r.Name, ec);
    // On failure Canonical stays false, and SameFile falls back to comparing the names as given.
    if (!ec) {
        r.Canonical = true;
        r.Path = canonical.string();
    }
}
}  // namespace

TResolvedName ResolveName(const std::string& name) {
    int err;
    // The stat error matters only to TNameResolver's shortcut, so it is dropped here.
    TResolvedName r = StatName(name, err);
    MakeCanonical(r);
    return r;
}

namespace {
std::function<void(const std::string&)> resolveHook;
}  // namespace

void SetNameResolveHook(std::function<void(const std::string& name)> hook) { resolveHook = std::move(hook); }

const TResolvedName& TNameResolver::Resolve(const std::string& name) {
    auto known = names_.find(name);
    // A cached name returns at once, without the hook; the reference stays valid because
    // unordered_map never moves its elements on rehash.
    if (known != names_.end()) return known->second;
    if (resolveHook) resolveHook(name);
    int err;
    TResolvedName r = StatName(name, err);
    // weakly_canonical of a name that is not found (ENOENT, ENOTDIR) whose
    // folder resolves: every step of the folder's path exists, so it is the
    // folder's canonical path followed by the file name. Anything else (a
    // name that exists, a file name "." or "..", a folder that does not
    // resolve, another error) takes weakly_canonical itself.
    const size_t slash = name.rfind('/');
    const std::string file = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    bool done = false;
    // slash > 0 leaves out "/x", whose folder part would be empty, and an empty file part leaves
    // out a name ending in "/".
    if ((err == ENOENT || err == ENOTDIR) && slash != std::string::npos && slash > 0 && !file.empty() &&
        file != "." && file != "..") {
        const std::string folderName = name.substr(0, slash);
        auto folder = folders_.find(folderName);
        if (folder == folders_.end()) {
            TFolder f;
            std::error_code ec;
            std::filesystem::path canonical = std::filesystem::canonical(folderName, ec);
            if (!ec) {
                f.Canonical = true;
                f.Path = canonical.string();
            }
            // A folder that fails to resolve is cached too, so each of its names goes to
            // weakly_canonical without retrying canonical on the folder.
            folder = folders_.emplace(folderName, std::move(f)).first;
        }
        if (folder->second.Canonical) {
            r.Canonical = true;
            r.Path = (std::filesystem::path(folder->second.Path) / file).string();
            done = true;
        }
    }
    if (!done) MakeCanonical(r);
    return names_.emplace(name, std::move(r)).first->second;
}

bool SameFile(const TResolvedName& a, const TResolvedName& b) {
    // Two existing files are compared by id alone, even if their paths are equal; if only one
    // exists, the paths decide.
    if (a.Exists && b.Exists) return a.Device == b.Device && a.Inode == b.Inode;
    if (a.Canonical && b.Canonical) return a.Path == b.Path;
    return a.Name == b.Name;
}

void TSameFileIndex::Add(const TResolvedName& name) {
    const size_t entry = entries_.size();
    entries_.push_back(name);
    if (name.Exists) byId_[{name.Device, name.Inode}].push_back(entry);
    if (name.Canonical) byPath_[name.Path].push_back(entry);
    // Every entry goes under its name as given, the one key every name has.
    byName_[name.Name].push_back(entry);
}

size_t TSameFileIndex::FindFirst(const TResolvedName& name, const std::function<bool(size_t)>& accept) const {
    // Each way SameFile can say "same" has its table: equal ids, equal paths,
    // equal names. An entry found in a table is tested with SameFile itself
    // (equal paths do not count between two existing files, for one), and
    // the tables' lists are in entry order, so the first hit of each list is
    // its lowest.
    size_t first = NoEntry;
    auto scan = [&](const std::vector<size_t>& entries) {
        for (size_t e : entries) {
            // Lists ascend, so once an entry is not below the best hit so far, no later one in
            // this list can be.
            if (e >= first) return;
            if (SameFile(name, entries_[e]) && (!accept || accept(e))) {
                first = e;
                return;
            }
        }
    };
    if (name.Exists) {
        auto found = byId_.find({name.Device, name.Inode});
        if (found != byId_.end()) scan(found->second);
    }
    if (name.Canonical) {
        auto found = byPath_.find(name.Path);
        if (found != byPath_.end()) scan(found->second);
    }
    auto found = byName_.find(name.Name);
    if (found != byName_.end()) scan(found->second);
    return first;
}

std::string FirstFreeNumberedName(const std::string& fileName, const std::string& ext) {
    std::string name = ChangeFileExt(fileName, ext);
    std::error_code ec;
    // exists reports false on an error as well, so a name that cannot be checked is taken as free:
    // "subj.sxyz" with ".spinv" tries "subj.spinv", then "subj-1.spinv", and so on.
    for (int n = 1; std::filesystem::exists(name, ec); ++n)
        name = ChangeFileExt(fileName, "-" + std::to_string(n) + ext);
    return name;
}
