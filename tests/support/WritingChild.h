#pragma once
// A job run in a forked child that says, with one byte on a pipe, when it is
// where a test wants it (its outputs being written) and waits there: the
// test looks at the folder, then ends the child with a signal.
#include <sys/types.h>

#include <functional>

// Once the child has said so on `ready` (the pipe's read end, closed here),
// runs `meanwhile` with the byte it said, sends the child `signal` (none
// when 0) and waits for its end: its status, or -1 when it never said (it is
// then killed) or could not be waited for.
int SignalWritingChild(pid_t child, int ready, int signal, const std::function<void(char said)>& meanwhile);
int SignalWritingChild(pid_t child, int ready, int signal, const std::function<void()>& meanwhile = {});
