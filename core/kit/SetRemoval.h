#pragma once
// What taking back the files of a result came to: the files removed, and
// those that could not be taken back, named one by one.
#include <time.h>

#include <string>
#include <vector>

// A file of a result set that could not be taken back: its final name
// holds the job's file, or a copy of the earlier file stays beside it.
struct TFileNotTakenBack {
    enum class TWhat {
        NewOverEarlier,     // the final name holds the job's file; the earlier one is under Hidden
        NewWithoutEarlier,  // the final name holds the job's file; it had none before
        EarlierWithCopy,    // the final name holds the earlier file again; a copy of it is under Hidden
        // The final name holds the earlier file again as it was when its copy
        // was last made (or found equal to it), at CopiedAt: what changed in
        // it later is not in it (Why says why).
        EarlierAsCopied,
    };
    // Why what changed in an earlier file after its last copy is not in it.
    enum class TAsCopiedWhy {
        Failed,        // it could not be copied again (Error)
        Unreadable,    // it, or its copy, could not be read to be compared (Error)
        KeptChanging,  // it changed again after each of the Looks the taking back allows
        Stopped,       // a Stop ended its looks or its copying (Looks made before it)
    };
    TWhat What = TWhat::NewOverEarlier;
    std::string Target;  // the final name, as given
    std::string Hidden;  // the hidden file, with its folder
    // Hidden is an unfinished file's name (".part-"), not a ".earlier-" one:
    // the earlier file under the exchange's temporary name, or a copy of it
    // not made whole (EarlierWithCopy).
    bool UnderTemporaryName = false;
    int Error = 0;  // the system's reason
    // EarlierAsCopied: when its copy was last made or found equal to it
    // (seconds since the epoch), why later changes are not in it, the looks
    // given to it as the result was taken back (each a comparison with its
    // copy, and a copy made where they differed) and what each found.
    time_t CopiedAt = 0;
    TAsCopiedWhy Why = TAsCopiedWhy::Failed;
    int Looks = 0;
    // What a look found of its bytes: the same as the copy's, or other, and
    // copied then (the copy kept, the last such what comes back, or dropped
    // as it changed while it was made); and what its status said just before
    // its put-back, after that look: nothing changed, its status alone (its
    // mode, owner or change time; its size and modification time as they
    // were, where the stamps tell changes), or more.
    enum class TLookFound { Same, Copied, CopyDropped };
    enum class TChangedAfter { Nothing, Status, File };
    struct TLook {
        TLookFound Found = TLookFound::Same;
        TChangedAfter After = TChangedAfter::Nothing;
    };
    std::vector<TLook> EachLook;  // of the looks that came to an end, in their order
    // No comparison found the copy it comes back as whole (made where the
    // file's stamps were trusted to show a write made meanwhile): it may hold
    // a mix of what the file held while it was copied.
    bool MayBeMixed = false;
    bool Differed = false;  // its last look found its bytes other than the copy's, and kept no copy of them
};

// An output of a result set taken back: its target, and whether a file of
// that name stays there as it was (its earlier file, never replaced or put
// back).
struct TOutputTakenBack {
    std::string Target;
    bool EarlierStays = false;
};

// What removing the files of a result set came to.
struct TSetRemoval {
    int Removed = 0;      // files of the set removed (or the earlier file put back over)
    int Left = 0;         // unfinished files (hidden ".part-" names) that could not be removed
    int NotRestored = 0;  // files the set had replaced that could not be put back
    std::string Folder;   // the folder of the first unfinished file left
    int Error = 0;        // and the system's reason
    std::vector<TFileNotTakenBack> NotTakenBack;  // in the order of the set
    std::vector<TOutputTakenBack> Outputs;         // the outputs taken back, in the order of the set
};

// An earlier version that a result put in place replaced and that could not
// be removed: it stays under its hidden name.
struct TEarlierFileLeft {
    std::string Target;  // the final name, holding the new file
    std::string Hidden;  // the earlier version, with its folder
    int Error = 0;       // the system's reason
};
