#pragma once
// Electrode coordinate files: the ".sxyz" file and the older ".xyz" file
// (same grammar), the template electrode files of the system folder, and
// the reader into an extended-precision matrix.
//
// Grammar: line 1 starts with N, the number of electrodes (the rest of the
// line is ignored); each of the next N lines holds x, y, z as decimal reals
// (point as decimal separator, optional exponent) and then the electrode
// name, which is the rest of that line. Lines end with CR LF or LF; blank
// lines are skipped; nothing after the N-th electrode line is read.
#include <cstdint>
#include <string>
#include <vector>

#include "uMatToolsDyn33.h"

// A template pair: an MNI template (millimetres) and its unit-sphere twin
// listing the same electrodes in the same order (paired by line position).
struct TElectrodeTemplate {
    int32_t Count;
    const char* System;      // "10/20 system", "10/10 system", "10/5 system"
    const char* MniFile;     // in SysDir
    const char* SphereFile;  // in SysDir
};
inline constexpr TElectrodeTemplate ElectrodeTemplates[3] = {
    {21, "10/20 system", "QuibMNI-21-electrodes.sxyz", "KavremundSphere-21-electrodes.sxyz"},
    {71, "10/10 system", "QuibMNI-71-electrodes.sxyz", "KavremundSphere-71-electrodes.sxyz"},
    {316, "10/5 system", "QuibMNI-316-electrodes.sxyz", "KavremundSphere-316-electrodes.sxyz"},
};
// The 316-electrode MNI template: electrodes of the template lead field and
// of the scalp projection of the registration.
inline constexpr char LeadFieldElectrodesFile[] = "QuibMNI-316-electrodes.sxyz";
// The five landmarks NZ, IZ, RPA, LPA, CZ of the template head (MNI mm).
inline constexpr char SysLandmarksFile[] = "SysLandMarks.sxyz";

// One electrode line of a file.
struct TElectrodeLine {
    long double X = 0, Y = 0, Z = 0;
    std::string Rest;  // the line after its third number, unchanged (normally a blank and the name)
    std::string Line;  // the whole line without its line end
    int32_t LineNumber = 0;
};

// Reads the N electrode lines of an electrode coordinate file. A file that
// does not open, a count that is missing or below 1, fewer electrode lines
// than the count, a line that does not start with three numbers, or a
// coordinate beyond the double-precision range throws StmxError naming the
// file and the line.
std::vector<TElectrodeLine> ReadElectrodeLines(const std::string& FileName);
// The same with the count limited to MinCount..MaxCount (a count outside
// throws the same error naming the file); a count of 0, when allowed, reads
// no further line.
std::vector<TElectrodeLine> ReadElectrodeLines(const std::string& FileName, int32_t MinCount, int32_t MaxCount);
// The name of an electrode line: its Rest without leading and trailing
// blanks and control characters (may be empty).
std::string ElectrodeName(const TElectrodeLine& Line);
// M := the N x 3 matrix of x, y, z (one electrode per row, file order);
// names are dropped. Errors as ReadElectrodeLines; M is then left as it was.
void ReadElectrodesE(const std::string& FileName, TMatrixE& M);
