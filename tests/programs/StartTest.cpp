#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QProcessEnvironment>

#include "TestFiles.h"
#include "WaitFor.h"

namespace {

namespace fs = std::filesystem;

// A temporary install tree with copies of an installed program's folder and
// of the system folder: what the program saves at its end (its last folder
// beside itself, the view settings in the system folder) stays out of the
// real install tree.
std::string TemporaryInstall(const TTempDir& root, const char* program) {
    const fs::path copy = fs::path(root.Path()) / "Programs" / program;
    fs::create_directories(copy.parent_path());
    fs::copy(fs::path(STOMIRA_PROGRAMS_DIR) / program, copy, fs::copy_options::recursive);
    fs::copy(fs::canonical(fs::path(STOMIRA_PROGRAMS_DIR) / ".." / "131-SysFiles"),
             fs::path(root.Path()) / "131-SysFiles", fs::copy_options::recursive);
    return (copy / program).string();
}

// Starts a copy of an installed program on the offscreen platform; it
// closes its windows after a moment and must end cleanly.
void ExpectStartsAndQuits(const char* program) {
    ASSERT_TRUE(FileExists(std::string(STOMIRA_PROGRAMS_DIR) + program + "/" + program)) << program;
    TTempDir root;
    const std::string exe = TemporaryInstall(root, program);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("STOMIRA_AUTOQUIT_MS", "1500");
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(exe), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(60000)) << program << " did not quit";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The signals a process catches, from its status in /proc.
unsigned long long CaughtSignals(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// A logout, a shutdown or ^C: the program catches the signal (to remove the
// temporary files of the outputs it is writing) and then ends by it.
void ExpectEndsBySignalsItCatches(const char* program) {
    TTempDir root;
    const std::string exe = TemporaryInstall(root, program);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(exe), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    const unsigned long long wanted = (1ULL << (SIGHUP - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    // The handlers are set once the program has started up.
    WaitUntil([&] { return (CaughtSignals(p.processId()) & wanted) == wanted; });
    EXPECT_EQ(CaughtSignals(p.processId()) & wanted, wanted) << program;
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000)) << program << " did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << program << " did not end by the signal";
}

TEST(ProgramStart, UtilitiesStartsAndQuits) { ExpectStartsAndQuits("sTOMIRAutils"); }
TEST(ProgramStart, ExplorerStartsAndQuits) { ExpectStartsAndQuits("sTOMIRAexplorer"); }
TEST(ProgramStart, StatisticsStartsAndQuits) { ExpectStartsAndQuits("sTOMIRA_SnPM"); }

TEST(ProgramStart, ProgramsEndBySignalsTheyCatch) {
    for (const char* program : {"sTOMIRAutils", "sTOMIRAexplorer", "sTOMIRA_SnPM"}) ExpectEndsBySignalsItCatches(program);
}

}  // namespace
