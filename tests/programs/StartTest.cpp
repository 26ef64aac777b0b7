#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "TestFiles.h"

namespace {

// Starts an installed program on the offscreen platform; it closes its
// windows after a moment and must end cleanly.
void ExpectStartsAndQuits(const char* program) {
    std::string exe = std::string(STOMIRA_PROGRAMS_DIR) + program + "/" + program;
    ASSERT_TRUE(FileExists(exe)) << exe;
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

TEST(ProgramStart, UtilitiesStartsAndQuits) { ExpectStartsAndQuits("sTOMIRAutils"); }
TEST(ProgramStart, ExplorerStartsAndQuits) { ExpectStartsAndQuits("sTOMIRAexplorer"); }
TEST(ProgramStart, StatisticsStartsAndQuits) { ExpectStartsAndQuits("sTOMIRA_SnPM"); }

}  // namespace
