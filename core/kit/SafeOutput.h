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
//
// An output is committed as a result of one file (SetCommit.h): its data is
// written out to the disk through the descriptor that wrote it before it
// takes its name, an earlier file of that name is kept (exchanged, linked,
// or copied where the file system has neither) until the new one is in
// place, and the folder's new entry is written out before the output is
// said to be complete. Those waits run beside the job's events, a Stop
// confirmed meanwhile removing the output.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "OutputMessages.h"
#include "StmxErrors.h"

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

// Tests only: the files of result sets looked at so far for descriptors
// held, by outputs complete past the share the table may hold.
int64_t SetFilesLookedAtForHeldOutputs();


class TSafeOutputFile {
public:
    // Checks that the target may be written and creates the temporary file;
    // throws StmxError(CantWriteMessage(target, reason)) when not, before
    // anything is written.
    explicit TSafeOutputFile(std::string target);
    ~TSafeOutputFile();  // removes the temporary file unless committed
    TSafeOutputFile(const TSafeOutputFile&) = delete;
    TSafeOutputFile& operator=(const TSafeOutputFile&) = delete;

    // Throws on a write error (the temporary file then removed). Here and in
    // the commit, the failure of an output committed alone over an earlier
    // file says, as a Stop there does, that the earlier file is left as it
    // was (TResultFailed, OutputSet.h).
    void Write(const void* data, size_t bytes);
    // Writes out and renames onto the target; throws on failure (the
    // temporary file is then removed), and StmxStopped when a Stop ends one
    // of its waits (the output removed, the earlier file as it was), with
    // the message that says so (StoppedResultMessage). An output created while its thread had a result set open joins
    // that set instead: complete, it waits under its temporary name for the
    // set's Commit.
    void Commit();
    // The same for the file a job finishes after a Stop (the Format
    // converter's and the filter's file in work): a Stop confirmed before
    // the commit does not end its waits, one confirmed while it waits does.
    void CommitDespiteStop();
    // In a set, complete, the output's descriptor stays open until the set's
    // commit writes it out; past the descriptors the table may hold, the
    // set's complete outputs are written out together (on the commit's
    // workers, a wait as the commit's) and their descriptors closed, and its
    // own is held in their room; where the table may hold none, its data is
    // written out as it is complete.
    // Drops what was written; the target is left as it was.
    void Discard();
    int64_t BytesWritten() const { return written_; }
    const std::string& Target() const { return target_; }
    bool Committed() const { return committed_; }

private:
    std::string target_;
    TPendingFile* pending_ = nullptr;  // while the temporary is this output's
    int fd_ = -1;                      // the temporary, while this output writes it
    std::vector<char> buffer_;         // bytes not yet written
    int64_t written_ = 0;
    bool committed_ = false;
    [[noreturn]] void Fail(int error);
    [[noreturn]] void Fail(const std::string& reason);
    // The failure's message, its unfinished file removed (`alone`: of an
    // output committed alone).
    [[noreturn]] void ThrowFailed(const std::string& message, bool alone) const;
    void RemoveTemporary() noexcept;
    bool RemoveFailedTemporary() noexcept;  // of an output that failed: whether it was committed alone
    void CommitAs(bool stopEndsWaits);
    // Writes out the complete outputs of `set` whose descriptors the table
    // holds, closing them: true when this output may then be held. Throws as
    // Commit does when a write-out fails or a Stop ends it (this output's
    // temporary removed).
    bool WriteOutHeldOutputsOf(TOutputSet& set, bool stopEndsWaits);
    int WriteAll(const char* data, size_t bytes);  // 0 or the system's reason
    int Flush();
};

// The bytes a text output holds before it writes them (its own and its
// file's buffers).
inline constexpr size_t TextWriterBufferBytes = (size_t(1) << 20) + (size_t(64) << 10);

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
    void CommitDespiteStop();  // see TSafeOutputFile
    void Discard();
    const std::string& Target() const { return out_.Target(); }

private:
    TSafeOutputFile out_;
    std::string buf_;
    void FlushIfFull();
    void WriteLast();
};

// Binary little-endian float32 output on a safe output file.
class TBinaryWriter {
public:
    explicit TBinaryWriter(const std::string& target) : out_(target) {}
    void WriteFloats(const float* values, size_t count);
    void WriteFloat(float value) { WriteFloats(&value, 1); }
    void Commit() { out_.Commit(); }
    void CommitDespiteStop() { out_.CommitDespiteStop(); }  // see TSafeOutputFile
    void Discard() { out_.Discard(); }
    int64_t BytesWritten() const { return out_.BytesWritten(); }
    const std::string& Target() const { return out_.Target(); }

private:
    TSafeOutputFile out_;
};
