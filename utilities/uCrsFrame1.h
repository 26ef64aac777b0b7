#pragma once
// Frame "EEGs to cross spectrum" (page 5): EEG epochs to ".crss"
// cross-spectra in five modes: all files to one output, one output per file,
// one per long recording cut into epochs, one per epoch of a long recording,
// or one per folder.
#include <string>
#include <vector>

#include "uCrsFrameBase.h"
#include "uFileBatch.h"

// The checked settings of one job.
struct TCrsJob : TCrsJobBase {};

class TCrsFr1 : public TCrsFrameBase {
    Q_OBJECT
public:
    explicit TCrsFr1(TShellBrowser* browser, QWidget* parent = nullptr);

    // The checks of Go in their order; false after the first refusal (shown).
    bool ReadSettings(TCrsJob& job);
    void GoButt4Click();

    // The modes; true when they finished normally.
    bool RunAllFilesTo1Crs(TCrsJob& job);
    bool RunEachFileTo1Crs(TCrsJob& job);
    bool RunEachBigFileTo1Crs(TCrsJob& job);
    bool RunEachBigFileToManyCrs(TCrsJob& job);
    bool RunEachFolderTo1Crs(TCrsJob& job);
};
