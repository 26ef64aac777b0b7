// The commit of outputs over earlier files under real faults: file systems
// without exchanges or links (the earlier files copied aside), system calls
// that are interrupted or end early, no room for the copies, another
// program holding the folder, a Stop in each of the commit's waits, kills
// during a commit, and the notes the user reads afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CommitWaits.h"
#include "EarlierCopy.h"
#include "EndingSignals.h"
#include "ErrorText.h"
#include "FolderLocks.h"
#include "OutputFolders.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "ScriptedUI.h"
#include "SetCommit.h"
#include "TestFiles.h"
#include "UserInterface.h"
#include "WaitFor.h"
#include "uCrsStuff17Convert.h"

namespace {

namespace fs = std::filesystem;

// Bytes that tell every MiB of a file apart.
std::string Numbered(size_t bytes, char tag) {
    std::string s(bytes, tag);
    for (size_t at = 0; at + 16 <= bytes; at += 4096) {
        const std::string n = std::to_string(at);
        s.replace(at, n.size(), n);
    }
    return s;
}

// ---------------------------------------------------------------- the calls of a copy, wrapped

// The copy's system calls of a test: each may misbehave its way.
struct TWrappedCalls {
    static inline std::atomic<int> calls{0};
    static inline std::function<ssize_t(int, void*, size_t)> read;
    // Before each read of a comparison: 0, or the error it fails with.
    static inline std::function<int()> beforePread;
    static inline std::function<ssize_t(int, const void*, size_t)> write;
    static inline std::function<ssize_t(int, int, size_t)> copyRange;
    static inline std::function<void()> beforeFdatasync;
    static inline std::function<void(struct statvfs&)> fstatvfs;  // changes what the system says
    static inline std::function<void()> beforeFstat;
    // Time stamps as a file system gives them that keeps whole seconds and
    // moves no change time of its own (exFAT or FAT through FUSE).
    static inline bool coarseStamps = false;
    // Stamps that never move, whatever is done to a file (FAT through FUSE):
    // one time for every file.
    static inline bool unmovingStamps = false;
    static constexpr time_t UnmovingTime = 1400000000;
    // Stale bytes of a file's last partial page (zeros) read through a
    // descriptor opened for writing, as some FUSE file systems give them.
    static inline bool staleThroughWriters = false;
    static inline int fchmodError = 0, fchownError = 0, futimensError = 0, fsetxattrError = 0;

    static ssize_t Read(int fd, void* b, size_t n) { return read ? read(fd, b, n) : ::read(fd, b, n); }
    static ssize_t Pread(int fd, void* b, size_t n, off_t at) {
        if (const int error = beforePread ? beforePread() : 0) {
            errno = error;
            return -1;
        }
        const ssize_t got = ::pread(fd, b, n, at);
        struct stat st {};
        if (got > 0 && staleThroughWriters && (::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY &&
            ::fstat(fd, &st) == 0 && st.st_size % 4096 != 0) {
            const off_t lastPage = st.st_size / 4096 * 4096;
            for (off_t i = std::max(at, lastPage); i < at + got; ++i) static_cast<char*>(b)[i - at] = 0;
        }
        return got;
    }
    static ssize_t Write(int fd, const void* b, size_t n) { return write ? write(fd, b, n) : ::write(fd, b, n); }
    static ssize_t CopyRange(int in, off_t* ia, int out, off_t* oa, size_t n, unsigned f) {
        return copyRange ? copyRange(in, out, n) : ::copy_file_range(in, ia, out, oa, n, f);
    }
    static int Fail(int error) {
        errno = error;
        return -1;
    }
    static int Fchmod(int fd, mode_t m) { return fchmodError ? Fail(fchmodError) : ::fchmod(fd, m); }
    static int Fchown(int fd, uid_t u, gid_t g) { return fchownError ? Fail(fchownError) : ::fchown(fd, u, g); }
    static int Futimens(int fd, const timespec t[2]) { return futimensError ? Fail(futimensError) : ::futimens(fd, t); }
    static int Fsetxattr(int fd, const char* n, const void* v, size_t s, int f) {
        return fsetxattrError ? Fail(fsetxattrError) : ::fsetxattr(fd, n, v, s, f);
    }
    static int Fdatasync(int fd) {
        if (beforeFdatasync) beforeFdatasync();
        return ::fdatasync(fd);
    }
    static int Fstatvfs(int fd, struct statvfs* disk) {
        const int r = ::fstatvfs(fd, disk);
        if (r == 0 && fstatvfs) fstatvfs(*disk);
        return r;
    }
    static int Fstat(int fd, struct stat* st) {
        if (beforeFstat) beforeFstat();
        const int r = ::fstat(fd, st);
        if (r == 0 && coarseStamps) {
            st->st_mtim.tv_nsec = 0;
            st->st_ctim = st->st_mtim;
        }
        if (r == 0 && unmovingStamps) st->st_mtim = st->st_ctim = {UnmovingTime, 0};
        return r;
    }
};

// While it lives, the copies make their calls through TWrappedCalls.
class TWrapCopyCalls {
public:
    TWrapCopyCalls() {
        TCopyCalls c = SystemCopyCalls();
        c.Read = TWrappedCalls::Read;
        c.Pread = TWrappedCalls::Pread;
        c.Write = TWrappedCalls::Write;
        c.CopyRange = TWrappedCalls::CopyRange;
        c.Fchmod = TWrappedCalls::Fchmod;
        c.Fchown = TWrappedCalls::Fchown;
        c.Futimens = TWrappedCalls::Futimens;
        c.Fsetxattr = TWrappedCalls::Fsetxattr;
        c.Fdatasync = TWrappedCalls::Fdatasync;
        c.Fstatvfs = TWrappedCalls::Fstatvfs;
        c.Fstat = TWrappedCalls::Fstat;
        SetCopyCalls(c);
    }
    ~TWrapCopyCalls() {
        SetCopyCalls(SystemCopyCalls());
        TWrappedCalls::read = nullptr;
        TWrappedCalls::beforePread = nullptr;
        TWrappedCalls::write = nullptr;
        TWrappedCalls::copyRange = nullptr;
        TWrappedCalls::beforeFdatasync = nullptr;
        TWrappedCalls::fstatvfs = nullptr;
        TWrappedCalls::beforeFstat = nullptr;
        TWrappedCalls::coarseStamps = TWrappedCalls::unmovingStamps = TWrappedCalls::staleThroughWriters = false;
        TWrappedCalls::fchmodError = TWrappedCalls::fchownError = TWrappedCalls::futimensError =
            TWrappedCalls::fsetxattrError = 0;
    }
    TWrapCopyCalls(const TWrapCopyCalls&) = delete;
    TWrapCopyCalls& operator=(const TWrapCopyCalls&) = delete;
};

ssize_t Unsupported(int, int, size_t) {
    errno = EXDEV;
    return -1;
}

// Whether a thread holds the table of our files (tried from another one: no
// thread may try a mutex it may hold itself).
bool TableHeldElsewhere() {
    bool held = false;
    std::thread([&] {
        if (Pending().Mutex.try_lock())
            Pending().Mutex.unlock();
        else
            held = true;
    }).join();
    return held;
}

TEST(Commit, ACopyOfAnEarlierFileIsWholeWhateverItsSystemCallsDo) {
    // Without exchanges or links a set of big.dat (3 MiB earlier) and b.txt
    // copies big.dat aside; b.txt then fails, and the copy is what comes back
    // under big.dat: every byte, with its mode, times and extended
    // attributes. Writes interrupted or taking part of their bytes, copies
    // by range giving a little at a time, refusals of the attributes: the
    // copy is whole all the same.
    const std::string earlier = Numbered(3 << 20, 'e');
    struct TCase {
        const char* what;
        std::function<void()> wrap;
    };
    const std::vector<TCase> cases = {
        {"the system's calls", [] {}},
        {"interrupted writes",
         [] {
             TWrappedCalls::copyRange = Unsupported;
             TWrappedCalls::write = [](int fd, const void* b, size_t n) -> ssize_t {
                 if (TWrappedCalls::calls++ % 2 == 0) {
                     errno = EINTR;
                     return -1;
                 }
                 return ::write(fd, b, n);
             };
         }},
        {"short writes and reads",
         [] {
             TWrappedCalls::copyRange = Unsupported;
             TWrappedCalls::write = [](int fd, const void* b, size_t n) { return ::write(fd, b, std::min<size_t>(n, 1000)); };
             TWrappedCalls::read = [](int fd, void* b, size_t n) { return ::read(fd, b, std::min<size_t>(n, 70000)); };
         }},
        {"short copies by range",
         [] {
             TWrappedCalls::copyRange = [](int in, int out, size_t n) {
                 return ::copy_file_range(in, nullptr, out, nullptr, std::min<size_t>(n, 100000), 0);
             };
         }},
        {"attributes refused",
         [] {
             TWrappedCalls::fchmodError = ENOSYS;
             TWrappedCalls::fchownError = EPERM;
             TWrappedCalls::futimensError = EPERM;
             TWrappedCalls::fsetxattrError = EOPNOTSUPP;
         }},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("big.dat"), earlier);
        WriteTextFile(dir.File("b.txt"), "earlier b");
        ASSERT_EQ(::chmod(dir.File("big.dat").c_str(), 0640), 0);
        const bool xattrs = ::setxattr(dir.File("big.dat").c_str(), "user.origin", "lab 3", 5, 0) == 0;
        const timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("big.dat").c_str(), times, 0), 0);
        std::string message;
        {
            const TWrapCopyCalls wrapped;
            k.wrap();
            const TCommitFaults faults(TKeeping::Copy, [&](TCommitStep step, const std::string& target) {
                return target == dir.File("b.txt") && step == TCommitStep::RenameIn ? EIO : 0;
            });
            message = CommitMessage(dir, {{"big.dat", "new"}, {"b.txt", "new b"}});
        }
        EXPECT_EQ(message, "Can't write " + dir.File("b.txt") +
                               ": Input/output error\r\nThe files this job had written were removed, and the earlier "
                               "files of " + dir.File("big.dat") + " and " + dir.File("b.txt") +
                               " are left as they were.");
        EXPECT_EQ(FolderContents(dir.Path()),
                  (std::map<std::string, std::string>{{"big.dat", earlier}, {"b.txt", "earlier b"}}));
        struct stat st {};
        ASSERT_EQ(::stat(dir.File("big.dat").c_str(), &st), 0);
        if (std::string(k.what) == "attributes refused") continue;
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
        char value[16] = {};
        if (xattrs) {
            EXPECT_EQ(::getxattr(dir.File("big.dat").c_str(), "user.origin", value, sizeof value), 5);
        }
    }
    // The attributes refused, the commit is made.
    TTempDir dir;
    WriteTextFile(dir.File("big.dat"), earlier);
    const TWrapCopyCalls wrapped;
    TWrappedCalls::fchmodError = ENOSYS;
    TWrappedCalls::fsetxattrError = ENOTSUP;
    const TCommitFaults faults(TKeeping::Copy, nullptr);
    EXPECT_EQ(CommitMessage(dir, {{"big.dat", "new"}}), "");
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"big.dat", "new"}}));
}

TEST(Commit, ACopyThatEndsEarlyOrFailsReplacesNothing) {
    // The copy of big.dat (3 MiB) gives its bytes only up to 1 MiB, by range
    // or by reads, or a write fails: the new file does not replace the
    // earlier one, which stays whole, and nothing hidden is left.
    const std::string earlier = Numbered(3 << 20, 'e');
    struct TCase {
        const char* what;
        std::function<void()> wrap;
        std::string reason;
    };
    // Past 1 MiB of the file being copied, its reads give nothing.
    static const auto left = [](int fd, size_t n) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        return std::min<size_t>(n, at < (off_t(1) << 20) ? static_cast<size_t>((off_t(1) << 20) - at) : 0);
    };
    const std::vector<TCase> cases = {
        {"by range",
         [] {
             TWrappedCalls::copyRange = [](int in, int out, size_t n) -> ssize_t {
                 return ::copy_file_range(in, nullptr, out, nullptr, left(in, n), 0);
             };
         },
         "its earlier version could not be copied whole (1 MB of 3 MB)"},
        {"by reads",
         [] {
             TWrappedCalls::copyRange = Unsupported;
             TWrappedCalls::read = [](int fd, void* b, size_t n) { return ::read(fd, b, left(fd, n)); };
         },
         "its earlier version could not be copied whole (1 MB of 3 MB)"},
        {"a write failing",
         [] {
             TWrappedCalls::copyRange = Unsupported;
             TWrappedCalls::write = [](int, const void*, size_t) -> ssize_t {
                 errno = EIO;
                 return -1;
             };
         },
         "Input/output error"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("big.dat"), earlier);
        std::string message;
        {
            const TWrapCopyCalls wrapped;
            k.wrap();
            const TCommitFaults faults(TKeeping::Copy, nullptr);
            message = CommitMessage(dir, {{"big.dat", "new"}});
        }
        EXPECT_EQ(message, "Can't write " + dir.File("big.dat") + ": " + k.reason +
                               "\r\nThe files this job had written were removed, and the earlier file of " +
                               dir.File("big.dat") + " is left as it was.");
        EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"big.dat", earlier}}));
    }
}

TEST(Commit, AFileChangedSinceItsCopyIsCopiedAgainOrNotReplaced) {
    // a.txt is copied aside, then changed by another program while b.txt's
    // earlier file is copied: the stale copy is not what a.txt's earlier
    // version is kept as (b.txt then fails, and a.txt comes back as it was
    // changed). A file that changes at every copy is not replaced at all.
    struct TCase {
        const char* what;
        bool everyCopy;
        std::string message, a;
    };
    const std::vector<TCase> cases = {
        {"changed once", false, "Can't write <d>/b.txt: Input/output error", "earlier a, changed"},
        {"changed at every copy", true, "Can't write <d>/a.txt: it changed while its earlier version was being copied",
         ""},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier a");
        WriteTextFile(dir.File("b.txt"), "earlier b");
        int copies = 0;
        std::string message;
        {
            const TWrapCopyCalls wrapped;
            TWrappedCalls::beforeFdatasync = [&] {
                // The second copy made (b.txt's), or every one.
                if (++copies == 2 || k.everyCopy) {
                    FILE* f = std::fopen(dir.File("a.txt").c_str(), "ab");
                    std::fputs(k.everyCopy ? "+" : ", changed", f);
                    std::fclose(f);
                }
            };
            const TCommitFaults faults(TKeeping::Copy, [&](TCommitStep step, const std::string& target) {
                return target == dir.File("b.txt") && step == TCommitStep::RenameIn ? EIO : 0;
            });
            message = CommitMessage(dir, {{"a.txt", "new a"}, {"b.txt", "new b"}});
        }
        EXPECT_EQ(message, InFolder(k.message + "\r\nThe files this job had written were removed, and the earlier "
                                                "files of <d>/a.txt and <d>/b.txt are left as they were.",
                                    dir));
        const auto contents = FolderContents(dir.Path());
        EXPECT_EQ(contents.size(), 2u);
        if (k.everyCopy) {
            EXPECT_EQ(contents.at("a.txt").rfind("earlier a+", 0), 0u);
        } else {
            EXPECT_EQ(contents.at("a.txt"), k.a);
        }
        EXPECT_EQ(contents.at("b.txt"), "earlier b");
    }
}

TEST(Commit, AnEarlierFileComesBackAsItIsWhenTheResultIsTakenBack) {
    // Without exchanges or links the earlier files are copied aside. Another
    // program rewrites a.txt in place with as many bytes and sets its time
    // back (as FAT's stamps, or a program's touch, leave it): just before
    // a.txt's rename over it, through a handle it opened before once the
    // name holds the new file, or while b.txt's earlier file is copied. Then
    // c.txt cannot be put in place: a.txt comes back as rewritten, its time
    // as set, not as it was copied. Where the earlier files cannot be held
    // open (past the table's share of open files), the copies are compared
    // with their files just before the renames.
    // As the set is taken back (last first), a.txt is looked at just before
    // it goes back: a rewrite while b.txt's copy is compared with its earlier
    // file, or as b.txt is put back, comes back too; where the stamps keep
    // whole seconds and move no change time (exFAT, FAT through FUSE), by
    // its bytes. No byte of a file is read with the table of our files held.
    // When the rewrite cannot be copied back (the disk fails then), or
    // a.txt cannot be read to be compared, when another program rewrites
    // a.txt, or only changes its status, at every look while the set is
    // taken back (it is looked at three times at most, whatever each look
    // finds), or when a Stop ends the looks, a.txt comes back as it was
    // copied last, and the message says so, when, and why: what each look
    // found, and, where the last one found its bytes the same as the copy's
    // and only its status changed after it, that it comes back with those
    // bytes and its status as copied; where no comparison found the copy it
    // comes back as whole (its stamps, whole seconds, were trusted as it was
    // made), that it may hold a mix of what the file held meanwhile.
    enum class TWhen {
        BeforeItsRename,
        AfterItsRename,
        WhileAnotherIsCopied,
        WhileAnotherIsComparedAsTheSetIsTakenBack,
        AsAnotherIsPutBack,
        AtEveryLookAsTheSetIsTakenBack,
        StatusAtEveryLookAsTheSetIsTakenBack,
        BeforeItsRenameThenStatusAtEveryLook,
    };
    enum class TComesBack { Rewritten, AsCopiedBeforeTheReplacing, AsCopiedLast, RewrittenWithANote };
    struct TCase {
        const char* what;
        TWhen when;
        bool held;
        bool coarseStamps = false;
        bool copyBackFails = false;
        bool stopInItsCopyBack = false;
        bool readFails = false;  // as a.txt is compared with its copy
        TComesBack comesBack = TComesBack::Rewritten;
        // The notes of the files that come back as copied (a.txt's first),
        // each with its why.
        std::vector<std::pair<std::string, std::string>> notes = {};
        bool statusAlone = false;  // a.txt comes back with the bytes last found, its status as copied
    };
    const std::string failed = "what changed in it later could not be copied back \\(Input/output error\\)";
    const std::string unreadable = "it could not be read to be compared with that copy \\(Input/output error\\)";
    const std::string keptChanging = "another program kept changing it while the result was taken back: each of the 3 "
                                     "looks at it then found it changed, and ";
    const std::string allDropped = keptChanging + "the 3 copies made then were dropped, as it changed while each was made";
    const std::string lastKept = keptChanging + "the copy it comes back as was made then";
    const std::string statusChanging =
        "another program kept changing its status while the result was taken back: each of the 3 looks at it then "
        "found its bytes the same as the copy's, and its status changed after each";
    const std::string copiedThenStatus =
        "another program kept changing it while the result was taken back: the 1st of the 3 looks at it then found "
        "it changed, and the copy it comes back as was made then, and its status changed after it; the 2nd and 3rd "
        "found its bytes the same as the copy's, and its status changed after each";
    const std::string stopped = "the Stop ended the taking back before it was found unchanged since that copy";
    const std::vector<TCase> cases = {
        {"just before its rename", TWhen::BeforeItsRename, true},
        {"through an open handle after its rename", TWhen::AfterItsRename, true},
        {"while another file is copied", TWhen::WhileAnotherIsCopied, true},
        {"while another file is copied, not held", TWhen::WhileAnotherIsCopied, false},
        {"while another file's copy is compared as the set is taken back",
         TWhen::WhileAnotherIsComparedAsTheSetIsTakenBack, true},
        {"as another file is put back", TWhen::AsAnotherIsPutBack, true},
        {"while another file's copy is compared as the set is taken back, stamps that do not move",
         TWhen::WhileAnotherIsComparedAsTheSetIsTakenBack, true, true},
        {"as another file is put back, stamps that do not move", TWhen::AsAnotherIsPutBack, true, true},
        {"just before its rename, not copied back", TWhen::BeforeItsRename, true, false, true, false, false,
         TComesBack::AsCopiedBeforeTheReplacing, {{"a.txt", failed}}},
        {"just before its rename, not readable as it is compared", TWhen::BeforeItsRename, true, false, false, false,
         true, TComesBack::AsCopiedBeforeTheReplacing, {{"a.txt", unreadable}}},
        {"at every look as the set is taken back", TWhen::AtEveryLookAsTheSetIsTakenBack, true, false, false, false,
         false, TComesBack::AsCopiedBeforeTheReplacing, {{"a.txt", allDropped}}},
        {"at every look as the set is taken back, stamps that do not move", TWhen::AtEveryLookAsTheSetIsTakenBack,
         true, true, false, false, false, TComesBack::AsCopiedLast, {{"a.txt", lastKept}}},
        {"its status alone at every look as the set is taken back", TWhen::StatusAtEveryLookAsTheSetIsTakenBack, true,
         false, false, false, false, TComesBack::AsCopiedBeforeTheReplacing, {{"a.txt", statusChanging}}, true},
        {"just before its rename, then its status alone at every look as the set is taken back",
         TWhen::BeforeItsRenameThenStatusAtEveryLook, true, false, false, false, false, TComesBack::RewrittenWithANote,
         {{"a.txt", copiedThenStatus}}, true},
        // b.txt, looked at first, is compared when the Stop comes: neither
        // is found unchanged since its copy.
        {"just before its rename, a Stop as it is copied back", TWhen::BeforeItsRename, true, false, false, true,
         false, TComesBack::AsCopiedBeforeTheReplacing, {{"a.txt", stopped}, {"b.txt", stopped}}},
        // Whole seconds that move: a.txt, changed long before, was copied
        // without a comparison; b.txt, whose time is ahead, with one.
        {"just before its rename, a Stop as it is copied back, whole-second stamps", TWhen::BeforeItsRename, true,
         true, false, true, false, TComesBack::AsCopiedBeforeTheReplacing,
         {{"a.txt", stopped + "\\. No comparison found that copy whole: it may hold a mix of what the file held "
                              "while it was copied"},
          {"b.txt", stopped}}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier a..");
        WriteTextFile(dir.File("b.txt"), "earlier b");
        WriteTextFile(dir.File("c.txt"), "earlier c");
        const timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("a.txt").c_str(), times, 0), 0);
        const timespec ahead[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("b.txt").c_str(), ahead, 0), 0);
        const int handle = ::open(dir.File("a.txt").c_str(), O_WRONLY);
        ASSERT_GE(handle, 0);
        int rewrites = 0;
        const auto rewrite = [&] {
            char text[16];
            if (k.when == TWhen::AtEveryLookAsTheSetIsTakenBack)
                std::snprintf(text, sizeof text, "rewritten%02d", ++rewrites % 100);
            else
                std::snprintf(text, sizeof text, "rewritten A");
            ASSERT_EQ(::pwrite(handle, text, 11, 0), 11);
            ASSERT_EQ(::futimens(handle, times), 0);
        };
        int copies = 0;
        std::atomic<bool> takenBack{false};
        std::atomic<int> looksTakingBack{0}, readsWithTableHeld{0};
        std::string message;
        THeadlessProgress job;
        job.StartProgress(1, 10, true, true, false);
        // A Stop confirmed by the job's events as b.txt, the first to go
        // back, is looked at: the look goes on once the events have run
        // twice since, the wait having seen it.
        std::atomic<bool> copyingBack{false};
        std::atomic<int> runsSinceStop{0};
        job.OnEventsRun = [&] {
            if (job.Stopped())
                ++runsSinceStop;
            else if (copyingBack)
                job.StopAtEventRun(job.EventRuns + 1);
        };
        {
            const TWrapCopyCalls wrapped;
            TWrappedCalls::coarseStamps = k.coarseStamps;
            if (!k.held) SetMostHeldFiles(0);
            TWrappedCalls::beforeFdatasync = [&] {
                if (++copies == 2 && k.when == TWhen::WhileAnotherIsCopied) rewrite();  // b.txt's copy
            };
            // As the set is taken back, b.txt is looked at first: its file,
            // then its copy, a piece of each at a time; a.txt's are the third
            // and fourth reads.
            int takeBackReads = 0;
            TWrappedCalls::beforePread = [&] {
                if (TableHeldElsewhere()) ++readsWithTableHeld;
                if (!takenBack) return 0;
                ++takeBackReads;
                if (takeBackReads == 2 && k.when == TWhen::WhileAnotherIsComparedAsTheSetIsTakenBack) rewrite();
                return k.readFails && takeBackReads == 3 ? EIO : 0;
            };
            TWrappedCalls::beforeFstat = [&] {
                if (!takenBack) return;
                // A program that writes a.txt, or only changes its status,
                // for as long as the set is taken back: stopped past a
                // thousand looks, so that a taking back without a bound ends.
                if (++looksTakingBack < 1000) {
                    if (k.when == TWhen::AtEveryLookAsTheSetIsTakenBack) rewrite();
                    // After the look, as its status is looked at once more with
                    // the table held: not while it is copied.
                    if (k.when == TWhen::StatusAtEveryLookAsTheSetIsTakenBack ||
                        (k.when == TWhen::BeforeItsRenameThenStatusAtEveryLook && TableHeldElsewhere())) {
                        ASSERT_EQ(::fchmod(handle, 0644), 0);
                    }
                }
                if (k.stopInItsCopyBack && !copyingBack) {
                    copyingBack = true;
                    SpinUntil([&] { return runsSinceStop >= 2; });
                }
            };
            if (k.copyBackFails) {
                TWrappedCalls::copyRange = Unsupported;
                TWrappedCalls::write = [&](int fd, const void* b, size_t n) -> ssize_t {
                    if (!takenBack) return ::write(fd, b, n);
                    errno = EIO;
                    return -1;
                };
            }
            const TCommitFaults faults(TKeeping::Copy, [&](TCommitStep step, const std::string& target) {
                if (step == TCommitStep::PutBack && target == dir.File("b.txt") &&
                    k.when == TWhen::AsAnotherIsPutBack)
                    rewrite();  // b.txt goes back before a.txt
                if (step != TCommitStep::RenameIn) return 0;
                if (target == dir.File("a.txt") &&
                    (k.when == TWhen::BeforeItsRename || k.when == TWhen::BeforeItsRenameThenStatusAtEveryLook))
                    rewrite();
                if (target == dir.File("b.txt") && k.when == TWhen::AfterItsRename) rewrite();
                takenBack = target == dir.File("c.txt");
                return takenBack ? EIO : 0;
            });
            const TEventsScope events(job);
            message = CommitMessage(dir, {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}});
            SetMostHeldFiles(-1);
        }
        ::close(handle);
        EXPECT_EQ(readsWithTableHeld, 0);
        EXPECT_LT(looksTakingBack, 100);  // a few looks, whatever the other program does
        const std::map<std::string, std::string> contents = FolderContents(dir.Path());
        EXPECT_EQ(contents.size(), 3u);
        EXPECT_EQ(contents.count("b.txt") ? contents.at("b.txt") : "", "earlier b");
        EXPECT_EQ(contents.count("c.txt") ? contents.at("c.txt") : "", "earlier c");
        const std::string a = contents.count("a.txt") ? contents.at("a.txt") : "";
        if (k.comesBack == TComesBack::Rewritten) {
            EXPECT_EQ(message, InFolder("Can't write <d>/c.txt: Input/output error\r\nThe files this job had written "
                                        "were removed, and the earlier files of <d>/a.txt, <d>/b.txt and <d>/c.txt "
                                        "are left as they were.",
                                        dir));
            EXPECT_EQ(a, "rewritten A");
            struct stat st {};
            ASSERT_EQ(::stat(dir.File("a.txt").c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
            continue;
        }
        // The time of day of the copy last made.
        const std::string at = "at [0-2][0-9]:[0-5][0-9]:[0-6][0-9]: ";
        std::string expected = InFolder("Can't write <d>/c.txt: Input/output error\r\n"
                                        "Not every file this job had written could be taken back:\r\n",
                                        dir) +
                               (k.statusAlone ? "1 final name holds its earlier file again with the bytes last found in "
                                                "it, but its status as when it was last copied: a change of its "
                                                "status made later is not in it.\r\n"
                                : k.notes.size() == 1 ? "1 final name holds its earlier file again as it was when last "
                                                      "copied: what changed in it later is not in it.\r\n"
                                                    : std::to_string(k.notes.size()) +
                                                          " final names hold their earlier files again as they were "
                                                          "when last copied: what changed in them later is not in "
                                                          "them.\r\n");
        for (size_t i = 0; i < k.notes.size(); ++i)
            expected += "\r\n" + InFolder("<d>/", dir) + k.notes[i].first +
                        (k.statusAlone ? " holds its earlier file with the bytes found in it at "
                                         "[0-2][0-9]:[0-5][0-9]:[0-6][0-9], its status as when it was last copied: "
                                       : " holds its earlier file as it was when last copied, " + at) +
                        k.notes[i].second + "\\.";
        EXPECT_TRUE(std::regex_match(message, std::regex(expected))) << message;
        if (k.comesBack == TComesBack::AsCopiedBeforeTheReplacing)
            EXPECT_EQ(a, "earlier a..");
        else if (k.comesBack == TComesBack::RewrittenWithANote)
            EXPECT_EQ(a, "rewritten A");
        else
            EXPECT_TRUE(std::regex_match(a, std::regex("rewritten[0-9]{2}"))) << a;
    }
}

TEST(Commit, ACopyMadeWhileItsFileChangesIsNeverWhatComesBack) {
    // Where the stamps cannot tell a change (whole seconds that do not move),
    // each copy of an earlier file is compared with the file once made.
    // big.dat (two pieces of a copy) is rewritten after its rename, and then
    // rewritten whole between the pieces of every copy made of it as the set
    // is taken back: each such copy holds the start of one version and the
    // end of another. None is kept: big.dat comes back whole as copied before
    // it was replaced, and the note says that the copies made then were
    // dropped.
    TTempDir dir;
    const size_t bytes = (size_t(8) << 20) + 4096;
    const std::string earlier = Numbered(bytes, 'e');
    WriteTextFile(dir.File("big.dat"), earlier);
    const int handle = ::open(dir.File("big.dat").c_str(), O_WRONLY);
    ASSERT_GE(handle, 0);
    char version = 'A';  // never the earlier file's
    const auto rewrite = [&] {
        const std::string text = Numbered(bytes, version++);
        ASSERT_EQ(::pwrite(handle, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    };
    std::atomic<bool> takenBack{false};
    std::string message;
    {
        const TWrapCopyCalls wrapped;
        TWrappedCalls::coarseStamps = true;
        TWrappedCalls::copyRange = [&](int in, int out, size_t n) -> ssize_t {
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, n, 0);
            if (takenBack && copied > 0) rewrite();  // between the pieces
            return copied;
        };
        const TCommitFaults faults(TKeeping::Copy, [&](TCommitStep step, const std::string& target) {
            if (step != TCommitStep::RenameIn || target != dir.File("b.txt")) return 0;
            rewrite();  // big.dat, in place, replaced: its earlier file changes
            takenBack = true;
            return EIO;
        });
        message = CommitMessage(dir, {{"big.dat", "new"}, {"b.txt", "new b"}});
    }
    ::close(handle);
    const auto contents = FolderContents(dir.Path());
    ASSERT_EQ(contents.size(), 1u);
    // Not a mix of versions: compared whole, said in a line.
    EXPECT_TRUE(contents.begin()->second == earlier) << "big.dat comes back other than as copied before it was replaced";
    EXPECT_TRUE(std::regex_match(
        message,
        std::regex(InFolder("Can't write <d>/b.txt: Input/output error\r\n"
                            "Not every file this job had written could be taken back:\r\n"
                            "1 final name holds its earlier file again as it was when last copied: what changed in "
                            "it later is not in it.\r\n\r\n"
                            "<d>/big.dat holds its earlier file as it was when last copied, at [0-9:]{8}: another "
                            "program kept changing it while the result was taken back: each of the 3 looks at it then "
                            "found it changed, and the 3 copies made then were dropped, as it changed while each was "
                            "made\\.",
                            dir))))
        << message;
}

TEST(Commit, ACommitThatSucceedsComparesACopyWithItsFileOnlyWhereItsStampsCouldNotShowAWriteDuringIt) {
    // Without exchanges or links each earlier file is copied aside. Where
    // its stamps could show a write made while it was copied (they tell
    // changes, or they are whole seconds that move and its time lies well
    // before the copy), the commit reads it once, for its copy; where they
    // could not (they never move, its time is not before the copy, or the
    // file system keeps no time set on a file), the copy is also compared
    // with it. The new files go in place either way.
    enum class TStamps { Fine, WholeSeconds, Unmoving };
    struct TCase {
        const char* what;
        TStamps stamps;
        time_t earlierTime;  // 0: as written
        bool timesRefused;
        bool compared;
    };
    const time_t longBefore = 1500000000, ahead = ::time(nullptr) + 3600;
    const std::vector<TCase> cases = {
        {"fine stamps", TStamps::Fine, 0, false, false},
        {"whole seconds that move, long before", TStamps::WholeSeconds, longBefore, false, false},
        {"whole seconds that move, a time ahead of the copy", TStamps::WholeSeconds, ahead, false, true},
        {"whole seconds that move, times not kept", TStamps::WholeSeconds, longBefore, true, true},
        {"stamps that never move", TStamps::Unmoving, longBefore, false, true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        std::vector<std::pair<std::string, std::string>> outputs;
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
            WriteTextFile(dir.File(name), Numbered(100000, 'e'));
            const timespec times[2] = {{k.earlierTime, 0}, {k.earlierTime, 0}};
            if (k.earlierTime) {
                ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0), 0);
            }
            outputs.push_back({name, std::string("new ") + name});
        }
        std::atomic<int> comparisonReads{0};
        std::string message;
        {
            const TWrapCopyCalls wrapped;
            TWrappedCalls::coarseStamps = k.stamps == TStamps::WholeSeconds;
            TWrappedCalls::unmovingStamps = k.stamps == TStamps::Unmoving;
            if (k.timesRefused) TWrappedCalls::futimensError = EPERM;
            TWrappedCalls::beforePread = [&] {
                ++comparisonReads;
                return 0;
            };
            const TCommitFaults faults(TKeeping::Copy, nullptr);
            message = CommitMessage(dir, outputs);
        }
        EXPECT_EQ(message, "");
        EXPECT_EQ(comparisonReads > 0, k.compared) << comparisonReads;
        const auto [shown, hidden] = ShownAndHidden(dir.Path());
        EXPECT_EQ(hidden, 0);
        for (const auto& [name, bytes] : outputs) EXPECT_TRUE(shown.count(name) && shown.at(name) == bytes) << name;
    }
}

TEST(Commit, ACopyIsComparedWithItsFileThroughADescriptorOfItsOwn) {
    // Some FUSE file systems give stale bytes (zeros) of a file's last
    // partial page through the descriptor that wrote it. Where the stamps
    // never move, every copy is compared with its file once made: read
    // through a descriptor opened for it then, the copies of earlier files of
    // any size are found whole and the result goes in place. Taken back (its
    // last file cannot take its name), an earlier file rewritten after its
    // rename is copied again, that copy compared the same way, and comes
    // back as rewritten.
    const std::vector<size_t> sizes = {785, 1843, 5900, 102417, (size_t(3) << 20) + 5};
    for (const bool takenBack : {false, true}) {
        SCOPED_TRACE(takenBack ? "taken back" : "put in place");
        TTempDir dir;
        std::vector<std::pair<std::string, std::string>> outputs;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".dat";
            WriteTextFile(dir.File(name), Numbered(sizes[i], 'e'));
            outputs.push_back({name, "new " + name});
        }
        WriteTextFile(dir.File("last.txt"), "earlier last");
        outputs.push_back({"last.txt", "new last"});
        // f0.dat's earlier file, opened before the commit and rewritten (as
        // many bytes, other ones) once its name holds the new file.
        const std::string rewritten = Numbered(sizes[0], 'r');
        const int handle = ::open(dir.File("f0.dat").c_str(), O_WRONLY);
        ASSERT_GE(handle, 0);
        std::string message;
        {
            const TWrapCopyCalls wrapped;
            TWrappedCalls::unmovingStamps = true;
            TWrappedCalls::staleThroughWriters = true;
            const TCommitFaults faults(TKeeping::Copy, [&](TCommitStep step, const std::string& target) {
                if (!takenBack || step != TCommitStep::RenameIn || target != dir.File("last.txt")) return 0;
                EXPECT_EQ(::pwrite(handle, rewritten.data(), rewritten.size(), 0),
                          static_cast<ssize_t>(rewritten.size()));
                return EIO;
            });
            message = CommitMessage(dir, outputs);
        }
        ::close(handle);
        const auto [shown, hidden] = ShownAndHidden(dir.Path());
        EXPECT_EQ(hidden, 0);
        if (!takenBack) {
            EXPECT_EQ(message, "");
            for (const auto& [name, bytes] : outputs) EXPECT_TRUE(shown.count(name) && shown.at(name) == bytes) << name;
            continue;
        }
        // Every earlier file back, none said to be as copied.
        EXPECT_EQ(message.rfind(InFolder("Can't write <d>/last.txt: Input/output error\r\nThe files this job had "
                                         "written were removed, and the earlier files of 6 of their names",
                                         dir),
                                0),
                  0u)
            << message;
        EXPECT_EQ(message.find("could be taken back"), std::string::npos) << message;
        EXPECT_TRUE(shown.count("f0.dat") && shown.at("f0.dat") == rewritten) << "f0.dat does not come back rewritten";
        for (size_t i = 1; i < sizes.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".dat";
            EXPECT_TRUE(shown.count(name) && shown.at(name) == Numbered(sizes[i], 'e')) << name;
        }
        EXPECT_EQ(shown.count("last.txt") ? shown.at("last.txt") : "", "earlier last");
    }
}

TEST(Commit, NoRoomForTheCopiesIsSaidInNumbersBeforeAnyRenameThatTellHowMuchToFree) {
    // On a disk of 40 MB holding an earlier result of three 4 MB files and
    // 20 MB free, a new result of the same names leaves too little room for
    // the copies of the earlier files: it is not put in place, and the
    // message says what the result needs in all (its new files and the
    // copies) and what is free once the job's files are gone, as the disk
    // then has it. Once that much more is freed, the same result is put in
    // place. So too for one file of 22 MB over its earlier 4 MB.
    TTempDir mountPoint;
    const auto file = [&](int i) { return mountPoint.File("f" + std::to_string(i) + ".dat"); };
    struct TResult {
        std::vector<int> files;
        size_t megabytes;  // of each new file
        std::string what;  // the words of the refusal before the figures
    };
    const std::vector<TResult> results = {
        {{0, 1, 2}, 4, "copies of the earlier versions of 3 files of this result, kept until the new result is in "
                       "place: its 3 new files and the copies need"},
        {{0}, 22, "a copy of its earlier version, kept until the new result is in place: the new file and the copy "
                  "need"},
    };
    const std::string answer = OnOwnTmpfs(mountPoint.Path(), "size=40m", 0, [&] {
        const auto freeMegabytes = [&] {
            struct statvfs disk {};
            ::statvfs(mountPoint.Path().c_str(), &disk);
            return static_cast<int>(disk.f_bavail * disk.f_frsize >> 20);
        };
        for (int i = 0; i < 3; ++i) WriteTextFile(file(i), std::string(size_t(4) << 20, 'e'));
        int fillers = 0;
        for (; fillers < 8; ++fillers)
            WriteTextFile(mountPoint.File("filler" + std::to_string(fillers)), std::string(size_t(1) << 20, 'x'));
        const TCommitFaults faults(TKeeping::Copy, nullptr);
        std::string said;
        for (const TResult& r : results) {
            const auto commit = [&] {
                return MessageOf([&] {
                    AsOneResult([&] {
                        for (int i : r.files) WriteOutput(file(i), std::string(r.megabytes << 20, 'n'));
                    });
                });
            };
            const std::string refusal = commit();
            const int freeAfter = freeMegabytes();
            std::smatch m;
            const std::string head = "Can't write " + file(r.files.front()) + ": no room beside " +
                                     file(r.files.front()) + " for " + r.what + " ";
            if (refusal.rfind(head, 0) != 0 ||
                !std::regex_search(refusal.begin() + static_cast<std::ptrdiff_t>(head.size()), refusal.end(), m,
                                   std::regex("^([0-9]+) MB, ([0-9]+) MB free\r\n")))
                return said + "not refused as expected: " + refusal;
            const int need = std::stoi(m[1]), free = std::stoi(m[2]);
            said += std::to_string(need) + "/" + std::to_string(free) + "/" + std::to_string(freeAfter) + " ";
            // What the figures tell to free, freed: the result goes in.
            for (int freed = 0; freed < need - free && fillers > 0; ++freed)
                ::unlink(mountPoint.File("filler" + std::to_string(--fillers)).c_str());
            const std::string again = commit();
            if (again != "(no error)") return said + "then: " + again;
            for (int i : r.files)
                if (ReadWholeFile(file(i)) != std::string(r.megabytes << 20, 'n')) return said + "then not written";
        }
        return said + "|" + std::to_string(ShownAndHidden(mountPoint.Path()).second);
    });
    if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer;
    // need/free said/free on the disk after the refusal; no hidden file left.
    EXPECT_EQ(answer, "24/20/20 26/24/24 |0");
}

TEST(Commit, AFileSystemThatTellsNoSizeHasUnknownRoomAndACopyOutOfRoomSaysTheWholeNeed) {
    // FAT through FUSE says 0 blocks in all: its room is not known, and the
    // copies are made (the set replaced); when one then runs out of room,
    // the system's reason is said with the room the result needs in all.
    // Where the room is known and another program takes it while the copies
    // are made, the whole need is said with what is free once the job's
    // files are gone, and the system's reason. The need counts each file in
    // the larger of the file system's fragment and block, and of the file's
    // preferred block (fusefat says 1 KB for 2 KB or 4 KB clusters, which its
    // files tell as theirs).
    struct TCase {
        const char* what;
        std::function<void(struct statvfs&)> says;
        bool outOfRoom;          // the second copy's writes find no room
        int files;               // of 1025 bytes each, but a.txt and b.txt
        std::string message;     // "" when replaced
    };
    const auto noSize = [](struct statvfs& d) { d.f_blocks = d.f_bfree = d.f_bavail = 0; };
    const std::vector<TCase> cases = {
        {"no size told", noSize, false, 0, ""},
        {"no size told, out of room", noSize, true, 0,
         "Can't write <d>/b.txt: no room beside <d>/b.txt for copies of the earlier versions of 2 files of this "
         "result, kept until the new result is in place: its 2 new files and the copies need 1 MB: No space left on "
         "device"},
        {"room told, taken meanwhile",
         [](struct statvfs& d) {
             d.f_frsize = d.f_bsize = 4096;
             d.f_blocks = 1 << 20;
             d.f_bavail = d.f_bfree = 1000;  // 3.9 MiB
         },
         true, 0,
         "Can't write <d>/b.txt: no room beside <d>/b.txt for copies of the earlier versions of 2 files of this "
         "result, kept until the new result is in place: its 2 new files and the copies need 1 MB, 3 MB free now "
         "(No space left on device as the copies were made)"},
        {"blocks larger than fragments", [](struct statvfs& d) {
             d.f_frsize = 1024;
             d.f_bsize = 4096;
             d.f_blocks = 1 << 20;
             d.f_bavail = d.f_bfree = 1024;  // 1 MiB
         },
         false, 300,
         "Can't write <d>/f000.txt: no room beside <d>/f000.txt for copies of the earlier versions of 300 files of "
         "this result, kept until the new result is in place: its 300 new files and the copies need 3 MB, 1 MB "
         "free"},
        {"clusters told by the files alone", [](struct statvfs& d) {
             d.f_frsize = d.f_bsize = 1024;
             d.f_blocks = 1 << 20;
             d.f_bavail = d.f_bfree = 1024;  // 1 MiB
         },
         false, 300,
         "Can't write <d>/f000.txt: no room beside <d>/f000.txt for copies of the earlier versions of 300 files of "
         "this result, kept until the new result is in place: its 300 new files and the copies need 3 MB, 1 MB "
         "free"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        std::vector<std::pair<std::string, std::string>> outputs;
        char name[32];
        for (int i = 0; i < k.files; ++i) {
            std::snprintf(name, sizeof name, "f%03d.txt", i);
            WriteTextFile(dir.File(name), std::string(1025, 'e'));
            outputs.push_back({name, "new"});
        }
        if (k.files == 0) {
            WriteTextFile(dir.File("a.txt"), "earlier a");
            WriteTextFile(dir.File("b.txt"), "earlier b");
            outputs = {{"a.txt", "new a"}, {"b.txt", "new b"}};
        }
        std::string message;
        {
            const TWrapCopyCalls wrapped;
            TWrappedCalls::fstatvfs = k.says;
            int writes = 0;
            if (k.outOfRoom) {
                TWrappedCalls::copyRange = Unsupported;
                TWrappedCalls::write = [&](int fd, const void* b, size_t n) -> ssize_t {
                    if (++writes < 2) return ::write(fd, b, n);
                    errno = ENOSPC;
                    return -1;
                };
            }
            const TCommitFaults faults(TKeeping::Copy, nullptr);
            message = CommitMessage(dir, outputs);
        }
        std::string left = ", and the earlier files of <d>/a.txt and <d>/b.txt are left as they were.";
        if (k.files > 0) {
            left = ", and the earlier files of " + std::to_string(k.files) +
                   " of their names (<d>/f000.txt, <d>/f001.txt and " + std::to_string(k.files - 2) +
                   " more) are left as they were.\r\n";
            for (const auto& [file, bytes] : outputs)
                left += "\r\n<d>/" + file + ": the earlier file of this name is left as it was.";
        }
        EXPECT_EQ(message, k.message.empty()
                               ? ""
                               : InFolder(k.message + "\r\nThe files this job had written were removed" + left, dir));
        const auto [shown, hidden] = ShownAndHidden(dir.Path());
        EXPECT_EQ(hidden, 0);
        for (const auto& [file, bytes] : shown) {
            SCOPED_TRACE(file);
            EXPECT_EQ(bytes.rfind(k.message.empty() ? "new" : "e", 0), 0u);
        }
    }
}

// ---------------------------------------------------------------- another program's lock

// Another program (a child named `name`) holding the lock of `folder` until
// told on its pipe (or killed); -1 when it could not lock it.
struct TLockHolder {
    pid_t Pid = -1;
    int Release = -1;  // a byte on it lets the lock go
    TLockHolder(const std::string& folder, const char* name) {
        int locked[2], release[2];
        if (::pipe(locked) != 0 || ::pipe(release) != 0) return;
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_NAME, name);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            (void)!::write(locked[1], "l", 1);
            ::close(release[1]);
            char c;
            (void)!::read(release[0], &c, 1);  // the pipe closed: let go
            ::_exit(0);
        }
        ::close(locked[1]);
        ::close(release[0]);
        char c;
        if (child > 0 && ::read(locked[0], &c, 1) == 1) {
            Pid = child;
            Release = release[1];
        } else if (child > 0) {
            ::waitpid(child, nullptr, 0);
            ::close(release[1]);
        }
        ::close(locked[0]);
    }
    void LetGo() {
        if (Release < 0) return;
        ::close(Release);  // the end of the pipe tells it
        Release = -1;
    }
    ~TLockHolder() {
        if (Release >= 0) ::close(Release);
        if (Pid > 0) ::waitpid(Pid, nullptr, 0);
    }
};

// How a test's job ends a wait: a Stop, or the lock let go.
enum class TWaitEnd { Stop, LockLetGo };

// What a job whose commit a Stop ended says (an output alone or a set), the
// earlier files of a.txt and, when `b`, b.txt staying.
std::string StoppedInTheCommit(const TTempDir& dir, bool b) {
    return "You forced a Stop!\r\nNothing was written: the files this job had written were removed, and the earlier " +
           (b ? "files of " + dir.File("a.txt") + " and " + dir.File("b.txt") + " are left as they were."
              : "file of " + dir.File("a.txt") + " is left as it was.");
}

// A job with `job`'s events commits "new a" over a.txt (and, as a set,
// "new b" over b.txt; alone, despite a Stop when `despite`): "committed", or
// the message the commit ended with.
std::string CommitInJob(const TTempDir& dir, THeadlessProgress& job, bool set, bool despite) {
    try {
        const TEventsScope events(job);
        if (set) {
            AsOneResult([&] {
                WriteOutput(dir.File("a.txt"), "new a");
                WriteOutput(dir.File("b.txt"), "new b");
            });
        } else {
            TTextWriter out(dir.File("a.txt"));
            out.Put("new a");
            if (despite)
                out.CommitDespiteStop();
            else
                out.Commit();
        }
    } catch (const StmxStopped& e) {
        return e.what();
    } catch (const StmxError& e) {
        return e.what();
    }
    return "committed";
}

TEST(Commit, AnotherProgramsLockIsWaitedForWithoutEndNamingItTillAStopOrItsEnd) {
    // Another program holds the folder: the commit waits, the job's window
    // saying for whom; a Stop confirmed in the wait removes the job's files
    // and ends with the message that says so, whatever was confirmed before
    // it (an output committed despite a Stop, a set committed after the job
    // read a Stop), while the lock let go lets the commit finish.
    struct TCase {
        const char* what;
        bool set, despite, stoppedBefore;
        TWaitEnd end;
        bool committed;
    };
    const std::vector<TCase> cases = {
        {"a set stopped", true, false, false, TWaitEnd::Stop, false},
        {"a set, the lock let go", true, false, false, TWaitEnd::LockLetGo, true},
        {"a set after a Stop, stopped again", true, false, true, TWaitEnd::Stop, false},
        {"a set after a Stop, the lock let go", true, false, true, TWaitEnd::LockLetGo, true},
        {"an output stopped", false, false, false, TWaitEnd::Stop, false},
        {"an output, the lock let go", false, false, false, TWaitEnd::LockLetGo, true},
        {"an output despite a Stop, stopped in the wait", false, true, false, TWaitEnd::Stop, false},
        {"an output despite a Stop, after a Stop, stopped again", false, true, true, TWaitEnd::Stop, false},
        {"an output despite a Stop, after a Stop, the lock let go", false, true, true, TWaitEnd::LockLetGo, true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier a");
        TLockHolder other(dir.Path(), "lockholder");
        ASSERT_GT(other.Pid, 0);
        THeadlessProgress job;
        job.StartProgress(1, 10, true, true, false);
        const TProgressJob running(job);
        if (k.stoppedBefore) job.ConfirmStop();
        // The wait for the lock ends as the case says; a write-out that
        // lasts (a busy disk) says so too, and goes on.
        const std::string lockNote = "Waiting for another program writing into " +
                                     fs::canonical(dir.Path()).string() + " (lockholder, process " +
                                     std::to_string(other.Pid) + ").";
        job.OnWait = [&](const std::string& note) {
            if (note != lockNote) return;
            if (k.end == TWaitEnd::LockLetGo)
                other.LetGo();
            else
                job.StopAtEventRun(job.EventRuns + 1);
        };
        const std::string ending = CommitInJob(dir, job, k.set, k.despite);
        other.LetGo();
        EXPECT_EQ(ending, k.committed ? "committed" : StoppedInTheCommit(dir, false));
        EXPECT_EQ(std::count(job.WaitNotes.begin(), job.WaitNotes.end(), lockNote), 1);
        for (const std::string& note : job.WaitNotes)
            EXPECT_TRUE(note == lockNote || note.starts_with("Writing ")) << note;
        EXPECT_FALSE(job.Waiting);
        std::map<std::string, std::string> expected = {{"a.txt", "earlier a"}};
        if (k.committed) expected = {{"a.txt", "new a"}};
        if (k.committed && k.set) expected["b.txt"] = "new b";
        EXPECT_EQ(FolderContents(dir.Path()), expected);
    }
}

TEST(Commit, TheHolderOfALockIsNamedWhereTheListOfLocksGivesAnotherDevice) {
    // On btrfs subvolumes the system's list of locks names the volume's
    // device, not the one the folder shows: a lock on the folder's inode on
    // another device is the folder's when its process has the folder open.
    TTempDir dir;
    TLockHolder other(dir.Path(), "lockholder");
    ASSERT_GT(other.Pid, 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path().c_str(), &st), 0);
    const std::string ino = std::to_string(st.st_ino);
    const std::string stranger = "1: FLOCK  ADVISORY  WRITE 1 00:98:" + ino + " 0 EOF\n";
    const std::string holder = "2: FLOCK  ADVISORY  WRITE " + std::to_string(other.Pid) + " 00:99:" + ino + " 0 EOF\n";
    const std::string folder = "Waiting for another program writing into " + dir.Path();
    struct TCase {
        const char* what;
        std::string locks, note;
    };
    const std::vector<TCase> cases = {
        {"the holder, on another device", stranger + holder,
         folder + " (lockholder, process " + std::to_string(other.Pid) + ")."},
        {"a process without the folder open", stranger, folder + "."},
    };
    TTempDir lists;
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        WriteTextFile(lists.File("locks"), k.locks);
        SetLocksFile(lists.File("locks"));
        EXPECT_EQ(FolderLockNote(dir.Path(), st.st_dev, st.st_ino), k.note);
        SetLocksFile("");
    }
}

TEST(Commit, ARunWithoutAWindowWaitsForTheLockWithoutEnd) {
    // No events scope: the commit waits for the lock as long as it is held
    // (here until the holder is told, once the commit has tried it again a
    // few times), and then commits.
    TTempDir dir;
    WriteTextFile(dir.File("a.txt"), "earlier a");
    TLockHolder other(dir.Path(), "lockholder");
    ASSERT_GT(other.Pid, 0);
    std::atomic<int> tries{0};
    SetFolderLockRetryHook([&] {
        if (++tries == 20) other.LetGo();
    });
    EXPECT_EQ(CommitMessage(dir, {{"a.txt", "new a"}}), "");
    SetFolderLockRetryHook(nullptr);
    EXPECT_GE(tries.load(), 20);
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"a.txt", "new a"}}));
}

// ---------------------------------------------------------------- a Stop in each wait

// Where a test stops its job: in the write-out of the new files, in the copy
// of an earlier file.
enum class TWaitKind { WriteOut, Copy, Proof };

TEST(Commit, AStopInAnyWaitOfACommitEndsItBeforeAnyRename) {
    // The Stop is confirmed while the commit waits (the worker holds on
    // until the job's events have seen it): the job's files go and the
    // earlier ones stay, an output its job commits despite a Stop too.
    struct TCase {
        const char* what;
        TWaitKind wait;
        bool set, despite;
    };
    const std::vector<TCase> cases = {
        {"a set in its write-out", TWaitKind::WriteOut, true, false},
        {"a set in its copies", TWaitKind::Copy, true, false},
        {"an output in its write-out", TWaitKind::WriteOut, false, false},
        {"an output in its copy", TWaitKind::Copy, false, false},
        {"an output despite a Stop, in its write-out", TWaitKind::WriteOut, false, true},
        {"an output despite a Stop, in its copy", TWaitKind::Copy, false, true},
        {"a set comparing copies it cannot hold with their files", TWaitKind::Proof, true, false},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier a");
        WriteTextFile(dir.File("b.txt"), "earlier b");
        THeadlessProgress job;
        job.StartProgress(1, 10, true, true, false);
        std::atomic<bool> inTheWait{false}, stopSeen{false};
        job.OnEventsRun = [&] {
            if (job.Stopped()) stopSeen = true;
            else if (inTheWait) job.StopAtEventRun(job.EventRuns + 1);
        };
        // On the worker: in the wait, until the job's events have stopped it.
        const auto holdOn = [&] {
            inTheWait = true;
            SpinUntil([&] { return stopSeen.load(); });
        };
        const TWrapCopyCalls wrapped;
        std::optional<TCommitFaults> copies;
        if (k.wait == TWaitKind::Copy) {
            copies.emplace(TKeeping::Copy, nullptr);
            TWrappedCalls::copyRange = [&](int in, int out, size_t n) {
                holdOn();
                return ::copy_file_range(in, nullptr, out, nullptr, n, 0);
            };
        } else if (k.wait == TWaitKind::Proof) {
            copies.emplace(TKeeping::Copy, nullptr);
            SetMostHeldFiles(0);
            TWrappedCalls::beforePread = [&] {
                holdOn();
                return 0;
            };
        } else {
            SetWriteOutHook([&](const TFileIdentity&) { holdOn(); });
        }
        const std::string ending = CommitInJob(dir, job, k.set, k.despite);
        SetWriteOutHook(nullptr);
        SetMostHeldFiles(-1);
        EXPECT_TRUE(inTheWait.load());
        EXPECT_EQ(ending, StoppedInTheCommit(dir, k.set));
        EXPECT_EQ(FolderContents(dir.Path()),
                  (std::map<std::string, std::string>{{"a.txt", "earlier a"}, {"b.txt", "earlier b"}}));
    }
}

TEST(Commit, TheFormatConverterCommitsItsFileInWorkDespiteAStop) {
    // An old cross-spectra file converted over an earlier result while the
    // job is stopped: the converter finishes its file, as it does at a Stop.
    TTempDir dir;
    std::string crs(57, '\0');
    const int32_t header[] = {1, 2, 4, 0, 0, 1};
    std::memcpy(crs.data(), header, sizeof header);
    const double rates[] = {256, 1, 30, 1};
    std::memcpy(crs.data() + 24, rates, sizeof rates);
    const double values[] = {1, 2, 3, 4};
    crs.append(reinterpret_cast<const char*>(values), sizeof values);
    WriteTextFile(dir.File("old.crs"), crs);
    WriteTextFile(dir.File("old.crss"), "earlier");
    THeadlessProgress job;
    job.StartProgress(1, 10, true, true, false);
    job.StopAtEventRun(1);
    const TEventsScope events(job);
    ConvertOldCrs(job, dir.File("old.crs"), dir.File("old.crss"));
    EXPECT_TRUE(job.Stopped());
    EXPECT_NE(ReadWholeFile(dir.File("old.crss")), "earlier");
    EXPECT_EQ(ShownAndHidden(dir.Path()).second, 0);
}

// ---------------------------------------------------------------- written out before replacing

TEST(Commit, EveryFileThatReplacesAnotherIsOnTheDiskBeforeItsRename) {
    // Whatever its size, in a set or alone, with a window or without: when a
    // file takes an earlier file's place (exchanged, or renamed over it),
    // its data has been written out. The write-out says which files it has
    // written out; the commit's step over the earlier file looks.
    const std::string large(size_t(70) << 20, 'L');
    struct TCase {
        const char* what;
        bool set, window, largeFile;
        TKeeping keeping;
    };
    std::vector<TCase> cases;
    for (const bool set : {false, true})
        for (const bool window : {false, true})
            for (const bool largeFile : {false, true})
                cases.push_back({"", set, window, largeFile, TKeeping::Exchange});
    cases.push_back({"", true, true, false, TKeeping::Copy});
    for (const TCase& k : cases) {
        const std::string what = std::string(k.set ? "a set" : "an output") + (k.window ? ", a window" : ", no window") +
                                 (k.largeFile ? ", large" : ", small") + ", " + KeepingName(k.keeping);
        SCOPED_TRACE(what);
        TTempDir dir;
        WriteTextFile(dir.File("image.stmx"), "earlier");
        for (int i = 0; i < 10; ++i) WriteTextFile(dir.File("e-" + std::to_string(i) + ".txt"), "earlier");
        std::mutex mutex;
        std::set<ino_t> writtenOut;
        SetWriteOutHook([&](const TFileIdentity& f) {
            std::lock_guard<std::mutex> lock(mutex);
            writtenOut.insert(f.Inode);
        });
        int replacing = 0, notWrittenOut = 0;
        const TCommitFaults faults(k.keeping, [&](TCommitStep step, const std::string& target) {
            if (step != TCommitStep::Exchange && step != TCommitStep::RenameIn) return 0;
            struct stat earlier {};
            if (::stat(target.c_str(), &earlier) != 0) return 0;  // onto a free name
            if (step == TCommitStep::RenameIn && k.keeping == TKeeping::Exchange) return 0;  // tried onto a free name first
            const std::string name = fs::path(target).filename().string();
            for (const auto& e : fs::directory_iterator(dir.Path())) {
                const std::string n = e.path().filename().string();
                if (n.rfind("." + name + ".part-", 0) != 0) continue;
                ++replacing;
                struct stat temporary {};
                ::stat(e.path().c_str(), &temporary);
                std::lock_guard<std::mutex> lock(mutex);
                notWrittenOut += !writtenOut.count(temporary.st_ino);
            }
            return 0;
        });
        THeadlessProgress job;
        std::optional<TEventsScope> events;
        if (k.window) events.emplace(job);
        if (k.set) {
            AsOneResult([&] {
                WriteOutput(dir.File("image.stmx"), k.largeFile ? large : "new");
                for (int i = 0; i < 10; ++i) WriteOutput(dir.File("e-" + std::to_string(i) + ".txt"), "new");
            });
        } else {
            WriteOutput(dir.File("image.stmx"), k.largeFile ? large : "new");
        }
        events.reset();
        SetWriteOutHook(nullptr);
        EXPECT_EQ(replacing, k.set ? 11 : 1);
        EXPECT_EQ(notWrittenOut, 0);
        EXPECT_EQ(fs::file_size(dir.File("image.stmx")), k.largeFile ? large.size() : 3u);
        EXPECT_EQ(ShownAndHidden(dir.Path()).second, 0);
    }
}

// The write-out's system calls of a test: each may fail for one file.
struct TWrappedWriteOut {
    static inline std::function<int(const std::string& file, bool range)> fail;  // an error number, or 0
    static std::string FileOf(int fd) {
        char link[64], path[4096] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
    }
    static int Failed(int fd, bool range) {
        const int error = fail ? fail(FileOf(fd), range) : 0;
        if (error) errno = error;
        return error ? -1 : 0;
    }
    static int SyncFileRange(int fd, off_t at, off_t bytes, unsigned flags) {
        // The system wrote the file out and took the error: a later
        // fdatasync of the same open file says 0.
        if (Failed(fd, true)) return -1;
        return ::sync_file_range(fd, at, bytes, flags);
    }
    static int Fdatasync(int fd) { return Failed(fd, false) ? -1 : ::fdatasync(fd); }
    static inline int folderError = 0;  // of the next write-out of a folder
    static int Fsync(int fd) {
        if (const int error = std::exchange(folderError, 0)) {
            errno = error;
            return -1;
        }
        return ::fsync(fd);
    }
};

TEST(Commit, AWriteOutErrorOfAnyCallFailsTheCommitNamingTheFile) {
    // A disk that runs out of room for a moment, or fails: whichever call of
    // the write-out of the new files sees the error (the wait for a large
    // file's pieces, the start of the writing of many files, a file's
    // fdatasync), the commit fails naming that file with the system's
    // reason, before any rename: every earlier file stays. The folder's
    // write-out after the renames (its new entries) failing takes the result
    // back, naming the first file in it.
    struct TCase {
        const char* what;
        int files;           // small files of the set; 0: one large output
        bool range;          // sync_file_range fails, not fdatasync
        std::string failing; // the file whose write-out fails
        int error;
        bool folder = false;  // the folder's write-out fails, with a new name beside the earlier files
        int mostHeld = -1;    // the descriptors the table may hold (-1: as the open-file limit allows)
    };
    const std::vector<TCase> cases = {
        {"a large file's piece", 0, true, "large.dat", ENOSPC},
        {"a large file's fdatasync", 0, false, "large.dat", EIO},
        {"the writing of many started", 13, true, "e-07.txt", ENOSPC},
        {"one of many written out", 13, false, "e-12.txt", EIO},
        {"one of a few written out", 3, false, "e-01.txt", EIO},
        {"the folder after the renames", 3, false, "e-00.txt", EIO, true},
        {"one of those written out together as no more may be held", 13, false, "e-02.txt", EIO, false, 4},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        std::map<std::string, std::string> earlier;
        std::vector<std::pair<std::string, std::string>> outputs;
        char name[32];
        for (int i = 0; i < k.files; ++i) {
            std::snprintf(name, sizeof name, "e-%02d.txt", i);
            earlier[name] = "earlier " + std::string(name);
            outputs.push_back({name, "new"});
        }
        if (k.files == 0) earlier["large.dat"] = "earlier large";
        for (const auto& [file, bytes] : earlier) WriteTextFile(dir.File(file), bytes);
        if (k.folder) outputs.push_back({"new.txt", "new"});
        int calls = 0;
        TWrappedWriteOut::fail = [&](const std::string& file, bool range) {
            const std::string hidden = "/." + k.failing + ".part-";
            if (k.folder || range != k.range || file.find(hidden) == std::string::npos) return 0;
            return ++calls == 1 ? k.error : 0;  // once: the system says it once
        };
        TWrappedWriteOut::folderError = k.folder ? k.error : 0;
        SetWriteOutCalls({TWrappedWriteOut::SyncFileRange, TWrappedWriteOut::Fdatasync, TWrappedWriteOut::Fsync});
        THeadlessProgress job;
        std::string message;
        SetMostHeldFiles(k.mostHeld);
        {
            const TEventsScope events(job);
            if (k.files == 0)
                message = MessageOf([&] { WriteOutput(dir.File("large.dat"), std::string(size_t(70) << 20, 'L')); });
            else
                message = CommitMessage(dir, outputs);
        }
        SetMostHeldFiles(-1);
        SetWriteOutCalls(SystemWriteOutCalls());
        TWrappedWriteOut::fail = nullptr;
        EXPECT_EQ(calls, k.folder ? 0 : 1);
        EXPECT_EQ(TWrappedWriteOut::folderError, 0);
        // The earlier files of the outputs begun (as no more may be held, those
        // written until the failure: e-00 to e-03).
        std::vector<std::string> names;
        for (const auto& [file, bytes] : earlier)
            if (k.mostHeld != 4 || names.size() < 4) names.push_back(dir.File(file));
        std::string left;
        if (names.size() == 1) {
            left = ", and the earlier file of " + names[0] + " is left as it was.";
        } else if (names.size() == 3) {
            left = ", and the earlier files of " + names[0] + ", " + names[1] + " and " + names[2] +
                   " are left as they were.";
        } else {
            left = ", and the earlier files of " + std::to_string(names.size()) + " of their names (" + names[0] +
                   ", " + names[1] + " and " + std::to_string(names.size() - 2) + " more) are left as they were.\r\n";
            for (const std::string& name : names)
                left += "\r\n" + name + ": the earlier file of this name is left as it was.";
        }
        EXPECT_EQ(message, "Can't write " + dir.File(k.failing) + ": " + std::strerror(k.error) +
                               "\r\nThe files this job had written were removed" + left);
        EXPECT_EQ(FolderContents(dir.Path()), earlier);
    }
}

TEST(Commit, PastTheDescriptorsThatMayBeHeldASetsOutputsAreWrittenOutTogether) {
    // Four descriptors may be held: as the fifth output of a set of 13 is
    // complete, the four held are written out together and closed, and the
    // fifth is held in their room; so at the ninth and the thirteenth, and
    // the set's commit writes out the last. Where none may be held, each
    // output is written out as it is complete. Every output is in place.
    for (const int mostHeld : {4, 0}) {
        SCOPED_TRACE("held at most " + std::to_string(mostHeld));
        TTempDir dir;
        std::atomic<int> writtenOut{0};
        SetWriteOutHook([&](const TFileIdentity&) { ++writtenOut; });
        SetMostHeldFiles(mostHeld);
        std::vector<int> writtenOutAfter;
        {
            THeadlessProgress job;
            const TEventsScope events(job);
            AsOneResult([&] {
                for (int i = 1; i <= 13; ++i) {
                    WriteOutput(dir.File("e-" + std::to_string(i) + ".txt"), "output " + std::to_string(i));
                    writtenOutAfter.push_back(writtenOut);
                }
            });
        }
        SetMostHeldFiles(-1);
        SetWriteOutHook(nullptr);
        if (mostHeld == 4)
            EXPECT_EQ(writtenOutAfter, (std::vector<int>{0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12}));
        else
            EXPECT_EQ(writtenOutAfter, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
        EXPECT_EQ(writtenOut, 13);
        const auto [shown, hidden] = ShownAndHidden(dir.Path());
        EXPECT_EQ(shown.size(), 13u);
        EXPECT_EQ(shown.at("e-13.txt"), "output 13");
        EXPECT_EQ(hidden, 0);
    }
}

TEST(Commit, AnOutputPastTheHeldShareLooksAtItsSetOnlyWhenTheSetHoldsDescriptors) {
    // An output complete past the share looks for its set's held
    // descriptors to write them out together: a set that holds none (none
    // may be held, or another set holds the share) is not looked at, each of
    // its outputs written out alone; the descriptors a nested set held are
    // the enclosing set's once it is committed, written out together at the
    // enclosing set's next output past the share.
    TTempDir dir;
    std::atomic<int> writtenOut{0};
    SetWriteOutHook([&](const TFileIdentity&) { ++writtenOut; });
    const auto write = [&](const std::string& name) { WriteOutput(dir.File(name), name); };
    const auto lookedAtSince = [](int64_t before) { return SetFilesLookedAtForHeldOutputs() - before; };
    {
        SCOPED_TRACE("none may be held");
        SetMostHeldFiles(0);
        const int64_t before = SetFilesLookedAtForHeldOutputs();
        TOutputSet set;
        for (int i = 1; i <= 30; ++i) write("none-" + std::to_string(i));
        EXPECT_EQ(writtenOut, 30);
        EXPECT_EQ(lookedAtSince(before), 0);
        set.Commit();
        writtenOut = 0;
    }
    {
        SCOPED_TRACE("another set holds the share");
        SetMostHeldFiles(2);
        TOutputSet outer;
        write("outer-1");
        write("outer-2");
        const int64_t before = SetFilesLookedAtForHeldOutputs();
        {
            TOutputSet inner;
            for (int i = 1; i <= 20; ++i) write("inner-" + std::to_string(i));
            EXPECT_EQ(writtenOut, 20);
            EXPECT_EQ(lookedAtSince(before), 0);
            inner.Commit();
        }
        outer.Commit();
        EXPECT_EQ(writtenOut, 22);
        writtenOut = 0;
    }
    {
        SCOPED_TRACE("a nested set's held descriptors");
        SetMostHeldFiles(3);
        TOutputSet outer;
        {
            TOutputSet inner;
            for (int i = 1; i <= 3; ++i) write("nested-" + std::to_string(i));
            inner.Commit();
        }
        EXPECT_EQ(writtenOut, 0);
        const int64_t before = SetFilesLookedAtForHeldOutputs();
        write("nested-4");
        EXPECT_EQ(writtenOut, 3);
        EXPECT_EQ(lookedAtSince(before), 3);
        outer.Commit();
        EXPECT_EQ(writtenOut, 4);
    }
    SetMostHeldFiles(-1);
    SetWriteOutHook(nullptr);
    const auto [shown, hidden] = ShownAndHidden(dir.Path());
    EXPECT_EQ(shown.size(), 30u + 22u + 4u);
    EXPECT_EQ(shown.at("nested-4"), "nested-4");
    EXPECT_EQ(hidden, 0);
}

// Which of a write-out's system calls failed: a file's data, or a folder.
struct TWriteOutFailures {
    static inline std::atomic<int> data{0}, folder{0};
    static int SyncFileRange(int fd, off_t at, off_t bytes, unsigned flags) {
        const int r = ::sync_file_range(fd, at, bytes, flags);
        if (r != 0) ++data;
        return r;
    }
    static int Fdatasync(int fd) {
        const int r = ::fdatasync(fd);
        if (r != 0) ++data;
        return r;
    }
    static int Fsync(int fd) {
        const int r = ::fsync(fd);
        if (r != 0) ++folder;
        return r;
    }
    static std::string Said() {
        return data > 0 && folder == 0 ? "the data" : folder > 0 ? "a folder" : "none";
    }
};

TEST(Commit, EveryOutputIsOnTheDiskBeforeItsJobSaysSoWhoeverSawAWriteOutErrorFirst) {
    // A disk whose data writes fail once the outputs are written (its store
    // full), while its folders and inodes are still written. Whether another
    // program (a backup tool) synced the hidden temporaries first and took
    // the error, or nobody did, and whether the outputs have new names or
    // replace earlier files: the job fails naming one of them with the
    // disk's reason, told by the write-out of their data. Mounted again, the
    // disk holds the earlier files whole and no final name holds what never
    // reached it. A commit that wrote out a descriptor it opened anew, not
    // the one that wrote the file, would hear nothing of an error another
    // program took first, and say "written".
    struct TCase {
        const char* what;
        int files;
        bool earlier, synced;
        bool noneHeld = false;  // past the descriptors the table may hold: written out as each is complete
    };
    const std::vector<TCase> cases = {
        {"a set over earlier files, synced first by another program", 13, true, true},
        {"a set of new files", 13, false, false},
        {"one new output, synced first by another program", 1, false, true},
        {"one output over an earlier file", 1, true, false},
        {"a set past the descriptors that may be held, synced by another program", 13, true, true, true},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        const std::string answer = OnFailingStore(dir.Path(), [&](const TFailingStore& store) {
            std::vector<std::string> names;
            char name[32];
            for (int i = 0; i < k.files; ++i) {
                std::snprintf(name, sizeof name, "e-%02d.txt", i);
                names.push_back(name);
                if (k.earlier) WriteTextFile(store.Disk + name, "earlier " + std::string(name));
            }
            const int disk = ::open(store.Disk.c_str(), O_RDONLY | O_DIRECTORY);
            ::syncfs(disk);
            ::close(disk);
            if (k.noneHeld) SetMostHeldFiles(0);
            SetWriteOutCalls({TWriteOutFailures::SyncFileRange, TWriteOutFailures::Fdatasync, TWriteOutFailures::Fsync});
            store.Fill();
            // Another program syncs every hidden temporary, taking the error.
            const auto syncTemporaries = [&] {
                for (const auto& e : fs::directory_iterator(store.Disk))
                    if (e.path().filename().string().find(".part-") != std::string::npos) {
                        const int fd = ::open(e.path().c_str(), O_RDONLY);
                        ::fdatasync(fd);
                        ::close(fd);
                    }
            };
            std::string message = "written";
            try {
                if (k.files == 1) {
                    // More than the text writer keeps in memory: the file
                    // holds data when the other program syncs it.
                    TTextWriter out(store.Disk + names[0]);
                    out.Put(Numbered(3 << 20, 'n'));
                    if (k.synced) syncTemporaries();
                    out.Commit();
                } else {
                    AsOneResult([&] {
                        for (const std::string& n : names) WriteOutput(store.Disk + n, Numbered(64 << 10, 'n'));
                        if (k.synced) syncTemporaries();
                    });
                }
            } catch (const StmxError& e) {
                message = e.what();
            }
            SetWriteOutCalls(SystemWriteOutCalls());
            if (const std::string why = store.Remount(); !why.empty()) return "skip: " + why;
            std::string onDisk;
            for (const std::string& n : names) {
                std::error_code ec;
                const std::string bytes = fs::exists(store.Disk + n, ec) ? ReadWholeFile(store.Disk + n) : "";
                const bool kept = k.earlier ? bytes == "earlier " + n : !fs::exists(store.Disk + n, ec);
                if (!kept) onDisk += n + " holds " + std::to_string(bytes.size()) + " bytes not its own; ";
            }
            return WithHiddenNamesShown(message, store.Disk) + "|" + onDisk + "|failed in " + TWriteOutFailures::Said();
        });
        if (answer.rfind("skip: ", 0) == 0) GTEST_SKIP() << answer;
        const std::string failed = "Can't write " + dir.Path() + "disk/e-[0-9]+\\.txt: (No space left on device|Input/output error)";
        // A set says it removed its files, the first output's too when it
        // fails as it is written out alone (past the descriptors that may
        // be held), before the set holds any.
        std::string removed = k.files > 1 ? "\r\nThe files this job had written were removed." : "";
        const std::string disk = dir.Path() + "disk/";
        // Of the earlier files, those of the outputs begun are said: the first
        // output's alone when it fails before the set holds any.
        if (k.earlier && (k.files == 1 || k.noneHeld))
            removed = "\r\nThe files this job had written were removed, and the earlier file of " + disk +
                      "e-00\\.txt is left as it was\\.";
        if (k.earlier && k.files > 1 && !k.noneHeld) {
            removed = "\r\nThe files this job had written were removed, and the earlier files of " +
                      std::to_string(k.files) + " of their names \\(" + disk + "e-00\\.txt, " + disk +
                      "e-01\\.txt and " + std::to_string(k.files - 2) + " more\\) are left as they were\\.\r\n";
            for (int i = 0; i < k.files; ++i)
                removed += "\r\n" + disk + "e-" + (i < 10 ? "0" : "") + std::to_string(i) +
                           "\\.txt: the earlier file of this name is left as it was\\.";
        }
        EXPECT_TRUE(std::regex_match(answer, std::regex(failed + removed + "\\|\\|failed in the data"))) << answer;
    }
}

// ---------------------------------------------------------------- kills and signals during a copy

TEST(Commit, AProgramEndedDuringACopyLeavesNoPartOfItUnderAnEarlierName) {
    // The copy of a 24 MiB earlier file is a third done when the program is
    // killed (nothing of ours runs after) or ended by a signal (its cleanup
    // runs): the earlier file is whole under its name, and no ".earlier-"
    // name holds part of a copy; after the signal nothing hidden is left.
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        TTempDir dir;
        const std::string earlier = Numbered(24 << 20, 'e');
        WriteTextFile(dir.File("image.stmx"), earlier);
        int copying[2];
        ASSERT_EQ(::pipe(copying), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(copying[0]);
            RemovePendingOutputsOnSignals();
            const TWrapCopyCalls wrapped;
            TWrappedCalls::copyRange = [&](int in, int out, size_t n) {
                const ssize_t r = ::copy_file_range(in, nullptr, out, nullptr, n, 0);
                (void)!::write(copying[1], "c", 1);
                for (;;) ::pause();
                return r;
            };
            const TCommitFaults faults(TKeeping::Copy, nullptr);
            CommitMessage(dir, {{"image.stmx", "new"}});
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        ::close(copying[1]);
        char c = 0;
        const bool wasCopying = ::read(copying[0], &c, 1) == 1;
        ::close(copying[0]);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(wasCopying);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        const auto contents = ContentsShown(dir.Path());
        EXPECT_EQ(contents.count("image.stmx") ? contents.at("image.stmx") == earlier : false, true);
        for (const auto& [name, bytes] : contents) EXPECT_EQ(name.find("earlier:"), std::string::npos) << name;
        if (sig == SIGTERM) {
            EXPECT_EQ(contents.size(), 1u);
        }
    }
}

TEST(Commit, AKillAtAnyStepOfACommitWithoutExchangesOrLinksLeavesEveryTargetWhole) {
    // On a file system with neither exchanging renames nor hard links the
    // earlier files are copied aside before the new ones are renamed over
    // them: a program killed at any step of its commit leaves every name
    // with the earlier bytes or the new ones, and every hidden ".earlier-"
    // copy whole. The steps: the folder's try of links (refused), the six
    // copies, the six renames, the six earlier files dropped.
    constexpr int Files = 6, Steps = 1 + 3 * Files;
    std::mt19937 random(4321);
    for (int round = 0; round < 100; ++round) {
        const int killAt = std::uniform_int_distribution<int>(1, Steps)(random);
        SCOPED_TRACE("killed before step " + std::to_string(killAt));
        TTempDir dir;
        auto name = [&](int i) { return "e-" + std::to_string(i) + ".crss"; };
        for (int i = 0; i < Files; ++i) WriteTextFile(dir.File(name(i)), "earlier " + std::to_string(i));
        const pid_t child = ::fork();
        if (child == 0) {
            int steps = 0;
            const TCommitFaults faults(TKeeping::Copy, [&](TCommitStep, const std::string&) {
                if (++steps == killAt) ::kill(::getpid(), SIGKILL);
                return 0;
            });
            std::vector<std::pair<std::string, std::string>> files;
            for (int i = 0; i < Files; ++i) files.emplace_back(name(i), "new " + std::to_string(i));
            CommitMessage(dir, files);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const auto contents = FolderContents(dir.Path());
        int renamed = 0;
        for (int i = 0; i < Files; ++i) {
            const auto at = contents.find(name(i));
            ASSERT_NE(at, contents.end()) << name(i) << " missing";
            const std::string n = std::to_string(i);
            ASSERT_TRUE(at->second == "earlier " + n || at->second == "new " + n) << at->second;
            renamed += at->second == "new " + n;
        }
        EXPECT_EQ(renamed, std::clamp(killAt - 1 - (1 + Files), 0, Files));
        for (const auto& [file, bytes] : contents) {
            if (file.find(".earlier-") != std::string::npos) {
                EXPECT_EQ(bytes.rfind("earlier ", 0), 0u) << file;
            }
        }
    }
}

TEST(Commit, ASignalWhileAResultIsTakenBackPutsEveryEarlierFileBack) {
    // The result fails at its last file while its copies of earlier files
    // are being brought to what those files hold now; an ending signal then
    // puts every earlier file back (a.txt's as it was copied) and removes
    // the job's files.
    TTempDir dir;
    WriteTextFile(dir.File("a.txt"), "earlier a..");
    WriteTextFile(dir.File("b.txt"), "earlier b");
    WriteTextFile(dir.File("c.txt"), "earlier c");
    const pid_t child = ::fork();
    if (child == 0) {
        RemovePendingOutputsOnSignals();
        const TWrapCopyCalls wrapped;
        bool takenBack = false;
        // In the copy of a.txt's earlier file as it is now.
        TWrappedCalls::beforeFdatasync = [&] {
            if (!takenBack) return;
            ::kill(::getpid(), SIGTERM);
            for (;;) ::pause();
        };
        const TCommitFaults faults(TKeeping::Copy, [&](TCommitStep step, const std::string& target) {
            if (step != TCommitStep::RenameIn) return 0;
            if (target == dir.File("a.txt")) WriteTextFile(dir.File("a.txt"), "rewritten A");
            takenBack = target == dir.File("c.txt");
            return takenBack ? EIO : 0;
        });
        CommitMessage(dir, {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}});
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(FolderContents(dir.Path()),
              (std::map<std::string, std::string>{
                  {"a.txt", "earlier a.."}, {"b.txt", "earlier b"}, {"c.txt", "earlier c"}}));
}

// ---------------------------------------------------------------- commits that cannot be taken back

TEST(Commit, AnEarlierFileThatCannotBePutBackIsNamedWithTheNameItIsKeptUnder) {
    // A set of four files over a folder of three earlier ones fails at its
    // third; the earlier files of the two before it cannot be put back: an
    // I/O error, or the folder made read-only (as the ordinary user) once two
    // were in place. A few lines say what is where; the details name each
    // final name that holds the job's file with the hidden ".earlier-" name
    // of the file it replaced.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to let an ordinary user meet a read-only folder";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "new a"}, {"n.txt", "new n"}, {"b.txt", "new b"}, {"c.txt", "new c"}};
    struct TCase {
        const char* what;
        std::function<int(const TTempDir&, TCommitStep, const std::string&)> act;
        std::string message;  // <d> for the folder, % for the reason
        std::map<std::string, std::string> after;
    };
    // b.txt's first step of its own in every way of keeping: renamed in, or
    // its earlier file linked.
    const auto atB = [](const TTempDir& dir, TCommitStep step, const std::string& target) {
        return target == dir.File("b.txt") && (step == TCommitStep::RenameIn || step == TCommitStep::Link);
    };
    const std::string kept =
        "Not every file this job had written could be taken back:\r\n"
        "2 final names hold this job's files.\r\n"
        "1 earlier version is kept aside beside its final name under a hidden name (\".<name>.earlier-XXXXXX\"): "
        "rename it back to go back to the earlier result, or delete it once the new result is checked.";
    const std::string details = "\r\n\r\n<d>/a.txt holds this job's file: the earlier one could not be put back (%) "
                                "and is kept as <earlier:a.txt>.\r\n"
                                "<d>/n.txt holds this job's file: it could not be removed (%).";
    const std::vector<TCase> cases = {
        {"an I/O error",
         [atB](const TTempDir& dir, TCommitStep step, const std::string& target) {
             const bool a = target == dir.File("a.txt"), n = target == dir.File("n.txt");
             if ((a && step == TCommitStep::PutBack) || (n && step == TCommitStep::Remove)) return EIO;
             return atB(dir, step, target) ? EIO : 0;
         },
         "Can't write <d>/b.txt: Input/output error\r\n" + kept + details,
         {{"a.txt", "new a"}, {"<earlier:a.txt>", "earlier a"}, {"n.txt", "new n"}, {"b.txt", "earlier b"},
          {"c.txt", "earlier c"}}},
        {"the folder made read-only",
         [atB](const TTempDir& dir, TCommitStep step, const std::string& target) {
             if (atB(dir, step, target)) ::chmod(dir.Path().c_str(), 0555);
             return 0;
         },
         "Can't write <d>/b.txt: Permission denied\r\n2 files this job had written could not be removed from <d>: "
         "Permission denied. Unfinished files are hidden: their names start with \".\" and hold \".part-\".\r\n" +
             kept + details,
         {{"a.txt", "new a"}, {"<earlier:a.txt>", "earlier a"}, {"n.txt", "new n"}, {"b.txt", "earlier b"},
          {"c.txt", "earlier c"}, {"<part:b.txt>", "new b"}, {"<part:c.txt>", "new c"}}},
    };
    for (const TCase& k : cases)
        for (TKeeping keeping : {TKeeping::Exchange, TKeeping::Link, TKeeping::Copy}) {
            SCOPED_TRACE(std::string(k.what) + ", " + KeepingName(keeping));
            TTempDir dir;
            for (const char* name : {"a.txt", "b.txt", "c.txt"})
                WriteTextFile(dir.File(name), "earlier " + std::string(1, name[0]));
            GiveToNobody(dir.Path());
            const std::string message = AsOrdinaryUser([&] {
                const TCommitFaults faults(keeping, [&](TCommitStep step, const std::string& target) {
                    return k.act(dir, step, target);
                });
                return CommitMessage(dir, files);
            });
            ::chmod(dir.Path().c_str(), 0755);
            std::string expected = k.message;
            const std::string reason =
                expected.substr(expected.find(": ") + 2, expected.find("\r\n") - expected.find(": ") - 2);
            for (size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, reason);
            std::map<std::string, std::string> after = k.after;
            if (keeping == TKeeping::Copy && reason == "Permission denied") {
                // The copies of b.txt's and c.txt's earlier files were made
                // before the folder could no longer be changed.
                after["<earlier:b.txt>"] = "earlier b";
                after["<earlier:c.txt>"] = "earlier c";
                expected.insert(expected.find("\r\n\r\n"),
                                "\r\n2 final names hold their earlier files again, with copies of them left beside "
                                "them under hidden names (\".<name>.earlier-XXXXXX\"): the copies can be deleted.");
                expected += "\r\n<d>/b.txt holds the earlier file again; a copy of it could not be removed "
                            "(Permission denied) and is left as <earlier:b.txt>.\r\n"
                            "<d>/c.txt holds the earlier file again; a copy of it could not be removed "
                            "(Permission denied) and is left as <earlier:c.txt>.";
            }
            EXPECT_EQ(WithHiddenNamesShown(message, dir.Path()), InFolder(expected, dir));
            EXPECT_EQ(ContentsShown(dir.Path()), after);
        }
}

TEST(Commit, ACopyOfAnEarlierFileThatCannotBeRemovedIsNamed) {
    // Without exchanges or links, the folder is made read-only (as the
    // ordinary user) while a.txt's earlier file is copied: the copy cannot
    // take its ".earlier-" name nor be removed. It stays under an unfinished
    // file's name, and the message names it as the copy it is, apart from
    // the job's own unfinished files.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to let an ordinary user meet a read-only folder";
    TTempDir dir;
    WriteTextFile(dir.File("a.txt"), "earlier a");
    WriteTextFile(dir.File("b.txt"), "earlier b");
    GiveToNobody(dir.Path());
    const std::string message = AsOrdinaryUser([&] {
        const TWrapCopyCalls wrapped;
        TWrappedCalls::beforeFdatasync = [&] { ::chmod(dir.Path().c_str(), 0555); };
        const TCommitFaults faults(TKeeping::Copy, nullptr);
        return CommitMessage(dir, {{"a.txt", "new a"}, {"b.txt", "new b"}});
    });
    ::chmod(dir.Path().c_str(), 0755);
    std::string copy;
    int hidden = 0;
    for (const auto& e : fs::directory_iterator(dir.Path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".a.txt.part-", 0) == 0 && ReadWholeFile(e.path().string()) == "earlier a") copy = name;
        hidden += name[0] == '.';
    }
    ASSERT_FALSE(copy.empty()) << message;
    EXPECT_EQ(hidden, 3) << "the copy and the job's two unfinished files";
    EXPECT_EQ(message,
              InFolder("Can't write <d>/a.txt: Permission denied\r\n"
                       "2 files this job had written could not be removed from <d>: Permission denied. Unfinished files "
                       "are hidden: their names start with \".\" and hold \".part-\", but for the copies of earlier "
                       "files listed below.\r\n"
                       "Not every file this job had written could be taken back:\r\n"
                       "1 final name holds its earlier file again, with a copy of it left beside it under a hidden name "
                       "(\".<name>.part-XXXXXX\"): the copy can be deleted.\r\n\r\n"
                       "<d>/a.txt holds the earlier file again; an unfinished copy of it could not be removed "
                       "(Permission denied) and is left as <d>/" + copy + ".",
                       dir));
    EXPECT_EQ(ReadWholeFile(dir.File("a.txt")), "earlier a");
    EXPECT_EQ(ReadWholeFile(dir.File("b.txt")), "earlier b");
}

TEST(Commit, APlacingAndItsUndoBothFailingAreCountedAndNamed) {
    // The second file of a set is put in place, and undoing it fails too: the
    // final name keeps the job's file (its earlier one named where it is), or
    // the earlier file with a copy of it beside it (named).
    struct TCase {
        const char* what;
        TKeeping keeping;
        std::vector<TCommitStep> failing;  // on b.txt
        std::string summary, details;      // <d> for the folder
        std::map<std::string, std::string> after;
    };
    const std::string copyLeft =
        "1 final name holds its earlier file again, with a copy of it left beside it under a hidden name "
        "(\".<name>.earlier-XXXXXX\"): the copy can be deleted.";
    const std::string copyNamed = "<d>/b.txt holds the earlier file again; a copy of it could not be removed "
                                  "(Input/output error) and is left as <earlier:b.txt>.";
    const std::vector<TCase> cases = {
        {"exchanged, no hidden name of its own nor exchange back", TKeeping::Exchange,
         {TCommitStep::KeepExchanged, TCommitStep::ExchangeBack, TCommitStep::PutBack},
         "1 final name holds this job's file.\r\n"
         "1 earlier version is kept aside beside its final name under a hidden name (\".<name>.part-XXXXXX\"): "
         "rename it back to go back to the earlier result, or delete it once the new result is checked.",
         "<d>/b.txt holds this job's file: the earlier one could not be put back (Input/output error) and is kept "
         "as <part:b.txt>.",
         {{"a.txt", "earlier a"}, {"b.txt", "new b"}, {"<part:b.txt>", "earlier b"}}},
        {"linked, not renamed in nor unlinked", TKeeping::Link, {TCommitStep::RenameIn, TCommitStep::Remove},
         copyLeft, copyNamed,
         {{"a.txt", "earlier a"}, {"b.txt", "earlier b"}, {"<earlier:b.txt>", "earlier b"}, {"<part:b.txt>", "new b"}}},
        {"copied, not renamed in nor removed", TKeeping::Copy, {TCommitStep::RenameIn, TCommitStep::Remove}, copyLeft,
         copyNamed,
         {{"a.txt", "earlier a"}, {"b.txt", "earlier b"}, {"<earlier:b.txt>", "earlier b"}, {"<part:b.txt>", "new b"}}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier a");
        WriteTextFile(dir.File("b.txt"), "earlier b");
        std::string message;
        {
            const TCommitFaults faults(k.keeping, [&](TCommitStep step, const std::string& target) {
                const bool fails = target == dir.File("b.txt") &&
                                   std::find(k.failing.begin(), k.failing.end(), step) != k.failing.end();
                return fails ? EIO : 0;
            });
            message = CommitMessage(dir, {{"a.txt", "new a"}, {"b.txt", "new b"}});
        }
        const bool unfinishedLeft = k.after.count("<part:b.txt>") && k.keeping != TKeeping::Exchange;
        std::string expected = "Can't write <d>/b.txt: Input/output error\r\n";
        if (unfinishedLeft)
            expected += "1 file this job had written was removed; 1 could not be removed from <d>: Input/output "
                        "error. Unfinished files are hidden: their names start with \".\" and hold \".part-\".\r\n";
        expected += "Not every file this job had written could be taken back:\r\n" + k.summary + "\r\n\r\n" + k.details;
        EXPECT_EQ(WithHiddenNamesShown(message, dir.Path()), InFolder(expected, dir));
        EXPECT_EQ(ContentsShown(dir.Path()), k.after);
    }
}

TEST(Commit, AnEarlierFileLeftUnderAnExchangesNameIsToldApartByItsStateNotItsName) {
    // The folder refuses every change once b.txt is exchanged: its earlier
    // file keeps the temporary name it came out under, beside an unfinished
    // file of the job that could not be removed either. A target whose own
    // name holds ".part-" (run.part-2.stmx) whose earlier file did take its
    // ".earlier-" name is not said to be under a temporary name.
    struct TCase {
        const char* what;
        std::string second;   // the set's second file, whose earlier file cannot be put back
        bool keptExchanged;   // its earlier file took a ".earlier-" name
        std::string unfinished, names;
    };
    const std::vector<TCase> cases = {
        {"under the exchange's name", "b.txt", false,
         " Unfinished files are hidden: their names start with \".\" and hold \".part-\", but for the earlier versions "
         "listed below.",
         "\".<name>.part-XXXXXX\""},
        {"a target named like a temporary", "run.part-2.stmx", true,
         " Unfinished files are hidden: their names start with \".\" and hold \".part-\".", "\".<name>.earlier-XXXXXX\""},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        for (const std::string& name : {std::string("a.txt"), k.second, std::string("c.txt")})
            WriteTextFile(dir.File(name), "earlier " + name);
        std::string message;
        {
            const TCommitFaults faults(TKeeping::Exchange, [&](TCommitStep step, const std::string& target) {
                const bool second = target == dir.File(k.second), c = target == dir.File("c.txt");
                if (second && ((!k.keptExchanged && step == TCommitStep::KeepExchanged) ||
                               step == TCommitStep::ExchangeBack || step == TCommitStep::PutBack))
                    return EIO;
                if (c && step == TCommitStep::Exchange) return EIO;  // the set fails here when the second is kept
                return c && step == TCommitStep::Remove ? EIO : 0;
            });
            message = CommitMessage(dir, {{"a.txt", "new a"}, {k.second, "new"}, {"c.txt", "new c"}});
        }
        const std::string failing = k.keptExchanged ? "c.txt" : k.second;
        const std::string expected =
            "Can't write <d>/" + failing + ": Input/output error\r\n" +
            "1 file this job had written was removed; 1 could not be removed from <d>: Input/output error." +
            k.unfinished +
            "\r\nNot every file this job had written could be taken back:\r\n1 final name holds this job's file.\r\n"
            "1 earlier version is kept aside beside its final name under a hidden name (" +
            k.names +
            "): rename it back to go back to the earlier result, or delete it once the new result is checked.\r\n\r\n"
            "<d>/" + k.second + " holds this job's file: the earlier one could not be put back (Input/output error) and "
            "is kept as <" + (k.keptExchanged ? "earlier:" : "part:") + k.second + ">.";
        EXPECT_EQ(WithHiddenNamesShown(message, dir.Path()), InFolder(expected, dir));
    }
}

TEST(Commit, ATargetMadeAFolderOrWriteProtectedJustBeforeItIsReplacedIsPutBack) {
    // Between the commit's check and its rename (or, for a copy, while the
    // copy is made) the target becomes a folder holding a user's file, or
    // write-protected: whatever keeps the earlier file, it is put back or
    // left as it is and the commit fails as the check would have.
    struct TCase {
        const char* what;
        std::function<void(const TTempDir&)> change;
        std::string reason;
    };
    const std::vector<TCase> cases = {
        {"a folder",
         [](const TTempDir& dir) {
             ASSERT_EQ(::unlink(dir.File("b.txt").c_str()), 0);
             ASSERT_EQ(::mkdir(dir.File("b.txt").c_str(), 0755), 0);
             WriteTextFile(dir.File("b.txt/user.txt"), "the user's");
         },
         "Is a directory"},
        {"write-protected", [](const TTempDir& dir) { ASSERT_EQ(::chmod(dir.File("b.txt").c_str(), 0444), 0); },
         "it is write-protected"},
    };
    for (const TCase& k : cases)
        for (TKeeping keeping : {TKeeping::Exchange, TKeeping::Link, TKeeping::Copy}) {
            SCOPED_TRACE(std::string(k.what) + ", " + KeepingName(keeping));
            TTempDir dir;
            WriteTextFile(dir.File("a.txt"), "earlier a");
            WriteTextFile(dir.File("b.txt"), "earlier b");
            std::string message;
            {
                bool changed = false;
                const TCommitFaults faults(keeping, [&](TCommitStep step, const std::string& target) {
                    if (!changed && target == dir.File("b.txt") &&
                        (step == TCommitStep::Exchange || step == TCommitStep::Copy ||
                         (step == TCommitStep::Link && keeping == TKeeping::Link))) {
                        changed = true;
                        k.change(dir);
                    }
                    return 0;
                });
                message = CommitMessage(dir, {{"a.txt", "new a"}, {"b.txt", "new b"}});
            }
            EXPECT_EQ(message, "Can't write " + dir.File("b.txt") + ": " + k.reason +
                                   "\r\nThe files this job had written were removed, and the earlier files of " +
                                   dir.File("a.txt") + " and " + dir.File("b.txt") + " are left as they were.");
            std::map<std::string, std::string> expected = {{"a.txt", "earlier a"}, {"b.txt", "earlier b"}};
            if (k.reason == "Is a directory") expected["b.txt"] = "<folder>";
            EXPECT_EQ(FolderContents(dir.Path()), expected);
            if (k.reason == "Is a directory")
                EXPECT_EQ(FolderContents(dir.File("b.txt")),
                          (std::map<std::string, std::string>{{"user.txt", "the user's"}}));
            else
                EXPECT_EQ(ModeOf(dir.File("b.txt")), 0444u);
        }
}

// ---------------------------------------------------------------- what the user reads

TEST(Commit, TheNotesSayInAFewLinesWhatIsWhereAndListTheFilesAsDetails) {
    using TWhat = TFileNotTakenBack::TWhat;
    const auto file = [](TWhat what, const char* target, const char* hidden, bool underTemporary = false) {
        TFileNotTakenBack f;
        f.What = what;
        f.Target = target;
        f.Hidden = hidden;
        f.UnderTemporaryName = underTemporary;
        f.Error = EIO;
        return f;
    };
    TSetRemoval clean;
    clean.Removed = 3;
    TSetRemoval none;
    TSetRemoval mixed;
    mixed.Removed = 1;
    mixed.NotTakenBack = {file(TWhat::NewOverEarlier, "/d/a.txt", "/d/.a.txt.earlier-AAAAAA"),
                          file(TWhat::NewOverEarlier, "/d/run.part-2.stmx", "/d/.run.part-2.stmx.part-BBBBBB", true),
                          file(TWhat::NewWithoutEarlier, "/d/n.txt", ""),
                          file(TWhat::EarlierWithCopy, "/d/c.txt", "/d/.c.txt.earlier-CCCCCC")};
    const std::string mixedNote =
        "Not every file this job had written could be taken back:\r\n"
        "3 final names hold this job's files.\r\n"
        "2 earlier versions are kept aside beside their final names under hidden names (\".<name>.earlier-XXXXXX\", "
        "or \".<name>.part-XXXXXX\" for 1 of them): rename them back to go back to the earlier results, or delete "
        "them once the new results are checked.\r\n"
        "1 final name holds its earlier file again, with a copy of it left beside it under a hidden name "
        "(\".<name>.earlier-XXXXXX\"): the copy can be deleted.\r\n\r\n"
        "/d/a.txt holds this job's file: the earlier one could not be put back (Input/output error) and is kept as "
        "/d/.a.txt.earlier-AAAAAA.\r\n"
        "/d/run.part-2.stmx holds this job's file: the earlier one could not be put back (Input/output error) and is "
        "kept as /d/.run.part-2.stmx.part-BBBBBB.\r\n"
        "/d/n.txt holds this job's file: it could not be removed (Input/output error).\r\n"
        "/d/c.txt holds the earlier file again; a copy of it could not be removed (Input/output error) and is left "
        "as /d/.c.txt.earlier-CCCCCC.";
    struct TCase {
        const char* what;
        std::string got, expected;
    };
    const std::vector<TCase> cases = {
        {"all removed", WithFilesRemovedNote("Can't write x", clean, "run"),
         "Can't write x\r\nThe files this run had written were removed."},
        {"none written", WithFilesRemovedNote("Can't write x", none, "run"), "Can't write x"},
        {"not all taken back", WithFilesRemovedNote("Can't write x", mixed, "job"), "Can't write x\r\n" + mixedNote},
        {"stopped, all removed", StoppedResultMessage(clean, "statistics run"),
         "You forced a Stop!\r\nNothing was written: the files this statistics run had written were removed."},
        {"stopped, none written", StoppedResultMessage(none, "job"), "You forced a Stop!\r\nNothing was written."},
        {"stopped, not all taken back", StoppedResultMessage(mixed, "job"), "You forced a Stop!\r\n" + mixedNote},
        {"a note added to a message with details",
         WithNoteAdded("Finished!\r\n\r\nlog line", "2 files kept.\r\n\r\n/d/x\r\n/d/y"),
         "Finished!\r\n2 files kept.\r\n\r\nlog line\r\n/d/x\r\n/d/y"},
        {"a note without details added", WithNoteAdded("Finished!", "2 files kept."), "Finished!\r\n2 files kept."},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.got, k.expected);
    }
}

TEST(Commit, EarlierFilesACommitCouldNotRemoveAreNamedAtTheJobsEnd) {
    // A set is put in place but two of the earlier files it replaced cannot
    // be dropped: the commit succeeds, and the job's end message names them
    // (a warning), once.
    TTempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteTextFile(dir.File(name), "earlier");
    {
        const TCommitFaults faults(TKeeping::Exchange, [&](TCommitStep step, const std::string& target) {
            return step == TCommitStep::Remove && target != dir.File("b.txt") ? EIO : 0;
        });
        EXPECT_EQ(CommitMessage(dir, {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}), "");
    }
    TScriptedUI ui;
    ShowJobEndMessage("Finished!");
    ShowJobEndMessage("Finished!");
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(WithHiddenNamesShown(ui.messages[0], dir.Path()),
              InFolder("Finished!\r\nThe earlier versions of 2 files this job replaced could not be removed: they are "
                       "kept beside the new files under hidden names (\".<name>.earlier-XXXXXX\"). Delete them once "
                       "the new results are checked, or rename them back to go back to the earlier results.\r\n\r\n"
                       "<earlier:a.txt>: the earlier version of <d>/a.txt, not removed (Input/output error).\r\n"
                       "<earlier:c.txt>: the earlier version of <d>/c.txt, not removed (Input/output error).",
                       dir));
    EXPECT_EQ(ui.kinds, (std::vector<TMessageKind>{TMessageKind::Warning, TMessageKind::Information}));
    EXPECT_EQ(ui.messages[1], "Finished!");
    EXPECT_EQ(ContentsShown(dir.Path()),
              (std::map<std::string, std::string>{{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"},
                                                  {"<earlier:a.txt>", "earlier"}, {"<earlier:c.txt>", "earlier"}}));
}

// ---------------------------------------------------------------- the waits themselves

TEST(Commit, AWaitRunsBesideTheJobsEventsSaysWhatItWaitsForAndEndsAtAStop) {
    // A wait's work runs on a worker while the job's events run; once it
    // lasts the job's window says what it waits for, until it ends; a Stop
    // confirmed meanwhile tells the work to end, whatever was confirmed
    // before (one confirmed before the commit began does not end the waits
    // of an output committed despite it). Without an events scope the work
    // runs where the wait is called, and nothing ends it.
    struct TCase {
        const char* what;
        bool scope, stopEnds, stopBefore, stop;
        bool onWorker, ended, noted;
    };
    const std::vector<TCase> cases = {
        {"beside the events", true, true, false, false, true, true, true},
        {"stopped", true, true, false, true, true, false, true},
        {"despite a Stop, stopped in the wait", true, false, false, true, true, false, true},
        {"despite a Stop confirmed before", true, false, true, false, true, true, true},
        {"after a Stop confirmed before, stopped again", true, true, true, true, true, false, true},
        {"without a window", false, true, false, false, false, true, false},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        THeadlessProgress job;
        job.StartProgress(1, 10, true, true, false);
        const TProgressJob running(job);
        if (k.stopBefore) job.ConfirmStop();
        std::optional<TEventsScope> events;
        if (k.scope) events.emplace(job);
        TCommitWait wait(k.stopEnds);
        std::thread::id ranOn;
        std::atomic<bool> noted{false};
        job.OnWait = [&](const std::string&) {
            noted = true;
            if (k.stop) job.StopAtEventRun(job.EventRuns + 1);
        };
        const bool ended = wait.Run("Waiting for the disk.", false, [&] {
            ranOn = std::this_thread::get_id();
            if (!k.scope) return;
            // Until the note is shown and, when stopped, the work told so.
            SpinUntil([&] { return noted.load() && (!k.stop || wait.Stopped()); });
        });
        EXPECT_EQ(ranOn != std::this_thread::get_id(), k.onWorker);
        EXPECT_EQ(ended, k.ended);
        EXPECT_EQ(job.WaitNotes, k.noted ? std::vector<std::string>{"Waiting for the disk."} : std::vector<std::string>{});
        EXPECT_FALSE(job.Waiting);
    }
}

}  // namespace
