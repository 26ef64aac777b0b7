#pragma once
// The pairwise operations of the file tree window's lists, file by file on
// the core's averaging records: a pair's first file is loaded as the
// operand, the second subtracted from it or averaged with it, and the result
// written. The records take their sizes from the first file of the
// operation; every later file must match them.
#include <cstdint>
#include <string>

#include "uCrsStuff17Average.h"

// EEG/ERP texts: TextSum (allocated by BeginTextAverage with the list's
// frames x electrodes) := the first Rows x Cols numbers of the file (row
// after row; further numbers are ignored, fewer are an error naming the
// file); := TextSum - file; := (TextSum + file) / 2. The write puts TextSum
// in the fixed form, one line per row; an output that would replace one of
// the pair's files is refused.
void LoadTextOperand(TTextAverage& A, const std::string& FileName);
void SubtractTextOperand(TTextAverage& A, const std::string& FileName);
void MeanTextOperand(TTextAverage& A, const std::string& FileName);
void WriteTextOperand(TTextAverage& A, const std::string& FileName);

// Source images: StmxSum := the file (allocated with the frame count of the
// operation's first file); := StmxSum - file; := (StmxSum + file) / 2. A
// file of another frame count: "Can't average sTOMIRA files unequal sizes.
// Aborting!".
void LoadStmxOperand(TStmxAverage& A, const std::string& FileName);
void SubtractStmxOperand(TStmxAverage& A, const std::string& FileName);
void MeanStmxOperand(TStmxAverage& A, const std::string& FileName);
void WriteStmxOperand(TStmxAverage& A, const std::string& FileName);

// Cross-spectra, each weighted by its number of files n (header field 1):
// CrssAcc := n x file, PairFileCount := n; CrssAcc += n x file,
// PairFileCount += n; the write divides by PairFileCount and records it as
// the number of files. Another header than the operation's first file's:
// "Can't average Crss files unequal sizes. Aborting!"; a file whose number
// of files is below 1 or whose size does not match its header is refused
// with a message naming it.
void LoadCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName);
void AddCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName);
void WriteCrssPairMean(TCrssAverage& A, int32_t PairFileCount, const std::string& FileName);

// The output of a pair: the folder of Bi, Ai's name without its (last)
// extension, the operation ("-Minus-" or "-Plus-") and Bi's name.
std::string PairOutputName(const std::string& Ai, const std::string& Bi, const std::string& Operation);
