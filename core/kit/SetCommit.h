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

// Puts a complete file of a set in place: exchanged with the file it
// replaces, which then stays under the temporary's name (or, where the file
// system cannot exchange, kept under a hidden name of its own); 0, or the
// system's reason.
int Place(TPendingFiles& p, TPendingFile& f);

// The hidden name under which a file in place keeps the file it replaced
// (empty when it replaced none).
const std::string& ReplacedName(const TPendingFile& f);

// Removes the files of the set, the first `placed` of them in place (their
// replaced files put back), and forgets them all.
TSetRemoval RemoveSetFiles(TPendingFiles& p, std::vector<TPendingFile*>& files, size_t placed);
