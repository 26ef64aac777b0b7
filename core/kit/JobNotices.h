#pragma once
// The message that ends a list job (utilities pages, the explorer's file
// lists): the outcome first, then one notice per line for what the job
// left out or said of single files; and the rule by which a Stop ends it.
// Also what every job says when a Stop or a failure ends it, and of which
// kind that message is.
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "UserInterface.h"

class StmxStopped;

// head, then the notices one per line ("" head: the notices alone).
std::string BatchFinalMessage(const std::string& head, const std::vector<std::string>& notices);
// A listed file that did not exist when its turn came, and was skipped:
// "<file>: not found, skipped", or "<file>: a folder, not a file, skipped"
// for a folder.
std::string NotFoundNotice(const std::string& file);
// A line that names nothing (empty, or blanks only): skipped without notice.
bool IsBlankLine(const std::string& line);

// The one rule of every list job for a confirmed Stop read between its
// items: the job ends as a finished one only when nothing is left, that is
// no output in work (begun and not complete: an average still to be
// written) and no item still to come. Else it writes nothing more and ends
// with "You forced a Stop!". Items are what gives an output: a line naming
// an existing file, not a blank line or a file not found.
bool StopLeavesNothing(bool outputInWork, size_t itemsLeft);
// The items among files[from], files[from + 1], ...: the names of existing
// files (looked at beside the events of the calling thread's scope).
size_t ItemsFrom(const std::vector<std::string>& files, size_t from);
// Those files themselves, in their order.
std::vector<std::string> ListedFilesFrom(const std::vector<std::string>& files, size_t from);
// The note of a list job that a failure ended, added to its message
// (WithNoteAdded): the complete outputs it wrote before the failure, which
// stay ("1 output written before the failure is complete and kept:", or
// "<n> outputs ... are ..."), and the items not tried, `item` saying what
// they are ("1 listed file was not tried:", or "<n> listed files were not
// tried:"; "listed folder", "pair"); then an empty line and the outputs and
// items one per line, under a heading each when there are both; "" when
// there are none.
std::string FailedListNote(const std::vector<std::string>& kept, const std::vector<std::string>& notTried,
                           const std::string& item = "listed file");

// Why an output cannot be created when the user named none.
inline constexpr const char* NoOutputNameReason = "no output file name";

// The words of a job that a Stop ended.
inline constexpr const char* ForcedStopMessage = "You forced a Stop!";
// The notice of a list job that a Stop confirmed once its last output was
// complete left to end as a finished one.
inline constexpr const char* StopAfterLastOutputNotice = "The Stop came after the last output was complete.";

// The message of a list job that ended as a finished one: head, then the
// notices one per line, then what a Stop confirmed during the job came to:
// when outputs were in work as it came (a file the job finishes after a
// Stop), a line that says how many were finished and kept, with their
// names as the message's details; else, when it came after the last output,
// StopAfterLastOutputNotice.
std::string FinishedJobMessage(const std::string& head, const std::vector<std::string>& notices, bool stopped,
                               const std::vector<std::string>& finishedAfterStop = {});

// The message of a job that `stop` ended: its message (a Stop read in a
// commit carries one, which says what became of the job's files; "You
// forced a Stop!" when it carries none), the notices one per line, and,
// when the job keeps complete outputs, lines that say how many it wrote
// before the Stop and how many were in work as it came and were finished
// after it, with their names, one per line, as the message's details (after
// its first empty line, behind the lines of the output in work the Stop's
// message may have there; every list under a heading of its own, "The
// output in work:" for those lines, when there are more than one). A job
// that keeps outputs begins with the Stop's words of the output in work
// alone (StmxStopped::InWorkMessage).
std::string StoppedJobMessage(const StmxStopped& stop, const std::vector<std::string>& notices = {},
                              const std::vector<std::string>& kept = {},
                              const std::vector<std::string>& finishedAfterStop = {});

// The message of a list job that the failure `e` ended: its words (when the
// job keeps complete outputs and e took back the result in work, those of
// the output in work alone: FailedOutputInWorkMessage), the notices one per
// line, then FailedListNote(kept, notTried, item), its details after the
// words' own; the lines of a result e took back among them are a list of
// their own ("The output in work:"), every list then under a heading.
std::string FailedJobMessage(const std::exception& e, const std::vector<std::string>& notices,
                             const std::vector<std::string>& kept, const std::vector<std::string>& notTried,
                             const std::string& item = "listed file");

// The message a job ends with when e ends it: a Stop's (StmxStopped) own
// message or "You forced a Stop!", else e.what().
std::string JobEndMessageOf(const std::exception& e);
// Its kind: a Stop and a refusal of what the user gave or asked
// (StmxRefusal, StmxFileRefusal among them) are warnings, any other failure
// is an error.
TMessageKind JobEndKindOf(const std::exception& e);
