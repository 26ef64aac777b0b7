#pragma once
// The work files of jobs.
#include <cstdint>
#include <string>

struct TPendingFile;  // its entry among the files a signal's cleanup removes

// A work file of a job, beside one of its outputs and hidden under a name of
// its own kind (".<name>.work-XXXXXX"): read and written at offsets, removed
// when it ends, and by an ending signal or a program ended at once. Errors
// name the output it serves.
class TScratchFile {
public:
    // Creates the file in the folder of `besideTarget`; throws
    // StmxError(CantWriteMessage(besideTarget, reason)) when it cannot.
    explicit TScratchFile(std::string besideTarget);
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    // Takes `bytes` of room on the disk for the file at once, so that a disk
    // too small fails before the job's work; file systems that cannot take
    // room ahead give it as the file is written. Throws
    // StmxError(CantWriteMessage(target, reason)), a full disk's reason
    // saying how much room the work file needs and how much is missing.
    void Reserve(int64_t bytes);
    // Throws StmxError(CantWriteMessage(target, reason)).
    void WriteAt(const void* data, size_t bytes, int64_t offset);
    // Throws StmxError("Can't read the work file of <target>: <reason>"); a
    // read past the end of what was written is an error too.
    void ReadAt(void* data, size_t bytes, int64_t offset) const;
    int Descriptor() const { return fd_; }  // for posix_fadvise and the like
    const std::string& Target() const { return target_; }

private:
    std::string target_;
    TPendingFile* pending_ = nullptr;
    int fd_ = -1;
};

// What a full disk's reason adds for an output with a work file beside it
// (": its work file takes N MB beside it until it is complete"), "" without
// one; `error` is the output's failure.
std::string WorkFileRoomNote(const std::string& target, int error);
