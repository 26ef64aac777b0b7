#pragma once
// Frame "Connectivity2" (page 19): the connectivity of page 15 around one
// time frame: every epoch is tapered by a window centred at that frame
// before its Fourier transform. Modes: all files, each file, each folder.
#include "uCrsFrame3.h"

class QLabel;
class QLineEdit;

class TCrsFr7 : public TCrsFr3 {
    Q_OBJECT
public:
    explicit TCrsFr7(TShellBrowser* browser, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* TAnal;  // the analysis time frame, 1..NTF

    void EachFileTo1CrsClick();
    void GoButt4Click() override;
    bool RunEachFileTo1Crs(TConnJob& job);
    std::string PrefsFileName() const override;

protected:
    bool ReadAnalysisSettings(TConnJob& job) override;
    void MakeJobWindow(TConnJob& job) override;
};

inline const char* const SingleFileConnectivityWarning =
    "Connectivities for single EEG/ERP files can only be computed "
    "for broad frequency bands. Otherwise, it's like "
    "fitting a straight line to 1 point. "
    "In such a case, the program will abort.";
