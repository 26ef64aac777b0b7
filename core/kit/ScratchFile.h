#pragma once
// The work files of jobs.
#include <cstdint>
#include <string>

struct TPendingFile;  // its entry among the files a signal's cleanup removes

// A work file of a job, beside one of its outputs and hidden as an output's
// temporary is: read and written at offsets, removed when it ends, and by an
// ending signal or a program ended at once. Errors name the output it serves.
class TScratchFile {
public:
    // Creates the file in the folder of `besideTarget`; throws
    // StmxError(CantWriteMessage(besideTarget, reason)) when it cannot.
    explicit TScratchFile(std::string besideTarget);
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    // Throw StmxError(CantWriteMessage(target, reason)); a read past the
    // end of what was written is an error too.
    void WriteAt(const void* data, size_t bytes, int64_t offset);
    void ReadAt(void* data, size_t bytes, int64_t offset) const;
    int Descriptor() const { return fd_; }  // for posix_fadvise and the like
    const std::string& Target() const { return target_; }

private:
    std::string target_;
    TPendingFile* pending_ = nullptr;
    int fd_ = -1;
};
