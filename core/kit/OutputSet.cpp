#include "OutputSet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "PendingFiles.h"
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
    for (const TPendingFile& f : p.Files)
        if (f.Set == this && f.State == TPendingState::Writing) {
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
        MoveSetWriteFds(p, this, enclosing_);
        phase_ = TPhase::Handed;
        return;
    }
    std::vector<std::string> targets;
    for (const TPendingFile* f : files_) targets.push_back(f->Target);
    lock.unlock();
    // The files are written out, the folders locked and the earlier files
    // kept (or copied) beside the job's events; a Stop confirmed in those
    // waits removes the set's files before any is in place (the earlier ones
    // stay) and ends with the job's end message.
    bool afterStop = false;
    try {
        CommitFiles(files_, true, failedCommit_, [&] { afterStop = TPlacedOutputs::StoppedNow(); });
    } catch (const StmxStopped&) {
        phase_ = TPhase::Failed;
        throw StmxStopped(StoppedResultMessage(failedCommit_, "job"));
    } catch (...) {
        phase_ = TPhase::Failed;
        throw;
    }
    phase_ = TPhase::Committed;
    TPlacedOutputs::Tell(targets, afterStop);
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

namespace {
// The innermost scope: the program runs one job at a time, whose outputs
// may be put in place on its helper threads too.
std::mutex placedMutex;
TPlacedOutputs* placedScope = nullptr;
}  // namespace

TPlacedOutputs::TPlacedOutputs(const TProgress& progress, std::function<void(const std::string&, bool)> placed)
    : progress_(progress), placed_(std::move(placed)) {
    std::lock_guard<std::mutex> lock(placedMutex);
    outer_ = placedScope;
    placedScope = this;
}

TPlacedOutputs::~TPlacedOutputs() {
    std::lock_guard<std::mutex> lock(placedMutex);
    placedScope = outer_;
}

bool TPlacedOutputs::StoppedNow() {
    std::lock_guard<std::mutex> lock(placedMutex);
    return placedScope && placedScope->progress_.Stopped();
}

void TPlacedOutputs::Tell(const std::vector<std::string>& targets, bool afterStop) {
    std::lock_guard<std::mutex> lock(placedMutex);
    if (placedScope && placedScope->placed_)
        for (const std::string& target : targets) placedScope->placed_(target, afterStop);
}

TOutputSetHelper::TOutputSetHelper(TOutputSet* set) : previous_(threadSet) { threadSet = set; }

TOutputSetHelper::~TOutputSetHelper() { threadSet = previous_; }

namespace {
// "1 file", "2 files" (and the like of other words).
std::string Count(int n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The lines that say what became of the files of a job whose result was
// taken back (`removed` says that all of them were removed), and the file
// by file list of what could not be taken back.
void RemovalNote(const TSetRemoval& removal, const std::string& job, const std::string& removed,
                 std::string& summary, std::string& details) {
    using TWhat = TFileNotTakenBack::TWhat;
    const auto line = [](std::string& text, const std::string& more) { text += (text.empty() ? "" : "\r\n") + more; };
    int holding = 0, kept = 0, underTemporary = 0, copies = 0, unfinishedCopies = 0, asCopied = 0;
    for (const TFileNotTakenBack& f : removal.NotTakenBack) {
        if (f.What == TWhat::EarlierAsCopied) {
            ++asCopied;
            continue;
        }
        if (f.What != TWhat::EarlierWithCopy) ++holding;
        if (f.What == TWhat::NewOverEarlier) ++kept;
        if (f.What == TWhat::NewOverEarlier && f.UnderTemporaryName) ++underTemporary;
        if (f.What == TWhat::EarlierWithCopy) ++copies;
        if (f.What == TWhat::EarlierWithCopy && f.UnderTemporaryName) ++unfinishedCopies;
    }
    const std::string earlierName = "\".<name>.earlier-XXXXXX\"", partName = "\".<name>.part-XXXXXX\"";
    // The hidden names of `all` files, `underPart` of them under an
    // unfinished file's name.
    const auto names = [&](int all, int underPart) {
        return underPart == 0     ? earlierName
               : underPart == all ? partName
                                  : earlierName + ", or " + partName + " for " + std::to_string(underPart) + " of them";
    };
    if (removal.Left == 0) {
        if (removal.Removed > 0 && removal.NotTakenBack.empty()) line(summary, removed);
    } else {
        const std::string where = " from " + removal.Folder + ": " + std::strerror(removal.Error) + ".";
        if (removal.Removed == 0)
            line(summary, Count(removal.Left, "file", "files") + " this " + job + " had written could not be removed" +
                              where);
        else
            line(summary, Count(removal.Removed, "file", "files") + " this " + job + " had written " +
                              (removal.Removed == 1 ? "was" : "were") + " removed; " + std::to_string(removal.Left) +
                              " could not be removed" + where);
        // An earlier file that could take no name of its own is still under
        // its exchange's temporary name, and a copy of one not made whole
        // under its own: never to be taken for the job's unfinished files.
        summary += " Unfinished files are hidden: their names start with \".\" and hold \".part-\"";
        summary += underTemporary > 0 && unfinishedCopies > 0 ? ", but for the earlier versions and copies listed below."
                   : underTemporary > 0                         ? ", but for the earlier versions listed below."
                   : unfinishedCopies > 0                       ? ", but for the copies of earlier files listed below."
                                                                : ".";
    }
    if (removal.NotTakenBack.empty()) return;
    line(summary, "Not every file this " + job + " had written could be taken back:");
    if (holding > 0)
        line(summary, Count(holding, "final name holds", "final names hold") + " this " + job + "'s " +
                          (holding == 1 ? "file" : "files") + ".");
    if (kept > 0) {
        const bool one = kept == 1;
        line(summary, one ? "1 earlier version is kept aside beside its final name under a hidden name (" +
                                names(kept, underTemporary) +
                                "): rename it back to go back to the earlier result, or delete it once the new result "
                                "is checked."
                          : std::to_string(kept) +
                                " earlier versions are kept aside beside their final names under hidden names (" +
                                names(kept, underTemporary) +
                                "): rename them back to go back to the earlier results, or delete them once the new "
                                "results are checked.");
    }
    if (copies > 0)
        line(summary, copies == 1 ? "1 final name holds its earlier file again, with a copy of it left beside it under a "
                                    "hidden name (" + names(copies, unfinishedCopies) + "): the copy can be deleted."
                                  : std::to_string(copies) +
                                        " final names hold their earlier files again, with copies of them left beside "
                                        "them under hidden names (" + names(copies, unfinishedCopies) +
                                        "): the copies can be deleted.");
    if (asCopied > 0)
        line(summary, asCopied == 1 ? "1 final name holds its earlier file again as it was copied before it was "
                                      "replaced: what changed in it since could not be put back."
                                    : std::to_string(asCopied) +
                                          " final names hold their earlier files again as they were copied before "
                                          "they were replaced: what changed in them since could not be put back.");
    for (const TFileNotTakenBack& f : removal.NotTakenBack) {
        const std::string reason = std::strerror(f.Error);
        switch (f.What) {
            case TWhat::NewOverEarlier:
                line(details, f.Target + " holds this " + job + "'s file: the earlier one could not be put back (" +
                                  reason + ") and is kept as " + f.Hidden + ".");
                break;
            case TWhat::NewWithoutEarlier:
                line(details, f.Target + " holds this " + job + "'s file: it could not be removed (" + reason + ").");
                break;
            case TWhat::EarlierWithCopy:
                line(details, f.Target + " holds the earlier file again; " +
                                  (f.UnderTemporaryName ? "an unfinished copy" : "a copy") +
                                  " of it could not be removed (" + reason + ") and is left as " + f.Hidden + ".");
                break;
            case TWhat::EarlierAsCopied:
                line(details, f.Target + " holds the earlier file as it was copied: what changed in it since could "
                                  "not be put back (" + reason + ").");
                break;
        }
    }
}

// Text, a summary after it and the details at the end (after an empty
// line, those of the text first).
std::string WithNote(const std::string& text, const std::string& summary, const std::string& details) {
    if (summary.empty() && details.empty()) return text;
    const size_t split = text.find("\r\n\r\n");
    const std::string head = split == std::string::npos ? text : text.substr(0, split);
    std::string tail = split == std::string::npos ? "" : text.substr(split + 4);
    if (!details.empty()) tail += (tail.empty() ? "" : "\r\n") + details;
    std::string result = head;
    if (!summary.empty()) result += (result.empty() ? "" : "\r\n") + summary;
    if (!tail.empty()) result += "\r\n\r\n" + tail;
    return result;
}
}  // namespace

std::string WithNoteAdded(const std::string& message, const std::string& note) {
    const size_t split = note.find("\r\n\r\n");
    return split == std::string::npos ? WithNote(message, note, "")
                                      : WithNote(message, note.substr(0, split), note.substr(split + 4));
}

std::string WithFilesRemovedNote(const std::string& Message, const TSetRemoval& removal, const std::string& job) {
    std::string summary, details;
    RemovalNote(removal, job, "The files this " + job + " had written were removed.", summary, details);
    return WithNote(Message, summary, details);
}

std::string StoppedResultMessage(const TSetRemoval& removal, const std::string& job) {
    std::string summary, details;
    RemovalNote(removal, job, std::string(NothingWrittenWords) + ": the files this " + job + " had written were removed.", summary,
                details);
    if (summary.empty()) summary = std::string(NothingWrittenWords) + ".";
    return WithNote("You forced a Stop!", summary, details);
}

std::string TakeEarlierFilesLeftNote() {
    const std::vector<TEarlierFileLeft> left = TakeEarlierFilesLeft();
    if (left.empty()) return "";
    const size_t n = left.size();
    const std::string summary =
        n == 1 ? "The earlier version of 1 file this job replaced could not be removed: it is kept beside the new "
                 "file under a hidden name (\".<name>.earlier-XXXXXX\"). Delete it once the new result is checked, "
                 "or rename it back to go back to the earlier result."
               : "The earlier versions of " + std::to_string(n) +
                     " files this job replaced could not be removed: they are kept beside the new files under hidden "
                     "names (\".<name>.earlier-XXXXXX\"). Delete them once the new results are checked, or rename "
                     "them back to go back to the earlier results.";
    std::string details;
    for (const TEarlierFileLeft& f : left)
        details += (details.empty() ? "" : "\r\n") + f.Hidden + ": the earlier version of " + f.Target +
                   ", not removed (" + std::strerror(f.Error) + ").";
    return WithNote("", summary, details);
}
