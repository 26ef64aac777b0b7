#include "OutputSet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "CommitWaits.h"
#include "EndingSignals.h"
#include "FolderLocks.h"
#include "PendingFiles.h"
#include "SafeOutput.h"
#include "SetCommit.h"

namespace {
thread_local TOutputSet* threadSet = nullptr;  // the innermost set open on this thread
}  // namespace

TOutputSet::TOutputSet() : enclosing_(threadSet) { threadSet = this; }

TOutputSet::~TOutputSet() { Discard(); }

TOutputSet* TOutputSet::Current() { return threadSet; }

void TOutputSet::End() noexcept {
    for (TOutputSet** s = &threadSet; *s; s = &(*s)->enclosing_)
        if (*s == this) {
            *s = enclosing_;
            break;
        }
}

void TOutputSet::Commit() {
    TPendingFiles& p = Pending();
    std::unique_lock<std::mutex> lock(p.Mutex);
    if (phase_ != TPhase::Open) throw std::logic_error("TOutputSet::Commit: the set has already ended");
    if (openOutputs_ > 0) {
        lock.unlock();
        Discard();
        throw std::logic_error("TOutputSet::Commit: an output of the set is still being written");
    }
    End();
    if (enclosing_) {
        if (enclosing_->phase_ != TPhase::Open) {
            lock.unlock();
            Discard();
            throw std::logic_error("TOutputSet::Commit: the enclosing set has already ended");
        }
        for (TPendingFile* f : files_) {
            f->Set = enclosing_;
            enclosing_->files_.push_back(f);
        }
        files_.clear();
        phase_ = TPhase::Handed;
        return;
    }
    lock.unlock();
    // Large files that replace others are written out first, and another
    // program's commit into the same folders is waited for, with the job's
    // events running; a failure, a Stop or the end of the wait removes the
    // set's files.
    std::unique_ptr<TFolderLocks> folderLocks;
    try {
        std::string target;
        if (const int error = WriteOutSetBeforeReplacing(files_, target))
            throw StmxError(CantWriteMessageFor(target, error));
        folderLocks = std::make_unique<TFolderLocks>(files_);
    } catch (...) {
        lock.lock();
        failedCommit_ = RemoveSetFiles(p, files_, 0);
        phase_ = TPhase::Failed;
        throw;
    }
    lock.lock();
    // An ending signal has come: its cleanup takes the set back (the files
    // it would replace stay).
    if (EndingSignalReceived()) {
        lock.unlock();
        AwaitProgramEnd();
    }
    // Every target may still be replaced, before the first rename.
    std::string reason;
    for (TPendingFile* f : files_) {
        const int folder = FolderFd(p, *f->Folder);
        if (folder < 0) reason = std::strerror(errno);
        if (folder < 0 || RefusedAt(folder, f->Name.c_str(), reason)) {
            const std::string target = f->Target;
            failedCommit_ = RemoveSetFiles(p, files_, 0);
            phase_ = TPhase::Failed;
            throw StmxError(CantWriteMessage(target, reason));
        }
    }
    for (size_t i = 0; i < files_.size(); ++i) {
        const std::string refusal = Place(p, *files_[i]);
        if (!refusal.empty()) {
            const std::string target = files_[i]->Target;
            // A file whose placing could not be undone is taken back with those before it.
            const size_t placed = files_[i]->State == TPendingState::Complete ? i : i + 1;
            failedCommit_ = RemoveSetFiles(p, files_, placed);
            phase_ = TPhase::Failed;
            throw StmxError(CantWriteMessage(target, refusal));
        }
    }
    // The set is in place, whatever ends the program from here: the files
    // it replaced are dropped, one at a time (an ending signal between them
    // drops the others).
    phase_ = TPhase::Committed;
    std::vector<TPendingFile*> replaced;
    for (TPendingFile* f : files_) {
        if (f->State == TPendingState::Placed)
            ForgetFile(p, f);
        else
            replaced.push_back(f);
    }
    files_.clear();
    lock.unlock();
    for (TPendingFile* f : replaced) {
        lock.lock();
        RemoveName(p, *f, ReplacedName(*f));
        ForgetFile(p, f);
        lock.unlock();
    }
}

TSetRemoval TOutputSet::Discard() noexcept {
    TPendingFiles& p = Pending();
    std::lock_guard<std::mutex> lock(p.Mutex);
    End();
    TSetRemoval removal = std::exchange(failedCommit_, TSetRemoval{});
    if (phase_ == TPhase::Open) {
        removal = RemoveSetFiles(p, files_, 0);
        phase_ = TPhase::Discarded;
    }
    return removal;
}

std::vector<std::string> TOutputSet::Targets() const {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    std::vector<std::string> targets;
    for (const TPendingFile* f : files_) targets.push_back(f->Target);
    return targets;
}

TOutputSetHelper::TOutputSetHelper(TOutputSet* set) : previous_(threadSet) { threadSet = set; }

TOutputSetHelper::~TOutputSetHelper() { threadSet = previous_; }

namespace {
std::string FilesCount(int n) { return n == 1 ? "1 file" : std::to_string(n) + " files"; }
}  // namespace

std::string WithFilesRemovedNote(const std::string& Message, const TSetRemoval& removal, const std::string& job) {
    using TWhat = TFileNotTakenBack::TWhat;
    std::string note;
    const auto line = [&note](const std::string& text) { note += (note.empty() ? "" : "\r\n") + text; };
    if (removal.Left == 0) {
        if (removal.Removed > 0 && removal.NotTakenBack.empty())
            line("The files this " + job + " had written were removed.");
    } else {
        const std::string where = " from " + removal.Folder + ": " + std::strerror(removal.Error) + ".";
        if (removal.Removed == 0)
            line(FilesCount(removal.Left) + " this " + job + " had written could not be removed" + where);
        else
            line(FilesCount(removal.Removed) + " this " + job + " had written " +
                 (removal.Removed == 1 ? "was" : "were") + " removed; " + std::to_string(removal.Left) +
                 " could not be removed" + where);
        // An earlier file that could take no name of its own is still under
        // its exchange's ".part-" name: never to be taken for unfinished.
        const bool earlierUnderPart =
            std::any_of(removal.NotTakenBack.begin(), removal.NotTakenBack.end(), [](const TFileNotTakenBack& f) {
                return f.What == TFileNotTakenBack::TWhat::NewOverEarlier &&
                       f.Hidden.find(".part-", f.Hidden.rfind('/') + 1) != std::string::npos;
            });
        note += earlierUnderPart ? " Unfinished files are hidden: their names start with \".\" and hold \".part-\", "
                                   "but for the earlier files named below."
                                 : " Unfinished files are hidden: their names start with \".\" and hold \".part-\".";
    }
    if (!removal.NotTakenBack.empty()) {
        line("Not every file this " + job + " had written could be taken back:");
        for (const TFileNotTakenBack& f : removal.NotTakenBack) {
            const std::string reason = std::strerror(f.Error);
            switch (f.What) {
                case TWhat::NewOverEarlier:
                    line(f.Target + " holds this " + job + "'s file: the earlier one could not be put back (" +
                         reason + ") and is kept as " + f.Hidden + ".");
                    break;
                case TWhat::NewWithoutEarlier:
                    line(f.Target + " holds this " + job + "'s file: it could not be removed (" + reason + ").");
                    break;
                case TWhat::EarlierWithCopy:
                    line(f.Target + " holds the earlier file again; a copy of it could not be removed (" + reason +
                         ") and is left as " + f.Hidden + ".");
                    break;
            }
        }
    }
    return note.empty() ? Message : Message + "\r\n" + note;
}
