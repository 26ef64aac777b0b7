#pragma once
// Output files written under a temporary name beside their target and renamed
// over it on success: a Stop, an Abort, an error or an ending signal leaves
// no partial file and an existing target untouched until the new one is
// complete.
//
// The temporary file is a short hidden name in the target's folder
// (".<start of the name>.part-XXXXXX"), so that every name the file system
// takes can be written. A target that exists and is write-protected (no
// write permission bit at all, whoever runs the program, or none for the
// running user) is never replaced.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "StmxErrors.h"

// The reason given for an existing file that may not be replaced.
inline constexpr const char* WriteProtectedReason = "it is write-protected";

// A refusal message with the reason of a file check: Message + ": " + Reason,
// or Message alone when there is no reason.
std::string WithReason(const std::string& Message, const std::string& Reason);
// "Can't write <file>", followed by ": " and the reason when there is one.
std::string CantWriteMessage(const std::string& file, const std::string& reason);
// The same with the system's wording of an error number (none for 0).
std::string CantWriteMessageFor(const std::string& file, int error);

// Why the existing file may not be replaced by an output ("it is
// write-protected", or the system's reason for the running user), or ""
// when it may be replaced or does not exist.
std::string ReplaceRefusal(const std::string& file);

class TOutputSet;

class TSafeOutputFile {
public:
    // Checks that the target may be written and creates the temporary file;
    // throws StmxError(CantWriteMessage(target, reason)) when not, before
    // anything is written.
    explicit TSafeOutputFile(std::string target);
    ~TSafeOutputFile();  // removes the temporary file unless committed
    TSafeOutputFile(const TSafeOutputFile&) = delete;
    TSafeOutputFile& operator=(const TSafeOutputFile&) = delete;

    void Write(const void* data, size_t bytes);  // throws on a write error
    // Flushes, closes and renames onto the target; throws on failure (the
    // temporary file is then removed). An output created while a result set
    // was open joins that set instead: complete, it waits under its
    // temporary name for the set's Commit.
    void Commit();
    // Drops what was written; the target is left as it was.
    void Discard();
    int64_t BytesWritten() const { return written_; }
    const std::string& Target() const { return target_; }
    bool Committed() const { return committed_; }

private:
    std::string target_, name_;  // name_: the target's name in its folder
    std::string temp_;           // the temporary's name in that folder
    int folder_ = -1;            // the target's folder, opened once
    int slot_ = -1;              // the temporary's entry among the pending outputs
    TOutputSet* set_ = nullptr;  // the result set it belongs to, if any
    FILE* file_ = nullptr;
    int64_t written_ = 0;
    bool committed_ = false;
    [[noreturn]] void Fail(int error);
    [[noreturn]] void Fail(const std::string& reason);
    void RemoveTemporary();
};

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
    std::string target_, temp_;
    int folder_ = -1;
    int fd_ = -1;
    int slot_ = -1;
    void Remove() noexcept;
};

// The files that together make one result (a statistics run, a set of ROI
// files): left whole or not at all. While a set is open, every safe output
// the program creates (on any thread) belongs to it: once complete, it waits
// under its temporary name, and the set's Commit checks that every target
// may still be replaced and then renames them all. Until the last rename,
// an error (Discard, or the set's end without Commit), an ending signal and
// a program ended at once (RemovePendingOutputs) remove every file of the
// set, those already renamed included; a file the set would have replaced
// stays as it was until its rename.
//
// A set opened while another is open is part of it: its Commit hands its
// files to the enclosing set, and its Discard removes only its own. A set
// is opened and closed on one thread, and outlives the outputs created in it.
class TOutputSet {
public:
    TOutputSet();
    ~TOutputSet();  // without Commit: Discard
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;

    // Renames every file of the set onto its target (or hands them to the
    // enclosing set); throws StmxError(CantWriteMessage(target, reason))
    // when one cannot be, the set's files being then removed.
    void Commit();
    // Removes the set's files; how many it held (a failed Commit's files
    // included, which that Commit removed).
    int Discard() noexcept;
    // The targets of the complete files the set holds, in the order written.
    std::vector<std::string> Targets() const;

private:
    friend class TSafeOutputFile;
    struct TEntry {
        std::string Target, Name, Temp;  // the target, its name in its folder, the temporary's
        int Folder = -1;                 // one of folders_
        int Slot = -1;
    };
    struct TFolder {
        int Fd = -1;
        uint64_t Device = 0, Inode = 0;
    };
    TOutputSet* enclosing_ = nullptr;
    std::vector<TEntry> entries_;
    std::vector<TFolder> folders_;  // the folders of the entries, each opened once
    int openOutputs_ = 0;       // outputs created in the set and not yet complete or discarded
    int removedByCommit_ = 0;   // the files a failed Commit removed, for Discard's count
    bool ended_ = false;

    static TOutputSet* Open();  // the innermost open set, counting an output created in it
    void Join(TEntry entry, int folder);
    void Forget();              // an output of the set ended without joining it
    void End() noexcept;        // the set is no longer open
    // Removes the files of the entries (the first `renamed` under their
    // targets) and closes the folders.
    void RemoveEntries(size_t renamed) noexcept;
};

// Message, followed by the line "The files this <job> had written were
// removed." when any was (removed > 0).
std::string WithFilesRemovedNote(const std::string& Message, int removed, const std::string& job);

// Runs write, whose outputs are one result (a TOutputSet), and commits them.
// When write or the commit fails with StmxError, the files are removed and
// the error's message says so (WithFilesRemovedNote; a refusal of one file
// stays a refusal); any other exception removes them too and goes on as it
// came.
template <class Write>
void AsOneResult(Write&& write, const std::string& job = "job") {
    TOutputSet files;
    try {
        write();
        files.Commit();
    } catch (const StmxFileRefusal& e) {
        const int removed = files.Discard();
        if (removed == 0) throw;
        throw StmxFileRefusal(WithFilesRemovedNote(e.what(), removed, job));
    } catch (const StmxError& e) {
        const int removed = files.Discard();
        if (removed == 0) throw;
        throw StmxError(WithFilesRemovedNote(e.what(), removed, job));
    }
}

// Removes the temporary files of every output still being written. Only
// async-signal-safe calls: a signal handler and a program ending at once
// call it; the outputs concerned are not usable afterwards.
void RemovePendingOutputs() noexcept;
// Makes SIGTERM, SIGINT and SIGHUP remove the pending outputs' temporary
// files before they end the program as they would have.
void RemovePendingOutputsOnSignals();

// Buffered text output with CR LF line ends, on a safe output file.
class TTextWriter {
public:
    explicit TTextWriter(const std::string& target);
    TTextWriter& Put(std::string_view text);
    TTextWriter& PutSci(long double x);    // " " + 15-character scientific form
    TTextWriter& PutFixed(long double x);  // " %15.6f"
    TTextWriter& PutInt(int64_t n);        // plain integer
    TTextWriter& EndLine();                // "\r\n"
    TTextWriter& Line(std::string_view text) { return Put(text).EndLine(); }
    void Commit();
    void Discard();
    const std::string& Target() const { return out_.Target(); }

private:
    TSafeOutputFile out_;
    std::string buf_;
    void FlushIfFull();
};

// Binary little-endian float32 output on a safe output file.
class TBinaryWriter {
public:
    explicit TBinaryWriter(const std::string& target) : out_(target) {}
    void WriteFloats(const float* values, size_t count);
    void WriteFloat(float value) { WriteFloats(&value, 1); }
    void Commit() { out_.Commit(); }
    void Discard() { out_.Discard(); }
    int64_t BytesWritten() const { return out_.BytesWritten(); }
    const std::string& Target() const { return out_.Target(); }

private:
    TSafeOutputFile out_;
};
