#pragma once
// A whole copy of a file, for the commits on file systems with neither the
// exchanging rename nor hard links (FAT, exFAT, some network shares): the
// copy keeps the earlier version of a name while the new file is renamed
// over it, so that every write is retried until whole and the bytes copied
// must come to the file's size. Mode, owner, times and the extended
// attributes (the ACLs among them) follow as far as the file system and the
// user's rights allow.
//
// The kit's own header (the commit of a result uses it).
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

#include <functional>

// The system calls of a copy and of the look at its room: the system's, or a
// test's wrapped ones (an interrupted write, a copy ending early, a refused
// fchmod, a file system that tells no size, time stamps that do not move).
struct TCopyCalls {
    ssize_t (*Read)(int fd, void* buffer, size_t bytes);
    ssize_t (*Pread)(int fd, void* buffer, size_t bytes, off_t at);  // the comparisons of copies
    ssize_t (*Write)(int fd, const void* buffer, size_t bytes);
    ssize_t (*CopyRange)(int in, off_t* inAt, int out, off_t* outAt, size_t bytes, unsigned flags);
    int (*Fchmod)(int fd, mode_t mode);
    int (*Fchown)(int fd, uid_t user, gid_t group);
    int (*Futimens)(int fd, const timespec times[2]);
    ssize_t (*Flistxattr)(int fd, char* names, size_t size);
    ssize_t (*Fgetxattr)(int fd, const char* name, void* value, size_t size);
    int (*Fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    int (*Fdatasync)(int fd);
    int (*Fstatvfs)(int fd, struct statvfs* disk);  // the room for the copies
    int (*Fstat)(int fd, struct stat* st);          // the looks at an earlier file copied, and at its copy
};
TCopyCalls SystemCopyCalls();
// The calls the copies make now.
const TCopyCalls& CopyCalls();

// What came of copying the data.
struct TCopyOutcome {
    int Error = 0;            // the system's reason; ECANCELED when stopped
    bool EndedEarly = false;  // the file gave fewer bytes than its size
    off_t Copied = 0;
};

// Copies `size` bytes of `in` (from its start) to `out` (empty), a piece at
// a time; `stopped`, asked between the pieces, ends the copy when true.
TCopyOutcome CopyFileData(int in, int out, off_t size, const std::function<bool()>& stopped);

// Gives `out` the extended attributes, owner, mode and times of `in` (whose
// status is `st`), as far as allowed: what the file system or the user's
// rights refuse (EPERM, EACCES, ENOSYS, EOPNOTSUPP) is left out. 0, or the
// system's reason for another failure.
int CopyFileAttributes(int in, int out, const struct stat& st);

// The data and the attributes of `out` on the disk: 0 or the reason.
int WriteCopyOut(int out);

// Tests only: the calls of the copies from now on (SystemCopyCalls() to go
// back). Set while no commit runs.
void SetCopyCalls(const TCopyCalls& calls);
