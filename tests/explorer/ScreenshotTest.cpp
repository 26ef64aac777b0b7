// Pictures of the explorer's windows, saved under build/tests/screenshots/.
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>

#include "ExplorerFixture.h"
#include "uAboutBox.h"
#include "uDefineDataType.h"
#include "uInfoForm1.h"
#include "uPopupExtrasInfo1.h"

namespace {

using Screenshots = ExplorerFixture;

// 19 channels of mixed rhythms, 1000 frames at 250 Hz.
void WriteRhythms(const std::string& file) {
    std::vector<std::vector<float>> frames(1000, std::vector<float>(19));
    for (int f = 0; f < 1000; ++f)
        for (int e = 0; e < 19; ++e) {
            const double t = f / 250.0;
            frames[static_cast<size_t>(f)][static_cast<size_t>(e)] = static_cast<float>(
                20 * std::sin(2 * M_PI * (6 + e % 7) * t + e) + 8 * std::sin(2 * M_PI * 1.3 * t * (1 + e % 3)));
        }
    WriteEegValues(file, frames);
}

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST_F(Screenshots, MainWindowWithTiledChildrenAndAnEegPage) {
    Start();
    w->show();
    Settle();  // the activation maximises the window: undone for a larger picture
    w->setWindowState(Qt::WindowNoState);
    w->resize(1400, 1100);
    Settle();
    WriteRhythms(File("rhythms.txt"));
    Type({"19", "250"});
    ASSERT_TRUE(w->OpenDataFile(File("rhythms.txt")));
    w->WindowTileItemClick();
    Settle();
    SaveScreenshot(w, "explorer-main-tiled");

    w->EEGsignals->MdiWindow()->showMaximized();
    Settle();
    w->EEGsignals->MdiWindow()->showNormal();
    w->EEGsignals->MdiWindow()->resize(w->EEGsignals->MdiWindow()->sizeHint());
    Settle();
    SaveScreenshot(w->EEGsignals, "explorer-signals");
}

TEST_F(Screenshots, DialogsAndPopUp) {
    Start();
    S().NumElectrodes = 19;
    S().SamplingRateHz = 250;
    S().EEGFileName = "/data/subject01.txt";
    S().ElectrodeFileName = "/data/cap19.sxyz";
    S().TMFileName = "/data/cap19.spinv";
    InfoForm->FillFields();
    InfoForm->show();
    Settle();
    SaveScreenshot(InfoForm, "explorer-information");
    InfoForm->hide();
    DefineDataTypeForm->show();
    Settle();
    SaveScreenshot(DefineDataTypeForm, "explorer-data-type");
    DefineDataTypeForm->hide();
    AboutBox->show();
    Settle();
    SaveScreenshot(AboutBox, "explorer-about");
    AboutBox->hide();
    PopUpExtraInfo1->SetText("Omega complexity = 2.345\r%ExpVar(1) = 61.2");
    PopUpExtraInfo1->show();
    Settle();
    SaveScreenshot(PopUpExtraInfo1, "explorer-extra-info");
    PopUpExtraInfo1->hide();
}

}  // namespace
