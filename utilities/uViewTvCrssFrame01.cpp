/*
 * Shows a dropped time-varying cross-spectrum file as a picture of bands by time frames, each cell
 * the mean of that matrix's diagonal. The constructor builds the widgets and wires the buttons and
 * spin boxes, and a drop calls LoadTvCrssView. That method reads the header and every matrix into
 * locals and only on success replaces GfpMatrix, GfpBuffer, the counts and shownFile_, then calls
 * RenderTvCrss. RenderTvCrss takes the picture's size from the width and height spin boxes and the
 * matrix's shape, and its colour sharpness from ColUpDown. LogTrClick rewrites GfpMatrix in place
 * and keeps LogMean, which the switch back needs.
 */
#include "uViewTvCrssFrame01.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "AppUserInterface.h"
#include "BinaryInput.h"
#include "JobGuard.h"
#include "Progress.h"
#include "ShellBrowser.h"
#include "NumRound.h"
#include "TextNum.h"
#include "UserInterface.h"
#include "uPageKit.h"
#include "uPlotMat1.h"
#include "uTvCrsStuff31.h"

namespace {
QToolButton* ToolButton(QWidget* parent, const QString& name, const QString& caption, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setCheckable(checkable);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QSpinBox* UpDown(QWidget* parent, const QString& name, int min, int max, int position) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(position);
    s->setSingleStep(1);
    return s;
}

// Rounds half to even, then converts, so 12.5 gives 12 and 13.5 gives 14.
int RoundToInt(long double x) { return static_cast<int>(RoundHalfEvenE(x)); }

// The first eight labels follow the integer header fields and the last four follow the float
// fields, in the order ReadTvCrssHeader returns them; LoadTvCrssView pairs reals[i] with entry 8 +
// i.
const char* const HeaderLabels[12] = {
    " = Number of EEG files",
    " = Number Electrodes",
    " = Number of time frames in EEG files",
    " = Number of time frames in EEG files power of 2",
    " = Number of matrices",
    " = Band type (1=Classical1; 2=Classical2; 3=DiscreteFreqs; 4=AllDiscreteFreqs; 5=UserDefinedBands)",
    " = Window type (00-Gaussian:Continuous; 01-Gaussian:Truncated; 02-Hann; 03-Blackman; 04-Bartlett-Hann; "
    "05-Hamming)",
    " = Window width (time frames)",
    " = Sampling rate Hz",
    " = Freq1 Hz",
    " = Freq2 Hz",
    " = Frequency resolution Hz",
};
}  // namespace

TViewTvCrss::TViewTvCrss(TShellBrowser* browser, QWidget* parent) : QFrame(parent), browser_(browser) {
    setObjectName("ViewTvCrss1");
    GroupBox1 = new QGroupBox(
        "View time-varying cross-spectrum (GFP as a function of Freqquency and Time) : ", this);
    GroupBox1->setObjectName("GroupBox1");
    InFnTvCr = new TSingleFileField(browser, "InFnTvCr", "Drop a time-varying cross-spectral file (*.tvcrss) here:",
                                    QString(), GroupBox1);
    InFnTvCr->Edit->setReadOnly(true);
    InFnTvCr->OnDropped = [this](const QString&) { LoadTvCrssView(); };

    InfoButt = ToolButton(GroupBox1, "InfoButt", "ShowInfo", false);
    ColButt = ToolButton(GroupBox1, "ColButt", "ColorScaleShapness", true);
    WidthButt = ToolButton(GroupBox1, "WidthButt", "Width", true);
    HeightButt = ToolButton(GroupBox1, "HeightButt", "Height", true);
    // A spin box value counts tenths of a pixel per cell, so 10 draws one pixel per time frame or
    // band. A colour value of 0 gives a sharpness of exp(0) = 1.
    ColUpDown = UpDown(GroupBox1, "ColUpDown", -200, 200, 0);
    WidthUpDown = UpDown(GroupBox1, "WidthUpDown", 10, 10000, 10);
    HeightUpDown = UpDown(GroupBox1, "HeightUpDown", 10, 10000, 10);
    LogTr = ToolButton(GroupBox1, "LogTr", "LogTransform", true);

    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->hide();
    Image1 = new QLabel;
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ImageArea = new QScrollArea(GroupBox1);
    ImageArea->setObjectName("ImageArea");
    ImageArea->setWidget(Image1);
    ImageArea->setWidgetResizable(false);

    auto* tools = new QHBoxLayout;
    tools->addWidget(InfoButt);
    tools->addSpacing(12);
    // Each checkable button sits before the spin box whose step it switches.
    for (auto [button, upDown] : {std::pair{ColButt, ColUpDown}, std::pair{WidthButt, WidthUpDown},
                                  std::pair{HeightButt, HeightUpDown}}) {
        tools->addWidget(button);
        tools->addWidget(upDown);
        tools->addSpacing(8);
    }
    tools->addWidget(LogTr);
    tools->addStretch(1);
    auto* views = new QHBoxLayout;
    views->addWidget(Memo1, 1);
    views->addWidget(ImageArea, 3);
    auto* boxLayout = new QVBoxLayout(GroupBox1);
    boxLayout->addWidget(InFnTvCr);
    boxLayout->addLayout(tools);
    boxLayout->addLayout(views, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GroupBox1);

    connect(ColButt, &QToolButton::clicked, this, &TViewTvCrss::ColButtClick);
    connect(WidthButt, &QToolButton::clicked, this, &TViewTvCrss::WidthButtClick);
    connect(HeightButt, &QToolButton::clicked, this, &TViewTvCrss::HeightButtClick);
    // All three spin boxes redraw through the same slot.
    for (QSpinBox* s : {ColUpDown, WidthUpDown, HeightUpDown})
        connect(s, &QSpinBox::valueChanged, this, &TViewTvCrss::ColUpDownClick);
    connect(LogTr, &QToolButton::clicked, this, &TViewTvCrss::LogTrClick);
}

// Frees the matrices, then replaces them with 1 x 1 zeros, so both hold a cell before any file is
// loaded.
void TViewTvCrss::InitTvCrssView() {
    FreeMatrix(GfpMatrix);
    FreeMatrix(GfpBuffer);
    AllocMatrix(1, 1, GfpMatrix);
    AllocMatrix(1, 1, GfpBuffer);
    FillMatrix(GfpMatrix, 0);
    FillMatrix(GfpBuffer, 0);
}

// The button's own text holds the state: "ShowInfo" means the memo is hidden.
void TViewTvCrss::InfoButtClick() {
    if (InfoButt->text() == "ShowInfo") {
        Memo1->show();
        InfoButt->setText("HideInfo");
    } else {
        Memo1->hide();
        InfoButt->setText("ShowInfo");
    }
}

// A checked button makes its spin box step by 10 instead of 1.
void TViewTvCrss::ColButtClick() { ColUpDown->setSingleStep(ColButt->isChecked() ? 10 : 1); }
void TViewTvCrss::WidthButtClick() { WidthUpDown->setSingleStep(WidthButt->isChecked() ? 10 : 1); }
void TViewTvCrss::HeightButtClick() { HeightUpDown->setSingleStep(HeightButt->isChecked() ? 10 : 1); }

// Before the first successful load shownFile_ is empty, so spin box changes draw nothing.
void TViewTvCrss::ColUpDownClick() {
    if (!InFnTvCr->text().isEmpty() && !shownFile_.isEmpty()) RenderTvCrss();
}

bool TViewTvCrss::LoadTvCrssView() {
    const QString file = InFnTvCr->text();
    const std::string name = StdStr(file);
    QStringList lines;
    TMatrix gfp, buffer;
    int32_t ne = 0, ntf = 0, nm = 0;
    try {
        // A file of gigabytes takes a while: the program is held for the
        // reading (no Stop) and its events run at every block.
        TJobGuard guard(browser_->JobWindow());
        TProgress& progress = browser_->JobProgress();
        TBinaryInput in(name);
        int32_t numFiles, ntf2, bandType, winType, winWidth;
        float rate, f1, f2, res;
        ReadTvCrssHeader(in, numFiles, ne, ntf, ntf2, nm, bandType, winType, winWidth, rate, f1, f2, res);
        // Counts and size are checked before any matrix is read.
        if (ne < 1 || ntf < 1 || nm < 1 || in.Size() != TvCrssFileSize(ne, ntf, nm))
            throw StmxError("Wrong size of time-varying cross-spectra file " + name);
        const int32_t counts[8] = {numFiles, ne, ntf, ntf2, nm, bandType, winType, winWidth};
        const float reals[4] = {rate, f1, f2, res};
        for (int i = 0; i < 8; ++i) lines << QString::number(counts[i]) + HeaderLabels[i];
        for (int i = 0; i < 4; ++i) lines << QStr(GeneralText(reals[i])) + HeaderLabels[8 + i];
        AllocMatrix(nm, ntf, gfp);
        AllocMatrix(ne, ne, buffer);
        // The matrices in file order, (time frame, band), read once from
        // start to end in blocks of whole matrices; only the diagonals count.
        in.Seek(TvCrssMatrixOffset(ne, nm, 1, 1));
        const size_t matrixValues = static_cast<size_t>(ne) * static_cast<size_t>(ne);
        const int64_t total = static_cast<int64_t>(ntf) * nm;
        // Each block holds about 4 MiB of floats, (4 << 20) / 4 = 1048576 values, split into whole
        // matrices. For example, ne = 64 gives 4096 values per matrix and 256 matrices per block.
        // With ne above 1024 the quotient is 0, and the max keeps one matrix per block.
        const int64_t perBlock = std::max<int64_t>(1, static_cast<int64_t>((4u << 20) / 4 / matrixValues));
        std::vector<float> block;
        int64_t done = 0;
        while (done < total) {
            progress.LetEventsRun();
            const int64_t n = std::min(perBlock, total - done);
            block.resize(static_cast<size_t>(n) * matrixValues);
            in.ReadFloats(block.data(), block.size());
            for (int64_t m = 0; m < n; ++m) {
                const float* x = block.data() + static_cast<size_t>(m) * matrixValues;
                long double s = 0;
                // A stride of ne + 1 walks the diagonal of a row-major ne x ne matrix, so s / ne
                // is the mean of the auto-spectra.
                for (int32_t i = 0; i < ne; ++i) s += x[static_cast<size_t>(i) * static_cast<size_t>(ne + 1)];
                const int64_t index = done + m;  // (t - 1) * nm + (k - 1)
                // Bands run fastest in the file, so the row is index % nm and the column is index
                // / nm. For example, with nm = 5 the index 12 lands in row 2, column 2, counted
                // from 0.
                gfp.Items[index % nm][index / nm] = static_cast<float>(s / ne);
            }
            done += n;
        }
        // The last matrix read stays in the buffer.
        for (int32_t i = 0; i < ne; ++i)
            std::copy_n(block.data() + block.size() - matrixValues + static_cast<size_t>(i) * static_cast<size_t>(ne),
                        ne, buffer.Items[i]);
    } catch (const std::exception& e) {
        // The frame keeps the file it showed.
        InFnTvCr->setText(shownFile_);
        ShowError(e.what());
        return false;
    }
    shownFile_ = file;
    Memo1->setPlainText(lines.join("\n"));
    GfpMatrix = std::move(gfp);
    GfpBuffer = std::move(buffer);
    ViewNE = ne;
    ViewNTF = ntf;
    ViewNumMatrices = nm;
    // The first picture fills the group box less 59 pixels across and 151 down.
    for (QSpinBox* s : {ColUpDown, WidthUpDown, HeightUpDown}) s->blockSignals(true);
    ColUpDown->setValue(0);
    // The width value is chosen so that the value times ntf / 10 is close to the box width less
    // 59. For example, a width of 800 and ntf = 100 give (8000 - 590) / 100 = 74.1, rounded to 74,
    // and a picture 740 pixels wide. The spin box keeps the value within 10..10000.
    WidthUpDown->setValue(RoundToInt((10.0L * GroupBox1->width() - 590) / ntf));
    HeightUpDown->setValue(RoundToInt((10.0L * GroupBox1->height() - 1510) / nm));
    for (QSpinBox* s : {ColUpDown, WidthUpDown, HeightUpDown}) s->blockSignals(false);
    // The new GfpMatrix holds plain values, so the button must show unchecked. setChecked does not
    // emit clicked, so LogTrClick does not run here.
    LogTr->setChecked(false);
    RenderTvCrss();
    return true;
}

// For example, a width value of 74 over 100 columns gives 740 pixels. Each side is kept within
// 1..MaxPictureSide.
QSize TViewTvCrss::PictureSize() const {
    const long double w = RoundHalfEvenE(static_cast<long double>(WidthUpDown->value()) * GfpMatrix.Cols / 10);
    const long double h = RoundHalfEvenE(static_cast<long double>(HeightUpDown->value()) * GfpMatrix.Rows / 10);
    auto side = [](long double v) { return static_cast<int>(std::clamp<long double>(v, 1, MaxPictureSide)); };
    return QSize(side(w), side(h));
}

void TViewTvCrss::RenderTvCrss() {
    QImage picture(PictureSize(), QImage::Format_RGB32);
    // The value divided by 10 is an exponent: 10 gives about 2.718 and -10 about 0.368.
    ViewSharpness = static_cast<float>(std::exp(ColUpDown->value() / 10.0L));
    PlotMatrixToBitmap(GfpMatrix, picture, ViewMaxAbs, ViewSharpness);
    ShowPicture(picture);
}

void TViewTvCrss::ShowPicture(const QImage& image) {
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->resize(image.size());
}

// Runs after the click has changed the checked state, so isChecked tells the state the user asked
// for.
void TViewTvCrss::LogTrClick() {
    if (shownFile_.isEmpty() || InFnTvCr->text().isEmpty()) {
        LogTr->setChecked(false);
        return;
    }
    const int32_t n = GfpMatrix.Rows * GfpMatrix.Cols;
    if (LogTr->isChecked()) {
        for (int32_t i = 0; i < GfpMatrix.Rows; ++i)
            for (int32_t j = 0; j < GfpMatrix.Cols; ++j)
                if (!(GfpMatrix.Items[i][j] > 0)) {
                    LogTr->setChecked(false);
                    ShowWarning("Can't take the logarithm of a value <= 0 in " + StdStr(shownFile_));
                    return;
                }
        long double sum = 0;
        for (int32_t i = 0; i < GfpMatrix.Rows; ++i)
            for (int32_t j = 0; j < GfpMatrix.Cols; ++j) {
                const long double v = std::log(static_cast<long double>(GfpMatrix.Items[i][j]));
                GfpMatrix.Items[i][j] = static_cast<float>(v);
                sum += v;
            }
        // The logs are centred on their mean, and the else branch adds LogMean back before exp.
        // For example, values 1 and e² give logs 0 and 2, a mean of 1, and stored values -1 and 1.
        LogMean = sum / n;
        for (int32_t i = 0; i < GfpMatrix.Rows; ++i)
            for (int32_t j = 0; j < GfpMatrix.Cols; ++j)
                GfpMatrix.Items[i][j] = static_cast<float>(GfpMatrix.Items[i][j] - LogMean);
    } else {
        for (int32_t i = 0; i < GfpMatrix.Rows; ++i)
            for (int32_t j = 0; j < GfpMatrix.Cols; ++j)
                GfpMatrix.Items[i][j] = static_cast<float>(std::exp(LogMean + GfpMatrix.Items[i][j]));
    }
    RenderTvCrss();
}
