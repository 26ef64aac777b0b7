#pragma once
// Frame "Time-varying cross-spectra" (page 16): EEG epochs to ".tvcrss"
// files, a cross-spectrum per time frame and band of the epoch tapered by a
// window centred at that frame; all files to one output, one per file, or
// one per folder.
#include <string>
#include <vector>

#include "uCrsFrameBase.h"
#include "uFileBatch.h"

struct TTvCrsJob : TCrsJobBase {
    int32_t WindowType = 0, WindowWidth = 0;
};

class TCrsFr5 : public TCrsFrameBase {
    Q_OBJECT
public:
    explicit TCrsFr5(TShellBrowser* browser, QWidget* parent = nullptr);

    bool ReadSettings(TTvCrsJob& job);
    void GoButt4Click();
    bool RunAllFilesTo1Crs(TTvCrsJob& job);
    bool RunEachFileTo1Crs(TTvCrsJob& job);
    bool RunEachFolderTo1Crs(TTvCrsJob& job);

private:
    bool Run(TTvCrsJob& job, int mode);
};
