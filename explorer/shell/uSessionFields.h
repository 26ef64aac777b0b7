#pragma once
// The ten read-only fields that show what a session holds (electrodes,
// sampling rate, the five file names, frequency resolution, offset and data
// type), as the "Current information" and "Recent jobs" dialogs show them.
#include <cstdint>
#include <string>

class QVBoxLayout;
class QWidget;
class TLabeledEdit;
struct TLastJobs1;

// The names of the four data types ("" for another number).
std::string DataTypeName(int32_t dataType);

struct TSessionFields {
    TLabeledEdit *NeLab = nullptr, *SRLab = nullptr, *fneegLab = nullptr, *fnelctrLab = nullptr, *fntmlab = nullptr,
                 *fncrslab = nullptr, *fnlorlab = nullptr, *FRLab = nullptr, *OSlab = nullptr, *DataTypeLab = nullptr;

    // Makes the fields on `parent`, one under the other in `layout`.
    void MakeSessionFields(QWidget* parent, QVBoxLayout* layout);
    // Shows what a job (or a session, through JobOfSession) holds.
    void ShowSessionFields(const TLastJobs1& job);
};
