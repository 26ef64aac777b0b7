#pragma once
// Page "Electrode coordinates to transformation matrix": from an electrode
// coordinate file, the standardized matrix (one file, or four in the
// automatic mode) or the exact matrix ("-eTOMIRA.spinv"), computed on the
// exact-matrix frame shown on this page while it runs.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "eTmxFrame037Engine.h"

class QFrame;
class TeTmx037;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TLabeledEdit;
class TProgress;
class TReadNum;
class TShellBrowser;
class TSingleFileField;
class THelpImage;

// The engines of the page, replaceable in tests.
struct TTmxEngines {
    std::function<void(const std::string& electrodeFile, const std::string& outputFile, TProgress& progress,
                       long double relativeValue, long double snrValue, bool none, bool relative,
                       bool relativeToMean, bool snrMode, bool automatic)>
        Standardized;
    // Runs on the page's exact-matrix frame.
    std::function<void(TeTmx037* frame, const TExactInputs& settings, TProgress& progress)> Exact;
};

class TTmxPage : public QWidget {
    Q_OBJECT
public:
    explicit TTmxPage(TShellBrowser* browser, QWidget* parent = nullptr);

    TSingleFileField* FNElctrdCoord2;
    TLabeledEdit* FNtm2;
    QPushButton* ChngSaveButt2;
    QPushButton* ClrNamesButt2;
    QRadioButton* NoRegChk;
    QRadioButton* SNRRegChk;
    QRadioButton* RelRegChk;
    QRadioButton* AutoRegChk;
    QFrame* RelRegPanel;
    TReadNum* RegTxt;
    QRadioButton* RegTr;
    QRadioButton* RegEig;
    TReadNum* SNRtxt;
    QRadioButton* sTmxButt;
    QRadioButton* eTmxButt;
    QFrame* Panel8;
    TeTmx037* eTmx0371;  // the exact-matrix frame
    THelpImage* HelpImage2;
    QPushButton* Button1;

    TTmxEngines Engines;
    // The exact frame's settings of the last exact job (what the page handed over).
    const TExactInputs& LastExactSettings() const { return lastExact_; }
    bool Panel8ShownDuringJob() const { return panel8Shown_; }

    // The files a job writes for the current choices and output name.
    std::vector<std::string> OutputNames() const;

    void FNElctrdCoord2Dropped(const QString& path);
    void ChngSaveButt2Click();
    void ClrNamesButt2Click();
    void NoRegChkClick();
    void SNRRegChkClick();
    void RelRegChkClick();
    void eTmxButtClick();
    void sTmxButtClick();
    void Button1Click();

private:
    TShellBrowser* browser_;
    TExactInputs lastExact_;
    bool panel8Shown_ = false;
    void FinishMessage(const std::vector<std::string>& names);
};

// The four names of the automatic mode: outputFile with its extension
// replaced by "-SNR1.spinv", "-SNR10.spinv", "-SNR100.spinv", "-SNR1000.spinv".
std::vector<std::string> AutomaticOutputNames(const std::string& outputFile);
// The engines of the page: the standardized route and the exact route,
// which runs on the page's exact-matrix frame and shows its iteration there.
TTmxEngines DefaultTmxEngines();
