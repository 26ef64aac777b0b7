#pragma once
// A program's end at once, or by an ending signal: nothing of the outputs in
// work stays on disk, and the files a result set had replaced are back.

// Removes the files of every output still being written and of every result
// set not yet complete (putting back the files those sets had replaced).
// A program ending at once calls it (the UI layer's end of the program); it
// never returns the outputs to use: other threads that write wait until the
// program has ended.
void RemovePendingOutputs() noexcept;
// Makes SIGTERM, SIGINT and SIGHUP run RemovePendingOutputs before they end
// the program as they would have, whichever thread takes them: the thread
// passes the signal on to one that waits for it and cleans up.
void RemovePendingOutputsOnSignals();

// True once an ending signal has come (whichever thread took it): the
// program is ending, and no commit may put an output in place any more.
bool EndingSignalReceived() noexcept;
// Waits, without end, for the ending signal's cleanup to end the program: a
// commit that finds the program ending calls it instead of renaming, so
// that what it would have replaced stays.
[[noreturn]] void AwaitProgramEnd() noexcept;
