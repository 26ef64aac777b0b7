#pragma once
// The table of the files this process has on disk and has not finished
// with: every output's temporary, every work file, and every file a result
// set has put in place or moved aside until the set is done with it. One
// lock guards it: files of ours are created, renamed and removed under that
// lock, and the cleanup of an ending signal (on the thread that waits for
// the signals) or of a program ended at once takes it for good: it always
// finds every file in a known state, never a rename half done.
//
// The kit's own header: the safe outputs, work files, result sets and the
// ending signals build on it; nothing outside the kit uses it.
#include <sys/types.h>

#include <list>
#include <mutex>
#include <string>

class TOutputSet;

// A folder that holds files of ours. Its handle stays open while a file of
// ours is being written in it; otherwise it may be closed (a set of files in
// a thousand folders would run out of open files) and the folder is opened
// again by its path, checked to be the same folder, when needed.
struct TPendingFolder {
    std::string Path;  // absolute
    dev_t Device = 0;
    ino_t Inode = 0;
    int Fd = -1;       // O_PATH; -1 while closed
    int Writers = 0;   // files of ours being written in it
    int Users = 0;     // entries that name it
};

// What a hidden file of ours holds, told apart by its name: an output not
// finished (".part-"), the earlier version of a target kept aside while a set
// is put in place (".earlier-"), a job's work file (".work-").
enum class THiddenKind { Unfinished, Earlier, Work };

enum class TPendingState {
    Writing,    // the temporary is being written (a work file stays so)
    Complete,   // complete, waiting under Temp for its set's commit
    Placed,     // renamed onto a name that was free
    Exchanged,  // in place; the file it replaced is under Temp (for a moment)
    KeptAside,  // in place; the file it replaced (or a copy of it) is under Kept
};

struct TPendingFile {
    pid_t Owner = 0;  // a forked child never removes its parent's files
    TPendingFolder* Folder = nullptr;
    std::string Target;  // as given, for messages
    std::string Name;    // the target's name in its folder
    std::string Temp;    // the temporary's name
    std::string Kept;    // the hidden name (".earlier-") of the file it replaced
    THiddenKind Kind = THiddenKind::Unfinished;  // of Temp
    TPendingState State = TPendingState::Writing;
    TOutputSet* Set = nullptr;
    std::list<TPendingFile>::iterator Self;
};

struct TPendingFiles {
    std::mutex Mutex;
    std::list<TPendingFolder> Folders;
    std::list<TPendingFile> Files;
    int OpenFolders = 0;  // folder handles open
};

// The one table; never destroyed: a signal's cleanup and a program's end use
// it to the last.
TPendingFiles& Pending();

// Folder handles kept open beyond those of folders with files being written.
constexpr int IdleFoldersKeptOpen = 16;

// The functions below are called with p.Mutex held.

void CloseIdleFolders(TPendingFiles& p, const TPendingFolder* inUse, int keep = IdleFoldersKeptOpen);
// A handle of the folder for the next file operations; -1 (errno set) when
// it is no longer where it was.
int FolderFd(TPendingFiles& p, TPendingFolder& f);
// The entry forgotten (its files are no longer ours to remove).
void ForgetFile(TPendingFiles& p, TPendingFile* f);
// Removes `name` of the file's folder: 0, or the system's reason (a file
// already gone counts as removed). A large file's room is freed later.
int RemoveName(TPendingFiles& p, TPendingFile& f, const std::string& name);

// A short hidden name beside the target: with the start of the target's name
// (cut at a character boundary), its kind and a random tail.
std::string TemporaryName(const std::string& name, THiddenKind kind = THiddenKind::Unfinished);

// These take p.Mutex themselves.

// Creates a temporary for `name` in the folder of `folderFd` (taken over)
// and enters it, as an output of `set` when there is one; null (errno set)
// when it cannot be created.
TPendingFile* CreatePending(int folderFd, const std::string& folderPath, const std::string& target,
                            const std::string& name, int access, mode_t mode, TOutputSet* set, int& fileFd,
                            THiddenKind kind = THiddenKind::Unfinished);
// Removes a temporary being written and forgets it.
void DropPending(TPendingFile* f) noexcept;

// The folders of targets.

// True, with the reason, when `name` in `folder` exists and may not be
// replaced. A file without any write bit is refused even to root, whom the
// system would let write it.
bool RefusedAt(int folder, const char* name, std::string& reason);
void SplitTarget(const std::string& target, std::string& folder, std::string& name);
// The folder of a target, opened for the checks and the temporary; -1 with
// errno set.
int OpenFolderOf(const std::string& target, std::string& folder, std::string& name);
