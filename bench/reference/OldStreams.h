#pragma once
// The source-image averaging, pair and baseline engines as they were before
// they read their files in blocks of frames (each held its files whole in
// memory): the reference of the byte-comparison tests (tests/speed) and of
// the benchmarks. Each routine has the behaviour of the product's routine of
// the same name; the averaging record is the old one.
#include <cstdint>
#include <string>
#include <vector>

#include "uMatToolsDynSingle33.h"

namespace OldEngine {

struct TStmxAverage {
    int32_t AveCount = 0;
    TMatrix StmxSum;  // frames x 6239
    TVector Frame;    // one frame being read
    std::vector<std::string> Inputs;
};

void BeginStmxAverage(TStmxAverage& A);
std::string AddStmxToAverage(TStmxAverage& A, const std::string& FileName);
void WriteStmxAverage(TStmxAverage& A, const std::string& FileName);

// The explorer's pair operands on the same record.
void LoadStmxOperand(TStmxAverage& A, const std::string& FileName);
void SubtractStmxOperand(TStmxAverage& A, const std::string& FileName);
void MeanStmxOperand(TStmxAverage& A, const std::string& FileName);
void WriteStmxOperand(TStmxAverage& A, const std::string& FileName);

std::string BaselineSubtractStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                                 int32_t FramesFlag, int32_t FirstBL, int32_t LastBL);
std::string BaselineDivideStmx(const std::string& InFile, const std::string& OutFile, int32_t NVox,
                               int32_t FramesFlag, int32_t FirstBL, int32_t LastBL);
std::string TransformStmxSpecial(const std::string& InFile, const std::string& OutFile, bool LogTransf,
                                 bool DivTimeAve, bool DivCrtxAve, bool DivTimeCrtxAve);

}  // namespace OldEngine
