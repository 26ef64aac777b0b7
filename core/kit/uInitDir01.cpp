/*
 * Finds the installation folders, starts helper programs detached, and checks whether a file can
 * be written. SetInstallDirs takes the program path from /proc/self/exe and passes it to
 * SetInstallDirsFrom. That function climbs with chdir and getcwd, so ParentDir and RootDir are
 * paths resolved by the system. RunShell forks twice and learns of a failed exec through a
 * close-on-exec pipe. CanCreateNewFile adds an existence check before CanCreateFile.
 */
#include "uInitDir01.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "FileNames.h"
#include "SafeOutput.h"
#include "StmxErrors.h"

// Empty until SetInstallDirs or SetInstallDirsFrom has run.
std::string ExeDir, ParentDir, RootDir, SysDir;

namespace {
std::string CurrentFolder() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) throw StmxFatalError("Can't read the current folder");
    return IncludeTrailingSlash(buf);
}

void ChangeFolder(const std::string& folder) {
    if (::chdir(folder.c_str()) != 0) throw StmxFatalError("Can't enter the folder " + folder);
}
}  // namespace

void SetInstallDirsFrom(const std::string& programPath) {
    std::string folder = ExtractFilePath(programPath);
    // A bare name such as "prog" has no folder part, so the current folder is taken.
    if (folder.empty()) folder = CurrentFolder();
    ExeDir = IncludeTrailingSlash(folder);
    // Example: "/opt/s/bin/prog" gives ExeDir "/opt/s/bin/", ParentDir "/opt/s/" and RootDir
    // "/opt/", as getcwd reports them with links resolved.
    ChangeFolder(ExeDir);
    ChangeFolder("..");
    ParentDir = CurrentFolder();
    ChangeFolder("..");
    RootDir = CurrentFolder();
    SysDir = RootDir + "131-SysFiles/";
    ChangeFolder(ExeDir);
}

void SetInstallDirs() {
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is kept free for it.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw StmxFatalError("Can't find the program's folder");
    buf[n] = '\0';
    SetInstallDirsFrom(buf);
}

bool RunShell(const std::string& FileName, const std::string& Params, const std::string& Dir) {
    if (FileName.empty()) return false;
    // Absolute names are used as given; relative ones are joined to Dir, never looked up in PATH.
    std::string program = FileName[0] == '/' || Dir.empty() ? FileName : IncludeTrailingSlash(Dir) + FileName;
    if (::access(program.c_str(), X_OK) != 0) return false;
    // Everything the child needs is prepared before fork: only async-signal-safe
    // calls run between fork and exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    if (!Params.empty()) argv.push_back(const_cast<char*>(Params.c_str()));
    argv.push_back(nullptr);
    const char* workDir = Dir.empty() ? nullptr : Dir.c_str();

    int pipeFd[2];
    // With O_CLOEXEC a successful exec closes the write end unseen; a failed chdir or exec writes
    // its errno instead.
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return false;
    }
    if (child == 0) {
        // Child: start the program in a grandchild so that it is not ours to reap.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        if (workDir && ::chdir(workDir) != 0) {
            int err = errno;
            (void)!::write(pipeFd[1], &err, sizeof err);
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        // Reached only when execv failed.
        int err = errno;
        (void)!::write(pipeFd[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // The read returns 0 only after every copy of the write end is closed, that is after the exec
    // or the exit. It returns sizeof(int) bytes when an errno was sent.
    int err = 0;
    ssize_t got;
    while ((got = ::read(pipeFd[0], &err, sizeof err)) < 0 && errno == EINTR) {}
    ::close(pipeFd[0]);
    // The exec pipe closes without data when exec succeeded.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool ShowHelpTopic(const std::string& Topic) {
    // The help viewer is expected in ParentDir + "333-sTmxHelpProg/".
    return RunShell("StmxHelp1", Topic, ParentDir + "333-sTmxHelpProg/");
}

// stat follows links; true only for a regular file, false for a folder or device. The size is not
// examined.
bool FileExistsNonEmpty(const std::string& FileName) {
    if (FileName.empty()) return false;
    struct stat st;
    return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Always returns false, so callers can write "return Refused(...)". An error of 0 leaves Reason
// "".
bool Refused(std::string* Reason, int error) {
    if (Reason) *Reason = error ? std::strerror(error) : "";
    return false;
}
}  // namespace

bool CanCreateFile(const std::string& FileName, std::string* Reason) {
    if (Reason) Reason->clear();
    if (FileName.empty()) return Refused(Reason, 0);
    struct stat st;
    if (::stat(FileName.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Refused(Reason, EISDIR);
        // Devices, sockets and FIFOs are refused with an empty reason.
        if (!S_ISREG(st.st_mode)) return Refused(Reason, 0);
        // Outputs are written beside the target and renamed over it: the file
        // must not be write-protected (decided by its mode bits too, which
        // root would pass), and its folder must take a new file.
        const std::string refusal = ReplaceRefusal(FileName);
        if (!refusal.empty()) {
            if (Reason) *Reason = refusal;
            return false;
        }
        std::string folder = ExtractFilePath(FileName);
        // Replacing needs a writable, searchable folder, judged with the effective ids. A bare
        // name checks ".".
        if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return Refused(Reason, errno);
        return true;
    }
    // A nonzero result is an error number, turned into text by Refused.
    if (const int error = ProbeNewFile(FileName)) return Refused(Reason, error);
    return true;
}

bool CanCreateNewFile(const std::string& FileName, std::string* Reason) {
    if (Reason) Reason->clear();
    if (FileName.empty()) return Refused(Reason, 0);
    struct stat st;
    // lstat makes even a dangling link count as existing, giving "File exists".
    if (::lstat(FileName.c_str(), &st) == 0) return Refused(Reason, EEXIST);
    return CanCreateFile(FileName, Reason);
}

