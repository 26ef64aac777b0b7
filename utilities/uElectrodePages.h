#pragma once
// The electrode pages of the utilities window: "Electrode names to
// coordinates" (page 0) makes an ".sxyz" file from a list of names, or starts
// the outside electrode maker; "Registering real electrodes" (page 1)
// registers measured electrodes to the template head and shows the fit;
// "Electrodes viewer" (page 2) shows each electrode on three MRI slices and
// saves the pictures. Pages 0 and 1 open their results on page 2.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class THelpImage;
class TLabeledEdit;
class TShellBrowser;
class TSingleFileField;

// ---------------------------------------------------------------- page 0

// The engine of page 0, replaceable in tests: true when the output was written.
struct TElectrNamesEngines {
    std::function<bool(const std::string& listFile, const std::string& outFile)> ListToCoordinates;
};
TElectrNamesEngines DefaultElectrNamesEngines();

class TElectrNamesPage : public QWidget {
    Q_OBJECT
public:
    explicit TElectrNamesPage(TShellBrowser* browser, QWidget* parent = nullptr);

    TSingleFileField* FNElctrdLst;
    TLabeledEdit* FNElctrdCoord1;
    QPushButton* ChngSaveButt1;
    QPushButton* ClrNamesButt1;
    QPushButton* GoElctrdLst;
    QPushButton* ViewElPage1;
    QFrame* Label1Panel;
    QLabel* Label1;

    TElectrNamesEngines Engines = DefaultElectrNamesEngines();
    // Shows an electrode file on the viewer page (set by the main window).
    std::function<void(const QString& fileName)> OpenInViewer;

    void FNElctrdLstDropped(const QString& path);
    void ChngSaveButt1Click();
    void ClrNamesButt1Click();
    void GoElctrdLstClick();
    void ViewElPage1Click();
    void Label1Click();
    void Label1MouseDown();
    void Label1MouseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TShellBrowser* browser_;
    bool labelPressed_ = false;
};

// ---------------------------------------------------------------- page 1

struct TRegistrationResult {
    std::string AffineFile;    // affine-registered electrodes (realistic route only)
    std::string FinalFile;     // spline-registered electrodes
    std::string GoodnessFile;  // goodness-of-fit text
    long double MeanError = 0, WorstError = 0;  // mm
    int32_t WorstElectrode = 0;
};

// The registration engines of page 1, replaceable in tests.
struct TRegistrationEngines {
    std::function<TRegistrationResult(const std::string& landmarkFile, const std::string& electrodeFile)> Real;
    std::function<TRegistrationResult(const std::string& xyzFile)> Old;
};
TRegistrationEngines DefaultRegistrationEngines();

class TRegistrationPage : public QWidget {
    Q_OBJECT
public:
    explicit TRegistrationPage(TShellBrowser* browser, QWidget* parent = nullptr);

    QRadioButton* OldTmxEcButt;
    QRadioButton* RealEcButt;
    TSingleFileField* OldTmxEcFn;
    TSingleFileField* LandMarksFN;
    TSingleFileField* RealEcFn;
    QPushButton* ClrButt3;
    QPushButton* GoRealEC;
    TLabeledEdit* RegistFN1;
    TLabeledEdit* RegistFN2;
    TLabeledEdit* RegistErr1;
    TLabeledEdit* RegistWorstEl;
    TLabeledEdit* RegistErr2;
    TLabeledEdit* RegistFN3;
    THelpImage* HelpImage1;

    TRegistrationEngines Engines = DefaultRegistrationEngines();
    std::function<void(const QString& fileName)> OpenInViewer;

    void OldTmxEcFnDropped();
    void ClrButt3Click();
    void RealEcButtClick();
    void OldTmxEcButtClick();
    void GoRealECClick();
    void RegistFN1DblClick();
    void RegistFN2DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TShellBrowser* browser_;
    void HideResults();
};

// ---------------------------------------------------------------- page 2

class TElectrViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit TElectrViewerPage(TShellBrowser* browser, QWidget* parent = nullptr);

    QLabel* EviewerImage;
    QListWidget* EviewerLst;
    TSingleFileField* FnEcView;
    QPushButton* ClrEviewer;
    QPushButton* SaveEviewer;

    // Makes a folder the shell tree's current folder (set by the main window).
    std::function<void(const std::string& folder)> ShowTreeFolder;

    // Puts the name into FnEcView, loads the file and focuses the list.
    void ShowFile(const QString& fileName);
    void EviewerLstClick();
    void ClrEviewerClick();
    void SaveEviewerClick();

private:
    TShellBrowser* browser_;
};
