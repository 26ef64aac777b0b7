#pragma once
// What a commit waits for, done beside the job's events: the new files'
// data written out to the disk before they replace earlier files, the
// copies of earlier files (SetCommit), another program's lock on a folder
// (FolderLocks).
//
// One rule for every wait: it runs beside the events of the calling
// thread's TEventsScope (RunBesideEvents), so that the job's window answers;
// once it lasts, the window says what it waits for (TProgress::BeginWait)
// until it ends (EndWait); a Stop confirmed on the job's progress while it
// waits ends it, before any rename, whatever the job had read before (an
// output its job commits despite an earlier Stop too). Outside an events
// scope (a run without a window) it runs where it is called, and only an
// ending signal ends it.
//
// Every output is on the disk before its job says it is finished: its data
// is written out before it takes its name (a power cut, or a USB stick
// pulled out, would otherwise leave an empty file, or none, under a name
// said to be written), through the descriptor that wrote it (the system
// reports a write-back error to each descriptor open when it happened; one
// opened later hears of it only while nobody else has seen it and the file
// stayed in memory), and the folders' new entries are written out once the
// files have their names.
//
// The kit's own header (the commit of a result uses it).
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "PendingFiles.h"

class TProgress;

// A wait says what it waits for once it has lasted this long: a short one
// leaves the window as it is.
inline constexpr std::chrono::milliseconds WaitNoteAfter{300};

class TCommitWait {
public:
    // `stopEnds`: a Stop confirmed before the commit began ends its waits
    // too (false for an output its job commits despite a Stop, and when the
    // job had read that Stop and chose to commit); one confirmed from now on
    // ends them whatever was asked before.
    // `stoppable` false: no Stop ends the wait (one that comes once the
    // result is in place, or while a result is taken back).
    explicit TCommitWait(bool stopEnds, bool stoppable = true);
    TCommitWait(const TCommitWait&) = delete;
    TCommitWait& operator=(const TCommitWait&) = delete;

    // Runs work beside the job's events (inline without an events scope),
    // the note shown at once or once the wait lasts; false when a Stop ended
    // the wait (work having ended early, or after it), true otherwise. The
    // work's exceptions, and then the events', come out as they came.
    bool Run(const std::string& note, bool noteAtOnce, const std::function<void()>& work);
    // For the work, on whatever thread it runs: true once it should end
    // early (a Stop that ends the wait, or the job's events have ended).
    bool Stopped() const;
    // For the work: the note shown from the next turn of the events on.
    void SetNote(const std::string& note);

private:
    bool stopEnds_;
    bool stoppable_;
    int stopsBefore_;  // Stops confirmed on the job's progress when the commit began
    mutable std::atomic<bool> stopped_{false};
    mutable std::atomic<bool> eventsEnded_{false};
    mutable std::exception_ptr inlineEventsError_;  // of the events run by Stopped() on the job's thread
    mutable std::mutex noteMutex_;
    std::string newNote_;
    // A Stop confirmed on `progress` that ends the commit's waits.
    bool StopEndsWait(const TProgress& progress) const;
};

// Writes out the data of the complete files (their temporaries, through the
// descriptors that wrote them, closed then), beside the job's events: each
// file on its own (fdatasync) on a few workers, the writing of them all
// started first when they are many, a large file a piece at a time (a Stop
// ends the wait between them). Takes the table's lock for moments. 0 and
// every file's WrittenOut set; or the system's reason of the first call
// that failed (whichever it was), with the target of its file; or ECANCELED
// when a Stop ended the wait.
int WriteOutFiles(const std::vector<TPendingFile*>& files, TCommitWait& wait, std::string& failedTarget);
// The same for the descriptor of one output that writes itself out as it is
// complete (the table holds no more descriptors): 0, ECANCELED or the reason.
int WriteOutDescriptor(int fd, const std::string& target, TCommitWait& wait);
// Writes out the folders of the files (each once, fsync), their new entries
// among them: 0; or the system's reason with the target of the first file in
// the folder that failed; or ECANCELED when a Stop ended the wait.
int WriteOutFolders(const std::vector<TPendingFile*>& files, TCommitWait& wait, std::string& failedTarget);

// The system calls of a write-out: the system's, or a test's (one failing
// once, as a disk that ran out of room for a moment).
struct TWriteOutCalls {
    int (*SyncFileRange)(int fd, off_t at, off_t bytes, unsigned flags);
    int (*Fdatasync)(int fd);
    int (*Fsync)(int fd);  // of a folder
};
TWriteOutCalls SystemWriteOutCalls();
// Tests only: the calls of the write-outs from now on (SystemWriteOutCalls()
// to go back). Set while no commit runs.
void SetWriteOutCalls(const TWriteOutCalls& calls);

// Tests only: called (on a worker) with each temporary's identity as its
// data is on the disk.
void SetWriteOutHook(std::function<void(const TFileIdentity& written)> hook);
