// The eigen analysis of the signals window's EEG/ERP page (part of
// uEEGsignals).
#include <QTimer>
#include <QToolButton>

#include "JobNotices.h"
#include "Progress.h"
#include "StmxErrors.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uEEGsignals.h"
#include "uPageEigen.h"
#include "uPopupExtrasInfo1.h"
#include "uTOMIRAexplorer.h"

namespace {

void ShowExtraInfo(QWidget& window, bool withTimer) {
    if (!PopUpExtraInfo1) return;
    const QPoint topLeft = window.mapToGlobal(QPoint(0, 0));
    PopUpExtraInfo1->move(topLeft.x() + 100, topLeft.y() + 150);
    PopUpExtraInfo1->show();
    if (withTimer) PopUpExtraInfo1->ExtrasTimer->start();
}

}  // namespace

bool TEEGsignals::EigenAnalysis() {
    const TSession& s = S();
    TPageEigenResult r;
    TPageEigenOutcome outcome;
    try {
        outcome = PageEigenAnalysis(Page, s.NumElectrodes, s.EEGFileName, r);
    } catch (const StmxError& e) {
        // A file that cannot be written: one message; the page goes on
        // without the option.
        UI().ShowMessageOfKind(e.what(), JobEndKindOf(e));
        SetEEGExtra(TEEGExtra::None);
        return false;
    } catch (const StmxStopped& e) {
        // A Stop read as the files were committed: neither stays, and the
        // page goes on without the option, as after a failure.
        UI().ShowMessageOfKind(JobEndMessageOf(e), TMessageKind::Warning);
        SetEEGExtra(TEEGExtra::None);
        return false;
    }
    if (outcome == TPageEigenOutcome::DecompositionFailed) {
        ShowError("Can't compute Eigenvectors");
        ShowError("Note that AveRef is on and DC=0");
        SetEEGExtra(TEEGExtra::None);
        return false;
    }
    ExtraInfoText = "EEG file name: " + s.EEGFileName + "\r" + "File name for eigenmaps: " + r.MapsFile + "\r" +
                    "File name for %ExpVar&OmgCmplx: " + r.SummaryFile + "\r" +
                    "% Explained Variance of 1st Eigenvector [0...100] = " + GeneralText(100 * r.ExpVar, 15) + "\r" +
                    "Omega Complexity [1...Ne] = " + GeneralText(r.Omega, 15) + "\r";
    if (PopUpExtraInfo1) PopUpExtraInfo1->SetText(ExtraInfoText);
    ShowExtraInfo(*this, true);
    return true;
}

void TEEGsignals::Viewextrainfo1Click() {
    if (EEGExtra != TEEGExtra::SubtractEigenvector) return;
    ShowExtraInfo(*this, false);
}
