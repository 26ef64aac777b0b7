#pragma once
// File-name helpers on "/"-separated paths. Extension checks ignore case.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

// The extension of the file-name part, with its dot ("" when none):
// "/d/v1.2/subject" has none.
std::string ExtractFileExt(const std::string& fileName);
// The file-name part after the last "/".
std::string ExtractFileName(const std::string& fileName);
// The folder part up to and including the last "/" ("" when none).
std::string ExtractFilePath(const std::string& fileName);
// Replaces the extension of the file-name part by ext (which carries its own
// dot or suffix, such as ".stmx" or "-flt.txt"); appends it when the name has
// no extension: "/d/v1.2/subject" + ".stmx" -> "/d/v1.2/subject.stmx".
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
// True when the extension of fileName equals ext (with its dot), ignoring case.
bool HasExt(const std::string& fileName, const std::string& ext);
// Case-insensitive equality of two ASCII strings.
bool SameText(const std::string& a, const std::string& b);
std::string IncludeTrailingSlash(const std::string& folder);
// True when both names lead to the same existing file (device and inode:
// hard and symbolic links count), else when their weakly canonical paths are
// equal (a name that does not exist yet), else when the names are equal (a
// name that cannot be made canonical).
bool SameFilePath(const std::string& a, const std::string& b);

// What SameFilePath compares of one name, found once: for comparing many
// names without going to the file system for every pair.
struct TResolvedName {
    std::string Name;  // as given
    bool Exists = false;
    uint64_t Device = 0, Inode = 0;  // when Exists
    bool Canonical = false;
    std::string Path;  // the weakly canonical path, when Canonical
};
TResolvedName ResolveName(const std::string& name);
// SameFilePath of the two names.
bool SameFile(const TResolvedName& a, const TResolvedName& b);

// Resolves many names as ResolveName does, each name and each folder once: a
// name that does not exist is taken as its folder's canonical path followed
// by its file name, which is what weakly_canonical makes of it, without
// walking the folder's path again for every name.
class TNameResolver {
public:
    // Valid as long as the resolver.
    const TResolvedName& Resolve(const std::string& name);

private:
    struct TFolder {
        bool Canonical = false;
        std::string Path;
    };
    std::unordered_map<std::string, TResolvedName> names_;
    std::unordered_map<std::string, TFolder> folders_;
};
// Tests only: called on the resolving thread with each name a TNameResolver
// is about to look up on the file system (null: none). Set while no job runs.
void SetNameResolveHook(std::function<void(const std::string& name)> hook);

// Resolved names numbered in the order added, looked up by what SameFile
// compares (device and inode, canonical path, the name as given) in hash
// tables: a lookup among n names costs about one comparison, not n.
class TSameFileIndex {
public:
    static constexpr size_t NoEntry = SIZE_MAX;
    // Adds name as the entry numbered Size() before the call.
    void Add(const TResolvedName& name);
    size_t Size() const { return entries_.size(); }
    // The lowest-numbered entry that is the same file as name and that
    // accept takes (any such entry when accept is empty); NoEntry when none.
    size_t FindFirst(const TResolvedName& name, const std::function<bool(size_t entry)>& accept = {}) const;

private:
    struct TIdHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
            return std::hash<uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };
    std::vector<TResolvedName> entries_;
    // Entry numbers in ascending order per key.
    std::unordered_map<std::pair<uint64_t, uint64_t>, std::vector<size_t>, TIdHash> byId_;
    std::unordered_map<std::string, std::vector<size_t>> byPath_, byName_;
};
// Throws StmxError("Output would replace the input " + input) when output
// names one of the inputs.
void RefuseOutputOverInputs(const std::string& output, std::initializer_list<std::string> inputs);
void RefuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs);

// The inputs of a job, each resolved once and indexed: an output is checked
// against all of them at the cost of a lookup, so that a job of thousands of
// files that checks each of its outputs against every input takes time in
// proportion to its files.
class TInputFiles {
public:
    TInputFiles() = default;
    explicit TInputFiles(const std::vector<std::string>& inputs);
    void Add(const std::string& input);
    // As RefuseOutputOverInputs, naming the first input added that output
    // names.
    void RefuseOutputOver(const std::string& output);

private:
    TNameResolver resolver_;
    TSameFileIndex index_;
    std::vector<std::string> names_;
};
// The first free name among base with ext, base-1 with ext, base-2 ... where
// base is fileName without its extension ("subj.sxyz", ".spinv" gives
// "subj.spinv", else "subj-1.spinv", ...).
std::string FirstFreeNumberedName(const std::string& fileName, const std::string& ext);
