// Outputs under real faults: write-protected targets, full and read-only file
// systems, folders the user may not write, long names, and signals that end
// the program while an output is being written.
#include <grp.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <array>
#include <atomic>
#include <random>
#include <regex>
#include <algorithm>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "AppUserInterface.h"
#include "EndingSignals.h"
#include "ErrorText.h"
#include "FolderLocks.h"
#include "OutputFolders.h"
#include "LateClose.h"
#include "OutputSet.h"
#include "Progress.h"
#include "SafeOutput.h"
#include "ScratchFile.h"
#include "StmxErrors.h"
#include "TestFiles.h"
#include "uCrsStuff17Convert.h"
#include "uInitDir01.h"
#include "VoxelGrid.h"
#include "WaitFor.h"
#include "WritingChild.h"

namespace {

namespace fs = std::filesystem;

// The message of the StmxError that writing `bytes` to target throws, "" when
// the output is written.
std::string WriteMessage(const std::string& target, size_t bytes = 4096) {
    try {
        TTextWriter w(target);
        const std::string line(1000, 'x');
        for (size_t n = 0; n < bytes; n += line.size()) w.Line(line);
        w.Commit();
        return "";
    } catch (const StmxError& e) {
        return e.what();
    }
}

TEST(SafeOutput, AWriteProtectedFileIsNeverReplacedAndOthersAre) {
    TTempDir dir;
    const std::string protectedFile = dir.File("erp1.stmx");
    WriteTextFile(protectedFile, "old bytes");
    ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
    const auto before = FolderContents(dir.Path());
    const std::string refusal = "Can't write " + protectedFile + ": it is write-protected";

    // Refused before the first byte (root too: the mode bits decide).
    EXPECT_EQ(WriteMessage(protectedFile), refusal);
    EXPECT_EQ(FolderContents(dir.Path()), before);
    EXPECT_EQ(ModeOf(protectedFile), 0444u);
    std::string reason;
    EXPECT_FALSE(CanCreateFile(protectedFile, &reason));
    EXPECT_EQ(reason, "it is write-protected");
    EXPECT_EQ(ReplaceRefusal(protectedFile), "it is write-protected");

    // Protected while the output is being written: refused at the rename.
    const std::string other = dir.File("erp2.stmx");
    WriteTextFile(other, "other bytes");
    {
        TBinaryWriter w(other);
        w.WriteFloat(1.5f);
        ASSERT_EQ(::chmod(other.c_str(), 0400), 0);
        try {
            w.Commit();
            ADD_FAILURE() << "replaced a write-protected file";
        } catch (const StmxError& e) {
            EXPECT_EQ(std::string(e.what()), "Can't write " + other + ": it is write-protected\r\nThe files this job "
                                             "had written were removed, and the earlier file of " + other +
                                             " is left as it was.");
        }
    }
    EXPECT_EQ(ReadWholeFile(other), "other bytes");
    EXPECT_EQ(ModeOf(other), 0400u);
    EXPECT_EQ(FolderContents(dir.Path()).size(), 2u) << "a temporary file was left";

    // An ordinary existing output is replaced; the new file takes the umask.
    const std::string ordinary = dir.File("erp3.stmx");
    WriteTextFile(ordinary, "old");
    ASSERT_EQ(::chmod(ordinary.c_str(), 0600), 0);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(WriteMessage(ordinary, 10), "");
    EXPECT_EQ(ModeOf(ordinary), 0666u & ~mask);
    EXPECT_TRUE(CanCreateFile(ordinary));

    // A file the running user may not write (another user's, mode 644).
    fs::permissions(dir.Path(), fs::perms::all);
    const std::string foreign = dir.File("foreign.stmx");
    WriteTextFile(foreign, "foreign");
    ASSERT_EQ(::chmod(foreign.c_str(), 0644), 0);
    if (::geteuid() == 0) {
        EXPECT_EQ(AsOrdinaryUser([&] { return WriteMessage(foreign); }),
                  "Can't write " + foreign + ": Permission denied");
        EXPECT_EQ(AsOrdinaryUser([&] {
                      std::string why;
                      return CanCreateFile(foreign, &why) ? std::string("can") : why;
                  }),
                  "Permission denied");
        EXPECT_EQ(ReadWholeFile(foreign), "foreign");
    }
    EXPECT_EQ(FolderContents(dir.Path()).size(), 4u) << "a temporary file was left";
}

// An output committed alone whose commit fails: its file goes, and an
// earlier file of its name, never replaced or put back, is left as it was,
// which the failure says as a Stop there does; an output with no earlier
// file says the failure alone. Whichever way the earlier file is kept.
TEST(SafeOutput, AFailedCommitOverAnEarlierFileSaysThatFileIsLeftAsItWas) {
    for (const TKeeping keeping : {TKeeping::Exchange, TKeeping::Link, TKeeping::Copy})
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(KeepingName(keeping)) + (earlier ? ", over an earlier file" : ", a new file"));
            TTempDir dir;
            const std::string target = dir.File("a.txt");
            if (earlier) WriteTextFile(target, "earlier");
            std::string message;
            {
                const TCommitFaults faults(keeping, [&](TCommitStep step, const std::string& t) {
                    return t == target && (step == TCommitStep::RenameIn || step == TCommitStep::Exchange) ? EIO : 0;
                });
                message = MessageOf([&] { WriteOutput(target, "new"); });
            }
            EXPECT_EQ(message, "Can't write " + target + ": Input/output error" +
                                   (earlier ? "\r\nThe files this job had written were removed, and the earlier file "
                                              "of " + target + " is left as it was."
                                            : ""));
            using TContents = std::map<std::string, std::string>;
            EXPECT_EQ(FolderContents(dir.Path()), (earlier ? TContents{{"a.txt", "earlier"}} : TContents{}));
        }
}

TEST(SafeOutput, EveryFailedWriteSaysWhy) {
    TTempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    const std::string mounted = dir.File("mnt");
    fs::create_directories(mounted);
    const std::string locked = dir.File("locked");
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir.File("a-folder.txt"));

    struct Case {
        const char* what;
        std::string target, reason;
        std::function<std::string(const std::function<std::string()>&)> run;
        size_t bytes = 4096;
    };
    const auto here = [](const std::function<std::string()>& f) { return f(); };
    const auto full = [&](const std::function<std::string()>& f) {
        return OnOwnTmpfs(mounted, "size=64k", 0, f);
    };
    const auto readOnly = [&](const std::function<std::string()>& f) {
        return OnOwnTmpfs(mounted, "size=64k", MS_RDONLY, f);
    };
    const std::vector<Case> cases = {
        {"a full disk", mounted + "/big.txt", "No space left on device", full, 1 << 20},
        {"a read-only file system", mounted + "/x.txt", "Read-only file system", readOnly},
        {"a folder the user may not write", locked + "/x.txt", "Permission denied", AsOrdinaryUser},
        {"a missing folder", dir.File("none/x.txt"), "No such file or directory", here},
        {"a name of 256 bytes", dir.File(std::string(252, 'n') + ".txt"), "File name too long", here},
        {"a folder of that name", dir.File("a-folder.txt"), "Is a directory", here},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = c.run([&] { return WriteMessage(c.target, c.bytes); });
        if (message.rfind("skip: ", 0) == 0) {
            std::printf("[  SKIPPED ] %s: %s\n", c.what, message.c_str());
            continue;
        }
        EXPECT_EQ(message, "Can't write " + c.target + ": " + c.reason);
        // The up-front check gives the same reason (a full disk still takes a
        // new empty file).
        if (c.bytes <= 4096) {
            const std::string checked = c.run([&] {
                std::string why;
                return CanCreateFile(c.target, &why) ? std::string("can") : why;
            });
            EXPECT_EQ(checked, c.reason);
        }
        // Nothing is left behind: the full and read-only file systems went
        // with their child; the rest is seen here.
        const std::string left = c.run([&] {
            std::string names;
            const std::string folder = fs::path(c.target).parent_path().string();
            if (fs::is_directory(folder))
                for (const auto& e : fs::directory_iterator(folder)) names += e.path().filename().string() + " ";
            return names;
        });
        EXPECT_EQ(left.find(".part-"), std::string::npos) << left;
    }
}

TEST(SafeOutput, EveryNameTheFileSystemTakesCanBeWrittenAndRead) {
    TTempDir dir;
    // A name of 255 bytes, and a whole path of 4,090 bytes.
    const std::string longName = dir.File(std::string(250, 'e') + ".stmx");
    std::string deep = dir.Path();
    while (deep.size() + 240 < 4090) {
        deep += std::string(200, 'd') + "/";
        fs::create_directories(deep);
    }
    const std::string deepName = deep + std::string(4090 - deep.size() - 4, 'p') + ".txt";
    ASSERT_EQ(fs::path(longName).filename().string().size(), 255u);
    ASSERT_EQ(deepName.size(), 4090u);

    const std::vector<float> frame(static_cast<size_t>(VoxelCount), 0.25f);
    {
        TBinaryWriter w(longName);
        w.WriteFloats(frame.data(), frame.size());
        w.WriteFloats(frame.data(), frame.size());
        w.Commit();
    }
    std::string reason;
    EXPECT_TRUE(CanCreateFile(longName, &reason)) << reason;
    EXPECT_TRUE(CanCreateNewFile(deep + "new.txt", &reason)) << reason;
    // Through a real engine both ways: source images to text and back.
    THeadlessProgress progress;
    EXPECT_EQ(ExportStmxText(progress, longName, deepName), "");
    const std::string back = deep + std::string(4090 - deep.size() - 5, 'b') + ".stmx";
    EXPECT_EQ(ImportStmxText(progress, deepName, back), "");
    EXPECT_EQ(ReadFloatFile(back), ReadFloatFile(longName));
    EXPECT_EQ(ReadFloatFile(back).size(), 2 * frame.size());
    for (const auto& e : fs::directory_iterator(deep))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos);
}

// A child that writes through `write`, tells the parent through `ready` that
// it has, and then ends through `end` with whatever `write` left pending.
pid_t StartWritingChild(int& ready, const std::function<void()>& write, const std::function<void()>& end) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        RemovePendingOutputsOnSignals();
        write();
        (void)!::write(fds[1], "w", 1);
        end();
        ::_exit(0);
    }
    ::close(fds[1]);
    ready = fds[0];
    return child;
}

// One output written completely ("done.txt"), then two others still being
// written ("pending.stmx", "second.txt") and a work file beside the first.
struct TOneDoneTwoPending {
    std::optional<TBinaryWriter> Pending;
    std::optional<TTextWriter> Second;
    std::optional<TScratchFile> Work;
    void Write(const TTempDir& dir) {
        TTextWriter done(dir.File("done.txt"));
        done.Line("complete");
        done.Commit();
        Pending.emplace(dir.File("pending.stmx"));
        const std::vector<float> block(1 << 18, 1.0f);
        Pending->WriteFloats(block.data(), block.size());
        Second.emplace(dir.File("second.txt"));
        Second->Line("not yet");
        Work.emplace(dir.File("pending.stmx"));
        Work->WriteAt(block.data(), 4096, 0);
    }
};

TEST(SafeOutput, EndingSignalsLeaveNoTemporaryAndKeepCompletedOutputs) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TTempDir dir;
        WriteTextFile(dir.File("pending.stmx"), "earlier");
        int ready = -1;
        TOneDoneTwoPending outputs;
        const pid_t child = StartWritingChild(
            ready, [&] { outputs.Write(dir); },
            [] {
                for (;;) ::pause();
            });
        ASSERT_GT(child, 0);
        const int status = SignalWritingChild(child, ready, sig, [&] {
            // The temporaries are there while the outputs are written.
            EXPECT_EQ(FolderContents(dir.Path()).size(), 5u);
        });
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        const auto after = FolderContents(dir.Path());
        const std::map<std::string, std::string> expected = {{"done.txt", "complete\r\n"},
                                                             {"pending.stmx", "earlier"}};
        EXPECT_EQ(after, expected);
    }
}

TEST(SafeOutput, AWorkFileIsReadBackAndLeavesNothing) {
    TTempDir dir;
    {
        TScratchFile work(dir.File("out.txt"));
        const std::string bytes = "0123456789";
        work.WriteAt(bytes.data(), bytes.size(), 0);
        work.WriteAt("ab", 2, 10);
        std::string back(6, ' ');
        work.ReadAt(back.data(), back.size(), 6);
        EXPECT_EQ(back, "6789ab");
        EXPECT_EQ(FolderContents(dir.Path()).size(), 1u);
        const std::string past = MessageOf([&] { work.ReadAt(back.data(), back.size(), 10); });
        EXPECT_EQ(past, "Can't read the work file of " + dir.File("out.txt") +
                            ": it ends before what was to be read back");
    }
    EXPECT_TRUE(FolderContents(dir.Path()).empty());
    EXPECT_EQ(MessageOf([&] { TScratchFile w(dir.File("none/out.txt")); }),
              "Can't write " + dir.File("none/out.txt") + ": No such file or directory");
}

// Handles of this process on removed files of the folder (files whose room
// is not given back yet).
int HandlesOnRemovedFiles(const std::string& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string to = fs::read_symlink(e.path(), ec).string();
        n += !ec && to.rfind(folder, 0) == 0 && to.size() > 10 && to.substr(to.size() - 10) == " (deleted)";
    }
    return n;
}

// A file of `bytes` whose blocks are taken on the disk.
void WriteLargeFile(const std::string& name, off_t bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
    ::close(fd);
}

TEST(SafeOutput, ALargeFileReplacedOrRemovedGivesItsRoomBack) {
    // A large file goes without the job waiting for the file system to free
    // it; its room still comes back, in this program and in a forked child.
    constexpr off_t Large = off_t(80) << 20;
    struct TCase {
        const char* what;
        std::function<void(const TTempDir&)> run;
        std::map<std::string, std::string> after;
    };
    const std::vector<TCase> cases = {
        {"an output committed over it",
         [](const TTempDir& dir) {
             WriteLargeFile(dir.File("image.stmx"), Large);
             WriteOutput(dir.File("image.stmx"), "new");
         },
         {{"image.stmx", "new"}}},
        {"a set committed over it",
         [](const TTempDir& dir) {
             WriteLargeFile(dir.File("image.stmx"), Large);
             TOutputSet set;
             WriteOutput(dir.File("image.stmx"), "new");
             WriteOutput(dir.File("b.txt"), "b");
             set.Commit();
         },
         {{"image.stmx", "new"}, {"b.txt", "b"}}},
        {"an unfinished output discarded",
         [](const TTempDir& dir) {
             TSafeOutputFile out(dir.File("image.stmx"));
             const std::vector<char> block(size_t(1) << 20, 'x');
             for (off_t at = 0; at < Large; at += static_cast<off_t>(block.size()))
                 out.Write(block.data(), block.size());
             out.Discard();
         },
         {}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        k.run(dir);
        EXPECT_EQ(FolderContents(dir.Path()), k.after);
        EXPECT_TRUE(SpinUntil([&] { return HandlesOnRemovedFiles(dir.Path()) == 0; }));
        // In a child of a program that has freed files before.
        TTempDir childDir;
        const pid_t child = ::fork();
        if (child == 0) {
            k.run(childDir);
            ::_exit(SpinUntil([&] { return HandlesOnRemovedFiles(childDir.Path()) == 0; }) ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(FolderContents(childDir.Path()), k.after);
    }
}

TEST(SafeOutput, LargeFilesAreHeldAFewAtATime) {
    // Each large file held until the closing thread frees it is an open file
    // of the program: replacing many of them while the thread is behind (here
    // paused) holds a few, and frees the others at once, under a limit of 64
    // open files too.
    constexpr off_t Large = off_t(80) << 20;
    constexpr int Files = 24;
    TTempDir dir;
    EXPECT_EQ(InChild([&] {
                  const rlimit few{64, 64};
                  if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("skip: no limit");
                  PauseLateClosing(true);
                  for (int i = 0; i < Files; ++i) {
                      const std::string name = dir.File("image-" + std::to_string(i) + ".stmx");
                      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                      if (fd < 0 || ::posix_fallocate(fd, 0, Large) != 0) return std::string("skip: no room");
                      ::close(fd);
                      WriteOutput(name, "new");
                  }
                  const int held = HandlesOnRemovedFiles(dir.Path());
                  PauseLateClosing(false);
                  const bool freed = SpinUntil([&] { return HandlesOnRemovedFiles(dir.Path()) == 0; });
                  return "held " + std::to_string(held) + (freed ? ", all freed" : ", some never freed");
              }),
              "held " + std::to_string(MostFilesHeld) + ", all freed");
    EXPECT_EQ(FolderContents(dir.Path()).size(), static_cast<size_t>(Files));
}

// The pipes this process has open.
std::set<int> OpenPipes() {
    std::set<int> pipes;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(e.path().filename().string());
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) pipes.insert(fd);
    }
    return pipes;
}

int ThreadsOfThisProcess() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(SafeOutput, TheThreadsThatReadAPipeEndWhenItBreaks) {
    // The thread waiting for ending signals and the one closing held files
    // each read a pipe of their own. When its write end is closed elsewhere
    // by mistake, the thread ends (rather than reading end-of-file at full
    // speed for ever); an ending signal still ends the program, a large file
    // still gets a thread to free it.
    struct TCase {
        const char* what;
        std::function<void()> start;
        std::function<bool()> afterwards;  // false: a failure
    };
    const std::vector<TCase> cases = {
        {"waiting for ending signals", [] { RemovePendingOutputsOnSignals(); },
         [] {
             ::raise(SIGTERM);
             return false;  // not reached
         }},
        {"closing held files", [] { FreeLater(::open("/", O_PATH | O_CLOEXEC)); },
         [] {
             const int threads = ThreadsOfThisProcess();
             FreeLater(::open("/", O_PATH | O_CLOEXEC));
             return ThreadsOfThisProcess() == threads + 1;
         }},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        const pid_t child = ::fork();
        if (child == 0) {
            const std::set<int> before = OpenPipes();
            const int threads = ThreadsOfThisProcess();
            k.start();
            int writeEnd = -1;
            for (int fd : OpenPipes())
                if (!before.count(fd) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) writeEnd = fd;
            if (writeEnd < 0 || ThreadsOfThisProcess() != threads + 1) ::_exit(2);
            ::close(writeEnd);
            if (!SpinUntil([&] { return ThreadsOfThisProcess() == threads; })) ::_exit(3);
            ::_exit(k.afterwards() ? 0 : 4);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status)));
    }
}

TEST(SafeOutput, AChildBeforeItsExecLeavesItsParentsOutputsAlone) {
    // A started program between fork and exec holds a copy of the table of
    // pending outputs; a signal ending it there removes nothing of ours.
    TTempDir dir;
    TTextWriter w(dir.File("out.txt"));
    w.Line("parent");
    const pid_t child = ::fork();
    if (child == 0) {
        RemovePendingOutputs();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_NO_THROW(w.Commit());
    EXPECT_EQ(ReadWholeFile(dir.File("out.txt")), "parent\r\n");
}

TEST(SafeOutput, EndingTheProgramAtOnceLeavesNoTemporary) {
    // The progress window's confirmed Abort ends the program through the UI
    // layer, from inside a job: std::exit does not unwind the job's outputs.
    TTempDir dir;
    int ready = -1;
    TOneDoneTwoPending outputs;
    const pid_t child = StartWritingChild(
        ready, [&] { outputs.Write(dir); },
        [] {
            static TQtUserInterface qtUi;
            qtUi.EndProgram(1);
        });
    ASSERT_GT(child, 0);
    const int status = SignalWritingChild(child, ready, 0);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::map<std::string, std::string> expected = {{"done.txt", "complete\r\n"}};
    EXPECT_EQ(FolderContents(dir.Path()), expected);
}

// ---------------------------------------------------------------- result sets

TEST(OutputSet, ItsFilesAppearTogetherAndAFailureLeavesNoneOfThem) {
    // Each case writes "a.txt" (older bytes there) and "b.txt" in one set and
    // ends it its way; the folder afterwards, and the message of a failure.
    struct TCase {
        const char* what;
        std::function<void(TOutputSet&, const TTempDir&)> end;
        std::map<std::string, std::string> after;
        std::string message;  // with "<dir>" for the folder
    };
    const std::map<std::string, std::string> untouched = {{"a.txt", "earlier"}};
    const std::vector<TCase> cases = {
        {"committed", [](TOutputSet& set, const TTempDir&) { set.Commit(); },
         {{"a.txt", "new a"}, {"b.txt", "new b"}}, ""},
        {"ended without a commit", [](TOutputSet&, const TTempDir&) {}, untouched, ""},
        {"discarded", [](TOutputSet& set, const TTempDir&) { EXPECT_EQ(set.Discard().Removed, 2); }, untouched, ""},
        {"a target protected before the commit",
         [](TOutputSet& set, const TTempDir& dir) {
             ASSERT_EQ(::chmod(dir.File("a.txt").c_str(), 0444), 0);
             set.Commit();
         },
         untouched, "Can't write <dir>a.txt: it is write-protected"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier");
        std::string message;
        try {
            TOutputSet set;
            WriteOutput(dir.File("a.txt"), "new a");
            WriteOutput(dir.File("b.txt"), "new b");
            // Complete, but not there yet under their names.
            EXPECT_EQ(ReadWholeFile(dir.File("a.txt")), "earlier");
            EXPECT_FALSE(fs::exists(dir.File("b.txt")));
            EXPECT_EQ(set.Targets(), (std::vector<std::string>{dir.File("a.txt"), dir.File("b.txt")}));
            k.end(set, dir);
        } catch (const StmxError& e) {
            message = e.what();
        }
        std::string expected = k.message;
        if (auto at = expected.find("<dir>"); at != std::string::npos) expected.replace(at, 5, dir.Path());
        EXPECT_EQ(message, expected);
        EXPECT_EQ(FolderContents(dir.Path()), k.after);
    }
}

TEST(OutputSet, AsOneResultRemovesTheFilesOfAFailedJobAndSaysSo) {
    TTempDir dir;
    WriteTextFile(dir.File("b.txt"), "earlier");
    enum TFault { BadInput, DiskFull, TargetProtected };
    auto run = [&](TFault fault) {
        try {
            AsOneResult([&] {
                if (fault == BadInput) throw StmxError("Bad input");
                if (fault == TargetProtected) {
                    // Found by the set's commit, after every file was written.
                    WriteOutput(dir.File("a.txt"), "a");
                    WriteOutput(dir.File("b.txt"), "b");
                    ASSERT_EQ(::chmod(dir.File("b.txt").c_str(), 0444), 0);
                    return;
                }
                WriteOutput(dir.File("a.txt"), "a");
                WriteOutput(dir.File("b.txt"), "b");
                TTextWriter c(dir.File("c.txt"));
                c.Line("partial");
                throw StmxError("Can't write " + dir.File("c.txt") + ": No space left on device");
            });
        } catch (const StmxError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    };
    EXPECT_EQ(run(BadInput), "Bad input");
    EXPECT_EQ(run(DiskFull), "Can't write " + dir.File("c.txt") +
                                 ": No space left on device\r\nThe files this job had written were removed, and the "
                                 "earlier file of " + dir.File("b.txt") + " is left as it was.");
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"b.txt", "earlier"}}));
    EXPECT_EQ(run(TargetProtected), "Can't write " + dir.File("b.txt") +
                                        ": it is write-protected\r\nThe files this job had written were removed, "
                                        "and the earlier file of " + dir.File("b.txt") + " is left as it was.");
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"b.txt", "earlier"}}));
}

TEST(OutputSet, ASetInsideAnotherJoinsIt) {
    TTempDir dir;
    {
        TOutputSet outer;
        WriteOutput(dir.File("first.txt"), "1");
        {
            TOutputSet inner;
            WriteOutput(dir.File("second.txt"), "2");
            inner.Commit();
        }
        {
            TOutputSet dropped;
            WriteOutput(dir.File("dropped.txt"), "x");
            EXPECT_EQ(dropped.Discard().Removed, 1);
        }
        for (const auto& [name, bytes] : FolderContents(dir.Path()))
            EXPECT_TRUE(name[0] == '.' && name.find(".part-") != std::string::npos)
                << "only temporaries before the outer commit: " << name;
        EXPECT_EQ(outer.Targets(), (std::vector<std::string>{dir.File("first.txt"), dir.File("second.txt")}));
        outer.Commit();
    }
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"first.txt", "1"}, {"second.txt", "2"}}));
}

TEST(OutputSet, ThousandsOfFilesInThousandsOfFoldersNeedFewOpenFiles) {
    // A regression's residual images: one set of thousands of files, here in
    // 1,500 folders, under a limit of 64 open files.
    TTempDir dir;
    for (int k = 0; k < 1500; ++k) fs::create_directory(dir.File(std::to_string(k)));
    EXPECT_EQ(InChild([&] {
                  const rlimit few{64, 64};
                  if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("skip: no limit");
                  AsOneResult([&] {
                      for (int i = 0; i < 3000; ++i)
                          WriteOutput(dir.File(std::to_string(i % 1500) + "/" + std::to_string(i) + ".txt"), "v");
                  });
                  return std::string("written");
              }),
              "written");
    EXPECT_EQ(FolderContents(dir.File("0")), (std::map<std::string, std::string>{{"0.txt", "v"}, {"1500.txt", "v"}}));
    EXPECT_EQ(FolderContents(dir.File("1499")).size(), 2u);
}

TEST(OutputSet, NoCommitPutsAnOutputInPlaceOnceAnEndingSignalHasCome) {
    // The signal is taken on the writing thread itself, just before the
    // commit: its cleanup runs on the watching thread, and the commit must
    // not win the race to the earlier files.
    for (const bool asSet : {false, true}) {
        SCOPED_TRACE(asSet ? "a result set" : "one output");
        TTempDir dir;
        WriteTextFile(dir.File("a.txt"), "earlier a");
        WriteTextFile(dir.File("b.txt"), "earlier b");
        const auto before = FolderContents(dir.Path());
        const pid_t child = ::fork();
        if (child == 0) {
            RemovePendingOutputsOnSignals();
            try {
                if (asSet) {
                    TOutputSet set;
                    for (const char* name : {"a.txt", "b.txt"}) {
                        TTextWriter w(dir.File(name));
                        w.Line("new");
                        w.Commit();
                    }
                    ::raise(SIGTERM);
                    set.Commit();
                } else {
                    TTextWriter w(dir.File("a.txt"));
                    w.Line("new");
                    ::raise(SIGTERM);
                    w.Commit();
                }
            } catch (...) {
            }
            ::_exit(0);  // not reached: the signal ends the child
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(FolderContents(dir.Path()), before);
    }
}

TEST(OutputSet, AnEndingSignalOrAbortLeavesNoneOfAnOpenSetAndAllOfACommittedOne) {
    struct TCase {
        const char* what;
        int signal;  // 0: the program ended at once (a confirmed Abort)
        bool committed;
    };
    for (const TCase& k : std::vector<TCase>{{"SIGTERM", SIGTERM, false},
                                             {"SIGINT", SIGINT, false},
                                             {"SIGHUP", SIGHUP, false},
                                             {"Abort", 0, false},
                                             {"SIGTERM after the commit", SIGTERM, true}}) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        WriteTextFile(dir.File("b.txt"), "earlier");
        int ready = -1;
        // Two files of a set written completely and a third one started.
        std::optional<TOutputSet> set;
        std::optional<TTextWriter> third;
        const pid_t child = StartWritingChild(
            ready,
            [&] {
                set.emplace();
                WriteOutput(dir.File("a.txt"), "new a");
                WriteOutput(dir.File("b.txt"), "new b");
                if (k.committed) set->Commit();
                third.emplace(dir.File("c.txt"));
                third->Line("partial");
            },
            [&] {
                if (k.signal == 0) {
                    static TQtUserInterface qtUi;
                    qtUi.EndProgram(1);
                }
                for (;;) ::pause();
            });
        ASSERT_GT(child, 0);
        ASSERT_NE(SignalWritingChild(child, ready, k.signal), -1);
        std::map<std::string, std::string> expected = {{"b.txt", "earlier"}};
        if (k.committed) expected = {{"a.txt", "new a"}, {"b.txt", "new b"}};
        EXPECT_EQ(FolderContents(dir.Path()), expected);
    }
}

TEST(OutputSet, FilesItReplacesComeBackWhenItFailsAndGoWhenItIsInPlace) {
    // A set of "x/a.txt" and "y/b.txt" over earlier files, committed or
    // failing at its second rename (y read-only by then: its temporary cannot
    // be removed either), with the replaced files exchanged or kept aside by
    // a link (a file system without exchanging renames).
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to let an ordinary user meet a read-only folder";
    struct TCase {
        const char* what;
        bool exchange;
        std::function<void(const TTempDir&)> beforeCommit;  // as the ordinary user
        std::string message;                                // with "<y>" for the folder y
        std::map<std::string, std::string> x, y;
        int hiddenInY;
    };
    const std::map<std::string, std::string> earlierX = {{"a.txt", "earlier a"}}, earlierY = {{"b.txt", "earlier b"}};
    const std::string failed =
        "Can't write <y>/b.txt: Permission denied\r\n1 file this job had written was removed; 1 could not be removed "
        "from <y>: Permission denied. Unfinished files are hidden: their names start with \".\" and hold \".part-\".";
    const auto readOnlyY = [](const TTempDir& dir) { ASSERT_EQ(::chmod(dir.File("y").c_str(), 0555), 0); };
    const std::vector<TCase> cases = {
        {"in place, exchanged", true, [](const TTempDir&) {}, "", {{"a.txt", "new a"}}, {{"b.txt", "new b"}}, 0},
        {"in place, kept aside", false, [](const TTempDir&) {}, "", {{"a.txt", "new a"}}, {{"b.txt", "new b"}}, 0},
        {"failing, exchanged", true, readOnlyY, failed, earlierX, earlierY, 1},
        {"failing, kept aside", false, readOnlyY, failed, earlierX, earlierY, 1},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTempDir dir;
        fs::permissions(dir.Path(), fs::perms::all);
        for (const char* f : {"x", "y"}) fs::create_directory(dir.File(f));
        WriteTextFile(dir.File("x/a.txt"), "earlier a");
        WriteTextFile(dir.File("y/b.txt"), "earlier b");
        GiveToNobody(dir.File("x"));
        GiveToNobody(dir.File("y"));
        const std::string message = AsOrdinaryUser([&] {
            UseExchangingRenames(k.exchange);
            try {
                AsOneResult([&] {
                    WriteOutput(dir.File("x/a.txt"), "new a");
                    WriteOutput(dir.File("y/b.txt"), "new b");
                    k.beforeCommit(dir);
                });
            } catch (const StmxError& e) {
                return std::string(e.what());
            }
            return std::string();
        });
        ::chmod(dir.File("y").c_str(), 0755);
        std::string expected = k.message;
        for (size_t at; (at = expected.find("<y>")) != std::string::npos;) expected.replace(at, 3, dir.File("y"));
        EXPECT_EQ(message, expected);
        EXPECT_EQ(ShownAndHidden(dir.File("x")), std::make_pair(k.x, 0));
        EXPECT_EQ(ShownAndHidden(dir.File("y")), std::make_pair(k.y, k.hiddenInY));
    }
}

TEST(OutputSet, ASetDiscardedInAFolderMadeReadOnlySaysWhatIsLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to let an ordinary user meet a read-only folder";
    TTempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    fs::create_directory(dir.File("y"));
    GiveToNobody(dir.File("y"));
    const std::string message = AsOrdinaryUser([&] {
        try {
            AsOneResult([&] {
                for (const char* name : {"e-1.crss", "e-2.crss", "e-3.crss"}) WriteOutput(dir.File("y/") + name, "x");
                ::chmod(dir.File("y").c_str(), 0555);
                throw StmxError("Can't write " + dir.File("y/e-4.crss") + ": Permission denied");
            });
        } catch (const StmxError& e) {
            return std::string(e.what());
        }
        return std::string();
    });
    ::chmod(dir.File("y").c_str(), 0755);
    EXPECT_EQ(message, "Can't write " + dir.File("y/e-4.crss") +
                           ": Permission denied\r\n3 files this job had written could not be removed from " +
                           dir.File("y") +
                           ": Permission denied. Unfinished files are hidden: their names start with \".\" and hold "
                           "\".part-\".");
    EXPECT_EQ(ShownAndHidden(dir.File("y")), std::make_pair(std::map<std::string, std::string>{}, 3));
}

TEST(OutputSet, AnEndingSignalAtAnyMomentLeavesOneWholeResult) {
    // A program commits result after result over the earlier one, on a thread
    // of its own; signals come at random moments, to the program (any of its
    // threads takes them) or to the writing thread itself (perhaps while it
    // renames). Whatever the moment, the folder holds one whole result, the
    // earlier or a new one, and nothing else.
    constexpr int Files = 24;
    TTempDir dir;
    auto name = [&](int i) { return dir.File("e-" + std::to_string(i) + ".crss"); };
    for (int i = 0; i < Files; ++i) WriteTextFile(name(i), "earlier");
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        const int sig = std::array<int, 3>{SIGTERM, SIGINT, SIGHUP}[round % 3];
        const bool toTheWriter = round % 2 == 1, exchange = round % 4 < 2;
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            RemovePendingOutputsOnSignals();
            UseExchangingRenames(exchange);
            std::thread([&] {
                for (int v = 1;; ++v) {
                    AsOneResult([&] {
                        for (int i = 0; i < Files; ++i)
                            WriteOutput(name(i), std::to_string(round) + "." + std::to_string(v));
                    });
                    const pid_t writer = ::gettid();
                    if (v == 1) (void)!::write(fds[1], &writer, sizeof writer);
                }
            }).detach();
            for (;;) ::pause();
        }
        ::close(fds[1]);
        pid_t writer = 0;
        ASSERT_EQ(::read(fds[0], &writer, sizeof writer), static_cast<ssize_t>(sizeof writer));
        ::close(fds[0]);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        if (toTheWriter)
            ::tgkill(child, writer, sig);
        else
            ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        const auto [shown, hidden] = ShownAndHidden(dir.Path());
        EXPECT_EQ(hidden, 0);
        ASSERT_EQ(shown.size(), static_cast<size_t>(Files));
        for (const auto& [file, bytes] : shown) ASSERT_EQ(bytes, shown.begin()->second) << file;
    }
}

TEST(OutputSet, AnEndingSignalLeavesNothingOfASetOfAnySize) {
    // A night's recording cut into 20,000 epochs, one set; the signal comes
    // once all are written, before the commit.
    TTempDir dir;
    WriteTextFile(dir.File("e-1.crss"), "earlier");
    int ready = -1;
    std::optional<TOutputSet> set;
    const pid_t child = StartWritingChild(
        ready,
        [&] {
            set.emplace();
            for (int i = 1; i <= 20000; ++i) {
                TSafeOutputFile epoch(dir.File("e-" + std::to_string(i) + ".crss"));
                epoch.Write("new", 3);
                epoch.Commit();
            }
        },
        [] {
            for (;;) ::pause();
        });
    ASSERT_GT(child, 0);
    ASSERT_NE(SignalWritingChild(child, ready, SIGTERM), -1);
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"e-1.crss", "earlier"}}));
}

TEST(OutputSet, ASignalWhileTheCommitWaitsForAnotherProgramsLeavesTheEarlierResult) {
    // Another program commits into the folder (its lock held here): the
    // commit waits, and a signal then ends the program with none of its files.
    TTempDir dir;
    WriteTextFile(dir.File("a.txt"), "earlier");
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    int waiting[2];
    ASSERT_EQ(::pipe(waiting), 0);
    int ready = -1;
    const pid_t child = StartWritingChild(
        ready,
        [&] {
            TOutputSet* set = new TOutputSet;
            WriteOutput(dir.File("a.txt"), "new a");
            WriteOutput(dir.File("b.txt"), "new b");
            (void)set;
            // Says when the commit tries the lock again: it is waiting.
            SetFolderLockRetryHook([&, said = false]() mutable {
                if (!said) said = ::write(waiting[1], "l", 1) == 1;
            });
        },
        [&] {
            TOutputSet::Current()->Commit();
            ::_exit(3);  // not reached before the folder is unlocked
        });
    ::close(waiting[1]);
    ASSERT_GT(child, 0);
    bool commitWaited = false;
    const int status = SignalWritingChild(child, ready, SIGTERM, [&] {
        pollfd said{waiting[0], POLLIN, 0};
        char c;
        commitWaited = ::poll(&said, 1, static_cast<int>(kWaitLimit.count())) == 1 && ::read(waiting[0], &c, 1) == 1;
    });
    ::close(waiting[0]);
    ::close(folder);
    EXPECT_TRUE(commitWaited);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"a.txt", "earlier"}}));
}

TEST(OutputSet, TwoProgramsCommittingOneResultLeaveOneOfThemWhole) {
    TTempDir dir;
    std::vector<pid_t> children;
    for (int program = 0; program < 2; ++program) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int run = 0; run < 40; ++run)
                AsOneResult([&] {
                    for (int i = 0; i < 12; ++i)
                        WriteOutput(dir.File("rois-" + std::to_string(i) + ".txt"),
                                    std::to_string(program) + "." + std::to_string(run));
                });
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto [shown, hidden] = ShownAndHidden(dir.Path());
    EXPECT_EQ(hidden, 0);
    ASSERT_EQ(shown.size(), 12u);
    for (const auto& [file, bytes] : shown) EXPECT_EQ(bytes, shown.begin()->second) << file;
}

TEST(OutputSet, ASetTakesTheOutputsOfItsThreadAndOfHelpersHandedIt) {
    TTempDir dir;
    auto file = [&](const char* name) { return dir.File(name); };
    TOutputSet set;
    WriteOutput(file("mine.txt"), "m");
    std::thread([&] {
        WriteOutput(file("other.txt"), "o");  // another thread's: not the set's
        TOutputSet own;                       // a set of another thread: not inside the first
        WriteOutput(file("own.txt"), "w");
        own.Commit();
        const TOutputSetHelper helper(&set);
        WriteOutput(file("helped.txt"), "h");
    }).join();
    EXPECT_EQ(set.Targets(), (std::vector<std::string>{file("mine.txt"), file("helped.txt")}));
    EXPECT_EQ(ShownAndHidden(dir.Path()),
              std::make_pair(std::map<std::string, std::string>{{"other.txt", "o"}, {"own.txt", "w"}}, 2));
    EXPECT_EQ(set.Discard().Removed, 2);
    EXPECT_EQ(FolderContents(dir.Path()), (std::map<std::string, std::string>{{"other.txt", "o"}, {"own.txt", "w"}}));

    // A set that has ended cannot be committed: discarded, committed, or
    // after a failed commit.
    EXPECT_THROW(set.Commit(), std::logic_error);
    TOutputSet done;
    done.Commit();
    EXPECT_THROW(done.Commit(), std::logic_error);
    TOutputSet failing;
    WriteOutput(file("other.txt"), "new");
    ASSERT_EQ(::chmod(file("other.txt").c_str(), 0444), 0);
    EXPECT_THROW(failing.Commit(), StmxError);
    EXPECT_THROW(failing.Commit(), std::logic_error);
    EXPECT_EQ(failing.Discard().Removed, 1);
    EXPECT_EQ(ReadWholeFile(file("other.txt")), "o");
}

TEST(SafeOutput, AnotherUsersFileInAStickyFolderIsRefusedBeforeAnythingIsWritten) {
    // A lab's shared folder: anybody may write in it, but the system lets a
    // user replace only the user's own files (or any, the folder's owner).
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
    TTempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
    const std::string theirs = dir.File("rois-ROI.csv"), mine = dir.File("rois-ROIcentroids.txt");
    WriteTextFile(theirs, "another user's");
    ASSERT_EQ(::chown(theirs.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);  // looks writable
    WriteTextFile(mine, "earlier");
    ASSERT_EQ(::chown(mine.c_str(), Nobody, Nobody), 0);
    const std::string refusal = "Can't write " + theirs + ": Operation not permitted";
    EXPECT_EQ(AsOrdinaryUser([&] { return ReplaceRefusal(theirs) + "|" + WriteMessage(theirs); }),
              "Operation not permitted|" + refusal);
    EXPECT_EQ(AsOrdinaryUser([&] {
                  try {
                      AsOneResult([&] {
                          WriteOutput(mine, "new");
                          WriteOutput(theirs, "new");
                      });
                  } catch (const StmxError& e) {
                      return std::string(e.what());
                  }
                  return std::string("written");
              }),
              refusal + "\r\nThe files this job had written were removed, and the earlier file of " + mine +
                  " is left as it was.");
    EXPECT_EQ(FolderContents(dir.Path()),
              (std::map<std::string, std::string>{{"rois-ROI.csv", "another user's"}, {"rois-ROIcentroids.txt", "earlier"}}));
    // The user's own file, and any for the folder's owner, may be replaced.
    EXPECT_EQ(AsOrdinaryUser([&] { return WriteMessage(mine, 10); }), "");
    EXPECT_EQ(ReplaceRefusal(theirs), "");
}

TEST(SafeOutput, AWorkFileHasAHiddenNameOfItsOwnKindAndSaysWhatRoomItNeeds) {
    TTempDir dir;
    {
        TScratchFile work(dir.File("out.txt"));
        TTextWriter out(dir.File("out.txt"));
        EXPECT_EQ(ContentsShown(dir.Path()),
                  (std::map<std::string, std::string>{{"<part:out.txt>", ""}, {"<work:out.txt>", ""}}));
    }
    EXPECT_TRUE(FolderContents(dir.Path()).empty());

    // On a disk of 4 MB: a work file of 6 MB does not fit, 2 MB missing; one
    // of 2 MB does, and then the output beside it does not.
    TTempDir mountPoint;
    const std::string target = mountPoint.File("x-stmxTransposed.txt");
    const std::string messages = OnOwnTmpfs(mountPoint.Path(), "size=4m", 0, [&] {
        std::string r = MessageOf([&] {
            TScratchFile work(target);
            work.Reserve(int64_t(6) << 20);
        });
        r += "|" + MessageOf([&] {
            TScratchFile work(target);
            work.Reserve(int64_t(2) << 20);
            TTextWriter out(target);
            const std::string line(1000, 't');
            for (int i = 0; i < 3000; ++i) out.Line(line);
            out.Commit();
        });
        return r + "|" + std::to_string(FolderContents(mountPoint.Path()).size());
    });
    if (messages.rfind("skip: ", 0) == 0) GTEST_SKIP() << messages;
    EXPECT_EQ(messages, "Can't write " + target +
                            ": No space left on device: its work file needs 6 MB beside it, 2 MB more than the disk "
                            "has free|Can't write " + target +
                            ": No space left on device: its work file takes 2 MB beside it until it is complete|0");
}

}  // namespace
