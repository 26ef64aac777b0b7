#include "OutputSet.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "PendingFiles.h"
#include "SetCommit.h"

namespace {
// The words every stopped job begins with, and those that start the second
// line of one whose result was removed.
constexpr const char* ForcedStop = "You forced a Stop!";
constexpr const char* NothingWrittenWords = "Nothing was written";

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
        throw StoppedResult(failedCommit_, "job");
    } catch (...) {
        phase_ = TPhase::Failed;
        throw;
    }
    phase_ = TPhase::Committed;
    TPlacedOutputs::Tell(targets, afterStop);
}

TSetRemoval TOutputSet::Discard() noexcept {
    TPendingFiles& p = Pending();
    TSetRemoval removal;
    std::vector<std::string> failed, planned;
    bool begun = false;
    {
        std::lock_guard<std::mutex> lock(p.Mutex);
        End();
        // A result in place, or handed to the enclosing set, takes back none
        // of its names.
        if (phase_ == TPhase::Committed || phase_ == TPhase::Handed) planned_.clear();
        removal = std::exchange(failedCommit_, TSetRemoval{});
        if (phase_ == TPhase::Open) {
            removal = RemoveSetFiles(p, files_, 0);
            phase_ = TPhase::Discarded;
        }
        failed = std::exchange(failedOutputs_, {});
        planned = std::exchange(planned_, {});
        begun = begun_;
    }
    // Looked at without the table's lock: a result may plan thousands.
    for (const std::string& target : failed) {
        ++removal.Removed;
        removal.Outputs.push_back(OutputRemovedUnplaced(target));
    }
    // A set that had begun its result: the names of the outputs it had not
    // begun, or not completed, are among those taken back, a file of such a
    // name never replaced.
    if (begun || !removal.Outputs.empty()) {
        std::unordered_set<std::string> said;
        for (const TOutputTakenBack& o : removal.Outputs) said.insert(o.Target);
        for (const std::string& target : planned)
            if (said.insert(target).second) removal.Outputs.push_back(OutputRemovedUnplaced(target));
    }
    return removal;
}

void TOutputSet::Plan(const std::vector<std::string>& targets) {
    std::lock_guard<std::mutex> lock(Pending().Mutex);
    planned_.insert(planned_.end(), targets.begin(), targets.end());
}

void PlanResultTargets(const std::vector<std::string>& targets) {
    if (TOutputSet* set = TOutputSet::Current()) set->Plan(targets);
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

// "14:03:27": the local time of day of `when`.
std::string ClockText(time_t when) {
    struct tm t {};
    ::localtime_r(&when, &t);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// "1st", "2nd", "3rd", "4th": the place of the look `index` (from 0).
std::string Ordinal(int index) {
    const int n = index + 1;
    const char* suffix = n % 100 / 10 == 1 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

// Whether an earlier file comes back with the bytes its last look found the
// same as the copy's, only its status (mode, owner) as when it was last
// copied: another program changed nothing else after that look.
bool StatusAloneAfterLastLook(const TFileNotTakenBack& f) {
    return f.What == TFileNotTakenBack::TWhat::EarlierAsCopied &&
           f.Why == TFileNotTakenBack::TAsCopiedWhy::KeptChanging && !f.EachLook.empty() &&
           f.EachLook.back().Found == TFileNotTakenBack::TLookFound::Same &&
           f.EachLook.back().After == TFileNotTakenBack::TChangedAfter::Status;
}

// What the looks at an earlier file that another program kept changing
// found, look by look: the runs of looks that found the same, each said
// once.
std::string KeptChangingReason(const TFileNotTakenBack& f) {
    using TFound = TFileNotTakenBack::TLookFound;
    using TAfter = TFileNotTakenBack::TChangedAfter;
    const std::vector<TFileNotTakenBack::TLook>& each = f.EachLook;
    const int lastCopied = [&] {
        for (int i = static_cast<int>(each.size()); i-- > 0;)
            if (each[static_cast<size_t>(i)].Found == TFound::Copied) return i;
        return -1;
    }();
    const auto found = [&](TFound kind, int first, int last) -> std::string {
        const bool one = first == last;
        switch (kind) {
            case TFound::Same:
                return "found its bytes the same as the copy's";
            case TFound::Copied:
                if (lastCopied < first || lastCopied > last)
                    return one ? "found it changed and copied it" : "found it changed and copied it each time";
                return "found it changed, and the copy it comes back as was made then";
            case TFound::CopyDropped:
                break;
        }
        return one ? "found it changed, and the copy made then was dropped, as it changed while it was made"
                   : "found it changed, and the " + std::to_string(last - first + 1) +
                         " copies made then were dropped, as it changed while each was made";
    };
    const auto after = [](TAfter kind, bool one) -> std::string {
        const char* whom = one ? " after it" : " after each";
        switch (kind) {
            case TAfter::Status:
                return std::string(", and its status changed") + whom;
            case TAfter::File:
                return std::string(", and it changed") + whom;
            case TAfter::Nothing:
                break;
        }
        return "";
    };
    // A look whose copy was dropped found it changing already: what its
    // status said after it is not said.
    const auto saidAfter = [](const TFileNotTakenBack::TLook& l) {
        return l.Found == TFound::CopyDropped ? TAfter::Nothing : l.After;
    };
    const std::string looks = std::to_string(f.Looks) + " looks at it then";
    std::string text;
    for (size_t first = 0; first < each.size();) {
        size_t last = first;
        while (last + 1 < each.size() && each[last + 1].Found == each[first].Found &&
               saidAfter(each[last + 1]) == saidAfter(each[first]))
            ++last;
        const int a = static_cast<int>(first), b = static_cast<int>(last);
        std::string who;
        if (first == 0 && last + 1 == each.size() && each.size() > 1)
            who = "each of the " + looks;
        else
            who = "the " + Ordinal(a) + (b == a ? "" : b == a + 1 ? " and " + Ordinal(b) : " to " + Ordinal(b)) +
                  (first == 0 ? " of the " + looks : "");
        text += (text.empty() ? "" : "; ") + who + " " + found(each[first].Found, a, b) +
                after(saidAfter(each[first]), first == last);
        first = last + 1;
    }
    // Its bytes found the same at every look, only its status changing.
    const bool statusAlone = std::all_of(each.begin(), each.end(), [](const TFileNotTakenBack::TLook& l) {
        return l.Found == TFound::Same && l.After == TAfter::Status;
    });
    return std::string("another program kept changing ") + (statusAlone ? "its status" : "it") +
           " while the result was taken back: " + text;
}

// Why what changed in an earlier file after its last copy is not in it, in
// words, with what the looks at it as the result was taken back came to.
std::string AsCopiedReason(const TFileNotTakenBack& f) {
    using TWhy = TFileNotTakenBack::TAsCopiedWhy;
    const std::string reason = std::strerror(f.Error);
    switch (f.Why) {
        case TWhy::KeptChanging:
            return KeptChangingReason(f);
        case TWhy::Stopped:
            return f.Differed ? "the Stop ended the copying of what changed in it later"
                              : "the Stop ended the taking back before it was found unchanged since that copy";
        case TWhy::Unreadable:
            return "it could not be read to be compared with that copy (" + reason + ")";
        case TWhy::Failed:
            break;
    }
    return "what changed in it later could not be copied back (" + reason + ")";
}

std::string EarlierFilesLeft(const std::vector<TOutputTakenBack>& outputs, bool named, std::string& details);

// Whether a result taken back whole had files to say: files of its own
// removed, or earlier files of its names left as they were (those of a
// result whose outputs had all ended unfinished, their files removed as
// they ended).
bool HasFilesToSay(const TSetRemoval& removal) { return removal.Removed > 0 || AnyEarlierFileStays(removal); }

// The lines that say what became of the files of `whose` ("this job", "the
// output in work") whose result was taken back (`removed`, without its
// period, says that all of them were removed: the earlier files of their
// names left as they were follow it, named), and the file by file list of
// what could not be taken back.
void RemovalNote(const TSetRemoval& removal, const std::string& whose, const std::string& removed,
                 std::string& summary, std::string& details) {
    using TWhat = TFileNotTakenBack::TWhat;
    const auto line = [](std::string& text, const std::string& more) { text += (text.empty() ? "" : "\r\n") + more; };
    int holding = 0, kept = 0, underTemporary = 0, copies = 0, unfinishedCopies = 0, asCopied = 0, statusAlone = 0;
    for (const TFileNotTakenBack& f : removal.NotTakenBack) {
        if (f.What == TWhat::EarlierAsCopied) {
            ++(StatusAloneAfterLastLook(f) ? statusAlone : asCopied);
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
        if (HasFilesToSay(removal) && removal.NotTakenBack.empty())
            line(summary, removed + EarlierFilesLeft(removal.Outputs, false, details));
    } else {
        const std::string where = " from " + removal.Folder + ": " + std::strerror(removal.Error) + ".";
        if (removal.Removed == 0)
            line(summary, Count(removal.Left, "file", "files") + " " + whose + " had written could not be removed" +
                              where);
        else
            line(summary, Count(removal.Removed, "file", "files") + " " + whose + " had written " +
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
    line(summary, "Not every file " + whose + " had written could be taken back:");
    if (holding > 0)
        line(summary, Count(holding, "final name holds", "final names hold") + " " + whose + "'s " +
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
        line(summary, asCopied == 1 ? "1 final name holds its earlier file again as it was when last copied: what "
                                      "changed in it later is not in it."
                                    : std::to_string(asCopied) +
                                          " final names hold their earlier files again as they were when last copied: "
                                          "what changed in them later is not in them.");
    if (statusAlone > 0)
        line(summary, statusAlone == 1 ? "1 final name holds its earlier file again with the bytes last found in it, "
                                         "but its status as when it was last copied: a change of its status made "
                                         "later is not in it."
                                       : std::to_string(statusAlone) +
                                             " final names hold their earlier files again with the bytes last found "
                                             "in them, but their status as when they were last copied: a change of "
                                             "their status made later is not in them.");
    for (const TFileNotTakenBack& f : removal.NotTakenBack) {
        const std::string reason = std::strerror(f.Error);
        switch (f.What) {
            case TWhat::NewOverEarlier:
                line(details, f.Target + " holds " + whose + "'s file: the earlier one could not be put back (" +
                                  reason + ") and is kept as " + f.Hidden + ".");
                break;
            case TWhat::NewWithoutEarlier:
                line(details, f.Target + " holds " + whose + "'s file: it could not be removed (" + reason + ").");
                break;
            case TWhat::EarlierWithCopy:
                line(details, f.Target + " holds the earlier file again; " +
                                  (f.UnderTemporaryName ? "an unfinished copy" : "a copy") +
                                  " of it could not be removed (" + reason + ") and is left as " + f.Hidden + ".");
                break;
            case TWhat::EarlierAsCopied:
                line(details, f.Target +
                                  (StatusAloneAfterLastLook(f)
                                       ? " holds its earlier file with the bytes found in it at " + ClockText(f.CopiedAt) +
                                             ", its status as when it was last copied: "
                                       : " holds its earlier file as it was when last copied, at " +
                                             ClockText(f.CopiedAt) + ": ") +
                                  AsCopiedReason(f) + "." +
                                  (f.MayBeMixed ? " No comparison found that copy whole: it may hold a mix of what "
                                                  "the file held while it was copied."
                                                : ""));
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
    RemovalNote(removal, "this " + job, "The files this " + job + " had written were removed", summary, details);
    return WithNote(Message, summary, details);
}

std::string StoppedResultMessage(const TSetRemoval& removal, const std::string& job) {
    std::string summary, details;
    RemovalNote(removal, "this " + job,
                std::string(NothingWrittenWords) + ": the files this " + job + " had written were removed", summary,
                details);
    if (summary.empty()) summary = std::string(NothingWrittenWords) + ".";
    return WithNote(ForcedStop, summary, details);
}

namespace {
// The names a line shows of a list: all of them up to three.
constexpr size_t NamedInALine = 3;

// "a", "a, b and c", "a, b and 7 more": the first names of a list.
std::string FirstNames(const std::vector<std::string>& names) {
    const size_t shown = names.size() <= NamedInALine ? names.size() : NamedInALine - 1;
    std::string text;
    for (size_t i = 0; i < shown; ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

// The end of a line that says that the files of a result taken back were
// removed (`outputs`, its names): what became of the earlier files of those
// names, the same words whatever ended the result. ", and the earlier file
// of a is left as it was." (", and the earlier files of a, b and c are left
// as they were."); past what a line names, ", and the earlier files of 4 of
// their names (a, b and 2 more) are left as they were.", every one of them
// then on a line of `details`; "." when none stays. When the line has named
// the result's files (`named`), the earlier files of all of them are those
// of "that name" or "those names".
std::string EarlierFilesLeft(const std::vector<TOutputTakenBack>& outputs, bool named, std::string& details) {
    std::vector<std::string> earlier;
    for (const TOutputTakenBack& o : outputs)
        if (o.EarlierStays) earlier.push_back(o.Target);
    if (earlier.empty()) return ".";
    if (named && earlier.size() == outputs.size())
        return earlier.size() == 1 ? ", and the earlier file of that name is left as it was."
                                   : ", and the earlier files of those names are left as they were.";
    const std::string shown = FirstNames(earlier);
    if (earlier.size() == 1) return ", and the earlier file of " + shown + " is left as it was.";
    if (earlier.size() <= NamedInALine) return ", and the earlier files of " + shown + " are left as they were.";
    for (const std::string& name : earlier)
        details += (details.empty() ? "" : "\r\n") + name + ": the earlier file of this name is left as it was.";
    return ", and the earlier files of " + std::to_string(earlier.size()) + " of " +
           (named ? "those names" : "their names") + " (" + shown + ") are left as they were.";
}

// What became of the output in work that was taken back: its name (or its
// first names), its unfinished files removed and the earlier files of its
// names left as they were, named (in the details, one per line, when they
// do not all fit the line); or what could not be taken back. "" when it had
// no file.
void OutputInWorkNote(const TSetRemoval& removal, std::string& summary, std::string& details) {
    if (removal.Left == 0 && removal.NotTakenBack.empty()) {
        // Every file of the output in work removed, each earlier file of its
        // names as it was.
        const size_t n = removal.Outputs.size();
        if (!HasFilesToSay(removal)) return;
        std::vector<std::string> names;
        for (const TOutputTakenBack& o : removal.Outputs) names.push_back(o.Target);
        summary = n == 1 ? "The output in work, " + names.front() + ", was not written: its unfinished file was removed"
                         : "The output in work, of " + std::to_string(n) + " files (" + FirstNames(names) +
                               "), was not written: its unfinished files were removed";
        summary += EarlierFilesLeft(removal.Outputs, true, details);
        return;
    }
    summary = "The output in work was not written.";
    RemovalNote(removal, "the output in work", "", summary, details);
}
}  // namespace

std::string StoppedOutputInWorkMessage(const TSetRemoval& removal) {
    std::string summary, details;
    OutputInWorkNote(removal, summary, details);
    return WithNote(ForcedStop, summary, details);
}

std::string FailedOutputInWorkMessage(const std::string& cause, const TSetRemoval& removal) {
    std::string summary, details;
    OutputInWorkNote(removal, summary, details);
    return WithNote(cause, summary, details);
}

TSetRemoval JoinedRemovals(const TSetRemoval& first, const TSetRemoval& then) {
    TSetRemoval joined = first;
    joined.Removed += then.Removed;
    joined.Left += then.Left;
    joined.NotRestored += then.NotRestored;
    if (first.Left == 0) {
        joined.Folder = then.Folder;
        joined.Error = then.Error;
    }
    joined.NotTakenBack.insert(joined.NotTakenBack.end(), then.NotTakenBack.begin(), then.NotTakenBack.end());
    joined.Outputs.insert(joined.Outputs.end(), then.Outputs.begin(), then.Outputs.end());
    return joined;
}

bool AnyEarlierFileStays(const TSetRemoval& removal) {
    for (const TOutputTakenBack& o : removal.Outputs)
        if (o.EarlierStays) return true;
    return false;
}

TOutputTakenBack OutputRemovedUnplaced(const std::string& target) {
    struct stat earlier {};
    return {target, ::lstat(target.c_str(), &earlier) == 0};
}

StmxStopped StoppedResult(const TSetRemoval& removal, const std::string& job) {
    return StmxStopped(StoppedResultMessage(removal, job), StoppedOutputInWorkMessage(removal));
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
