#pragma once
// What the output and commit tests look at and set up: a folder's files,
// hidden ones named by kind, a child process (as an ordinary user, or on a
// small tmpfs of its own), and a commit keeping earlier files one way or
// another with faults at chosen steps.
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SetCommit.h"
#include "TestFiles.h"

inline constexpr uid_t Nobody = 65534;

// Name -> bytes of every entry of a folder, hidden ones included ("<folder>"
// for a folder).
std::map<std::string, std::string> FolderContents(const std::string& folder);
// Name -> bytes of the files of a folder that are not hidden, and the count
// of hidden ones.
std::pair<std::map<std::string, std::string>, int> ShownAndHidden(const std::string& folder);
// The message with every hidden name of the folder (".<name>.<kind>-XXXXXX")
// written "<kind:name>".
std::string WithHiddenNamesShown(std::string message, std::string folder);
// FolderContents with the hidden names of our files shown so.
std::map<std::string, std::string> ContentsShown(const std::string& folder);
// `text` with "<d>" written as the folder of dir (without its last "/").
std::string InFolder(std::string text, const TTempDir& dir);
mode_t ModeOf(const std::string& file);
void GiveToNobody(const std::string& path);

// One output of `text` written and committed.
void WriteOutput(const std::string& target, const std::string& text);
// The message of AsOneResult writing name -> bytes into dir, "" when it is
// committed.
std::string CommitMessage(const TTempDir& dir, const std::vector<std::pair<std::string, std::string>>& files);

// Runs f in a child process and returns what it returns; a child that cannot
// set up its conditions returns "skip: " and why.
std::string InChild(const std::function<std::string()>& f);
// In a child: f runs as the unprivileged user "nobody" (as root), or as the
// user running the tests otherwise.
std::string AsOrdinaryUser(const std::function<std::string()>& f);
// In a child with a mount namespace of its own: a small tmpfs (of `options`)
// mounted on folder, then f. Nothing of it outlives the child.
std::string OnOwnTmpfs(const std::string& folder, const std::string& options, unsigned long flags,
                       const std::function<std::string()>& f);

// A disk whose data writes fail: an ext4 file system without a journal, of
// 4 KiB blocks, on a loop file that lies on a small tmpfs, mounted at Disk
// (ending in "/"); every block of its metadata (inodes, bitmaps, folders)
// is written on the tmpfs when it is made, its free blocks are not. Once
// Fill() has filled the tmpfs, every write-back of a file's new data fails
// (the system reports "No space left on device" to the descriptors open
// then), while its folders and inodes are still written; Remount() makes
// room again and mounts it anew, so that what is read afterwards comes from
// the disk, not from memory: "" or why it could not.
struct TFailingStore {
    std::string Store, Disk;
    void Fill() const;
    std::string Remount() const;
};
// In a child with a mount namespace of its own: such a store under folder,
// then f. A child that cannot make it returns "skip: " and why.
std::string OnFailingStore(const std::string& folder, const std::function<std::string(const TFailingStore&)>& f);

// How a commit keeps the earlier file of a name: exchanged with the new one,
// by a second name of it (no exchanging renames), or by a copy of it (neither
// exchanges nor links, as on a vfat stick).
enum class TKeeping { Exchange, Link, Copy };
const char* KeepingName(TKeeping k);

// While it lives, a commit keeps earlier files its way, and `act` is called
// before each of its steps: a nonzero error number fails the step with it.
class TCommitFaults {
public:
    using TAct = std::function<int(TCommitStep, const std::string& target)>;
    TCommitFaults(TKeeping keeping, TAct act);
    ~TCommitFaults();
    TCommitFaults(const TCommitFaults&) = delete;
    TCommitFaults& operator=(const TCommitFaults&) = delete;

private:
    TAct act_;
};
