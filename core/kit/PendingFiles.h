#pragma once
// The table of the files this process has on disk and has not finished
// with: every output's temporary, every work file, and every file a result
// set has put in place or moved aside until the set is done with it. One
// lock guards it: files of ours are created, renamed and removed under that
// lock, and the cleanup of an ending signal (on the thread that waits for
// the signals) or of a program ended at once takes it for good: it always
// finds every file in a known state, never a rename half done.
//
// The bottom of the kit's outputs: the commit of complete files
// (SetCommit), the result sets, the safe outputs, the work files and the
// ending signals build on it, and it names none of them; nothing outside
// the kit uses it.
#include <sys/types.h>
#include <time.h>

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

class TOutputSet;  // only named: the set an output belongs to

// How a commit keeps the earlier file of a name in a folder's file system
// until the new one is in place: exchanged with the new file, by a second
// name of it (no exchanging renames), or by a copy of it (neither, as on
// FAT and exFAT); found out at a folder's first commit.
enum class TEarlierKeeping { Unknown, Exchange, Link, Copy };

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
    TEarlierKeeping Keeping = TEarlierKeeping::Unknown;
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

// What tells a file apart from one put in its place, or changed, since it
// was looked at: a program can set the modification time back (touch -d,
// cp -p), not the status change time, which every write moves where the
// file system keeps it.
struct TFileIdentity {
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};
    bool operator==(const TFileIdentity& o) const {
        return Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
               Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec &&
               Changed.tv_nsec == o.Changed.tv_nsec;
    }
};
TFileIdentity IdentityOf(const struct stat& st);

struct TPendingFile {
    pid_t Owner = 0;  // a forked child never removes its parent's files
    TPendingFolder* Folder = nullptr;
    std::string Target;  // as given, for messages
    std::string Name;    // the target's name in its folder
    std::string Temp;    // the temporary's name
    std::string Kept;    // the hidden name (".earlier-") of the file it replaced
    // A copy of the earlier file being made, under an unfinished file's
    // hidden name (".part-"): it takes a ".earlier-" name (Kept) only once it
    // is whole and on the disk.
    std::string Copy;
    bool KeptIsCopy = false;   // Kept holds a copy of the earlier file, not the file itself
    TFileIdentity CopiedFrom;  // the earlier file as it was copied
    time_t CopiedAt = 0;       // when the copy was made, or last found to hold the file's bytes
    // The copy is known to hold the file's bytes as they were at one moment:
    // compared with it, or made where its stamps tell a change made
    // meanwhile. Not so where its stamps were trusted to show a write made
    // while it was copied (coarse ones, whose time a program can set back).
    bool CopyKnownWhole = false;
    // The earlier file of the copy, open from the copy on: when the set is
    // taken back, its bytes as they are then are what comes back, whatever
    // changed since the copy (or after its name went to the new file). -1
    // when not held (past what the table may hold): the copy is then
    // compared with the file just before the renames (ProvenAs).
    int HeldEarlier = -1;
    bool CopyProven = false;  // the copy held the bytes of the file whose identity was
    TFileIdentity ProvenAs;
    // The descriptor that wrote Temp, open until its data is on the disk: the
    // system reports a write-out error to every descriptor open when it
    // happened, but to one opened later only while nobody has seen it and the
    // file stays in memory. -1 while its output holds it, and once written
    // out. Set and closed by HoldWriteFd and CloseWriteFd only, which count
    // it for the entry's set.
    int WriteFd = -1;
    bool WrittenOut = false;   // Temp's data is on the disk
    // The set is being taken back: whatever ends the program meanwhile puts
    // the earlier file back (its copy, as it is) rather than dropping it.
    bool TakingBack = false;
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
    int HeldFiles = 0;    // descriptors the entries hold (WriteFd, HeldEarlier)
    int MostHeldFiles = -1;  // a test's limit of them (-1: the open-file limit's share)
    // The WriteFd the entries of each result set hold, by set (one that
    // holds none is not there): an output past the held share looks at its
    // set's files only when they hold some.
    std::unordered_map<const TOutputSet*, int> SetWriteFds;
};

// The one table; never destroyed: a signal's cleanup and a program's end use
// it to the last. Made at the first output, when the program's soft limit of
// open files is raised to its hard one: the entries may hold a descriptor
// each, up to half of what the limit leaves beside the program's other files.
TPendingFiles& Pending();

// Tests only: the descriptors the entries may hold from now on (-1: as the
// open-file limit allows).
void SetMostHeldFiles(int most);

// Folder handles kept open beyond those of folders with files being written.
constexpr int IdleFoldersKeptOpen = 16;

// The functions below are called with p.Mutex held.

void CloseIdleFolders(TPendingFiles& p, const TPendingFolder* inUse, int keep = IdleFoldersKeptOpen);
// A handle of the folder for the next file operations; -1 (errno set) when
// it is no longer where it was.
int FolderFd(TPendingFiles& p, TPendingFolder& f);
// True, counted, when an entry may hold one more descriptor; false past
// what the table may hold.
bool MayHoldFile(TPendingFiles& p);
// Closes a descriptor an entry held (-1: none) and sets it to -1; 0 or the
// system's reason (a network file system's write-back error).
int CloseHeldFile(TPendingFiles& p, int& fd);
// The descriptor that wrote f's complete temporary, held by its entry (which
// held none; the table's room for it taken by MayHoldFile), counted for f's
// set.
void HoldWriteFd(TPendingFiles& p, TPendingFile& f, int fd);
// Closes f.WriteFd (none: nothing) as CloseHeldFile does, counted off f's set.
int CloseWriteFd(TPendingFiles& p, TPendingFile& f);
// The WriteFd the entries of `set` hold, without looking at them.
int WriteFdsOfSet(const TPendingFiles& p, const TOutputSet* set);
// The WriteFd counted for `from` counted for `to`: a nested set's commit
// hands its files to the enclosing set.
void MoveSetWriteFds(TPendingFiles& p, const TOutputSet* from, const TOutputSet* to);
// The entry forgotten (its files are no longer ours to remove), the
// descriptors it holds closed.
void ForgetFile(TPendingFiles& p, TPendingFile* f);
// Removes `name` of the file's folder: 0, or the system's reason (a file
// already gone counts as removed). A large file's room is freed later.
int RemoveName(TPendingFiles& p, TPendingFile& f, const std::string& name);

// The hidden name under which a file in place keeps the file it replaced
// (empty when it replaced none): told by the entry's state, never by the
// look of a name.
const std::string& ReplacedName(const TPendingFile& f);

// Of the file `name` in the folder (not followed when a link): its
// identity; false (errno set) when it cannot be looked at.
bool IdentityAt(int folder, const char* name, TFileIdentity& identity);

// A short hidden name beside the target: with the start of the target's name
// (cut at a character boundary), its kind and a random tail.
std::string TemporaryName(const std::string& name, THiddenKind kind = THiddenKind::Unfinished);

// These take p.Mutex themselves.

// Creates a temporary for `name` in the folder of `folderFd` (taken over)
// and enters it, as an output of `set` when there is one (being written
// until its state says otherwise); null (errno set) when it cannot be
// created.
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
