#pragma once
// The pairwise operations of the file tree window's lists, file by file on
// the core's averaging records: a pair's first file is loaded as the
// operand, the second subtracted from it or averaged with it, and the result
// written. The records take their sizes from the first file of the
// operation; every later file must match them.
#include <cstdint>
#include <memory>
#include <string>

#include "uCrsStuff17Average.h"

// The routines given a progress let its events run as they read and write
// (per row, block or matrix).
//
// EEG/ERP texts: TextSum (allocated by BeginTextAverage with the list's
// frames x electrodes) := the first Rows x Cols numbers of the file (row
// after row; further numbers are ignored, fewer are an error naming the
// file); := TextSum - file; := (TextSum + file) / 2. The write puts TextSum
// in the fixed form, one line per row; an output that would replace one of
// the pair's files is refused.
void LoadTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
void SubtractTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
void MeanTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress = nullptr);
void WriteTextOperand(TTextAverage& A, const std::string& FileName, TProgress* Progress = nullptr);

// Source images, read together block by block when the pair is written (the
// memory held is a few blocks whatever the files): the load opens the
// pair's first file A, the subtraction or mean opens the second B, the
// write reads both and writes A - B or (A + B) / 2, element by element.
// The operation's first file fixes the frame count; a file of another one:
// "Can't average sTOMIRA files unequal sizes. Aborting!". The files stay
// open from their load to the write.
struct TStmxOperands {
    enum class TOp { None, Subtract, Mean };
    int32_t Count = 0;   // files loaded in the operation
    int32_t Frames = 0;  // of its first file
    std::unique_ptr<TBinaryInput> A, B;
    TOp Op = TOp::None;
};
void BeginStmxOperands(TStmxOperands& P);
void LoadStmxOperand(TStmxOperands& P, const std::string& FileName);
void SubtractStmxOperand(TStmxOperands& P, const std::string& FileName);
void MeanStmxOperand(TStmxOperands& P, const std::string& FileName);
// Writes the pair; an output that would replace one of its files is
// refused. Events of Progress (when given) run after every block, and its
// confirmed Stop ends the write there (StmxStopped: no file). The pair's
// files are closed.
void WriteStmxOperand(TStmxOperands& P, const std::string& FileName, TProgress* Progress = nullptr);

// Cross-spectra, each weighted by its number of files n (header field 1):
// CrssAcc := n x file, PairFileCount := n; CrssAcc += n x file,
// PairFileCount += n; the write divides by PairFileCount and records it as
// the number of files. Another header than the operation's first file's:
// "Can't average Crss files unequal sizes. Aborting!"; a file whose number
// of files is below 1 or whose size does not match its header is refused
// with a message naming it.
void LoadCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName,
                     TProgress* Progress = nullptr);
void AddCrssOperand(TCrssAverage& A, int32_t& PairFileCount, const std::string& FileName,
                    TProgress* Progress = nullptr);
void WriteCrssPairMean(TCrssAverage& A, int32_t PairFileCount, const std::string& FileName,
                       TProgress* Progress = nullptr);

// The output of a pair: the folder of Bi, Ai's name without its (last)
// extension, the operation ("-Minus-" or "-Plus-") and Bi's name.
std::string PairOutputName(const std::string& Ai, const std::string& Bi, const std::string& Operation);
