/*
 * Builds and fills the ten read-only fields that both session dialogs share. MakeSessionFields
 * must run before ShowSessionFields, because the field pointers start out null. ShowSessionFields
 * takes a TLastJobs1, so a live session is shown by converting it with JobOfSession first.
 */
#include "uSessionFields.h"

#include <QString>
#include <QVBoxLayout>

#include "AppUserInterface.h"
#include "LabeledEdit.h"
#include "TextNum.h"
#include "uRecentJobs1.h"

// Returns empty text for any number outside 0..3, so a job with a bad data type shows a blank
// field instead of failing.
std::string DataTypeName(int32_t dataType) {
    switch (dataType) {
    case 0: return "EEG/ERP time domain";
    case 1: return "EEG frequency domain";
    case 2: return "sTOMIRA time domain";
    case 3: return "sTOMIRA frequency domain";
    default: return std::string();
    }
}

void TSessionFields::MakeSessionFields(QWidget* parent, QVBoxLayout* layout) {
    auto edit = [&](const char* name, const char* caption) {
        auto* e = new TLabeledEdit(name, caption, parent);
        // Each field is made read-only, because the dialogs only display values.
        e->Edit->setReadOnly(true);
        layout->addWidget(e);
        return e;
    };
    NeLab = edit("NeLab", "Number of electrodes");
    SRLab = edit("SRLab", "Sampling rate (Hz)");
    fneegLab = edit("fneegLab", "EEG/ERP file");
    fnelctrLab = edit("fnelctrLab", "Electrode coordinates file");
    fntmlab = edit("fntmlab", "Transformation matrix file");
    fncrslab = edit("fncrslab", "Cross-spectrum file");
    fnlorlab = edit("fnlorlab", "sTOMIRA file");
    FRLab = edit("FRLab", "Frequency resolution (Hz)");
    OSlab = edit("OSlab", "Offset");
    DataTypeLab = edit("DataTypeLab", "Data type");
}

void TSessionFields::ShowSessionFields(const TLastJobs1& j) {
    // The electrode count is shown as a plain integer; the three reals go through GeneralText.
    NeLab->setText(QString::number(j.Electrodes));
    SRLab->setText(QStr(GeneralText(j.SamplingRate)));
    fneegLab->setText(QStr(j.EEGFile));
    fnelctrLab->setText(QStr(j.ElectrodeFile));
    fntmlab->setText(QStr(j.MatrixFile));
    fncrslab->setText(QStr(j.CrssFile));
    fnlorlab->setText(QStr(j.StmxFile));
    FRLab->setText(QStr(GeneralText(j.FreqRes)));
    OSlab->setText(QStr(GeneralText(j.Offset)));
    DataTypeLab->setText(QStr(DataTypeName(j.DataType)));
}
