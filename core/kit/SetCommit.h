#pragma once
// The commit of a result set, file by file: each complete file is put in
// place keeping the file it replaces under a hidden name, and a set that
// cannot be placed whole is taken back, each replaced file returning to its
// name. Called with the table's lock held (PendingFiles.h), so that an
// ending signal's cleanup never meets a rename half done.
//
// The kit's own header (the result sets and the ending signals use it).
#include <cstddef>
#include <string>
#include <vector>

#include "OutputSet.h"
#include "PendingFiles.h"

// Puts a complete file of a set in place, the earlier file of its name (if
// any) kept under a hidden ".earlier-" name: exchanged with it, or, where the
// file system cannot exchange, with a second name of it or a copy of it made
// first, so that the name always holds one of them. What an exchange brought
// out that may not be replaced (a folder, a write-protected file) is put
// back. "" when in place; otherwise the reason, the file then being left
// complete under its temporary name (its state Complete) unless what could
// not be undone is recorded in its state.
std::string Place(TPendingFiles& p, TPendingFile& f);

// The hidden name under which a file in place keeps the file it replaced
// (empty when it replaced none).
const std::string& ReplacedName(const TPendingFile& f);

// Removes the files of the set, the first `placed` of them in place (their
// replaced files put back), and forgets them all; what could not be undone is
// listed file by file.
TSetRemoval RemoveSetFiles(TPendingFiles& p, std::vector<TPendingFile*>& files, size_t placed);
