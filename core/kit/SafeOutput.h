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
// running user) is never replaced, nor is one the system would not let the
// user replace (in a folder with the sticky bit, a file that belongs neither
// to the user nor to the folder's owner).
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
// write-protected", or the system's reason for the running user: "Operation
// not permitted" for another user's file in a sticky folder), or "" when it
// may be replaced or does not exist.
std::string ReplaceRefusal(const std::string& file);

// Whether a file can be made under `file`, which does not exist: one is
// made and removed at once, in a moment no ending signal's cleanup splits
// (it never leaves the file). 0, or the system's reason.
int ProbeNewFile(const std::string& file);

class TOutputSet;
struct TPendingFile;  // an output's entry among the files a signal's cleanup removes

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
    // temporary file is then removed). An output created while its thread
    // had a result set open joins that set instead: complete, it waits
    // under its temporary name for the set's Commit.
    void Commit();
    // Drops what was written; the target is left as it was.
    void Discard();
    int64_t BytesWritten() const { return written_; }
    const std::string& Target() const { return target_; }
    bool Committed() const { return committed_; }

private:
    std::string target_;
    TPendingFile* pending_ = nullptr;  // while the temporary is this output's
    FILE* file_ = nullptr;
    int64_t written_ = 0;
    bool committed_ = false;
    [[noreturn]] void Fail(int error);
    [[noreturn]] void Fail(const std::string& reason);
    void RemoveTemporary() noexcept;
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
    std::string target_;
    TPendingFile* pending_ = nullptr;
    int fd_ = -1;
};

// What removing the files of a result set came to.
struct TSetRemoval {
    int Removed = 0;      // files of the set removed
    int Left = 0;         // files of the set that could not be removed
    int NotRestored = 0;  // files the set had replaced that could not be put back
    std::string Folder;   // the folder of the first file left or not put back
    int Error = 0;        // and the system's reason
};

// The files that together make one result (a statistics run, a set of ROI
// files): left whole or not at all. While a set is open, the safe outputs
// its thread creates (and those of helper threads it is handed to, see
// TOutputSetHelper) belong to it: once complete, each waits under its
// temporary name, and the set's Commit checks that every target may still
// be replaced and then puts them all in place. A file the set replaces is
// kept, under a hidden name, until every file of the set is in place: an
// error, a Discard or an ending signal before that puts each replaced file
// back and removes the set's files; after it, the replaced files are
// dropped. A commit never interleaves with the cleanup of an ending signal
// (whichever thread takes it), nor with another process's commit into the
// same folders.
//
// A set opened while its thread has another open is part of it: its Commit
// hands its files to the enclosing set, and its Discard removes only its
// own. A set is opened and ended on one thread, and outlives the outputs
// created in it.
class TOutputSet {
public:
    TOutputSet();
    ~TOutputSet();  // without Commit: Discard
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;

    // Puts every file of the set in place (or hands them to the enclosing
    // set); throws StmxError(CantWriteMessage(target, reason)) when one
    // cannot be, the set's files being then removed and the replaced ones
    // put back. Throws std::logic_error once the set has ended (committed,
    // discarded, or after a failed Commit).
    void Commit();
    // Removes the set's files, and says what came of it (of a failed
    // Commit's removal too).
    TSetRemoval Discard() noexcept;
    // The targets of the complete files the set holds, in the order written.
    std::vector<std::string> Targets() const;

    // The innermost set open on the calling thread (null when none).
    static TOutputSet* Current();

private:
    friend struct TOutputSetAccess;
    enum class TPhase { Open, Handed, Committed, Failed, Discarded };
    TOutputSet* enclosing_ = nullptr;
    std::vector<TPendingFile*> files_;  // complete, in the order written
    int openOutputs_ = 0;               // outputs of the set being written
    TPhase phase_ = TPhase::Open;
    TSetRemoval failedCommit_;          // what a failed Commit removed
    void End() noexcept;                // no longer the thread's open set
};

// On a helper thread of a job: while it lives, the outputs the thread
// creates belong to `set` (null: to none) as if created by the set's thread.
class TOutputSetHelper {
public:
    explicit TOutputSetHelper(TOutputSet* set);
    ~TOutputSetHelper();
    TOutputSetHelper(const TOutputSetHelper&) = delete;
    TOutputSetHelper& operator=(const TOutputSetHelper&) = delete;

private:
    TOutputSet* previous_;
};

// Message, followed by a line that says what became of the files the job
// had written: "The files this <job> had written were removed." when all
// were, how many could not be removed (where, and why) otherwise; Message
// alone when there were none.
std::string WithFilesRemovedNote(const std::string& Message, const TSetRemoval& removal, const std::string& job);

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
        const std::string message = WithFilesRemovedNote(e.what(), files.Discard(), job);
        if (message == e.what()) throw;
        throw StmxFileRefusal(message);
    } catch (const StmxError& e) {
        const std::string message = WithFilesRemovedNote(e.what(), files.Discard(), job);
        if (message == e.what()) throw;
        throw StmxError(message);
    }
}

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

// Tests only: makes the exchanging rename of a result set's commit
// unavailable, as on a file system without it, so that the kept copy of a
// replaced file is made another way.
void UseExchangingRenames(bool use);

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
