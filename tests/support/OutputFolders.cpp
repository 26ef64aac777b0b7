/*
 * Sets up the folders, child processes and commit faults that the output tests run against. Folder
 * listings come from FolderContents; ShownAndHidden splits them by a leading dot, and
 * ContentsShown renames our hidden files through WithHiddenNamesShown. InChild forks and hands
 * back, through a pipe, the string its function returns. AsOrdinaryUser, OnOwnTmpfs and
 * OnFailingStore each set up their condition inside that child, so dropped privileges and mounts
 * end with it. TCommitFaults installs a commit-step hook for its lifetime and restores exchanging
 * renames when it is destroyed.
 */
#include "OutputFolders.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "OutputSet.h"
#include "SafeOutput.h"

namespace fs = std::filesystem;

// Anything that is not a regular file is recorded as "<folder>", not read.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(folder))
        m[e.path().filename().string()] = e.is_regular_file() ? ReadWholeFile(e.path().string()) : "<folder>";
    return m;
}

std::pair<std::map<std::string, std::string>, int> ShownAndHidden(const std::string& folder) {
    std::map<std::string, std::string> shown;
    int hidden = 0;
    for (const auto& [name, bytes] : FolderContents(folder)) {
        // A leading dot alone makes a name hidden: ".a.part-Ab12Cd" and ".keep" each add one to
        // the count.
        if (name[0] == '.')
            ++hidden;
        else
            shown[name] = bytes;
    }
    return {shown, hidden};
}

std::string WithHiddenNamesShown(std::string message, std::string folder) {
    // The slash is trimmed so that the pattern's own "/" follows the folder once; "/" itself is
    // kept whole.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The folder is escaped so that its characters match literally ("/tmp/a.b" becomes
    // "/tmp/a\.b"). Because the folder prefix is part of the match, the whole path is replaced:
    // "/tmp/d/.out.txt.part-Ab12Cd" becomes "<part:out.txt>", since the greedy name backs off to
    // the last ".part".
    const std::regex hidden(std::regex_replace(folder, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            R"(/\.([^/ ]+)\.(part|earlier|work)-[A-Za-z0-9]{6})");
    return std::regex_replace(message, hidden, "<$2:$1>");
}

std::map<std::string, std::string> ContentsShown(const std::string& folder) {
    std::map<std::string, std::string> m;
    for (const auto& [name, bytes] : FolderContents(folder)) {
        // The full path is built so the pattern can match. Only a rewritten path starts with "<",
        // because the folder prefix is replaced too; any other entry keeps its plain name.
        const std::string shown = WithHiddenNamesShown((fs::path(folder) / name).string(), folder);
        m[shown[0] == '<' ? shown : name] = bytes;
    }
    return m;
}

std::string InFolder(std::string text, const TTempDir& dir) {
    std::string folder = dir.Path();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (size_t at; (at = text.find("<d>")) != std::string::npos;) text.replace(at, 3, folder);
    return text;
}

mode_t ModeOf(const std::string& file) {
    // A file that cannot be stat'ed leaves st zeroed, so its mode reads as 0.
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 07777;
}

void GiveToNobody(const std::string& path) {
    (void)!::chown(path.c_str(), Nobody, Nobody);
    for (const auto& e : fs::recursive_directory_iterator(path)) (void)!::chown(e.path().c_str(), Nobody, Nobody);
}

void WriteOutput(const std::string& target, const std::string& text) {
    // If Put throws, Commit is never reached and the exception reaches the caller.
    TTextWriter w(target);
    w.Put(text);
    w.Commit();
}

std::string CommitMessage(const TTempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    try {
        AsOneResult([&] {
            for (const auto& [name, bytes] : files) WriteOutput(dir.File(name), bytes);
        });
    } catch (const StmxError& e) {
        return e.what();
    }
    return "";
}

std::string InChild(const std::function<std::string()>& f) {
    int fds[2];
    if (::pipe(fds) != 0) return "skip: no pipe";
    const pid_t child = ::fork();
    // In the child, an exception from f becomes "exception: ..." text. _exit then skips
    // destructors and exit handlers, so the forked copy of the test process does not run the
    // parent's cleanup.
    if (child == 0) {
        ::close(fds[0]);
        std::string r;
        try {
            r = f();
        } catch (const std::exception& e) {
            r = std::string("exception: ") + e.what();
        }
        (void)!::write(fds[1], r.data(), r.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent closed its write end above, so this read sees end-of-file once the child has
    // exited; without that close the loop would never end.
    std::string r;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    // The exit status is not looked at; the result is only what the child wrote.
    int status = 0;
    ::waitpid(child, &status, 0);
    return r;
}

std::string AsOrdinaryUser(const std::function<std::string()>& f) {
    return InChild([&] {
        // This runs only when the effective user is root. Groups, then gid, then uid are dropped
        // in that order, because after setresuid to Nobody the process could no longer change its
        // groups.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0 ||
                                 ::setresuid(Nobody, Nobody, Nobody) != 0))
            return std::string("skip: cannot become an ordinary user");
        return f();
    });
}

std::string OnOwnTmpfs(const std::string& folder, const std::string& options, unsigned long flags,
                       const std::function<std::string()>& f) {
    return InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace (" + std::string(std::strerror(errno)) + ")";
        // Making "/" recursively private keeps the tmpfs from propagating into the parent's mount
        // namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return "skip: cannot mount a tmpfs (" + std::string(std::strerror(errno)) + ")";
        // Flags such as MS_RDONLY are applied by a remount, since the first mount passes none.
        if (flags && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | flags, options.c_str()) != 0)
            return "skip: cannot remount the tmpfs (" + std::string(std::strerror(errno)) + ")";
        return f();
    });
}

void TFailingStore::Fill() const {
    FILE* filler = std::fopen((Store + "filler").c_str(), "wb");
    if (!filler) return;
    // The 64 KiB block is built once; writing stops at the first short write, when the tmpfs is
    // full. The filler file stays until Remount removes it.
    static const std::string block(1 << 16, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
}

std::string TFailingStore::Remount() const {
    ::unlink((Store + "filler").c_str());
    if (::umount(Disk.c_str()) != 0) return "cannot unmount the disk: " + std::string(std::strerror(errno));
    const std::string mount = "mount -o loop,errors=continue " + Store + "disk.img " + Disk + " >/dev/null 2>&1";
    return std::system(mount.c_str()) == 0 ? "" : "cannot mount the disk again";
}

namespace {
// The blocks of the file system in `image` that hold nothing (its free
// blocks), as [first, last] ranges, from dumpe2fs; empty when it cannot tell.
std::vector<std::pair<long long, long long>> FreeBlocksOf(const std::string& image) {
    std::vector<std::pair<long long, long long>> free;
    FILE* out = ::popen(("dumpe2fs " + image + " 2>/dev/null").c_str(), "r");
    if (!out) return free;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        const char* at = std::strstr(line, "Free blocks: ");
        // A line is kept only when "Free blocks: " is the first thing after its leading spaces.
        if (!at || at != line + std::strspn(line, " ")) continue;  // a group's line, not the superblock's count
        std::string ranges = at + std::strlen("Free blocks: ");
        // The ranges are split at commas: "  Free blocks: 100-200, 305" gives (100,200) and
        // (305,305).
        for (size_t from = 0; from < ranges.size();) {
            const size_t comma = ranges.find(',', from);
            const std::string range = ranges.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            long long a = 0, b = 0;
            if (std::sscanf(range.c_str(), " %lld-%lld", &a, &b) == 2)
                free.emplace_back(a, b);
            else if (std::sscanf(range.c_str(), " %lld", &a) == 1)
                free.emplace_back(a, a);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    ::pclose(out);
    return free;
}

// Writes zeros into every block of the image's file system that is in use
// and still a hole of the image (an inode table the file system made by
// leaving it unwritten): every block of its metadata then lies on the store,
// and only a free block (the data of a file written later) needs room there.
bool WriteMetadataHoles(const std::string& image, int blockSize) {
    const auto free = FreeBlocksOf(image);
    if (free.empty()) return false;
    const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const std::vector<char> zeros(static_cast<size_t>(blockSize), 0);
    bool ok = true;
    for (off_t at = 0; ok && at < size;) {
        // SEEK_HOLE at the end returns the size (the hole past the end of the file), which stops
        // the loop. SEEK_DATA failing past the last data counts as data at the end.
        off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= size) break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0) data = size;
        // Every block that touches the hole [hole, data) is visited. With 4096-byte blocks, hole
        // 8192 and data 20480 give blocks 2, 3 and 4.
        for (long long block = hole / blockSize; ok && block < (data + blockSize - 1) / blockSize; ++block) {
            const bool isFree = std::any_of(free.begin(), free.end(),
                                            [&](const auto& r) { return block >= r.first && block <= r.second; });
            if (!isFree)
                ok = ::pwrite(fd, zeros.data(), zeros.size(), static_cast<off_t>(block) * blockSize) ==
                     static_cast<ssize_t>(zeros.size());
        }
        at = data;
    }
    // The fsync makes the zeros reach the tmpfs before the image is mounted.
    if (::fsync(fd) != 0) ok = false;
    ::close(fd);
    return ok;
}
}  // namespace

std::string OnFailingStore(const std::string& folder, const std::function<std::string(const TFailingStore&)>& f) {
    return InChild([&] {
        TFailingStore store{folder + "store/", folder + "disk/"};
        // The folders are made before unshare, so they exist in the parent's namespace as well;
        // the 48m tmpfs holds the 32M image.
        fs::create_directories(store.Store);
        fs::create_directories(store.Disk);
        if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace (" + std::string(std::strerror(errno)) + ")";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", store.Store.c_str(), "tmpfs", 0, "size=48m") != 0)
            return "skip: cannot mount a tmpfs (" + std::string(std::strerror(errno)) + ")";
        // Blocks of a page each, no journal: a write of the file system
        // needs room on the store only where the image has none yet.
        const std::string image = store.Store + "disk.img";
        // truncate makes a sparse file. lazy_itable_init=0 has mkfs initialise the inode tables
        // now rather than leaving that to the kernel after mounting.
        const std::string make = "truncate -s 32M " + image +
                                 " && mkfs.ext4 -q -F -b 4096 -O ^has_journal -E lazy_itable_init=0,nodiscard " +
                                 image + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return std::string("skip: cannot make an ext4 image");
        if (!WriteMetadataHoles(image, 4096)) return std::string("skip: cannot tell the image's free blocks");
        const std::string mount = "mount -o loop,errors=continue " + image + " " + store.Disk + " >/dev/null 2>&1";
        if (std::system(mount.c_str()) != 0) return std::string("skip: cannot mount an ext4 on a loop device");
        // f runs while the disk is mounted; the disk is unmounted before the child returns.
        const std::string r = f(store);
        ::umount(store.Disk.c_str());
        return r;
    });
}

const char* KeepingName(TKeeping k) {
    // Any value other than Exchange or Link is named "copied".
    return k == TKeeping::Exchange ? "exchanged" : k == TKeeping::Link ? "linked" : "copied";
}

TCommitFaults::TCommitFaults(TKeeping keeping, TAct act) : act_(std::move(act)) {
    UseExchangingRenames(keeping == TKeeping::Exchange);
    const bool noLinks = keeping == TKeeping::Copy;
    // The hook captures this, so the object must outlive every commit it affects; copying is
    // deleted for that reason. A nonzero error from act wins; otherwise Copy fails each Link step
    // with EPERM, as on a file system without links.
    SetCommitStepHook([this, noLinks](TCommitStep step, const std::string& target) {
        if (const int error = act_ ? act_(step, target) : 0) return error;
        return noLinks && step == TCommitStep::Link ? EPERM : 0;
    });
}

TCommitFaults::~TCommitFaults() {
    // The hook is cleared before anything else so that it no longer refers to this object;
    // exchanging renames then go back on.
    SetCommitStepHook({});
    UseExchangingRenames(true);
}
