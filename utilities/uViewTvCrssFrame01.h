#pragma once
// Frame "View time-varying cross-spectrum" (page 17): a dropped ".tvcrss"
// file shown as a frequency-by-time picture of its global field power (the
// mean of the auto-spectra of each band and time frame), with its header in
// a memo, adjustable cell width and height, colour sharpness and a
// logarithmic scale.
#include <QFrame>
#include <QString>

#include "uMatToolsDynSingle33.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;
class TShellBrowser;
class TSingleFileField;

class TViewTvCrss : public QFrame {
    Q_OBJECT
public:
    explicit TViewTvCrss(TShellBrowser* browser, QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    TSingleFileField* InFnTvCr;
    QPlainTextEdit* Memo1;
    QScrollArea* ImageArea;
    QLabel* Image1;
    QToolButton* InfoButt;
    QToolButton* ColButt;
    QToolButton* WidthButt;
    QToolButton* HeightButt;
    QSpinBox* ColUpDown;
    QSpinBox* WidthUpDown;
    QSpinBox* HeightUpDown;
    QToolButton* LogTr;

    TMatrix GfpMatrix;  // bands x time frames: the GFP, or its centred logarithm
    TMatrix GfpBuffer;  // one matrix of the file
    int32_t ViewNE = 0, ViewNTF = 0, ViewNumMatrices = 0;
    float ViewSharpness = 1, ViewMaxAbs = 0;
    long double LogMean = 0;

    // The picture's largest side.
    static constexpr int MaxPictureSide = 8192;

    void InitTvCrssView();
    void InfoButtClick();
    void ColButtClick();
    void WidthButtClick();
    void HeightButtClick();
    void ColUpDownClick();
    void LogTrClick();
    // Shows the file named in InFnTvCr; false (with a message naming it)
    // when it is no time-varying cross-spectrum file, and then the frame
    // stays as it was.
    bool LoadTvCrssView();
    void RenderTvCrss();
    // The size RenderTvCrss gives the picture.
    QSize PictureSize() const;
    QString ShownFile() const { return shownFile_; }

private:
    TShellBrowser* browser_;
    QString shownFile_;  // the file shown ("" before the first)
    void ShowPicture(const QImage& image);
};
