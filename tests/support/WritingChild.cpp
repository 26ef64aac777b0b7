/*
 * Reads one byte from the child, runs the test's check, signals the child and reaps it.
 */
#include "WritingChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

int SignalWritingChild(pid_t child, int ready, int signal, const std::function<void(char said)>& meanwhile) {
    char said = 0;
    // The read blocks until the child writes its byte. If the child exits first, the read returns
    // 0 and counts as never said.
    const bool wrote = ::read(ready, &said, 1) == 1;
    ::close(ready);
    if (wrote && meanwhile) meanwhile(said);
    // A child that never spoke is killed so that waitpid cannot hang on it; a signal of 0 sends
    // nothing.
    if (!wrote || signal) ::kill(child, wrote ? signal : SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !wrote) return -1;
    return status;
}

int SignalWritingChild(pid_t child, int ready, int signal, const std::function<void()>& meanwhile) {
    return SignalWritingChild(child, ready, signal, [&](char) {
        if (meanwhile) meanwhile();
    });
}
